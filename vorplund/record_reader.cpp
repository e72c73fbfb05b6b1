#include "record_reader.h"

#include <cassert>
#include <cerrno>
#include <cstring>
#include <new>

#include "dosfile.h"
#include "read_placement.h"

bool RecordReader::attach(int fd) {
  fd_ = fd;
  offset_ = 0;
  begin_ = end_ = 0;
  at_eof_ = false;
  looked_at_ = 0;
  window_from_ = -1;
  const off_t size = dosfile::size_of(fd);
  mapped_ = size > static_cast<off_t>(kReadSize);
  if (mapped_) {
    file_records_ = static_cast<std::size_t>(size) / user_record::kSize;
    return true;
  }
  buffer_.reset(new (std::nothrow) unsigned char[kRoom + read_placement::kSlack + kReadSize]);
  if (!buffer_) {
    errno = ENOMEM;
    return false;
  }
  // The file is at most one read long.
  read_placement::make_present(buffer_.get(), kRoom + read_placement::kSlack + static_cast<std::size_t>(size < 0 ? 0 : size));
  return true;
}

RecordReader::Found RecordReader::find(const char* name, std::size_t length, std::size_t most,
                                       unsigned char* record) {
  return mapped_ ? find_mapped(name, length, most, record) : find_read(name, length, most, record);
}

namespace {

// One guarded look through mapped records; nothing here needs a
// destructor (mapped_file.h).
struct MappedLook {
  const unsigned char* records;
  std::size_t from, to;  // records [from, to) are looked through
  const char* name;
  std::size_t length;
  unsigned char* copy;  // the found record goes here
  std::size_t found;    // its index, or `to` when none of them
};

// Each record's name is one load from a cache line of its own, 315 bytes
// after the one before; the processor's own prefetch stops at each 4 KiB
// page, so the look asks for the line this many records ahead.
constexpr std::size_t kLookAhead = 16;

void look_through(void* context) {
  auto& look = *static_cast<MappedLook*>(context);
  look.found = look.to;
  for (std::size_t i = look.from; i < look.to; ++i) {
    const unsigned char* record = look.records + i * user_record::kSize;
    if (i + kLookAhead < look.to) __builtin_prefetch(record + kLookAhead * user_record::kSize);
    if (user_record::name_is(record, look.name, look.length)) {
      std::memcpy(look.copy, record, user_record::kSize);
      look.found = i;
      return;
    }
  }
}

}  // namespace

bool RecordReader::map_window(std::size_t index) {
  const auto first_byte = static_cast<off_t>(index * user_record::kSize);
  const off_t from = first_byte - first_byte % static_cast<off_t>(kWindowStretch);
  if (from == window_from_) return true;
  // The window reaches to the end of the last record that begins in its
  // stretch, so that record is whole in it.
  const std::size_t file_bytes = file_records_ * user_record::kSize;
  const std::size_t to = static_cast<std::size_t>(from) + kWindowStretch + user_record::kSize - 1;
  if (!mapping_.map(fd_, from, (to < file_bytes ? to : file_bytes) - static_cast<std::size_t>(from))) {
    window_from_ = -1;
    return false;
  }
  window_from_ = from;
  return true;
}

RecordReader::Found RecordReader::find_mapped(const char* name, std::size_t length, std::size_t most,
                                              unsigned char* record) {
  if (looked_at_ == file_records_) return Found::kEnd;
  if (!map_window(looked_at_)) return Found::kError;
  // The records that begin in the window's stretch, of those not yet looked at.
  const std::size_t stretch_end = static_cast<std::size_t>(window_from_) + kWindowStretch;
  std::size_t past = (stretch_end + user_record::kSize - 1) / user_record::kSize;
  if (past > file_records_) past = file_records_;
  const std::size_t count = past - looked_at_ < most ? past - looked_at_ : most;
  const unsigned char* first =
      mapping_.data() + (looked_at_ * user_record::kSize - static_cast<std::size_t>(window_from_));
  MappedLook look{first, 0, count, name, length, record, count};
  if (!dosfile::guarded(mapping_, look_through, &look)) return Found::kError;
  if (look.found < count) {
    looked_at_ += look.found + 1;
    return Found::kYes;
  }
  looked_at_ += count;
  return Found::kNotYet;
}

RecordReader::Found RecordReader::find_read(const char* name, std::size_t length, std::size_t most,
                                            unsigned char* record) {
  for (std::size_t i = 0; i < most; ++i) {
    const unsigned char* next_record = nullptr;
    const int got = next(&next_record);
    if (got <= 0) return got == 0 ? Found::kEnd : Found::kError;
    ++looked_at_;
    if (user_record::name_is(next_record, name, length)) {
      std::memcpy(record, next_record, user_record::kSize);
      return Found::kYes;
    }
  }
  return Found::kNotYet;
}

int RecordReader::next(const unsigned char** record) {
  constexpr std::size_t kRecord = user_record::kSize;
  if (end_ - begin_ < kRecord) {
    // What is left of a record goes in front of the next read, which lands
    // with its file offset's page offset (read_placement.h).
    const std::size_t kept = end_ - begin_;
    const std::size_t to = read_placement::index_for(buffer_.get(), kRoom, offset_);
    // The part record fits the room in front of the read, and the read
    // ends inside the buffer: room, placement slack, one read.
    assert(kept < kRecord && kept <= kRoom && to >= kRoom && to < kRoom + read_placement::kSlack);
    std::memmove(buffer_.get() + to - kept, buffer_.get() + begin_, kept);
    begin_ = to - kept;
    end_ = to;
    // Reads may return less than asked; go on until a record is whole or
    // the file ends.
    while (!at_eof_ && end_ - begin_ < kRecord) {
      const ssize_t count = dosfile::read(fd_, buffer_.get() + end_, to + kReadSize - end_);
      if (count < 0) return -1;
      if (count == 0) at_eof_ = true;
      end_ += static_cast<std::size_t>(count);
      offset_ += count;
    }
    if (end_ - begin_ < kRecord) return 0;
  }
  *record = buffer_.get() + begin_;
  begin_ += kRecord;
  return 1;
}
