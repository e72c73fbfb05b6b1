// The two loops of the callers-log scan over a reader, a buffer at a time:
// the search for the caller's marker line, and the tally of the caller's
// block to its end. The scan runs them over the whole log on one
// processor, or over each part of the log on several (parallel_scan.h).
#pragma once

#include <cstddef>
#include <functional>

#include "log_line.h"
#include "log_reader.h"
#include "marker_search.h"

// Called before each buffer with the pieces taken so far; returning false
// gives the loop up (another part of the scan made it needless).
using GoOn = std::function<bool(std::size_t pieces)>;

struct SearchResult {
  bool found = false;
  bool given_up = false;
  LogReader::Result end = LogReader::Result::kEnd;  // when not found: the end of the log (or part), or a read error
  int error_number = 0;
  std::size_t pieces = 0;  // up to the marker piece and including it, or all of them
};

// Looks for the marker piece from the reader's position on; on found, the
// reader stands right after it.
SearchResult search_marker(LogReader& log, const MarkerSearch& search, const GoOn& go_on);

struct TallyResult {
  BlockTally tally;  // stopped: the last piece ended the scan ("/r"); ended: a marker line ended the block
  bool given_up = false;
  LogReader::Result end = LogReader::Result::kEnd;  // kError: a read failed after the pieces tallied
  int error_number = 0;
};

// Tallies the pieces from the reader's position to the block's end, the
// end of the log (or part), a piece that ends the scan or a read error.
TallyResult tally_to_block_end(LogReader& log, const CountRules& rules, const GoOn& go_on);
