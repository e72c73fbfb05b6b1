// The pieces of a callers-log buffer by the plain rule, one memchr at a
// time: a piece ends after a line feed or after 81 bytes, and a stretch
// without a line feed at the end of the buffer is a whole piece only at the
// end of the file. The buffer-at-a-time code is checked against this.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

#include "pieces.h"

namespace fuzz_support {

struct Piece {
  std::size_t start, size;
};

inline std::vector<Piece> reference_pieces(const char* data, std::size_t size, bool last) {
  std::vector<Piece> out;
  std::size_t start = 0;
  while (start < size) {
    const std::size_t window = std::min(size - start, pieces::kPieceMax);
    const void* feed = std::memchr(data + start, '\n', window);
    std::size_t length;
    if (feed != nullptr)
      length = static_cast<std::size_t>(static_cast<const char*>(feed) - (data + start)) + 1;
    else if (window == pieces::kPieceMax || last)
      length = window;
    else
      break;  // an unfinished piece, left for the next buffer
    out.push_back({start, length});
    start += length;
  }
  return out;
}

}  // namespace fuzz_support
