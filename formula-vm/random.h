// The calling thread's random generator of RAND, RANDBETWEEN and RANDNORM on
// both evaluation paths: seeded from the operating system's entropy source
// and reseeded after every 2^20 draws. Formulas cannot seed it; no lock is
// taken, since every thread has its own.
#pragma once

#include <cstdint>

namespace vm {

// One uniform 64-bit draw.
std::uint64_t random_u64();

// Uniform on [0, 1) with 53 bits: (u >> 11) * 2^-53 of one draw.
double random_unit();

// Uniform on [low, high] with both ends included (requires low <= high).
std::int64_t random_between(std::int64_t low, std::int64_t high);

}  // namespace vm
