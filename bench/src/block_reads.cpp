/*
 * Loads the two file headers for their block sizes, then walks a trace line by line and turns the
 * bytes that each read returned into blocks. The geometry has to be read first, because
 * count_block_reads divides by the sizes it holds. The header sizes serve twice: as the amount to
 * load and as the mark of a header read in the trace.
 */
#include "block_reads.h"

#include <array>
#include <fstream>
#include <stdexcept>

#include "trace.h"

namespace bench {

namespace {

constexpr std::size_t kRecordHeader = 20;
constexpr std::size_t kIndexHeader = 30;

template <std::size_t N>
std::array<unsigned char, N> read_header(const std::string& path)
{
    std::array<unsigned char, N> h{};
    std::ifstream in(path, std::ios::binary);
    // A file shorter than N fails here too, so the callers can index all N bytes.
    if (!in.read(reinterpret_cast<char*>(h.data()), N))
        throw std::runtime_error("cannot read the header of " + path);
    return h;
}

template <std::size_t N>
std::uint32_t u16(const std::array<unsigned char, N>& h, std::size_t at)
{
    // Low byte first: 0x10 0x27 gives 0x2710, or 10000. The result is 32 bits wide so that u32 can
    // shift it by 16.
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
    if (path_ends_with(fd_path, "VPLOKOUT.DAT"))
        return File::Record;
    if (path_ends_with(fd_path, "VPLOKOUT.NDX"))
        return File::Index;
    return File::Other;
}

std::uint32_t blocks(long long bytes, std::uint32_t block_size)
{
    if (bytes <= 0 || block_size == 0)
        return 0;
    // Rounds up in 64 bits: 200 bytes in blocks of 128 give 327 / 128 = 2.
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
    // Order 0 is caught because order - 1 would wrap. Order 10 with keysize 25 gives 225 + 40 + 10
    // = 275.
    g.index_block = order == 0 ? 0 : (order - 1) * keysize + 4 * order + 10;
    g.height = u32(ndx, 26);
    return g;
}

BlockReads count_block_reads(std::istream& trace, const LockoutGeometry& geometry)
{
    BlockReads reads;
    std::string line;
    while (std::getline(trace, line)) {
        TraceCall call;
        if (!parse_trace_line(line, call) || (call.name != "read" && call.name != "pread64"))
            continue;
        File file = file_of(call.fd_path);
        if (file == File::Other)
            continue;
        std::size_t header = file == File::Record ? kRecordHeader : kIndexHeader;
        // Matched on the size asked for, not the size returned, so a short header read still
        // counts as one.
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
