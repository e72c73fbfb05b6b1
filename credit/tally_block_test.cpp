#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "log_line.h"
#include "log_samples.h"
#include "vorplund.h"

namespace {

const int16_t kExcluded[] = {12, 7};

// What classifying each piece normalised, one at a time, gives.
BlockTally one_by_one(const std::string& data, const CountRules& rules) {
  BlockTally tally;
  for (const std::string& piece : log_samples::pieces_of(data)) {
    char line[Vorplund::kLineSize];
    normalise_line(piece.data(), piece.size(), line);
    const LineCount counted = classify_line(line, rules);
    ++tally.pieces;
    tally.bytes += piece.size();
    if (counted.kind == LineCount::kPublic) tally.public_count += counted.amount;
    if (counted.kind == LineCount::kPrivate) tally.private_count += counted.amount;
    if (counted.kind == LineCount::kEndScan) {
      tally.stopped = true;
      break;
    }
  }
  return tally;
}

// Pieces looked at in place count what the normalised copies count, under
// every combination of options, on random logs with every kind of line,
// small letters, long lines and NUL bytes.
TEST(TallyBlock, CountsWhatTheNormalisedLinesCount) {
  std::mt19937 random(17);
  for (int round = 0; round < 300; ++round) {
    const std::string log = log_samples::random_log(random, random() % 8000);
    CountRules rules;
    rules.opt_p = static_cast<int16_t>(static_cast<int>(random() % 3) - 1);
    rules.opt_m = static_cast<int16_t>(random() % 2);
    rules.opt_r = static_cast<int16_t>(random() % 4 == 0);
    rules.opt_l = static_cast<int16_t>(random() % 4 == 0);
    if (random() % 2) {
      rules.excluded = kExcluded;
      rules.excluded_count = 2;
    }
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
