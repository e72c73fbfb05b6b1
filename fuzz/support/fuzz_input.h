// What every fuzz target needs around the code under test: a private working
// directory (the programs find their files in the current directory) and a
// way to cut one fuzz input into the several inputs a run takes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "scratch_dir.h"

namespace fuzz_support {

// Parts of one input are separated by this; a seed is its parts joined with
// it. Chosen to be rare in the files the targets read.
inline constexpr char kSeparator[] = "@@@@";

// Exactly `count` parts: each but the last ends at the next separator, the
// last takes everything left (separators included). Missing parts are empty.
std::vector<std::string> split_input(const uint8_t* data, size_t size, size_t count);

// Splits one part into NUL-terminated strings (an argument vector's texts).
std::vector<std::string> split_strings(const std::string& part);

// A file a target makes in the current directory from one part of its input.
// An optional file is not made when its part is empty, so that runs also
// meet the file missing.
struct PartFile {
  std::size_t part;
  const char* name;
  bool optional = false;
};

// Writes each of `files` from its part of `parts`.
void write_part_files(const std::vector<std::string>& parts, std::initializer_list<PartFile> files);

// For the life of one input: a fresh, empty directory of this process's own
// as the current directory. The directory is made once per process (the
// test kit's scratch directory), emptied for every input and removed when
// the process ends; the directory the fuzzer was started in is current
// again afterwards, so that its relative corpus paths keep working.
class ScratchDir {
 public:
  ScratchDir();

 private:
  vpltest::CurrentDir current_;
};

// Aborts with the message when `holds` is false: a broken invariant is a
// finding like a crash.
void require(bool holds, const std::string& message);

}  // namespace fuzz_support
