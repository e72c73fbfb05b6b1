// The callers-log scan split into parts on several threads gives what one
// sequential pass gives: result, name, counts, lock-out calls and the
// screen, for every number of parts, wherever the parts meet.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "argv.h"
#include "console.h"
#include "dosfile.h"
#include "exit_codes.h"
#include "fixed_lock_out.h"
#include "log_models.h"
#include "parallel_scan.h"
#include "in_process_test.h"
#include "support.h"

namespace {

const std::string kHead = "CALLER #12\r\n   JOHN SMITH called at 10:15\r\n";

struct Options {
  std::vector<std::string> args;
  bool lock_out_file = false;
  int16_t lock_out_answer = 0;
};

class PartedScan : public vpltest::InProcessTest {
 protected:
  void TearDown() override {
    force_scan_parts(0);
    InProcessTest::TearDown();
  }

  // Everything the scan leaves, in one text: its result, the name, the
  // counts, the lock-out calls and the screen's rows.
  std::string scan(int parts, const Options& options) {
    std::vector<std::string> args = options.args;
    args.insert(args.begin(), "vorplund");
    vpltest::Argv argv(std::move(args));
    con::use_memory_console("");
    force_scan_parts(parts);
    // The check is asked only when a lock-out file was there at the start.
    if (options.lock_out_file)
      vpltest::write_file("VPLOKOUT.DAT", "");
    else
      std::remove("VPLOKOUT.DAT");
    FixedLockOut v(argv.argc(), argv.dos_argv(), options.lock_out_answer);
    const CallersLogResult scanned = v.Read_Caller_File(12);
    const CallerMessages& counted = scanned.messages;
    std::string out = std::to_string(scanned.exit_code) + " '" + counted.caller_name + "' " +
                      std::to_string(counted.public_count) + "/" + std::to_string(counted.private_count) +
                      " lock-out " + std::to_string(v.calls);
    for (int row = 1; row <= 25; ++row) out += "\n" + con::row_text(row);
    return out;
  }

  void expect_parts_agree(const std::string& log, const Options& options, const std::string& what,
                          std::initializer_list<int> parts) {
    vpltest::write_file("callers.log", log);
    const std::string want = scan(1, options);
    for (int n : parts) EXPECT_EQ(scan(n, options), want) << what << ", " << n << " parts";
  }
};

const std::initializer_list<int> kEveryCount = {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

// Random logs with the caller's block anywhere (or twice, or not at all),
// other callers' marker lines, long lines and damaged bytes, under the
// options that change where the scan ends.
TEST_F(PartedScan, RandomLogsGiveTheSequentialResults) {
  std::mt19937 random(53);
  const Options kOptions[] = {{{}},
                              {{"/r"}},
                              {{"/pr", "/m"}},
                              {{"/e4", "/l"}, true, 0},
                              {{}, true, 1},
                              {{"/r"}, true, -1}};
  for (int round = 0; round < 36; ++round) {
    // Tiny logs too: most of their parts are empty.
    std::string log = log_models::random_log(random, round % 4 == 0 ? random() % 60 : 2000 + random() % 30000);
    for (auto marker = random() % 3; marker > 0; --marker) {
      const std::size_t at = log.empty() ? std::string::npos : log.find('\n', random() % log.size());
      log.insert(at == std::string::npos ? log.size() : at + 1, kHead);
    }
    expect_parts_agree(log, kOptions[round % 6], "round " + std::to_string(round), kEveryCount);
  }
}

// Parts that meet at every place around the caller's marker line, its name
// line, a long line, a CR LF pair, the line that ends the scan with "/r"
// and the next caller's marker line.
TEST_F(PartedScan, PartsMeetAnywhere) {
  const std::string before = log_models::filler(1500);
  const std::string block = "PUBLIC MESSAGE IN AREA 4\r\n" + std::string(200, 'z') + "\r\n" +
                            "PRIVATE MAIL 2\r\n3 MESSAGES READ\r\nPUBLIC MESSAGE TO ALL\r\nNON-PUBLIC 9\r\n";
  const std::string next = "CALLER #13\r\n   JANE DOE called at 10:20\r\nPUBLIC MESSAGE IN AREA 5\r\n";
  for (const bool block_ends : {true, false}) {
    const std::string core = before + kHead + block + (block_ends ? next : "");
    std::vector<std::size_t> places = {before.size(), before.size() + 8, before.size() + 11,
                                       before.size() + kHead.size() - 2, before.size() + kHead.size()};
    for (std::size_t line = before.size() + kHead.size(); line < core.size(); line = core.find('\n', line) + 1) {
      places.push_back(line);
      places.push_back(core.find('\n', line) - 1);  // the CR
    }
    places.push_back(before.size() + kHead.size() + 26 + 81);  // inside the long line, at a piece end
    for (std::size_t place : places) {
      for (std::size_t at = place - 2; at <= place + 2; ++at) {
        for (const int parts : {2, 4}) {
          // The first part boundary falls at `at`.
          const std::string log = core + log_models::filler(parts * at - core.size());
          const std::string what = "boundary at " + std::to_string(at) + (block_ends ? ", next block" : "");
          expect_parts_agree(log, {{}}, what, {parts});
          expect_parts_agree(log, {{"/r"}, true, 0}, what + ", /r", {parts});
        }
      }
    }
  }
}

// A read that fails in any of the parts ends the scan with the read error,
// unless the part it hit holds nothing that the scan needs.
TEST_F(PartedScan, ReadFaultsGiveTheReadErrorOrTheCleanResult) {
  std::mt19937 random(59);
  std::string log = log_models::without_block_ends(log_models::random_log(random, 3 * LogReader::kBufferSize));
  log.insert(log.find('\n', log.size() / 3) + 1, kHead);
  vpltest::write_file("callers.log", log);
  const std::string clean = scan(4, {{}});
  for (long nth = 1; nth <= 20; ++nth) {
    dosfile::inject_fault(false, nth, EIO);
    const std::string got = scan(4, {{}});
    dosfile::clear_faults();
    if (got == clean) continue;
    EXPECT_EQ(got.substr(0, 4), std::to_string(exit_code::kCallersLogRead) + " ") << "read " << nth;
    const std::string message = "\r\nError: Input/output error: Reading " + vpltest::shown_path("callers.log") + "!";
    EXPECT_NE(con::memory_output().find(message), std::string::npos) << "read " << nth;
  }
}

}  // namespace
