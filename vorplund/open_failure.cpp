/*
 * Reports a failed open from errno, saved first and put back because the printing in between may
 * change it.
 */
#include "open_failure.h"

#include <cerrno>

#include "console.h"
#include "dosfile.h"
#include "refusal_line.h"

int16_t open_failed(const char* dos_path, int16_t code) {
  const int error = errno;
  con::cprintf("\r\nError: %s: In Opening %s!", dosfile::error_text(error), dosfile::shown_path(dos_path).c_str());
  errno = error;
  dosfile::say_why_not_opened({dos_path});
  return code;
}
