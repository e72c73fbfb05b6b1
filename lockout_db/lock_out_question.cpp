#include "lock_out_question.h"

#include <cerrno>
#include <string>

#include "change_lock.h"
#include "change_unfinished.h"
#include "console.h"
#include "dosfile.h"
#include "field_vector.h"
#include "file_names.h"
#include "recordbase.h"
#include "refusal_line.h"
#include "seconds_text.h"

namespace lockout_db {

namespace {

const char* error_text() { return dosfile::error_text(errno); }

// The database as messages name it. Taken after the error text: finding
// the path may change errno.
std::string database() { return dosfile::shown_path(kDataFileName); }

// What `lockout` leaves while it changes the database, or after it was
// stopped in the middle of a change.
void say_change_unfinished() {
  con::report("\r\nA change of the lock-out database is in progress or was interrupted;\r\nlockout recover finishes it");
}

// The record base's ways of saying that the files do not check out where
// the search went: a malformed or misplaced node, a tree of another height,
// a link past the end of a file, a key whose record holds another name.
bool damaged(int error_number) {
  return error_number == BT_EDAMAGED || error_number == BT_EINTERNAL || error_number == CB_EDAMAGED ||
         error_number == CB_EINTERNAL || error_number == B_EEOF;
}

// Damage is no answer: the caller may be listed where the index no longer
// says so. `lockout verify` names the fault and `lockout repair` rebuilds
// the database from what is still readable.
void say_damaged() {
  con::cprintf("\r\n%s is damaged: run lockout verify, then lockout repair", dosfile::shown_path(kIndexFileName).c_str());
}

// Closes the database; a failed close is reported and gives 215.
std::int16_t close_then(cbase_t* base, std::int16_t result) {
  if (cbclose(base) != 0) {
    const char* error = error_text();
    con::cprintf("\r\nError %s closing %s", error, database().c_str());
    return kNoAnswerClose;
  }
  return result;
}

// Releases the lock and closes; a failed release is reported with
// `unlock_message` and gives 214 (215 when the close fails as well).
std::int16_t unlock_then_close(cbase_t* base, const char* unlock_message, std::int16_t result) {
  if (rdlock(base, LK_UNLOCK) != 0) {
    const char* error = error_text();
    con::cprintf(unlock_message, error, database().c_str());
    return close_then(base, kNoAnswerUnlock);
  }
  return close_then(base, result);
}

// Waits for a change by `lockout` to finish. False (with its message on the
// screen) when the lock could not be had.
bool hold_change_lock(ChangeLock& lock, std::chrono::milliseconds wait) {
  switch (lock.take_shared(kDataFileName, wait)) {
    case ChangeLock::Taken::kHeld: return true;
    case ChangeLock::Taken::kStillChanging:
      con::report("\r\n%s is still locked after %s s", database().c_str(), seconds_text(wait).c_str());
      say_change_unfinished();
      return false;
    case ChangeLock::Taken::kFailed: break;
  }
  const char* error = error_text();
  con::cprintf("\r\nError %s locking %s for reading", error, kChangeLockName);
  dosfile::say_refusal();
  return false;
}

// Opens read-only: read access to both files is enough, and the record
// base's locks take no lock of the operating system's, so a read lock
// brackets the search as well as a write lock would.
cbase_t* open_database(std::int16_t& failure) {
  cbase_t* base = cbopen(kDataFileName, "r", 1, fldv);
  if (base != nullptr) return base;
  const int error = errno;
  con::cprintf("\r\nError %s in opening %s", dosfile::error_text(error), database().c_str());
  dosfile::say_refusal();
  dosfile::say_dangling_link(kDataFileName);
  dosfile::say_dangling_link(kIndexFileName);
  failure = kNoAnswerOpen;
  if (marked_unfinished(error)) {
    say_change_unfinished();
    failure = kNoAnswerLock;
  }
  return nullptr;
}

// The search, from the open database to its close.
std::int16_t search(cbase_t* base, const char* name) {
  if (rdlock(base, LK_READ) != 0) {
    const int error_number = errno;
    if (damaged(error_number)) {
      say_damaged();
    } else {
      con::cprintf("\r\nError %s locking %s", dosfile::error_text(error_number), database().c_str());
      if (marked_unfinished(error_number)) say_change_unfinished();
    }
    return close_then(base, kNoAnswerLock);
  }
  const int found = cbkeysrch(base, 0, name);
  if (found == -1) {
    if (damaged(errno)) say_damaged();
    else con::cprintf("\r\nError %s Searching for %s", error_text(), name);
    return unlock_then_close(base, "\r\nError %s unlocking %s", kNoAnswerLock);
  }
  const std::int16_t answer = found == 1 ? kListedCode : kNotListedCode;
  const std::int16_t result = unlock_then_close(base, "\r\nError %s unlocking record in %s", answer);
  // A listed caller stays locked out even when releasing the lock or closing
  // failed afterwards: the answer to the question was found.
  return answer == kListedCode ? answer : result;
}

std::int16_t exit_code_of_question(const char* name, std::chrono::milliseconds change_wait) {
  ChangeLock change_lock;
  if (!hold_change_lock(change_lock, change_wait)) return kNoAnswerLock;
  std::int16_t failure = 0;
  cbase_t* base = open_database(failure);
  if (base == nullptr) return failure;
  return search(base, name);
}

}  // namespace

Answer ask_listed(const char* name, std::chrono::milliseconds change_wait) {
  const std::int16_t code = exit_code_of_question(name, change_wait);
  if (code == kNotListedCode) return {Answer::Kind::kNotListed, code};
  if (code == kListedCode) return {Answer::Kind::kListed, code};
  return {Answer::Kind::kNoAnswer, code};
}

}  // namespace lockout_db
