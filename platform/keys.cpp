#include "keys.h"

#include <cerrno>
#include <poll.h>
#include <unistd.h>

namespace con_detail {

namespace {

// How long the rest of an escape sequence may take to arrive from a
// terminal before the Escape key is taken alone.
constexpr int kSequenceWaitMs = 50;
constexpr int kEscape = 0x1B;

}  // namespace

int scan_code(char final_byte, int number) {
  switch (final_byte) {
    case 'A': return 72;  // Up
    case 'B': return 80;  // Down
    case 'C': return 77;  // Right
    case 'D': return 75;  // Left
    case 'H': return 71;  // Home
    case 'F': return 79;  // End
    case 'P': return 59;  // F1-F4
    case 'Q': return 60;
    case 'R': return 61;
    case 'S': return 62;
    case '~': break;
    default: return 0;
  }
  switch (number) {
    case 1: case 7: return 71;  // Home
    case 2: return 82;          // Insert
    case 3: return 83;          // Delete
    case 4: case 8: return 79;  // End
    case 5: return 73;          // Page Up
    case 6: return 81;          // Page Down
    case 15: return 63;         // F5-F10
    case 17: return 64;
    case 18: return 65;
    case 19: return 66;
    case 20: return 67;
    case 21: return 68;
    default: return 0;
  }
}

bool KeyReader::would_block() const {
  if (scan_code_ >= 0 || held_ >= 0 || ended_) return false;
  pollfd ready{fd_, POLLIN, 0};
  return poll(&ready, 1, 0) == 0;
}

// One byte, or -1 at end of input, on error, or when `timeout_ms` (>= 0)
// passes first.
int KeyReader::read_byte(int timeout_ms) {
  if (held_ >= 0) {
    const int byte = held_;
    held_ = -1;
    return byte;
  }
  if (ended_) return -1;
  if (timeout_ms >= 0) {
    pollfd ready{fd_, POLLIN, 0};
    if (poll(&ready, 1, timeout_ms) <= 0) return -1;
  }
  unsigned char byte;
  for (;;) {
    const ssize_t n = ::read(fd_, &byte, 1);
    if (n == 1) return byte;
    if (n < 0 && errno == EINTR) continue;
    ended_ = true;
    return -1;
  }
}

int KeyReader::csi_sequence() {
  int number = 0;
  for (int length = 0; length < 16; ++length) {
    const int byte = read_byte(kSequenceWaitMs);
    if (byte < 0) return 0;
    if (byte >= '0' && byte <= '9') {
      if (number < 1000) number = number * 10 + (byte - '0');
    } else if (byte == ';') {
      // Modifier parameters ("\x1b[1;5D") leave the key as it is.
    } else if (byte >= 0x40 && byte <= 0x7E) {
      return scan_code(static_cast<char>(byte), number);
    } else {
      return 0;
    }
  }
  return 0;
}

// After an Escape byte: the scan code of the sequence it starts, 0 for a
// sequence we do not know (the key is dropped), or -1 for the Escape key.
int KeyReader::escape_sequence() {
  const int byte = read_byte(kSequenceWaitMs);
  if (byte == '[') return csi_sequence();
  if (byte == 'O') {
    const int final_byte = read_byte(kSequenceWaitMs);
    return final_byte < 0 ? 0 : scan_code(static_cast<char>(final_byte), 0);
  }
  held_ = byte;  // the Escape key alone; the byte (if any) is the next key
  return -1;
}

int KeyReader::next() {
  if (scan_code_ >= 0) {
    const int code = scan_code_;
    scan_code_ = -1;
    return code;
  }
  for (;;) {
    const int byte = read_byte(-1);
    if (byte < 0) return '\r';
    const bool pair_end = after_cr_ && byte == '\n';
    after_cr_ = byte == '\r';
    if (pair_end) continue;
    if (byte == '\r' || byte == '\n') return '\r';
    if (byte == 0x7F || byte == 0x08) return 8;
    if (byte != kEscape) return byte;
    const int code = escape_sequence();
    if (code < 0) return kEscape;
    if (code > 0) {
      scan_code_ = code;
      return 0;
    }
  }
}

}  // namespace con_detail
