#include "log_reader.h"

#include <cassert>
#include <cerrno>
#include <cstring>
#include <new>

#include "dosfile.h"
#include "read_placement.h"

namespace {

constexpr char kEndOfFile = 0x1A;

}  // namespace

std::size_t LogReader::buffer_size_for(off_t size) {
  std::size_t buffer_size = kSmallestBufferSize;
  while (buffer_size < kBufferSize && static_cast<off_t>(buffer_size) * 16 < size) buffer_size *= 2;
  return buffer_size;
}

bool LogReader::attach(int fd, off_t size, std::size_t buffer_size) {
  buffer_size_ = buffer_size;
  buffer_.reset(new (std::nothrow) char[kRoom + read_placement::kSlack + buffer_size_]);
  if (!buffer_) {
    errno = ENOMEM;
    return false;
  }
  const auto to_read = static_cast<std::size_t>(size) < buffer_size_ ? static_cast<std::size_t>(size) : buffer_size_;
  read_placement::make_present(buffer_.get(), kRoom + read_placement::kSlack + to_read);
  fd_ = fd;
  file_size_ = size;
  part_start_ = 0;
  part_to_ = -1;
  part_end_ = -1;
  reset_to(0);
  return true;
}

void LogReader::detach() {
  buffer_.reset();
  fd_ = -1;
}

void LogReader::reset_to(off_t offset) {
  next_read_ = offset;
  base_ = offset - static_cast<off_t>(kRoom);
  begin_ = end_ = kRoom;
  at_end_ = false;
  line_start_ = true;
}

LogReader::Result LogReader::start_part(off_t from, off_t to) {
  part_to_ = to < file_size_ ? to : -1;
  part_end_ = -1;
  part_start_ = 0;
  if (from <= 0) {
    reset_to(0);
    if (to > 0) return Result::kPiece;
    // Offset 0 is a line start itself: nothing comes before it.
    part_end_ = 0;
    at_end_ = true;
    return Result::kEnd;
  }
  // The line that holds byte from - 1 belongs to the part before.
  reset_to(from - 1);
  for (;;) {
    if (unread_size() == 0) {
      if (at_end_) break;
      if (read_more() == Result::kError) return Result::kError;
      continue;
    }
    const void* feed = std::memchr(unread(), '\n', unread_size());
    if (feed != nullptr) {
      skip(static_cast<std::size_t>(static_cast<const char*>(feed) - unread()) + 1);
      break;
    }
    skip(unread_size());
    // A line that runs on past the part's own stretch leaves it empty (its
    // start would be its end): the rest of the line is not looked through.
    if (part_to_ >= 0 && base_ + static_cast<off_t>(end_) >= part_to_) {
      part_start_ = part_end_ = part_to_;
      at_end_ = true;
      return Result::kEnd;
    }
  }
  part_start_ = base_ + static_cast<off_t>(begin_);
  return at_end_ && unread_size() == 0 ? Result::kEnd : Result::kPiece;
}

void LogReader::restart_part() {
  reset_to(part_start_);
  if (part_end_ >= 0 && part_end_ <= part_start_) at_end_ = true;
}

bool LogReader::continue_past_part() {
  if (part_to_ < 0 || part_end_ < 0) return false;
  // The bytes read past the part's end were dropped: read them again.
  next_read_ = part_end_;
  part_to_ = -1;
  part_end_ = -1;
  at_end_ = false;
  return true;
}

LogReader::Result LogReader::next() {
  Result got = fill();
  if (got != Result::kPiece) return got;
  const std::size_t window = unread_size() < kPieceMax ? unread_size() : kPieceMax;
  const void* newline = std::memchr(unread(), '\n', window);
  piece_ = unread();
  size_ = newline != nullptr ? static_cast<std::size_t>(static_cast<const char*>(newline) - piece_) + 1 : window;
  skip(size_);
  return Result::kPiece;
}

bool LogReader::holds_whole_piece() const {
  const std::size_t available = unread_size();
  if (available >= kPieceMax || (at_end_ && available > 0)) return true;
  return std::memchr(unread(), '\n', available) != nullptr;
}

LogReader::Result LogReader::fill() {
  while (!holds_whole_piece()) {
    if (at_end_) return Result::kEnd;
    if (read_more() == Result::kError) return Result::kError;
  }
  return Result::kPiece;
}

LogReader::Result LogReader::read_more() {
  // Fewer than 81 bytes are left unread here, none of them a line feed:
  // they go in front of the next stretch.
  const std::size_t available = unread_size();
  assert(available < kPieceMax);
  const std::size_t to = read_placement::index_for(buffer_.get(), kRoom, next_read_);
  // The stretch read and the bytes kept in front of it stay inside the
  // buffer: the room before it, the slack for its placement, its size.
  assert(to >= kRoom && to < kRoom + read_placement::kSlack);
  std::memmove(buffer_.get() + to - available, unread(), available);
  begin_ = to - available;
  end_ = to;
  base_ = next_read_ - static_cast<off_t>(to);
  const ssize_t count = dosfile::read_at(fd_, buffer_.get() + to, buffer_size_, next_read_);
  if (count < 0) return Result::kError;
  if (count == 0) {
    if (next_read_ < file_size_) {
      errno = EIO;  // cut short while it was read
      return Result::kError;
    }
    at_end_ = true;
    return Result::kPiece;
  }
  end_ += static_cast<std::size_t>(count);
  next_read_ += count;
  clip_to_part_end(to);
  if (!at_end_ && next_read_ >= file_size_ && buffer_[end_ - 1] == kEndOfFile) drop_end_of_file_byte();
  return Result::kPiece;
}

// The 0x1A just read is the file's last byte when nothing follows it. Asked
// then and there, so that no piece holding it is handed out before it is
// known: a part never ends before the file's end with it, as a part ends
// after a line feed.
void LogReader::drop_end_of_file_byte() {
  char after;
  if (dosfile::read_at(fd_, &after, 1, next_read_) != 0) return;
  --end_;
  at_end_ = true;
}

void LogReader::clip_to_part_end(std::size_t first_new) {
  if (part_to_ < 0) return;
  const off_t end_offset = base_ + static_cast<off_t>(end_);
  if (part_end_ < 0) {
    // The part ends after the first line feed at or after part_to_ - 1.
    const off_t first = base_ + static_cast<off_t>(first_new);
    const off_t look_from = part_to_ - 1 > first ? part_to_ - 1 : first;
    if (look_from >= end_offset) return;
    const char* from = buffer_.get() + (look_from - base_);
    const void* feed = std::memchr(from, '\n', static_cast<std::size_t>(end_offset - look_from));
    if (feed == nullptr) return;
    part_end_ = base_ + (static_cast<const char*>(feed) - buffer_.get()) + 1;
  }
  if (part_end_ <= end_offset) {
    end_ = static_cast<std::size_t>(part_end_ - base_);
    at_end_ = true;
  }
}
