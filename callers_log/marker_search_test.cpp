#include "marker_search.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "log_models.h"

namespace {

// Each way of looking at a block is checked on its own; a way this
// processor lacks shows as a skipped test.
class MarkerSearchWay : public testing::TestWithParam<MarkerSearch::Scan> {
 protected:
  void SetUp() override {
    if (!MarkerSearch::has(GetParam())) GTEST_SKIP() << "this processor lacks the instructions of this way";
  }
};

std::string way_name(const testing::TestParamInfo<MarkerSearch::Scan>& info) {
  switch (info.param) {
    case MarkerSearch::Scan::kBytes: return "Bytes";
    case MarkerSearch::Scan::k16: return "By16";
    case MarkerSearch::Scan::k32: return "By32";
  }
  return "Unknown";
}

void expect_found(const MarkerSearch::Found& got, const MarkerSearch::Found& want, const std::string& what) {
  EXPECT_EQ(got.found, want.found) << what;
  EXPECT_EQ(got.pieces, want.pieces) << what;
  EXPECT_EQ(got.bytes, want.bytes) << what;
}

TEST_P(MarkerSearchWay, FindsTheWholeLineMarkerAtALineStart) {
  const std::string m = "CALLER #12\r\n";
  const std::string x81(81, 'x');
  const struct {
    std::string data;
    bool last;
    MarkerSearch::Found want;
  } cases[] = {
      {m + "next\r\n", false, {true, 1, 12}},
      {"a\r\n" + std::string("caller #12\r\n"), false, {true, 2, 15}},  // any letter case
      {"CALLER #120\r\nCALLER #12 \r\nCALLER #12\n", true, {true, 3, 37}},  // a line feed alone ends it too
      {"a\nCALLER #12\n", false, {true, 2, 13}},
      {"xCALLER #12\r\n", true, {false, 1, 13}},  // not at a line start
      {x81 + m, false, {false, 2, 93}},           // the second piece of a long line: a caller's text
      {x81 + x81 + m, false, {false, 3, 174}},
      {"CALLER #12", true, {false, 1, 10}},  // no line end
      {"CALLER #12\r", true, {false, 1, 11}},
      {std::string(80, 'x') + m, true, {false, 2, 92}},  // straddles a piece end
      {m + m, false, {true, 1, 12}},                     // the first one
      {"a\r\nCALLER #12\r", false, {false, 1, 3}},       // cut short by the buffer: left for the next
      {std::string(100, 'x'), false, {false, 1, 81}},    // no line feed: only the 81 bytes are whole
      {std::string(100, 'x'), true, {false, 2, 100}},
      {std::string("CALLER #1\0\r\n", 12), true, {false, 1, 12}},
      {"", true, {false, 0, 0}},
      {std::string(63, 'y') + "\n" + m, false, {true, 2, 76}},  // the marker starts a block
      {std::string(60, 'y') + "\n" + m, false, {true, 2, 73}},  // and straddles two
  };
  MarkerSearch search("CALLER #12");
  for (const auto& c : cases) {
    expect_found(search.find_with(GetParam(), c.data.data(), c.data.size(), c.last), c.want, c.data);
    expect_found(search.find(c.data.data(), c.data.size(), c.last), c.want, c.data);
  }
}

// Random logs fed through a buffer as the log reader fills it, in reads of
// random size, so that lines and markers straddle every refill: each way
// of scanning counts the same pieces and stops at the same marker as the
// plain rule.
TEST_P(MarkerSearchWay, AgreesWithThePlainRuleOnRandomLogs) {
  std::mt19937 random(11);
  for (int round = 0; round < 200; ++round) {
    const std::string marker = round % 2 ? "CALLER #12" : "CALLER #1";
    const std::string log = log_models::random_log(random, 200 + random() % 20000);
    const MarkerSearch search(marker.c_str());
    const MarkerSearch::Found want = log_models::find_marker(log, marker, true);
    MarkerSearch::Found total{false, 0, 0};
    std::size_t end = 0;
    while (!total.found) {
      const bool last = end == log.size();
      const MarkerSearch::Found f = search.find_with(GetParam(), log.data() + total.bytes, end - total.bytes, last);
      total = {f.found, total.pieces + f.pieces, total.bytes + f.bytes};
      if (last) break;
      end = std::min(log.size(), end + 1 + random() % 3000);
    }
    expect_found(total, want, "round " + std::to_string(round));
  }
}

INSTANTIATE_TEST_SUITE_P(EveryWay, MarkerSearchWay,
                         testing::Values(MarkerSearch::Scan::kBytes, MarkerSearch::Scan::k16, MarkerSearch::Scan::k32),
                         way_name);

}  // namespace
