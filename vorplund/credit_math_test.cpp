#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "credit_math.h"

namespace {

// The whole computation of a credit run from the counts to the new balance.
struct CreditCase {
  int32_t public_count;
  float public_rate;
  int32_t private_count;
  float private_rate;
  int32_t balance;
  float total;          // after rounding
  int32_t new_balance;
};

TEST(CreditMath, RoundsAndRaisesTheBalance) {
  const float inf = std::numeric_limits<float>::infinity();
  const CreditCase cases[] = {
      {7, 0.07f, 0, 0.0f, 100, 1.0f, 101},            // 0.49000001 is above 0.49
      {10, 0.049f, 0, 0.0f, 100, 0.48999998f, 100},   // 0.48999998 is not
      {3, 0.5f, 0, 0.0f, 0, 2.0f, 2},                 // 1.5 rounds up
      {2, 0.25f, 1, 0.5f, 256, 1.0f, 257},            // 0.5 + 0.5 exactly
      {2, 1.0f, 1, 2.0f, 255, 4.0f, 259},
      {1, 0.3f, 0, 0.0f, 10, 0.3f, 10},               // fraction kept and truncated away
      {1, 1.2f, 0, 0.0f, 10, 1.2f, 11},
      {0, 5.0f, 4, 0.0f, 10, 0.0f, 10},
      {1, -2.7f, 0, 0.0f, 10, -2.7f, 7},              // negative fractions do not round
      {1, -20.0f, 0, 0.0f, 10, -20.0f, 0},            // never below 0
      {1000, 100.0f, 0, 0.0f, 65000, 100000.0f, 165000},  // a 32-bit balance
      {4, 1.0f, 0, 0.0f, 131070, 4.0f, 131074},
      {1, 1.0f, 0, 0.0f, 20000000, 1.0f, 20000001},     // a float sum would lose the credit
      {1, 4.0f, 0, 0.0f, 2147483646, 4.0f, INT32_MAX},  // never above 2,147,483,647
      {1, inf, 0, 0.0f, 10, inf, INT32_MAX},
      {INT32_MAX, 1.0f, 0, 0.0f, 0, 2147483648.0f, INT32_MAX},
      {1, 2.0f, 0, 0.0f, -5, 2.0f, 0},                  // a negative balance comes up to 0
  };
  for (const auto& c : cases) {
    Credits credits = compute_credits(c.public_count, c.public_rate, c.private_count, c.private_rate);
    float total = round_up_total(credits.total);
    EXPECT_EQ(total, c.total) << c.public_count << " x " << c.public_rate << " + " << c.private_count << " x "
                              << c.private_rate;
    EXPECT_EQ(raised_balance(c.balance, total), c.new_balance) << "balance " << c.balance << " + " << total;
  }
}

TEST(CreditMath, ProductsAreRoundedOnceToSinglePrecision) {
  // 16777217 is not a float: converting the count first would give
  // 16777216 x 3; the exact product 50331651 rounds to 50331652.
  Credits c = compute_credits(16777217, 3.0f, 0, 0.0f);
  EXPECT_EQ(c.public_credits, 50331652.0f);
  EXPECT_FLOAT_EQ(compute_credits(7, 0.07f, 0, 0.0f).public_credits, 0.49000001f);
  c = compute_credits(3, 0.5f, 5, 0.25f);
  EXPECT_EQ(c.public_credits, 1.5f);
  EXPECT_EQ(c.private_credits, 1.25f);
  EXPECT_EQ(c.total, 2.75f);
}

TEST(CreditMath, NotANumberLeavesTheBalance) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_TRUE(std::isnan(round_up_total(nan)));
  EXPECT_EQ(raised_balance(42, nan), 42);
}

}  // namespace
