// The lock-out question's answers as exit codes: vorplund ends its run with
// the code of the answer that stops it, so a batch file can tell a
// locked-out caller from a database that gave no answer.
#pragma once

#include <cstdint>

namespace lockout_db {

inline constexpr std::int16_t kNotListedCode = 0;
inline constexpr std::int16_t kListedCode = 1;

// The database is there but gave no answer; nothing is credited.
inline constexpr std::int16_t kNoAnswerOpen = 212;
inline constexpr std::int16_t kNoAnswerLock = 213;  // locking, a file marked inconsistent, the search, a change still held
inline constexpr std::int16_t kNoAnswerUnlock = 214;
inline constexpr std::int16_t kNoAnswerClose = 215;

struct Answer {
  enum class Kind { kNotListed, kListed, kNoAnswer };
  Kind kind;
  std::int16_t exit_code;  // kNotListedCode, kListedCode or one of the kNoAnswer codes
};

}  // namespace lockout_db
