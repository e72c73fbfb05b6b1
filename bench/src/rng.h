#pragma once
// A small deterministic random source for the data generators.
//
// The generated files must be byte for byte the same on every machine and
// with every standard library, so the standard distributions (whose
// algorithms are implementation-defined) are not used: only integer
// arithmetic with fixed results.

#include <cstdint>

namespace bench {

class Rng {
public:
    explicit Rng(std::uint64_t seed) : state_(seed) {}

    // splitmix64: full period over 2^64, good enough spread for test data.
    std::uint64_t next()
    {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }

    // A number in [0, bound); bound > 0. The multiply-shift reduction has a
    // bias below 2^-32 for the small bounds used here, which does not matter
    // for test data and keeps the result independent of any library.
    std::uint32_t below(std::uint32_t bound)
    {
        return static_cast<std::uint32_t>(((next() >> 32) * bound) >> 32);
    }

    // A number in [low, high].
    std::uint32_t between(std::uint32_t low, std::uint32_t high) { return low + below(high - low + 1); }

    // True with probability num/den.
    bool chance(std::uint32_t num, std::uint32_t den) { return below(den) < num; }

private:
    std::uint64_t state_;
};

} // namespace bench
