#include "field_vector.h"

#include <cstddef>

#include "file_names.h"

namespace {

// FLD_KEY | 2: the key flag and the value 2, which the database's writer sets
// and which is kept without being read.
constexpr cbfield_t name_field() {
  cbfield_t field{0, 31, t_ucharv, FLD_KEY | 2, {}};
  for (std::size_t i = 0; lockout_db::kIndexFileName[i] != '\0'; ++i) field.ndxname[i] = lockout_db::kIndexFileName[i];
  return field;
}

}  // namespace

constinit const cbfield_t fldv[1] = {name_field()};
