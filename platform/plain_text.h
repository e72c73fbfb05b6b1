// The plain-text view of console output, for standard output that is not a
// terminal (a batch log, a pipe) and for the memory console.
//
// The text goes out without escape sequences, one line at a time: the
// current line (since the last "\n") is held as a line model in which "\r"
// returns to its start and characters overwrite, and on "\n" its final
// content goes out followed by a line end. A progress counter rewritten in
// place tens of thousands of times thus leaves one line in the log, showing
// what the screen finally showed.
//
// Two forms: as printed (the memory console's transcript: the line ends as
// written, "\r\n" kept, bytes unchanged), and for Linux (standard output:
// LF line ends, and every byte outside printable ASCII shown as its CP437
// glyph in UTF-8, so that a control byte from a caller's name never reaches
// the reader's terminal raw).
#pragma once

#include <cstddef>
#include <string>

namespace con_detail {

class PlainText {
 public:
  enum class Form { kAsPrinted, kLinux };
  explicit PlainText(Form form = Form::kAsPrinted) : form_(form) {}

  // Console output: "\r", "\n", "\b" and the bell act, every other byte
  // is a character.
  void put(unsigned char byte);
  // Any byte as a character (text from outside the program); in the Linux
  // form a control byte goes out as its glyph.
  void put_char(unsigned char byte);
  void put_text(const char* text, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) put(static_cast<unsigned char>(text[i]));
  }
  // A cursor move: one to another row ends a line holding text (with
  // "\r\n"); the column (0-based) is taken either way.
  void move_to(int column, bool other_row);
  // A cleared screen ends a line holding text.
  void clear();
  // Sends out the current line as it stands, for a reader who must see it
  // now (before a key wait that would block, at exit). Should the line later
  // be rewritten where it was sent, the rewrite goes out as "\r" and the
  // whole line.
  void commit();
  // Ends the line being written, if it holds text: at exit, so that the
  // output ends with a line end.
  void finish();

  // Text sent out so far; the caller may drain it.
  std::string& output() { return out_; }
  // Appends what commit would send now.
  void append_pending(std::string& to) const;
  void reset() { *this = PlainText(form_); }

 private:
  void end_line(const char* line_end);
  void append_text(std::string& to, std::size_t from) const;
  void cut_line();

  Form form_;
  std::string out_;
  std::string line_;
  std::size_t column_ = 0;
  std::size_t sent_ = 0;        // leading bytes of line_ already in out_
  bool sent_changed_ = false;   // a byte among them was overwritten since
  bool after_cr_ = false;
  bool rewrite_pending_ = false;  // a "\r" was the last cursor change
};

}  // namespace con_detail
