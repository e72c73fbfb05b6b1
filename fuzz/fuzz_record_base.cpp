// The record base opened, locked and searched on arbitrary lock-out database
// files and an arbitrary name, the way the lock-out check uses it, followed
// by a walk of the index's cursor.
//
// Input: name @@@@ VPLOKOUT.DAT @@@@ VPLOKOUT.NDX. Whatever the files hold,
// every call must return one of its documented results, nothing may be
// written to either file, and once the base is closed (or failed to open)
// every handle table must be free again. And the lock-out check's promise
// holds: a search that answers "not there" for a name some record holds, or
// finds the files damaged, does so only on files that `lockout verify`
// finds fault with.
#include <cerrno>
#include <cstring>
#include <string>

#include "field_vector.h"
#include "handle_tables.h"
#include "recordbase.h"
#include "structure.h"
#include "files.h"
#include "fuzz_input.h"

using fuzz_support::require;

namespace {

// A corrupt file may chain its leaves into a loop; the walk stops after this
// many steps, which no seed's tree comes near.
constexpr int kWalkSteps = 2000;

void walk_index(btree_t* index) {
  unsigned char key[1024];
  for (int step = 0; step < kWalkSteps; ++step) {
    if (btnext(index) != 0) return;
    if (index->curblk == 0) return;  // past the last key
    if (index->hdr.keysize <= sizeof key) require(btgetk(index, key) == 0, "btgetk failed on a current key");
  }
}

// What a search leaves must agree with its answer, whatever the files hold:
// on 1 the index cursor is on an entry for exactly that name and the record
// cursor on the entry's record; on 0 the entry under a cursor holds another
// name, and without an index cursor the record cursor is none and its image
// zeroed.
void check_search(const cbase_t* base, const unsigned char* name, int found) {
  const btree_t* index = base->indexes[0];
  const lseq_t* records = base->recfile;
  if (found == -1) return;
  if (index->curblk == 0) {
    require(found == 0, "found without an index cursor");
    require(records->curpos == 0, "record cursor set without an index cursor");
    const auto* data = static_cast<const unsigned char*>(records->currec->recbuf);
    for (uint16_t i = 0; i < records->hdr.recsize; ++i) require(data[i] == 0, "record image not zeroed");
    return;
  }
  require(index->curkey >= 1 && index->curkey <= index->curnode->nkeys, "index cursor outside its leaf");
  const unsigned char* entry = index->curnode->keys + size_t(index->curkey - 1) * index->hdr.keysize;
  const bool same_name = std::memcmp(entry, name, 31) == 0;
  require(same_name == (found == 1), "search answer disagrees with the entry under the cursor");
  uint32_t position = 0;
  for (int i = 3; i >= 0; --i) position = position << 8 | entry[31 + i];
  require(records->curpos == position, "record cursor is not the entry's record");
}

// True when a record block of the record file holds `name` in its first 31
// data bytes, whatever the header says of the record.
bool some_record_holds(const std::string& dat, const unsigned char* name) {
  if (dat.size() < LS_HDRSIZE) return false;
  const std::size_t recsize = static_cast<unsigned char>(dat[4]) | static_cast<unsigned char>(dat[5]) << 8;
  if (recsize < 31) return false;
  for (std::size_t at = LS_HDRSIZE + 8; at + recsize <= dat.size(); at += recsize + 8)
    if (std::memcmp(dat.data() + at, name, 31) == 0) return true;
  return false;
}

bool damage_code(int error) {
  return error == BT_EDAMAGED || error == BT_EINTERNAL || error == CB_EDAMAGED || error == CB_EINTERNAL ||
         error == B_EEOF;
}

void check_against_verify(const std::string& dat, const std::string& ndx, const unsigned char* name, int found,
                          int error) {
  const bool unsure = (found == 0 && some_record_holds(dat, name)) || (found == -1 && damage_code(error));
  if (!unsure) return;
  const lockout::Bytes data(dat.begin(), dat.end()), index(ndx.begin(), ndx.end());
  lockout::DatabaseContents contents;
  std::string fault = lockout::check_structure(data, index, contents);
  if (fault.empty()) fault = lockout::check_completeness(data, index, contents);
  require(!fault.empty(), found == 0 ? "a listed name not found in a database verify finds sound"
                                     : "damage found in a database verify finds sound");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto parts = fuzz_support::split_input(data, size, 3);
  const fuzz_support::ScratchDir scratch;
  fuzz_support::write_part_files(parts, {{1, "VPLOKOUT.DAT"}, {2, "VPLOKOUT.NDX"}});

  // The search key: the first 31 bytes of the name, zero-padded. A 32nd
  // byte with its low bit set opens the base read-only with read locks, as
  // the lock-out check does (its caches survive an unlock), instead of
  // read-write with write locks.
  unsigned char name[31] = {};
  std::memcpy(name, parts[0].data(), std::min(parts[0].size(), sizeof name));
  const bool read_only = parts[0].size() > sizeof name && (parts[0][sizeof name] & 1) != 0;

  cbase_t* base = cbopen("VPLOKOUT.DAT", read_only ? "r" : "r+", 1, fldv);
  if (base != nullptr) {
    // Twice: the second lock finds the caches as the first unlock left them.
    for (int round = 0; round < 2 && rdlock(base, read_only ? LK_READ : LK_WRITE) == 0; ++round) {
      const int found = cbkeysrch(base, 0, name);
      require(found == 1 || found == 0 || found == -1, "cbkeysrch result " + std::to_string(found));
      require((found == -1) == (errno != 0), "cbkeysrch result and errno disagree");
      const int error = errno;
      check_search(base, name, found);
      check_against_verify(parts[1], parts[2], name, found, error);
      if (round == 0) walk_index(base->indexes[0]);
      require(rdlock(base, LK_UNLOCK) == 0, "unlock failed");
    }
    require(cbclose(base) == 0, "cbclose failed");
  }
  require(handle_tables_free(), "a handle table entry left in use");
  require(vpltest::read_file("VPLOKOUT.DAT") == parts[1], "VPLOKOUT.DAT changed");
  require(vpltest::read_file("VPLOKOUT.NDX") == parts[2], "VPLOKOUT.NDX changed");
  return 0;
}
