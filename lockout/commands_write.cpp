// The commands that change the database. Each one works under the exclusive
// directory lock, first finishes or discards what an interrupted update
// left, and writes a new database only when something changed.
#include <cerrno>
#include <cstdlib>
#include <functional>

#include "commands.h"
#include "database.h"
#include "directory_lock.h"
#include "name_list.h"
#include "replace.h"
#include "report.h"

namespace lockout {
namespace {

// Takes the lock and clears up after an interrupted update. Live files that
// are links are refused first: the lock file lies where the data file's
// link leads, and is created there when missing.
std::string prepare(DatabaseLock& lock, const DatabaseNames& names) {
  if (std::string why = live_files_fault(names); !why.empty()) return why;
  if (std::string why = lock.take(true); !why.empty()) return why;
  Leftover leftover;
  if (std::string why = recover_interrupted(names, leftover); !why.empty()) return why;
  if (leftover == Leftover::kFinished) say("finished an update that was interrupted");
  return "";
}

std::string write_database(const DatabaseNames& names, const Database& database) {
  KeyedFiles files;
  if (std::string why = database.build(files); !why.empty()) return why;
  return replace_database(names, files);
}

// Loads the database, lets `change` work on it, and writes it back when
// `change` reports a change.
using Change = std::function<bool(Database&)>;

int change_database(const Change& change) {
  DatabaseLock lock;
  const DatabaseNames names = database_names();
  if (std::string why = prepare(lock, names); !why.empty()) return trouble(why);
  if (!file_exists(names.data.live)) return trouble(no_database_text());
  Database database;
  if (std::string why = Database::load(names, database); !why.empty())
    return trouble(why + "; nothing was changed (lockout verify)");
  if (!change(database)) return kExitOk;
  if (std::string why = write_database(names, database); !why.empty()) return trouble(why);
  return kExitOk;
}

// The keys of names given on the command line; refuses them all when one is
// not a valid name.
std::string keys_of(const Operands& names, std::vector<NameKey>& keys) {
  for (const std::string& name : names) {
    if (std::string why = name_fault(name); !why.empty()) return quoted_name(name) + ": " + why;
    keys.push_back(name_key(name));
  }
  return "";
}

// Says each name of `names` whose entry of `changed` is false, followed by
// `unchanged_text`; true when any entry is true, i.e. there is something to
// write.
bool report_unchanged(const Operands& names, const std::vector<bool>& changed,
                      const char* unchanged_text) {
  bool any = false;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (!changed[i]) say(quoted_name(names[i]) + unchanged_text);
    any = any || changed[i];
  }
  return any;
}

// "1 name was" / "2 names were".
std::string names_were(std::size_t count) {
  return std::to_string(count) + (count == 1 ? " name was" : " names were");
}

bool marked_inconsistent(const DatabaseNames& names) {
  for (const FileNames* file : {&names.data, &names.index}) {
    std::uint16_t bits = 0;
    if (read_status_bits(file->live, file->status_offset, bits) && (bits & kInconsistentBit)) return true;
  }
  return false;
}

bool parse_number(const std::string& text, long& number) {
  char* end = nullptr;
  errno = 0;
  number = std::strtol(text.c_str(), &end, 10);
  return !text.empty() && *end == '\0' && errno == 0;
}

}  // namespace

int command_create(const Operands& operands) {
  long order = kDefaultOrder;
  if (!operands.empty()) {
    if (operands.size() != 2 || operands[0] != "--order" || !parse_number(operands[1], order))
      return trouble("usage: lockout create [--order N]");
    if (std::string why = order_fault(order); !why.empty()) return trouble(why);
  }
  DatabaseLock lock;
  const DatabaseNames names = database_names();
  if (std::string why = prepare(lock, names); !why.empty()) return trouble(why);
  for (const FileNames* file : {&names.data, &names.index})
    if (file_exists(file->live)) return trouble(file->live + " already exists; nothing was changed");
  if (std::string why = write_database(names, Database(static_cast<std::int16_t>(order)));
      !why.empty())
    return trouble(why);
  return kExitOk;
}

int command_add(const Operands& operands) {
  std::vector<NameKey> keys;
  if (std::string why = keys_of(operands, keys); !why.empty()) return trouble(why);
  return change_database([&](Database& database) {
    return report_unchanged(operands, database.add(keys), " is already listed");
  });
}

int command_remove(const Operands& operands) {
  std::vector<NameKey> keys;
  if (std::string why = keys_of(operands, keys); !why.empty()) return trouble(why);
  return change_database([&](Database& database) {
    return report_unchanged(operands, database.remove(keys), " is not listed");
  });
}

int command_import(const Operands& operands) {
  ListRules rules;
  if (operands.size() == 2) {
    if (operands[0] != "--keep-blanks") return trouble("usage: lockout import [--keep-blanks] FILE");
    rules.keep_blanks = true;
  }
  const std::string& path = operands.back();
  const std::string source = path == "-" ? "standard input" : path;
  // The whole list is read before the lock is taken, so a slow pipe never
  // holds up other runs.
  std::vector<NameKey> keys;
  if (std::string why = read_name_list(path, source, rules, keys); !why.empty())
    return trouble(why + "; nothing was imported");
  // The count is said once the names are in place: a failed write says why
  // instead, and nothing was imported then.
  std::string report;
  const int code = change_database([&](Database& database) {
    const std::size_t given = keys.size();
    const std::size_t count = database.import(keys);
    const std::size_t distinct = keys.size();
    // The list is not needed for the new files: its memory goes first.
    std::vector<NameKey>().swap(keys);
    report = "imported " + std::to_string(count) + (count == 1 ? " name" : " names") + " from " + source;
    if (count < distinct) report += "; " + names_were(distinct - count) + " already listed";
    if (distinct < given) report += "; " + names_were(given - distinct) + " given again within the list";
    return count > 0;
  });
  if (code == kExitOk && !report.empty()) say(report);
  return code;
}

int command_recover(const Operands&) {
  DatabaseLock lock;
  const DatabaseNames names = database_names();
  if (std::string why = live_files_fault(names); !why.empty()) return trouble(why);
  if (std::string why = lock.take(true); !why.empty()) return trouble(why);
  Leftover leftover;
  if (std::string why = recover_interrupted(names, leftover); !why.empty()) return trouble(why);
  switch (leftover) {
    case Leftover::kNone:
      if (marked_inconsistent(names))
        return trouble("no interrupted update to finish, but the database is marked inconsistent; "
                       "lockout repair rebuilds it");
      say("no interrupted update to finish");
      break;
    case Leftover::kFinished: say("finished an update that was interrupted"); break;
    case Leftover::kDiscarded:
      say("discarded the files of an update that had not got far; the database is as it was");
      break;
  }
  return kExitOk;
}

}  // namespace lockout
