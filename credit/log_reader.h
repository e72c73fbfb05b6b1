// The callers log as a sequence of line pieces.
//
// The log is read through one large buffer, and cut into the pieces that a
// line read with room for 81 characters gives: a piece ends right after a
// line feed or after 81 bytes, whichever comes first, and the last piece of
// a file may end without a line feed. Memory use is the buffer alone,
// whatever the size of the log.
#pragma once

#include <cstddef>
#include <memory>

class LogReader {
 public:
  static constexpr std::size_t kPieceMax = 81;
  static constexpr std::size_t kBufferSize = 256 * 1024;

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

 private:
  std::unique_ptr<char[]> buffer_;
  int fd_ = -1;
  std::size_t begin_ = 0;  // first byte not yet handed out
  std::size_t end_ = 0;    // end of the bytes read
  bool at_eof_ = false;
  const char* piece_ = nullptr;
  std::size_t size_ = 0;
};
