// The callers log as a sequence of line pieces.
//
// The log is read through a large buffer, and cut into the pieces that a
// line read with room for 81 characters gives: a piece ends right after a
// line feed or after 81 bytes, whichever comes first, and the last piece of
// a file may end without a line feed. Memory use is two buffers at most,
// whatever the size of the log.
//
// Pieces are handed out one at a time (next), or the scan takes the bytes
// read so far and cuts them itself, a buffer at a time (fill, unread, skip).
// While it cuts them, the next stretch of the file can be read into a
// second buffer (read_ahead), for the fill after.
#pragma once

#include <cstddef>
#include <memory>

#include <sys/types.h>

class LogReader {
 public:
  static constexpr std::size_t kPieceMax = 81;
  static constexpr std::size_t kBufferSize = 1048576;

  enum class Result { kPiece, kEnd, kError };

  // Sets the reader up over an open descriptor. Fails (false, errno ENOMEM)
  // when the buffer cannot be allocated.
  bool attach(int fd);
  // Releases the buffer; the descriptor stays open.
  void detach();

  // Reads the next piece. On kPiece, piece() and size() show it until the
  // next call; kEnd means the file is used up; kError that a read failed
  // (errno tells why).
  Result next();
  const char* piece() const { return piece_; }
  std::size_t size() const { return size_; }

  // Makes sure that the unread bytes hold a whole piece, reading on when
  // they do not: kPiece when they do, kEnd when the file is used up, kError
  // when a read fails (errno tells why).
  Result fill();
  // The bytes read and not yet handed out. They begin at a piece start;
  // the stretch after their last line feed is a whole piece only where it
  // is 81 bytes long, or once at_end().
  const char* unread() const { return buffer_ + begin_; }
  std::size_t unread_size() const { return end_ - begin_; }
  bool at_end() const { return at_eof_; }
  // Hands out the first `count` unread bytes, which end at a piece end.
  void skip(std::size_t count) { begin_ += count; }

  // Reads the next stretch of the file into the second buffer, unless one
  // is read already or the file is used up; the unread bytes stay as they
  // are. The next fill that needs more bytes takes that stretch, and reports
  // its read error, if any, as its own.
  void read_ahead();

 private:
  // Room in front of each buffer's stretch for the unfinished piece of the
  // one before (fewer than 81 bytes), so that a stretch is read whole.
  static constexpr std::size_t kRoom = 128;
  static constexpr std::size_t kSpan = kRoom + kBufferSize;

  bool holds_whole_piece() const;
  char* other_buffer() const { return buffer_ == buffers_.get() ? buffers_.get() + kSpan : buffers_.get(); }
  // Puts the unread bytes in front of the stretch of `to`, whose bytes
  // then are the unread ones.
  void carry_unread_to(char* to, std::size_t stretch);

  std::unique_ptr<char[]> buffers_;  // two spans of kSpan bytes
  char* buffer_ = nullptr;           // the one being read from
  int fd_ = -1;
  std::size_t begin_ = 0;  // first byte not yet handed out
  std::size_t end_ = 0;    // end of the bytes read
  bool at_eof_ = false;
  // A stretch read ahead into the other buffer: its read's result and errno.
  bool ahead_ = false;
  ssize_t ahead_count_ = 0;
  int ahead_error_ = 0;
  const char* piece_ = nullptr;
  std::size_t size_ = 0;
};
