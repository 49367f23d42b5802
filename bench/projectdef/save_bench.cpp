// Saving a 50 MB package with a password, both ways, against the key
// derivation each one spends its time in:
// - sealed in the native password container (Argon2id, AES-256-GCM);
// - encrypted as a protected workbook (agile: SHA-512 spun 100,000 times,
//   AES-256-CBC over 4096-byte segments, HMAC-SHA512);
// - one Argon2id derivation and one agile derivation alone.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <string>

#include "projectdef/encrypt/container.h"
#include "projectdef/encrypt/ooxml.h"

namespace {

using namespace projectdef;

const std::string& package() {
    static const std::string bytes = [] {
        std::mt19937_64 gen(50);
        std::string s(50u << 20, '\0');
        for (std::size_t i = 0; i + 8 <= s.size(); i += 8) {
            const std::uint64_t v = gen();
            std::memcpy(s.data() + i, &v, 8);
        }
        return s;
    }();
    return bytes;
}

void BM_EncryptedSaveContainer(benchmark::State& state) {
    const std::string& bytes = package();
    for (auto _ : state) {
        auto sealed = encrypted_container_write(bytes, "correct horse");
        if (!sealed) state.SkipWithError(sealed.message().c_str());
        benchmark::DoNotOptimize(sealed);
    }
    state.counters["MB"] = static_cast<double>(bytes.size()) / 1e6;
}
BENCHMARK(BM_EncryptedSaveContainer)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_EncryptedSaveAgile(benchmark::State& state) {
    const std::string& bytes = package();
    for (auto _ : state) {
        auto sealed = ooxml_encrypt(bytes, "correct horse");
        if (!sealed) state.SkipWithError(sealed.message().c_str());
        benchmark::DoNotOptimize(sealed);
    }
    state.counters["MB"] = static_cast<double>(bytes.size()) / 1e6;
}
BENCHMARK(BM_EncryptedSaveAgile)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_AgileDerivationFloor(benchmark::State& state) {
    const std::string salt(16, '\x2a');
    for (auto _ : state) {
        auto key = agile_derive_key("correct horse", salt, BlockKey{1, 2, 3, 4, 5, 6, 7, 8});
        benchmark::DoNotOptimize(key);
    }
}
BENCHMARK(BM_AgileDerivationFloor)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_EncryptedOpenAgile(benchmark::State& state) {
    static const std::string file = *ooxml_encrypt(package(), "correct horse");
    for (auto _ : state) {
        auto plain = ooxml_decrypt(file, "correct horse");
        if (!plain) state.SkipWithError(plain.message().c_str());
        benchmark::DoNotOptimize(plain);
    }
}
BENCHMARK(BM_EncryptedOpenAgile)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
