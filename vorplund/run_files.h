// The names of the files a run works on, in the current directory. Each is
// found in any letter case, as the host's DOS names are; the case-twin
// check looks at these same names, so a file is refused under exactly the
// name its step opens.
#pragma once

#include "file_names.h"

namespace run_files {

constexpr const char* kWorkFile = "vorplund.tmp";
constexpr const char* kCallersLog = "callers.log";
constexpr const char* kUserFile = "sfusers.dat";
constexpr const char* kLockOutData = lockout_db::kDataFileName;
constexpr const char* kLockOutIndex = lockout_db::kIndexFileName;

}  // namespace run_files
