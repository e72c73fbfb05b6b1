// The tally of the caller's block, a buffer at a time, on two processors.
//
// What the lines of a buffer count does not depend on the lines before
// them, but for the line that ends the scan: a buffer cut at a line start
// can be tallied in two parts at once, and the parts joined in order. A
// helper thread takes the second part of each large buffer while the
// calling thread takes the first; the result is exactly tally_block's.
// Where no thread can be started, the whole buffer is tallied here.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <thread>

#include "log_line.h"

class BlockTallier {
 public:
  // Buffers shorter than this are not worth sending a part of to a thread.
  static constexpr std::size_t kSplitAtLeast = 64 * 1024;

  explicit BlockTallier(const CountRules& rules, std::size_t split_at_least = kSplitAtLeast);
  ~BlockTallier();
  BlockTallier(const BlockTallier&) = delete;
  BlockTallier& operator=(const BlockTallier&) = delete;

  // What tally_block(data, size, last, rules) gives. `meanwhile`, if any,
  // is run on this thread while the helper tallies its part (the scan
  // reads the next stretch of the log then); the helper takes the larger
  // part for it.
  BlockTally tally(const char* data, std::size_t size, bool last, const std::function<void()>& meanwhile = {});

 private:
  enum State : int { kIdle, kWork, kDone, kQuit };

  // Starts the helper the first time it is asked for; whether there is one.
  bool has_helper();
  void help();

  const CountRules rules_;
  const std::size_t split_at_least_;
  std::thread helper_;
  bool tried_helper_ = false;
  // The part for the helper, handed over through state_: written before
  // kWork is stored, its tally read back after kDone is seen.
  const char* part_ = nullptr;
  std::size_t part_size_ = 0;
  bool part_last_ = false;
  BlockTally part_tally_;
  std::atomic<int> state_{kIdle};
};
