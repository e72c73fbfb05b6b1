// Case-insensitive name lookup shared by the file and service stand-ins.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform_detail {

// True when the two names are equal ignoring ASCII letter case (DOS folds
// only A-Z; other bytes compare exactly).
bool same_name_ignoring_case(std::string_view a, std::string_view b);

// The entries of the native directory `dir` ("" meaning the current
// directory) equal to `name` ignoring case, in byte order: more than one
// are names for one file that DOS could not tell apart.
std::vector<std::string> entries_like(const std::string& dir, const std::string& name);
// The same for several names from one listing of `dir`: element i holds
// the entries like names[i].
std::vector<std::vector<std::string>> entries_like(const std::string& dir, const std::vector<std::string>& names);

// The spelling under which `name` is found in the native directory `dir`
// ("" meaning the current directory): `name` itself when it exists as
// written, else the first entry in byte order equal to it ignoring case,
// else `name` unchanged (so that a create uses the name as written).
std::string entry_in(const std::string& dir, const std::string& name);

// What the lstat of a name as written found, when that lstat decided the
// name (it exists as written, or no entry is like it): `looked` false when
// the name came from a listing or was taken without a look ("", ".", "..").
struct WrittenNameSeen {
  bool looked = false;
  int error = 0;  // 0, or the lstat's errno
  unsigned mode = 0;
};

// entry_in, and what its lstat of the name as written found.
std::string entry_in(const std::string& dir, const std::string& name, WrittenNameSeen& seen);

// Joins a native directory and a name with exactly one '/' between them.
std::string join(const std::string& dir, const std::string& name);

// The directories of the PATH variable in their order, without its empty
// entries (those name the current directory, which each caller treats in
// its own way).
std::vector<std::string> search_dirs();

}  // namespace platform_detail
