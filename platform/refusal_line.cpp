/*
 * Fetches dosfile's notes on a refused open or a dangling link and reports each one that is not
 * empty on a new line.
 */
#include "refusal_line.h"

#include <cerrno>
#include <string>

#include "console.h"
#include "dosfile.h"

namespace dosfile {

void say_refusal() {
  // Taken before the note is fetched, since building and printing it may change errno.
  const int saved = errno;
  const std::string note = refusal_note();
  if (!note.empty()) con::report("\r\n%s", note.c_str());
  errno = saved;
}

void say_dangling_link(const char* dos_path) {
  const int saved = errno;
  const std::string note = dangling_link_note(dos_path);
  if (!note.empty()) con::report("\r\n%s", note.c_str());
  errno = saved;
}

void say_why_not_opened(std::initializer_list<const char*> dos_paths) {
  say_refusal();
  for (const char* dos_path : dos_paths) say_dangling_link(dos_path);
}

}  // namespace dosfile
