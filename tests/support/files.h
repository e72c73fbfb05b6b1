// Whole-file helpers for the tests; the path is a native path.
#pragma once

#include <initializer_list>
#include <string>

namespace vpltest {

// write_file creates or truncates; read_file returns an empty string for a
// missing file (use file_exists to tell the two apart).
void write_file(const std::string& path, const std::string& bytes);
void append_file(const std::string& path, const std::string& bytes);
// Overwrites bytes in place, as another program sharing the file would.
void patch_file(const std::string& path, long offset, const std::string& bytes);
std::string read_file(const std::string& path);
bool file_exists(const std::string& path);
void make_dir(const std::string& path);

// How the programs name a file of the directory `dir` (the current one when
// empty) in their messages: its absolute, resolved path.
std::string shown_path(const std::string& name, const std::string& dir = "");

// A string from explicit byte values, for binary fixtures.
std::string bytes(std::initializer_list<int> values);

}  // namespace vpltest
