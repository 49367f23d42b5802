// Seeds for hashed containers.
#include "sheetcore/hash_seed.h"

#include <atomic>
#include <random>

namespace sheetcore {

std::uint64_t next_hash_seed() {
    // A Weyl sequence over one random start, mixed; atomic so that
    // containers created on worker threads draw distinct seeds too.
    static const std::uint64_t base =
        (static_cast<std::uint64_t>(std::random_device{}()) << 32) ^ std::random_device{}();
    static std::atomic<std::uint64_t> counter{0};
    std::uint64_t z = base + counter.fetch_add(1, std::memory_order_relaxed) * 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

}  // namespace sheetcore
