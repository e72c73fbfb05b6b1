/*
 * Checks the reading of a wait setting and, in the other direction, the text shown for a duration.
 * A refused setting is written as -1, which no accepted one can give, as a sign is refused.
 */
#include <gtest/gtest.h>

#include "lock_wait.h"

namespace {

// Both wait settings read their text this way; -1: not of the form, the
// default is used.
TEST(LockWait, SecondsFromZeroToAnHourWithAFraction) {
  struct Case {
    const char* text;
    long ms;
  };
  // "2.0005" loses its fourth fraction digit, and "3600.001" is one millisecond too long.
  const Case cases[] = {
      {nullptr, -1}, {"5", 5000},    {"0", 0},         {"0.25", 250},    {"1.5", 1500},
      {"2.0005", 2000}, {"3600", 3600000}, {"3601", -1}, {"", -1},      {"abc", -1},
      {"5s", -1},    {"-1", -1},  {" 5", -1},    {"1.2.3", -1}, {"99999999999999999999", -1},
      {"3600.001", -1}, {".5", -1},
  };
  for (const Case& c : cases) {
    const auto wait = wait_setting(c.text);
    EXPECT_EQ(wait ? wait->count() : -1, c.ms) << (c.text != nullptr ? c.text : "(not set)");
  }
}

TEST(LockWait, SecondsAreShownWithoutTrailingZeros) {
  using std::chrono::milliseconds;
  // A whole number of seconds drops the point as well.
  EXPECT_EQ(seconds_text(milliseconds{30000}), "30");
  EXPECT_EQ(seconds_text(milliseconds{2500}), "2.5");
  EXPECT_EQ(seconds_text(milliseconds{250}), "0.25");
  EXPECT_EQ(seconds_text(milliseconds{1}), "0.001");
}

}  // namespace
