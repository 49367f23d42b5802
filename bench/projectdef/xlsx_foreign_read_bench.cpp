// Opening a workbook written by another program (openpyxl, through
// make_foreign_bench.py at setup): 100,000 rows x 10 columns, every cell
// styled from 200 formats, 1,000 merges, links and comments, validations,
// custom widths and heights; through project_open, against the floor of
// inflating every part the read opens and tokenising it with our pull
// reader, in the same run. VANTORIX_BENCH_FOREIGN_XLSX names a workbook the
// script wrote before, to skip writing it again.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "bench/projectdef/bench_files.h"
#include "platform/xlsx/xml_pull.h"
#include "platform/xlsx/zip_archive.h"
#include "projectdef/open.h"

namespace {

using Clock = std::chrono::steady_clock;

const std::string& foreign_path() {
    static const std::string path = [] {
        // A workbook written before (by the same script) saves its minute.
        if (const char* given = std::getenv("VANTORIX_BENCH_FOREIGN_XLSX")) return std::string(given);
        std::string out = bench_files::temp_file("bench-foreign", "styled.xlsx").string();
        std::string cmd = std::string("/usr/bin/python3 ") + VANTORIX_BENCH_SOURCE_DIR +
                          "/make_foreign_bench.py " + out;
        if (std::system(cmd.c_str()) != 0) return std::string();
        return out;
    }();
    return path;
}

const std::string& foreign_bytes() {
    static const std::string bytes = [] {
        std::ifstream in(foreign_path(), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }();
    return bytes;
}

// Every part the read opens: the package's and the workbook's
// relationships, the workbook, shared strings, styles, each worksheet with
// its relationships and its comments.
std::size_t inflate_and_tokenise_once() {
    auto zip = xlsx::ZipReader::open(foreign_bytes());
    std::size_t events = 0;
    for (std::size_t i = 0; i < (*zip)->entry_count(); ++i) {
        const std::string name = *(*zip)->entry_name(i);
        const bool read = name == "_rels/.rels" || name == "xl/workbook.xml" || name == "xl/_rels/workbook.xml.rels" ||
                          name == "xl/sharedStrings.xml" || name == "xl/styles.xml" ||
                          name.starts_with("xl/worksheets/") || name.starts_with("xl/comments");
        if (!read) continue;
        auto xml = (*zip)->read(i);
        xlsx::XmlPull pull(*xml);
        for (;;) {
            auto e = pull.next();
            if (e == xlsx::XmlPull::Event::Eof || e == xlsx::XmlPull::Event::Error) break;
            ++events;
        }
    }
    return events;
}

double peak_rss_mb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void BM_XlsxReadForeign(benchmark::State& state) {
    auto since = [](Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); };
    if (foreign_path().empty() || foreign_bytes().empty()) {
        state.SkipWithError("the workbook was not written (python3-openpyxl missing?)");
        return;
    }
    double floor_total = 0.0, total = 0.0, best_pair = 1e300;
    std::size_t styles = 0, comments = 0, merges = 0, links = 0, validations = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto start = Clock::now();
        benchmark::DoNotOptimize(inflate_and_tokenise_once());
        const double floor = since(start);
        state.ResumeTiming();
        start = Clock::now();
        auto read = projectdef::project_open(foreign_path(), std::nullopt);
        const double took = since(start);
        if (!read) {
            state.SkipWithError(read.message().c_str());
            break;
        }
        floor_total += floor;
        total += took;
        best_pair = std::min(best_pair, took / floor);
        const projectdef::ProjectSheet& s = read->sheets.at(0);
        styles = s.cell_styles.size();
        comments = static_cast<std::size_t>(std::count_if(s.cell_styles.begin(), s.cell_styles.end(),
                                                          [](const auto& r) { return r.comment.has_value(); }));
        merges = s.merges.size();
        links = s.excel.hyperlinks.size();
        validations = s.excel.validations.size();
        benchmark::DoNotOptimize(*read);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["seconds"] = total / n;
    state.counters["floor_seconds"] = floor_total / n;
    state.counters["ratio_to_floor"] = total / floor_total;
    state.counters["best_pair_ratio"] = best_pair;
    state.counters["package_MB"] = static_cast<double>(foreign_bytes().size()) / 1e6;
    state.counters["peak_rss_MB"] = peak_rss_mb();
    state.counters["styled_cells"] = static_cast<double>(styles);
    state.counters["comments"] = static_cast<double>(comments);
    state.counters["merges"] = static_cast<double>(merges);
    state.counters["links"] = static_cast<double>(links);
    state.counters["validations"] = static_cast<double>(validations);
}
BENCHMARK(BM_XlsxReadForeign)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
