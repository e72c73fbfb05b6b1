// The log looked at in place, window by window, against the log read: the
// same pieces, parts, counts, line numbers and ends, wherever a window's
// edge falls; and a log cut short under its mapping is a read error.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "callers_log.h"
#include "dosfile.h"
#include "log_models.h"
#include "log_reader.h"
#include "parallel_scan.h"
#include "support.h"

namespace {

// Windows of a page: every edge case of a window's edge in a small log.
constexpr std::size_t kWindow = 4096;

// The log read through its buffer; looked at as it usually is (a small
// log mapped whole); in windows of a page; every other window read.
enum class Way { kRead, kUsual, kInPlace, kEveryOtherRead };
const char* const kWayNames[] = {"read", "usual", "in place", "every other window read"};
const Way kLookedAtWays[] = {Way::kUsual, Way::kInPlace, Way::kEveryOtherRead};

// Scans with the log looked at as `way` says, for the scope of one object.
class LookedAt {
 public:
  explicit LookedAt(Way way, int parts = 0, std::size_t window = kWindow) {
    if (way == Way::kRead) force_log_read(true);
    if (way == Way::kInPlace || way == Way::kEveryOtherRead) force_log_windows(window, way == Way::kEveryOtherRead);
    force_scan_parts(parts);
  }
  ~LookedAt() {
    force_log_read(false);
    force_log_windows(0, false);
    force_scan_parts(0);
  }
  LookedAt(const LookedAt&) = delete;
  LookedAt& operator=(const LookedAt&) = delete;
};

struct Read {
  std::vector<std::string> pieces;
  LogReader::Result last;
};

// The pieces of the file, over the parts that `cuts` splits it into.
Read read_in_parts(const std::string& path, const std::vector<off_t>& cuts) {
  const int fd = dosfile::open(path.c_str(), dosfile::kReadOnly);
  EXPECT_GE(fd, 0);
  const off_t size = dosfile::size_of(fd);
  LogReader reader;
  EXPECT_TRUE(reader.attach(fd, size));
  Read read{{}, LogReader::Result::kEnd};
  std::vector<off_t> bounds = {0};
  bounds.insert(bounds.end(), cuts.begin(), cuts.end());
  bounds.push_back(size);
  for (std::size_t k = 0; k + 1 < bounds.size() && read.last != LogReader::Result::kError; ++k) {
    read.last = reader.start_part(bounds[k], bounds[k + 1]);
    if (read.last != LogReader::Result::kPiece) continue;
    while ((read.last = reader.next()) == LogReader::Result::kPiece) read.pieces.emplace_back(reader.piece(), reader.size());
  }
  reader.detach();
  dosfile::close(fd);
  return read;
}

// Whole lines up to `size` bytes, then `rest`.
std::string at(std::size_t size, const std::string& rest) { return log_models::filler(size) + rest; }

struct Case {
  const char* what;
  std::string log;
};

std::vector<Case> window_edge_cases(std::size_t w = kWindow) {
  return {
      {"a piece across a window's edge", at(w - 30, "PUBLIC MESSAGE IN AREA 1234567890123456789\r\n" + at(w, "end\r\n"))},
      {"a long line across the edge", at(w - 40, std::string(300, 'z') + "\r\n" + at(100, ""))},
      {"a piece of 81 bytes that ends at the edge", at(w - 81, std::string(90, 'q') + "\r\n")},
      {"CR at the window's end, its LF after the edge", at(w - 10, "12345678\r\nPRIVATE 3\r\n")},
      {"a log of exactly two windows", at(2 * w, "")},
      {"a log of exactly two windows, the last byte 0x1A", at(2 * w - 1, "\x1A")},
      {"0x1A just past the edge, the last byte", at(w, "\x1A")},
      {"0x1A just before the edge, not the last byte", at(w - 1, "\x1A" + at(50, ""))},
      {"0x1A after a line without a feed across the edge", at(w - 5, "abcdefgh\x1A")},
      {"a short last window, no line feed at the end", at(3 * w + 100, "no line end")},
      {"a log shorter than a window", "CALLER #7\r\n   A B called\r\nPUBLIC 4\r\n"},
  };
}

// Each of `cuts` splits the log in parts, looked at in each of `ways`
// through windows of `window` bytes: the pieces and the end are the read
// log's.
void expect_pieces_of_read_log(const vpltest::TempDir& dir, const Case& c,
                               const std::vector<std::vector<off_t>>& cuts, const std::vector<Way>& ways,
                               std::size_t window) {
  vpltest::write_file(dir.file("log"), c.log);
  for (const auto& cut : cuts) {
    Read read;
    {
      const LookedAt looked(Way::kRead);
      read = read_in_parts(dir.file("log"), cut);
    }
    for (Way way : ways) {
      const LookedAt looked(way, 0, window);
      const Read in_place = read_in_parts(dir.file("log"), cut);
      const std::string where = std::string(c.what) + ", " + kWayNames[static_cast<int>(way)] + ", " +
                                std::to_string(cut.size() + 1) + " parts";
      EXPECT_EQ(in_place.pieces, read.pieces) << where;
      EXPECT_EQ(in_place.last, read.last) << where;
    }
  }
}

TEST(LogWindows, PiecesAndPartsAreThoseOfTheReadLog) {
  vpltest::TempDir dir;
  std::vector<Case> cases = window_edge_cases();
  std::mt19937 random(11);
  cases.push_back({"a random log of many windows", log_models::random_log(random, 9 * kWindow + 77)});
  for (const Case& c : cases) {
    const auto size = static_cast<off_t>(c.log.size());
    expect_pieces_of_read_log(dir, c,
                              {{}, {static_cast<off_t>(kWindow) - 1}, {static_cast<off_t>(kWindow) + 1},
                               {size / 3, 2 * size / 3}},
                              {std::begin(kLookedAtWays), std::end(kLookedAtWays)}, kWindow);
  }
}

// Windows of 2 MiB, as a large log's, each over the one before at one
// aligned place: the edge cases of a piece across an edge, of a last
// window ending in 0x1A and of a short last window.
TEST(LogWindows, LargeWindowsGiveThePiecesOfTheReadLog) {
  vpltest::TempDir dir;
  const std::size_t w = dosfile::MappedWindow::kLargeSize;
  const std::vector<Case> all = window_edge_cases(w);
  for (const std::size_t k : {0, 5, 9}) {
    expect_pieces_of_read_log(dir, all[k], {{}, {static_cast<off_t>(w) + 1}}, {Way::kInPlace, Way::kEveryOtherRead},
                              w);
  }
}

struct Scanned {
  CallerBlock block;
  long line_before_name = -1;
};

Scanned scan(const std::string& path, int32_t caller) {
  const int fd = dosfile::open(path.c_str(), dosfile::kReadOnly);
  EXPECT_GE(fd, 0);
  Scanned s;
  long line = 0;
  CallerBlockCalls calls;
  calls.progress = [&](long shown) { line = shown; };
  calls.named = [&](const char*) {
    s.line_before_name = line;
    return true;
  };
  s.block = scan_caller_block(fd, caller, CountRules{}, calls);
  dosfile::close(fd);
  return s;
}

std::string describe(const Scanned& s) {
  return std::to_string(static_cast<int>(s.block.end)) + " '" + s.block.name + "' " +
         std::to_string(s.block.public_count) + "/" + std::to_string(s.block.private_count) + " lines " +
         std::to_string(s.line_before_name) + ".." + std::to_string(s.block.last_line);
}

// The caller's marker, name line, counted lines and the next marker each
// put across a window's edge, in one pass and in parts.
TEST(LogWindows, ScansGiveWhatTheReadLogGives) {
  vpltest::TempDir dir;
  const std::string block = "CALLER #7\r\n   JOHN SMITH called at 10:15\r\nPUBLIC MESSAGE IN AREA 4\r\n"
                            "12 MESSAGES READ\r\nPRIVATE MAIL 3\r\nCALLER #8\r\n   X Y called\r\nPUBLIC 1\r\n";
  for (std::size_t shift : {0, 5, 11, 30, 45, 60, 75, 90, 120}) {
    std::string log = log_models::filler(3 * kWindow - shift) + block;
    log += log_models::filler(2 * kWindow) + "CALLER #7\r\n";
    vpltest::write_file(dir.file("log"), log);
    std::string read;
    {
      const LookedAt looked(Way::kRead);
      read = describe(scan(dir.file("log"), 7));
    }
    for (int parts : {1, 2, 3}) {
      for (Way way : kLookedAtWays) {
        const LookedAt looked(way, parts);
        EXPECT_EQ(describe(scan(dir.file("log"), 7)), read)
            << "shift " << shift << ", " << parts << " parts, " << kWayNames[static_cast<int>(way)];
      }
    }
  }
}

// A log cut short under its mapping, in windows of a page or mapped
// whole, by pages or inside its last page (which shows zeros, not a
// fault): looked at in place on one thread or on several at once, each
// ends in a read error (EIO), as a read of the missing bytes would.
TEST(LogWindows, ALogCutShortUnderItsMappingIsAReadError) {
  vpltest::TempDir dir;
  const std::string log = log_models::filler(6 * kWindow);
  for (auto [way, cut_to] : {std::pair{Way::kInPlace, 2 * kWindow + 100}, {Way::kUsual, 2 * kWindow + 100},
                             {Way::kInPlace, log.size() - 10}, {Way::kUsual, log.size() - 10}}) {
    SCOPED_TRACE(std::string(kWayNames[static_cast<int>(way)]) + ", cut to " + std::to_string(cut_to));
    vpltest::write_file(dir.file("log"), log);
    const LookedAt looked(way);
    // Cut short before the scan takes its size: each reader is told the
    // size it had.
    const int fd = dosfile::open(dir.file("log").c_str(), dosfile::kReadOnly);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::truncate(dir.file("log").c_str(), static_cast<off_t>(cut_to)), 0);
    auto read_all = [&](LogReader::Result& last, int& error) {
      LogReader reader;
      ASSERT_TRUE(reader.attach(fd, static_cast<off_t>(log.size())));
      while ((last = reader.next()) == LogReader::Result::kPiece) {
      }
      error = errno;
    };
    LogReader::Result last[3];
    int error[3];
    read_all(last[0], error[0]);
    std::thread one([&] { read_all(last[1], error[1]); });
    std::thread other([&] { read_all(last[2], error[2]); });
    one.join();
    other.join();
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(last[k], LogReader::Result::kError) << k;
      EXPECT_EQ(error[k], EIO) << k;
    }
    dosfile::close(fd);
  }
}

// The same when another program cuts the log short while the scan looks
// at it, after its first window (or its first pages).
TEST(LogWindows, ALogCutShortDuringTheScanIsAReadError) {
  vpltest::TempDir dir;
  for (Way way : {Way::kInPlace, Way::kUsual}) {
    vpltest::write_file(dir.file("log"), log_models::filler(40 * kWindow) + "CALLER #7\r\n  A B\r\n");
    const LookedAt looked(way);
    const int fd = dosfile::open(dir.file("log").c_str(), dosfile::kReadOnly);
    ASSERT_GE(fd, 0);
    CallerBlockCalls calls;
    bool cut = false;
    calls.progress = [&](long line) {
      if (line > 0 && !cut) cut = ::truncate(dir.file("log").c_str(), static_cast<off_t>(kWindow)) == 0;
    };
    const CallerBlock block = scan_caller_block(fd, 7, CountRules{}, calls);
    EXPECT_TRUE(cut) << kWayNames[static_cast<int>(way)];
    EXPECT_EQ(block.end, CallerBlockEnd::kReadError) << kWayNames[static_cast<int>(way)];
    EXPECT_EQ(block.error_number, EIO) << kWayNames[static_cast<int>(way)];
    dosfile::close(fd);
  }
}

}  // namespace
