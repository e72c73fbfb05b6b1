// The user file as a sequence of whole records, looked through for the
// caller's name.
//
// A file of more than one read is looked at in place, without a copy,
// through windows of the file that begin on a 2 MiB boundary of it; a
// smaller one is read into a buffer, each read landing where its page
// offset is the file offset's (read_placement.h). A trailing fragment
// shorter than a record is not a record: it counts as the end of the file,
// so it is never taken for a user and never rewritten.
#pragma once

#include <cstddef>
#include <memory>

#include <sys/types.h>

#include "mapped_file.h"
#include "user_record.h"

class RecordReader {
 public:
  static constexpr std::size_t kReadSize = 256 * 1024;
  // The records that begin in one window's stretch of the file are looked
  // at through that window. A stretch is whole 2 MiB pieces of the file
  // from a 2 MiB boundary: where the page cache holds such a piece in one
  // 2 MiB page, the kernel maps it with a single page-directory entry (it
  // places a mapping of 2 MiB or more at an address that agrees with its
  // file offset modulo 2 MiB), instead of a fault for every few dozen
  // pages. Two pieces keep the window's pages, which count among the
  // program's resident ones, within 4 MiB, and a user file of 10,000
  // records within one window.
  static constexpr std::size_t kWindowStretch = 4 * 1024 * 1024;

  // Reads from the descriptor's place, which must be the file's start.
  // Fails (false, errno) when the file cannot be mapped nor a buffer
  // allocated (ENOMEM).
  bool attach(int fd);

  enum class Found { kYes, kNotYet, kEnd, kError };
  // Looks through up to `most` records from the next one on for the first
  // whose name is `name` (`length` bytes): kYes with its bytes copied to
  // `record` (kSize bytes), kNotYet when `most` records did not hold it,
  // kEnd at the end of the file, kError when a read failed or the file was
  // cut short under the mapping (errno). number() is then the number of the
  // last record looked at (the first record is 1).
  Found find(const char* name, std::size_t length, std::size_t most, unsigned char* record);
  long number() const { return static_cast<long>(looked_at_); }

 private:
  // Room in front of a read for the part of a record the read before left.
  static constexpr std::size_t kRoom = user_record::kSize;

  Found find_mapped(const char* name, std::size_t length, std::size_t most, unsigned char* record);
  Found find_read(const char* name, std::size_t length, std::size_t most, unsigned char* record);
  // The next whole record read: 1, 0 at the end of the file, -1 when a read
  // fails.
  int next(const unsigned char** record);

  // Maps the window whose stretch holds the start of record `index` (from
  // 0), unless it is mapped.
  bool map_window(std::size_t index);

  bool mapped_ = false;
  dosfile::MappedFile mapping_;  // the window of the look under way
  off_t window_from_ = -1;       // the file offset of its first byte; -1 before the first
  std::size_t file_records_ = 0;
  std::size_t looked_at_ = 0;  // records looked at
  std::unique_ptr<unsigned char[]> buffer_;
  int fd_ = -1;
  off_t offset_ = 0;  // the file offset of the byte after those read
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  bool at_eof_ = false;
};
