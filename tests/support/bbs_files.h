// BBS files for the tests: the work file, user records and the three files
// of a credit run. The layout is written down here on its own, not taken
// from the program, so that a wrong offset in the program shows.
#pragma once

#include <cstdint>
#include <string>

#include "files.h"

namespace vpltest {

// The work file's four bytes: the caller number, low byte first.
inline std::string work_file(int32_t caller) {
  std::string out;
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((static_cast<uint32_t>(caller) >> (8 * i)) & 0xFF));
  return out;
}

// A user record: the name's length and text from byte 0, the security
// level in bytes 114-115 (unsigned) and the balance in bytes 116-119
// (signed), low byte first; byte 268 the host's deleted flag.
constexpr std::size_t kUserRecordSize = 315;
constexpr std::size_t kSecLevelOffset = 114;
constexpr std::size_t kBalanceOffset = 116;
constexpr std::size_t kBalanceSize = 4;
constexpr std::size_t kDeletedOffset = 268;

// The user file with record `number`'s balance set to `balance`: what a
// credit run may leave, and nothing else.
inline std::string with_balance(std::string users, int number, int64_t balance) {
  std::size_t at = static_cast<std::size_t>(number - 1) * kUserRecordSize + kBalanceOffset;
  for (std::size_t i = 0; i < kBalanceSize; ++i)
    users[at + i] = static_cast<char>((static_cast<uint64_t>(balance) >> (8 * i)) & 0xFF);
  return users;
}

// A user record with the given name, security level and balance. Every
// other byte holds a pattern that depends on `seed`, so that any change to
// them shows; the deleted flag is clear.
inline std::string user_record(const std::string& name, int sec_level, int64_t balance, int seed = 0) {
  std::string r(kUserRecordSize, '\0');
  for (std::size_t i = 0; i < r.size(); ++i) r[i] = static_cast<char>((i * 7 + static_cast<std::size_t>(seed) * 13 + 1) & 0xFF);
  r[0] = static_cast<char>(name.size());
  r.replace(1, name.size(), name);
  r[kSecLevelOffset] = static_cast<char>(sec_level & 0xFF);
  r[kSecLevelOffset + 1] = static_cast<char>((sec_level >> 8) & 0xFF);
  r[kDeletedOffset] = '\0';
  return with_balance(r, 1, balance);
}

// The balance of record `number` (from 1) in the bytes of a user file.
inline int32_t balance_of(const std::string& users, int number) {
  std::size_t at = static_cast<std::size_t>(number - 1) * kUserRecordSize + kBalanceOffset;
  uint32_t value = 0;
  for (std::size_t i = 0; i < kBalanceSize; ++i) value |= uint32_t{static_cast<unsigned char>(users[at + i])} << (8 * i);
  return static_cast<int32_t>(value);
}

// The three files of a credit run in `dir`: the work file naming `caller`,
// the callers log and the user file, named `users_name` (the program finds
// each in any letter case; a test reads back the name it wrote).
inline void write_run_files(const std::string& dir, int32_t caller, const std::string& log, const std::string& users,
                            const std::string& users_name = "SFUSERS.DAT") {
  write_file(dir + "/vorplund.tmp", work_file(caller));
  write_file(dir + "/callers.log", log);
  write_file(dir + "/" + users_name, users);
}

// A callers log in which caller 12 (JOHN SMITH) left `block_lines` (each
// ending in CR LF), after caller 11 (JANE DOE) left one public message.
inline std::string caller_12_log(const std::string& block_lines) {
  return "CALLER #11\r\n   JANE DOE called at 9:00\r\nPUBLIC MESSAGE IN AREA 1\r\n"
         "CALLER #12\r\n   JOHN SMITH called at 10:15\r\n" +
         block_lines;
}

}  // namespace vpltest
