// Opening a project's sealed warehouse credentials, against its floors in
// the same run:
// - a project file with 20 connections whose key is neither in the file nor
//   in the secret store, so that only the fallback passphrase opens them:
//   project_open and then open_project_credentials for every connection,
//   against one bare Argon2id derivation with the fallback key's parameters
//   (BM_Argon2idDerivationFloor in open_bench.cpp, and a derivation timed
//   between the iterations);
// - sealing and opening a 4 KB credentials blob, against one bare EVP
//   ChaCha20-Poly1305 pass over the same bytes.
#include <benchmark/benchmark.h>

#include <argon2.h>
#include <openssl/evp.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "bench/projectdef/bench_files.h"
#include "projectdef/credentials.h"
#include "projectdef/open.h"
#include "projectdef/save.h"

namespace {

using namespace projectdef;
using Clock = std::chrono::steady_clock;

constexpr std::string_view kPassphrase = "correct horse battery staple";
constexpr int kConnections = 20;

// A store that holds no key for any project.
class EmptyStore : public SecretStore {
public:
    platform::Result<std::optional<CredentialKey>> load_credential_key(const ProjectId&) override {
        return std::optional<CredentialKey>();
    }
    platform::Result<void> store_credential_key(const ProjectId&, const CredentialKey&) override { return {}; }
};

ProjectId bench_project_id() {
    ProjectId id;
    for (std::size_t i = 0; i < id.size(); ++i) id[i] = static_cast<std::uint8_t>(0x30 + i);
    return id;
}

// One sheet and 20 PostgreSQL connections sealed under the fallback key,
// saved without a password (so no key travels in the file).
const std::string& project_path() {
    static const std::string path = [] {
        Project p;
        p.name = "Credentials";
        p.project_id = bench_project_id();
        p.created_at = p.updated_at = "2026-01-01T00:00:00Z";
        p.tabs.push_back(TabMeta{"Data", TabMetaKind::SheetTab, 0, false, ""});
        ProjectSheet sheet;
        sheet.column_names = {"a", "b"};
        for (int r = 0; r < 100; ++r) sheet.rows.push_back({std::to_string(r), std::to_string(r * 2)});
        p.sheets.push_back(std::move(sheet));
        const CredentialKey key = fallback_credential_key(kPassphrase, p.project_id).value();
        for (int i = 0; i < kConnections; ++i) {
            WarehouseConnection c;
            c.name = fmt::format("pg{}", i);
            c.id = static_cast<std::uint64_t>(i + 1);
            c.credentials_encrypted =
                seal_credentials_blob(fmt::format(R"({{"kind":"postgres","host":"db{}","password":"pw{}"}})", i, i), key)
                    .value();
            p.connections.push_back(std::move(c));
        }
        const std::string file = bench_files::temp_file("vx-credentials-bench", "connections.vantor").string();
        if (!project_save(p, file, std::nullopt, std::nullopt)) std::abort();
        return file;
    }();
    return path;
}

// One Argon2id derivation with the fallback key's parameters (v19, 64 MiB,
// 3 passes, 4 lanes), straight through the library.
void bare_derivation() {
    const ProjectId salt = bench_project_id();
    std::array<unsigned char, 32> key{};
    if (argon2id_hash_raw(3, 65536, 4, kPassphrase.data(), kPassphrase.size(), salt.data(), salt.size(), key.data(),
                          key.size()) != ARGON2_OK)
        std::abort();
    benchmark::DoNotOptimize(key);
}

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// The project opened, then each connection's blob opened on its own, given
// the key that opened the one before (the first gets the file's key, here
// none): only the first reaches the fallback. The reported time is the open
// alone; "argon2id_ms" is a bare derivation timed between the iterations and
// "ratio" the open against it, so that both see the same load.
void BM_OpenProjectCredentials(benchmark::State& state) {
    const std::string& path = project_path();
    double open_s = 0, floor_s = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        auto project = project_open(path, std::nullopt);
        if (!project || project->connections.size() != kConnections) {
            state.SkipWithError("project_open failed");
            return;
        }
        EmptyStore store;
        std::optional<CredentialKey> key = project->embedded_credential_key;
        for (const WarehouseConnection& c : project->connections) {
            auto opened = open_project_credentials(c.credentials_encrypted, project->project_id, key, store, kPassphrase);
            if (!opened) {
                state.SkipWithError(("open failed: " + opened.message()).c_str());
                return;
            }
            benchmark::DoNotOptimize(opened->plaintext);
            key = opened->key;
        }
        const double took = seconds_since(start);
        state.SetIterationTime(took);
        open_s += took;
        const auto floor_start = Clock::now();
        bare_derivation();
        floor_s += seconds_since(floor_start);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["argon2id_ms"] = floor_s * 1e3 / n;
    state.counters["ratio"] = open_s / floor_s;
}
BENCHMARK(BM_OpenProjectCredentials)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();

// One ChaCha20-Poly1305 pass (a fresh context, key, nonce, the bytes and
// the tag), as the blob functions make it.
bool bare_chacha(bool encrypt, const CredentialKey& key, const unsigned char* nonce, std::string& in_out,
                 unsigned char* tag) {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int len = 0;
    auto* bytes = reinterpret_cast<unsigned char*>(in_out.data());
    bool ok = EVP_CipherInit_ex(ctx, EVP_chacha20_poly1305(), nullptr, key.data(), nonce, encrypt ? 1 : 0) == 1;
    if (!encrypt) ok = ok && EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_AEAD_SET_TAG, 16, tag) == 1;
    ok = ok && EVP_CipherUpdate(ctx, bytes, &len, bytes, static_cast<int>(in_out.size())) == 1;
    ok = ok && EVP_CipherFinal_ex(ctx, bytes + len, &len) == 1;
    if (encrypt) ok = ok && EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_AEAD_GET_TAG, 16, tag) == 1;
    EVP_CIPHER_CTX_free(ctx);
    return ok;
}

void BM_CredentialsBlob4k(benchmark::State& state) {
    const CredentialKey key = new_credential_key();
    const std::string plain(4096, 'k');
    const std::array<unsigned char, 12> nonce{};
    double seal_us = 0, open_us = 0, evp_seal_us = 0, evp_open_us = 0;
    constexpr int kRounds = 1000;
    for (auto _ : state) {
        for (int r = 0; r < kRounds; ++r) {
            auto t0 = Clock::now();
            auto blob = seal_credentials_blob(plain, key);
            auto t1 = Clock::now();
            auto opened = open_credentials_blob(*blob, key);
            auto t2 = Clock::now();
            if (!opened || *opened != plain) {
                state.SkipWithError("blob did not open");
                return;
            }
            std::string bytes = plain;
            std::array<unsigned char, 16> tag{};
            auto t3 = Clock::now();
            bool ok = bare_chacha(true, key, nonce.data(), bytes, tag.data());
            auto t4 = Clock::now();
            ok = ok && bare_chacha(false, key, nonce.data(), bytes, tag.data());
            auto t5 = Clock::now();
            if (!ok || bytes != plain) {
                state.SkipWithError("bare pass failed");
                return;
            }
            seal_us += std::chrono::duration<double, std::micro>(t1 - t0).count();
            open_us += std::chrono::duration<double, std::micro>(t2 - t1).count();
            evp_seal_us += std::chrono::duration<double, std::micro>(t4 - t3).count();
            evp_open_us += std::chrono::duration<double, std::micro>(t5 - t4).count();
        }
    }
    const double n = static_cast<double>(state.iterations()) * kRounds;
    state.counters["seal_us"] = seal_us / n;
    state.counters["open_us"] = open_us / n;
    state.counters["evp_seal_us"] = evp_seal_us / n;
    state.counters["evp_open_us"] = evp_open_us / n;
    state.counters["seal_ratio"] = seal_us / evp_seal_us;
    state.counters["open_ratio"] = open_us / evp_open_us;
}
BENCHMARK(BM_CredentialsBlob4k)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
