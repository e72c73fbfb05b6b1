// Test support for the record base: databases written by the bulk loader, names
// padded to the key length, and a check that every test leaves the record
// base, B-tree and record-file tables free.
#pragma once

#include <string>
#include <vector>

#include "base/cb_internal.h"
#include "recordfile/recordfile_internal.h"
#include "testing/bt_test_support.h"

class CbaseTest : public BtreeTest {
 protected:
  void TearDown() override {
    release_left_behind(cbb, "record-base", cb_isopen, cbclose);
    release_left_behind(lsb, "record-file", ls_isopen, lsclose);
    BtreeTest::TearDown();
  }

  // Writes a record file of `records` and the index over `field`.
  static void write_database(const std::string& dat, const std::string& ndx, uint16_t recsize,
                             bulkload::KeyField field, const std::vector<Bytes>& records,
                             bulkload::TreeShape shape = {3},
                             const bulkload::ValueOrder& order = bulkload::unsigned_bytes) {
    bulkload::KeyedFiles files;
    ASSERT_EQ(bulkload::build_keyed_files(recsize, field, shape, records, files, order), "");
    write_bytes(dat, files.records);
    write_bytes(ndx, files.index);
  }
  // The lock-out database of these names, one 31-byte record each.
  static void write_lockout(const std::vector<std::string>& names, bulkload::TreeShape shape = {3}) {
    std::vector<Bytes> records;
    for (const std::string& n : names) records.push_back(name(n));
    write_database("VPLOKOUT.DAT", "VPLOKOUT.NDX", 31, {0, 31}, records, shape);
  }

  static Bytes name(const std::string& text) {
    Bytes b(text.begin(), text.end());
    b.resize(31, 0);
    return b;
  }
  static Bytes current_record(const cbase_t* cbp) {
    const auto* data = static_cast<const uint8_t*>(cbp->recfile->currec->recbuf);
    return Bytes(data, data + cbp->recfile->hdr.recsize);
  }
};

// A key field at `offset` of `len` bytes of type `type`, indexed in `ndx`.
inline cbfield_t key_field(uint16_t offset, uint16_t len, int16_t type, const char* ndx) {
  cbfield_t f{offset, len, type, FLD_KEY, {}};
  std::strncpy(f.ndxname, ndx, CB_NDXNAME_MAX);
  return f;
}
inline cbfield_t plain_field(uint16_t offset, uint16_t len, int16_t type = t_bin) {
  return cbfield_t{offset, len, type, 0, {}};
}
