#pragma once
// Reading the calls of an `strace -y -s 0` trace.

#include <istream>
#include <string>
#include <vector>

namespace bench {

// One traced call such as
//   4711  read(3</bbs/VPLOKOUT.NDX>, ""..., 92) = 92
//   4711  pwrite64(3</bbs/sfusers.dat>, ""..., 315, 3149685) = 315
struct TraceCall {
    std::string name;
    std::string fd_path; // the path strace prints for the descriptor
    long long asked = -1;
    long long returned = -1;
};

// False for lines that are no call on a descriptor with a path (signals,
// exits, calls without a buffer).
bool parse_trace_line(const std::string& line, TraceCall& call);

bool path_ends_with(const std::string& path, const std::string& file_name);

// Byte counts of the successful write and pwrite64 calls on the file.
std::vector<long long> write_sizes(std::istream& trace, const std::string& file_name);

} // namespace bench
