/*
 * Produces the random draws of grid sampling, from key to distribution. sampling_rng picks a key,
 * from a seed or from the random source, and the generator it returns refills a buffer of ChaCha
 * output that next_u32 hands out word by word. The samplers take that generator by reference and
 * build on one another: binomial draws through beta, beta through gamma, gamma through
 * standard_normal. Each draw moves the shared position, so changing how many uniforms a sampler
 * takes, or their order, changes later values of the same seed.
 */
#include "datatable/recalc/sampling_rng.h"

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <sys/random.h>

namespace datatable::sampling {

namespace {

// n must stay within 1 to 31, since a shift by 32 is undefined.
constexpr uint32_t rotl(uint32_t v, int n) { return (v << n) | (v >> (32 - n)); }

void quarter(std::array<uint32_t, 16>& x, int a, int b, int c, int d) {
    x[a] += x[b]; x[d] = rotl(x[d] ^ x[a], 16);
    x[c] += x[d]; x[b] = rotl(x[b] ^ x[c], 12);
    x[a] += x[b]; x[d] = rotl(x[d] ^ x[a], 8);
    x[c] += x[d]; x[b] = rotl(x[b] ^ x[c], 7);
}

constexpr double kPi = 3.14159265358979323846;

long os_random(void* buffer, unsigned long length) { return getrandom(buffer, length, 0); }

std::atomic<RandomSource> g_random_source{&os_random};

}  // namespace

std::array<uint32_t, 16> chacha_block(const std::array<uint32_t, 16>& input, int rounds) {
    std::array<uint32_t, 16> x = input;
    // One pass is two rounds, columns and then diagonals, so 12 rounds are 6 passes and an odd
    // count rounds up.
    for (int i = 0; i < rounds; i += 2) {
        quarter(x, 0, 4, 8, 12);
        quarter(x, 1, 5, 9, 13);
        quarter(x, 2, 6, 10, 14);
        quarter(x, 3, 7, 11, 15);
        quarter(x, 0, 5, 10, 15);
        quarter(x, 1, 6, 11, 12);
        quarter(x, 2, 7, 8, 13);
        quarter(x, 3, 4, 9, 14);
    }
    // Without this addition the rounds could be run backwards from the output to the key.
    for (size_t i = 0; i < 16; ++i) x[i] += input[i];
    return x;
}

ChaChaRng::ChaChaRng(const std::array<uint32_t, 8>& key) : key_(key) {}

void ChaChaRng::refill() {
    for (size_t b = 0; b < 4; ++b) {
        std::array<uint32_t, 16> in{0x61707865u, 0x3320646eu, 0x79622d32u, 0x6b206574u};
        for (size_t i = 0; i < 8; ++i) in[4 + i] = key_[i];
        in[12] = static_cast<uint32_t>(counter_);
        in[13] = static_cast<uint32_t>(counter_ >> 32);
        in[14] = 0;
        in[15] = 0;
        ++counter_;
        const std::array<uint32_t, 16> out = chacha_block(in, 12);
        std::memcpy(buffer_.data() + 16 * b, out.data(), sizeof out);
    }
    index_ = 0;
}

uint32_t ChaChaRng::next_u32() {
    // index_ starts at the buffer's size, so the first call fills it.
    if (index_ >= buffer_.size()) refill();
    return buffer_[index_++];
}

uint64_t ChaChaRng::next_u64() {
    // Two statements fix which word is the low half; within one expression the order of the calls
    // would be unspecified.
    const uint64_t low = next_u32();
    const uint64_t high = next_u32();
    return (high << 32) | low;
}

double ChaChaRng::unit() { return static_cast<double>(next_u64() >> 11) * 0x1.0p-53; }

std::array<uint32_t, 8> pcg32_key(uint64_t seed) {
    std::array<uint32_t, 8> key{};
    uint64_t state = seed;
    for (uint32_t& word : key) {
        state = state * 6364136223846793005ull + 11634580027462260723ull;
        const uint32_t xorshifted = static_cast<uint32_t>(((state >> 18) ^ state) >> 27);
        const uint32_t rot = static_cast<uint32_t>(state >> 59);
        // The mask turns a shift by 32 into 0 when rot is 0, and the word then comes out
        // unrotated.
        word = (xorshifted >> rot) | (xorshifted << ((32 - rot) & 31));
    }
    return key;
}

void set_random_source(RandomSource source) { g_random_source.store(source ? source : &os_random); }

std::variant<ChaChaRng, std::string> sampling_rng(std::optional<uint64_t> seed) {
    if (seed) return ChaChaRng(pcg32_key(*seed));
    std::array<uint32_t, 8> key{};
    auto* bytes = reinterpret_cast<unsigned char*>(key.data());
    size_t got = 0;
    // The source may return fewer bytes than asked, so each call continues after those already
    // received; an interrupted call is repeated.
    while (got < sizeof key) {
        const long n = g_random_source.load()(bytes + got, sizeof key - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::string("#VALUE!: random source unavailable");
        }
        got += static_cast<size_t>(n);
    }
    return ChaChaRng(key);
}

// Box-Muller: two uniforms per value, the cosine branch.
double standard_normal(ChaChaRng& rng) {
    // The open low end keeps zero out of the logarithm.
    const double u1 = rng.unit_open_low();
    const double u2 = rng.unit();
    return std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * kPi * u2);
}

// Marsaglia and Tsang; a shape below 1 is boosted by u^(1/shape).
double gamma(ChaChaRng& rng, double shape) {
    // A shape of 0.5 draws gamma(1.5) and multiplies it by u squared; for a positive shape the
    // recursion goes one level deep.
    if (shape < 1.0) {
        const double g = gamma(rng, shape + 1.0);
        return g * std::pow(rng.unit_open_low(), 1.0 / shape);
    }
    const double d = shape - 1.0 / 3.0;
    const double c = 1.0 / std::sqrt(9.0 * d);
    for (;;) {
        double x = 0.0;
        double v = 0.0;
        do {
            x = standard_normal(rng);
            v = 1.0 + c * x;
        } while (v <= 0.0);
        v = v * v * v;
        const double u = rng.unit_open_low();
        // A cheap test that accepts most candidates before the exact one below needs logarithms.
        if (u < 1.0 - 0.0331 * x * x * x * x) return d * v;
        if (std::log(u) < 0.5 * x * x + d * (1.0 - v + std::log(v))) return d * v;
    }
}

double beta(ChaChaRng& rng, double a, double b) {
    const double x = gamma(rng, a);
    const double y = gamma(rng, b);
    const double sum = x + y;
    // With tiny shapes both gammas can underflow to 0; a coin with chance a / (a + b) then
    // replaces 0 / 0.
    return sum > 0.0 ? x / sum : (rng.unit() < a / (a + b) ? 1.0 : 0.0);
}

double chi_square(ChaChaRng& rng, double df) { return 2.0 * gamma(rng, df / 2.0); }

// Multiplication below 30, Hörmann's transformed rejection above.
double poisson(ChaChaRng& rng, double lambda) {
    if (lambda < 30.0) {
        // For lambda 1 the limit is about 0.368: uniforms 0.8, 0.6 and 0.5 give products 0.8, 0.48
        // and 0.24, so the result is 2.
        const double limit = std::exp(-lambda);
        double k = 0.0;
        double prod = rng.unit();
        while (prod > limit) {
            k += 1.0;
            prod *= rng.unit();
        }
        return k;
    }
    const double slam = std::sqrt(lambda);
    const double loglam = std::log(lambda);
    const double b = 0.931 + 2.53 * slam;
    const double a = -0.059 + 0.02483 * b;
    const double invalpha = 1.1239 + 1.1328 / (b - 3.4);
    const double vr = 0.9277 - 3.6224 / (b - 2.0);
    for (;;) {
        const double u = rng.unit() - 0.5;
        const double v = rng.unit();
        const double us = 0.5 - std::fabs(u);
        const double k = std::floor((2.0 * a / us + b) * u + lambda + 0.43);
        if (us >= 0.07 && v <= vr) return k;
        // Negative k, including the minus infinity that us = 0 yields, must go before lgamma sees
        // it.
        if (k < 0.0 || (us < 0.013 && v > us)) continue;
        if (std::log(v) + std::log(invalpha) - std::log(a / (us * us) + b) <= -lambda + k * loglam - std::lgamma(k + 1.0))
            return k;
    }
}

// Beta splitting down to 64 trials, then one uniform per trial.
double binomial(ChaChaRng& rng, uint64_t trials, double p) {
    double successes = 0.0;
    uint64_t n = trials;
    while (n > 64 && p > 0.0 && p < 1.0) {
        // x stands for the a-th smallest of n uniforms. With n = 100, a is 51: for p = 0.3, x =
        // 0.5 leaves 50 trials at 0.6, while x = 0.2 counts 51 successes and leaves 49 trials at
        // 0.125.
        const uint64_t a = 1 + n / 2;
        const uint64_t b = n + 1 - a;
        const double x = beta(rng, static_cast<double>(a), static_cast<double>(b));
        if (x >= p) {
            n = a - 1;
            p /= x;
        } else {
            successes += static_cast<double>(a);
            n = b - 1;
            p = (p - x) / (1.0 - x);
        }
    }
    if (p <= 0.0) return successes;
    // x equal to p makes p exactly 1 above, so the remaining trials all succeed.
    if (p >= 1.0) return successes + static_cast<double>(n);
    for (uint64_t i = 0; i < n; ++i)
        if (rng.unit() < p) successes += 1.0;
    return successes;
}

double geometric(ChaChaRng& rng, double p) {
    if (p >= 1.0) return 0.0;
    if (p <= 0.0) return HUGE_VAL;
    // Counts the failures before the first success: p = 0.5 and u = 0.3 give floor(1.74) = 1.
    // log1p keeps precision for tiny p.
    return std::floor(std::log(rng.unit_open_low()) / std::log1p(-p));
}

}  // namespace datatable::sampling
