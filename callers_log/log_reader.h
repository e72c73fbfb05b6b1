// The callers log, or one part of it, as a sequence of line pieces.
//
// The log is read through a buffer, and cut into the pieces that a line
// read with room for 81 characters gives: a piece ends right after a line
// feed or after 81 bytes, whichever comes first, and the last piece of a
// file may end without a line feed. Memory use is the one buffer (and one
// mapped window), whatever the size of the log.
//
// Pieces are handed out one at a time (next), or the scan takes the bytes
// read so far and cuts them itself, a buffer at a time (fill, unread,
// skip, inside look).
//
// Each read lands where its page offset is the file offset's
// (read_placement.h), the unfinished piece of the read before moved in
// front of it.
//
// A log under 4 MiB is looked at in place, mapped whole in one window
// (mapped_window.h): its few faults cost less than a buffer's pages and
// the copy of its bytes. A larger log is looked at in place where that
// pays: a window of 2 MiB of it at a time mapped, used where the kernel
// mapped the window in one piece, which costs far less than copying it
// out of the page cache; a window mapped in small pages costs more than a
// read, so it is read instead, and after a run of such windows most of
// the next are read without a look at how they are mapped. The unfinished piece at
// a window's end is joined with the first bytes of the next in a small
// joint, as a read carries it over. The log's last page is always read:
// a log cut short inside a mapped page shows zeros there, while a read
// comes up short. Pieces, parts and ends are the same either way.
//
// Reads go to a file offset (the file layer's read_at), so that several
// readers may share one descriptor, each reading its own part of the log.
// A part runs from a line start to a line start: pieces restart at every
// line, so the pieces of the parts, one after the other, are exactly the
// pieces of the whole log.
//
// A DOS end-of-file byte (0x1A) that ends the file is not part of the log:
// the reader ends before it.
#pragma once

#include <cassert>
#include <cstddef>
#include <memory>

#include <sys/types.h>

#include "mapped_file.h"
#include "mapped_window.h"
#include "read_placement.h"

class LogReader {
 public:
  static constexpr std::size_t kPieceMax = 81;
  // The one-pass scan's largest buffer: few enough reads that their calls
  // cost little (a 1 GiB log in 2,048 of them), and small enough for a
  // processor's second-level cache, where the bytes a read copies in are
  // still found when the scan looks at them.
  static constexpr std::size_t kBufferSize = 512 * 1024;
  // Its smallest, the buffer of every log up to a megabyte.
  static constexpr std::size_t kSmallestBufferSize = 64 * 1024;

  // The one-pass buffer for a log of `size` bytes: a sixteenth of it, as a
  // power of two from kSmallestBufferSize to kBufferSize. Each page of a
  // buffer is made present before the first read, which costs about as
  // much as a read call: a small log is read in a few more reads of a
  // buffer whose pages it does not outnumber many times.
  static std::size_t buffer_size_for(off_t size);

  enum class Result { kPiece, kEnd, kError };

  // Sets the reader up over an open descriptor, to read the whole file from
  // its start. `size` is the file's size when it was opened: a file that
  // ends before it was cut short while it was read, and that is a read
  // error (EIO). `buffer_size` is at most kBufferSize. With
  // `may_look_in_place`, a log under kLookInPlaceAtLeast bytes is looked
  // at in place, a larger one where that pays, and the buffer allocated
  // only once the log cannot be mapped or a window is read instead. Fails
  // (false, errno ENOMEM) when the buffer cannot be allocated.
  bool attach(int fd, off_t size, std::size_t buffer_size, bool may_look_in_place);
  bool attach(int fd, off_t size) { return attach(fd, size, buffer_size_for(size), true); }
  static constexpr off_t kLookInPlaceAtLeast = off_t{4} << 20;
  // Releases the buffer and the window; the descriptor stays open.
  void detach();

  // Reads one part of the file from now on: from the first line start at
  // or after `from` to the first line start at or after `to` (a `to` at or
  // past the size: to the file's end). kError when a read fails on the way
  // to the part's start; an empty part is at its end at once.
  Result start_part(off_t from, off_t to);
  // Reads the part again from its start.
  void restart_part();
  // At the end of a part that is not the file's end: reads on past it, to
  // the file's end. False when there is nothing to read on to.
  bool continue_past_part();
  // The file offset of the part's first byte, a line start.
  off_t part_start() const { return part_start_; }
  // The file offset of the first byte not yet handed out.
  off_t offset() const { return base_ + static_cast<off_t>(begin_); }

  // Reads the next piece. On kPiece, piece() and size() show it until the
  // next call; kEnd means the file (or part) is used up; kError that a read
  // failed (errno tells why).
  Result next();
  const char* piece() const { return piece_; }
  std::size_t size() const { return size_; }

  // Makes sure that the unread bytes hold a whole piece, reading on when
  // they do not: kPiece when they do, kEnd when the file (or part) is used
  // up, kError when a read fails (errno tells why).
  Result fill();
  // The bytes read and not yet handed out. They begin at a piece start;
  // the stretch after their last line feed is a whole piece only where it
  // is 81 bytes long, or once at_end(). They may be a window of the
  // mapped log: look at them, and skip, only inside look().
  const char* unread() const { return view_ + begin_; }
  std::size_t unread_size() const { return end_ - begin_; }
  bool at_end() const { return at_end_; }
  // Hands out the first `count` unread bytes, which end at a piece end.
  void skip(std::size_t count) {
    assert(count <= unread_size());
    if (count != 0) line_start_ = view_[begin_ + count - 1] == '\n';
    begin_ += count;
  }
  // Runs look(), which looks at the unread bytes: guarded while a window
  // is mapped. False (errno EIO) when the log was cut short under the
  // mapping, which is a read error. `look` is left by a jump then: it
  // must hold nothing that needs a destructor or a lock.
  template <typename Look>
  bool look(Look&& look) {
    if (!window_ || !window_->mapped()) {
      look();
      return true;
    }
    return dosfile::guarded_call(window_->data(), window_->size(), look);
  }
  // Whether the unread bytes begin a line (and not the rest of a long one).
  bool line_start() const { return line_start_; }

 private:
  // Room in front of the buffer's stretch for the unfinished piece of the
  // one before (fewer than 81 bytes), so that a stretch is read whole.
  static constexpr std::size_t kRoom = 128;
  // The bytes of the next stretch that the joint takes after an unfinished
  // piece: more than a piece, so that it holds a whole one.
  static constexpr std::size_t kJointTake = 256;
  // After this many windows in a row mapped in small pages, only one
  // window in so many is mapped to see how.
  static constexpr int kSmallWindowsInARow = 8;

  bool holds_whole_piece();
  // Reads (or maps) the next stretch behind the unread bytes.
  Result read_more();
  // Whether the stretch at next_read_ is looked at in place: the window
  // that holds it is mapped, mapping it first where that pays.
  bool in_window();
  bool map_window();
  Result look_in_window();
  // Moves the unread bytes to the joint; false when the look was cut short.
  bool keep_in_joint();
  Result read_stretch();
  bool get_buffer();
  // After a stretch: its end clipped to the part's, the file's 0x1A dropped.
  Result end_stretch(std::size_t first_new);
  // Ends the bytes read at the part's end, once it is among them.
  void clip_to_part_end(std::size_t first_new);
  void reset_to(off_t offset);
  // At the file's end: drops a 0x1A that ends it from the bytes read.
  void drop_end_of_file_byte();

  // view_[i] is the byte at file offset base_ + i: the buffer, the
  // window or the joint.
  const char* view_ = nullptr;
  std::unique_ptr<char[]> buffer_;  // kRoom + read_placement::kSlack + buffer_size_ bytes
  std::size_t buffer_size_ = kBufferSize;
  std::unique_ptr<dosfile::MappedWindow> window_;  // while the log is looked at in place
  off_t window_offset_ = 0;  // the file offset of the window mapped
  off_t read_until_ = 0;     // the stretch before this is read, not mapped: a window in small pages
  int small_windows_ = 0;    // windows in a row mapped in small pages
  off_t in_place_end_ = 0;    // looked at in place up to here: the last page is read
  // Also where the last page is read without a buffer: a page's worth.
  char joint_[kRoom + read_placement::kPage] = {};
  char piece_copy_[kPieceMax] = {};  // a piece handed out by next() from the window
  int fd_ = -1;
  off_t file_size_ = 0;
  off_t next_read_ = 0;    // file offset of the byte after the bytes read
  off_t base_ = 0;         // file offset that view_[0] stands for
  off_t part_start_ = 0;   // the part's first byte, a line start
  off_t part_to_ = -1;     // the part ends at the first line start at or after this; -1: at the file's end
  off_t part_end_ = -1;    // that line start, once found
  std::size_t begin_ = 0;  // first byte not yet handed out
  std::size_t end_ = 0;    // end of the bytes read (of the part)
  bool at_end_ = false;    // nothing after end_ belongs to the file or part
  bool line_start_ = true;  // unread() begins a line
  const char* piece_ = nullptr;
  std::size_t size_ = 0;
};

#if defined(VPL_TEST_HOOKS) && VPL_TEST_HOOKS
// Test hook: every reader looks at its log in place, whatever its size, in
// windows of `window_size` bytes (a power of two, at least a page), each
// window used however the kernel mapped it, or with `every_other_read`
// every other window read instead; 0 goes back to the usual choice.
void force_log_windows(std::size_t window_size, bool every_other_read);
// Test hook: with `read`, every reader reads its log through its buffer,
// whatever its size; false goes back to the usual choice.
void force_log_read(bool read);
#endif
