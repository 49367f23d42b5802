// A sheet's metadata as the compact text shared with the collaboration
// server: written in one pass into the buffer, against building the same
// records as a JSON tree and printing it; and read back from the text.
// The sheet: 20,000 cell styles, 2,000 row styles, 20,000 cell type flags,
// 1,000 conditional rules and 5,000 column widths.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/json/writer.h"
#include "projectdef/metadata/sheet_json.h"
#include "projectdef/records/read.h"
#include "projectdef/records/sheet_meta.h"

namespace {

using namespace projectdef;
using records::SheetMetaSpec;

// Everything derives from the loop index, so the records are the same in each run and timings can
// be compared. The optional fields come at different strides: record 28 has both a fill and a
// number format, record 4 only the fill, record 7 only the format.
SheetMetaSpec make_meta() {
    SheetMetaSpec m;
    for (std::uint64_t i = 0; i < 20'000; ++i) {
        CellStyleRecord s;
        s.row = i;
        s.col = i % 12;
        s.bold = i % 3 == 0;
        s.font_size = 11.0f + static_cast<float>(i % 5) * 0.5f;
        s.align = "left";
        s.vertical_align = "bottom";
        if (i % 4 == 0) s.fill_color = RgbaColor{0.9f, 0.1f * static_cast<float>(i % 10), 0.3f, 1.0f};
        if (i % 7 == 0) s.number_format = "#,##0.00";
        s.border_top = "thin";
        s.border_color = RgbaColor{0.0f, 0.0f, 0.0f, 1.0f};
        m.cell_styles.push_back(s);
        // Each styled cell also gets a type flag at the same row and column, so both lists have
        // 20,000 entries.
        m.cell_type_flags.push_back({static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(i % 12), 1});
    }
    for (std::uint64_t i = 0; i < 2'000; ++i) {
        AxisStyleRecord a;
        // Indexes step by three, from 0 to 5,997, so the styled rows are not adjacent.
        a.index = i * 3;
        a.font_size = 10.0f;
        a.align = "center";
        m.row_styles.push_back(a);
    }
    for (std::uint32_t i = 0; i < 1'000; ++i) {
        ConditionalRule r;
        r.id = i;
        r.range = CellRange{i, 0, i + 100, 3};
        r.condition.kind = Condition::Between;
        // The bounds stay ordered for each rule, since hi exceeds lo by 1.25 * i + 0.1: rule 0
        // spans 0 to 0.1, rule 100 spans 25 to 150.1. The 0.1 has no exact binary form, so number
        // printing meets more than short round values.
        r.condition.lo = i * 0.25;
        r.condition.hi = i * 1.5 + 0.1;
        r.effect = ColorScaleEffect{{{ScaleStop{ScaleStop::Min}, RuleColor{1, 0, 0, 1}},
                                     {ScaleStop{ScaleStop::Percentile, 50, 0}, RuleColor{1, 1, 0, 1}},
                                     {ScaleStop{ScaleStop::Max}, RuleColor{0, 1, 0, 1}}}};
        m.conditional_rules.push_back(r);
    }
    // Widths cycle through 40 values from 64 to 112.75. All are multiples of 0.25, which a float
    // holds exactly, so widening them to double adds no stray digits.
    for (int i = 0; i < 5'000; ++i) m.col_widths.push_back(64.0f + static_cast<float>(i % 40) * 1.25f);
    return m;
}

// Built on the first call and shared by reference, so encoding, the tree and decoding work from
// the same records.
const SheetMetaSpec& meta() {
    static const SheetMetaSpec m = make_meta();
    return m;
}

void BM_SheetMetaEncode(benchmark::State& state) {
    size_t bytes = 0;
    for (auto _ : state) {
        // The string is new in each pass, so growing its buffer and freeing it are part of the
        // time, as they are for the tree.
        std::string text = meta().serialize_json();
        bytes = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.counters["MB"] = static_cast<double>(bytes) / 1e6;
}
BENCHMARK(BM_SheetMetaEncode)->Unit(benchmark::kMillisecond);

// The same lists built as a tree of values, then printed.
void BM_SheetMetaTreeFloor(benchmark::State& state) {
    // Building, printing and freeing the tree all fall inside each pass. Setting this time against
    // BM_SheetMetaEncode shows what writing straight into the buffer saves.
    const SheetMetaSpec& m = meta();
    size_t bytes = 0;
    for (auto _ : state) {
        json::Object o;
        o.insert_or_assign("cell_styles", to_json_array(m.cell_styles));
        o.insert_or_assign("row_styles", to_json_array(m.row_styles));
        o.insert_or_assign("cell_type_flags", to_json_array(m.cell_type_flags));
        o.insert_or_assign("conditional_rules", to_json_array(m.conditional_rules));
        json::Array widths;
        for (float w : m.col_widths) widths.emplace_back(static_cast<double>(w));
        o.insert_or_assign("col_widths", std::move(widths));
        // The object is moved into the value, so the tree is not copied before it is printed.
        std::string text = json::to_string(json::Value(std::move(o)));
        bytes = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.counters["MB"] = static_cast<double>(bytes) / 1e6;
}
BENCHMARK(BM_SheetMetaTreeFloor)->Unit(benchmark::kMillisecond);

void BM_SheetMetaDecodeLists(benchmark::State& state) {
    // Serialized before the loop, so the time covers reading alone.
    const std::string text = meta().serialize_json();
    for (auto _ : state) {
        // Reading uses up the text's position, so each pass needs a fresh RecordText. The reader
        // below is a reference into it and must not outlive it.
        records::RecordText t(text);
        json::TextReader& r = t.reader();
        size_t read = 0;
        if (!r.begin_object()) state.SkipWithError("not an object");
        while (true) {
            auto key = r.next_key();
            // Two ways to stop: the outer test catches a failed read, the inner one an object with
            // no further key.
            if (!key || !*key) break;
            const std::string& k = **key;
            // The decoders take their input from the same RecordText that the reader walks. After
            // a match the loop goes straight to next_key, so a decoder has to consume its whole
            // value; any other key goes to skip_value for the same reason, or the next key would
            // be looked for in the middle of a value.
            if (k == "cell_styles") read += records::decode_cell_styles(t.source())->size();
            else if (k == "row_styles") read += records::decode_axis_styles(t.source())->size();
            else if (k == "cell_type_flags") read += records::decode_cell_type_flags(t.source())->size();
            else if (k == "conditional_rules") read += records::decode_conditional_rules(t.source())->size();
            else if (!r.skip_value()) break;
        }
        // With all four lists decoded the sum is 20,000 + 2,000 + 20,000 + 1,000 = 43,000. Using
        // it keeps the compiler from dropping the decoding.
        benchmark::DoNotOptimize(read);
    }
    state.counters["MB"] = static_cast<double>(text.size()) / 1e6;
}
BENCHMARK(BM_SheetMetaDecodeLists)->Unit(benchmark::kMillisecond);

}  // namespace
