// The field list of the lock-out database.
#include "recordbase.h"

// FLD_KEY | 2: the key flag and the value 2, which the database's writer sets
// and which is kept without being read.
const cbfield_t fldv[1] = {{0, 31, t_ucharv, FLD_KEY | 2, "VPLOKOUT.NDX"}};
