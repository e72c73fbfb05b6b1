/*
 * Runs scan_caller_block over logs written to a temporary file and checks how the block ends, whom
 * it names, what it counts and in which order the callbacks come. scan() opens the log, records
 * both callbacks in one list of events and returns that list with the block, so a test can tell
 * which line number came right before the name. The last test holds one large log to the same
 * expectations for one part and for four.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "callers_log.h"
#include "dosfile.h"
#include "parallel_scan.h"
#include "support.h"

namespace {

struct Scanned {
  CallerBlock block;
  std::vector<std::string> events;  // "line N" and "name X", in the order they came
};

Scanned scan(const std::string& log, int32_t caller, const CountRules& rules, bool refuse_name = false) {
  vpltest::TempDir dir;
  vpltest::write_file(dir.file("log"), log);
  const int fd = dosfile::open(dir.file("log").c_str(), dosfile::kReadOnly);
  EXPECT_GE(fd, 0);
  Scanned s;
  CallerBlockCalls calls;
  calls.progress = [&](long line) {
    const std::string event = "line " + std::to_string(line);
    // The scan may report one number twice in a row: the marker search shows it and the step to
    // the name line shows it again. Dropping such repeats keeps the list independent of how often
    // progress is called.
    if (s.events.empty() || s.events.back() != event) s.events.push_back(event);
  };
  calls.named = [&](const char* name) {
    s.events.push_back("name " + std::string(name));
    return !refuse_name;
  };
  s.block = scan_caller_block(fd, caller, rules, calls);
  dosfile::close(fd);
  return s;
}

// The event right before the name was given.
std::string event_before_name(const Scanned& s) {
  // Starts at 1 so that there is an event before the one looked at; a name that came first of all
  // would give "no name".
  for (std::size_t i = 1; i < s.events.size(); ++i) {
    if (s.events[i].starts_with("name ")) return s.events[i - 1];
  }
  return "no name";
}

const char kLog[] =
    "CALLER #6\r\n"
    "   ANN OTHER called\r\n"
    "PUBLIC MESSAGE IN AREA 1\r\n"
    "CALLER #7\r\n"
    "   JOHN SMITH called at 10:15\r\n"
    "PUBLIC MESSAGE IN AREA 4\r\n"
    "PRIVATE MAIL 12\r\n"
    "12 MESSAGES READ\r\n"
    "PUBLIC MESSAGE IN AREA 5\r\n"
    "CALLER #8\r\n"
    "   SOMEONE ELSE called\r\n"
    "PUBLIC MESSAGE IN AREA 4\r\n";

TEST(ScanCallerBlock, FindsTheBlockNamesTheCallerAndCountsToTheNextMarker) {
  const Scanned s = scan(kLog, 7, CountRules{});
  EXPECT_EQ(s.block.end, CallerBlockEnd::kEndOfLog);
  EXPECT_TRUE(s.block.named);
  EXPECT_STREQ(s.block.name, "JOHN SMITH");
  EXPECT_EQ(s.block.public_count, 14);
  EXPECT_EQ(s.block.private_count, 1);
  EXPECT_EQ(s.block.last_line, 9);
  // The name comes once the marker line (line 4) is shown as read, before
  // any line after it.
  EXPECT_EQ(event_before_name(s), "line 4");
}

TEST(ScanCallerBlock, EndsAsTheLogAndTheRulesSay) {
  CountRules stop_at_public;
  stop_at_public.opt_r = 1;
  // An end of the log before anybody is named becomes kNoBlock, hence that end for the lone marker
  // and for the marker followed by another.
  const struct {
    const char* what;
    std::string log;
    int32_t caller;
    CountRules rules;
    CallerBlockEnd end;
    bool named;
    int32_t public_count;
  } cases[] = {
      {"no marker of the caller's", kLog, 9, {}, CallerBlockEnd::kNoBlock, false, 0},
      {"a marker as the last line", "CALLER #7\r\n", 7, {}, CallerBlockEnd::kNoBlock, false, 0},
      {"a marker where the name would be", "CALLER #7\r\nCALLER #8\r\n  X Y\r\n", 7, {}, CallerBlockEnd::kNoBlock,
       false, 0},
      {"the block runs to the log's end", "CALLER #7\r\n   A B\r\nPUBLIC 4", 7, {}, CallerBlockEnd::kEndOfLog, true, 1},
      {"a public message ends the scan", kLog, 7, stop_at_public, CallerBlockEnd::kStopped, true, 0},
      {"an empty log", "", 7, {}, CallerBlockEnd::kNoBlock, false, 0},
  };
  for (const auto& c : cases) {
    const Scanned s = scan(c.log, c.caller, c.rules);
    EXPECT_EQ(s.block.end, c.end) << c.what;
    EXPECT_EQ(s.block.named, c.named) << c.what;
    EXPECT_EQ(s.block.public_count, c.public_count) << c.what;
  }
}

TEST(ScanCallerBlock, ANameRefusedEndsTheScanBeforeTheNameLineCounts) {
  // The name line begins with a number, as count lines do, so a public count of 0 shows that the
  // refusal came before the line was classified.
  const Scanned s = scan("CALLER #7\r\n12 MESSAGES called\r\nPUBLIC 4\r\n", 7, CountRules{}, true);
  EXPECT_EQ(s.block.end, CallerBlockEnd::kRefused);
  EXPECT_TRUE(s.block.named);
  EXPECT_STREQ(s.block.name, "MESSAGES");
  EXPECT_EQ(s.block.public_count, 0);
  EXPECT_EQ(s.events.back(), "name MESSAGES");
}

// A log split into parts gives what one pass gives, the order of the
// calls included.
TEST(ScanCallerBlock, PartsGiveWhatOnePassGives) {
  std::string log;
  for (int i = 0; log.size() < 3 * 1024 * 1024; ++i) {
    // These markers run from 0 to 49, so the search for caller 77 must pass all of them.
    log += "CALLER #" + std::to_string(i % 50) + "\r\n  N" + std::to_string(i) + " called\r\nPUBLIC 4\r\n";
  }
  log += "CALLER #77\r\n   LATE ONE called\r\n12 MESSAGES READ\r\nPRIVATE 3\r\n";
  for (int parts : {1, 4}) {
    force_scan_parts(parts);
    const Scanned s = scan(log, 77, CountRules{});
    force_scan_parts(0);
    EXPECT_EQ(s.block.end, CallerBlockEnd::kEndOfLog) << parts;
    EXPECT_STREQ(s.block.name, "LATE ONE") << parts;
    EXPECT_EQ(s.block.public_count, 12) << parts;
    EXPECT_EQ(s.block.private_count, 1) << parts;
    const long lines = static_cast<long>(std::count(log.begin(), log.end(), '\n'));
    // The last block has four lines, so its marker is line `lines - 3`.
    EXPECT_EQ(event_before_name(s), "line " + std::to_string(lines - 3)) << parts;
    EXPECT_EQ(s.block.last_line, lines) << parts;
  }
}

}  // namespace
