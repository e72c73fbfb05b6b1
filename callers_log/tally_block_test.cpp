#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "log_line.h"
#include "log_models.h"

namespace {

using log_models::describe;
using log_models::one_by_one;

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

// Each way of looking at the pieces is compared with the pieces classified
// one by one; a way this processor lacks shows as a skipped test.
class TallyBlock : public testing::TestWithParam<TallyScan> {
 protected:
  void SetUp() override {
    if (!has_tally_scan(GetParam())) GTEST_SKIP() << "this processor lacks AVX2, BMI, BMI2, LZCNT or POPCNT";
  }
};

std::string scan_name(const testing::TestParamInfo<TallyScan>& info) {
  return info.param == TallyScan::kPieces ? "Pieces" : "Lines";
}

// Tallies the data block by block, each from the line after the marker
// line that ended the one before, and compares each with the pieces
// classified one by one.
void expect_blocks_tallied_alike(TallyScan scan, const std::string& data, bool last, const CountRules& rules,
                                 const std::string& what) {
  for (std::size_t from = 0;;) {
    const std::string rest = data.substr(from);
    const BlockTally got = tally_block_with(scan, rest.data(), rest.size(), last, rules);
    ASSERT_EQ(describe(got), describe(one_by_one(rest, rules, last))) << what << ", from byte " << from;
    if (!got.ended) break;
    // The marker line ends with its line feed, within a piece.
    from += rest.find('\n', got.bytes) + 1;
  }
}

// Lines, chosen at random from `lines`, each ended by CR LF or now and
// then by a bare line feed.
std::string log_of(const std::vector<std::string>& lines, std::mt19937& random, int count) {
  std::string log;
  for (int i = 0; i < count; ++i) log += lines[random() % lines.size()] + (random() % 4 == 0 ? "\n" : "\r\n");
  return log;
}

// Calls every combination of the options that keep the rules plain (no
// /r, no excluded areas).
template <class Check>
void for_plain_rules(Check check) {
  for (int opt_p : {-1, 0, 1}) {
    for (int opt_m : {0, 1}) {
      for (int opt_l : {0, 1}) {
        CountRules rules;
        rules.opt_p = static_cast<int16_t>(opt_p);
        rules.opt_m = static_cast<int16_t>(opt_m);
        rules.opt_l = static_cast<int16_t>(opt_l);
        check(rules, "p " + std::to_string(opt_p) + " m " + std::to_string(opt_m) + " l " + std::to_string(opt_l));
      }
    }
  }
}

// Pieces looked at in place count what the normalised copies count, under
// every combination of options, on random logs with every kind of line,
// small letters, long lines, NUL bytes and marker lines that end a block.
TEST_P(TallyBlock, CountsWhatTheNormalisedLinesCount) {
  std::mt19937 random(17);
  for (int round = 0; round < 300; ++round) {
    const std::string log = log_models::random_log(random, random() % 8000);
    expect_blocks_tallied_alike(GetParam(), log, true, random_rules(random), "round " + std::to_string(round));
  }
}

// The same for undamaged logs (no NUL byte anywhere), which are scanned
// without looking for one piece by piece, and for buffers that end inside
// a line: that line is left for the next buffer, all but its whole 81-byte
// pieces, also where long runs of blanks meet the cut.
TEST_P(TallyBlock, CountsUndamagedBuffersLikeTheNormalisedLines) {
  std::mt19937 random(23);
  for (int round = 0; round < 300; ++round) {
    std::string log = log_models::random_log(random, random() % 8000);
    std::replace(log.begin(), log.end(), '\0', 'N');
    if (round % 3 == 0) log.insert(random() % (log.size() + 1), std::string(60 + random() % 200, ' '));
    const bool last = round % 2 == 0;
    const std::string head = last ? log : log.substr(0, random() % (log.size() + 1));
    expect_blocks_tallied_alike(GetParam(), head, last, random_rules(random), "round " + std::to_string(round));
  }
}

// A damaged log under the plain options: the way that looks at lines finds
// a NUL byte as it finds the line ends, wherever it is (early, deep in the
// buffer, in its last stretch, after a marker line that ends the block).
TEST_P(TallyBlock, NulBytesAnywhereCountAsThePiecesCountThem) {
  std::mt19937 random(31);
  std::string log = log_models::random_log(random, 20000);
  std::replace(log.begin(), log.end(), '\0', 'N');
  const std::size_t marker = log.find("\nCALLER #");
  for (const std::size_t at : {std::size_t{10}, std::size_t{9000}, log.size() - 5, marker + 20}) {
    if (at >= log.size()) continue;
    std::string damaged = log;
    damaged[at] = '\0';
    expect_blocks_tallied_alike(GetParam(), damaged, true, CountRules{}, "NUL at " + std::to_string(at));
  }
}

// Under the options that count each message line at most once and end no
// scan (no /r, no excluded areas) the message lines are counted by a form
// of the keyword tests without branches: it counts what the tests of the
// normalised lines count for every kind of near miss (spans one short or
// one long, letters in another order, no area number, texts cut short at
// the line end, small letters, lines ending in a bare line feed).
TEST_P(TallyBlock, PlainOptionsCountMessageLinesLikeTheNormalisedLines) {
  const std::string lines[] = {
      "PUBLIC MESSAGE IN AREA 4", "PUBLIC 4", "PUBLIC  4", "PUBLIC4", "PUBLIC", "PUBLICS MESSAGE 4",
      "CILBUP MESSAGE 4", "PUBLI MESSAGE 4", "public reply in area 12", "PRIVATE MESSAGE 3", "PRIVATE 3",
      "PRIVATE3", "PRIVATEX 3", "ETAVIRP 3", "PRIVAT 3", "NON-PUBLIC 7", "NON-PUBLIC7", "NON-PUBLICS 7",
      "NON-PUBLI 7", "CILBUP-NON 7", "NONPUBLIC 7", "non-public x 9", "PUBLIC MESSAGE IN AREA", "12 MESSAGES READ",
      "OPENED DOOR 5", "   PUBLIC MESSAGE 8", "PUBLIC MESSAGE 8 ", "PUPUPU 1", "PRIVATE MESSAGE 10",
  };
  std::mt19937 random(29);
  const std::string log = log_of({std::begin(lines), std::end(lines)}, random, 400);
  for_plain_rules([&](const CountRules& rules, const std::string& what) {
    expect_blocks_tallied_alike(GetParam(), log, true, rules, what);
  });
}

// Under plain rules a line is counted from a few looks at its text where
// those tell, and otherwise piece by piece: both count what the pieces
// count for count lines at every edge of the looks (more than nine digits,
// no blank within 16 bytes, spans of MESSAGE of 6 to 9, texts cut short by
// a bare line feed), blanks before the text up to and past eight, lines
// that begin with a C, lines of a few bytes, and lines longer than a piece
// with a message in a later piece, and runs of empty lines. The data starts
// now and then inside a line, as a buffer that follows a long line's whole
// pieces does.
TEST_P(TallyBlock, LinesLookedAtWholeCountWhatThePiecesCount) {
  const std::vector<std::string> lines = {
      "12 MESSAGES READ", "12 messages read", "12 MESSAGE", "12 MESSAGES", "12 MESSAGESS", "12 MESSAG",
      "12MESSAGES", "12X MESSAGES", "12  MESSAGES", "123456789 MESSAGES", "1234567890 MESSAGES",
      "99999999999 MESSAGES", "12345678901234567890 MESSAGES", "7 ABCDEFGHIJKLMNOPQRSTU MESSAGES",
      "7ABCDEFGHIJKLMNOPQRSTU MESSAGES", "5", "", "1 ", "   12 MESSAGES READ", "        12 MESSAGES",
      "         12 MESSAGES", "                          PUBLIC 4", "PUBLIC MESSAGE IN AREA 4", "PUBLIC 4",
      "PUBLIC4", "CILBUP 4", "Changed Terminal 4", "c 12", "PRIVATE 3", "NON-PUBLIC 7", "NON-PUBLIC PRIVATE 7",
      "PIPIPIPNON-P 7", std::string(81, 'x') + "PUBLIC MESSAGE 4", std::string(79, 'y') + "12 MESSAGES",
      std::string(200, ' ') + "PRIVATE 3", "Opened Door 12", "3 Files Downloaded",
      // With CR LF, 81 bytes are one whole piece and 82 are two, the first
      // ending in CR, not the digit; after the blanks both line ends are
      // within a block of the text.
      std::string(20, ' ') + "PRIVATE " + std::string(50, 'y') + "3",
      std::string(20, ' ') + "PRIVATE " + std::string(51, 'y') + "3",
  };
  std::mt19937 random(31);
  for (int round = 0; round < 20; ++round) {
    std::string log = log_of(lines, random, 300);
    // A run of empty lines puts more line ends in a block than most do.
    log.insert(log.find('\n', random() % log.size()) + 1, std::string(20 + random() % 50, '\n'));
    const std::string from = log.substr(round % 3 == 0 ? random() % 40 : 0);
    for_plain_rules([&](const CountRules& rules, const std::string& what) {
      expect_blocks_tallied_alike(GetParam(), from, round % 2 == 0, rules, what + ", round " + std::to_string(round));
    });
  }
}

// The masks of a buffer are made some hundreds of blocks at a time: a text
// whose keyword letters or digits run from one such stretch into the next
// counts as it counts anywhere else, wherever around 16 KiB it begins.
TEST_P(TallyBlock, TextsAcrossTheStretchesOfMasksCountAlike) {
  const std::string filler = std::string(60, 'x') + "\r\n";
  const std::string counted = "PUBLIC MESSAGE IN AREA 4\r\n  12 MESSAGES READ\r\nNON-PUBLIC 7\r\n";
  for (std::size_t text_at = 16384 - 40; text_at < 16384 + 8; ++text_at) {
    std::string log;
    while (log.size() + filler.size() + 3 <= text_at) log += filler;
    log += std::string(text_at - log.size() - 2, 'y') + "\r\n";
    for (int i = 0; i < 40; ++i) log += counted;
    expect_blocks_tallied_alike(GetParam(), log, true, CountRules{}, "text at " + std::to_string(text_at));
  }
}

// Where the caller's block ends: at a line that is a marker line of any
// caller number, in any letter case, with either line end, and nowhere
// else.
TEST_P(TallyBlock, EndsTheBlockAtTheNextMarkerLine) {
  // Each lead line counts 4: a message and a count line, which is looked
  // at apart from the messages and must stop at the marker line too.
  const std::string head = "PUBLIC MESSAGE IN AREA 4\r\n   3 MESSAGES READ\r\n";
  const struct {
    std::string line;
    bool ends;
  } cases[] = {
      {"CALLER #13\r\n", true},
      {"caller #13\r\n", true},
      {"Caller #" + std::string(69, '0') + "1\r\n", true},  // a whole piece of 80 bytes
      {"CALLER #12\r\n", true},  // the same caller again
      {"CALLER #\r\n", false},
      {"CALLER #-13\r\n", false},
      {"CALLER #13 \r\n", false},
      {" CALLER #13\r\n", false},
      {"CALLER #13\n", true},
      {"CALLER #13\r\r\n", false},
      {"CALLER #1X3\r\n", false},
      {"CALLERS #13\r\n", false},
      {"PUBLIC MESSAGE TO CALLER #13 TODAY\r\n", false},
      // The second piece of a long line is a caller's text, not the host's.
      {std::string(81, 'x') + "CALLER #13\r\n", false},
      {std::string(162, 'x') + "CALLER #13\n", false},
  };
  const CountRules rules;
  // Lines enough before the marker, and after it, that it is looked at
  // within the buffer as well as in its last stretch.
  for (const int before : {1, 8}) {
    std::string lead;
    for (int i = 0; i < before; ++i) lead += head;
    for (const auto& c : cases) {
      const std::string log = lead + c.line + lead;
      const BlockTally got = tally_block_with(GetParam(), log.data(), log.size(), true, rules);
      EXPECT_EQ(got.ended, c.ends) << c.line;
      EXPECT_EQ(got.public_count, (c.ends ? 4 : 8) * before) << c.line;
      EXPECT_EQ(describe(got), describe(one_by_one(log, rules))) << c.line;
      EXPECT_EQ(is_marker_line(c.line.data(), c.line.size()), c.ends) << c.line;
    }
  }
}

// Pieces at the very end of the data, without a line end, are looked at no
// further than that end (the test build's address checks see any byte
// read past it).
TEST_P(TallyBlock, ReadsNothingPastTheData) {
  const CountRules rules;
  for (const std::string text : {"5", "12 ", "7 MESSAGE", "PUBLIC", "PRIVATE 3", "NON-PUBLIC", "  x"}) {
    const std::vector<char> data(text.begin(), text.end());
    const BlockTally got = tally_block_with(GetParam(), data.data(), data.size(), true, rules);
    const BlockTally want = one_by_one(text, rules);
    EXPECT_EQ(got.pieces, 1u) << text;
    EXPECT_EQ(got.public_count, want.public_count) << text;
    EXPECT_EQ(got.private_count, want.private_count) << text;
  }
}

INSTANTIATE_TEST_SUITE_P(EveryWay, TallyBlock, testing::Values(TallyScan::kPieces, TallyScan::kLines), scan_name);

}  // namespace
