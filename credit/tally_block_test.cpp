#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "log_line.h"
#include "log_samples.h"

namespace {

using log_samples::describe;
using log_samples::one_by_one;

const int16_t kExcluded[] = {12, 7};

CountRules random_rules(std::mt19937& random) {
  CountRules rules;
  rules.opt_p = static_cast<int16_t>(static_cast<int>(random() % 3) - 1);
  rules.opt_m = static_cast<int16_t>(random() % 2);
  rules.opt_r = static_cast<int16_t>(random() % 4 == 0);
  rules.opt_l = static_cast<int16_t>(random() % 4 == 0);
  if (random() % 2) {
    rules.excluded = kExcluded;
    rules.excluded_count = 2;
  }
  return rules;
}

// Pieces looked at in place count what the normalised copies count, under
// every combination of options, on random logs with every kind of line,
// small letters, long lines and NUL bytes.
TEST(TallyBlock, CountsWhatTheNormalisedLinesCount) {
  std::mt19937 random(17);
  for (int round = 0; round < 300; ++round) {
    const std::string log = log_samples::random_log(random, random() % 8000);
    const CountRules rules = random_rules(random);
    const BlockTally want = one_by_one(log, rules);
    const BlockTally got = tally_block(log.data(), log.size(), true, rules);
    const std::string what = "round " + std::to_string(round);
    EXPECT_EQ(got.pieces, want.pieces) << what;
    EXPECT_EQ(got.bytes, want.bytes) << what;
    EXPECT_EQ(got.public_count, want.public_count) << what;
    EXPECT_EQ(got.private_count, want.private_count) << what;
    EXPECT_EQ(got.stopped, want.stopped) << what;
  }
}

// The same for undamaged logs (no NUL byte anywhere), which are scanned
// without looking for one piece by piece, and for buffers that end inside
// a line: that line is left for the next buffer, all but its whole 81-byte
// pieces, also where long runs of blanks meet the cut.
TEST(TallyBlock, CountsUndamagedBuffersLikeTheNormalisedLines) {
  std::mt19937 random(23);
  for (int round = 0; round < 300; ++round) {
    std::string log = log_samples::random_log(random, random() % 8000);
    std::replace(log.begin(), log.end(), '\0', 'N');
    if (round % 3 == 0) log.insert(random() % (log.size() + 1), std::string(60 + random() % 200, ' '));
    const bool last = round % 2 == 0;
    const std::string head = last ? log : log.substr(0, random() % (log.size() + 1));
    const CountRules rules = random_rules(random);
    const BlockTally got = tally_block(head.data(), head.size(), last, rules);
    EXPECT_EQ(describe(got), describe(one_by_one(head, rules, last))) << "round " << round;
  }
}

// Pieces at the very end of the data, without a line end, are looked at no
// further than that end (the test build's address checks see any byte
// read past it).
TEST(TallyBlock, ReadsNothingPastTheData) {
  const CountRules rules;
  for (const std::string text : {"5", "12 ", "7 MESSAGE", "PUBLIC", "PRIVATE 3", "NON-PUBLIC", "  x"}) {
    const std::vector<char> data(text.begin(), text.end());
    const BlockTally got = tally_block(data.data(), data.size(), true, rules);
    const BlockTally want = one_by_one(text, rules);
    EXPECT_EQ(got.pieces, 1u) << text;
    EXPECT_EQ(got.public_count, want.public_count) << text;
    EXPECT_EQ(got.private_count, want.private_count) << text;
  }
}

}  // namespace
