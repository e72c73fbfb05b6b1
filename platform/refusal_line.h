// The line that follows a failed open's message on the console when the
// link rule or the regular-file rule refused the file: the sysop learns
// which link of which account, or which device or pipe, stood in the way.
#pragma once

#include <initializer_list>

namespace dosfile {

// Prints "\r\n" and dosfile::refusal_note() when there is a note; nothing
// otherwise. errno is kept.
void say_refusal();
// Prints "\r\n" and dosfile::dangling_link_note(dos_path) when there is
// one, after a failed open's message; errno is kept.
void say_dangling_link(const char* dos_path);
// After a failed open's message: the refusal note, then the dangling-link
// note of each of `dos_paths`, the files the open needed. errno is kept.
void say_why_not_opened(std::initializer_list<const char*> dos_paths);

}  // namespace dosfile
