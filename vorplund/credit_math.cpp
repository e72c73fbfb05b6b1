#include "credit_math.h"

#include <cmath>
#include <limits>

#include "user_record.h"

static_assert(std::numeric_limits<float>::is_iec559, "the figures are IEEE single precision");
// A 32-bit count times a 24-bit significand needs 56 bits to be exact.
static_assert(std::numeric_limits<long double>::digits >= 56, "products must be exact before rounding");

namespace {

float product(int32_t count, float rate) {
  return static_cast<float>(static_cast<long double>(count) * static_cast<long double>(rate));
}

// Held in double precision, as the comparison has always used it: the float
// product 0.07 x 7 (0.49000001) is above it, 0.049 x 10 (0.48999998) is not.
constexpr double kRoundUpAbove = 0.49;

}  // namespace

Credits compute_credits(int32_t public_count, float public_rate, int32_t private_count, float private_rate) {
  Credits c;
  c.public_credits = product(public_count, public_rate);
  c.private_credits = product(private_count, private_rate);
  // Single-precision addition is the exact sum rounded once.
  c.total = c.public_credits + c.private_credits;
  return c;
}

float round_up_total(float total) {
  float whole = 0.0f;
  float fraction = std::modf(total, &whole);
  if (fraction > kRoundUpAbove) return static_cast<float>(static_cast<double>(total) + (1.0 - fraction));
  return total;
}

int32_t raised_balance(int32_t balance, float total) {
  const double sum = static_cast<double>(balance) + static_cast<double>(total);
  if (std::isnan(sum)) return balance;
  if (sum >= static_cast<double>(user_record::kBalanceMax)) return user_record::kBalanceMax;
  if (sum <= 0.0) return 0;
  return static_cast<int32_t>(sum);
}
