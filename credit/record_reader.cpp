#include "record_reader.h"

#include <cerrno>
#include <cstring>
#include <new>

#include "dosfile.h"
#include "read_placement.h"

bool RecordReader::attach(int fd) {
  buffer_.reset(new (std::nothrow) unsigned char[kRoom + read_placement::kSlack + kReadSize]);
  if (!buffer_) {
    errno = ENOMEM;
    return false;
  }
  fd_ = fd;
  offset_ = 0;
  begin_ = end_ = 0;
  at_eof_ = false;
  return true;
}

int RecordReader::next(const unsigned char** record) {
  constexpr std::size_t kRecord = user_record::kSize;
  if (end_ - begin_ < kRecord) {
    // What is left of a record goes in front of the next read, which lands
    // with its file offset's page offset (read_placement.h).
    const std::size_t kept = end_ - begin_;
    const std::size_t to = read_placement::index_for(buffer_.get(), kRoom, offset_);
    std::memmove(buffer_.get() + to - kept, buffer_.get() + begin_, kept);
    begin_ = to - kept;
    end_ = to;
    // Reads may return less than asked; go on until a record is whole or
    // the file ends.
    while (!at_eof_ && end_ - begin_ < kRecord) {
      const ssize_t count = dosfile::read(fd_, buffer_.get() + end_, to + kReadSize - end_);
      if (count < 0) return -1;
      if (count == 0) at_eof_ = true;
      end_ += static_cast<std::size_t>(count);
      offset_ += count;
    }
    if (end_ - begin_ < kRecord) return 0;
  }
  *record = buffer_.get() + begin_;
  begin_ += kRecord;
  return 1;
}
