#include "parallel_scan.h"

#include <sched.h>
#include <signal.h>

#include <cassert>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <system_error>
#include <thread>

namespace {

// What the marker search of a part came to.
enum SearchState : int { kSearching, kNoHit, kHit, kFailed };

// Below this a log is read in one pass: starting threads would cost more
// than they give. Each part is at least kPartAtLeast long.
constexpr off_t kParallelAtLeast = off_t{8} << 20;
constexpr off_t kPartAtLeast = off_t{2} << 20;

// Each part's own buffer: small enough for a processor's cache, so that
// what a read copies in is still there when it is looked at, and for
// sixteen of them in little memory.
constexpr std::size_t kPartBufferSize = 128 * 1024;

// Parts look at the log in place only when few run: each part's window
// counts among the program's resident pages.
constexpr std::size_t kPartsLookingInPlace = 2;

#if defined(VPL_TEST_HOOKS) && VPL_TEST_HOOKS
int forced_parts = 0;  // set by force_scan_parts; 0: the usual choice
#endif

int processors() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  return CPU_COUNT(&set);
}

// The caller's progress line is drawn from the parts' counts this often
// while it waits for them.
constexpr auto kShowEvery = std::chrono::milliseconds(10);

const char* copy_marker(char* to, std::size_t room, const char* marker) {
  std::strncpy(to, marker, room - 1);
  return to;
}

}  // namespace

int scan_parts(off_t size) {
#if defined(VPL_TEST_HOOKS) && VPL_TEST_HOOKS
  if (forced_parts > 0) return forced_parts;
#endif
  if (size < kParallelAtLeast) return 1;
  const off_t by_size = size / kPartAtLeast;
  int parts = processors();
  if (parts > ParallelScan::kMaxParts) parts = ParallelScan::kMaxParts;
  if (parts > by_size) parts = static_cast<int>(by_size);
  return parts < 1 ? 1 : parts;
}

#if defined(VPL_TEST_HOOKS) && VPL_TEST_HOOKS
void force_scan_parts(int parts) { forced_parts = parts; }
#endif

struct ParallelScan::Part {
  LogReader log;
  off_t from = 0;
  off_t to = 0;
  std::thread thread;
  // The pieces of the work under way, for the progress line.
  std::atomic<std::size_t> shown{0};
  // Under lock_.
  int state = kSearching;
  bool done = false;
  // Written by the part's thread before it changes state or done, and read
  // by others only after they saw the change.
  Marker marker;
  TallyResult after_name;  // on a hit whose name line, in this part, names somebody
  // When an earlier part has a hit: the tally of the part's first piece and
  // that of the rest, apart, since the first may be the name line of a
  // marker that ended the part before.
  off_t start = -1;
  TallyResult first;
  TallyResult rest;
};

ParallelScan::ParallelScan(int fd, off_t size, int parts, const char* marker, const CountRules& rules)
    : fd_(fd), size_(size), search_(copy_marker(marker_, sizeof marker_, marker)), rules_(rules), first_hit_(parts) {
  for (int k = 0; k < parts; ++k) {
    parts_.push_back(std::make_unique<Part>());
    parts_.back()->from = size * k / parts;
    parts_.back()->to = size * (k + 1) / parts;
  }
}

ParallelScan::~ParallelScan() {
  stop_all();
  for (auto& part : parts_) {
    if (part->thread.joinable()) part->thread.join();
  }
}

void ParallelScan::stop_all() {
  {
    const std::lock_guard<std::mutex> hold(lock_);
    stop_.store(true);
  }
  changed_.notify_all();
}

bool ParallelScan::start() {
  for (auto& part : parts_) {
    if (!part->log.attach(fd_, size_, kPartBufferSize, parts_.size() <= kPartsLookingInPlace)) return false;
  }
  // Signals are for the program's own thread, which restores the screen
  // before it ends: the part threads block them all (a thread's first
  // guarded look unblocks SIGBUS, which a touch of a log cut short under
  // its mapping raises in the thread that touched it).
  sigset_t all;
  sigset_t before;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &before);
  bool started = true;
  for (int k = 0; k < static_cast<int>(parts_.size()) && started; ++k) {
    try {
      parts_[k]->thread = std::thread([this, k] { run(k); });
    } catch (const std::system_error&) {
      started = false;
    }
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  if (!started) {
    stop_all();
    for (auto& part : parts_) {
      if (part->thread.joinable()) part->thread.join();
    }
  }
  return started;
}

void ParallelScan::publish(Part& part, int state, int index) {
  {
    const std::lock_guard<std::mutex> hold(lock_);
    part.state = state;
    if (state == kHit && index < first_hit_.load()) first_hit_.store(index);
  }
  changed_.notify_all();
}

bool ParallelScan::search_part(Part& part, int index) {
  Marker& m = part.marker;
  const LogReader::Result begun = part.log.start_part(part.from, part.to);
  if (begun == LogReader::Result::kError) {
    // The read that failed is the tally's too, should the block reach it.
    m.search.end = LogReader::Result::kError;
    m.search.error_number = errno;
    part.first.end = LogReader::Result::kError;
    part.first.error_number = errno;
    publish(part, kFailed, index);
    return false;
  }
  part.start = part.log.part_start();
  if (begun == LogReader::Result::kPiece) {
    // Looking on is needless once an earlier part has a hit.
    m.search = search_marker(part.log, search_, [this, &part, index](std::size_t pieces) {
      part.shown.store(pieces, std::memory_order_relaxed);
      return !stop_.load(std::memory_order_relaxed) && first_hit_.load(std::memory_order_relaxed) > index;
    });
  }
  if (!m.search.found) {
    publish(part, m.search.end == LogReader::Result::kError && !m.search.given_up ? kFailed : kNoHit, index);
    return true;
  }
  // The marker piece may end the part: the name line then begins the next.
  m.name_end = part.log.next();
  const bool name_in_part = m.name_end != LogReader::Result::kEnd || !part.log.continue_past_part();
  if (!name_in_part) m.name_end = part.log.next();
  m.name_error = errno;
  if (m.name_end == LogReader::Result::kPiece) {
    m.name_size = part.log.size();
    std::memcpy(m.name_line, part.log.piece(), m.name_size);
    m.name_line[m.name_size] = '\0';
    m.after_name = part.log.offset();
  }
  publish(part, kHit, index);
  if (name_in_part && m.name_end == LogReader::Result::kPiece && !is_marker_line(m.name_line, m.name_size)) {
    part.after_name = tally_rest_of_part(part);
  }
  return true;
}

TallyResult ParallelScan::tally_rest_of_part(Part& part) {
  part.shown.store(0, std::memory_order_relaxed);
  return tally_to_block_end(part.log, rules_, [this, &part](std::size_t pieces) {
    part.shown.store(pieces, std::memory_order_relaxed);
    return !stop_.load(std::memory_order_relaxed);
  });
}

void ParallelScan::tally_from_start(Part& part) {
  part.log.restart_part();
  part.first.end = part.log.next();
  part.first.error_number = errno;
  if (part.first.end != LogReader::Result::kPiece) return;
  part.first.tally = tally_block(part.log.piece(), part.log.size(), true, rules_);
  part.rest = tally_rest_of_part(part);
}

bool ParallelScan::earlier_part_hit(int index) {
  std::unique_lock<std::mutex> hold(lock_);
  changed_.wait(hold, [this, index] {
    if (stop_.load() || first_hit_.load() < index) return true;
    for (int k = 0; k < index; ++k) {
      if (parts_[k]->state == kSearching) return false;
    }
    return true;
  });
  return !stop_.load() && first_hit_.load() < index;
}

void ParallelScan::run(int index) {
  Part& part = *parts_[index];
  if (search_part(part, index) && earlier_part_hit(index)) tally_from_start(part);
  {
    const std::lock_guard<std::mutex> hold(lock_);
    part.done = true;
  }
  changed_.notify_all();
}

ParallelScan::Marker ParallelScan::find_marker(const Show& show) {
  std::unique_lock<std::mutex> hold(lock_);
  for (;;) {
    std::size_t pieces = 0;
    int k = 0;
    for (; k < static_cast<int>(parts_.size()) && parts_[k]->state == kNoHit; ++k) {
      pieces += parts_[k]->marker.search.pieces;
    }
    if (k == static_cast<int>(parts_.size())) {
      Marker none;
      none.search.pieces = pieces;
      return none;
    }
    Part& part = *parts_[k];
    if (part.state != kSearching) {
      // The first part that did not come to its end without a hit: a
      // sequential pass stops there too.
      // Every part before it came to its end without a hit, so the
      // earliest hit published is this part's own.
      assert(part.state != kHit || first_hit_.load() == k);
      if (part.state == kHit) winner_ = k;
      Marker found = part.marker;
      found.search.pieces += pieces;
      return found;
    }
    const std::size_t shown = pieces + part.shown.load(std::memory_order_relaxed);
    hold.unlock();
    show(shown);
    hold.lock();
    changed_.wait_for(hold, kShowEvery);
  }
}

namespace {

// Joins the next tally in order; false when it ends the joined tally.
bool join(TallyResult& joined, const TallyResult& next) {
  joined.tally.pieces += next.tally.pieces;
  joined.tally.public_count += next.tally.public_count;
  joined.tally.private_count += next.tally.private_count;
  joined.tally.stopped = next.tally.stopped;
  joined.tally.ended = next.tally.ended;
  joined.end = next.end;
  joined.error_number = next.error_number;
  return next.end != LogReader::Result::kError && !next.tally.stopped && !next.tally.ended;
}

}  // namespace

void ParallelScan::wait_until_done(Part& part, std::size_t shown_before, const Show& show) {
  std::unique_lock<std::mutex> hold(lock_);
  while (!part.done) {
    const std::size_t shown = shown_before + part.shown.load(std::memory_order_relaxed);
    hold.unlock();
    show(shown);
    hold.lock();
    changed_.wait_for(hold, kShowEvery);
  }
}

TallyResult ParallelScan::tally_rest(const Show& show) {
  assert(winner_ >= 0 && winner_ < static_cast<int>(parts_.size()));
  const Marker& marker = parts_[winner_]->marker;
  const off_t name_start = marker.after_name - static_cast<off_t>(marker.name_size);
  TallyResult joined;
  wait_until_done(*parts_[winner_], 0, show);
  bool go_on = join(joined, parts_[winner_]->after_name);
  for (int k = winner_ + 1; go_on && k < static_cast<int>(parts_.size()); ++k) {
    Part& part = *parts_[k];
    wait_until_done(part, joined.tally.pieces, show);
    // A part that begins with the name line: the caller's thread used it.
    const bool counts_first = part.start != name_start || part.first.end == LogReader::Result::kError;
    if (counts_first && !join(joined, part.first)) break;
    if (part.first.end != LogReader::Result::kPiece) continue;
    go_on = join(joined, part.rest);
  }
  stop_all();
  return joined;
}
