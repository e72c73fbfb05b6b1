#include "block_tallier.h"

#include <signal.h>

#include <cstring>
#include <system_error>

BlockTallier::BlockTallier(const CountRules& rules, std::size_t split_at_least)
    : rules_(rules), split_at_least_(split_at_least) {}

BlockTallier::~BlockTallier() {
  if (!helper_.joinable()) return;
  state_.store(kQuit, std::memory_order_release);
  state_.notify_one();
  helper_.join();
}

bool BlockTallier::has_helper() {
  if (tried_helper_) return helper_.joinable();
  tried_helper_ = true;
  // Signals are for the program's own thread, which restores the screen
  // before it ends: the helper blocks them all.
  sigset_t all;
  sigset_t before;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &before);
  try {
    helper_ = std::thread([this] { help(); });
  } catch (const std::system_error&) {
    // No thread: every buffer is tallied whole, here.
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return helper_.joinable();
}

void BlockTallier::help() {
  for (;;) {
    int state = kIdle;
    while ((state = state_.load(std::memory_order_acquire)) != kWork && state != kQuit) {
      state_.wait(state, std::memory_order_acquire);
    }
    if (state == kQuit) return;
    part_tally_ = tally_block(part_, part_size_, part_last_, rules_);
    state_.store(kDone, std::memory_order_release);
    state_.notify_one();
  }
}

BlockTally BlockTallier::tally(const char* data, std::size_t size, bool last, const std::function<void()>& meanwhile) {
  if (size < split_at_least_ || !has_helper()) {
    return tally_block(data, size, last, rules_);
  }
  // The parts meet right after a line feed, where a piece starts. Reading
  // the next stretch of the log costs about what a fifth of its tally does,
  // so a thread that reads it meanwhile takes two fifths, the helper three.
  const std::size_t share = meanwhile ? size / 5 * 2 : size / 2;
  const void* feed = std::memchr(data + share, '\n', size - share);
  if (feed == nullptr) return tally_block(data, size, last, rules_);
  const std::size_t middle = static_cast<std::size_t>(static_cast<const char*>(feed) - data) + 1;
  part_ = data + middle;
  part_size_ = size - middle;
  part_last_ = last;
  state_.store(kWork, std::memory_order_release);
  state_.notify_one();
  // The first part ends with its line feed: all of its pieces are whole.
  const BlockTally first = tally_block(data, middle, false, rules_);
  if (meanwhile) meanwhile();
  while (state_.load(std::memory_order_acquire) == kWork) state_.wait(kWork, std::memory_order_acquire);
  state_.store(kIdle, std::memory_order_relaxed);
  if (first.stopped || first.ended) return first;
  const BlockTally& second = part_tally_;
  return {first.pieces + second.pieces,
          middle + second.bytes,
          first.public_count + second.public_count,
          first.private_count + second.private_count,
          second.stopped,
          second.ended};
}
