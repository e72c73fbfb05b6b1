/*
 * Turns the wait setting into milliseconds, falling back to the default for unusable text.
 */
#include "lock_wait.h"

#include <cstdlib>

namespace {

constexpr std::chrono::milliseconds kDefaultWait{30'000};
constexpr long kLongestWaitMs = 3'600'000;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::chrono::milliseconds record_lock_wait(const char* text) {
  if (text == nullptr || !is_digit(*text)) return kDefaultWait;
  long ms = 0;
  for (; is_digit(*text); ++text) {
    ms = ms * 10 + (*text - '0') * 1000;
    // Tested after each digit, so ms stays below 36,010,000 and cannot overflow.
    if (ms > kLongestWaitMs) return kDefaultWait;
  }
  if (*text == '.') {
    ++text;
    // From the fourth decimal on unit is 0, so 2.0005 gives 2000.
    for (long unit = 100; is_digit(*text); ++text, unit /= 10) ms += (*text - '0') * unit;
  }
  if (*text != '\0' || ms > kLongestWaitMs) return kDefaultWait;
  return std::chrono::milliseconds{ms};
}

std::chrono::milliseconds record_lock_wait() { return record_lock_wait(std::getenv("VORPLUND_LOCK_WAIT")); }
