/*
 * Writes prefixed messages through C stdio.
 */
#include "report.h"

#include <cstdio>

#include "command_line.h"

namespace lockout {

void say(const std::string& text) { std::printf("lockout: %s\n", text.c_str()); }

int trouble(const std::string& text) {
  // Flushes earlier notices so they come ahead of this error.
  std::fflush(stdout);
  std::fprintf(stderr, "lockout: %s\n", text.c_str());
  return kExitTrouble;
}

}  // namespace lockout
