// Files the tool creates in the database directory, which another account
// (the one the BBS runs under, say) may be able to write.
//
// Such an account could plant a symbolic link, or a file of its own, under
// any name it can guess. So every file the tool makes there is created with
// O_CREAT | O_EXCL | O_NOFOLLOW under a name with a random part, written
// and chowned/chmodded only through the descriptor that created it, and
// never reopened through a link. An update's files share one random token:
//
//   VPLOKOUT.DAT.new-TOKEN   the new record file
//   VPLOKOUT.NDX.new-TOKEN   the new index
//   VPLOKOUT.DAT.upd-TOKEN   the marker, written last, once both are on disk
//
// and `repair` writes its copies of the old pair under
//
//   VPLOKOUT.DAT.bak-TOKEN, VPLOKOUT.NDX.bak-TOKEN
//
// before it moves them to VPLOKOUT.DAT.bak and VPLOKOUT.NDX.bak. Whether a
// leftover of a crash is finished is decided by its marker's contents,
// never by a name alone (any account can create a name); a name of one of
// these exact patterns without a genuine marker belongs to a change that
// never reached its point of no return, and is only ever unlinked.
#pragma once

#include <string>
#include <vector>

namespace lockout {

// A file this run created, open for writing.
struct CreatedFile {
  std::string name;
  int fd = -1;
};

// Names of one update's files for a given token.
struct UpdateNames {
  std::string token;
  std::string data;    // staged record file
  std::string index;   // staged index
  std::string marker;
};

UpdateNames update_names(const std::string& data_live, const std::string& index_live,
                         const std::string& token);

// Creates every name of `names` (the staged pair and the marker) for a fresh
// random token. Returns "" with `files` open for writing in the order data,
// index, marker, or why not (nothing is left behind then).
std::string create_update_files(const std::string& data_live, const std::string& index_live,
                                UpdateNames& names, std::vector<CreatedFile>& files);

// A fresh random token: 12 letters and digits.
std::string random_token();

// Creates `name` exclusively (no link followed, nothing overwritten) with
// mode 0600. Returns "" or "NAME: reason".
std::string create_exclusive(const std::string& name, CreatedFile& file);

// What the marker of an update holds.
std::string marker_text(const UpdateNames& names);

// Entries of the database's directory that look like a change's files (the
// patterns above, whatever their type), and the tokens whose markers are
// genuine: regular files holding exactly their marker text.
struct UpdateLeftovers {
  std::vector<std::string> entries;
  std::vector<std::string> marked_tokens;
};

std::string find_update_leftovers(const std::string& data_live, const std::string& index_live,
                                  UpdateLeftovers& leftovers);

// Removes a name; a name already gone is no failure. unlink never follows a
// link, so this is safe on whatever another account put there.
void remove_name(const std::string& name);

// remove_name that reports: "" when the name is gone, else "NAME: reason".
std::string remove_checked(const std::string& name);

}  // namespace lockout
