/*
 * Checks the parsing rule on given texts, without touching the environment.
 */
#include <gtest/gtest.h>

#include "lock_wait.h"

namespace {

TEST(LockWait, SecondsFromTheEnvironmentOrThirty) {
  struct Case {
    const char* text;
    long ms;
  };
  // 3600 is the longest wait accepted and 3601 falls back; the long run of nines would overflow a
  // parser without an early stop.
  const Case cases[] = {
      {nullptr, 30000}, {"5", 5000},    {"0", 0},         {"0.25", 250},    {"1.5", 1500},
      {"2.0005", 2000}, {"3600", 3600000}, {"3601", 30000}, {"", 30000},      {"abc", 30000},
      {"5s", 30000},    {"-1", 30000},  {" 5", 30000},    {"1.2.3", 30000}, {"99999999999999999999", 30000},
  };
  for (const Case& c : cases)
    EXPECT_EQ(record_lock_wait(c.text).count(), c.ms) << (c.text != nullptr ? c.text : "(not set)");
}

}  // namespace
