// Is the caller listed in the lock-out database? One call takes the
// database's change lock for reading, opens the database, locks it, searches
// the name, releases the lock and closes it again on every way out, so
// nothing stays open between calls.
//
// The check fails closed: every result but 0 (not listed) and 1 (listed)
// means no answer could be had, and the run then credits nobody. So the
// missing index and a file marked inconsistent, which once read as "not
// listed", are errors on the screen like any other.
#include <cerrno>
#include <string>

#include "console.h"
#include "dosfile.h"
#include "exit_codes.h"
#include "lock_wait.h"
#include "refusal_line.h"
#include "change_lock.h"
#include "recordbase.h"
#include "run_files.h"
#include "vorplund.h"

namespace {

const char* error_text() { return dosfile::error_text(errno); }

// The database as messages name it. Taken after the error text: finding
// the path may change errno.
std::string database() { return dosfile::shown_path(run_files::kLockOutData); }

// What `lockout` leaves while it changes the database, or after it was
// stopped in the middle of a change.
void say_change_unfinished() {
  con::report("\r\nA change of the lock-out database is in progress or was interrupted;\r\nlockout recover finishes it");
}

bool marked_inconsistent(int error_number) {
  return error_number == LS_ECORRUPT || error_number == BT_ECORRUPT || error_number == CB_ECORRUPT;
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
  con::cprintf("\r\n%s is damaged: run lockout verify, then lockout repair",
               dosfile::shown_path(run_files::kLockOutIndex).c_str());
}

// Closes the database; a failed close is reported and gives 215.
int16_t close_then(cbase_t* base, int16_t result) {
  if (cbclose(base) != 0) {
    const char* error = error_text();
    con::cprintf("\r\nError %s closing %s", error, database().c_str());
    return exit_code::kLockOutClose;
  }
  return result;
}

// Releases the lock and closes; a failed release is reported with
// `unlock_message` and gives 214 (215 when the close fails as well).
int16_t unlock_then_close(cbase_t* base, const char* unlock_message, int16_t result) {
  if (rdlock(base, LK_UNLOCK) != 0) {
    const char* error = error_text();
    con::cprintf(unlock_message, error, database().c_str());
    return close_then(base, exit_code::kLockOutUnlock);
  }
  return close_then(base, result);
}

// Waits for a change by `lockout` to finish. False (with its message on the
// screen) when the lock could not be had.
bool hold_change_lock(lockout_db::ChangeLock& lock) {
  using Taken = lockout_db::ChangeLock::Taken;
  const std::chrono::milliseconds wait = lockout_change_wait();
  switch (lock.take_shared(run_files::kLockOutData, wait)) {
    case Taken::kHeld: return true;
    case Taken::kStillChanging:
      con::report("\r\n%s is still locked after %s s", database().c_str(), seconds_text(wait).c_str());
      say_change_unfinished();
      return false;
    case Taken::kFailed: break;
  }
  const char* error = error_text();
  con::cprintf("\r\nError %s locking %s for reading", error, lockout_db::kChangeLockName);
  dosfile::say_refusal();
  return false;
}

// Opens read-only: read access to both files is enough, and the record
// base's locks take no lock of the operating system's, so a read lock
// brackets the search as well as a write lock would.
cbase_t* open_database(int16_t& failure) {
  cbase_t* base = cbopen(run_files::kLockOutData, "r", 1, fldv);
  if (base != nullptr) return base;
  const int error = errno;
  con::cprintf("\r\nError %s in opening %s", dosfile::error_text(error), database().c_str());
  dosfile::say_refusal();
  dosfile::say_dangling_link(run_files::kLockOutData);
  dosfile::say_dangling_link(run_files::kLockOutIndex);
  failure = exit_code::kLockOutOpen;
  if (marked_inconsistent(error)) {
    say_change_unfinished();
    failure = exit_code::kLockOutLock;
  }
  return nullptr;
}

}  // namespace

int16_t Vorplund::check_lock_out() {
  lockout_db::ChangeLock change_lock;
  if (!hold_change_lock(change_lock)) return exit_code::kLockOutLock;
  int16_t failure = 0;
  cbase_t* base = open_database(failure);
  if (base == nullptr) return failure;
  if (rdlock(base, LK_READ) != 0) {
    const int error_number = errno;
    if (damaged(error_number)) {
      say_damaged();
    } else {
      con::cprintf("\r\nError %s locking %s", dosfile::error_text(error_number), database().c_str());
      if (marked_inconsistent(error_number)) say_change_unfinished();
    }
    return close_then(base, exit_code::kLockOutLock);
  }
  // The key is the first 31 bytes of the name, zero bytes after its end.
  const int found = cbkeysrch(base, 0, caller_name);
  if (found == -1) {
    if (damaged(errno)) say_damaged();
    else con::cprintf("\r\nError %s Searching for %s", error_text(), caller_name);
    return unlock_then_close(base, "\r\nError %s unlocking %s", exit_code::kLockOutLock);
  }
  const int16_t answer = found == 1 ? exit_code::kLockedOut : exit_code::kDone;
  const int16_t result = unlock_then_close(base, "\r\nError %s unlocking record in %s", answer);
  // A listed caller stays locked out even when releasing the lock or closing
  // failed afterwards: the answer to the question was found.
  return answer == exit_code::kLockedOut ? answer : result;
}
