#include "log_reader.h"

#include <cerrno>
#include <cstring>
#include <new>

#include "dosfile.h"

bool LogReader::attach(int fd) {
  buffer_.reset(new (std::nothrow) char[kBufferSize]);
  if (!buffer_) {
    errno = ENOMEM;
    return false;
  }
  fd_ = fd;
  begin_ = end_ = 0;
  at_eof_ = false;
  return true;
}

void LogReader::detach() {
  buffer_.reset();
  fd_ = -1;
}

LogReader::Result LogReader::next() {
  Result got = fill();
  if (got != Result::kPiece) return got;
  const std::size_t window = unread_size() < kPieceMax ? unread_size() : kPieceMax;
  const void* newline = std::memchr(unread(), '\n', window);
  piece_ = unread();
  size_ = newline != nullptr ? static_cast<const char*>(newline) - piece_ + 1 : window;
  skip(size_);
  return Result::kPiece;
}

bool LogReader::holds_whole_piece() const {
  const std::size_t available = unread_size();
  if (available >= kPieceMax || (at_eof_ && available > 0)) return true;
  return std::memchr(unread(), '\n', available) != nullptr;
}

LogReader::Result LogReader::fill() {
  while (!holds_whole_piece()) {
    if (at_eof_) return Result::kEnd;
    // Fewer than 81 bytes left and no line end among them: move them to
    // the front and fill the rest of the buffer.
    const std::size_t available = unread_size();
    std::memmove(buffer_.get(), unread(), available);
    begin_ = 0;
    end_ = available;
    ssize_t count = dosfile::read(fd_, buffer_.get() + end_, kBufferSize - end_);
    if (count < 0) return Result::kError;
    if (count == 0) at_eof_ = true;
    end_ += static_cast<std::size_t>(count);
  }
  return Result::kPiece;
}
