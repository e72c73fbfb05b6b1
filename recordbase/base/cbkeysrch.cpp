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

// Moves the record file's cursor to the record that the index entry `entry`
// names, which must hold the entry's value: the index is only trusted as far
// as the records agree with it.
int follow_entry(cbase_t* cbp, const cbfield_t& field, const unsigned char* entry) {
  const uint32_t position = rb_get32(entry + field.len);
  if (position == 0) {
    errno = CB_EINTERNAL;
    return -1;
  }
  if (lssetcur(cbp->recfile, &position) < 0) return -1;
  const auto* data = static_cast<const unsigned char*>(cbp->recfile->currec->recbuf);
  if (std::memcmp(data + field.offset, entry, field.len) != 0) {
    errno = CB_EDAMAGED;
    return -1;
  }
  return 0;
}

// With the entries beside the search position, checks their records and
// leaves the record file's cursor on the entry at the position (or on no
// record). The entry before matters only when the value is not there: then
// both neighbours must be what the records say, or the value could have
// stood between them.
int follow_sides(cbase_t* cbp, const cbfield_t& field, const void* value, const unsigned char* before,
                 const unsigned char* after, int sides) {
  const bool matched = (sides & BT_AFTER) != 0 && cbcmpv[field.type](value, after, field.len) == 0;
  if (!matched && (sides & BT_BEFORE) != 0 && follow_entry(cbp, field, before) < 0) return -1;
  if ((sides & BT_AFTER) == 0) return lssetcur(cbp->recfile, nullptr) < 0 ? -1 : 0;
  if (follow_entry(cbp, field, after) < 0) return -1;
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
// entry of the value (the smallest position) or on the next value. One
// buffer holds the search key and the two entries beside it.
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
  const size_t keysize = size_t{definition.len} + CB_POSSIZE;
  auto* keys = static_cast<unsigned char*>(rb_alloc(3 * keysize));
  if (keys == nullptr) return -1;
  unsigned char* before = keys + keysize;
  unsigned char* after = before + keysize;
  std::memcpy(keys, value, definition.len);

  int sides = 0;
  int result = btsearchnb(index, keys, before, after, &sides) < 0
                   ? -1
                   : follow_sides(cbp, definition, value, before, after, sides);
  const int error = result < 0 ? errno : 0;
  rb_free(keys);
  errno = error;
  return result;
}
