// The table of B-tree handles, opening and closing an index file.
#include <cerrno>
#include <cstring>

#include "blockfile/rb_hooks.h"
#include "btree/btree_internal.h"
#include "field_layout.h"
#include "handle_table.h"

btree_t btb[BTOPEN_MAX];

namespace {

constexpr uint16_t kBuffers = 5;

uint16_t mode_flags(const char* type) {
  if (std::strcmp(type, "r") == 0) return BT_READ;
  if (std::strcmp(type, "r+") == 0) return BT_READ | BT_WRITE;
  return 0;
}

// Frees the handle's fields, search path and current node.
void bt_free(btree_t* btp) {
  rb_free(btp->fields);
  rb_free(btp->path);
  bt_ndfree(btp->curnode);
  btp->fields = nullptr;
  btp->path = nullptr;
  btp->curnode = nullptr;
}

// The handle's fields, search path and current node, all or none.
int bt_alloc(btree_t* btp) {
  btp->fields = static_cast<btfield_t*>(rb_alloc(size_t(btp->nfields) * sizeof(btfield_t)));
  btp->path = static_cast<btpath_t*>(rb_alloc((size_t{btp->hdr.height} + 1) * sizeof(btpath_t)));
  btp->curnode = bt_ndalloc(btp);
  if (btp->fields == nullptr || btp->path == nullptr || btp->curnode == nullptr) {
    bt_free(btp);
    errno = ENOMEM;
    return -1;
  }
  return 0;
}

// What a failed open gives back once the block file is open: the handle's
// memory, then the block file.
void release_file(btree_t* btp) {
  bt_free(btp);
  bclose(btp->bp);
}

// Reads and checks the header of a freshly opened index file; 0 or the
// failure's code.
int load_header(btree_t* btp, int nfields, const btfield_t* fields) {
  unsigned char bytes[BT_HDRSIZE];
  if (bgeth(btp->bp, bytes) < 0) return errno == B_EEOF ? BT_EEOF : errno;
  bt_hdrdecode(bytes, &btp->hdr);
  if (btp->hdr.hdrflags & BTH_CORRUPT) return BT_ECORRUPT;
  if (!bt_fvalid(btp->hdr.keysize, nfields, fields)) return EINVAL;
  // An order below 2 describes no tree, and a node size past 16 bits would
  // wrap round: either way the nodes cannot be read as stored.
  if (bt_blksize(btp->hdr.order, btp->hdr.keysize) == 0) return EINVAL;
  if (!bt_hfits(btp, btp->hdr.height)) return BT_EINTERNAL;
  return 0;
}

// A comparison and known flags.
bool field_sound(const btfield_t& f) {
  return f.cmp != nullptr && (f.flags & ~(BTF_ASC | BTF_DESC)) == 0;
}

}  // namespace

bool bt_valid(const btree_t* btp) { return rb_is_entry(btb, btp); }

bool bt_check_open(const btree_t* btp) { return rb_check_open(btb, btp, bt_isopen, BT_ENOTOPEN); }

bool bt_fvalid(uint16_t keysize, int nfields, const btfield_t* fields) {
  return keysize >= 1 && rb_fields_fit(keysize, nfields, fields, field_sound);
}

btree_t* btopen(const char* filename, const char* type, int nfields, const btfield_t* fields) {
  btree_t* btp = rb_claim_entry(btb, bt_isopen, BT_ENOSLOT, mode_flags, filename, type);
  if (btp == nullptr) return nullptr;
  // Header first, unbuffered; the node size is known only once it is read.
  btp->bp = bopen(filename, type, BT_HDRSIZE, 1, 0);
  if (btp->bp == nullptr) return rb_fail_open(btp, errno);
  if (const int error = load_header(btp, nfields, fields); error != 0)
    return rb_fail_open(btp, error, release_file);

  btp->nfields = static_cast<int16_t>(nfields);
  btp->curblk = 0;
  btp->curkey = 0;
  if (bt_alloc(btp) < 0) return rb_fail_open(btp, errno, release_file);
  std::memcpy(btp->fields, fields, size_t(nfields) * sizeof(btfield_t));
  if (bsetvbuf(btp->bp, nullptr, bt_blksize(btp->hdr.order, btp->hdr.keysize), kBuffers) < 0)
    return rb_fail_open(btp, errno, release_file);
  errno = 0;
  return btp;
}

// A handle whose block file refused to close stays marked open with its
// memory released (curnode null); btlock refuses to lock it again, and
// btclose may be retried.
int btclose(btree_t* btp) {
  if (!bt_check_open(btp)) return -1;
  if (btlock(btp, LK_UNLOCK) < 0) return -1;
  bt_free(btp);
  if (bclose(btp->bp) < 0) return -1;
  *btp = btree_t{};
  errno = 0;
  return 0;
}
