/*
 * Checks the BLAKE3 wrapper against two fixed digests, against the b3sum command-line tool and
 * against itself. The comparisons with the tool write inputs to files in a TempDir, run b3sum
 * through a shell and compare its printed hex with digests computed in process; they are skipped
 * where b3sum is not installed. The remaining tests need no outside program. Random data comes
 * from generators with fixed seeds, so each run hashes the same bytes.
 */
#include "platform/blake3/blake3.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using platform::blake3::Hasher;

std::string hex(const uint8_t* p, size_t n) {
    std::string s;
    for (size_t i = 0; i < n; ++i) s += fmt::format("{:02x}", p[i]);
    return s;
}

std::string hex_digest(std::string_view bytes) {
    auto d = platform::blake3::hash(bytes);
    return hex(d.data(), d.size());
}

bool have_b3sum() { return std::system("command -v b3sum >/dev/null 2>&1") == 0; }

// Returns what the command wrote to standard output. A command that cannot be started gives an
// empty string, and the exit status is not looked at, so a failed run shows up as a mismatch in
// the caller's comparison.
std::string run(const std::string& command) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
    return out;
}

struct TempDir {
    fs::path path;
    TempDir() {
        // mkdtemp replaces the X's in place, so the template has to be a writable string of its
        // own and not a temporary.
        std::string tmpl = (fs::temp_directory_path() / "vx-blake3-XXXXXX").string();
        path = mkdtemp(tmpl.data());
    }
    ~TempDir() { fs::remove_all(path); }
};

TEST(Blake3, PublishedDigestsOfEmptyAndAbc) {
    EXPECT_EQ(hex_digest(""), "af1349b9f5f9a1a6a0404dea36dcc9499bcb25c9adc112b7cc9a93cae41f3262");
    EXPECT_EQ(hex_digest("abc"), "6437b3ac38465133ffb63b75273a8db548c558465d79db03fd359c6cd5bd9d85");
}

// Lengths around every block, chunk and tree boundary, then random lengths.
std::vector<size_t> oracle_lengths() {
    // BLAKE3 works in 64-byte blocks and 1024-byte chunks, so 1025 is the first length with a
    // second chunk. The last entry ends 17 bytes into a new chunk after 1024 full ones.
    std::vector<size_t> lens = {0, 1, 2, 63, 64, 65, 127, 128, 129, 1023, 1024, 1025, 2047, 2048, 2049,
                                3072, 3073, 4095, 4096, 4097, 5120, 6144, 7168, 8191, 8192, 8193,
                                16383, 16384, 16385, 31744, 102400, 1048576 + 17};
    std::mt19937_64 rng(20240611);
    // The 32 fixed lengths count towards the thousand, which leaves 968 random ones.
    while (lens.size() < 1000) {
        // Mostly short inputs, some spanning many chunks.
        size_t len = rng() % 4 == 0 ? rng() % 70000 : rng() % 3000;
        lens.push_back(len);
    }
    return lens;
}

TEST(Blake3, MatchesB3sumOnAThousandRandomInputs) {
    if (!have_b3sum()) GTEST_SKIP() << "b3sum is not installed (Debian package b3sum)";
    TempDir dir;
    std::mt19937_64 rng(7);
    std::vector<std::string> expected;
    std::vector<size_t> lens = oracle_lengths();
    std::string list;
    for (size_t i = 0; i < lens.size(); ++i) {
        std::string data(lens[i], '\0');
        for (auto& c : data) c = char(rng());
        fs::path file = dir.path / fmt::format("in{:04}", i);
        // The stream is a temporary that is closed at the end of this statement, so the bytes are
        // on file before b3sum opens it.
        std::ofstream(file, std::ios::binary).write(data.data(), std::streamsize(data.size()));
        expected.push_back(hex_digest(data));
        list += " " + file.string();
    }
    // One process hashes all files and prints one line per file in argument order, so line i
    // belongs to expected[i].
    std::istringstream out(run("cd " + dir.path.string() + " && b3sum --no-names" + list));
    std::string line;
    size_t i = 0;
    for (; std::getline(out, line); ++i) {
        // Stops before an extra output line could index past the vectors; missing lines are caught
        // by the count after the loop.
        ASSERT_LT(i, expected.size());
        EXPECT_EQ(expected[i], line) << "input " << i << " of " << lens[i] << " bytes";
    }
    EXPECT_EQ(i, expected.size());
}

TEST(Blake3, ExtendedOutputMatchesB3sumLength) {
    if (!have_b3sum()) GTEST_SKIP() << "b3sum is not installed (Debian package b3sum)";
    TempDir dir;
    std::string data(5000, 'x');
    std::ofstream(dir.path / "x", std::ios::binary) << data;
    uint8_t out[200];
    Hasher().update(data).finalize(out, sizeof out);
    std::string got = run("b3sum --no-names --length 200 " + (dir.path / "x").string());
    EXPECT_EQ(hex(out, sizeof out) + "\n", got);
}

// The keyed mode against `b3sum --keyed` (the key's 32 raw bytes on its
// input) over lengths that end inside a block, at a chunk and deep in the
// tree; and keyed digests differ from the plain one and between keys.
TEST(Blake3, KeyedModeMatchesB3sum) {
    if (!have_b3sum()) GTEST_SKIP() << "b3sum is not installed (Debian package b3sum)";
    TempDir dir;
    std::array<uint8_t, platform::blake3::kKeyLen> key{};
    // Gives 1, 8, 15 and so on up to 218, so no two key bytes are equal and a key read in the
    // wrong order would change the digest.
    for (size_t i = 0; i < key.size(); ++i) key[i] = uint8_t(i * 7 + 1);
    std::ofstream(dir.path / "key", std::ios::binary).write(reinterpret_cast<const char*>(key.data()), key.size());
    std::mt19937_64 rng(11);
    for (size_t len : {0u, 1u, 64u, 65u, 1024u, 1025u, 2048u, 5000u, 70000u}) {
        std::string data(len, '\0');
        for (auto& c : data) c = char(rng());
        const fs::path file = dir.path / fmt::format("k{}", len);
        std::ofstream(file, std::ios::binary).write(data.data(), std::streamsize(data.size()));
        const std::string got =
            run("b3sum --no-names --keyed " + file.string() + " < " + (dir.path / "key").string());
        const auto digest = platform::blake3::keyed_hash(key, data);
        EXPECT_EQ(hex(digest.data(), digest.size()) + "\n", got) << len << " bytes";
        EXPECT_NE(hex(digest.data(), digest.size()), hex_digest(data));
    }
    auto other = key;
    // A single flipped key bit must be enough to change the digest.
    other[0] ^= 1;
    EXPECT_NE(platform::blake3::keyed_hash(key, "abc"), platform::blake3::keyed_hash(other, "abc"));
}

TEST(Blake3, UpdatesInChunksEqualOneUpdate) {
    std::string data(9000, '\0');
    std::mt19937 rng(3);
    for (auto& c : data) c = char(rng());
    for (size_t chunk : {1u, 7u, 63u, 64u, 65u, 1000u, 1024u, 4096u}) {
        Hasher h;
        // substr cuts the last piece to what is left: with chunks of 4096 the 9000 bytes go in as
        // 4096, 4096 and 808.
        for (size_t at = 0; at < data.size(); at += chunk) h.update(std::string_view(data).substr(at, chunk));
        auto d = h.digest();
        EXPECT_EQ(hex(d.data(), d.size()), hex_digest(data)) << "chunks of " << chunk;
    }
}

}  // namespace
