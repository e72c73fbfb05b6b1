#include "log_reader.h"

#include <cassert>
#include <cerrno>
#include <cstring>
#include <new>

#include <unistd.h>

#include "dosfile.h"
#include "read_placement.h"

namespace {

constexpr char kEndOfFile = 0x1A;

#if defined(VPL_TEST_HOOKS) && VPL_TEST_HOOKS
std::size_t forced_window_size = 0;  // set by force_log_windows; 0: the usual choice
bool forced_every_other_read = false;
bool forced_read = false;  // set by force_log_read
#endif

// The window a log is looked at through: 2 MiB at a time for a large
// log; a small one whole, in the least power of two (at least a page)
// that holds it.
std::size_t window_size_for(off_t size) {
#if defined(VPL_TEST_HOOKS) && VPL_TEST_HOOKS
  if (forced_window_size != 0) return forced_window_size;
#endif
  if (size >= LogReader::kLookInPlaceAtLeast) return dosfile::MappedWindow::kLargeSize;
  std::size_t window = read_placement::kPage;
  while (static_cast<off_t>(window) < size) window *= 2;
  return window;
}

bool looks_in_place(bool may_look_in_place) {
#if defined(VPL_TEST_HOOKS) && VPL_TEST_HOOKS
  if (forced_read) return false;
  if (forced_window_size != 0) return true;
#endif
  return may_look_in_place;
}

// Whether the window just mapped is looked at in place. A small log,
// mapped whole, always is: a fault maps the cached pages around it, so
// its few faults cost less than the buffer's pages made present and its
// bytes copied, whatever the size of its pages.
bool pays_to_look_at(const dosfile::MappedWindow& window, off_t offset, off_t file_size) {
#if defined(VPL_TEST_HOOKS) && VPL_TEST_HOOKS
  if (forced_window_size != 0) return !forced_every_other_read || offset / static_cast<off_t>(window.size()) % 2 == 0;
#endif
  (void)offset;
  return file_size < LogReader::kLookInPlaceAtLeast || window.mapped_in_one_piece();
}

}  // namespace

#if defined(VPL_TEST_HOOKS) && VPL_TEST_HOOKS
void force_log_windows(std::size_t window_size, bool every_other_read) {
  forced_window_size = window_size;
  forced_every_other_read = every_other_read;
}

void force_log_read(bool read) { forced_read = read; }
#endif

std::size_t LogReader::buffer_size_for(off_t size) {
  std::size_t buffer_size = kSmallestBufferSize;
  while (buffer_size < kBufferSize && static_cast<off_t>(buffer_size) * 16 < size) buffer_size *= 2;
  return buffer_size;
}

bool LogReader::attach(int fd, off_t size, std::size_t buffer_size, bool may_look_in_place) {
  buffer_size_ = buffer_size;
  fd_ = fd;
  file_size_ = size;
  part_start_ = 0;
  part_to_ = -1;
  part_end_ = -1;
  window_.reset();
  buffer_.reset();
  if (looks_in_place(may_look_in_place)) window_.reset(new (std::nothrow) dosfile::MappedWindow(window_size_for(size)));
  small_windows_ = 0;
  // A file cut short inside a mapped page shows zeros past its new end,
  // not a fault: the last page is read, where a cut is a short read.
  static const auto page = static_cast<off_t>(sysconf(_SC_PAGESIZE));
  in_place_end_ = size > 0 ? (size - 1) / page * page : 0;
  view_ = joint_;
  reset_to(0);
  return window_ != nullptr || get_buffer();
}

bool LogReader::get_buffer() {
  if (buffer_) return true;
  buffer_.reset(new (std::nothrow) char[kRoom + read_placement::kSlack + buffer_size_]);
  if (!buffer_) {
    errno = ENOMEM;
    return false;
  }
  const auto to_read =
      static_cast<std::size_t>(file_size_) < buffer_size_ ? static_cast<std::size_t>(file_size_) : buffer_size_;
  read_placement::make_present(buffer_.get(), kRoom + read_placement::kSlack + to_read);
  return true;
}

void LogReader::detach() {
  buffer_.reset();
  window_.reset();
  view_ = joint_;
  fd_ = -1;
}

void LogReader::reset_to(off_t offset) {
  next_read_ = offset;
  read_until_ = 0;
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
    const void* feed = nullptr;
    if (!look([&] {
          feed = std::memchr(unread(), '\n', unread_size());
          skip(feed != nullptr ? static_cast<std::size_t>(static_cast<const char*>(feed) - unread()) + 1
                               : unread_size());
        }))
      return Result::kError;
    if (feed != nullptr) break;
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
  // A piece of the mapped window is handed out as a copy: whoever looks at
  // it does so unguarded.
  const bool copied = view_ != buffer_.get() && view_ != joint_;
  if (!look([&] {
        const void* newline = std::memchr(unread(), '\n', window);
        size_ = newline != nullptr ? static_cast<std::size_t>(static_cast<const char*>(newline) - unread()) + 1 : window;
        if (copied) std::memcpy(piece_copy_, unread(), size_);
        piece_ = copied ? piece_copy_ : unread();
        skip(size_);
      }))
    return Result::kError;
  return Result::kPiece;
}

bool LogReader::holds_whole_piece() {
  const std::size_t available = unread_size();
  if (available >= kPieceMax || (at_end_ && available > 0)) return true;
  bool has_feed = false;
  // A look cut short is taken up by the read after it, which fails.
  look([&] { has_feed = std::memchr(unread(), '\n', available) != nullptr; });
  return has_feed;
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
  assert(unread_size() < kPieceMax);
  // They leave the window before the next is mapped over it.
  if (window_ && view_ == window_->data() && !keep_in_joint()) return Result::kError;
  if (in_window()) return look_in_window();
  return read_stretch();
}

bool LogReader::keep_in_joint() {
  const std::size_t available = unread_size();
  if (!look([&] { std::memcpy(joint_, unread(), available); })) return false;
  base_ += static_cast<off_t>(begin_);
  view_ = joint_;
  begin_ = 0;
  end_ = available;
  return true;
}

bool LogReader::in_window() {
  if (!window_ || next_read_ >= in_place_end_) return false;
  const auto size = static_cast<off_t>(window_->size());
  if (window_->mapped() && next_read_ >= window_offset_ && next_read_ < window_offset_ + size) return true;
  return next_read_ >= read_until_ && map_window();
}

bool LogReader::map_window() {
  const auto size = static_cast<off_t>(window_->size());
  window_offset_ = next_read_ - next_read_ % size;
  const off_t used = in_place_end_ - window_offset_ < size ? in_place_end_ - window_offset_ : size;
  if (!window_->map(fd_, window_offset_, static_cast<std::size_t>(used))) {
    // Where the log cannot be mapped, it is read.
    window_.reset();
    get_buffer();
    return false;
  }
  if (pays_to_look_at(*window_, window_offset_, file_size_)) {
    small_windows_ = 0;
    return true;
  }
  ++small_windows_;
  // Without a buffer to read it into, the window is looked at all the same.
  if (!get_buffer()) return true;
  window_->release();
  // A look at how a window is mapped costs about a tenth of reading it:
  // after a run of windows in small pages, only one in so many is looked
  // at, the others read at once.
  const off_t unlooked = small_windows_ >= kSmallWindowsInARow ? kSmallWindowsInARow - 1 : 0;
  read_until_ = window_offset_ + used + unlooked * size;
  return false;
}

// The next stretch is the rest of the window. Where the unread bytes lie
// in the window too, that is the rest of the window itself; else (they
// end the stretch before, kept in the joint or the buffer) they are joined
// with its first bytes.
LogReader::Result LogReader::look_in_window() {
  const std::size_t available = unread_size();
  const off_t unread_at = next_read_ - static_cast<off_t>(available);
  const off_t window_end = window_offset_ + static_cast<off_t>(window_->size()) < in_place_end_
                               ? window_offset_ + static_cast<off_t>(window_->size())
                               : in_place_end_;
  std::size_t first_new;
  if (unread_at >= window_offset_) {
    view_ = window_->data();
    base_ = window_offset_;
    begin_ = static_cast<std::size_t>(unread_at - window_offset_);
    first_new = static_cast<std::size_t>(next_read_ - window_offset_);
    end_ = static_cast<std::size_t>(window_end - window_offset_);
  } else {
    const std::size_t take = window_end - next_read_ < static_cast<off_t>(kJointTake)
                                 ? static_cast<std::size_t>(window_end - next_read_)
                                 : kJointTake;
    std::memmove(joint_, unread(), available);
    if (!look([&] { std::memcpy(joint_ + available, window_->data() + (next_read_ - window_offset_), take); }))
      return Result::kError;
    view_ = joint_;
    base_ = unread_at;
    begin_ = 0;
    first_new = available;
    end_ = available + take;
  }
  next_read_ = base_ + static_cast<off_t>(end_);
  return end_stretch(first_new);
}

LogReader::Result LogReader::read_stretch() {
  const std::size_t available = unread_size();
  // Without a buffer (the log looked at in place: its last page, and
  // whatever was added past its size as opened) the joint is read into,
  // a page at a time.
  char* const into = buffer_ ? buffer_.get() : joint_;
  const std::size_t to = buffer_ ? read_placement::index_for(into, kRoom, next_read_) : kRoom;
  std::size_t most = buffer_ ? buffer_size_ : sizeof joint_ - kRoom;
  // The stretch read and the bytes kept in front of it stay inside the
  // buffer: the room before it, the slack for its placement, its size.
  assert(to >= kRoom && (!buffer_ || to < kRoom + read_placement::kSlack));
  if (next_read_ < read_until_ && read_until_ - next_read_ < static_cast<off_t>(most))
    most = static_cast<std::size_t>(read_until_ - next_read_);
  // The unread bytes are not the window's (read_more): no look to guard.
  std::memmove(into + to - available, unread(), available);
  if (window_ && window_->mapped()) window_->release();
  view_ = into;
  begin_ = to - available;
  end_ = to;
  base_ = next_read_ - static_cast<off_t>(to);
  const ssize_t count = dosfile::read_at(fd_, into + to, most, next_read_);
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
  return end_stretch(to);
}

LogReader::Result LogReader::end_stretch(std::size_t first_new) {
  bool ends_in_end_of_file = false;
  if (!look([&] {
        clip_to_part_end(first_new);
        ends_in_end_of_file = !at_end_ && next_read_ >= file_size_ && view_[end_ - 1] == kEndOfFile;
      }))
    return Result::kError;
  if (ends_in_end_of_file) drop_end_of_file_byte();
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
    const char* from = view_ + (look_from - base_);
    const void* feed = std::memchr(from, '\n', static_cast<std::size_t>(end_offset - look_from));
    if (feed == nullptr) return;
    part_end_ = base_ + (static_cast<const char*>(feed) - view_) + 1;
  }
  if (part_end_ <= end_offset) {
    end_ = static_cast<std::size_t>(part_end_ - base_);
    at_end_ = true;
  }
}
