#include "callers_log.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "dosfile.h"
#include "log_line.h"
#include "log_reader.h"
#include "marker_search.h"
#include "parallel_scan.h"
#include "scan_loops.h"

namespace {

// Counts stop at the largest 32-bit value.
void add_count(int32_t& count, int64_t amount) {
  count = amount > INT32_MAX - count ? INT32_MAX : static_cast<int32_t>(count + amount);
}

CallerBlockEnd end_of(LogReader::Result got) {
  return got == LogReader::Result::kError ? CallerBlockEnd::kReadError : CallerBlockEnd::kEndOfLog;
}

// One scan of the log: the reader of a one-pass scan, the lines read so far
// and what the block gave up to now. A method returning false has ended
// the scan and set `found.end`.
class BlockScan {
 public:
  BlockScan(const CountRules& rules, const CallerBlockCalls& calls) : rules_(rules), calls_(calls) {}

  CallerBlock& found() { return found_; }
  LogReader& reader() { return log_; }

  void show(long line_number) {
    found_.last_line = line_number;
    if (calls_.progress) calls_.progress(line_number);
  }

  // Until the block starts only the whole-line marker test runs, over a
  // buffer at a time. True once the marker line has been read.
  bool find_marker(const MarkerSearch& search) {
    const SearchResult hit = search_marker(log_, search, [&](std::size_t pieces) {
      show(line_no_ + static_cast<long>(pieces));
      return true;
    });
    line_no_ += static_cast<long>(hit.pieces);
    if (hit.found) return true;
    found_.end = end_of(hit.end);
    errno = hit.error_number;
    return false;
  }

  bool take_name_line() {
    show(line_no_);
    const LogReader::Result got = log_.next();
    if (got != LogReader::Result::kPiece) {
      found_.end = end_of(got);
      return false;
    }
    return use_name_line(log_.piece(), log_.size());
  }

  // The line right after the marker names the caller; it is used exactly
  // as read. Only that line names the caller: taking a message line for the
  // name would credit somebody else; a marker line there ends the block
  // before it names anybody.
  bool use_name_line(const char* piece, std::size_t size) {
    if (is_marker_line(piece, size)) {
      found_.end = CallerBlockEnd::kEndOfLog;
      return false;
    }
    ++line_no_;
    std::memcpy(line_, piece, size);
    line_[size] = '\0';
    take_name(line_, found_.name, sizeof found_.name);
    found_.named = true;
    if (calls_.named && !calls_.named(found_.name)) {
      found_.end = CallerBlockEnd::kRefused;
      return false;
    }
    const LineCount counted = classify_line(line_, rules_);
    if (counted.kind == LineCount::kPublic) add_count(found_.public_count, counted.amount);
    if (counted.kind == LineCount::kPrivate) add_count(found_.private_count, counted.amount);
    if (counted.kind == LineCount::kEndScan) {
      found_.end = CallerBlockEnd::kStopped;
      return false;
    }
    return true;
  }

  // Every later line of the caller's block is classified, a buffer at a
  // time.
  void count_block() {
    const TallyResult counted = tally_to_block_end(log_, rules_, [&](std::size_t pieces) {
      show(line_no_ + static_cast<long>(pieces));
      return true;
    });
    add_tally(counted);
  }

  // Adds the tally of the block's lines after the name line. The line that
  // ends the scan ("/r") is not shown as read, nor the marker line that
  // ends the block.
  void add_tally(const TallyResult& counted) {
    line_no_ += static_cast<long>(counted.tally.pieces);
    add_count(found_.public_count, counted.tally.public_count);
    add_count(found_.private_count, counted.tally.private_count);
    show(counted.tally.stopped ? line_no_ - 1 : line_no_);
    if (counted.tally.stopped) {
      found_.end = CallerBlockEnd::kStopped;
    } else if (counted.tally.ended) {
      found_.end = CallerBlockEnd::kEndOfLog;
    } else {
      errno = counted.error_number;
      found_.end = end_of(counted.end);
    }
  }

  // The same steps over the parts of the log at once: the marker search
  // and the block's tally on the parts' threads, the name line here, in
  // between.
  void scan_in_parts(ParallelScan& scan) {
    const ParallelScan::Marker marker =
        scan.find_marker([&](std::size_t pieces) { show(static_cast<long>(pieces)); });
    line_no_ = static_cast<long>(marker.search.pieces);
    show(line_no_);
    const bool has_name = marker.search.found && marker.name_end == LogReader::Result::kPiece;
    if (!has_name) {
      errno = marker.search.found ? marker.name_error : marker.search.error_number;
      found_.end = end_of(marker.search.found ? marker.name_end : marker.search.end);
      return;
    }
    if (!use_name_line(marker.name_line, marker.name_size)) return;
    const long base = line_no_;
    add_tally(scan.tally_rest([&](std::size_t pieces) { show(base + static_cast<long>(pieces)); }));
  }

  // One pass over the whole log.
  void scan_once(const MarkerSearch& search) {
    if (find_marker(search) && take_name_line()) count_block();
  }

 private:
  const CountRules& rules_;
  const CallerBlockCalls& calls_;
  LogReader log_;
  CallerBlock found_;
  long line_no_ = 0;
  char line_[LogReader::kPieceMax + 1] = {};
};

// The scan in parts when the log is large and its threads start, else in
// one pass. The parts' threads have ended when it returns.
void scan_log(BlockScan& scan, int fd, off_t size, int32_t caller_number, const CountRules& rules) {
  char marker[80];
  std::snprintf(marker, sizeof marker, "CALLER #%ld", static_cast<long>(caller_number));
  const int parts = scan_parts(size);
  ParallelScan in_parts(fd, size, parts, marker, rules);
  if (parts > 1 && in_parts.start()) {
    scan.scan_in_parts(in_parts);
  } else {
    scan.scan_once(MarkerSearch(marker));
  }
}

}  // namespace

CallerBlock scan_caller_block(int fd, int32_t caller_number, const CountRules& rules, const CallerBlockCalls& calls) {
  BlockScan scan(rules, calls);
  const off_t reported = dosfile::size_of(fd);
  const off_t size = reported > 0 ? reported : 0;
  if (!scan.reader().attach(fd, size)) {
    scan.found().end = CallerBlockEnd::kSetUpFailed;
    scan.found().error_number = errno;
    return scan.found();
  }
  scan_log(scan, fd, size, caller_number, rules);
  CallerBlock& found = scan.found();
  found.error_number = errno;
  // A log read to its end without naming the caller holds no block of the
  // caller's: no marker line, or nothing but a marker line.
  if (found.end == CallerBlockEnd::kEndOfLog && !found.named) found.end = CallerBlockEnd::kNoBlock;
  scan.reader().detach();
  return found;
}
