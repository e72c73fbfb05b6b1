// Keys from standard input, as the DOS keyboard call delivers them.
//
// Ordinary keys come as their byte; Enter as '\r' (a "\r\n" pair or a lone
// "\n" from a file counts once); Backspace (0x7F or 0x08) as 8. The escape
// sequences of the cursor and function keys come as 0 and then, on the next
// call, the DOS scan code. End of input counts as Enter, on every call, so a
// program reading keys from /dev/null never waits.
#pragma once

namespace con_detail {

class KeyReader {
 public:
  explicit KeyReader(int fd) : fd_(fd) {}
  int next();
  // True when next() would have to wait for input.
  bool would_block() const;
  // True once a read has met the end of input.
  bool ended() const { return ended_; }

 private:
  int read_byte(int timeout_ms);
  int escape_sequence();
  int csi_sequence();

  int fd_;
  int scan_code_ = -1;  // second half of an extended key
  int held_ = -1;       // a byte read ahead while looking for a sequence
  bool after_cr_ = false;
  bool ended_ = false;
};

// The DOS scan code of the key an escape sequence ends in ('A' of "\x1b[A"),
// with `number` the sequence's first parameter ("\x1b[3~": 3); 0 when the
// sequence names no key we know.
int scan_code(char final_byte, int number);

}  // namespace con_detail
