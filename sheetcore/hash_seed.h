// Seeds for hashed containers. Every map and set of cells hashes with a seed
// drawn when it is created, so its iteration order differs from run to run
// and nothing may come to rely on it.
#pragma once

#include <cstdint>

namespace sheetcore {

// The process-wide source of container seeds. Seeding every container from
// the device would cost a system call per map on hot paths (each ordering
// builds several); one device draw feeds a generator instead. Safe to call
// from any thread.
std::uint64_t next_hash_seed();

}  // namespace sheetcore
