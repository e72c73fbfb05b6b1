/*
 * Cuts the bytes of a descriptor into pieces, from one buffer or, with read_ahead, from two in
 * turn. fill loops until a whole piece is unread, taking the stretch read_ahead stored or else
 * reading more itself, and next cuts one piece from that. attach must come first, as it sets up
 * the buffers.
 */
#include "log_reader.h"

#include <cerrno>
#include <cstring>
#include <new>

#include "dosfile.h"

bool LogReader::attach(int fd) {
  // Both buffers at once; the second one's pages are only taken up once it
  // is read into.
  buffers_.reset(new (std::nothrow) char[2 * kSpan]);
  if (!buffers_) {
    errno = ENOMEM;
    return false;
  }
  buffer_ = buffers_.get();
  fd_ = fd;
  begin_ = end_ = kRoom;
  at_eof_ = false;
  ahead_ = false;
  return true;
}

void LogReader::detach() {
  buffers_.reset();
  buffer_ = nullptr;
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

// The move precedes the change of buffer_, which unread() depends on, and may overlap within one
// buffer. With 30 bytes left, begin_ becomes 98 and the stretch follows at 128.
void LogReader::carry_unread_to(char* to, std::size_t stretch) {
  const std::size_t available = unread_size();
  std::memmove(to + kRoom - available, unread(), available);
  buffer_ = to;
  begin_ = kRoom - available;
  end_ = kRoom + stretch;
}

LogReader::Result LogReader::fill() {
  // A short read may bring no line end, hence the loop; at the end of the file, a nonempty rest
  // passes as a piece.
  while (!holds_whole_piece()) {
    if (at_eof_) return Result::kEnd;
    // Fewer than 81 bytes left and no line end among them: they go in
    // front of the next stretch.
    ssize_t count = 0;
    if (ahead_) {
      ahead_ = false;
      count = ahead_count_;
      // Calls made since that read may have changed errno.
      errno = ahead_error_;
      if (count >= 0) carry_unread_to(other_buffer(), static_cast<std::size_t>(count));
    } else {
      carry_unread_to(buffer_, 0);
      count = dosfile::read(fd_, buffer_ + kRoom, kBufferSize);
      if (count > 0) end_ += static_cast<std::size_t>(count);
    }
    if (count < 0) return Result::kError;
    if (count == 0) at_eof_ = true;
  }
  return Result::kPiece;
}

void LogReader::read_ahead() {
  // Another read would overwrite the stretch still waiting.
  if (ahead_ || at_eof_) return;
  ahead_count_ = dosfile::read(fd_, other_buffer() + kRoom, kBufferSize);
  ahead_error_ = errno;
  ahead_ = true;
}
