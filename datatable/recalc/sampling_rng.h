// The generators and samplers of grid sampling. Seeded draws repeat bit for
// bit across evaluations, processes and builds: the generator is ChaCha with
// 12 rounds keyed by PCG32 steps from the seed, and every sampler is our own
// (no standard-library distribution, whose algorithms differ by library).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace datatable::sampling {

// The ChaCha block function: `rounds` rounds (two per double round) over
// the 16 input words, the input added back in.
std::array<uint32_t, 16> chacha_block(const std::array<uint32_t, 16>& input, int rounds);

// ChaCha12 as a generator: 32-byte key, stream 0, 64-bit block counter from
// 0; output read as 32-bit words from a buffer of four blocks, a 64-bit
// output being two consecutive words, the first as its low half.
class ChaChaRng {
public:
    explicit ChaChaRng(const std::array<uint32_t, 8>& key);
    uint32_t next_u32();
    uint64_t next_u64();
    // [0, 1) from the top 53 bits of one 64-bit output.
    double unit();
    // (0, 1]: 1 - unit().
    double unit_open_low() { return 1.0 - unit(); }

private:
    void refill();
    std::array<uint32_t, 8> key_;
    uint64_t counter_ = 0;
    std::array<uint32_t, 64> buffer_{};
    size_t index_ = 64;
};

// The key eight PCG32 steps give from a seed; each word is taken from the
// state after its step.
std::array<uint32_t, 8> pcg32_key(uint64_t seed);

// The generator of a seed, or of 32 bytes of the operating system's random
// source; the source's failure is an error text for the anchor.
std::variant<ChaChaRng, std::string> sampling_rng(std::optional<uint64_t> seed);

// Replaces the operating system's random source (getrandom) of unseeded
// generators, for tests that make it fail; none puts it back.
using RandomSource = long (*)(void* buffer, unsigned long length);
void set_random_source(RandomSource source);

// The distributions; parameters are checked by the caller.
double standard_normal(ChaChaRng& rng);
double gamma(ChaChaRng& rng, double shape);  // scale 1
double beta(ChaChaRng& rng, double a, double b);
double chi_square(ChaChaRng& rng, double df);
double poisson(ChaChaRng& rng, double lambda);
double binomial(ChaChaRng& rng, uint64_t trials, double p);
double geometric(ChaChaRng& rng, double p);

}  // namespace datatable::sampling
