// The credit arithmetic, in single precision as the stored figures are.
#pragma once

#include <cstdint>

struct Credits {
  float public_credits = 0.0f;
  float private_credits = 0.0f;
  float total = 0.0f;
};

// count x rate for each kind, each product exact and then rounded once to
// single precision, and their sum rounded once.
Credits compute_credits(int32_t public_count, float public_rate, int32_t private_count, float private_rate);

// A total whose fraction is above 0.49 is raised to the next whole number;
// a smaller or negative fraction leaves it as it is.
float round_up_total(float total);

// The balance raised by `total`, truncated toward zero. The sum is exact
// (a 32-bit balance and a single-precision total fit a double's
// significand), and it is held within 0..2,147,483,647 instead of wrapping
// round; a total that is not a number leaves the balance alone.
int32_t raised_balance(int32_t balance, float total);
