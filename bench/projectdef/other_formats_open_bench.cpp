// Opening workbooks of other formats through project_open, against the same
// data as .xlsx in the same run: 100,000 rows x 10 columns (a text from a
// pool of 100, six numbers, a date, a unique text, a formula with its
// cached value, 10 % of the cells) as .xlsb and .ods; as .xls the format's
// own limit of 65,536 rows, against an .xlsx of those rows. The files are
// written at setup by make_other_bench.py (Gnumeric's ssconvert; skipped
// without it). VANTORIX_BENCH_OTHER_STEM names files the script wrote
// before ("<stem>.xls" ...; "<stem>-xls.xlsx" for the 65,536 rows).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/projectdef/bench_files.h"
#include "projectdef/open.h"

namespace {

// The stem of the files of `rows` rows, written once.
std::string files_of(std::size_t rows) {
    const char* given = std::getenv("VANTORIX_BENCH_OTHER_STEM");
    if (given) return rows == 100000 ? std::string(given) : std::string(given) + "-xls";
    const std::string stem = bench_files::temp_file("bench-other", std::to_string(rows)).string();
    for (const char* ext : {".xls", ".xlsx", ".ods", ".xlsb"}) bench_files::temp_file("bench-other", std::to_string(rows) + ext);
    const std::string cmd = std::string("/usr/bin/python3 ") + VANTORIX_BENCH_SOURCE_DIR + "/make_other_bench.py " + stem +
                            " " + std::to_string(rows) + " >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0) return {};
    return stem;
}

const std::string& big_stem() {
    static const std::string stem = files_of(100000);
    return stem;
}
const std::string& xls_stem() {
    static const std::string stem = files_of(65536);
    return stem;
}

void open_file(benchmark::State& state, const std::string& path) {
    if (path.empty() || !std::filesystem::exists(path)) {
        state.SkipWithError("the benchmark workbooks need Gnumeric's ssconvert");
        return;
    }
    for (auto _ : state) {
        auto project = projectdef::project_open(path, std::nullopt);
        if (!project) {
            state.SkipWithError(project.message().c_str());
            return;
        }
        benchmark::DoNotOptimize(project->sheets.size());
    }
    state.counters["MB"] = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
}

void BM_OpenXls(benchmark::State& state) { open_file(state, xls_stem().empty() ? "" : xls_stem() + ".xls"); }
void BM_OpenXlsxOfXlsRows(benchmark::State& state) { open_file(state, xls_stem().empty() ? "" : xls_stem() + ".xlsx"); }
void BM_OpenXlsb(benchmark::State& state) { open_file(state, big_stem().empty() ? "" : big_stem() + ".xlsb"); }
void BM_OpenOds(benchmark::State& state) { open_file(state, big_stem().empty() ? "" : big_stem() + ".ods"); }
void BM_OpenXlsxOfSameData(benchmark::State& state) { open_file(state, big_stem().empty() ? "" : big_stem() + ".xlsx"); }

BENCHMARK(BM_OpenXls)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_OpenXlsxOfXlsRows)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_OpenXlsb)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_OpenOds)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_OpenXlsxOfSameData)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
