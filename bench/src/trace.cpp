/*
 * Picks the call name, descriptor path, requested count and result out of strace lines by
 * searching for punctuation, and collects the byte counts of successful writes to one file.
 * write_sizes passes each line through parse_trace_line, then filters by call name, result and
 * path.
 */
#include "trace.h"

namespace bench {

bool parse_trace_line(const std::string& line, TraceCall& call)
{
    std::size_t open = line.find('(');
    if (open == std::string::npos)
        return false;
    std::size_t before = line.find_last_of(" ]", open);
    std::size_t name_start = before == std::string::npos ? 0 : before + 1;
    // On a false return, call may already hold a name or path, so its fields count only after
    // true.
    call.name = line.substr(name_start, open - name_start);
    std::size_t lt = line.find('<', open);
    std::size_t gt = line.find(">,", open);
    if (lt == std::string::npos || gt == std::string::npos || lt > gt)
        return false;
    call.fd_path = line.substr(lt + 1, gt - lt - 1);
    // With -s 0 the buffer is printed as ""..., so the comma after it starts
    // the byte count.
    std::size_t quote = line.find('"', gt);
    // In `""..., 315, 3149685) = 315` this finds the comma after the dots; stoll then stops at the
    // next comma, so the file offset is ignored.
    std::size_t count_start = quote == std::string::npos ? std::string::npos : line.find(", ", quote);
    // A failed call still parses, with returned = -1; write_sizes drops it.
    std::size_t eq = line.rfind(") = ");
    if (count_start == std::string::npos || eq == std::string::npos)
        return false;
    try {
        call.asked = std::stoll(line.substr(count_start + 2));
        call.returned = std::stoll(line.substr(eq + 4));
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

bool path_ends_with(const std::string& path, const std::string& file_name)
{
    // The slash keeps old-sfusers.dat from matching sfusers.dat, and the strict size test makes
    // sure there is a character to check.
    return path.size() > file_name.size() && path.compare(path.size() - file_name.size(), file_name.size(), file_name) == 0 &&
           path[path.size() - file_name.size() - 1] == '/';
}

std::vector<long long> write_sizes(std::istream& trace, const std::string& file_name)
{
    std::vector<long long> sizes;
    std::string line;
    while (std::getline(trace, line)) {
        TraceCall call;
        if (parse_trace_line(line, call) && (call.name == "write" || call.name == "pwrite64") && call.returned >= 0 &&
            path_ends_with(call.fd_path, file_name))
            sizes.push_back(call.returned);
    }
    return sizes;
}

} // namespace bench
