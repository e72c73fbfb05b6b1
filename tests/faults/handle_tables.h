// Whether every entry of the library's four handle tables is free: no open
// bits and no memory or lower handle held. Reaches the tables through the
// library's internal headers, as its own tests do.
#pragma once

#include "base/cb_internal.h"
#include "blockfile/blockfile_internal.h"
#include "btree/btree_internal.h"
#include "recordbase.h"
#include "recordfile/recordfile_internal.h"

inline bool handle_tables_free() {
  for (const BLKFILE& entry : biob)
    if (entry.flags != 0 || entry.buflist != nullptr || entry.bufmem != nullptr) return false;
  for (const lseq_t& entry : lsb)
    if (entry.flags != 0 || entry.bp != nullptr || entry.currec != nullptr) return false;
  for (const btree_t& entry : btb)
    if (entry.flags != 0 || entry.bp != nullptr || entry.fields != nullptr || entry.curnode != nullptr ||
        entry.path != nullptr)
      return false;
  for (const cbase_t& entry : cbb)
    if (entry.flags != 0 || entry.recfile != nullptr || entry.fields != nullptr || entry.indexes != nullptr)
      return false;
  return true;
}
