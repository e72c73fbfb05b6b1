// Exit codes of the checks that keep a run safe when several nodes of a BBS
// and the host itself work on the same files at once.
#pragma once

#include <cstdint>

namespace exit_code {

// The caller's user record stayed locked by another program until the
// wait ran out; nothing was written.
constexpr int16_t kRecordLocked = 218;
// The work file could not be removed after it was read, so a later run
// would credit the same caller again; nothing was credited.
constexpr int16_t kWorkFileKept = 219;

}  // namespace exit_code
