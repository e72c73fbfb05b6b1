// The commands that only read the database. They hold the shared directory
// lock, so no other run of the tool replaces the files under them, and need
// no write access to the files.
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "commands.h"
#include "database_files.h"
#include "directory_lock.h"
#include "library_view.h"
#include "look_up.h"
#include "replace.h"
#include "report.h"
#include "staged_files.h"
#include "structure.h"

namespace lockout {
namespace {

// Locks, then names and finds the database or says why not: through its
// links, as vorplund's check finds it.
std::string prepare(DatabaseLock& lock, DatabaseNames& names) {
  if (std::string why = lock.take(false); !why.empty()) return why;
  bool data_exists = false;
  if (std::string why = reach_for_reading(names, data_exists); !why.empty()) return why;
  return data_exists ? "" : no_database_text();
}

// A fault of a database that an interrupted update of this tool left marked
// inconsistent says how to finish that update; a marked database without
// such an update can only be rebuilt.
std::string with_recovery_hint(const std::string& fault, const DatabaseNames& names) {
  UpdateLeftovers found;
  if (find_update_leftovers(names.data.live, names.index.live, found).empty() && !found.marked_tokens.empty())
    return fault + " (an update by lockout was interrupted; lockout recover finishes it)";
  if (fault.find("marked inconsistent") != std::string::npos)
    return fault + " (no interrupted update is left to finish; lockout repair rebuilds the database)";
  return fault;
}

// A name followed by anything but zero bytes can never equal a caller's
// name, which vorplund always pads with zero bytes.
std::string unmatchable_name(const DatabaseContents& contents) {
  for (std::size_t i = 0; i < contents.entries.size(); ++i) {
    const NameKey& name = contents.entries[i].name;
    const auto end = std::find(name.begin(), name.end(), std::uint8_t{0});
    if (std::any_of(end, name.end(), [](std::uint8_t b) { return b != 0; }))
      return std::string(kIndexFileName) + ": key " + std::to_string(i + 1) + " " + quoted_key(name.data()) +
             " has bytes after the end of its name, so no caller can match it";
  }
  return "";
}

// Searches every name through the library, as vorplund would: each must be
// found, on the record of the smallest position among equal names (the
// first of them in key order).
std::string library_finds_all(const DatabaseContents& contents, LibraryView& view) {
  for (std::size_t i = 0; i < contents.entries.size(); ++i) {
    const IndexEntry& entry = contents.entries[i];
    if (i > 0 && contents.entries[i - 1].name == entry.name) continue;
    std::uint32_t position = 0;
    const int found = view.search(entry.name, position);
    const std::string name = quoted_key(entry.name.data());
    if (found < 0) return "searching " + name + " failed: " + library_error_text(errno);
    if (found == 0 || position != entry.position)
      return "the record base's search does not find " + name + " at record " +
             std::to_string(entry.position);
  }
  return "";
}

// The open or the lock of a look-up that failed, worded as LibraryView's.
std::string library_failure(const lockout_db::Lookup& lookup) {
  if (lookup.failed == lockout_db::Lookup::Failed::kOpen) return library_call_failed("open", lookup.error);
  if (lookup.failed == lockout_db::Lookup::Failed::kLock) return library_call_failed("lock", lookup.error);
  return "";
}

// The release that ended a look-up, when it failed: the unlock's failure
// first, as LibraryView::close gives it.
std::string release_failure(const lockout_db::Lookup& lookup) {
  if (lookup.unlock_error != 0) return library_call_failed("unlock", lookup.unlock_error);
  if (lookup.close_error != 0) return library_call_failed("close", lookup.close_error);
  return "";
}

}  // namespace

int command_list(const Operands&) {
  DatabaseLock lock;
  DatabaseNames names;
  if (std::string why = prepare(lock, names); !why.empty()) return trouble(why);
  LibraryView view;
  if (std::string why = view.open(); !why.empty()) return trouble(with_recovery_hint(why, names));
  Bytes data, index;
  DatabaseContents contents;
  if (std::string why = read_database(names, data, index); !why.empty()) return trouble(why);
  if (std::string why = check_structure(data, index, contents); !why.empty())
    return trouble(why + " (lockout verify)");
  const bool on_terminal = ::isatty(STDOUT_FILENO) == 1;
  std::string out;
  for (const IndexEntry& entry : contents.entries) {
    out += listed_name(key_name(entry.name.data()), on_terminal);
    out += '\n';
  }
  print(out);
  if (std::string why = view.close(); !why.empty()) return trouble(why);
  return kExitOk;
}

int command_check(const Operands& operands) {
  const std::string& name = operands[0];
  if (std::string why = name_fault(name); !why.empty()) return trouble(quoted_name(name) + ": " + why);
  DatabaseLock lock;
  DatabaseNames names;
  if (std::string why = prepare(lock, names); !why.empty()) return trouble(why);
  // The look-up vorplund's check makes, worded as this tool words a reply.
  const lockout_db::Lookup lookup = lockout_db::look_up(name_key(name).data());
  if (std::string why = library_failure(lookup); !why.empty()) return trouble(with_recovery_hint(why, names));
  if (std::string why = release_failure(lookup); !why.empty()) return trouble(why);
  if (lookup.failed == lockout_db::Lookup::Failed::kSearch)
    return trouble("searching " + quoted_name(name) + " failed: " + library_error_text(lookup.error));
  say(quoted_name(name) + (lookup.listed ? " is listed" : " is not listed"));
  return lookup.listed ? kExitOk : kExitNo;
}

int command_verify(const Operands&) {
  DatabaseLock lock;
  DatabaseNames names;
  if (std::string why = prepare(lock, names); !why.empty()) return trouble(why);
  Bytes data, index;
  if (std::string why = read_database(names, data, index); !why.empty()) return trouble(why);
  DatabaseContents contents;
  std::string fault = check_structure(data, index, contents);
  if (fault.empty()) fault = check_completeness(data, index, contents);
  if (fault.empty()) fault = unmatchable_name(contents);
  if (fault.empty()) fault = interrupted_leftover(names);
  LibraryView view;
  if (fault.empty()) fault = view.open();
  if (fault.empty()) fault = library_finds_all(contents, view);
  if (fault.empty()) fault = view.close();
  // Every finding is a whole sentence, and so is what verify says of it.
  if (!fault.empty()) {
    say("fault: " + with_recovery_hint(fault, names) + ".");
    return kExitNo;
  }
  say("sound: " + std::to_string(contents.entries.size()) + " names are listed in " +
      std::to_string(contents.record_count) + " records of " + std::to_string(contents.recsize) +
      " bytes, and the index has order " + std::to_string(contents.order) + " and height " +
      std::to_string(contents.height) + ".");
  return kExitOk;
}

}  // namespace lockout
