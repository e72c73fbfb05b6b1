#include "record_reader.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "bbs_files.h"
#include "support.h"

namespace {

std::string name_of(int n) { return "USER " + std::to_string(n); }

// A user file of `count` records, USER 1 to USER count, and a fragment of a
// record after them.
std::string user_file(int count) {
  std::string bytes;
  for (int n = 1; n <= count; ++n) bytes += vpltest::user_record(name_of(n), 10, n);
  return bytes + std::string(100, 'z');
}

// A few records at a time, as the step looks; the found record's number,
// 0 when the file ends without it, -1 on an error.
long find_number(RecordReader& reader, const std::string& name, unsigned char* record) {
  for (;;) {
    switch (reader.find(name.c_str(), name.size(), 7, record)) {
      case RecordReader::Found::kYes: return reader.number();
      case RecordReader::Found::kNotYet: continue;
      case RecordReader::Found::kEnd: return 0;
      case RecordReader::Found::kError: return -1;
    }
  }
}

// A file of a few records is read, one of more than a read is looked at in
// place: both find the same records, and copy the found one whole. The
// largest file needs two windows: the record that begins in the first
// one's stretch and ends past it, and the one after it, are found too.
// The first look at each file finds its pages out of the page cache, as
// after a restart (a window is then asked for in huge pages).
TEST(RecordReader, ReadAndMappedFilesFindTheSameRecords) {
  vpltest::TempDir dir;
  const int across = static_cast<int>(RecordReader::kWindowStretch / user_record::kSize) + 1;
  ASSERT_GT(across * user_record::kSize, RecordReader::kWindowStretch);
  for (const int count : {3, 1200, across + 700}) {
    const std::string bytes = user_file(count);
    ASSERT_EQ(count > 3, bytes.size() > RecordReader::kReadSize);
    vpltest::write_file(dir.file("users"), bytes);
    for (const int wanted : {1, count / 2 + 1, count, count + 1, across, across + 1}) {
      if (wanted > count + 1) continue;
      const int fd = ::open(dir.file("users").c_str(), O_RDONLY);
      if (wanted == 1) {
        ASSERT_EQ(::fdatasync(fd), 0);
        ASSERT_EQ(::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED), 0);
      }
      RecordReader reader;
      ASSERT_TRUE(reader.attach(fd));
      unsigned char record[user_record::kSize];
      const long found = find_number(reader, name_of(wanted), record);
      EXPECT_EQ(found, wanted <= count ? wanted : 0) << count << " records, " << name_of(wanted);
      if (found > 0) {
        EXPECT_EQ(std::string(reinterpret_cast<char*>(record), sizeof record),
                  bytes.substr((found - 1) * user_record::kSize, user_record::kSize));
      }
      ::close(fd);
    }
  }
}

// Another program cuts the file short while it is looked at in place: a
// read error, never a crash.
TEST(RecordReader, AFileCutShortUnderTheMappingIsAReadError) {
  vpltest::TempDir dir;
  vpltest::write_file(dir.file("users"), user_file(2000));
  const int fd = ::open(dir.file("users").c_str(), O_RDWR);
  RecordReader reader;
  ASSERT_TRUE(reader.attach(fd));
  ASSERT_EQ(::ftruncate(fd, 100 * user_record::kSize), 0);
  unsigned char record[user_record::kSize];
  errno = 0;
  EXPECT_EQ(find_number(reader, "NOBODY", record), -1);
  EXPECT_EQ(errno, EIO);
  ::close(fd);
}

}  // namespace
