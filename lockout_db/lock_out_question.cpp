#include "lock_out_question.h"

#include <cerrno>
#include <string>

#include "change_lock.h"
#include "change_unfinished.h"
#include "console.h"
#include "dosfile.h"
#include "file_names.h"
#include "look_up.h"
#include "recordbase.h"
#include "refusal_line.h"
#include "seconds_text.h"

namespace lockout_db {

namespace {

// The database as messages name it. Finding the path may change errno: the
// messages take their error numbers from the look-up's record of them.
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

// The close that ended the look-up; a failed one is reported and gives 215.
std::int16_t closed_then(const Lookup& lookup, std::int16_t result) {
  if (lookup.close_error != 0) {
    con::cprintf("\r\nError %s closing %s", dosfile::error_text(lookup.close_error), database().c_str());
    return kNoAnswerClose;
  }
  return result;
}

// The release of the lock and the close; a failed release is reported with
// `unlock_message` and gives 214 (215 when the close failed as well).
std::int16_t unlocked_then_closed(const Lookup& lookup, const char* unlock_message, std::int16_t result) {
  if (lookup.unlock_error != 0) {
    con::cprintf(unlock_message, dosfile::error_text(lookup.unlock_error), database().c_str());
    return closed_then(lookup, kNoAnswerUnlock);
  }
  return closed_then(lookup, result);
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
  con::cprintf("\r\nError %s locking %s for reading", dosfile::error_text(errno), kChangeLockName);
  dosfile::say_refusal();
  return false;
}

// A database that could not be opened: 212, or 213 when a file is marked
// inconsistent by a change of `lockout`.
std::int16_t open_failed(int error) {
  con::cprintf("\r\nError %s in opening %s", dosfile::error_text(error), database().c_str());
  dosfile::say_why_not_opened({kDataFileName, kIndexFileName});
  if (!marked_unfinished(error)) return kNoAnswerOpen;
  say_change_unfinished();
  return kNoAnswerLock;
}

std::int16_t lock_failed(const Lookup& lookup) {
  if (damaged(lookup.error)) {
    say_damaged();
  } else {
    con::cprintf("\r\nError %s locking %s", dosfile::error_text(lookup.error), database().c_str());
    if (marked_unfinished(lookup.error)) say_change_unfinished();
  }
  return closed_then(lookup, kNoAnswerLock);
}

std::int16_t search_failed(const Lookup& lookup, const char* name) {
  if (damaged(lookup.error)) say_damaged();
  else con::cprintf("\r\nError %s Searching for %s", dosfile::error_text(lookup.error), name);
  return unlocked_then_closed(lookup, "\r\nError %s unlocking %s", kNoAnswerLock);
}

// What the look-up came to, said on the screen in the order it happened.
std::int16_t exit_code_of(const Lookup& lookup, const char* name) {
  switch (lookup.failed) {
    case Lookup::Failed::kOpen: return open_failed(lookup.error);
    case Lookup::Failed::kLock: return lock_failed(lookup);
    case Lookup::Failed::kSearch: return search_failed(lookup, name);
    case Lookup::Failed::kNone: break;
  }
  const std::int16_t answer = lookup.listed ? kListedCode : kNotListedCode;
  const std::int16_t result = unlocked_then_closed(lookup, "\r\nError %s unlocking record in %s", answer);
  // A listed caller stays locked out even when releasing the lock or closing
  // failed afterwards: the answer to the question was found.
  return answer == kListedCode ? answer : result;
}

std::int16_t exit_code_of_question(const char* name, std::chrono::milliseconds change_wait) {
  ChangeLock change_lock;
  if (!hold_change_lock(change_lock, change_wait)) return kNoAnswerLock;
  return exit_code_of(look_up(name), name);
}

}  // namespace

Answer ask_listed(const char* name, std::chrono::milliseconds change_wait) {
  const std::int16_t code = exit_code_of_question(name, change_wait);
  if (code == kNotListedCode) return {Answer::Kind::kNotListed, code};
  if (code == kListedCode) return {Answer::Kind::kListed, code};
  return {Answer::Kind::kNoAnswer, code};
}

}  // namespace lockout_db
