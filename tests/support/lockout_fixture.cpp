// A thin layer over the lock-out tool's builder, so that the fault tests and
// the fuzz seeds take their databases from the one builder the tool writes
// with.
#include "lockout_fixture.h"

#include <stdexcept>

#include "builder.h"

namespace lockout_fixture {

Database build(const std::vector<std::string>& names, int order, uint16_t recsize) {
  std::vector<lockout::Bytes> records;
  records.reserve(names.size());
  for (const std::string& name : names) {
    const std::string field = name.substr(0, kNameSize);
    records.emplace_back(field.begin(), field.end());
  }
  lockout::TreeShape shape;
  shape.order = static_cast<std::int16_t>(order);
  lockout::KeyedFiles files;
  const std::string why = lockout::build_keyed_files(recsize, lockout::KeyField{}, shape, records, files);
  if (!why.empty()) throw std::invalid_argument("lock-out fixture: " + why);
  return Database{std::string(files.records.begin(), files.records.end()),
                  std::string(files.index.begin(), files.index.end())};
}

}  // namespace lockout_fixture
