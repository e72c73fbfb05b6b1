// Internals of the block file layer, shared by its source files and its
// tests. Nothing above the block file layer uses them.
#pragma once

#include <cstdint>

#include "recordbase.h"

// The table of all block-file handles; a free entry is all zero.
extern BLKFILE biob[BOPEN_MAX];

// True when bp points exactly at an entry of biob (no test of its state).
bool b_valid(const BLKFILE* bp);
inline bool b_isopen(const BLKFILE* bp) { return (bp->flags & (BF_READ | BF_WRITE)) != 0; }
// The opening checks of an operation on an open handle: true when bp is an
// open entry of biob, else false with errno EINVAL (not an entry) or
// B_ENOTOPEN.
bool b_check_open(const BLKFILE* bp);

// Unbuffered transfers. bn 0 addresses the header; offset is within the
// block. Each returns 0, or -1 with errno set.
int b_uopen(BLKFILE* bp, const char* filename, const char* type);
int b_uclose(BLKFILE* bp);
int b_ugetf(BLKFILE* bp, uint32_t bn, uint32_t offset, void* buf, uint32_t bufsize);
int b_uputf(BLKFILE* bp, uint32_t bn, uint32_t offset, const void* buf, uint32_t bufsize);
int b_uendblk(BLKFILE* bp, uint32_t* endblkp);

// The buffer cache. Buffer index 0 is the header buffer.
int b_alloc(BLKFILE* bp);
void b_free(BLKFILE* bp);
void b_initlist(BLKFILE* bp);
int b_get(BLKFILE* bp, uint16_t i);
int b_put(BLKFILE* bp, uint16_t i);
int b_mkmru(BLKFILE* bp, uint16_t i);
unsigned char* b_bufaddr(BLKFILE* bp, uint16_t i);
// The cached branches of the header and block reads, after their checks.
int b_cachedgeth(BLKFILE* bp, uint32_t offset, void* buf, uint32_t bufsize);
int b_cachedgetb(BLKFILE* bp, uint32_t bn, uint32_t offset, void* buf, uint32_t bufsize);

#ifdef VPL_TEST_HOOKS
// Counts one read sent to a file (see rb_hook_file_reads).
void rb_hook_count_file_read();
#endif
