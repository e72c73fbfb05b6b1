// Is the caller listed in the lock-out database? One call opens the
// database, locks it, searches the name, releases the lock and closes it
// again on every way out, so nothing stays open between calls.
#include <cerrno>

#include "console.h"
#include "dosfile.h"
#include "recordbase.h"
#include "vorplund.h"

namespace {

const char* error_text() { return dosfile::error_text(errno); }

// Closes the database; a failed close is reported and gives 215.
int16_t close_then(cbase_t* base, int16_t result) {
  if (cbclose(base) != 0) {
    con::cprintf("\r\nError %s closing VPLOKOUT.DAT", error_text());
    return 215;
  }
  return result;
}

// Releases the lock and closes; a failed release is reported with
// `unlock_message` and gives 214 (215 when the close fails as well).
int16_t unlock_then_close(cbase_t* base, const char* unlock_message, int16_t result) {
  if (rdlock(base, LK_UNLOCK) != 0) {
    con::cprintf(unlock_message, error_text());
    return close_then(base, 214);
  }
  return close_then(base, result);
}

}  // namespace

int16_t Vorplund::check_lock_out() {
  // Opened for writing and write-locked, though only read: both files must
  // be writable.
  cbase_t* base = cbopen("VPLOKOUT.DAT", "r+", 1, fldv);
  if (base == nullptr) {
    // A missing file (the index, say) is no database at all: say nothing.
    if (errno != ENOENT) con::cprintf("\r\nError %s in opening VPLOKOUT.DAT", error_text());
    return 212;
  }
  if (rdlock(base, LK_WRITE) != 0) {
    con::cprintf("\r\nError %s locking VPLOKOUT.DAT", error_text());
    return close_then(base, 213);
  }
  // The key is the first 31 bytes of the name, zero bytes after its end.
  const int found = cbkeysrch(base, 0, caller_name);
  if (found == -1) {
    con::cprintf("\r\nError %s Searching for %s", error_text(), caller_name);
    return unlock_then_close(base, "\r\nError %s unlocking VPLOKOUT.DAT", -1);
  }
  const int16_t result =
      unlock_then_close(base, "\r\nError %s unlocking record in VPLOKOUT.DAT", static_cast<int16_t>(found));
  // A listed caller stays locked out even when releasing the lock or closing
  // failed afterwards: the answer to the question was found.
  return found == 1 ? int16_t{1} : result;
}
