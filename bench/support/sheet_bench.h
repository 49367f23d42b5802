// Set-up shared by the sheet benchmarks: how many rows to make, a scratch
// folder that goes with its owner, a table written by DuckDB into a file,
// and a sheet host that runs background work at once.
#pragma once

#include "datatable/data_table.h"
#include "datatable/dataset/duck_exec.h"
#include "platform/duckdb/duck.h"

#include <fmt/format.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace bench_support {

// VANTORIX_BENCH_ROWS when set, else `fallback`.
inline std::uint64_t bench_rows(std::uint64_t fallback = 10'000'000) {
    const char* env = std::getenv("VANTORIX_BENCH_ROWS");
    if (env && *env) return std::strtoull(env, nullptr, 10);
    return fallback;
}

// A fresh folder under TMPDIR (or /tmp), removed with everything in it when
// this goes.
class ScratchDir {
public:
    explicit ScratchDir(std::string_view prefix) {
        const char* env = std::getenv("TMPDIR");
        std::string pattern = fmt::format("{}/{}-XXXXXX", env && *env ? env : "/tmp", prefix);
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back('\0');
        if (!::mkdtemp(buf.data())) {
            std::fprintf(stderr, "bench set-up failed: no scratch folder %s\n", pattern.c_str());
            std::abort();
        }
        path_ = buf.data();
    }
    ~ScratchDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// COPY (select) TO file (options) in a private in-memory database; a failure
// ends the program with DuckDB's message.
inline void copy_to_file(const std::string& select, const std::filesystem::path& file,
                         std::string_view options = "FORMAT PARQUET") {
    auto session = datatable::duck_exec::Session::open_in_memory();
    if (!session) {
        std::fprintf(stderr, "bench set-up failed: %s\n", session.message().c_str());
        std::abort();
    }
    auto done = datatable::duck_exec::run_batch(
        session->connection(),
        fmt::format("COPY ({}) TO {} ({})", select, platform::duck::quote_literal(file.string()), options));
    if (!done) {
        std::fprintf(stderr, "bench set-up failed: %s\n", done.message().c_str());
        std::abort();
    }
}

// The eight columns of the sales table the Data View benchmarks open: five
// numbers, two texts, a date and a flag, over `i` of range(n) t(i).
inline constexpr std::string_view kSalesColumns =
    "i AS id, (i * 7919) % 100000 AS qty, round(((i * 104729) % 1000003) / 100.0, 2) AS amount, "
    "'cust_' || ((i * 31) % 50000) AS customer, DATE '2020-01-01' + CAST(i % 2000 AS INTEGER) AS day, "
    "(i % 3 = 0) AS flag, ['north', 'south', 'east', 'west'][(i % 4) + 1] AS region, "
    "((i * 13) % 997) / 7.0 AS score";

// The SELECT of `rows` rows of the sales table.
inline std::string sales_table_select(std::uint64_t rows) {
    return fmt::format("SELECT {} FROM range({}) t(i)", kSalesColumns, rows);
}

// Runs background work at once on the calling thread.
class InlineHost : public datatable::SheetHost {
public:
    void notify() override {}
    void spawn_background(std::function<UiStep()> work) override { work()(*sheet); }
    datatable::DataTable* sheet = nullptr;
};

}  // namespace bench_support
