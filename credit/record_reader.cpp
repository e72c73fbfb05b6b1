/*
 * Serves records straight out of one buffer and refills it only when less than a whole record is
 * left; attach() must succeed before next() is called.
 */
#include "record_reader.h"

#include <cerrno>
#include <cstring>
#include <new>

#include "dosfile.h"

bool RecordReader::attach(int fd) {
  buffer_.reset(new (std::nothrow) unsigned char[kBufferSize]);
  if (!buffer_) {
    errno = ENOMEM;
    return false;
  }
  fd_ = fd;
  begin_ = end_ = 0;
  at_eof_ = false;
  return true;
}

int RecordReader::next(const unsigned char** record) {
  constexpr std::size_t kRecord = user_record::kSize;
  if (end_ - begin_ < kRecord) {
    std::size_t kept = end_ - begin_;
    std::memmove(buffer_.get(), buffer_.get() + begin_, kept);
    begin_ = 0;
    end_ = kept;
    // Reads may return less than asked; go on until a record is whole or
    // the file ends.
    while (!at_eof_ && end_ < kRecord) {
      // The room asked for is never zero, as end_ is below one record here; a zero-byte read would
      // pass for the end of the file.
      ssize_t count = dosfile::read(fd_, buffer_.get() + end_, kBufferSize - end_);
      if (count < 0) return -1;
      if (count == 0) at_eof_ = true;
      end_ += static_cast<std::size_t>(count);
    }
    // at_eof_ stays set, so later calls return 0 again without reading.
    if (end_ < kRecord) return 0;
  }
  *record = buffer_.get() + begin_;
  begin_ += kRecord;
  return 1;
}
