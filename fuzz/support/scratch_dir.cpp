/*
 * Gives each fuzz input an empty working directory and cuts the input into parts and strings. The
 * first ScratchDir makes the directory and registers its removal at exit; later ones reuse the
 * path kept in `scratch`. Failures to enter, leave or write go through require, which aborts.
 */
#include "scratch_dir.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <fcntl.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace fuzz_support {
namespace {

std::string scratch;

void remove_scratch() {
  // The error_code overload reports a failed removal without throwing out of an exit handler.
  std::error_code ec;
  if (!scratch.empty()) fs::remove_all(scratch, ec);
}

}  // namespace

std::vector<std::string> split_input(const uint8_t* data, size_t size, size_t count) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const size_t separator_size = std::strlen(kSeparator);
  std::vector<std::string> parts;
  size_t start = 0;
  while (parts.size() + 1 < count) {
    const size_t end = input.find(kSeparator, start);
    if (end == std::string::npos) break;
    parts.push_back(input.substr(start, end - start));
    start = end + separator_size;
  }
  parts.push_back(start <= input.size() ? input.substr(start) : std::string());
  parts.resize(count);
  return parts;
}

std::vector<std::string> split_strings(const std::string& part) {
  std::vector<std::string> texts;
  size_t start = 0;
  // A last string without a NUL still counts, while a trailing NUL adds no empty one.
  while (start < part.size()) {
    size_t end = part.find('\0', start);
    if (end == std::string::npos) end = part.size();
    texts.push_back(part.substr(start, end - start));
    start = end + 1;
  }
  return texts;
}

ScratchDir::ScratchDir() : previous_dir_(::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
  require(previous_dir_ >= 0, "cannot open the current directory");
  if (scratch.empty()) {
    // mkdtemp fills in the X's in place, so this string holds the real path afterwards.
    std::string pattern = (fs::temp_directory_path() / "vpl-fuzz-XXXXXX").string();
    require(mkdtemp(pattern.data()) != nullptr, "cannot create a scratch directory");
    scratch = pattern;
    std::atexit(remove_scratch);
  }
  require(chdir(scratch.c_str()) == 0, "cannot enter the scratch directory");
  // Emptied on entry, so an input's files stay until the next input or the end of the process.
  for (const auto& entry : fs::directory_iterator(scratch)) fs::remove_all(entry.path());
}

ScratchDir::~ScratchDir() {
  require(fchdir(previous_dir_) == 0, "cannot return to the starting directory");
  ::close(previous_dir_);
}

void write_file(const char* name, const std::string& bytes) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  require(out.good(), std::string("cannot write ") + name);
}

std::string read_file(const char* name) {
  // A file that cannot be opened reads as an empty string.
  std::ifstream in(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void require(bool holds, const std::string& message) {
  if (holds) return;
  std::fprintf(stderr, "invariant broken: %s\n", message.c_str());
  std::abort();
}

}  // namespace fuzz_support
