#include "block_reads.h"

#include <array>
#include <fstream>
#include <stdexcept>

namespace bench {

namespace {

constexpr std::size_t kRecordHeader = 20;
constexpr std::size_t kIndexHeader = 30;

template <std::size_t N>
std::array<unsigned char, N> read_header(const std::string& path)
{
    std::array<unsigned char, N> h{};
    std::ifstream in(path, std::ios::binary);
    if (!in.read(reinterpret_cast<char*>(h.data()), N))
        throw std::runtime_error("cannot read the header of " + path);
    return h;
}

template <std::size_t N>
std::uint32_t u16(const std::array<unsigned char, N>& h, std::size_t at)
{
    return h[at] | static_cast<std::uint32_t>(h[at + 1]) << 8;
}

template <std::size_t N>
std::uint32_t u32(const std::array<unsigned char, N>& h, std::size_t at)
{
    return u16(h, at) | u16(h, at + 2) << 16;
}

enum class File { Other, Record, Index };

File file_of(const std::string& fd_path)
{
    auto ends_with = [&](const char* suffix) {
        std::string s(suffix);
        return fd_path.size() >= s.size() && fd_path.compare(fd_path.size() - s.size(), s.size(), s) == 0;
    };
    if (ends_with("VPLOKOUT.DAT"))
        return File::Record;
    if (ends_with("VPLOKOUT.NDX"))
        return File::Index;
    return File::Other;
}

// One traced call: "[pid N ]read(3</dir/VPLOKOUT.NDX>, ""..., 92) = 92".
struct Call {
    std::string name;
    std::string fd_path;
    long long asked = -1;
    long long returned = -1;
};

bool parse_call(const std::string& line, Call& call)
{
    std::size_t open = line.find('(');
    if (open == std::string::npos)
        return false;
    std::size_t name_start = line.find_last_of(" ]", open);
    call.name = line.substr(name_start == std::string::npos ? 0 : name_start + 1, open - (name_start == std::string::npos ? 0 : name_start + 1));
    std::size_t lt = line.find('<', open);
    std::size_t gt = line.find(">,", open);
    if (lt == std::string::npos || gt == std::string::npos || lt > gt)
        return false;
    call.fd_path = line.substr(lt + 1, gt - lt - 1);
    // The buffer is printed as ""... with -s 0, so commas after it separate
    // the count (and for pread64 the offset).
    std::size_t count_start = line.find(", ", line.find("\"", gt));
    std::size_t eq = line.rfind(") = ");
    if (count_start == std::string::npos || eq == std::string::npos)
        return false;
    call.asked = std::stoll(line.substr(count_start + 2));
    call.returned = std::stoll(line.substr(eq + 4));
    return true;
}

std::uint32_t blocks(long long bytes, std::uint32_t block_size)
{
    if (bytes <= 0 || block_size == 0)
        return 0;
    return static_cast<std::uint32_t>((static_cast<unsigned long long>(bytes) + block_size - 1) / block_size);
}

} // namespace

LockoutGeometry read_lockout_geometry(const std::string& dir)
{
    auto rec = read_header<kRecordHeader>(dir + "/VPLOKOUT.DAT");
    auto ndx = read_header<kIndexHeader>(dir + "/VPLOKOUT.NDX");
    LockoutGeometry g;
    g.record_block = u16(rec, 4) + 8;
    std::uint32_t order = u16(ndx, 4);
    std::uint32_t keysize = u16(ndx, 6);
    g.index_block = order == 0 ? 0 : (order - 1) * keysize + 4 * order + 10;
    g.height = u32(ndx, 26);
    return g;
}

BlockReads count_block_reads(std::istream& trace, const LockoutGeometry& geometry)
{
    BlockReads reads;
    std::string line;
    while (std::getline(trace, line)) {
        Call call;
        if (!parse_call(line, call) || (call.name != "read" && call.name != "pread64"))
            continue;
        File file = file_of(call.fd_path);
        if (file == File::Other)
            continue;
        std::size_t header = file == File::Record ? kRecordHeader : kIndexHeader;
        if (call.asked == static_cast<long long>(header)) {
            ++reads.header_reads;
            continue;
        }
        if (file == File::Record)
            reads.record_blocks += blocks(call.returned, geometry.record_block);
        else
            reads.index_blocks += blocks(call.returned, geometry.index_block);
    }
    return reads;
}

} // namespace bench
