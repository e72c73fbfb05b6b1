// BBS files for the end-to-end and fault tests: the work file and user
// records.
#pragma once

#include <cstdint>
#include <string>

namespace vpltest {

// The work file's four bytes: the caller number, low byte first.
inline std::string work_file(int32_t caller) {
  std::string out;
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((static_cast<uint32_t>(caller) >> (8 * i)) & 0xFF));
  return out;
}

constexpr std::size_t kUserRecordSize = 315;

// A user record with the given name, security level and balance. Every
// other byte (bytes 118-119 included) holds a pattern that depends on
// `seed`, so that any change to them shows.
inline std::string user_record(const std::string& name, int sec_level, int balance, int seed = 0) {
  std::string r(kUserRecordSize, '\0');
  for (std::size_t i = 0; i < r.size(); ++i) r[i] = static_cast<char>((i * 7 + static_cast<std::size_t>(seed) * 13 + 1) & 0xFF);
  r[0] = static_cast<char>(name.size());
  r.replace(1, name.size(), name);
  r[114] = static_cast<char>(sec_level & 0xFF);
  r[115] = static_cast<char>((sec_level >> 8) & 0xFF);
  r[116] = static_cast<char>(balance & 0xFF);
  r[117] = static_cast<char>((balance >> 8) & 0xFF);
  return r;
}

// The balance of record `number` (from 1) in the bytes of a user file.
inline int balance_of(const std::string& users, int number) {
  std::size_t at = static_cast<std::size_t>(number - 1) * kUserRecordSize + 116;
  return static_cast<unsigned char>(users[at]) | static_cast<unsigned char>(users[at + 1]) << 8;
}

// The user file with record `number`'s balance set to `balance`: what a
// credit run may leave, and nothing else.
inline std::string with_balance(std::string users, int number, int balance) {
  std::size_t at = static_cast<std::size_t>(number - 1) * kUserRecordSize + 116;
  users[at] = static_cast<char>(balance & 0xFF);
  users[at + 1] = static_cast<char>((balance >> 8) & 0xFF);
  return users;
}

}  // namespace vpltest
