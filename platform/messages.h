// The errors and warnings among the console's text, kept apart from the
// screen.
//
// A message is console text that begins, after its line ends, with "Error"
// or "Warning" (the programs write their own errors and warnings so), or
// text written with con::report (the fixed texts that begin otherwise,
// such as "Unable To Read ..."). The console hands each one here whole.
// Once mirroring is on, each message also goes to standard error as one
// plain line "<program>: <message>", so a logoff event that sends the
// screen to /dev/null, or cron mail, still has it. The run keeps its
// messages as console text (CP437 bytes, its line ends one blank), so that
// the screen can show them again; what leaves the screen as plain text
// turns their bytes into glyphs once, there.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace con_detail {

// True when `text` is a message by its beginning.
bool is_message_text(const char* text);

class Messages {
 public:
  // Mirrors every message from now on to standard error, unless standard
  // error is the file that standard output, where the screen goes, is
  // already (the screen's own terminal, or "2>&1" into one log).
  void mirror_to_stderr(const char* program);
  // One message, as the console formatted it: kept as one line of console
  // text, mirrored as one plain line.
  void add(const std::string& text);
  const std::vector<std::string>& all() const { return kept_; }

 private:
  std::string program_;
  bool mirror_ = false;
  std::vector<std::string> kept_;
};

// The message `text` as one line of console text: line ends between its
// lines become one blank, those around it go, every other byte stays.
std::string one_line(const std::string& text);
// That line with every byte outside printable ASCII its CP437 glyph in UTF-8.
std::string plain_message(const std::string& text);

}  // namespace con_detail
