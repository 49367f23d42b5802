// Opening files as projects, each against its floor in the same run:
// - a 50 MB CSV (500,000 rows x 12 columns, quoted fields holding commas)
//   through project_open, against DuckDB's read_csv(..., all_varchar=true)
//   into a table of the same file;
// - a 10 MB native package sealed with a password through project_open,
//   against one bare Argon2id derivation with the container's parameters.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <argon2.h>
#include <duckdb.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "bench/projectdef/bench_files.h"
#include "projectdef/encrypt/container.h"
#include "projectdef/open.h"
#include "projectdef/xlsx/write.h"

namespace {

using namespace projectdef;
namespace fs = std::filesystem;

// The generated files are removed when the program ends.
fs::path bench_file(const std::string& name) { return bench_files::temp_file("vx-open-bench", name); }

// Writes the file on the first call and returns the same path afterwards, so both CSV benchmarks
// read one file. The stream is closed when the lambda returns, which flushes the last rows before
// anyone opens the path.
const std::string& csv_path() {
    static const std::string path = [] {
        const fs::path p = bench_file("data.csv");
        std::ofstream out(p, std::ios::binary);
        out << "id,name,city,note,a,b,c,d,e,f,g,h\n";
        // A fixed seed makes the data repeat from run to run of the same build. The three draws in
        // the format call below are function arguments, whose evaluation order the language leaves
        // open, so another compiler may place them differently.
        std::mt19937 rng(7);
        std::string line;
        for (int r = 0; r < 500'000; ++r) {
            line.clear();
            // Three of the four leading fields hold commas inside quotes, and the last also
            // doubles its inner quotes: draws of 12, 34 and 56 in row 0 give 0,"Last,
            // First12","City34, R","n ""56"", x". Eight numbers follow, making the 12 columns of
            // the header.
            fmt::format_to(std::back_inserter(line), "{},\"Last, First{}\",\"City{}, R\",\"n \"\"{}\"\", x\"", r,
                           rng() % 10'000, rng() % 500, rng() % 1000);
            for (int c = 0; c < 8; ++c) fmt::format_to(std::back_inserter(line), ",{}", rng() % 100'000);
            line += '\n';
            out << line;
        }
        return p.string();
    }();
    return path;
}

void BM_OpenCsvProject(benchmark::State& state) {
    const std::string& path = csv_path();
    for (auto _ : state) {
        auto project = project_open(path, std::nullopt);
        // The file has 500,001 lines; the expected count leaves out the header line. The ok() test
        // must come first, since the project is reached only when the open succeeded.
        if (!project.ok() || project->sheets[0].rows.size() != 500'000) state.SkipWithError("open failed");
        benchmark::DoNotOptimize(project);
    }
    state.counters["MB"] = static_cast<double>(fs::file_size(path)) / 1e6;
}
BENCHMARK(BM_OpenCsvProject)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_OpenCsvDuckDbFloor(benchmark::State& state) {
    const std::string& path = csv_path();
    // OR REPLACE lets every iteration run the same statement although the table remains from the
    // one before. Reading all columns as text leaves out type detection and number conversion.
    const std::string sql =
        fmt::format("CREATE OR REPLACE TABLE t AS SELECT * FROM read_csv('{}', all_varchar=true)", path);
    duckdb_database db;
    duckdb_connection con;
    // A null path opens an in-memory database, so no database file is written. Opening and
    // connecting happen before the loop and stay out of the time.
    if (duckdb_open(nullptr, &db) != DuckDBSuccess || duckdb_connect(db, &con) != DuckDBSuccess) {
        state.SkipWithError("duckdb");
        return;
    }
    for (auto _ : state) {
        duckdb_result result;
        // The error text belongs to the result, so it has to be read before the result is
        // destroyed. The result is destroyed after a failed query too.
        if (duckdb_query(con, sql.c_str(), &result) != DuckDBSuccess) state.SkipWithError(duckdb_result_error(&result));
        duckdb_destroy_result(&result);
    }
    duckdb_disconnect(&con);
    duckdb_close(&db);
}
BENCHMARK(BM_OpenCsvDuckDbFloor)->Unit(benchmark::kMillisecond)->Iterations(3);

// A real package padded with a 10 MB resource that does not compress.
const std::string& sealed_path() {
    static const std::string path = [] {
        Project p;
        p.name = "Bench";
        p.tabs.push_back(TabMeta{"Data", TabMetaKind::SheetTab, 0, false, ""});
        ProjectSheet& s = p.sheets.emplace_back();
        s.column_names = {"a", "b"};
        for (int r = 0; r < 1000; ++r) s.rows.push_back({std::to_string(r), fmt::format("text {}", r)});
        std::string blob(10'000'000, '\0');
        std::mt19937 rng(3);
        // Keeps the low 8 bits of each draw. The noise keeps the package near 10 MB; a blob of
        // zeros would shrink to almost nothing when compressed.
        for (char& c : blob) c = static_cast<char>(rng());
        ResourceRecord res;
        res.name = "noise.bin";
        res.mime = "application/octet-stream";
        // The size must be taken before the next line moves the blob away.
        res.size = blob.size();
        res.bytes = std::make_shared<const std::string>(std::move(blob));
        p.resources.push_back(std::move(res));
        auto package = xlsx_write(p);
        auto sealed = encrypted_container_write(*package, "benchmark password");
        const fs::path file = bench_file("sealed.vantor");
        // The temporary stream closes at the end of this statement, so the file is complete before
        // its path is returned.
        std::ofstream(file, std::ios::binary) << *sealed;
        return file.string();
    }();
    return path;
}

void BM_OpenContainer(benchmark::State& state) {
    const std::string& path = sealed_path();
    // Must equal the password sealed_path seals with, or every open fails.
    const std::optional<std::string> password = "benchmark password";
    for (auto _ : state) {
        auto project = project_open(path, password);
        if (!project.ok()) state.SkipWithError(project.message().c_str());
        benchmark::DoNotOptimize(project);
    }
    state.counters["MB"] = static_cast<double>(fs::file_size(path)) / 1e6;
}
BENCHMARK(BM_OpenContainer)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_Argon2idDerivationFloor(benchmark::State& state) {
    const std::string password = "benchmark password";
    std::array<unsigned char, 16> salt{};
    std::array<unsigned char, 32> key{};
    for (auto _ : state) {
        // Three passes over 65,536 KiB (64 MiB) with 4 lanes, giving a 32-byte key. The result is
        // a floor for BM_OpenContainer only while these figures match those the container uses.
        argon2id_hash_raw(3, 65536, 4, password.data(), password.size(), salt.data(), salt.size(), key.data(),
                          key.size());
        benchmark::DoNotOptimize(key);
    }
}
BENCHMARK(BM_Argon2idDerivationFloor)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
