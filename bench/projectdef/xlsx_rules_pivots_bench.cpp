// Conditional formats and pivot tables in workbooks. Reading: a workbook
// of 100,000 rows x 10 columns without our metadata, with 1,000 conditional
// format blocks of every supported type and 10 pivot tables, read through
// xlsx_read, against the same package without them in the same run (the
// rules and pivots must not make the worksheet be inflated or tokenised a
// second time). Writing: the same sheet with 200 rules and 20 pivots,
// against the sheet without them.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include <fmt/format.h>

#include "platform/xlsx/zip_archive.h"
#include "projectdef/xlsx/read.h"
#include "projectdef/xlsx/write.h"

namespace {

using namespace projectdef;

// Data rows only; the header row comes on top. rule_of_kind also derives its ranges from this, so
// the rules stay on the data when it changes.
constexpr int kRows = 100'000;

// Every supported condition and effect, in turn.
ConditionalRule rule_of_kind(std::uint32_t i) {
    ConditionalRule r;
    r.id = i + 1;
    const std::uint64_t col = i % 10;
    // Each rule covers 100 rows of one column. The modulus keeps from below 99,900, so the last
    // row, from + 99, is at most 99,998. With 1,000 rules the largest start is 999 * 97 = 96,903,
    // so nothing wraps.
    const std::uint64_t from = (i * 97) % (kRows - 100);
    r.range = {from, col, from + 99, col};
    const SolidEffect fill{RuleColor{1.0f, 0.5f, 0.0f, 1.0f}, std::nullopt, i % 2 == 0, false};
    // One cycle is 27 rules: 0 to 22 are conditions with a fill, 23 a colour scale, 24 a data bar,
    // 25 and 26 icon sets. 200 rules make seven full cycles and 11 more, so every case occurs.
    const std::uint32_t k = i % 27;
    if (k < 23) {
        // Relies on the condition kinds being numbered from 0 to 22. A kind numbered 23 or higher
        // is not reached unless the bound and the modulus above grow with it.
        r.condition.kind = static_cast<Condition::Kind>(k);
        // The operands are filled in whatever the kind, so no case is needed for each one.
        r.condition.value = 5;
        r.condition.lo = 1;
        r.condition.hi = 9;
        r.condition.text = "item 1";
        r.condition.n = 10;
        r.effect = fill;
    } else if (k == 23) {
        r.effect = ColorScaleEffect{{{ScaleStop{}, RuleColor{0, 0, 0, 1}}, {ScaleStop{ScaleStop::Max}, RuleColor{1, 1, 1, 1}}}};
    } else if (k == 24) {
        r.effect = DataBarEffect{RuleColor{0, 0, 1, 1}, ScaleStop{}, ScaleStop{ScaleStop::Max}, false, true};
    } else {
        r.effect = IconSetEffect{k == 25 ? IconSetKind::ThreeArrows : IconSetKind::FiveRating};
    }
    return r;
}

// The cells and both tabs are the same for any arguments, even with no pivots, so two projects
// differ only in their rules and pivots.
Project make_project(int rules, int pivots) {
    Project p;
    p.name = "Bench";
    p.tabs.push_back(TabMeta{"Data", TabMetaKind::SheetTab, 0, false, ""});
    ProjectSheet& s = p.sheets.emplace_back();
    s.column_names = {"id", "price", "item", "day", "region", "qty", "paid", "time", "note", "total"};
    static const char* kRegions[] = {"North", "South", "East", "West", "Centre"};
    s.rows.reserve(kRows + 1);
    // The column names are also stored as row 0, hence the extra reserved row; data row r lands at
    // index r + 1.
    s.rows.push_back(s.column_names);
    for (int r = 0; r < kRows; ++r) {
        // For r = 5 this gives 6, 5.5, item 5, 2024-02-06, North, 5, true, 05:05:00, note for row
        // 5 and 10; the total is twice the quantity.
        s.rows.push_back({std::to_string(r + 1), fmt::format("{}.{}", r % 997, r % 10), fmt::format("item {}", r % 5000),
                          fmt::format("2024-02-{:02}", r % 28 + 1), kRegions[r % 5], std::to_string(r % 123),
                          r % 2 ? "true" : "false", fmt::format("{:02}:{:02}:00", r % 24, r % 60),
                          fmt::format("note for row {}", r), std::to_string((r % 123) * 2)});
    }
    for (int i = 0; i < rules; ++i) s.conditional_rules.push_back(rule_of_kind(static_cast<std::uint32_t>(i)));
    // Adding a sheet can move the first one, so s must not be used from here on.
    ProjectSheet& report = p.sheets.emplace_back();
    report.rows = {{""}};
    p.tabs.push_back(TabMeta{"Pivots", TabMetaKind::SheetTab, 1, false, ""});
    for (int i = 0; i < pivots; ++i) {
        EmbeddedPivotRecord r;
        r.id = fmt::format("pivot-{}", i);
        // Anchors are 25 rows apart, the last of 20 at row 475. Each pivot groups by region, which
        // has only five values.
        r.anchor_row = static_cast<std::uint64_t>(i) * 25;
        r.source_sheet = "Data";
        r.config.source_sheet = "Data";
        r.config.row_fields = {"region"};
        r.config.value_fields = {ValueField{"qty", Aggregation::Sum, "Total"}};
        r.config.show_col_totals = true;
        report.embedded_pivots.push_back(std::move(r));
    }
    return p;
}

// The package without our metadata: a workbook as another program's.
std::string foreign(const std::string& package) {
    auto reader = xlsx::ZipReader::open(package);
    xlsx::ZipWriter out;
    for (std::size_t i = 0; i < (*reader)->entry_count(); ++i) {
        std::string name = *(*reader)->entry_name(i);
        // Without these entries the reader has to find the rules and pivots in the workbook's own
        // parts.
        if (name == "customXml/metadata.json" || name.starts_with("data/")) continue;
        (void)out.add_copy(name, **reader, i, xlsx::ZipMethod::Deflate, {});
    }
    return *out.finish();
}

const std::string& package(bool with_features) {
    // The first call builds both packages, whichever is asked for. Callers fetch them before their
    // loop so that this cost stays out of the timings.
    static const std::string plain = foreign(*xlsx_write(make_project(0, 0)));
    static const std::string ruled = foreign(*xlsx_write(make_project(1'000, 10)));
    return with_features ? ruled : plain;
}

// Whatever f creates and destroys inside itself is timed too, so both sides of a comparison must
// keep or drop their results alike.
template <class F>
double seconds_of(F&& f) {
    auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_XlsxReadForeignRules(benchmark::State& state) {
    const std::string& ruled = package(true);
    const std::string& plain = package(false);
    // Assigned rather than summed, so the counters describe the last iteration's pair.
    double with = 0, without = 0;
    std::size_t rules = 0, pivots = 0;
    for (auto _ : state) {
        with = seconds_of([&] {
            auto p = xlsx_read(ruled, "/tmp/bench.xlsx");
            // Reported as counters to show that the features were really read: 1,000 rules on the
            // first sheet and 10 pivots on the second are expected.
            rules = p->sheets.at(0).conditional_rules.size();
            pivots = p->sheets.at(1).embedded_pivots.size();
        });
        without = seconds_of([&] { benchmark::DoNotOptimize(xlsx_read(plain, "/tmp/bench.xlsx")); });
        // Only the read with features becomes the benchmark's time; the plain read shows up in the
        // counters alone. This needs UseManualTime at the registration.
        state.SetIterationTime(with);
    }
    state.counters["seconds"] = with;
    state.counters["plain_seconds"] = without;
    state.counters["ratio_to_plain"] = with / without;
    state.counters["rules"] = static_cast<double>(rules);
    state.counters["pivots"] = static_cast<double>(pivots);
}
BENCHMARK(BM_XlsxReadForeignRules)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

void BM_XlsxWriteRulesPivots(benchmark::State& state) {
    // Both projects are built once, before the loop, so only xlsx_write is timed.
    static const Project ruled = make_project(200, 20);
    static const Project plain = make_project(0, 0);
    double with = 0, without = 0;
    for (auto _ : state) {
        with = seconds_of([&] { benchmark::DoNotOptimize(xlsx_write(ruled)); });
        without = seconds_of([&] { benchmark::DoNotOptimize(xlsx_write(plain)); });
        state.SetIterationTime(with);
    }
    state.counters["seconds"] = with;
    state.counters["plain_seconds"] = without;
    state.counters["ratio_to_plain"] = with / without;
}
BENCHMARK(BM_XlsxWriteRulesPivots)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

}  // namespace
