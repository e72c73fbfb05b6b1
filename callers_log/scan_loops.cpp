#include "scan_loops.h"

#include <cerrno>
#include <cstring>

#include "pieces.h"

namespace {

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

// When the unread bytes hold the rest of a long line, whose start an
// earlier buffer held: hands out its whole pieces, up to its end where the
// buffer holds it, and returns their number. Nothing in them is a marker
// or counts.
std::size_t pass_line_rest(LogReader& log) {
  if (log.line_start()) return 0;
  const void* feed = std::memchr(log.unread(), '\n', log.unread_size());
  std::size_t size = log.unread_size();
  if (feed != nullptr) {
    size = static_cast<std::size_t>(static_cast<const char*>(feed) - log.unread()) + 1;
  } else if (!log.at_end()) {
    size = size / pieces::kPieceMax * pieces::kPieceMax;
  }
  log.skip(size);
  return pieces::count_of(size);
}

// Runs a loop's look at the unread bytes; false when the log was cut short
// under it, a read error noted in `result`.
template <typename Result, typename Look>
bool looked(LogReader& log, Result& result, Look&& look) {
  if (log.look(look)) return true;
  result.end = LogReader::Result::kError;
  result.error_number = errno;
  return false;
}

}  // namespace

SearchResult search_marker(LogReader& log, const MarkerSearch& search, const GoOn& go_on) {
  SearchResult result;
  while (next_buffer(log, go_on, result.pieces, result)) {
    if (!looked(log, result, [&] {
          result.pieces += pass_line_rest(log);
          if (!log.line_start()) return;
          const MarkerSearch::Found found = search.find(log.unread(), log.unread_size(), log.at_end());
          result.pieces += found.pieces;
          log.skip(found.bytes);
          result.found = found.found;
        }))
      return result;
    if (result.found) return result;
  }
  return result;
}

TallyResult tally_to_block_end(LogReader& log, const CountRules& rules, const GoOn& go_on) {
  TallyResult result;
  while (next_buffer(log, go_on, result.tally.pieces, result)) {
    if (!looked(log, result, [&] {
          result.tally.pieces += pass_line_rest(log);
          if (!log.line_start()) return;
          const BlockTally tally = tally_block(log.unread(), log.unread_size(), log.at_end(), rules);
          add_to(result.tally, tally);
          log.skip(tally.bytes);
        }))
      return result;
    if (result.tally.stopped || result.tally.ended) return result;
  }
  return result;
}
