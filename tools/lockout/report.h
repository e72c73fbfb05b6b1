// What the tool tells its user: results and notices on standard output,
// trouble on standard error, each line prefixed with the program's name.
#pragma once

#include <string>

namespace lockout {

void say(const std::string& text);

// Prints the message on standard error and returns kExitTrouble.
int trouble(const std::string& text);

}  // namespace lockout
