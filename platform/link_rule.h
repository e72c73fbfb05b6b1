// Which symbolic links a program follows: the one rule under which every
// file of the three programs is opened.
//
// A program run as root beside a BBS works in directories that other
// accounts may write (the BBS's own account, a node's). A link planted there
// must not lead a run to a file outside: a link is followed only when it
// belongs to root or to the account running the program (its effective id),
// and that holds for every link on the way, those of the directories as
// well as the file's own. A path is walked one name at a time from a
// directory descriptor, each name looked at without following it, so that
// nothing can be swapped in between a look at a link and its use.
#pragma once

#include <string>
#include <sys/types.h>

namespace link_rule {

// Opens the native path `path` as open(2) does with `flags` (O_PATH for a
// descriptor that only locates the file), under the rule. O_CREAT creates
// the file only where no entry has the name (O_EXCL|O_NOFOLLOW), never
// through a link: a link to a missing file gives ENOENT. O_EXCL fails with
// EEXIST on any entry, a link included. A link of another account fails
// with EACCES, and refusal_note() names the link and its owner.
int open(const std::string& path, int flags, mode_t permissions = 0);

// The directory that holds the last name of `path`, opened (O_PATH) under
// the rule, and that name, for calls that act on the name itself (unlink,
// rename). fd is -1 with errno set when the directory cannot be reached.
struct Parent {
  int fd = -1;
  std::string name;
};
Parent open_parent(const std::string& path);

// The real path (absolute, without links) of the file `path` names under
// the rule; "" with errno when it names nothing the rule lets it reach.
std::string real_path(const std::string& path);

// The real directory (absolute, without links) of the file `path` names
// under the rule, or of the directory that holds its last name when there
// is nothing by that name; "" with errno when neither can be reached.
std::string real_directory(const std::string& path);

// Why the last open under the rule on this thread was refused, for the
// message after the failed open's own: "" when it was not refused, else
// for example "/srv/bbs/3.BBS is a link of account bbs (uid 1001); only
// links of root and of this account are followed".
std::string refusal_note();
// Replaces the note: for the platform's own refusals (a file that is no
// regular file where one is written).
void set_refusal_note(std::string note);

}  // namespace link_rule
