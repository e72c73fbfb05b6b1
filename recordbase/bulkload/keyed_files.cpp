// A record file and its index built together.
#include <algorithm>
#include <cstring>
#include <numeric>

#include "bulkload/bulkload.h"
#include "format/le_bytes.h"
#include "format/rb_format.h"

namespace bulkload {

// Builds the record image first, then reads the key values back out of it. Record numbers are
// sorted by those values, and the finished keys go to build_index in that order. The caller
// supplies the order; unsigned_bytes fits that call and answers 0 for length 0 without touching
// either pointer.
int unsigned_bytes(const std::uint8_t* a, const std::uint8_t* b, std::size_t len) {
  return len == 0 ? 0 : std::memcmp(a, b, len);
}

std::string build_keyed_files(std::uint16_t recsize, const KeyField& field,
                              const TreeShape& shape, const std::vector<Bytes>& records,
                              KeyedFiles& files, const ValueOrder& order) {
  files = {};
  if (field.len == 0 || std::size_t{field.offset} + field.len > recsize)
    return "the key field does not lie inside the record";
  // keysize is 16 bits wide, so at most 65531 value bytes leave room for the 4-byte position.
  if (field.len > 0xFFFF - CB_POSSIZE) return "the key field is too long for an index key";
  if (std::string why = build_record_file(recsize, records, files.records); !why.empty())
    return why;

  // Record data as stored (zero-padded), so short records key on zeros too.
  const std::size_t blksize = ls_blksize(recsize);
  // With recsize 10 and offset 2, record index 1 has its value at 20 + 18 + 8 + 2 = 48.
  auto value_of = [&](std::size_t i) {
    return files.records.data() + LS_HDRSIZE + i * blksize + LSREC_DATA + field.offset;
  };
  std::vector<std::size_t> by_value(records.size());
  std::iota(by_value.begin(), by_value.end(), 0);
  // Stable, so equal values stay in record order: ascending position.
  std::stable_sort(by_value.begin(), by_value.end(), [&](std::size_t a, std::size_t b) {
    return order(value_of(a), value_of(b), field.len) < 0;
  });

  const auto keysize = static_cast<std::uint16_t>(field.len + CB_POSSIZE);
  Bytes keys(by_value.size() * keysize);
  for (std::size_t k = 0; k < by_value.size(); ++k) {
    std::uint8_t* key = keys.data() + k * keysize;
    std::copy_n(value_of(by_value[k]), field.len, key);
    rb_put32(key + field.len, static_cast<std::uint32_t>(by_value[k] + 1));
  }
  if (std::string why = build_index(shape, keysize, Rows{keys.data(), by_value.size(), keysize}, files.index);
      !why.empty()) {
    // Drops the finished records too, so a failure here leaves neither image.
    files = {};
    return why;
  }
  return "";
}

}  // namespace bulkload
