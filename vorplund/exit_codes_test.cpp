// The named exit codes are the ones the README documents for batch files,
// every one of them and no other.
#include "exit_codes.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <string>

#include "own_arguments.h"

namespace {

// The codes in the first column of the README's table of vorplund's exit
// codes ("| 201 / 202 / 203 | ..."), up to the end of that table.
std::set<int> documented_codes() {
  std::ifstream readme(VPL_README);
  std::string line;
  while (std::getline(readme, line) && line.find("Exit codes, for the batch file to test") == std::string::npos) {
  }
  std::set<int> codes;
  const std::regex code("\\b[0-9]+\\b");
  bool in_table = false;
  while (std::getline(readme, line)) {
    if (line.rfind('|', 0) != 0) {
      if (in_table) break;
      continue;
    }
    in_table = true;
    const std::string first = line.substr(1, line.find('|', 1) - 1);
    for (std::sregex_iterator it(first.begin(), first.end(), code), end; it != end; ++it)
      codes.insert(std::stoi(it->str()));
  }
  return codes;
}

TEST(ExitCodes, AreTheDocumentedOnes) {
  using namespace exit_code;
  // Every code a run can end with; kStatsNotWritten is the statistics
  // step's own result, never the run's.
  const std::set<int> named = {kDone, kLockedOut, own_args::kExitCommandLine, kUsage, kWorkFileMissing,
                               kWorkFileOpen, kWorkFileRead, kCallersLogOpen, kCallersLogSetUp, kCallersLogRead,
                               kUserFileOpen, kUserFileRead, kUserFileSeek, kUserFileWrite, kLockOutOpen, kLockOutLock,
                               kLockOutUnlock, kLockOutClose, kCallerNotFound, kOutOfMemory, kRecordLocked,
                               kWorkFileKept};
  EXPECT_EQ(documented_codes(), named);
  EXPECT_EQ(named.count(kStatsNotWritten), 0u);
}

}  // namespace
