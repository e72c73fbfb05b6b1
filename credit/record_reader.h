// The user file as a sequence of whole records, read many at a time.
//
// A trailing fragment shorter than a record is not a record: it counts as
// the end of the file, so it is never taken for a user and never rewritten.
#pragma once

#include <cstddef>
#include <memory>

#include "user_record.h"

class RecordReader {
 public:
  static constexpr std::size_t kRecordsPerRead = 832;  // about 256 KiB

  // Fails (false, errno ENOMEM) when the buffer cannot be allocated.
  bool attach(int fd);

  // Points `record` at the next whole record (kSize bytes, valid until the
  // next call) and returns 1; returns 0 at the end of the file and -1 when a
  // read fails (errno).
  int next(const unsigned char** record);

 private:
  static constexpr std::size_t kBufferSize = kRecordsPerRead * user_record::kSize;
  std::unique_ptr<unsigned char[]> buffer_;
  int fd_ = -1;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  bool at_eof_ = false;
};
