// The lock-out database's field list, the one vorplund and `lockout` open
// it with: records of VPLOKOUT.DAT hold a locked-out name in data bytes
// 0-30, compared as 31 unsigned bytes (t_ucharv), indexed in VPLOKOUT.NDX
// (keys of 35 bytes).
#pragma once

#include "recordbase.h"

extern const cbfield_t fldv[1];
