// Internals of the record file layer, shared by its source files and its
// tests.
#pragma once

#include <cstdint>

#include "format/rb_format.h"
#include "recordbase.h"

// The table of all record-file handles; a free entry is all zero.
extern lseq_t lsb[LSOPEN_MAX];

// True when lp points exactly at an entry of lsb.
bool ls_valid(const lseq_t* lp);
inline bool ls_isopen(const lseq_t* lp) { return (lp->flags & (LS_READ | LS_WRITE)) != 0; }
// The opening checks of an operation on an open handle: true when lp is an
// open entry of lsb, else false with errno EINVAL (not an entry) or
// LS_ENOTOPEN.
bool ls_check_open(const lseq_t* lp);

// Reads the 20-byte header through the block file and decodes it.
int ls_readhdr(lseq_t* lp, lshdr_t* hdr);

// The current-record image.
int ls_alloc(lseq_t* lp);
void ls_free(lseq_t* lp);
void ls_rcinit(const lseq_t* lp, lsrec_t* lsrp);
int ls_rcget(lseq_t* lp, uint32_t lsrpos, lsrec_t* lsrp);
