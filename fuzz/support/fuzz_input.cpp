/*
 * Cuts one fuzz input into parts and strings, writes chosen parts out as files, and leaves the
 * directory handling to vpltest. Parts go by index, so the count given to split_input must be
 * above the highest part write_part_files is asked for; `at` throws otherwise. A ScratchDir has to
 * be alive before files are written, because they land in the current directory.
 */
#include "fuzz_input.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "files.h"

namespace fuzz_support {
namespace {

// Made on first use; static storage, so it is removed when the process ends.
const vpltest::TempDir& process_scratch() {
  static const vpltest::TempDir scratch;
  // The directory outlives a single input, so what the previous one left is cleared here.
  scratch.clear();
  return scratch;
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
  // Pads with empty parts: "a@@@@b" with a count of 3 gives "a", "b" and "".
  parts.resize(count);
  return parts;
}

std::vector<std::string> split_strings(const std::string& part) {
  std::vector<std::string> texts;
  size_t start = 0;
  while (start < part.size()) {
    size_t end = part.find('\0', start);
    if (end == std::string::npos) end = part.size();
    texts.push_back(part.substr(start, end - start));
    start = end + 1;
  }
  return texts;
}

void write_part_files(const std::vector<std::string>& parts, std::initializer_list<PartFile> files) {
  for (const PartFile& file : files) {
    const std::string& bytes = parts.at(file.part);
    if (!file.optional || !bytes.empty()) vpltest::write_file(file.name, bytes);
  }
}

ScratchDir::ScratchDir() : current_(process_scratch().path()) {}

void require(bool holds, const std::string& message) {
  if (holds) return;
  std::fprintf(stderr, "invariant broken: %s\n", message.c_str());
  std::abort();
}

}  // namespace fuzz_support
