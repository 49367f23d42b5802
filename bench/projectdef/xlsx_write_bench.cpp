// Writing a project package: one sheet of 100,000 rows x 10 columns
// (numbers, texts, dates, times, booleans, one formula column, 200 distinct
// styles over 20,000 cells, 1,000 merges in the metadata), against the floor
// of deflating the same worksheet XML with libzip alone, in the same run;
// and reading that package back (its first sheet's cells alone, and the
// whole project), against the floor of inflating the parts read and
// tokenising them with our pull reader.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <string>

#include <fmt/format.h>

#include "platform/xlsx/zip_archive.h"
#include "platform/xlsx/xml_pull.h"
#include "projectdef/metadata/cell_text.h"
#include "projectdef/xlsx/read_cells.h"
#include "projectdef/xlsx/read.h"
#include "projectdef/xlsx/read_package.h"
#include "projectdef/xlsx/write.h"

namespace {

using namespace projectdef;

Project make_project() {
    Project p;
    p.name = "Bench";
    p.tabs.push_back(TabMeta{"Data", TabMetaKind::SheetTab, 0, false, ""});
    ProjectSheet& s = p.sheets.emplace_back();
    s.column_names = {"id", "price", "item", "day", "region", "qty", "paid", "time", "note", "total"};
    static const char* kRegions[] = {"North", "South", "East", "West", "Centre",
                                     "Coast", "Hills", "Lakes", "Plains", "Islands"};
    s.rows.reserve(100'000);
    for (int r = 0; r < 100'000; ++r) {
        int day = r % 28 + 1;
        s.rows.push_back({std::to_string(r + 1), fmt::format("{}.{}", r % 997, r % 10), fmt::format("item {}", r % 5000),
                          fmt::format("2024-02-{:02}", day), kRegions[r % 10], std::to_string(r % 123),
                          r % 2 ? "true" : "false", fmt::format("{:02}:{:02}:00", r % 24, r % 60),
                          fmt::format("note for row {}", r), std::to_string((r % 123) * 2)});
        s.cell_edits.push_back({static_cast<std::uint64_t>(r), 9, fmt::format("=F{}*2", r + 2), std::nullopt, std::nullopt});
    }
    for (int i = 0; i < 20'000; ++i) {
        CellStyleRecord st;
        st.row = static_cast<std::uint64_t>(i * 5);
        st.col = static_cast<std::uint64_t>(i % 10);
        int k = i % 200;
        st.bold = k & 1;
        st.italic = k & 2;
        st.font_size = 9.0f + static_cast<float>(k % 10);
        st.fill_color = RgbaColor{static_cast<float>(k % 20) / 20.0f, 0.5f, 0.25f, 1.0f};
        st.align = k % 3 == 0 ? "center" : "left";
        s.cell_styles.push_back(st);
    }
    for (int i = 0; i < 1'000; ++i) s.merges.push_back({static_cast<std::uint64_t>(i * 90), 8, 2, 2});
    return p;
}

const Project& project() {
    static const Project p = make_project();
    return p;
}

double peak_rss_mb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// The worksheet XML of the written package.
const std::string& worksheet_xml() {
    static const std::string xml = [] {
        auto pkg = xlsx_write(project());
        auto reader = xlsx::ZipReader::open(*pkg);
        return *(*reader)->read(static_cast<std::size_t>((*reader)->find("xl/worksheets/sheet1.xml")));
    }();
    return xml;
}

double deflate_floor_once() {
    auto start = std::chrono::steady_clock::now();
    xlsx::ZipWriter zip;
    (void)zip.add_view("xl/worksheets/sheet1.xml", worksheet_xml(), xlsx::ZipMethod::Deflate, {});
    auto bytes = zip.finish();
    benchmark::DoNotOptimize(bytes);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Median of three floor runs, measured once per process.
double deflate_floor_seconds() {
    static const double seconds = [] {
        double t[3] = {deflate_floor_once(), deflate_floor_once(), deflate_floor_once()};
        std::sort(t, t + 3);
        return t[1];
    }();
    return seconds;
}

void BM_XlsxWrite(benchmark::State& state) {
    const Project& p = project();
    const double floor = deflate_floor_seconds();
    std::size_t bytes = 0;
    double total = 0.0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        auto pkg = xlsx_write(p);
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!pkg) state.SkipWithError(pkg.message().c_str());
        bytes = pkg ? pkg->size() : 0;
        benchmark::DoNotOptimize(pkg);
    }
    const double seconds = total / static_cast<double>(state.iterations());
    state.counters["seconds"] = seconds;
    state.counters["package_MB"] = static_cast<double>(bytes) / 1e6;
    state.counters["MB_per_s"] = static_cast<double>(bytes) / 1e6 / seconds;
    state.counters["peak_rss_MB"] = peak_rss_mb();
    state.counters["floor_seconds"] = floor;
    state.counters["ratio_to_floor"] = seconds / floor;
}
BENCHMARK(BM_XlsxWrite)->Unit(benchmark::kMillisecond)->Iterations(3);

// Deflating the worksheet XML alone, through libzip.
void BM_WorksheetDeflateFloor(benchmark::State& state) {
    const std::string& xml = worksheet_xml();
    for (auto _ : state) benchmark::DoNotOptimize(deflate_floor_once());
    state.counters["xml_MB"] = static_cast<double>(xml.size()) / 1e6;
}
BENCHMARK(BM_WorksheetDeflateFloor)->Unit(benchmark::kMillisecond)->Iterations(3);

const std::string& package() {
    static const std::string pkg = *xlsx_write(project());
    return pkg;
}

// Inflating the workbook, shared strings, styles and worksheet parts (and
// with `metadata` the metadata document, inflated only) and pulling every
// event out of the XML ones.
std::size_t inflate_and_tokenise_once(bool metadata = false) {
    auto zip = xlsx::ZipReader::open(package());
    std::size_t events = 0;
    if (metadata) {
        auto text = (*zip)->read(static_cast<std::size_t>((*zip)->find("customXml/metadata.json")));
        events += text->size();
    }
    for (const char* name : {"_rels/.rels", "xl/workbook.xml", "xl/_rels/workbook.xml.rels", "xl/sharedStrings.xml",
                             "xl/styles.xml", "xl/worksheets/sheet1.xml"}) {
        long at = (*zip)->find(name);
        if (at < 0) continue;
        auto xml = (*zip)->read(static_cast<std::size_t>(at));
        xlsx::XmlPull pull(*xml);
        for (;;) {
            auto e = pull.next();
            if (e == xlsx::XmlPull::Event::Eof || e == xlsx::XmlPull::Event::Error) break;
            ++events;
        }
    }
    return events;
}

void BM_WorksheetCellsRead(benchmark::State& state) {
    const std::string& pkg = package();
    double floor = 1e300;
    for (int i = 0; i < 3; ++i) {
        auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(inflate_and_tokenise_once());
        floor = std::min(floor, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    double total = 0.0;
    std::size_t rows = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        auto book = open_workbook(pkg);
        if (!book) {
            state.SkipWithError(book.message().c_str());
            break;
        }
        DateSystemScope dates((*book)->date1904());
        auto cells = (*book)->read_cells(0);
        if (!cells) {
            state.SkipWithError(cells.message().c_str());
            break;
        }
        ProjectSheet sheet;
        fill_sheet_cells(**book, *cells, {.has_metadata = true, .header_row = true}, sheet);
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        rows = sheet.rows.size();
        benchmark::DoNotOptimize(sheet);
    }
    const double seconds = total / static_cast<double>(state.iterations());
    state.counters["seconds"] = seconds;
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["peak_rss_MB"] = peak_rss_mb();
    state.counters["floor_seconds"] = floor;
    state.counters["ratio_to_floor"] = seconds / floor;
}
BENCHMARK(BM_WorksheetCellsRead)->Unit(benchmark::kMillisecond)->Iterations(3);

// The whole reader on the user's path: the package's bytes to a Project,
// against inflating every part it reads and tokenising the XML ones. Each
// iteration times the floor and then the read, so that both meet the same
// load of a busy machine; the ratio is of their sums, and of the best pair.
void BM_XlsxRead(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    auto since = [](Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); };
    const std::string& pkg = package();
    double floor_total = 0.0;
    double total = 0.0;
    double best_pair = 1e300;
    std::size_t rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto start = Clock::now();
        benchmark::DoNotOptimize(inflate_and_tokenise_once(true));
        const double floor = since(start);
        state.ResumeTiming();
        start = Clock::now();
        auto read = xlsx_read(pkg, "/tmp/bench.vantor");
        const double took = since(start);
        if (!read) {
            state.SkipWithError(read.message().c_str());
            break;
        }
        floor_total += floor;
        total += took;
        best_pair = std::min(best_pair, took / floor);
        rows = read->sheets.empty() ? 0 : read->sheets[0].rows.size();
        benchmark::DoNotOptimize(*read);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["seconds"] = total / n;
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["package_MB"] = static_cast<double>(pkg.size()) / 1e6;
    state.counters["peak_rss_MB"] = peak_rss_mb();
    state.counters["floor_seconds"] = floor_total / n;
    state.counters["ratio_to_floor"] = total / floor_total;
    state.counters["best_pair_ratio"] = best_pair;
}
BENCHMARK(BM_XlsxRead)->Unit(benchmark::kMillisecond)->Iterations(5);

// Opening a project of 3,000,000 cells (300,000 rows of 10 columns) with
// the read budget's checks, against the same open without a budget. Each
// iteration reads both ways, alternating which goes first, so both meet the
// same load; the ratio is of their sums.
void BM_XlsxReadBudget(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    auto since = [](Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); };
    static const std::string pkg = [] {
        Project p;
        p.name = "Budget";
        p.tabs.push_back(TabMeta{"Data", TabMetaKind::SheetTab, 0, false, ""});
        ProjectSheet& s = p.sheets.emplace_back();
        s.column_names = {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"};
        s.rows.reserve(300'000);
        for (int r = 0; r < 300'000; ++r) {
            std::vector<std::string> row;
            for (int c = 0; c < 10; ++c) row.push_back(c % 2 ? fmt::format("t{}", (r + c) % 7919) : std::to_string(r * 10 + c));
            s.rows.push_back(std::move(row));
        }
        return *xlsx_write(p);
    }();
    double with_total = 0.0;
    double without_total = 0.0;
    bool budget_first = true;
    for (auto _ : state) {
        auto timed = [&](bool budgeted) {
            xlsx::ReadLimits limits;
            limits.budgeted = budgeted;
            const auto start = Clock::now();
            auto read = xlsx_read(pkg, "/tmp/bench-budget.vantor", limits);
            const double took = since(start);
            if (!read) state.SkipWithError(read.message().c_str());
            benchmark::DoNotOptimize(read);
            return took;
        };
        if (budget_first) {
            with_total += timed(true);
            without_total += timed(false);
        } else {
            without_total += timed(false);
            with_total += timed(true);
        }
        budget_first = !budget_first;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["cells"] = 3'000'000;
    state.counters["budget_seconds"] = with_total / n;
    state.counters["no_budget_seconds"] = without_total / n;
    state.counters["ratio_to_no_budget"] = with_total / without_total;
}
BENCHMARK(BM_XlsxReadBudget)->Unit(benchmark::kMillisecond)->Iterations(4);

}  // namespace
