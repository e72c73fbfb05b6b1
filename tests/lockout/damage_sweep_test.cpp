// A damaged index never lets a listed caller through. Databases of 1, 3,
// 200 and 20,000 names get three changes of every byte of the first 4 KiB
// of their index (all of it where the index is smaller): one up, one down
// and the top bit flipped, so that counts and links move by one and names
// leave their place in the order; and a few thousand random changes of
// several bytes anywhere in it. After each, vorplund's
// check, run in process on the files, is asked for listed callers whose
// keys lie where the changes fall: the first, middle and last key of the
// first leaf, the first of the second (a search that crosses the leaves'
// edge), and the name of the last record. None may be answered "not listed"; and whenever
// the check finds the database damaged (213), `lockout verify`'s own check
// of the same bytes must report a fault.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "argv.h"
#include "console.h"
#include "exit_codes.h"
#include "in_process_test.h"
#include "lockout_fixture.h"
#include "structure.h"
#include "support.h"
#include "vorplund.h"

namespace {

constexpr std::size_t kSweptBytes = 4096;
constexpr int kRandomChanges = 800;  // per database

std::string name_of(int i) {
  char name[32];
  std::snprintf(name, sizeof name, "CALLER %05d OF THE BOARD", i * 7919 % 100000);
  return name;
}

class DamageSweep : public vpltest::InProcessTest {
 protected:
  void TearDown() override {
    if (fd_ >= 0) ::close(fd_);
    InProcessTest::TearDown();
  }

  void write_database(int count, int order) {
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) names.push_back(name_of(i));
    const auto db = lockout_fixture::build(names, order);
    vpltest::write_file("VPLOKOUT.DAT", db.dat);
    vpltest::write_file("VPLOKOUT.NDX", db.ndx);
    data_.assign(db.dat.begin(), db.dat.end());
    index_.assign(db.ndx.begin(), db.ndx.end());
    fd_ = ::open("VPLOKOUT.NDX", O_RDWR);
    ASSERT_GE(fd_, 0);
    choose_callers(order);
    for (const std::string& caller : callers_) ASSERT_EQ(check(caller), exit_code::kLockedOut) << caller;
  }

  // The listed callers around the first leaf (block 1, which the builder
  // fills with the smallest keys), and the name of the last record.
  static std::size_t block_size(int order) {
    return std::size_t(order - 1) * lockout_fixture::kKeySize + 4 * std::size_t(order) + 10;
  }

  void choose_callers(int order) {
    const std::size_t key_size = lockout_fixture::kKeySize;
    const std::size_t block = block_size(order);
    auto u32 = [&](std::size_t at) {
      return std::uint32_t(index_[at]) | std::uint32_t(index_[at + 1]) << 8 | std::uint32_t(index_[at + 2]) << 16 |
             std::uint32_t(index_[at + 3]) << 24;
    };
    auto name_at = [](const std::vector<std::uint8_t>& bytes, std::size_t at) {
      const char* text = reinterpret_cast<const char*>(&bytes[at]);
      return std::string(text, strnlen(text, lockout_fixture::kNameSize));
    };
    auto key_name = [&](std::uint32_t blk, int k) {
      return name_at(index_, BT_HDRSIZE + (blk - 1) * block + BTND_KEYS + std::size_t(k - 1) * key_size);
    };
    const int nkeys = index_[BT_HDRSIZE + BTND_NKEYS] | index_[BT_HDRSIZE + BTND_NKEYS + 1] << 8;
    callers_ = {key_name(1, 1), key_name(1, (nkeys + 1) / 2), key_name(1, nkeys)};
    if (const std::uint32_t next = u32(BT_HDRSIZE + BTND_RIGHT); next != 0) callers_.push_back(key_name(next, 1));
    far_caller_ = name_at(data_, data_.size() - lockout_fixture::kNameSize);
    callers_.push_back(far_caller_);
    std::sort(callers_.begin(), callers_.end());
    callers_.erase(std::unique(callers_.begin(), callers_.end()), callers_.end());
  }

  // The last record's name lies far from the first leaf: a change of that
  // leaf alone does not touch its search, which only a change of the header
  // or of a node elsewhere does.
  bool reaches_far_caller(const std::vector<std::pair<std::size_t, std::uint8_t>>& change) const {
    return change.size() > 1 || change[0].first < BT_HDRSIZE || far_caller_ == callers_.front();
  }

  int16_t check(const std::string& caller) {
    vpltest::Argv argv({"vorplund"});
    Vorplund v(parse_options(argv.argc(), argv.dos_argv()));
    return v.check_lock_out(caller);
  }

  // Makes the change to the index file and to its bytes here (no copy of
  // them: the larger indexes are most of a megabyte), asks for every caller,
  // verifies the bytes when a check found damage, and puts everything back.
  // `what` names the change in a failure.
  void try_change(const std::vector<std::pair<std::size_t, std::uint8_t>>& change, const std::string& what) {
    std::vector<std::pair<std::size_t, std::uint8_t>> undo;
    for (const auto& [at, value] : change) {
      undo.emplace_back(at, index_[at]);
      index_[at] = value;
    }
    write_back(change);
    bool damage_found = false;
    for (const std::string& caller : callers_) {
      if (caller == far_caller_ && !reaches_far_caller(change)) continue;
      const int16_t result = check(caller);
      EXPECT_NE(result, exit_code::kDone) << caller << " credited after " << what;
      damage_found = damage_found || result == exit_code::kLockOutLock;
    }
    ++changes_;
    if (damage_found) {
      ++damaged_;
      lockout::DatabaseContents contents;
      std::string fault = lockout::check_structure(data_, index_, contents);
      if (fault.empty()) fault = lockout::check_completeness(data_, index_, contents);
      EXPECT_NE(fault, "") << "verify finds nothing wrong after " << what;
    }
    for (auto it = undo.rbegin(); it != undo.rend(); ++it) index_[it->first] = it->second;
    write_back(undo);
  }

  void write_back(const std::vector<std::pair<std::size_t, std::uint8_t>>& bytes) {
    for (const auto& [at, value] : bytes) ASSERT_EQ(::pwrite(fd_, &index_[at], 1, off_t(at)), 1);
  }

  void sweep_single_bytes() {
    const std::size_t end = std::min(index_.size(), kSweptBytes);
    for (std::size_t at = 0; at < end; ++at) {
      const std::uint8_t was = index_[at];
      for (const std::uint8_t value : {std::uint8_t(was + 1), std::uint8_t(was - 1), std::uint8_t(was ^ 0x80)}) {
        try_change({{at, value}}, "byte " + std::to_string(at) + " set to " + std::to_string(value));
        if (HasFailure()) return;
      }
    }
  }

  // Bursts of 2 to 8 bytes together and scatters of 2 to 4 bytes, where the
  // callers' searches go: the header and first blocks (the first leaves),
  // and the last blocks (the nodes above them, the root last).
  void sweep_random(unsigned seed, int order) {
    std::mt19937 random(seed);
    const std::size_t size = index_.size();
    const std::size_t reach = std::min(size, BT_HDRSIZE + 3 * block_size(order));
    auto below = [&](std::size_t n) { return std::size_t(random() % n); };
    auto offset = [&] { return random() % 2 == 0 ? below(reach) : size - 1 - below(reach); };
    for (int round = 0; round < kRandomChanges; ++round) {
      std::vector<std::pair<std::size_t, std::uint8_t>> change;
      const bool burst = round % 2 == 0;
      const std::size_t count = burst ? 2 + below(7) : 2 + below(3);
      const std::size_t start = offset();
      for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at = burst ? std::min(start + i, size - 1) : offset();
        change.emplace_back(at, std::uint8_t(random()));
      }
      try_change(change, "random change " + std::to_string(round) + " of seed " + std::to_string(seed));
      if (HasFailure()) return;
    }
  }

  enum Part { kSingleBytes = 1, kRandom = 2, kBoth = 3 };

  void sweep(int count, int order, Part parts) {
    SCOPED_TRACE(std::to_string(count) + " names, order " + std::to_string(order));
    write_database(count, order);
    if (HasFatalFailure()) return;
    if (parts & kSingleBytes) sweep_single_bytes();
    if (HasFailure()) return;
    if (parts & kRandom) sweep_random(static_cast<unsigned>(count), order);
    // The sweep must reach the check's damage findings, not only its easy
    // answers.
    EXPECT_GT(damaged_, changes_ / 4) << damaged_ << " of " << changes_ << " changes found damaged";
  }

  std::vector<std::uint8_t> data_, index_;
  std::vector<std::string> callers_;
  std::string far_caller_;
  int fd_ = -1;
  long changes_ = 0, damaged_ = 0;
};

// The larger databases in two parts each, which ctest runs side by side.
TEST_F(DamageSweep, OneName) { sweep(1, 105, kBoth); }
TEST_F(DamageSweep, ThreeNames) { sweep(3, 3, kBoth); }
TEST_F(DamageSweep, TwoHundredNamesByteByByte) { sweep(200, 105, kSingleBytes); }
TEST_F(DamageSweep, TwoHundredNamesAtRandom) { sweep(200, 105, kRandom); }
TEST_F(DamageSweep, TwentyThousandNamesByteByByte) { sweep(20000, 105, kSingleBytes); }
TEST_F(DamageSweep, TwentyThousandNamesAtRandom) { sweep(20000, 105, kRandom); }

}  // namespace
