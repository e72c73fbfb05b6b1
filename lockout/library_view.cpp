/*
 * Looks names up through the record-base library and turns its error numbers into messages. A view
 * is opened, searched any number of times and closed; the library handle in base_ is the state
 * these steps share. It is null whenever the view is not open, which lets the destructor call
 * close even after an explicit close or a failed open.
 */
#include "library_view.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "database_files.h"
#include "field_vector.h"
#include "recordbase.h"

namespace lockout {
std::string library_error_text(int error_number) {
  switch (error_number) {
    case B_ENOSLOT: case LS_ENOSLOT: case BT_ENOSLOT: case CB_ENOSLOT: return "too many open files";
    case B_EEOF: return "a block or header lies past the end of a file";
    case BT_EEOF: return "the index is shorter than its header";
    case LS_ECORRUPT: case BT_ECORRUPT: case CB_ECORRUPT:
      return "the record file or the index is marked inconsistent: an update did not finish";
    case BT_EINTERNAL: return "the index's tree does not agree with its height";
    case CB_EINTERNAL: return "the index does not fit the name field, or an entry holds no record";
    case BT_EDAMAGED: return "the index is damaged where the search went (run lockout verify)";
    case CB_EDAMAGED: return "a key of the index names a record that holds another name (run lockout verify)";
    default: break;
  }
  // Codes below zero belong to the library, so strerror is kept for the system's own numbers.
  if (error_number < 0) return "record base error " + std::to_string(error_number);
  return std::strerror(error_number);
}

std::string library_call_failed(const char* doing, int error_number) {
  return std::string("the record base cannot ") + doing + " the database: " + library_error_text(error_number);
}

LibraryView::~LibraryView() { close(); }

std::string LibraryView::open() {
  // vorplund's own field list: the name at offset 0, indexed in VPLOKOUT.NDX.
  base_ = cbopen(kDataFileName, "r", 1, fldv);
  if (!base_) return library_call_failed("open", errno);
  if (rdlock(base_, LK_READ) != 0) {
    // The reason is worded before cbclose runs, since that call may change errno.
    const std::string why = library_call_failed("lock", errno);
    cbclose(base_);
    base_ = nullptr;
    return why;
  }
  return "";
}

int LibraryView::search(const NameKey& name, std::uint32_t& position) {
  // Needs a successful open first, as base_ is not tested here.
  const int found = cbkeysrch(base_, 0, name.data());
  position = found == 1 ? base_->recfile->curpos : 0;
  return found;
}

std::string LibraryView::close() {
  if (!base_) return "";
  std::string why;
  if (rdlock(base_, LK_UNLOCK) != 0) why = library_call_failed("unlock", errno);
  // cbclose stands left of the && so that it runs even when unlocking failed; the first failure is
  // the one reported.
  if (cbclose(base_) != 0 && why.empty()) why = library_call_failed("close", errno);
  base_ = nullptr;
  return why;
}

}  // namespace lockout
