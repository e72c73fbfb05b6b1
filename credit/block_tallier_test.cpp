#include "block_tallier.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>

#include "log_samples.h"

namespace {

using log_samples::describe;

// The parts joined give what one tally of the whole buffer gives: where
// the scan ends in either part ("/r"), where no line ends after the middle,
// at the end of the file and short of it, buffer after buffer, and with
// work for this thread to do meanwhile (on half of the buffers), run at most
// once per buffer.
TEST(BlockTallier, GivesWhatOneTallyGives) {
  std::mt19937 random(31);
  for (const bool with_helper : {true, false}) {
    for (const int16_t opt_r : {int16_t{0}, int16_t{1}}) {
      CountRules rules;
      rules.opt_r = opt_r;
      BlockTallier tallier(rules, with_helper ? 1 : SIZE_MAX);
      for (int round = 0; round < 200; ++round) {
        std::string log = log_samples::random_log(random, random() % 6000);
        if (round % 5 == 0) log += std::string(random() % 300, 'x');  // a long stretch without a line feed
        const bool last = round % 2 == 0;
        const BlockTally want = tally_block(log.data(), log.size(), last, rules);
        int meanwhile_runs = 0;
        const std::function<void()> meanwhile = [&meanwhile_runs] { ++meanwhile_runs; };
        const BlockTally got = round % 4 < 2 ? tallier.tally(log.data(), log.size(), last)
                                             : tallier.tally(log.data(), log.size(), last, meanwhile);
        EXPECT_EQ(describe(got), describe(want))
            << "round " << round << (with_helper ? ", in parts" : ", whole") << ", opt_r " << opt_r;
        EXPECT_LE(meanwhile_runs, 1);
      }
    }
  }
}

}  // namespace
