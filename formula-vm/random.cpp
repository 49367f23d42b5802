/*
 * Both derived generators take their bits from random_u64, so they share one stream per thread and
 * count towards the same reseeding.
 */
#include "formula-vm/random.h"

#include <random>

namespace vm {

std::uint64_t random_u64() {
    thread_local std::mt19937_64 engine{std::random_device{}()};
    thread_local std::uint32_t draws = 0;
    if (++draws >= (1u << 20)) {
        draws = 0;
        std::random_device rd;
        engine.seed((static_cast<std::uint64_t>(rd()) << 32) ^ rd());
    }
    return engine();
}

double random_unit() { return static_cast<double>(random_u64() >> 11) * 0x1.0p-53; }

std::int64_t random_between(std::int64_t low, std::int64_t high) {
    // Interval size high - low + 1 as unsigned; 0 stands for the full 2^64.
    const std::uint64_t size = static_cast<std::uint64_t>(high) - static_cast<std::uint64_t>(low) + 1;
    std::uint64_t offset = 0;
    if (size == 0) {
        offset = random_u64();
    } else {
        // Lemire's widening multiplication with rejection of the biased zone.
        const std::uint64_t threshold = (0 - size) % size;
        for (;;) {
            const unsigned __int128 m = static_cast<unsigned __int128>(random_u64()) * size;
            if (static_cast<std::uint64_t>(m) >= threshold) {
                offset = static_cast<std::uint64_t>(m >> 64);
                break;
            }
        }
    }
    // The unsigned sum may wrap where a signed one would overflow: -3 plus offset 5 wraps to 2.
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(low) + offset);
}

}  // namespace vm
