// Internals of the record base layer, shared by its source files and its
// tests.
#pragma once

#include <cstdint>

#include "recordbase.h"

// The table of all record-base handles; a free entry is all zero.
extern cbase_t cbb[CBOPEN_MAX];

// True when cbp points exactly at an entry of cbb (no test of its state).
bool cb_valid(const cbase_t* cbp);
inline bool cb_isopen(const cbase_t* cbp) { return (cbp->flags & (CB_READ | CB_WRITE)) != 0; }
// The opening checks of an operation on an open handle: true when cbp is an
// open entry of cbb, else false with errno EINVAL (not an entry) or
// CB_ENOTOPEN.
bool cb_check_open(const cbase_t* cbp);
inline bool cb_iskey(const cbfield_t& field) { return (field.flags & FLD_KEY) != 0; }

bool cb_fvalid(uint16_t recsize, int nfields, const cbfield_t* fields);
