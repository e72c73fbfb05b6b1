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
  for (;;) {
    char* start = buffer_.get() + begin_;
    std::size_t available = end_ - begin_;
    std::size_t window = available < kPieceMax ? available : kPieceMax;
    const void* newline = std::memchr(start, '\n', window);
    if (newline != nullptr || available >= kPieceMax || (at_eof_ && available > 0)) {
      size_ = newline != nullptr ? static_cast<const char*>(newline) - start + 1 : window;
      piece_ = start;
      begin_ += size_;
      return Result::kPiece;
    }
    if (at_eof_) return Result::kEnd;
    // Fewer than 81 bytes left and no line end among them: move them to
    // the front and fill the rest of the buffer.
    std::memmove(buffer_.get(), start, available);
    begin_ = 0;
    end_ = available;
    ssize_t count = dosfile::read(fd_, buffer_.get() + end_, kBufferSize - end_);
    if (count < 0) return Result::kError;
    if (count == 0) at_eof_ = true;
    end_ += static_cast<std::size_t>(count);
  }
}
