#pragma once
// Generator of callers logs as the BBS host writes them: one block per call,
// "CALLER #n" followed by the name line and the lines of the call, CR LF at
// the end of every line.

#include <cstdint>
#include <string>

namespace bench {

struct CallersLogInfo {
    std::uint64_t bytes = 0;
    std::uint64_t lines = 0;
    std::uint32_t callers = 0;
    // The measured callers: kStartCallerName has the first block of the log
    // (number 1), kEndCallerName a block a few kilobytes before its end.
    std::uint32_t start_caller = 1;
    std::uint32_t end_caller = 0;
};

// kOneBlock: the first caller's block runs to the end of the log, the
// later calls written without their marker lines, so that the whole log is
// the block the credit run counts (a marker line ends the block before it).
enum class LogShape { kBlockPerCall, kOneBlock };

// Writes a log of at most target_bytes (and within one block of it) to path.
// The same target, seed and shape always give the same bytes.
CallersLogInfo write_callers_log(const std::string& path, std::uint64_t target_bytes, std::uint64_t seed,
                                 LogShape shape = LogShape::kBlockPerCall);

} // namespace bench
