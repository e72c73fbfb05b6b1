/*
 * Collects output in a 1 MiB buffer and hands it to the system in large writes. An open descriptor
 * marks a file not yet committed, and the destructor then deletes the partial file, so a writer
 * must end with commit() and take no put() after it.
 */
#include "file_writer.h"


#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>

namespace bench {

namespace {

constexpr std::size_t kBufferSize = 1 << 20;

[[noreturn]] void fail(const std::string& what, const std::string& path)
{
    throw std::runtime_error(what + " " + path + ": " + std::strerror(errno));
}

} // namespace

FileWriter::FileWriter(std::string path)
    : path_(std::move(path)), part_path_(path_ + ".part"), buffer_(kBufferSize)
{
    fd_ = ::open(part_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd_ < 0)
        fail("cannot create", part_path_);
}

FileWriter::~FileWriter()
{
    if (fd_ >= 0) {
        ::close(fd_);
        ::unlink(part_path_.c_str());
    }
}

void FileWriter::put(std::string_view text)
{
    while (!text.empty()) {
        if (used_ == buffer_.size())
            flush();
        // Text longer than the free room is split: 2.5 MiB put into an empty buffer causes two
        // flushes and leaves 0.5 MiB waiting.
        std::size_t n = std::min(text.size(), buffer_.size() - used_);
        std::memcpy(buffer_.data() + used_, text.data(), n);
        used_ += n;
        text.remove_prefix(n);
    }
}

void FileWriter::put(char c)
{
    if (used_ == buffer_.size())
        flush();
    buffer_[used_++] = c;
}

void FileWriter::flush()
{
    std::size_t done = 0;
    while (done < used_) {
        ssize_t n = ::write(fd_, buffer_.data() + done, used_ - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            fail("cannot write", part_path_);
        }
        // write may take fewer bytes than asked, so the rest is offered again.
        done += static_cast<std::size_t>(n);
    }
    flushed_ += used_;
    used_ = 0;
}

void FileWriter::commit()
{
    flush();
    if (::close(fd_) != 0) {
        // Cleared before the throw so that the destructor does not close it a second time.
        fd_ = -1;
        fail("cannot close", part_path_);
    }
    fd_ = -1;
    if (std::rename(part_path_.c_str(), path_.c_str()) != 0)
        fail("cannot rename into place", path_);
}

} // namespace bench
