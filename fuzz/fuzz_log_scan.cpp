// The callers-log scan where it crosses its read buffer's end.
//
// The scan reads the log a large buffer at a time and cuts lines out of the
// buffer in place, so a line, the caller's marker or the name line may lie
// across the end of one buffer and the start of the next. A fuzz input is
// far smaller than the buffer, so the scan is run twice: on the log as given
// and on the same log after filler lines that carry it across the buffer's
// end at a place the input chooses. Lines before the caller's marker never
// count, so both runs must end alike: same result, name and counts. The
// log as given is also scanned split into 2 to 16 parts on as many threads
// (the number chosen by the input), and looked at in place in windows of a
// page, which must give what one pass gives.
//
// Input: arguments (NUL-separated) @@@@ caller number (4 bytes,
// little-endian) @@@@ shift (2 bytes) @@@@ callers.log.
#include <cstring>
#include <string>
#include <vector>

#include "argv.h"
#include "console.h"
#include "log_reader.h"
#include "parallel_scan.h"
#include "files.h"
#include "fuzz_input.h"
#include "vorplund.h"

using fuzz_support::require;

namespace {

struct Scan {
  int result;
  std::string name;
  int32_t public_count, private_count;
};

int32_t little_endian(const std::string& bytes) {
  uint32_t value = 0;
  for (size_t i = 0; i < 4 && i < bytes.size(); ++i) value |= uint32_t{static_cast<unsigned char>(bytes[i])} << (8 * i);
  return static_cast<int32_t>(value);
}

// Whole lines of filler, none of them a marker, ending `before` bytes
// short of the read buffer's end.
std::string filler(size_t before) {
  const size_t size = LogReader::kBufferSize - before;
  std::string lines;
  while (size - lines.size() > 81) lines += std::string(79, 'x') + "\r\n";
  const size_t last = size - lines.size();
  lines += std::string(last - 1, 'y') + "\n";
  return lines;
}

std::string describe(const Scan& s) {
  return std::to_string(s.result) + " '" + s.name + "' " + std::to_string(s.public_count) + "/" +
         std::to_string(s.private_count);
}

bool same(const Scan& one, const Scan& other) {
  return one.result == other.result && one.name == other.name && one.public_count == other.public_count &&
         one.private_count == other.private_count;
}

Scan scan(const std::vector<std::string>& arguments, int32_t caller_number, const std::string& log) {
  vpltest::write_file("callers.log", log);
  vpltest::Argv argv(arguments);
  con::use_memory_console("");
  Vorplund v(parse_options(argv.argc(), argv.dos_argv()));
  const CallersLogResult scanned = v.Read_Caller_File(caller_number);
  const CallerMessages& counted = scanned.messages;
  return {scanned.exit_code, counted.caller_name, counted.public_count, counted.private_count};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto parts = fuzz_support::split_input(data, size, 4);
  const fuzz_support::ScratchDir scratch;
  std::vector<std::string> arguments = fuzz_support::split_strings(parts[0]);
  arguments.insert(arguments.begin(), "vorplund");
  const int32_t caller_number = little_endian(parts[1]);
  size_t shift = 0;
  for (size_t i = 0; i < 2 && i < parts[2].size(); ++i) shift |= size_t{static_cast<unsigned char>(parts[2][i])} << (8 * i);
  // From the start of the log up to a little past its end.
  shift %= parts[3].size() + 100;

  const Scan plain = scan(arguments, caller_number, parts[3]);
  // A small log is looked at in place, mapped whole: read, it gives the same.
  force_log_read(true);
  const Scan read = scan(arguments, caller_number, parts[3]);
  force_log_read(false);
  require(same(plain, read), "the scan read gave " + describe(read) + " for " + describe(plain));
  force_scan_parts(2 + static_cast<int>(shift % 15));
  const Scan in_parts = scan(arguments, caller_number, parts[3]);
  force_scan_parts(0);
  require(same(plain, in_parts), "the scan in " + std::to_string(2 + shift % 15) + " parts gave " +
                                     describe(in_parts) + " for " + describe(plain));
  // Looked at in place in windows of a page, every other window read or
  // none, in one pass or in parts.
  force_log_windows(4096, shift % 2 == 1);
  force_scan_parts(1 + static_cast<int>(shift % 3));
  const Scan in_place = scan(arguments, caller_number, parts[3]);
  force_log_windows(0, false);
  force_scan_parts(0);
  require(same(plain, in_place), "the scan in place gave " + describe(in_place) + " for " + describe(plain));
  const Scan carried = scan(arguments, caller_number, filler(shift) + parts[3]);
  require(plain.result == carried.result, "result " + std::to_string(plain.result) + " became " +
                                              std::to_string(carried.result) + " across the buffer's end");
  require(plain.name == carried.name, "name '" + plain.name + "' became '" + carried.name + "'");
  require(plain.public_count == carried.public_count && plain.private_count == carried.private_count,
          "counts " + std::to_string(plain.public_count) + "/" + std::to_string(plain.private_count) + " became " +
              std::to_string(carried.public_count) + "/" + std::to_string(carried.private_count));
  return 0;
}
