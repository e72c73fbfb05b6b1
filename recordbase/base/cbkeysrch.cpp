// Key search: the index of a key field finds the record holding a value.
#include <cerrno>
#include <cstring>

#include "base/cb_internal.h"
#include "blockfile/rb_hooks.h"
#include "format/le_bytes.h"
#include "format/rb_format.h"

namespace {

// 0 when field `field` of the record base may be searched, else the code.
int check_search(const cbase_t* cbp, int field) {
  if (!cb_isopen(cbp)) return CB_ENOTOPEN;
  if (field < 0 || field >= cbp->nfields) return EINVAL;
  if (!cb_iskey(cbp->fields[field])) return CB_ENOTKEY;
  if (!(cbp->flags & CB_RDLOCKED)) return CB_ENOLOCK;
  if (cbp->indexes[field] == nullptr || cbp->recfile == nullptr) return CB_ENOTOPEN;
  // The index keys must be the field's value and a record position exactly;
  // a larger key would compare bytes this search never sets.
  if (cbp->indexes[field]->hdr.keysize != uint32_t{cbp->fields[field].len} + CB_POSSIZE)
    return CB_EINTERNAL;
  return 0;
}

// With the index cursor on the entry found (or null), moves the record
// file's cursor to match. `entry` has room for one index key.
int follow_entry(cbase_t* cbp, const cbfield_t& field, btree_t* index, const void* value,
                 unsigned char* entry) {
  if (index->curblk == 0) return lssetcur(cbp->recfile, nullptr) < 0 ? -1 : 0;
  if (btgetk(index, entry) < 0) return -1;
  const bool matched = cbcmpv[field.type](value, entry, field.len) == 0;
  const uint32_t position = rb_get32(entry + field.len);
  if (position == 0) {
    errno = CB_EINTERNAL;
    return -1;
  }
  if (lssetcur(cbp->recfile, &position) < 0) return -1;
  return matched ? 1 : 0;
}

}  // namespace

int cbrposcmp(const void* p1, const void* p2, size_t) {
  const uint32_t a = rb_get32(static_cast<const unsigned char*>(p1));
  const uint32_t b = rb_get32(static_cast<const unsigned char*>(p2));
  return a < b ? -1 : a > b ? 1 : 0;
}

// The search key is the value with record position 0. No record has
// position 0, so no entry equals it and the index cursor lands on the first
// entry of the value (the smallest position) or on the next value. The one
// key buffer serves the search and then receives the entry found.
int cbkeysrch(cbase_t* cbp, int field, const void* value) {
  if (!cb_valid(cbp) || value == nullptr) {
    errno = EINVAL;
    return -1;
  }
  if (const int error = check_search(cbp, field); error != 0) {
    errno = error;
    return -1;
  }
  const cbfield_t& definition = cbp->fields[field];
  btree_t* index = cbp->indexes[field];
  auto* key = static_cast<unsigned char*>(rb_alloc(size_t{definition.len} + CB_POSSIZE));
  if (key == nullptr) return -1;
  std::memcpy(key, value, definition.len);

  int result = btsearch(index, key) < 0 ? -1 : follow_entry(cbp, definition, index, value, key);
  const int error = result < 0 ? errno : 0;
  rb_free(key);
  errno = error;
  return result;
}
