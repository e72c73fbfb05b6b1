// The table of record-base handles, opening and closing a record base.
#include <cerrno>
#include <cstring>

#include "base/cb_internal.h"
#include "blockfile/rb_hooks.h"
#include "field_layout.h"
#include "handle_table.h"

cbase_t cbb[CBOPEN_MAX];

namespace {

uint16_t mode_flags(const char* type) {
  if (std::strcmp(type, "r") == 0) return CB_READ;
  if (std::strcmp(type, "r+") == 0) return CB_READ | CB_WRITE;
  return 0;
}

int corruption_as_base(int error) {
  return error == LS_ECORRUPT || error == BT_ECORRUPT ? CB_ECORRUPT : error;
}

// Frees the field and index arrays; the indexes must be closed first.
void cb_free(cbase_t* cbp) {
  rb_free(cbp->fields);
  rb_free(cbp->indexes);
  cbp->fields = nullptr;
  cbp->indexes = nullptr;
}

// The handle's field and index arrays, both or neither.
int cb_alloc(cbase_t* cbp) {
  const size_t n = size_t(cbp->nfields);
  cbp->fields = static_cast<cbfield_t*>(rb_alloc(n * sizeof(cbfield_t)));
  cbp->indexes = static_cast<btree_t**>(rb_alloc(n * sizeof(btree_t*)));
  if (cbp->fields == nullptr || cbp->indexes == nullptr) {
    cb_free(cbp);
    errno = ENOMEM;
    return -1;
  }
  return 0;
}

// What a failed open gives back once the record file is open: the indexes
// opened so far, from the last down, then the record file and the arrays.
// An index not opened is null, as the arrays are allocated zeroed.
void release_files(cbase_t* cbp) {
  if (cbp->indexes != nullptr)
    for (int i = cbp->nfields - 1; i >= 0; --i)
      if (cbp->indexes[i] != nullptr) btclose(cbp->indexes[i]);
  lsclose(cbp->recfile);
  cb_free(cbp);
}

// Opens the index of key field i with its two-field key definition: the
// field's value, then the record position.
btree_t* open_index(const cbfield_t& field, const char* type) {
  const btfield_t definition[2] = {
      {0, field.len, cbcmpv[field.type], BTF_ASC},
      {field.len, 4, cbrposcmp, BTF_ASC},
  };
  return btopen(field.ndxname, type, 2, definition);
}

// A known type, known flags and, for a key field, an index name that ends
// within its 81 bytes: it is handed on as a C string.
bool field_sound(const cbfield_t& f) {
  if (f.type < t_char || f.type > t_bin || (f.flags & ~(FLD_KEY | 2)) != 0) return false;
  if (!cb_iskey(f)) return true;
  const void* nul = std::memchr(f.ndxname, '\0', sizeof f.ndxname);
  return nul != nullptr && f.ndxname[0] != '\0';
}

}  // namespace

bool cb_valid(const cbase_t* cbp) { return rb_is_entry(cbb, cbp); }

bool cb_check_open(const cbase_t* cbp) { return rb_check_open(cbb, cbp, cb_isopen, CB_ENOTOPEN); }

bool cb_fvalid(uint16_t recsize, int nfields, const cbfield_t* fields) {
  return recsize >= 4 && rb_fields_fit(recsize, nfields, fields, field_sound);
}

cbase_t* cbopen(const char* filename, const char* type, int nfields, const cbfield_t* fields) {
  if (nfields < 1 || fields == nullptr) {
    errno = EINVAL;
    return nullptr;
  }
  cbase_t* cbp = rb_claim_entry(cbb, cb_isopen, CB_ENOSLOT, mode_flags, filename, type);
  if (cbp == nullptr) return nullptr;
  cbp->recfile = lsopen(filename, type);
  if (cbp->recfile == nullptr) return rb_fail_open(cbp, corruption_as_base(errno));
  if (!cb_fvalid(cbp->recfile->hdr.recsize, nfields, fields))
    return rb_fail_open(cbp, EINVAL, release_files);

  cbp->nfields = static_cast<int16_t>(nfields);
  if (cb_alloc(cbp) < 0) return rb_fail_open(cbp, errno, release_files);
  std::memcpy(cbp->fields, fields, size_t(nfields) * sizeof(cbfield_t));
  for (int i = 0; i < nfields; ++i) {
    if (!cb_iskey(cbp->fields[i])) continue;
    cbp->indexes[i] = open_index(cbp->fields[i], type);
    if (cbp->indexes[i] == nullptr)
      return rb_fail_open(cbp, corruption_as_base(errno), release_files);
  }
  errno = 0;
  return cbp;
}

// Each part is set null once closed, so that a close that failed part-way
// can be retried without closing anything twice (an entry of a lower table,
// once freed, may already belong to another open).
int cbclose(cbase_t* cbp) {
  if (!cb_check_open(cbp)) return -1;
  if (cblock(cbp, LK_UNLOCK) < 0) return -1;
  if (cbp->recfile != nullptr) {
    if (lsclose(cbp->recfile) < 0) return -1;
    cbp->recfile = nullptr;
  }
  for (int i = 0; i < cbp->nfields; ++i) {
    if (cbp->indexes[i] == nullptr) continue;
    if (btclose(cbp->indexes[i]) < 0) return -1;
    cbp->indexes[i] = nullptr;
  }
  cb_free(cbp);
  *cbp = cbase_t{};
  errno = 0;
  return 0;
}
