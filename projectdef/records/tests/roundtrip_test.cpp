// Random sheet metadata written, read back and written again: the same
// records and the same bytes.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <random>
#include <string>

#include "projectdef/metadata/record_read.h"
#include "projectdef/records/read.h"
#include "projectdef/records/sheet_meta.h"
#include "projectdef/xlsx/tests/fixtures.h"

namespace projectdef::records {
namespace {

// Draws random sheet metadata from one seeded engine. The small drawers at the top feed the record
// builders, and meta() and full_meta() assemble whole sheets from those. All values come from the
// same stream, so the order of calls is part of the result: a draw added, dropped or moved changes
// the records built after it. Braced initializers keep that order fixed, since their elements are
// evaluated left to right, which function arguments are not promised.
class Gen {
public:
    explicit Gen(std::uint64_t seed) : rng_(seed) {}

    // Both bounds of the distribution are inclusive, hence n - 1: below(4) gives 0 to 3. n must be
    // at least 1, because 0 - 1 wraps to the largest 64-bit value and the draw would span the
    // whole range.
    std::uint64_t below(std::uint64_t n) { return std::uniform_int_distribution<std::uint64_t>(0, n - 1)(rng_); }
    bool coin() { return below(2) == 1; }
    // Four equally likely sizes: one digit, up to six digits, any 64-bit value, and the largest
    // one. The last two reach beyond the 53 bits a double holds exactly, so an index passed
    // through floating point would come back changed.
    std::uint64_t index() {
        switch (below(4)) {
            case 0: return below(10);
            case 1: return below(1'000'000);
            case 2: return rng_();
            default: return 18446744073709551615ull;
        }
    }
    std::uint32_t u32() { return coin() ? static_cast<std::uint32_t>(below(100)) : static_cast<std::uint32_t>(rng_()); }
    std::uint8_t u8() { return static_cast<std::uint8_t>(below(256)); }

    // A quarter of the draws are exact binary fractions from 0.0 to 49.75, a quarter are
    // thousandths such as 0.001 that binary has to round, and half are raw bit patterns, with
    // negative and subnormal values among them.
    float f32() {
        switch (below(4)) {
            case 0: return static_cast<float>(below(200)) / 4.0f;
            case 1: return static_cast<float>(below(1000)) / 1000.0f;
            default: {
                float f;
                // Draws again on NaN and infinity, about one pattern in 256. The writer does not
                // keep them (a column width becomes 80.0, a NaN row height is dropped), so a
                // record holding one could not come back equal.
                do f = std::bit_cast<float>(static_cast<std::uint32_t>(rng_()));
                while (!std::isfinite(f));
                return f;
            }
        }
    }
    double f64() {
        // The cast to signed comes before the subtraction, since an unsigned 3 - 1000 would wrap.
        // The results are exact eighths from -125.0 to 124.875: a draw of 3 gives -997 / 8 =
        // -124.625.
        if (coin()) return static_cast<double>(static_cast<std::int64_t>(below(2000)) - 1000) / 8.0;
        double d;
        do d = std::bit_cast<double>(rng_());
        while (!std::isfinite(d));
        return d;
    }
    // Joins zero to three pieces, so the empty string is common. Each piece is whole UTF-8, which
    // keeps the joined text valid; among them are characters that JSON must escape and texts that
    // look like JSON themselves.
    std::string text() {
        static const std::string_view pieces[] = {"", "a", "left", "thin", "Zürich", "\"", "\\", "\t", "\x01",
                                                  "\x1f", "\n\r", "€", "日本", " ", "0.00%", "{}", "[]"};
        std::string s;
        for (std::uint64_t i = below(4); i > 0; --i) s += pieces[below(std::size(pieces))];
        return s;
    }
    // An engaged result may hold an empty string, so absent and empty both occur and have to stay
    // apart in the text.
    std::optional<std::string> maybe_text() { return coin() ? std::optional(text()) : std::nullopt; }
    RgbaColor color() { return {f32(), f32(), f32(), f32()}; }
    std::optional<RgbaColor> maybe_color() { return coin() ? std::optional(color()) : std::nullopt; }
    RuleColor rule_color() { return {f32(), f32(), f32(), f32()}; }
    std::optional<RuleColor> maybe_rule_color() { return coin() ? std::optional(rule_color()) : std::nullopt; }
    // The four numbers are independent, so a range may end before it starts; the codec has to
    // carry it as it stands.
    CellRange range() { return {index(), index(), index(), index()}; }

    template <class T, class Make>
    std::vector<T> list(Make make) {
        std::vector<T> out;
        for (std::uint64_t i = below(4); i > 0; --i) out.push_back(make());
        return out;
    }

    // Fills the part that cell and axis records share through their StyleFields base; position and
    // comment are left to the caller.
    void style(StyleFields& s) {
        s.bold = coin();
        s.italic = coin();
        s.underline = coin();
        s.strikethrough = coin();
        s.font_size = f32();
        s.font_color = maybe_color();
        s.font_family = maybe_text();
        s.fill_color = maybe_color();
        s.align = text();
        s.vertical_align = text();
        s.wrap_text = coin();
        s.shrink_to_fit = coin();
        s.locked = coin();
        s.number_format = maybe_text();
        s.border_top = text();
        s.border_bottom = text();
        s.border_left = text();
        s.border_right = text();
        // A cell record leaves an all-zero border color out of its text. Four random components
        // would hardly ever all be zero, so the default color is forced half the time to cover the
        // missing key as well.
        s.border_color = coin() ? RgbaColor{} : color();
    }

    // Sets just the payload that the kind writes, as in {"Percentile":10}. An amount on a Number
    // stop would not reach the text, and the record read back would differ from the one drawn.
    ScaleStop bound() {
        ScaleStop s;
        s.kind = static_cast<ScaleStop::Kind>(below(5));
        if (s.kind == ScaleStop::Percentile || s.kind == ScaleStop::Percent) s.amount = u8();
        if (s.kind == ScaleStop::Number) s.number = f64();
        return s;
    }

    // The same rule as in bound(): a field that the kind does not write keeps its default, or the
    // comparison after reading would fail.
    Condition condition() {
        Condition c;
        c.kind = static_cast<Condition::Kind>(below(23));
        const int k = static_cast<int>(c.kind);
        // The limits follow the numeric order of Condition::Kind, so reordering that enum means
        // changing them too. A draw of 7 fails the first test and sets lo and hi; a draw of 13
        // sets text. Kinds that match no branch carry no payload and are written as a bare name.
        if (k <= 5) c.value = f64();
        else if (k <= 7) c.lo = f64(), c.hi = f64();
        else if (k <= 13) c.text = text();
        else if (c.kind == Condition::TopN || c.kind == Condition::BottomN) c.n = u32(), c.percent = coin();
        return c;
    }

    RuleEffect effect() {
        switch (below(4)) {
            case 0: return SolidEffect{maybe_rule_color(), maybe_rule_color(), coin(), coin()};
            case 1: return ColorScaleEffect{list<std::pair<ScaleStop, RuleColor>>([&] { return std::pair<ScaleStop, RuleColor>{bound(), rule_color()}; })};
            case 2: return DataBarEffect{rule_color(), bound(), bound(), coin(), coin()};
            default: return IconSetEffect{static_cast<IconSetKind>(below(3))};
        }
    }

    // Leaves embedded_pivots empty, because read_meta() below skips that key and could not give
    // the pivots back.
    SheetMetaSpec meta() {
        SheetMetaSpec m;
        m.cell_styles = list<CellStyleRecord>([&] {
            CellStyleRecord r;
            style(r);
            r.row = index();
            r.col = index();
            r.comment = maybe_text();
            return r;
        });
        auto axis = [&] {
            AxisStyleRecord r;
            style(r);
            r.index = index();
            return r;
        };
        m.row_styles = list<AxisStyleRecord>(axis);
        m.col_styles = list<AxisStyleRecord>(axis);
        m.cell_type_flags = list<CellTypeFlagRecord>([&] { return CellTypeFlagRecord{u32(), u32(), u8()}; });
        m.row_type_flags = list<AxisTypeFlagRecord>([&] { return AxisTypeFlagRecord{u32(), u8()}; });
        m.col_type_flags = list<AxisTypeFlagRecord>([&] { return AxisTypeFlagRecord{u32(), u8()}; });
        m.merges = list<MergeRecord>([&] { return MergeRecord{index(), index(), index(), index()}; });
        m.conditional_rules = list<ConditionalRule>([&] {
            return ConditionalRule{u32(), range(), condition(), effect(), coin(), coin()};
        });
        m.col_widths = list<float>([&] { return f32(); });
        m.frozen_rows = index();
        m.frozen_cols = index();
        m.hidden_rows = list<std::uint64_t>([&] { return index(); });
        if (coin()) {
            SheetFilterState f{index(), index(), list<std::uint64_t>([&] { return index(); }), {}};
            // The right side of an assignment is evaluated first, so the strings are drawn before
            // the column index. A repeated index replaces the earlier list and leaves fewer
            // entries than draws. The indexes are independent of those in filter_cols.
            for (std::uint64_t i = below(3); i > 0; --i) f.columns[index()] = list<std::string>([&] { return text(); });
            m.filter_state = f;
        }
        ExcelSheetExtras& x = m.excel;
        x.row_heights = list<RowHeightRecord>([&] { return RowHeightRecord{index(), f32()}; });
        x.hidden_cols = list<std::uint64_t>([&] { return index(); });
        x.tab_color = maybe_color();
        if (coin()) x.autofilter = range();
        x.hyperlinks = list<HyperlinkRecord>([&] { return HyperlinkRecord{index(), index(), text(), maybe_text()}; });
        x.validations = list<DataValidationRecord>([&] {
            DataValidationRecord v;
            v.id = u32();
            v.range = range();
            v.kind = text();
            v.operator_ = maybe_text();
            v.formula1 = maybe_text();
            v.formula2 = maybe_text();
            v.allow_blank = coin();
            v.hide_dropdown = coin();
            v.error_style = maybe_text();
            return v;
        });
        return m;
    }

    PivotConfig pivot_config() {
        PivotConfig c;
        c.source_sheet = text();
        c.row_fields = list<std::string>([&] { return text(); });
        c.col_fields = list<std::string>([&] { return text(); });
        // The cast counts on values 0 to 6 being named aggregations; a change to the enum has to
        // be matched here.
        c.value_fields = list<ValueField>([&] { return ValueField{text(), static_cast<Aggregation>(below(7)), text()}; });
        c.filters = list<PivotFilter>([&] { return PivotFilter{text(), list<std::string>([&] { return text(); }), coin()}; });
        c.show_row_totals = coin();
        c.show_col_totals = coin();
        c.source_row_start = index();
        c.source_col_start = index();
        if (coin()) c.source_row_end = index();
        if (coin()) c.source_col_end = index();
        c.layout = coin() ? PivotLayout::Compact : PivotLayout::Tabular;
        return c;
    }

    // Every member, the pivots included.
    SheetMetaSpec full_meta() {
        SheetMetaSpec m = meta();
        m.embedded_pivots = list<EmbeddedPivotRecord>([&] {
            return EmbeddedPivotRecord{text(), index(), index(), text(), pivot_config(), coin()};
        });
        return m;
    }

private:
    std::mt19937_64 rng_;
};

template <class T>
json::ParseResult<void> into(json::Source& in, T& out) {
    return json::read_into(in, out);
}

// The keys this codec covers, read from one metadata text.
json::ParseResult<SheetMetaSpec> read_meta(std::string_view text) {
    // r and in have to stand at the same place in one text: the loop takes keys from r, and the
    // decoders take the values from in.
    RecordText t(text);
    json::TextReader& r = t.reader();
    json::Source& in = t.source();
    SheetMetaSpec m;
    if (auto ok = r.begin_object(); !ok) return ok.error();
    while (true) {
        auto key = r.next_key();
        if (!key) return key.error();
        // Two layers: the outer result holds an error or an answer, and an empty answer marks the
        // end of the object. That is why the key itself takes two dereferences.
        if (!*key) break;
        const std::string& k = **key;
        json::ParseResult<void> ok;
        // The decode functions return a new list, which is moved into place by key, while into()
        // fills the member directly. Keys matched by no branch, embedded_pivots among them, still
        // have their value skipped, so that the next call to next_key() starts at a key.
        if (k == "cell_styles") {
            auto v = decode_cell_styles(in);
            if (v) m.cell_styles = *v;
            else ok = v.error();
        } else if (k == "row_styles" || k == "col_styles") {
            auto v = decode_axis_styles(in);
            if (v) (k == "row_styles" ? m.row_styles : m.col_styles) = *v;
            else ok = v.error();
        } else if (k == "cell_type_flags") {
            auto v = decode_cell_type_flags(in);
            if (v) m.cell_type_flags = *v;
            else ok = v.error();
        } else if (k == "row_type_flags" || k == "col_type_flags") {
            auto v = decode_axis_type_flags(in);
            if (v) (k == "row_type_flags" ? m.row_type_flags : m.col_type_flags) = *v;
            else ok = v.error();
        } else if (k == "conditional_rules") {
            auto v = decode_conditional_rules(in);
            if (v) m.conditional_rules = *v;
            else ok = v.error();
        } else if (k == "merges") ok = into(in, m.merges);
        else if (k == "col_widths") ok = into(in, m.col_widths);
        else if (k == "frozen_rows") ok = into(in, m.frozen_rows);
        else if (k == "frozen_cols") ok = into(in, m.frozen_cols);
        else if (k == "hidden_rows") ok = read_index_list(in, m.hidden_rows);
        else if (k == "filter_state") ok = into(in, m.filter_state);
        else if (k == "excel") ok = into(in, m.excel);
        else ok = r.skip_value();
        if (!ok) return ok.error();
    }
    // Closing the object and finishing the text can both still fail, and then the records read so
    // far are dropped.
    if (auto ok = r.end_object(); !ok) return ok.error();
    if (auto ok = t.finish(); !ok) return ok.error();
    return m;
}

TEST(SheetMetaRoundTrip, ThousandRandomListsKeepRecordsAndBytes) {
    Gen gen(0x47b);
    for (int i = 0; i < 1000; ++i) {
        const SheetMetaSpec m = gen.meta();
        const std::string first = m.serialize_json();
        auto back = read_meta(first);
        // A failed ASSERT leaves the test here, before *back is used. The streamed part is
        // evaluated on failure alone, so error() is not asked of a good result.
        ASSERT_TRUE(back) << i << ": " << back.error().message << "\n" << first;
        ASSERT_EQ(*back, m) << i << "\n" << first;
        // Comparing bytes catches what float equality cannot: 0.0 == -0.0 holds, yet the two are
        // written as "0.0" and "-0.0".
        ASSERT_EQ(back->serialize_json(), first) << i;
    }
}

// The whole text through the server's reader: equal records, and the same
// bytes when written again.
TEST(SheetMetaRoundTrip, ThousandRandomSheetsThroughTheWholeTextReader) {
    Gen gen(0x5e4);
    for (int i = 0; i < 1000; ++i) {
        const SheetMetaSpec m = gen.full_meta();
        const std::string first = m.serialize_json();
        auto back = decode_sheet_meta(first);
        ASSERT_TRUE(back) << i << ": " << back.error().message << "\n" << first;
        ASSERT_EQ(*back, m) << i << "\n" << first;
        ASSERT_EQ(back->serialize_json(), first) << i;
    }
}


// The sheets of a project with every record away from its defaults pass
// through the collaboration text whole.
TEST(SheetMetaRoundTrip, EverySettingOfAProjectsSheetsPassesThroughTheText) {
    for (const ProjectSheet& sheet : testing::every_setting_project().sheets) {
        const SheetMetaSpec m = SheetMetaSpec::of(sheet);
        // This pairs encode_sheet_meta() with the reader, where the tests above start from
        // serialize_json().
        auto back = decode_sheet_meta(encode_sheet_meta(m));
        ASSERT_TRUE(back) << back.error().message;
        // EXPECT lets the loop go on to the remaining sheets after a mismatch, while a failed read
        // above ends the test.
        EXPECT_EQ(*back, m);
    }
}

}  // namespace
}  // namespace projectdef::records
