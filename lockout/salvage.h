// What `lockout repair` keeps of a damaged database: every name that can
// still be read from either file, whatever else is broken.
//
// From the record file: every record whose first 31 bytes form a valid name
// (names.h) followed by zero bytes, when its header gives a record size of
// at least the name; records on a free list that can still be followed are
// skipped. From the index: the keys of every block that reads as a leaf
// (child slot 0 is 0, a key count in range), when its header gives the name
// index's key size. A name found in either place is kept, once; a listed
// name stays listed rather than being lost with a damaged file.
#pragma once

#include <cstdint>
#include <vector>

#include "builder.h"

namespace lockout {

struct Salvage {
  std::uint16_t recsize = kNameLength;
  std::int16_t order = 0;             // the old index's order, 0 when unusable
  std::vector<Bytes> records;         // recsize bytes each, distinct valid names
  std::size_t from_index = 0;         // records made from index keys alone
  std::size_t dropped = 0;            // non-empty records and keys that were no valid name, repeated records
};

void salvage_names(const Bytes& data, const Bytes& index, Salvage& salvage);

}  // namespace lockout
