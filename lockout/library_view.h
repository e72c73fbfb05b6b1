// The database opened through the record-base library, the way vorplund
// opens it: for reading only, with a read lock. The library's locks take no
// lock with the operating system, they only re-read the headers (refusing a
// file marked inconsistent) and bracket the search, so an account that may
// only read the files can check a name.
#pragma once

#include <cstdint>
#include <string>

#include "names.h"

struct cbase_t;

namespace lockout {

// The text for an error number of the library: the system's text for the
// standard codes, and for the library's own negative codes what they mean.
std::string library_error_text(int error_number);

// What a call of the record base on the database that failed says:
// "the record base cannot <doing> the database: <why>".
std::string library_call_failed(const char* doing, int error_number);

class LibraryView {
 public:
  LibraryView() = default;
  ~LibraryView();
  LibraryView(const LibraryView&) = delete;
  LibraryView& operator=(const LibraryView&) = delete;

  // cbopen with "r", then rdlock with LK_READ. Returns "" or why.
  std::string open();

  // cbkeysrch on the name field: 1 listed, 0 not listed, -1 failed with the
  // reason in errno. On 1, `position` is the record the library loaded.
  int search(const NameKey& name, std::uint32_t& position);

  // rdlock with LK_UNLOCK, then cbclose. Returns "" or why.
  std::string close();

 private:
  cbase_t* base_ = nullptr;
};

}  // namespace lockout
