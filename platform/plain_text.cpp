/*
 * Turns console output into plain text by editing a model of the current line and moving it to
 * out_ when the line ends or is committed. put() handles the control bytes and leaves characters
 * to put_char(). sent_ and sent_changed_ record how much of the line is already out, so that
 * append_pending() can send just the new tail or the whole line again.
 */
#include "plain_text.h"

#include "cp437.h"

namespace con_detail {

void PlainText::append_text(std::string& to, std::size_t from) const {
  if (form_ == Form::kAsPrinted) {
    to.append(line_, from, std::string::npos);
    return;
  }
  for (std::size_t i = from; i < line_.size(); ++i) {
    const auto byte = static_cast<unsigned char>(line_[i]);
    if (byte >= 0x20 && byte < 0x7F)
      to += line_[i];
    else
      to += cp437_utf8(byte);
  }
}

void PlainText::append_pending(std::string& to) const {
  if (sent_changed_) {
    // With "50%" committed and then rewritten as "60%", this sends "\r60%".
    to += '\r';
    append_text(to, 0);
  } else {
    append_text(to, sent_);
  }
}

void PlainText::end_line(const char* line_end) {
  append_pending(out_);
  out_ += form_ == Form::kLinux ? "\n" : line_end;
  line_.clear();
  sent_ = 0;
  sent_changed_ = false;
}

void PlainText::commit() {
  append_pending(out_);
  sent_ = line_.size();
  sent_changed_ = false;
}

void PlainText::finish() {
  if (!line_.empty()) end_line("\r\n");
}

void PlainText::move_to(int column, bool other_row) {
  if (other_row && !line_.empty()) end_line("\r\n");
  column_ = column > 0 ? static_cast<std::size_t>(column) : 0;
  after_cr_ = false;
  // Only a "\r" as the last cursor change makes the next character cut the line; after a move,
  // characters overwrite in place and the old tail stays.
  rewrite_pending_ = false;
}

void PlainText::clear() {
  if (!line_.empty()) end_line("\r\n");
  column_ = 0;
  after_cr_ = false;
  rewrite_pending_ = false;
}

// Text right after a "\r" rewrites the line, as on the screen: the rest of
// a longer old text goes.
void PlainText::cut_line() {
  rewrite_pending_ = false;
  if (column_ >= line_.size()) return;
  // The flag must be set before the cut: sent_ may then lie past the end of line_, and
  // append_pending() must not use it as an offset.
  if (column_ < sent_) sent_changed_ = true;
  line_.resize(column_);
}

void PlainText::put(unsigned char byte) {
  switch (byte) {
    case '\r':
      column_ = 0;
      after_cr_ = true;
      rewrite_pending_ = true;
      return;
    case '\n':
      // The column stays: a line feed alone goes down, not back.
      end_line(after_cr_ ? "\r\n" : "\n");
      after_cr_ = false;
      rewrite_pending_ = false;
      return;
    case '\a': return;  // a bell has nothing to show in a log
    case '\b':
      if (column_ > 0) --column_;
      after_cr_ = false;
      rewrite_pending_ = false;
      return;
    default: put_char(byte);
  }
}

void PlainText::put_char(unsigned char byte) {
  const char c = static_cast<char>(byte);
  after_cr_ = false;
  if (rewrite_pending_) cut_line();
  if (column_ < line_.size()) {
    if (column_ < sent_ && line_[column_] != c) sent_changed_ = true;
    line_[column_] = c;
  } else {
    // The cursor may stand beyond the text: at column 5 of an empty line, five spaces go in first.
    line_.append(column_ - line_.size(), ' ');
    line_ += c;
  }
  ++column_;
}

}  // namespace con_detail
