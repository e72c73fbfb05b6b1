// The user file as a sequence of whole records, read many at a time.
//
// A trailing fragment shorter than a record is not a record: it counts as
// the end of the file, so it is never taken for a user and never rewritten.
#pragma once

#include <cstddef>
#include <memory>

#include <sys/types.h>

#include "user_record.h"

class RecordReader {
 public:
  // Large reads: a user file of 10,000 records in 4 of them. The buffer is
  // only touched as far as the file fills it.
  static constexpr std::size_t kReadSize = 256 * 1024;

  // Reads from the descriptor's place, which must be the file's start.
  // Fails (false, errno ENOMEM) when the buffer cannot be allocated.
  bool attach(int fd);

  // Points `record` at the next whole record (kSize bytes, valid until the
  // next call) and returns 1; returns 0 at the end of the file and -1 when a
  // read fails (errno).
  int next(const unsigned char** record);

 private:
  // Room in front of a read for the part of a record the read before left.
  static constexpr std::size_t kRoom = user_record::kSize;

  std::unique_ptr<unsigned char[]> buffer_;
  int fd_ = -1;
  off_t offset_ = 0;  // the file offset of the byte after those read
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  bool at_eof_ = false;
};
