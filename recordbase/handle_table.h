// A layer's table of handles: a fixed array of entries, each free or open,
// that the layer's open hands out and its close gives back. Every layer keeps
// one; this holds the table logic they share and knows nothing of any layer.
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

// Claims a free entry for an open whose mode string gave flags (0 when it
// named no mode). Null with errno set to no_slot when every entry is open,
// else to EINVAL when there is no mode: a full table is reported first. The
// caller marks the entry open.
template <typename Entry, size_t N>
Entry* rb_claim_entry(Entry (&table)[N], bool (*is_open)(const Entry*), int no_slot,
                      uint16_t flags) {
  Entry* entry = rb_free_entry(table, is_open);
  if (entry == nullptr) {
    errno = no_slot;
    return nullptr;
  }
  if (flags == 0) {
    errno = EINVAL;
    return nullptr;
  }
  return entry;
}
