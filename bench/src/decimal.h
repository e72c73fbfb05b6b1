#pragma once
// Decimal digits of an unsigned value, by plain integer arithmetic: usable
// by the small static starter (exec_main.cpp), which keeps clear of the C++
// library, as well as by the data generators.

#include <cstddef>
#include <cstdint>

namespace bench {

// Room for the digits of any 64-bit value.
inline constexpr std::size_t kMaxDecimalDigits = 20;

// Writes the digits of value, most significant first and with no
// terminator, to out (room for kMaxDecimalDigits); returns how many.
inline std::size_t put_decimal(std::uint64_t value, char* out)
{
    char reversed[kMaxDecimalDigits];
    std::size_t n = 0;
    do {
        reversed[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    for (std::size_t i = 0; i < n; ++i)
        out[i] = reversed[n - 1 - i];
    return n;
}

} // namespace bench
