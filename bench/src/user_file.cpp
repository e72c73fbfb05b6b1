/*
 * Builds fixed-size binary user records in memory and writes them to a file one after another. A
 * single seeded generator supplies the random names and the field values in sequence, so adding or
 * reordering a draw changes the data that follows it. One buffer is reused for all records, and
 * fill_record clears and refills it before it is written.
 */
#include "user_file.h"

#include <array>
#include <cstring>
#include <stdexcept>

#include "file_writer.h"
#include "names.h"
#include "rng.h"

namespace bench {

namespace {

constexpr std::size_t kNameField = 114;
constexpr std::size_t kSecLevelOffset = 114;
constexpr std::size_t kCreditsOffset = 116;
constexpr std::size_t kHostDataOffset = 120;

constexpr std::array<std::uint16_t, 6> kSecurityLevels = {10, 20, 30, 50, 100, 255};
constexpr std::array<std::string_view, 8> kCities = {"SPRINGFIELD, IL", "AUSTIN, TX",   "TOLEDO, OH",
                                                     "FRESNO, CA",      "BANGOR, ME",   "TULSA, OK",
                                                     "BOISE, ID",       "ALBANY, NY"};

void put_u16(std::array<char, kUserRecordSize>& record, std::size_t offset, std::uint16_t value)
{
    // Low byte first: 4999 (0x1387) is stored as 87 13.
    record[offset] = static_cast<char>(value & 0xFF);
    record[offset + 1] = static_cast<char>(value >> 8);
}

void fill_record(std::array<char, kUserRecordSize>& record, std::string_view name, Rng& rng)
{
    // The length byte and at most 113 characters fill bytes 0 to 113; one more would run into the
    // security level at 114.
    if (name.size() >= kNameField)
        throw std::invalid_argument("user name too long");
    // Without this, the tail of a longer name from the previous record would stay behind a shorter
    // one.
    record.fill(0);
    record[0] = static_cast<char>(name.size());
    std::memcpy(record.data() + 1, name.data(), name.size());
    put_u16(record, kSecLevelOffset, kSecurityLevels[rng.below(kSecurityLevels.size())]);
    put_u16(record, kCreditsOffset, static_cast<std::uint16_t>(rng.below(5000)));
    // Host data the credit run never interprets: a city and a phone number,
    // length-prefixed like the name, and a few counters.
    std::string_view city = kCities[rng.below(kCities.size())];
    // The city's length is at 120 and its text from 121, the phone's length at 161 and its text
    // from 162, and the counters take bytes 182 to 197. The rest stays zero.
    std::size_t at = kHostDataOffset;
    record[at++] = static_cast<char>(city.size());
    std::memcpy(record.data() + at, city.data(), city.size());
    at += 40;
    std::string phone = "555-" + std::to_string(1000 + rng.below(9000));
    record[at++] = static_cast<char>(phone.size());
    std::memcpy(record.data() + at, phone.data(), phone.size());
    at += 20;
    for (int i = 0; i < 8; ++i, at += 2)
        put_u16(record, at, static_cast<std::uint16_t>(rng.below(2000)));
}

} // namespace

void write_user_file(const std::string& path, std::uint32_t count, const std::vector<std::string_view>& last_names,
                     std::uint64_t seed)
{
    // Must come before the unsigned subtraction below, which would wrap around.
    if (last_names.size() > count)
        throw std::invalid_argument("more fixed names than records");
    Rng rng(seed);
    FileWriter out(path);
    std::array<char, kUserRecordSize> record{};
    // With count 500 and two fixed names this is 498, so records 498 and 499 take last_names[0]
    // and last_names[1].
    std::uint32_t random_count = count - static_cast<std::uint32_t>(last_names.size());
    for (std::uint32_t i = 0; i < count; ++i) {
        if (i < random_count)
            fill_record(record, random_caller_name(rng), rng);
        else
            fill_record(record, last_names[i - random_count], rng);
        out.put(std::string_view(record.data(), record.size()));
    }
    out.commit();
}

} // namespace bench
