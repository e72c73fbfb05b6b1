#include <gtest/gtest.h>

#include <cerrno>
#include <random>
#include <string>
#include <vector>

#include "dosfile.h"
#include "log_reader.h"
#include "log_samples.h"
#include "support.h"

namespace {

// The pieces of a file, one at a time; `ahead` reads the next stretch of
// the file ahead after each piece, as the block scan does while it tallies.
std::vector<std::string> read_pieces(const std::string& path, LogReader::Result* last, bool ahead = false) {
  int fd = dosfile::open(path.c_str(), dosfile::kReadOnly);
  EXPECT_GE(fd, 0);
  LogReader reader;
  EXPECT_TRUE(reader.attach(fd));
  std::vector<std::string> pieces;
  while ((*last = reader.next()) == LogReader::Result::kPiece) {
    pieces.emplace_back(reader.piece(), reader.size());
    if (ahead) reader.read_ahead();
  }
  reader.detach();
  dosfile::close(fd);
  return pieces;
}

TEST(LogReader, CutsLinesIntoPiecesOfAtMost81Bytes) {
  vpltest::TempDir dir;
  const std::string line100 = std::string(100, 'x');
  const std::string text = std::string("abc\r\n") + line100 + "\r\n\n" + std::string(81, 'y') + "\n" +
                           std::string(80, 'z') + "\n" + std::string("nul\0inside\r\n", 12) + "no line end";
  vpltest::write_file(dir.file("log"), text);
  LogReader::Result last;
  std::vector<std::string> pieces = read_pieces(dir.file("log"), &last);
  EXPECT_EQ(last, LogReader::Result::kEnd);
  const std::vector<std::string> expected = {
      "abc\r\n", std::string(81, 'x'), std::string(19, 'x') + "\r\n", "\n", std::string(81, 'y'), "\n",
      std::string(80, 'z') + "\n", std::string("nul\0inside\r\n", 12), "no line end"};
  EXPECT_EQ(pieces, expected);
}

TEST(LogReader, PiecesAcrossBufferRefillsMatchLineReads) {
  // Several buffers' worth of lines of every length, so that pieces straddle
  // each refill at a different place.
  vpltest::TempDir dir;
  std::mt19937 random(7);
  std::string text;
  while (text.size() < 3 * LogReader::kBufferSize + 1234) {
    std::size_t length = random() % 200;
    for (std::size_t i = 0; i < length; ++i) text.push_back(static_cast<char>(' ' + random() % 95));
    text += random() % 4 == 0 ? "\n" : "\r\n";
  }
  vpltest::write_file(dir.file("log"), text);
  for (const bool ahead : {false, true}) {
    LogReader::Result last;
    EXPECT_EQ(read_pieces(dir.file("log"), &last, ahead), log_samples::pieces_of(text)) << "ahead " << ahead;
    EXPECT_EQ(last, LogReader::Result::kEnd);
  }
}

TEST(LogReader, EmptyFileEndsAtOnce) {
  vpltest::TempDir dir;
  vpltest::write_file(dir.file("log"), "");
  LogReader::Result last;
  EXPECT_TRUE(read_pieces(dir.file("log"), &last).empty());
  EXPECT_EQ(last, LogReader::Result::kEnd);
}

TEST(LogReader, ReportsAReadError) {
  vpltest::TempDir dir;
  vpltest::write_file(dir.file("log"), std::string(LogReader::kBufferSize, 'a') + "tail\n");
  // Read ahead, the failed read is reported by the fill that needs it.
  for (const bool ahead : {false, true}) {
    dosfile::inject_fault(false, 2, EIO);
    LogReader::Result last;
    std::vector<std::string> pieces = read_pieces(dir.file("log"), &last, ahead);
    int error = errno;
    dosfile::clear_faults();
    EXPECT_EQ(last, LogReader::Result::kError);
    EXPECT_EQ(error, EIO);
    // Everything of the first buffer that made whole pieces came through.
    EXPECT_EQ(pieces.size(), LogReader::kBufferSize / 81);
  }
}

}  // namespace
