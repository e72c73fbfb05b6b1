// A BBS directory for a credit run: caller 7 leaves one public message, and
// the user file holds the caller among others of similar names.
#pragma once

#include <string>

#include "bbs_files.h"
#include "support.h"

namespace lockout_test {

inline const char* const kUserNames[] = {"JOHN SMITH", "John Smith", "JOHN SMITHS", "BETTY"};
constexpr int kBalance = 100;

inline std::string bbs_users() {
  std::string users;
  int seed = 0;
  for (const char* name : kUserNames) users += vpltest::user_record(name, 10, kBalance, ++seed);
  return users;
}

// The work file, the callers log naming `caller` and the user file, in `dir`.
inline void write_bbs(const std::string& dir, const std::string& caller) {
  vpltest::write_run_files(dir, 7,
                           "CALLER #6\r\n   ANN called at 9:00\r\nCALLER #7\r\n   " + caller +
                               " called at 10:15\r\nPUBLIC MESSAGE IN AREA 4\r\n",
                           bbs_users());
}

// The arguments of a run: one credit per public message.
inline const std::vector<std::string> kRunArgs = {"/rpub1"};

}  // namespace lockout_test
