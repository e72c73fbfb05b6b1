#include "lockout_list.h"

#include <numeric>
#include <stdexcept>

#include "file_writer.h"
#include "names.h"

namespace bench {

namespace {

// i -> (i * step + offset) mod space is a bijection when step and space are
// coprime: distinct names, spread over the whole space, in an order that is
// neither sorted nor clustered.
constexpr std::uint64_t kStep = 611953;
constexpr std::uint64_t kOffset = 104729;

std::string name_at(std::uint64_t index)
{
    return lockout_name((index * kStep + kOffset) % lockout_name_count());
}

} // namespace

void write_lockout_list(const std::string& path, std::uint32_t count)
{
    if (count > lockout_name_count())
        throw std::invalid_argument("more lock-out names asked than can be made distinct");
    if (std::gcd(kStep, lockout_name_count()) != 1)
        throw std::logic_error("lock-out name permutation is not a bijection");
    FileWriter out(path);
    for (std::uint64_t i = 0; i < count; ++i) {
        out.put(name_at(i));
        out.put('\n');
    }
    out.commit();
}

std::string lockout_list_name(std::uint32_t count, std::uint32_t index)
{
    if (index >= count)
        throw std::out_of_range("lock-out list index");
    return name_at(index);
}

std::string lockout_unlisted_name(std::uint32_t count)
{
    if (count >= lockout_name_count())
        throw std::out_of_range("no name is left off the lock-out list");
    return name_at(count);
}

} // namespace bench
