// Is a caller listed in the lock-out database? One call takes the
// database's change lock for reading, opens the database, locks it, searches
// the name, releases the lock and closes it again on every way out, so
// nothing stays open between calls. What goes wrong is said on the screen
// as it happens, in the order it happens.
//
// The question fails closed: every answer but "not listed" and "listed" is
// no answer, and vorplund then credits nobody. So the missing index and a
// file marked inconsistent, which once read as "not listed", are errors on
// the screen like any other.
#pragma once

#include <chrono>

#include "lock_out_answer.h"

namespace lockout_db {

// Asks about `name` (the caller's name, zero bytes after its end: the key
// is its first 31 bytes) in the database of the current directory, waiting
// at most `change_wait` for a change by `lockout` to finish.
Answer ask_listed(const char* name, std::chrono::milliseconds change_wait);

}  // namespace lockout_db
