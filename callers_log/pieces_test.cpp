#include "pieces.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "byte_mask.h"
#include "log_models.h"

namespace {

// Cuts `log` as the scan does, a buffer at a time with reads of random
// size; stops after piece number `stop_at` (counted from 1) when given.
std::vector<std::string> cut(const std::string& log, std::mt19937& random, std::size_t stop_at = 0) {
  std::vector<std::string> got;
  std::size_t begin = 0;
  std::size_t end = 0;
  for (;;) {
    const bool last = end == log.size();
    bool stopped = false;
    begin += pieces::for_each(log.data() + begin, end - begin, last, [&](const char* piece, std::size_t size, bool) {
      got.emplace_back(piece, size);
      stopped = got.size() == stop_at;
      return !stopped;
    });
    if (stopped || last) return got;
    end = std::min(log.size(), end + 1 + random() % 2000);
  }
}

// Every byte value at every place of a block, the wanted one among others:
// the word-at-a-time and the 16-at-a-time masks are the byte-by-byte one.
TEST(ByteMask, EachFormFindsExactlyTheWantedBytes) {
  std::mt19937 random(9);
  for (int round = 0; round < 2000; ++round) {
    char block[byte_mask::kBlock];
    for (char& b : block) b = static_cast<char>(random() % 4 == 0 ? '\n' : random() % 256);
    const char wanted = round % 3 == 0 ? '\n' : static_cast<char>(round % 256);
    const uint64_t want = byte_mask::of_bytes(block, byte_mask::kBlock, wanted);
    EXPECT_EQ(byte_mask::of_block_portably(block, wanted), want) << round;
    EXPECT_EQ(byte_mask::of_block(block, wanted), want) << round;
  }
}

TEST(Pieces, CutsAsALineReadWithRoomFor81Characters) {
  std::mt19937 random(5);
  const std::string x81(81, 'x');
  for (const std::string& log : {std::string("abc\r\n") + x81 + "\r\n\n" + x81 + "\n" + std::string(80, 'z') + "\n",
                                 std::string(500, 'y'), std::string("nul\0inside\r\nno line end", 23),
                                 std::string(64, '\n'), std::string()}) {
    EXPECT_EQ(cut(log, random), log_models::pieces_of(log)) << log;
  }
}

TEST(Pieces, AgreesWithThePlainRuleAcrossRefillsAndStops) {
  std::mt19937 random(3);
  for (int round = 0; round < 200; ++round) {
    const std::string log = log_models::random_log(random, random() % 20000);
    const std::vector<std::string> want = log_models::pieces_of(log);
    EXPECT_EQ(cut(log, random), want) << "round " << round;
    if (want.empty()) continue;
    // Stopping hands out the pieces up to the one that stopped, no more.
    const std::size_t stop_at = 1 + random() % want.size();
    EXPECT_EQ(cut(log, random, stop_at), std::vector<std::string>(want.begin(), want.begin() + stop_at));
  }
}

}  // namespace
