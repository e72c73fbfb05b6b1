// The callers-log scan's in-place tally of the caller's block, in each way
// the processor has of looking at the pieces, against the rule it stands
// for: every piece, normalised, counts what classify_line says for it, up
// to a piece that ends the scan or a marker line of any caller, which ends
// the block (and is not counted).
//
// Input: rules @@@@ buffer. Rules, one byte each: opt_p (signed), then bit
// 0 opt_m, bit 1 opt_r, bit 2 opt_l, bit 3 "the buffer ends the file", then
// the count of excluded areas (at most 30) and each area as a little-endian
// 16-bit number. The buffer is copied into memory of exactly its size, so
// that a read past its end is seen.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "log_line.h"
#include "log_models.h"
#include "pieces.h"
#include "fuzz_input.h"

using fuzz_support::require;
using log_models::describe;

namespace {

struct Rules {
  CountRules count;
  bool last = false;
  std::vector<int16_t> excluded;
};

Rules decode(const std::string& bytes) {
  auto byte = [&bytes](size_t i) { return i < bytes.size() ? static_cast<unsigned char>(bytes[i]) : 0u; };
  Rules r;
  r.count.opt_p = static_cast<int8_t>(byte(0));
  r.count.opt_m = byte(1) & 1;
  r.count.opt_r = (byte(1) >> 1) & 1;
  r.count.opt_l = (byte(1) >> 2) & 1;
  r.last = ((byte(1) >> 3) & 1) != 0;
  const size_t areas = byte(2) % 31;
  for (size_t i = 0; i < areas; ++i)
    r.excluded.push_back(static_cast<int16_t>(byte(3 + 2 * i) | byte(4 + 2 * i) << 8));
  return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto parts = fuzz_support::split_input(data, size, 2);
  Rules rules = decode(parts[0]);
  rules.count.excluded = rules.excluded.data();
  rules.count.excluded_count = static_cast<int>(rules.excluded.size());

  const std::size_t length = parts[1].size();
  std::unique_ptr<char[]> buffer(new char[length == 0 ? 1 : length]);
  std::memcpy(buffer.get(), parts[1].data(), length);

  // Piece by piece: each normalised and classified on its own.
  const BlockTally expected = log_models::one_by_one(parts[1], rules.count, rules.last);
  for (TallyScan scan : {TallyScan::kPieces, TallyScan::kLines}) {
    if (!has_tally_scan(scan)) continue;
    const BlockTally got = tally_block_with(scan, buffer.get(), length, rules.last, rules.count);
    require(got.pieces == expected.pieces && got.bytes == expected.bytes &&
                got.public_count == expected.public_count && got.private_count == expected.private_count &&
                got.stopped == expected.stopped && got.ended == expected.ended,
            "tally " + describe(got) + " (scan " + std::to_string(static_cast<int>(scan)) + "), expected " +
                describe(expected));
  }
  return 0;
}
