// One look-up of a name in the lock-out database of the current directory,
// through the record base: open read-only, read lock, search the name
// field, unlock, close. Each call is made once, in that order, on every
// way out: what was opened is closed and what was locked is unlocked, so
// nothing stays open between look-ups. It says nothing; each program words
// what happened in its own way (vorplund on its screen, `lockout check` on
// standard error).
//
// Read access to both files is enough: the record base's locks take no
// lock of the operating system's, so a read lock brackets the search as
// well as a write lock would. The change lock is the caller's to hold.
#pragma once

namespace lockout_db {

struct Lookup {
  // The call that failed, ending the look-up early: kNone when the search
  // gave an answer.
  enum class Failed { kNone, kOpen, kLock, kSearch };
  Failed failed = Failed::kNone;
  int error = 0;         // errno of the call that failed
  bool listed = false;   // the search's answer, when nothing failed
  int unlock_error = 0;  // errno of a failed unlock; 0 when released or never locked
  int close_error = 0;   // errno of a failed close; 0 when closed or never opened
};

// Looks `key` up: the name field's 31 bytes (a name and zero bytes after
// its end).
Lookup look_up(const void* key);

}  // namespace lockout_db
