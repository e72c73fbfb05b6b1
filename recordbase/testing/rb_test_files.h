// Test support for the record-base library: the test kit's scratch
// directory made current for each test, files written byte by byte, and a
// check that every test leaves the block-file table as it found it (all
// entries free and all zero), closing whatever a failed test left open.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "blockfile/blockfile_internal.h"
#include "blockfile/rb_hooks.h"
#include "dosfile.h"
#include "scratch_test.h"

// Little-endian file images built field by field.
class FileImage {
 public:
  FileImage& u8(unsigned v) {
    bytes_.push_back(static_cast<char>(v & 0xff));
    return *this;
  }
  FileImage& u16(unsigned v) { return u8(v).u8(v >> 8); }
  FileImage& u32(uint32_t v) { return u16(v & 0xffff).u16(v >> 16); }
  FileImage& text(const std::string& s) {
    bytes_ += s;
    return *this;
  }
  FileImage& fill(size_t count, unsigned v) {
    bytes_.append(count, static_cast<char>(v));
    return *this;
  }
  // Pads or cuts the image to `length` bytes.
  FileImage& resize(size_t length) {
    bytes_.resize(length, '\0');
    return *this;
  }
  const std::string& bytes() const { return bytes_; }
  size_t size() const { return bytes_.size(); }

 private:
  std::string bytes_;
};

class RecordBaseTest : public vpltest::ScratchDirTest {
 protected:
  void SetUp() override {
    ScratchDirTest::SetUp();
    rb_hook_reset();
    dosfile::clear_faults();
  }

  void TearDown() override {
    rb_hook_reset();
    dosfile::clear_faults();
    release_left_behind(biob, "block-file", b_isopen, bclose);
    ScratchDirTest::TearDown();
  }

  // Fails the test for each entry of a layer's handle table that is not
  // all zero, closing it when open and clearing it, so that the next test
  // starts with a free table whatever this one left.
  template <typename Entry, size_t N, typename IsOpen, typename Close>
  static void release_left_behind(Entry (&table)[N], const char* layer, IsOpen is_open, Close close) {
    for (Entry& entry : table) {
      if (is_all_zero(&entry, sizeof entry)) continue;
      ADD_FAILURE() << layer << " entry " << (&entry - table) << " left behind";
      if (is_open(&entry)) close(&entry);
      entry = Entry{};
    }
  }

  // Closes a handle a test left open (it must close cleanly) and forgets it.
  template <typename Handle, typename Close>
  static void close_left_open(Handle*& handle, Close close) {
    if (handle != nullptr) {
      EXPECT_EQ(close(handle), 0);
    }
    handle = nullptr;
  }

  // A layer's table of N handles fills up: each `open` takes the first free
  // entry in table order, one more fails with `no_slot`, and the entry
  // `reused`, closed (and cleared) in between, is the next one taken.
  template <typename Entry, size_t N, typename Open, typename Close>
  static void expect_table_fills(Entry (&table)[N], Open open, Close close, int no_slot, size_t reused) {
    std::vector<Entry*> handles;
    for (size_t i = 0; i < N; ++i) {
      handles.push_back(open());
      ASSERT_EQ(handles.back(), &table[i]);
    }
    EXPECT_EQ(open(), nullptr);
    EXPECT_EQ(errno, no_slot);
    ASSERT_EQ(close(handles[reused]), 0);
    EXPECT_TRUE(is_all_zero(handles[reused], sizeof(Entry)));
    EXPECT_EQ(open(), handles[reused]);
    for (Entry* handle : handles) EXPECT_EQ(close(handle), 0);
  }

  static bool is_all_zero(const void* p, size_t size) {
    auto bytes = static_cast<const unsigned char*>(p);
    for (size_t i = 0; i < size; ++i)
      if (bytes[i] != 0) return false;
    return true;
  }

  static void write_file(const std::string& name, const FileImage& image) { vpltest::write_file(name, image.bytes()); }
  static void append_file(const std::string& name, const FileImage& image) {
    vpltest::append_file(name, image.bytes());
  }
  static void patch_file(const std::string& name, long offset, const FileImage& image) {
    vpltest::patch_file(name, offset, image.bytes());
  }
  static std::string read_file(const std::string& name) { return vpltest::read_file(name); }
};

// A lock type asked of a handle freshly opened with `type` ("r" or "r+"),
// and what every layer's lock call answers: a write lock on a read-only
// handle is refused with the layer's "not open for that" code, a number that
// is no lock type with EINVAL, and any other lock is taken. A taken read lock
// holds reads; a write lock holds reads and writes.
struct LockCase {
  enum Answer { kTaken, kNotOpen, kInvalid };
  const char* type;
  int ltype;
  Answer answer;
  bool holds_reads;
  bool holds_writes;

  // The errno the layer's lock call leaves, given its "not open" code.
  int error(int not_open) const { return answer == kTaken ? 0 : answer == kNotOpen ? not_open : EINVAL; }
};

inline constexpr LockCase kLockCases[] = {
    {"r", LK_READ, LockCase::kTaken, true, false},
    {"r", LK_READ_ALT, LockCase::kTaken, true, false},
    {"r", LK_WRITE, LockCase::kNotOpen, false, false},
    {"r", LK_WRITE_ALT, LockCase::kNotOpen, false, false},
    {"r", LK_UNLOCK, LockCase::kTaken, false, false},
    {"r+", LK_WRITE, LockCase::kTaken, true, true},
    {"r+", LK_WRITE_ALT, LockCase::kTaken, true, true},
    {"r+", LK_READ, LockCase::kTaken, true, false},
    {"r", 5, LockCase::kInvalid, false, false},
    {"r", 7, LockCase::kInvalid, false, false},
    {"r+", -1, LockCase::kInvalid, false, false},
};

// errno after a call that returned `rc`: the call's failure code, or 0 for
// a success (which must also have set errno to 0).
inline int error_of(int rc) { return rc == -1 ? errno : (errno == 0 ? 0 : 99999); }
inline int error_of(const void* handle) { return handle == nullptr ? errno : (errno == 0 ? 0 : 99999); }
