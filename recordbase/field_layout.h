// The layout rule a list of fields obeys wherever the library takes one: a
// record base's typed fields within a record, a B-tree's key fields within
// a key. Both are runs of len bytes at offset; this knows nothing of either
// layer.
#pragma once

#include <cstdint>

// True when fields holds 1 .. INT16_MAX fields (the count is stored in 16
// bits) that lie in ascending order, none empty, none overlapping the one
// before, none reaching past size bytes, and each passing the layer's own
// check of its other members (sound).
template <typename Field>
bool rb_fields_fit(uint32_t size, int nfields, const Field* fields, bool (*sound)(const Field&)) {
  if (nfields < 1 || nfields > INT16_MAX || fields == nullptr) return false;
  uint32_t end = 0;
  for (int i = 0; i < nfields; ++i) {
    const Field& f = fields[i];
    if (f.offset < end || f.len == 0 || uint32_t{f.offset} + f.len > size) return false;
    if (!sound(f)) return false;
    end = uint32_t{f.offset} + f.len;
  }
  return true;
}
