// What every fuzz target needs around the code under test: a private working
// directory (the programs find their files in the current directory) and a
// way to cut one fuzz input into the several inputs a run takes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fuzz_support {

// Parts of one input are separated by this; a seed is its parts joined with
// it. Chosen to be rare in the files the targets read.
inline constexpr char kSeparator[] = "@@@@";

// Exactly `count` parts: each but the last ends at the next separator, the
// last takes everything left (separators included). Missing parts are empty.
std::vector<std::string> split_input(const uint8_t* data, size_t size, size_t count);

// Splits one part into NUL-terminated strings (an argument vector's texts).
std::vector<std::string> split_strings(const std::string& part);

// For the life of one input: a fresh, empty directory of this process's own
// as the current directory. The directory is made once per process, emptied
// for every input and removed when the process ends; the directory the
// fuzzer was started in is current again afterwards, so that its relative
// corpus paths keep working.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

 private:
  int previous_dir_;
};

void write_file(const char* name, const std::string& bytes);
std::string read_file(const char* name);

// Aborts with the message when `holds` is false: a broken invariant is a
// finding like a crash.
void require(bool holds, const std::string& message);

}  // namespace fuzz_support
