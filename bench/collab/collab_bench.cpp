// The collaboration server's document state on a large project: built from
// the project and written back into a copy of it, against a deep copy of
// the same project; and sheet metadata texts read back into records,
// against parsing the same texts into a JSON tree with nlohmann::json.
//
// The project: 8 sheets of 250,000 cells each (2,500 rows of 100 columns),
// 50,000 cell styles, 200 conditional rules, 20 embedded pivots and 100
// floating plots, spread evenly over the sheets.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include <nlohmann/json.hpp>

#include "collab-protocol/doc_state.h"
#include "projectdef/records/sheet_meta.h"

namespace {

using namespace projectdef;

constexpr int kSheets = 8;

ProjectSheet make_sheet(int index) {
    ProjectSheet s;
    for (int c = 0; c < 100; ++c) s.column_names.push_back("c" + std::to_string(c));
    s.col_widths.assign(100, 90.0f);
    s.rows.resize(2'500);
    for (std::size_t r = 0; r < s.rows.size(); ++r) {
        s.rows[r].reserve(100);
        for (int c = 0; c < 100; ++c) s.rows[r].push_back(std::to_string(r * 100 + static_cast<std::size_t>(c)));
    }
    for (std::uint64_t i = 0; i < 50'000 / kSheets; ++i) {
        CellStyleRecord st;
        st.row = i / 10;
        st.col = i % 10;
        st.bold = i % 3 == 0;
        st.font_size = 11.0f;
        st.align = "left";
        st.vertical_align = "bottom";
        if (i % 4 == 0) st.fill_color = RgbaColor{0.9f, 0.5f, 0.3f, 1.0f};
        if (i % 7 == 0) st.number_format = "#,##0.00";
        st.border_top = "thin";
        st.border_color = RgbaColor{0.0f, 0.0f, 0.0f, 1.0f};
        s.cell_styles.push_back(st);
    }
    for (std::uint32_t i = 0; i < 200 / kSheets; ++i) {
        ConditionalRule rule;
        rule.id = i + 1;
        rule.range = {i, 0, i + 100, 4};
        rule.condition.kind = Condition::GreaterThan;
        rule.condition.value = static_cast<double>(i);
        rule.effect = SolidEffect{RuleColor{1, 0, 0, 1}, std::nullopt, true, false};
        s.conditional_rules.push_back(rule);
    }
    for (int i = 0; i < 20 / kSheets + (index < 20 % kSheets ? 1 : 0); ++i) {
        EmbeddedPivotRecord p;
        p.id = "pivot-" + std::to_string(index) + "-" + std::to_string(i);
        p.anchor_row = 10;
        p.anchor_col = 110 + static_cast<std::uint64_t>(i) * 6;
        p.source_sheet = "Sheet " + std::to_string(index + 1);
        p.config.source_sheet = p.source_sheet;
        p.config.row_fields = {"c1", "c2"};
        p.config.value_fields = {ValueField{"c3", Aggregation::Sum, "Total"}};
        p.config.filters = {PivotFilter{"c4", {"a", "b"}, true}};
        s.embedded_pivots.push_back(p);
    }
    for (int i = 0; i < 100 / kSheets + (index < 100 % kSheets ? 1 : 0); ++i) {
        s.plots.push_back(PlotRecord{static_cast<std::uint64_t>(i), "[[layer]]\nmark = \"point\"\nx = \"c1\"\ny = \"c2\"\n",
                                     static_cast<std::uint64_t>(i) * 20, 3, 0.0f, 0.0f, 480.0f, 320.0f,
                                     static_cast<std::uint32_t>(i), std::nullopt});
    }
    return s;
}

const Project& big_project() {
    static const Project project = [] {
        Project p;
        p.name = "Bench";
        for (int i = 0; i < kSheets; ++i) {
            const std::string name = "Sheet " + std::to_string(i + 1);
            p.tabs.push_back(TabMeta{name, TabMetaKind::SheetTab, static_cast<std::uint64_t>(i), false, ""});
            p.sheets.push_back(make_sheet(i));
        }
        return p;
    }();
    return project;
}

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// Timed: the state built from a copy of the project and written back into
// another copy, the work a session's open and save do. The copies are
// made in the same iteration and timed apart: "copy_ms" is one deep copy
// of the project, "ratio" the round trip's time over it.
void BM_DocStateRoundTrip(benchmark::State& state) {
    const Project& project = big_project();
    double copy_seconds = 0;
    double trip_seconds = 0;
    for (auto _ : state) {
        Clock::time_point t0 = Clock::now();
        Project source = project;
        copy_seconds += seconds_since(t0);
        Project target = project;

        t0 = Clock::now();
        collab::DocState doc = collab::DocState::from_project(std::move(source));
        collab::DocState::apply_to_project(std::move(doc), target);
        const double trip = seconds_since(t0);
        trip_seconds += trip;
        state.SetIterationTime(trip);
        benchmark::DoNotOptimize(target);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["copy_ms"] = copy_seconds / n * 1e3;
    state.counters["ratio"] = trip_seconds / copy_seconds;
}
BENCHMARK(BM_DocStateRoundTrip)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

const std::vector<std::string>& meta_texts() {
    static const std::vector<std::string> texts = [] {
        std::vector<std::string> out;
        for (const ProjectSheet& s : big_project().sheets) out.push_back(records::encode_sheet_meta(s));
        return out;
    }();
    return texts;
}

std::int64_t total_bytes(const std::vector<std::string>& texts) {
    std::int64_t n = 0;
    for (const std::string& t : texts) n += static_cast<std::int64_t>(t.size());
    return n;
}

// Records read straight from the texts, against a JSON tree of the same
// texts in the same iteration ("ratio": our time over nlohmann's).
void BM_DecodeSheetMeta(benchmark::State& state) {
    const std::vector<std::string>& texts = meta_texts();
    double ours = 0;
    double theirs = 0;
    for (auto _ : state) {
        Clock::time_point t0 = Clock::now();
        for (const std::string& t : texts) {
            auto meta = records::decode_sheet_meta(t);
            if (!meta) state.SkipWithError(meta.error().message.c_str());
            benchmark::DoNotOptimize(meta);
        }
        const double mine = seconds_since(t0);
        ours += mine;
        state.SetIterationTime(mine);
        t0 = Clock::now();
        for (const std::string& t : texts) {
            nlohmann::json tree = nlohmann::json::parse(t);
            benchmark::DoNotOptimize(tree);
        }
        theirs += seconds_since(t0);
    }
    state.SetBytesProcessed(state.iterations() * total_bytes(texts));
    state.counters["nlohmann_MBps"] =
        static_cast<double>(state.iterations() * total_bytes(texts)) / theirs / 1e6;
    state.counters["ratio"] = ours / theirs;
}
BENCHMARK(BM_DecodeSheetMeta)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
