#pragma once
// Buffered writer for generated data files.
//
// Data goes to "<path>.part" and is renamed over <path> only by commit(), so
// an interrupted generator never leaves a truncated file that a later run
// would take for a finished one.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace bench {

class FileWriter {
public:
    explicit FileWriter(std::string path);
    ~FileWriter();
    FileWriter(const FileWriter&) = delete;
    FileWriter& operator=(const FileWriter&) = delete;

    void put(std::string_view text);
    void put(char c);

    // Bytes written so far, buffered ones included.
    std::uint64_t size() const { return flushed_ + used_; }

    // Flushes, closes and renames the file into place. Throws on failure.
    void commit();

private:
    void flush();

    std::string path_;
    std::string part_path_;
    int fd_ = -1;
    std::vector<char> buffer_;
    std::size_t used_ = 0;
    std::uint64_t flushed_ = 0;
};

} // namespace bench
