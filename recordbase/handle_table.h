// A layer's table of handles: a fixed array of entries, each free or open,
// that the layer's open hands out and its close gives back. Every layer keeps
// one; this holds the table logic they share and knows nothing of any layer.
// A free entry is all zero.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>

// True when entry is exactly the address of one of the table's entries.
template <typename Entry, size_t N>
bool rb_is_entry(const Entry (&table)[N], const Entry* entry) {
  // Addresses compared as integers: ordering pointers that may lie outside
  // the table is undefined.
  const auto addr = reinterpret_cast<uintptr_t>(entry);
  const auto first = reinterpret_cast<uintptr_t>(&table[0]);
  if (addr < first) return false;
  const uintptr_t distance = addr - first;
  return distance % sizeof(Entry) == 0 && distance / sizeof(Entry) < N;
}

// True when entry is an open entry of the table; otherwise sets errno to
// EINVAL for a pointer that is no entry, or to not_open for a free entry.
template <typename Entry, size_t N>
bool rb_check_open(const Entry (&table)[N], const Entry* entry, bool (*is_open)(const Entry*),
                   int not_open) {
  if (!rb_is_entry(table, entry)) {
    errno = EINVAL;
    return false;
  }
  if (!is_open(entry)) {
    errno = not_open;
    return false;
  }
  return true;
}

// The first free entry of the table, or null when every entry is open.
template <typename Entry, size_t N>
Entry* rb_free_entry(Entry (&table)[N], bool (*is_open)(const Entry*)) {
  for (Entry& entry : table)
    if (!is_open(&entry)) return &entry;
  return nullptr;
}

// Claims a free entry for an open of filename in the mode string type and
// marks it open with the mode's flags (mode_flags gives 0 for a string that
// is no mode). Null with errno set: to EINVAL when either string is null,
// else to no_slot when every entry is open, else to EINVAL when type is no
// mode: a full table is reported before a bad mode.
template <typename Entry, size_t N>
Entry* rb_claim_entry(Entry (&table)[N], bool (*is_open)(const Entry*), int no_slot,
                      uint16_t (*mode_flags)(const char*), const char* filename,
                      const char* type) {
  if (filename == nullptr || type == nullptr) {
    errno = EINVAL;
    return nullptr;
  }
  const uint16_t flags = mode_flags(type);
  Entry* entry = rb_free_entry(table, is_open);
  if (entry == nullptr) {
    errno = no_slot;
    return nullptr;
  }
  if (flags == 0) {
    errno = EINVAL;
    return nullptr;
  }
  entry->flags = flags;
  return entry;
}

// Ends an open that failed after claiming entry: release, when given, gives
// back what the open took from the layer below (memory, a lower handle),
// then the entry is free again. errno ends as error, not as whatever the
// release set. Returns null, the open's answer.
template <typename Entry>
Entry* rb_fail_open(Entry* entry, int error, void (*release)(Entry*) = nullptr) {
  if (release != nullptr) release(entry);
  *entry = Entry{};
  errno = error;
  return nullptr;
}
