// What the tool tells its user: results and notices on standard output,
// trouble and waits on standard error, each line prefixed with the
// program's name.
//
// Standard output may be a full device or a closed pipe: every write to it
// is checked, and a run whose output did not arrive ends in trouble.
#pragma once

#include <string>

namespace lockout {

void say(const std::string& text);

// Writes `text` to standard output as it is.
void print(const std::string& text);

// A notice that must reach the user while the run goes on (why it waits),
// on standard error, so that it is seen when the results are redirected.
void notice(const std::string& text);

// Prints the message on standard error and returns kExitTrouble.
int trouble(const std::string& text);

// What a failed file call on `what` says: "<what>: <error's text>", and
// after it "; " and the link rule's note when the rule refused the file.
std::string failure_text(const std::string& what, int error);

// Flushes standard output. Returns "" or why some output was lost.
std::string output_fault();

}  // namespace lockout
