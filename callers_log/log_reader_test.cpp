#include <gtest/gtest.h>

#include <cerrno>
#include <random>
#include <string>
#include <vector>

#include "dosfile.h"
#include "log_reader.h"
#include "log_models.h"
#include "support.h"

namespace {

// The pieces of a file, one at a time.
std::vector<std::string> read_pieces(const std::string& path, LogReader::Result* last) {
  int fd = dosfile::open(path.c_str(), dosfile::kReadOnly);
  EXPECT_GE(fd, 0);
  LogReader reader;
  EXPECT_TRUE(reader.attach(fd, dosfile::size_of(fd)));
  std::vector<std::string> pieces;
  while ((*last = reader.next()) == LogReader::Result::kPiece) pieces.emplace_back(reader.piece(), reader.size());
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
  LogReader::Result last;
  EXPECT_EQ(read_pieces(dir.file("log"), &last), log_models::pieces_of(text));
  EXPECT_EQ(last, LogReader::Result::kEnd);
}

TEST(LogReader, EmptyFileEndsAtOnce) {
  vpltest::TempDir dir;
  vpltest::write_file(dir.file("log"), "");
  LogReader::Result last;
  EXPECT_TRUE(read_pieces(dir.file("log"), &last).empty());
  EXPECT_EQ(last, LogReader::Result::kEnd);
}

// A log cut short while it is read ends before the size it had when it
// was opened: that is a read error, not the end of the log.
TEST(LogReader, AFileCutShortIsAReadError) {
  vpltest::TempDir dir;
  vpltest::write_file(dir.file("log"), "abc\r\nde");
  int fd = dosfile::open(dir.file("log").c_str(), dosfile::kReadOnly);
  ASSERT_GE(fd, 0);
  LogReader reader;
  ASSERT_TRUE(reader.attach(fd, 100));
  EXPECT_EQ(reader.next(), LogReader::Result::kPiece);
  EXPECT_EQ(reader.next(), LogReader::Result::kError);
  EXPECT_EQ(errno, EIO);
  dosfile::close(fd);
}

// Parts of a file meet at line starts: the part boundaries are moved to
// the line start at or after them, and the parts' pieces, one after the
// other, are the file's.
TEST(LogReader, PartsMeetAtLineStarts) {
  vpltest::TempDir dir;
  const std::string text = "ab\r\n" + std::string(200, 'x') + "\r\ncd\r\n\r\n" +
                           std::string(LogReader::kBufferSize + 100, 'y') + "\r\nlast";
  vpltest::write_file(dir.file("log"), text);
  int fd = dosfile::open(dir.file("log").c_str(), dosfile::kReadOnly);
  ASSERT_GE(fd, 0);
  LogReader reader;
  ASSERT_TRUE(reader.attach(fd, static_cast<off_t>(text.size())));
  std::vector<off_t> cuts;
  for (off_t cut = 0; cut < 230; cut += cut < 20 ? 1 : 7) cuts.push_back(cut);
  // Inside the line longer than a buffer.
  for (std::size_t cut : {LogReader::kBufferSize / 2, LogReader::kBufferSize + 50}) {
    cuts.push_back(static_cast<off_t>(cut));
  }
  for (off_t cut = static_cast<off_t>(text.size()) - 10; cut <= static_cast<off_t>(text.size()); ++cut) {
    cuts.push_back(cut);
  }
  for (off_t cut : cuts) {
    std::vector<std::string> pieces;
    for (const auto& [from, to] : {std::pair<off_t, off_t>{0, cut}, {cut, static_cast<off_t>(text.size())}}) {
      if (reader.start_part(from, to) != LogReader::Result::kPiece) continue;
      while (reader.next() == LogReader::Result::kPiece) pieces.emplace_back(reader.piece(), reader.size());
    }
    EXPECT_EQ(pieces, log_models::pieces_of(text)) << "cut at " << cut;
  }
  dosfile::close(fd);
}

TEST(LogReader, ReportsAReadError) {
  vpltest::TempDir dir;
  const std::string log = std::string(LogReader::kBufferSize, 'a') + "tail\n";
  vpltest::write_file(dir.file("log"), log);
  force_log_read(true);
  dosfile::inject_fault(false, 2, EIO);
  LogReader::Result last;
  std::vector<std::string> pieces = read_pieces(dir.file("log"), &last);
  int error = errno;
  dosfile::clear_faults();
  force_log_read(false);
  EXPECT_EQ(last, LogReader::Result::kError);
  EXPECT_EQ(error, EIO);
  // Everything of the first buffer that made whole pieces came through.
  EXPECT_EQ(pieces.size(), LogReader::buffer_size_for(static_cast<off_t>(log.size())) / 81);
}

}  // namespace
