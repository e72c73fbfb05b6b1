/*
 * Runs one keyed search and returns its outcome as a Lookup, which keeps the error that ended the
 * search apart from errors met while cleaning up.
 */
#include "look_up.h"

#include <cerrno>

#include "field_vector.h"
#include "file_names.h"
#include "recordbase.h"

namespace lockout_db {

namespace {

// Releases the read lock, then closes, noting either failure.
void unlock_and_close(cbase_t* base, Lookup& lookup) {
  if (rdlock(base, LK_UNLOCK) != 0) lookup.unlock_error = errno;
  if (cbclose(base) != 0) lookup.close_error = errno;
}

Lookup failed(Lookup::Failed call) { return {call, errno}; }

}  // namespace

Lookup look_up(const void* key) {
  cbase_t* base = cbopen(kDataFileName, "r", 1, fldv);
  if (base == nullptr) return failed(Lookup::Failed::kOpen);
  if (rdlock(base, LK_READ) != 0) {
    // Built before cbclose, whose own failure would overwrite the errno of the lock.
    Lookup lookup = failed(Lookup::Failed::kLock);
    if (cbclose(base) != 0) lookup.close_error = errno;
    return lookup;
  }
  const int found = cbkeysrch(base, 0, key);
  // -1 is a failure and 1 a listed name; any other result counts as not listed.
  Lookup lookup = found == -1 ? failed(Lookup::Failed::kSearch) : Lookup{Lookup::Failed::kNone, 0, found == 1};
  unlock_and_close(base, lookup);
  return lookup;
}

}  // namespace lockout_db
