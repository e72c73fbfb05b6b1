// vorplund's exit codes, for the batch file that runs it: every step
// returns one of these, and the first step that fails ends the run with
// its code. The values are the documented ones and never change.
#pragma once

#include <cstdint>

#include "lock_out_answer.h"

namespace exit_code {

constexpr int16_t kDone = 0;       // also when nothing was credited
constexpr int16_t kLockedOut = lockout_db::kListedCode;  // the caller is in the lock-out database
constexpr int16_t kUsage = 99;     // no options: the usage screen

constexpr int16_t kWorkFileMissing = 201;
constexpr int16_t kWorkFileOpen = 202;
constexpr int16_t kWorkFileRead = 203;

constexpr int16_t kCallersLogOpen = 204;
constexpr int16_t kCallersLogSetUp = 205;  // cannot be set up for reading
constexpr int16_t kCallersLogRead = 206;

constexpr int16_t kUserFileOpen = 207;
constexpr int16_t kUserFileRead = 208;
constexpr int16_t kUserFileSeek = 209;
constexpr int16_t kUserFileWrite = 210;

// The statistics step's own failure: reported on the screen, but the run
// still ends with kDone, as the credits are already stored.
constexpr int16_t kStatsNotWritten = 211;

// VPLOKOUT.DAT exists but gave no answer; nothing credited.
constexpr int16_t kLockOutOpen = lockout_db::kNoAnswerOpen;
constexpr int16_t kLockOutLock = lockout_db::kNoAnswerLock;  // locking, a file marked inconsistent, the search, a held lock
constexpr int16_t kLockOutUnlock = lockout_db::kNoAnswerUnlock;
constexpr int16_t kLockOutClose = lockout_db::kNoAnswerClose;

// No record in the user file, or no block in the callers log.
constexpr int16_t kCallerNotFound = 216;
constexpr int16_t kOutOfMemory = 217;
// The caller's user record stayed locked by another program until the
// wait ran out; nothing was written.
constexpr int16_t kRecordLocked = 218;
// The work file could not be removed after it was read, so a later run
// would credit the same caller again; nothing was credited.
constexpr int16_t kWorkFileKept = 219;

}  // namespace exit_code
