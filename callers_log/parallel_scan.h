// The callers-log scan on several processors.
//
// One pass over a large log is bound by what one processor can copy out of
// the page cache and look at; the memory system gives far more to several.
// So the log is split into contiguous parts, each read by a thread of its
// own through a buffer of its own. Every part starts at a line start, so
// its pieces are exactly those of one sequential pass.
//
// All parts look for the caller's marker at once; the earliest part with a
// hit holds the marker a sequential scan finds first (a marker piece never
// crosses a part boundary, which is a line start). Each part after a hit
// stops looking and tallies itself from its start, in case the block runs
// into it; the part with the hit reads the name line and tallies from the
// line after it. The tallies are joined in order up to the first one that
// ends the block, ends the scan ("/r") or failed, which is what one pass
// gives. The name line and the lock-out check are the caller's, on its own
// thread, between find_marker and tally_rest; the threads draw nothing on
// the screen, they publish piece counts for the progress line.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "log_line.h"
#include "log_reader.h"
#include "marker_search.h"
#include "scan_loops.h"

// The number of parts to split a log of `size` bytes into: one for a log of
// a few MiB or a run on one processor, at most kMaxParts.
int scan_parts(off_t size);

#if defined(VPL_TEST_HOOKS) && VPL_TEST_HOOKS
// Test hook: every log is split into `parts` parts (1 to 16), whatever its
// size and the processors; 0 goes back to the usual choice.
void force_scan_parts(int parts);
#endif

class ParallelScan {
 public:
  static constexpr int kMaxParts = 16;

  // Shows a line number on the progress line; called on the caller's thread.
  using Show = std::function<void(std::size_t pieces)>;

  ParallelScan(int fd, off_t size, int parts, const char* marker, const CountRules& rules);
  // Tells the threads to stop and waits for them.
  ~ParallelScan();
  ParallelScan(const ParallelScan&) = delete;
  ParallelScan& operator=(const ParallelScan&) = delete;

  // Sets up a buffer and a thread per part and starts them; false (nothing
  // left running) when one is missing: the log is then scanned on one
  // processor.
  bool start();

  struct Marker {
    SearchResult search;  // over the log up to the marker piece
    // When found: the piece after it (kPiece), the end of the log (kEnd) or
    // a read error (kError, error_number).
    LogReader::Result name_end = LogReader::Result::kEnd;
    int name_error = 0;
    char name_line[LogReader::kPieceMax + 1] = {};
    std::size_t name_size = 0;
    off_t after_name = 0;  // the file offset of the piece after the name line
  };
  // Waits until the earliest marker piece is known, or that there is none.
  Marker find_marker(const Show& show);

  // After a marker was found and its name line used: the tally of the
  // lines after the name line to the block's end, waited for and joined.
  TallyResult tally_rest(const Show& show);

 private:
  struct Part;

  void run(int index);
  // False when the part's start could not be read.
  bool search_part(Part& part, int index);
  TallyResult tally_rest_of_part(Part& part);
  void tally_from_start(Part& part);
  void wait_until_done(Part& part, std::size_t shown_before, const Show& show);
  bool earlier_part_hit(int index);
  void publish(Part& part, int state, int index);
  void stop_all();

  const int fd_;
  const off_t size_;
  char marker_[80] = {};
  const MarkerSearch search_;
  const CountRules rules_;
  std::vector<std::unique_ptr<Part>> parts_;
  int winner_ = -1;
  // The state of each part and its results pass through lock_; first_hit_
  // and stop_ change under it too, and are read without it by the loops.
  std::mutex lock_;
  std::condition_variable changed_;
  std::atomic<int> first_hit_;
  std::atomic<bool> stop_{false};
};
