// Opening a workbook of formulas the way a user does: the file through
// project_open, then its first sheet through restore_sheet, which registers
// and recalculates every formula. Two workbooks of the same shape:
// - numbers in A and B and `=A{r}*2+B{r}` in C on every row;
// - its values-only twin, the same A and B with C holding the numbers the
//   formulas compute.
// The formula part of an open is the difference of the two, reported beside
// each formula figure (`formula_part_ms`, `twin_ms`), for 100,000 and
// 1,000,000 rows; the growth is read between the two sizes.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "bench/projectdef/bench_files.h"
#include "datatable/data_table.h"
#include "datatable/tests/queue_host.h"
#include "projectdef/open.h"
#include "projectdef/sheet/sheet_record.h"
#include "projectdef/xlsx/write.h"

namespace {

using namespace projectdef;
namespace fs = std::filesystem;

fs::path bench_file(const std::string& name) { return bench_files::temp_file("vx-formula-open", name); }

// The workbook of `rows` rows, with formulas in C or their values.
std::string write_workbook(uint64_t rows, bool formulas) {
    Project p;
    p.name = "Formulas";
    p.tabs.push_back(TabMeta{"Sheet1", TabMetaKind::SheetTab, 0, false, ""});
    ProjectSheet& s = p.sheets.emplace_back();
    s.rows.reserve(rows);
    for (uint64_t r = 0; r < rows; ++r) {
        const uint64_t a = r % 1000, b = r % 7;
        s.rows.push_back({std::to_string(a), std::to_string(b), std::to_string(a * 2 + b)});
        if (formulas) s.cell_edits.push_back({r, 2, fmt::format("=A{}*2+B{}", r + 1, r + 1), std::nullopt, std::nullopt});
    }
    auto bytes = xlsx_write(p, std::nullopt, WorkbookAudience::OtherPrograms);
    if (!bytes) return {};
    const fs::path path = bench_file(fmt::format("{}-{}.xlsx", rows, formulas ? "formulas" : "values"));
    std::ofstream out(path, std::ios::binary);
    out.write(bytes->data(), static_cast<std::streamsize>(bytes->size()));
    return path.string();
}

const std::string& workbook(uint64_t rows, bool formulas) {
    static std::map<std::pair<uint64_t, bool>, std::string> paths;
    auto [it, fresh] = paths.try_emplace({rows, formulas});
    if (fresh) it->second = write_workbook(rows, formulas);
    return it->second;
}

// A sheet opened through the user's path, kept until after its time is
// taken: closing it is no part of opening it.
struct Opened {
    std::shared_ptr<datatable::testing::HostQueue> queue = std::make_shared<datatable::testing::HostQueue>();
    std::unique_ptr<datatable::DataTable> sheet =
        std::make_unique<datatable::DataTable>(std::make_unique<datatable::testing::QueueHost>(queue));
};

// One open; false when anything failed or the last row does not show its
// value.
bool open_once(const std::string& path, uint64_t rows, Opened& opened) {
    auto project = project_open(path, std::nullopt);
    if (!project.ok() || project->sheets.empty()) return false;
    datatable::DataTable& sheet = *opened.sheet;
    RestoreOptions options;
    options.sheet_name = "Sheet1";
    options.foreign_workbook = true;
    restore_sheet(sheet, project->sheets[0], options);
    datatable::testing::drain(*opened.queue, sheet);
    const uint64_t last = rows - 1;
    const double expected = static_cast<double>((last % 1000) * 2 + last % 7);
    auto v = sheet.content.cell_values->find(datatable::Cell{last, 2});
    if (v != sheet.content.cell_values->end()) return v->second.is_number() && v->second.as_number() == expected;
    // The twin's C is a plain number text.
    auto t = sheet.content.cell_texts->find(datatable::Cell{last, 2});
    return t != sheet.content.cell_texts->end() && t->second == std::to_string(static_cast<uint64_t>(expected));
}

double seconds_of(const std::string& path, uint64_t rows, Opened& opened, bool& ok) {
    auto t0 = std::chrono::steady_clock::now();
    ok = open_once(path, rows, opened) && ok;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Each iteration opens the values-only twin (untimed, reported as
// `twin_ms`) and then the formula workbook (timed); both sheets are closed
// outside the time.
void run_open(benchmark::State& state, uint64_t rows) {
    const std::string& formulas = workbook(rows, true);
    const std::string& values = workbook(rows, false);
    if (formulas.empty() || values.empty()) {
        state.SkipWithError("writing the workbook failed");
        return;
    }
    double twin = 0, whole = 0;
    bool ok = true;
    for (auto _ : state) {
        state.PauseTiming();
        {
            Opened opened;
            twin += seconds_of(values, rows, opened, ok);
        }
        auto opened = std::make_unique<Opened>();
        state.ResumeTiming();
        whole += seconds_of(formulas, rows, *opened, ok);
        state.PauseTiming();
        opened.reset();
        state.ResumeTiming();
    }
    if (!ok) state.SkipWithError("open failed or a value was wrong");
    const double n = static_cast<double>(state.iterations());
    state.counters["twin_ms"] = twin / n * 1e3;
    state.counters["formula_part_ms"] = (whole - twin) / n * 1e3;
}

void BM_OpenFormulaWorkbook100k(benchmark::State& state) { run_open(state, 100'000); }
void BM_OpenFormulaWorkbook1M(benchmark::State& state) { run_open(state, 1'000'000); }

// The cell store built from the opened texts, as restore_sheet builds it,
// for the formula workbook (1) and its values-only twin (0); beside it the
// same texts written cell by cell in the text map's order.
datatable::DataTable& texts_of_open(bool formulas) {
    static std::map<bool, std::unique_ptr<Opened>> sheets;
    auto& opened = sheets[formulas];
    if (!opened) {
        opened = std::make_unique<Opened>();
        auto texts = std::make_shared<datatable::CellTextMap>();
        for (uint64_t r = 0; r < 1'000'000; ++r) {
            const uint64_t a = r % 1000, b = r % 7;
            (*texts)[datatable::Cell{r, 0}] = std::to_string(a);
            (*texts)[datatable::Cell{r, 1}] = std::to_string(b);
            (*texts)[datatable::Cell{r, 2}] =
                formulas ? fmt::format("=A{}*2+B{}", r + 1, r + 1) : std::to_string(a * 2 + b);
        }
        opened->sheet->content.cell_texts = std::move(texts);
    }
    return *opened->sheet;
}

void BM_CellStoreBuildOfTheOpen1M(benchmark::State& state) {
    datatable::DataTable& sheet = texts_of_open(state.range(0) != 0);
    for (auto _ : state) {
        sheet.rebuild_cell_store();
        state.PauseTiming();
        sheet.content.cell_store = std::make_shared<sheetcore::CellStore>();
        state.ResumeTiming();
    }
}

void BM_CellStoreBuildCellByCell1M(benchmark::State& state) {
    datatable::DataTable& sheet = texts_of_open(state.range(0) != 0);
    for (auto _ : state) {
        auto store = std::make_shared<sheetcore::CellStore>();
        for (const auto& [cell, text] : *sheet.content.cell_texts)
            store->set_text(static_cast<uint32_t>(cell.row), cell.col, text);
        state.PauseTiming();
        store.reset();
        state.ResumeTiming();
    }
}

}  // namespace

BENCHMARK(BM_OpenFormulaWorkbook100k)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_OpenFormulaWorkbook1M)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_CellStoreBuildOfTheOpen1M)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_CellStoreBuildCellByCell1M)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);
