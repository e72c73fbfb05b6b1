#include "scan_loops.h"

#include <cerrno>

#include "pieces.h"

namespace {

// The pieces of a block that named nobody, up to a marker line.
BlockTally pass_over(const char* data, std::size_t size, bool last) {
  BlockTally tally;
  const char* block_end = nullptr;
  tally.bytes = pieces::for_each(data, size, last, [&](const char* piece, std::size_t piece_size) {
    if (is_marker_line(piece, piece_size)) {
      block_end = piece;
      return false;
    }
    ++tally.pieces;
    return true;
  });
  if (block_end != nullptr) {
    tally.ended = true;
    tally.bytes = static_cast<std::size_t>(block_end - data);
  }
  return tally;
}

void add_to(BlockTally& total, const BlockTally& part) {
  total.pieces += part.pieces;
  total.bytes += part.bytes;
  total.public_count += part.public_count;
  total.private_count += part.private_count;
  total.stopped = part.stopped;
  total.ended = part.ended;
}

// Fills the reader for one more buffer of a loop that may be told to give
// up. False when the loop ends here: given up, the end of the log or a read
// error, noted in `result`.
template <typename Result>
bool next_buffer(LogReader& log, const GoOn& go_on, std::size_t pieces, Result& result) {
  if (!go_on(pieces)) {
    result.given_up = true;
    return false;
  }
  result.end = log.fill();
  if (result.end != LogReader::Result::kPiece) {
    result.error_number = errno;
    return false;
  }
  return true;
}

}  // namespace

SearchResult search_marker(LogReader& log, const MarkerSearch& search, const GoOn& go_on) {
  SearchResult result;
  while (next_buffer(log, go_on, result.pieces, result)) {
    const MarkerSearch::Found found = search.find(log.unread(), log.unread_size(), log.at_end());
    result.pieces += found.pieces;
    log.skip(found.bytes);
    if (found.found) {
      result.found = true;
      return result;
    }
  }
  return result;
}

TallyResult tally_to_block_end(LogReader& log, const CountRules& rules, bool named, const GoOn& go_on) {
  TallyResult result;
  while (next_buffer(log, go_on, result.tally.pieces, result)) {
    const BlockTally tally = named ? tally_block(log.unread(), log.unread_size(), log.at_end(), rules)
                                   : pass_over(log.unread(), log.unread_size(), log.at_end());
    add_to(result.tally, tally);
    log.skip(tally.bytes);
    if (tally.stopped || tally.ended) return result;
  }
  return result;
}
