/*
 * Turns the two wait variables of the environment into milliseconds. The getters and the warning
 * both go through wait_setting, so a value is warned about exactly when its default is used.
 */
#include "lock_wait.h"

#include <cstdio>
#include <cstdlib>

#include "ascii.h"

namespace {

constexpr long kLongestWaitMs = 3'600'000;

struct WaitVariable {
  const char* name;
  std::chrono::milliseconds fallback;
};

constexpr WaitVariable kRecordWait{"VORPLUND_LOCK_WAIT", std::chrono::milliseconds{30'000}};
constexpr WaitVariable kLockoutWait{"VORPLUND_LOCKOUT_WAIT", std::chrono::milliseconds{10'000}};

std::chrono::milliseconds wait_of(const WaitVariable& variable) {
  return wait_setting(std::getenv(variable.name)).value_or(variable.fallback);
}

void warn_if_unfit(const WaitVariable& variable) {
  const char* text = std::getenv(variable.name);
  // An unset variable stays silent, but one set to empty text is warned about.
  if (text == nullptr || wait_setting(text)) return;
  std::fprintf(stderr,
               "vorplund: Warning: %s=%s is not a number of seconds from 0 to 3600; waiting the default %s s\n",
               variable.name, text, seconds_text(variable.fallback).c_str());
}

}  // namespace

std::optional<std::chrono::milliseconds> wait_setting(const char* text) {
  if (text == nullptr || !is_digit(*text)) return std::nullopt;
  long ms = 0;
  for (; is_digit(*text); ++text) {
    ms = ms * 10 + (*text - '0') * 1000;
    // Checked at each digit, so ms cannot overflow: "9999" leaves here at 9999000.
    if (ms > kLongestWaitMs) return std::nullopt;
  }
  if (*text == '.') {
    ++text;
    // After three digits unit is 0 and further ones add nothing: "1.2345" gives 1234.
    for (long unit = 100; is_digit(*text); ++text, unit /= 10) ms += (*text - '0') * unit;
  }
  // Catches "3600.001", whose whole part was within the limit.
  if (*text != '\0' || ms > kLongestWaitMs) return std::nullopt;
  return std::chrono::milliseconds{ms};
}

std::chrono::milliseconds record_lock_wait() { return wait_of(kRecordWait); }

std::chrono::milliseconds lockout_change_wait() { return wait_of(kLockoutWait); }

void warn_about_wait_settings() {
  warn_if_unfit(kRecordWait);
  warn_if_unfit(kLockoutWait);
}
