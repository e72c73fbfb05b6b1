/*
 * Writes, patches and reads whole files in binary, so that test data keeps its exact bytes, CR LF
 * included. The writers and make_dir throw with the text of errno when they see a failure;
 * read_file and file_exists answer through their results instead.
 */
#include "files.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace vpltest {

namespace {

[[noreturn]] void fail(const std::string& what) { throw std::runtime_error(what + ": " + std::strerror(errno)); }

void write_with(const std::string& path, const std::string& content, std::ios::openmode mode) {
  std::ofstream out(path, std::ios::binary | mode);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  if (!out) fail("write " + path);
}

}  // namespace

void write_file(const std::string& path, const std::string& content) { write_with(path, content, std::ios::trunc); }

void append_file(const std::string& path, const std::string& content) { write_with(path, content, std::ios::app); }

void patch_file(const std::string& path, long offset, const std::string& content) {
  // Opening for input and output without truncation keeps the bytes around the patch. It also
  // needs the file to exist, so a missing one ends in the throw below.
  std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
  f.seekp(offset);
  f.write(content.data(), static_cast<std::streamsize>(content.size()));
  if (!f) fail("patch " + path);
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool file_exists(const std::string& path) {
  struct stat st;
  // lstat looks at the link itself, so a symbolic link whose target is gone still counts as
  // existing.
  return ::lstat(path.c_str(), &st) == 0;
}

void make_dir(const std::string& path) {
  if (::mkdir(path.c_str(), 0777) != 0) fail("mkdir " + path);
}

std::string bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out.push_back(static_cast<char>(v));
  return out;
}

std::string shown_path(const std::string& name, const std::string& dir) {
  // canonical throws when the directory does not exist; the name is appended unresolved, so the
  // file itself may be missing.
  const std::filesystem::path base = dir.empty() ? std::filesystem::current_path() : std::filesystem::canonical(dir);
  return (base / name).string();
}

}  // namespace vpltest
