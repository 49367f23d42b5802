// The compact sheet-metadata text, byte for byte.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>

#include "projectdef/records/entries.h"
#include "projectdef/records/sheet_meta.h"
#include "projectdef/records/writer.h"

namespace projectdef::records {
namespace {

// append_f32 adds to the end of a string, so starting from an empty one leaves exactly the text of
// this value.
std::string f32_text(float v) {
    std::string out;
    append_f32(out, v);
    return out;
}

// Kept apart from f32_text because the width decides the digits: a float passed here is widened
// first and written with the digits of the double.
std::string f64_text(double v) {
    std::string out;
    append_f64(out, v);
    return out;
}

TEST(RecordFloats, ThirtyTwoBitLayout) {
    // The table fixes these rules: the shortest digits that identify the value at 32 bits, ".0"
    // after whole numbers, and null for NaN and infinity. Plain notation reaches down to 0.000001
    // and up to 1e12; 1e-7 and 1e13 take an exponent, with a plus sign when it is positive.
    const std::pair<float, std::string_view> cases[] = {
        {80.0f, "80.0"},
        {11.0f, "11.0"},
        {0.0f, "0.0"},
        {-0.0f, "-0.0"},
        {12.5f, "12.5"},
        {14.1f, "14.1"},
        {0.1f, "0.1"},
        {-2.25f, "-2.25"},
        {0.000001f, "0.000001"},
        {0.0000015f, "0.0000015"},
        {1e-7f, "1e-7"},
        {1.5e-7f, "1.5e-7"},
        {1e12f, "1000000000000.0"},
        {1e13f, "1e+13"},
        {1.5e13f, "1.5e+13"},
        {100.0f, "100.0"},
        {123456.7f, "123456.7"},
        {std::numeric_limits<float>::max(), "3.4028235e+38"},
        {-std::numeric_limits<float>::max(), "-3.4028235e+38"},
        {std::numeric_limits<float>::min(), "1.1754944e-38"},
        {std::numeric_limits<float>::denorm_min(), "1e-45"},
        {std::numeric_limits<float>::quiet_NaN(), "null"},
        {std::numeric_limits<float>::infinity(), "null"},
    };
    // The texts are compared, not the numbers, so the NaN row can match and the sign of -0.0
    // counts.
    for (const auto& [v, want] : cases) EXPECT_EQ(f32_text(v), want) << v;
}

TEST(RecordFloats, SixtyFourBitLayout) {
    // The switch to an exponent sits elsewhere than at 32 bits: 0.00001 is still plain but
    // 0.000001 becomes 1e-6, and 1e15 is plain while 1e16 is not. Sharing one set of limits
    // between the widths would break one of the two tables.
    const std::pair<double, std::string_view> cases[] = {
        {5.0, "5.0"},
        {3.0, "3.0"},
        {0.1 + 0.2, "0.30000000000000004"},
        {0.00001, "0.00001"},
        {0.000001, "1e-6"},
        {1e15, "1000000000000000.0"},
        {1e16, "1e+16"},
        {1e20, "1e+20"},
        {-1.25e-300, "-1.25e-300"},
        {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
        {1e12f, "999999995904.0"},  // the 32-bit value widened keeps its own digits
    };
    for (const auto& [v, want] : cases) EXPECT_EQ(f64_text(v), want) << v;
}

// Every written float reads back to the same bits at its own width.
TEST(RecordFloats, RandomBitPatternsReadBackExactly) {
    std::mt19937_64 rng(47);
    for (int i = 0; i < 20000; ++i) {
        const auto bits32 = static_cast<std::uint32_t>(rng());
        const float f = std::bit_cast<float>(bits32);
        // NaN and infinity are written as null, which has no number to read back.
        if (std::isfinite(f)) {
            const std::string t = f32_text(f);
            // The text is parsed with strtof rather than parsed as a double and narrowed, which
            // could round twice. Comparing bits instead of values makes a lost minus sign on zero
            // a failure.
            EXPECT_EQ(std::bit_cast<std::uint32_t>(std::strtof(t.c_str(), nullptr)), bits32) << t;
        }
        const std::uint64_t bits64 = rng();
        const double d = std::bit_cast<double>(bits64);
        if (std::isfinite(d)) {
            const std::string t = f64_text(d);
            EXPECT_EQ(std::bit_cast<std::uint64_t>(std::strtod(t.c_str(), nullptr)), bits64) << t;
        }
    }
}

TEST(ObjectWriter, StatesDecideCommasAndBraces) {
    std::string out;
    // The writer appends to the caller's string, so the string has to outlive it and is complete
    // only after close() adds the brace.
    ObjectWriter w(out);
    EXPECT_EQ(w.state(), ObjectWriter::State::First);
    // key() writes the separator, the name and the colon, and returns the place for the value. The
    // first key gets no comma; moving from First to Rest is what puts one before "b".
    append_u64(w.key("a"), 1);
    EXPECT_EQ(w.state(), ObjectWriter::State::Rest);
    append_u64(w.key("b"), 2);
    w.close();
    EXPECT_EQ(out, R"({"a":1,"b":2})");
    std::string empty;
    // Two ways to an object without keys: one begun through empty(), and one begun normally but
    // closed before any key. Both have to end as {}.
    ObjectWriter e = ObjectWriter::empty(empty);
    e.close();
    EXPECT_EQ(empty, "{}");
    std::string opened;
    ObjectWriter o(opened);
    o.close();
    EXPECT_EQ(opened, "{}");
}

TEST(SheetMetaText, EmptySheetWritesEveryKeyInOrder) {
    // All fifteen keys appear even with nothing to say: empty lists as [], an absent filter as
    // null, the extras as {}. The order is part of the format, since the tests compare bytes.
    EXPECT_EQ(SheetMetaSpec{}.serialize_json(),
              R"({"cell_styles":[],"row_styles":[],"col_styles":[],"cell_type_flags":[],"row_type_flags":[],)"
              R"("col_type_flags":[],"merges":[],"conditional_rules":[],"col_widths":[],"frozen_rows":0,)"
              R"("frozen_cols":0,"hidden_rows":[],"filter_state":null,"embedded_pivots":[],"excel":{}})");
    // Both entry points have to give the same bytes, so either may feed the reader.
    EXPECT_EQ(encode_sheet_meta(SheetMetaSpec{}), SheetMetaSpec{}.serialize_json());
}

// Leaves strikethrough, the optional colors, the font family, the number format and the border
// color at their defaults, so that tests can check which of those keys vanish. It returns the
// shared base, which fits cell and axis records alike.
StyleFields plain_style() {
    StyleFields s;
    s.bold = true;
    s.font_size = 11.0f;
    s.align = "left";
    s.vertical_align = "bottom";
    s.locked = true;
    s.border_top = "thin";
    return s;
}

TEST(SheetMetaText, StylesLeaveOutWhatIsAbsent) {
    SheetMetaSpec m;
    CellStyleRecord cell;
    // Assigning through the base reference replaces the style part alone; row, col and comment of
    // the record stay as they were.
    static_cast<StyleFields&>(cell) = plain_style();
    cell.row = 3;
    cell.col = 4;
    AxisStyleRecord axis;
    static_cast<StyleFields&>(axis) = plain_style();
    axis.index = 7;
    m.cell_styles = {cell};
    m.row_styles = {axis};
    const std::string text = m.serialize_json();
    // False is not always left out: bold, italic and underline are written either way, while
    // strikethrough appears when true. A cell record drops the all-zero border color, so the
    // object ends right after border_right.
    EXPECT_NE(text.find(R"("cell_styles":[{"row":3,"col":4,"bold":true,"italic":false,"underline":false,)"
                        R"("font_size":11.0,"align":"left","vertical_align":"bottom","wrap_text":false,)"
                        R"("shrink_to_fit":false,"locked":true,"border_top":"thin","border_bottom":"",)"
                        R"("border_left":"","border_right":""}])"),
              std::string::npos)
        << text;
    // An axis record with the same style does write its all-zero border color. The two forms
    // differ in this key, so they cannot share one rule for leaving it out.
    EXPECT_NE(text.find(R"("row_styles":[{"index":7,"bold":true,"italic":false,"underline":false,)"
                        R"("font_size":11.0,"align":"left","vertical_align":"bottom","wrap_text":false,)"
                        R"("shrink_to_fit":false,"locked":true,"border_top":"thin","border_bottom":"",)"
                        R"("border_left":"","border_right":"","border_color":[0.0,0.0,0.0,0.0]}])"),
              std::string::npos)
        << text;
}

TEST(SheetMetaText, StylesWithEveryOptionalKey) {
    CellStyleRecord cell;
    static_cast<StyleFields&>(cell) = plain_style();
    cell.strikethrough = true;
    cell.font_color = RgbaColor{1.0f, 0.5f, 0.0f, 1.0f};
    cell.font_family = "Inter";
    cell.fill_color = RgbaColor{0.25f, 0.0f, 0.0f, 0.75f};
    cell.comment = "note";
    cell.number_format = "0.00";
    // One nonzero component is enough to write the whole color, and then the first component keeps
    // its sign as -0.0.
    cell.border_color = RgbaColor{-0.0f, 0.0f, 0.0f, 0.1f};
    std::string out;
    ObjectWriter w(out);
    // An entry writer adds one key with its value to an object that is already open, so the braces
    // come from w and its close().
    write_cell_styles_entry(w, {cell});
    w.close();
    EXPECT_EQ(out, R"({"cell_styles":[{"row":0,"col":0,"bold":true,"italic":false,"underline":false,)"
                   R"("strikethrough":true,"font_size":11.0,"font_color":[1.0,0.5,0.0,1.0],"font_family":"Inter",)"
                   R"("fill_color":[0.25,0.0,0.0,0.75],"align":"left","vertical_align":"bottom","wrap_text":false,)"
                   R"("shrink_to_fit":false,"locked":true,"comment":"note","number_format":"0.00",)"
                   R"("border_top":"thin","border_bottom":"","border_left":"","border_right":"",)"
                   R"("border_color":[-0.0,0.0,0.0,0.1]}]})");

    // Negative zero counts as zero; a NaN component counts as set.
    CellStyleRecord zero = cell;
    zero.border_color = RgbaColor{-0.0f, 0.0f, -0.0f, 0.0f};
    CellStyleRecord nan = cell;
    nan.border_color = RgbaColor{std::nanf(""), 0.0f, 0.0f, 0.0f};
    std::string both;
    ObjectWriter b(both);
    write_cell_styles_entry(b, {zero, nan});
    b.close();
    // The first and the last match at the same position mean that the key occurs at most once; the
    // next check rules out zero matches. Its closing brackets also place the key in the second
    // record, the one with the NaN, whose component is written as 0.0.
    EXPECT_EQ(both.find("border_color"), both.rfind("border_color")) << both;
    EXPECT_NE(both.find(R"("border_color":[0.0,0.0,0.0,0.0]}]})"), std::string::npos) << both;
}

TEST(SheetMetaText, FlagsWidthsMergesAndHiddenRows) {
    SheetMetaSpec m;
    // The flag and index values include the ends of their types: 255 for eight bits, and
    // 4294967295 for 32 bits below.
    m.cell_type_flags = {{1, 2, 255}};
    m.row_type_flags = {{4, 1}};
    m.col_type_flags = {{4294967295u, 0}};
    m.merges = {{0, 1, 2, 3}};
    // A width that is not finite is written as 80.0, not null, so the list keeps its length and
    // each width stays with its column.
    m.col_widths = {80.0f, 120.5f, std::numeric_limits<float>::infinity(), std::nanf("")};
    m.frozen_rows = 1;
    m.frozen_cols = 2;
    // The largest 64-bit index has to come out digit for digit, with no detour through a double.
    m.hidden_rows = {5, 18446744073709551615ull};
    EXPECT_EQ(m.serialize_json(),
              R"({"cell_styles":[],"row_styles":[],"col_styles":[],"cell_type_flags":[{"row":1,"col":2,"flags":255}],)"
              R"("row_type_flags":[{"index":4,"flags":1}],"col_type_flags":[{"index":4294967295,"flags":0}],)"
              R"("merges":[{"row":0,"col":1,"row_span":2,"col_span":3}],"conditional_rules":[],)"
              R"("col_widths":[80.0,120.5,80.0,80.0],"frozen_rows":1,"frozen_cols":2,)"
              R"("hidden_rows":[5,18446744073709551615],"filter_state":null,"embedded_pivots":[],"excel":{}})");
}

TEST(SheetMetaText, FilterStatePivotsAndExtras) {
    std::string out;
    ObjectWriter w(out);
    // A filter with empty lists still writes all four of its keys, unlike an absent filter, which
    // is null. Both calls use one writer merely to compare two entries in one text; the repeated
    // key is not meant to be read back.
    write_filter_state_entry(w, SheetFilterState{0, 9, {}, {}});
    // The columns are given as 3 then 2 and come out as 2 then 3, which keeps the bytes
    // independent of the order of insertion. JSON keys must be strings, so the numbers are quoted.
    SheetFilterState with_columns{1, 20, {2, 3}, {{3, {"a", "b"}}, {2, {}}}};
    write_filter_state_entry(w, with_columns);
    w.close();
    EXPECT_EQ(out, R"({"filter_state":{"header_row":0,"data_end_row":9,"filter_cols":[],"columns":{}},)"
                   R"("filter_state":{"header_row":1,"data_end_row":20,"filter_cols":[2,3],)"
                   R"("columns":{"2":[],"3":["a","b"]}}})");

    EmbeddedPivotRecord pivot;
    pivot.id = "p1";
    pivot.anchor_row = 2;
    pivot.source_sheet = "Data";
    pivot.config.source_sheet = "Data";
    pivot.config.row_fields = {"region"};
    // Aggregations are written in snake case, so CountDistinct becomes "count_distinct". The empty
    // display name of the second field stays in the text as "".
    pivot.config.value_fields = {{"sales", Aggregation::CountDistinct, "Sales"}, {"x", Aggregation::StdDev, ""}};
    pivot.config.filters = {{"year", {"2024"}, true}};
    pivot.config.show_col_totals = true;
    std::string pivots;
    ObjectWriter p(pivots);
    write_embedded_pivots_entry(p, {pivot});
    p.close();
    EXPECT_EQ(pivots,
              R"({"embedded_pivots":[{"id":"p1","anchor_row":2,"anchor_col":0,"source_sheet":"Data","config":)"
              R"({"source_sheet":"Data","row_fields":["region"],"col_fields":[],"value_fields":[{"source_col":)"
              R"("sales","aggregation":"count_distinct","display_name":"Sales"},{"source_col":"x","aggregation":)"
              R"("std_dev","display_name":""}],"filters":[{"field":"year","include":["2024"],"active":true}],)"
              R"("show_row_totals":false,"show_col_totals":true,"source_row_start":0,"source_col_start":0,)"
              R"("source_row_end":null,"source_col_end":null,"layout":"compact"},"panel_open":false}]})");
    // With the row and column ends set, numbers take the place of the null seen above.
    PivotConfig bounded;
    bounded.source_row_end = 99;
    bounded.source_col_end = 4;
    bounded.layout = PivotLayout::Tabular;
    std::string config;
    serialize_json(config, bounded);
    EXPECT_NE(config.find(R"("source_row_end":99,"source_col_end":4,"layout":"tabular"})"), std::string::npos);
    // One overload appends to a string and the other returns a new one; the two have to agree byte
    // for byte.
    EXPECT_EQ(serialize_json(bounded), config);
    EXPECT_EQ(serialize_json(pivot.config).front(), '{');

    // The initializers follow the member order: row heights, hidden columns, tab color,
    // autofilter, hyperlinks, validations. Each member is left out when empty. A NaN height is
    // dropped from its list, so {1, NaN} alone leaves no row_heights key, while 15.0 beside a NaN
    // leaves one record. A missing tooltip drops its key too.
    const std::pair<ExcelSheetExtras, std::string_view> extras[] = {
        {ExcelSheetExtras{}, R"({"excel":{}})"},
        {ExcelSheetExtras{{}, {3, 5}, {}, {}, {}, {}}, R"({"excel":{"hidden_cols":[3,5]}})"},
        {ExcelSheetExtras{{{1, std::nanf("")}}, {}, {}, {}, {}, {}}, R"({"excel":{}})"},
        {ExcelSheetExtras{{{1, 15.0f}, {2, std::nanf("")}}, {}, RgbaColor{1, 0, 0, 1}, CellRange{0, 0, 9, 3},
                          {{1, 2, "https://example.org", std::nullopt}, {0, 0, "#Sheet2!A1", "go"}}, {}},
         R"({"excel":{"row_heights":[{"row":1,"points":15.0}],"tab_color":[1.0,0.0,0.0,1.0],)"
         R"("autofilter":[0,0,9,3],"hyperlinks":[{"row":1,"col":2,"target":"https://example.org"},)"
         R"({"row":0,"col":0,"target":"#Sheet2!A1","tooltip":"go"}]}})"},
    };
    for (const auto& [x, want] : extras) {
        std::string text;
        ObjectWriter e(text);
        write_excel_entry(e, x);
        e.close();
        EXPECT_EQ(text, want);
    }

    // The id and hide_dropdown are untouched here and leave no key, whereas allow_blank is written
    // although it keeps its default of true.
    DataValidationRecord v;
    v.range = CellRange{0, 0, 4, 0};
    v.kind = "list";
    v.formula1 = "\"a,b\"";
    DataValidationRecord full = v;
    full.id = 3;
    // The member has a trailing underscore because operator is a C++ keyword; the key in the text
    // is plain "operator".
    full.operator_ = "between";
    full.formula2 = "9";
    full.allow_blank = false;
    full.hide_dropdown = true;
    full.error_style = "stop";
    std::string validations;
    serialize_json(validations, std::vector<DataValidationRecord>{v, full});
    EXPECT_EQ(validations,
              R"([{"range":[0,0,4,0],"kind":"list","formula1":"\"a,b\"","allow_blank":true},)"
              R"({"id":3,"range":[0,0,4,0],"kind":"list","operator":"between","formula1":"\"a,b\"",)"
              R"("formula2":"9","allow_blank":false,"hide_dropdown":true,"error_style":"stop"}])");
}

TEST(SheetMetaText, TextsAreEscaped) {
    std::string out;
    append_text(out, "q\"b\\t\tc\x01 \x1f \b\f\n\r \xC3\xA9");
    EXPECT_EQ(out, R"("q\"b\\t\tc\u0001 \u001f \b\f\n\r é")");
}

// Sets the kind alone; the caller fills in the payload that the kind writes, and IsBlank needs
// none.
Condition cond(Condition::Kind kind) {
    Condition c;
    c.kind = kind;
    return c;
}

// Fixes the id and range so that the cases differ in condition and effect. stop_if_true and
// enabled keep their defaults, which the expected texts show as false and true.
ConditionalRule rule(Condition c, RuleEffect e) {
    ConditionalRule r;
    r.id = 7;
    r.range = CellRange{0, 1, 9, 1};
    r.condition = std::move(c);
    r.effect = std::move(e);
    return r;
}

TEST(ConditionalRuleText, EveryConditionAndEffectForm) {
    Condition gt = cond(Condition::GreaterThan);
    gt.value = 3.0;
    Condition between = cond(Condition::NotBetween);
    between.lo = -1.5;
    between.hi = 1e20;
    Condition text = cond(Condition::TextContains);
    text.text = "a\"b\\\n\x01";
    Condition top = cond(Condition::BottomN);
    top.n = 10;
    top.percent = true;
    // The members of a stop are kind, amount, number. The percentile uses the 10 and ignores its
    // number; the Number stop uses the 0.5 and ignores its amount.
    DataBarEffect bar{RuleColor{0, 1, 0, 1}, ScaleStop{ScaleStop::Percentile, 10, 0}, ScaleStop{ScaleStop::Number, 0, 0.5},
                      true, false};
    ColorScaleEffect scale{{{ScaleStop{ScaleStop::Min}, RuleColor{1, 0, 0, 1}},
                            {ScaleStop{ScaleStop::Percent, 50, 0}, RuleColor{1, 1, 0, 1}},
                            {ScaleStop{ScaleStop::Max}, RuleColor{0, 1, 0, 1}}}};
    // A kind with a payload becomes an object with one key, and one without becomes a bare string,
    // as "IsBlank" and "Min" do. A color scale stop is a pair written as an array. Unlike in style
    // records, an absent font_color in a solid effect is written as null.
    const std::pair<ConditionalRule, std::string_view> cases[] = {
        {rule(gt, SolidEffect{RuleColor{1, 0, 0, 1}, std::nullopt, true, false}),
         R"({"id":7,"range":[0,1,9,1],"condition":{"GreaterThan":3.0},"effect":{"Solid":{"fill":[1.0,0.0,0.0,1.0],)"
         R"("font_color":null,"bold":true,"italic":false}},"stop_if_true":false,"enabled":true})"},
        {rule(between, IconSetEffect{IconSetKind::FiveRating}),
         R"({"id":7,"range":[0,1,9,1],"condition":{"NotBetween":{"lo":-1.5,"hi":1e+20}},)"
         R"("effect":{"IconSet":"FiveRating"},"stop_if_true":false,"enabled":true})"},
        {rule(text, bar),
         R"({"id":7,"range":[0,1,9,1],"condition":{"TextContains":"a\"b\\\n\u0001"},"effect":{"DataBar":)"
         R"({"color":[0.0,1.0,0.0,1.0],"min":{"Percentile":10},"max":{"Number":0.5},"gradient":true,)"
         R"("show_value":false}},"stop_if_true":false,"enabled":true})"},
        {rule(top, scale),
         R"({"id":7,"range":[0,1,9,1],"condition":{"BottomN":{"n":10,"percent":true}},"effect":{"ColorScale":)"
         R"({"stops":[["Min",[1.0,0.0,0.0,1.0]],[{"Percent":50},[1.0,1.0,0.0,1.0]],["Max",[0.0,1.0,0.0,1.0]]]}},)"
         R"("stop_if_true":false,"enabled":true})"},
        {rule(cond(Condition::IsBlank), ColorScaleEffect{}),
         R"({"id":7,"range":[0,1,9,1],"condition":"IsBlank","effect":{"ColorScale":{"stops":[]}},)"
         R"("stop_if_true":false,"enabled":true})"},
    };
    for (const auto& [r, want] : cases) {
        std::string out;
        serialize_json(out, std::vector<ConditionalRule>{r});
        EXPECT_EQ(out, "[" + std::string(want) + "]");
    }
    std::string empty;
    ObjectWriter w(empty);
    // An empty rule list still writes its key with [].
    encode_conditional_rules(w, {});
    w.close();
    EXPECT_EQ(empty, R"({"conditional_rules":[]})");
}

TEST(ConditionalRuleText, NonFiniteNumbersBecomeZero) {
    Condition gt = cond(Condition::GreaterThan);
    gt.value = std::numeric_limits<double>::infinity();
    // -HUGE_VAL is negative infinity here, and it becomes 0.0 like the positive one, not a large
    // negative number.
    DataBarEffect bar{RuleColor{std::nanf(""), 0, 0, 1}, ScaleStop{ScaleStop::Number, 0, -HUGE_VAL},
                      ScaleStop{ScaleStop::Max}, false, true};
    std::string out;
    serialize_json(out, std::vector<ConditionalRule>{rule(gt, bar)});
    // Searching the whole text for null works because a data bar has no optional color; a solid
    // effect could hold a null of its own.
    EXPECT_EQ(out.find("null"), std::string::npos) << out;
    EXPECT_NE(out.find(R"({"GreaterThan":0.0})"), std::string::npos) << out;
    EXPECT_NE(out.find(R"("color":[0.0,0.0,0.0,1.0],"min":{"Number":0.0})"), std::string::npos) << out;
}

TEST(SheetMetaText, TakesTheProjectSheetsMembers) {
    ProjectSheet sheet;
    sheet.frozen_rows = 2;
    sheet.hidden_rows = {4};
    sheet.col_widths = {64.0f};
    sheet.merges = {{1, 1, 2, 2}};
    sheet.excel.hidden_cols = {9};
    // of() takes these members over from the project sheet; the checks below compare against the
    // sheet itself, so it has to be left unchanged by the call.
    const SheetMetaSpec m = SheetMetaSpec::of(sheet);
    EXPECT_EQ(m.frozen_rows, 2u);
    EXPECT_EQ(m.hidden_rows, sheet.hidden_rows);
    EXPECT_EQ(m.col_widths, sheet.col_widths);
    EXPECT_EQ(m.merges, sheet.merges);
    EXPECT_EQ(m.excel, sheet.excel);
}

}  // namespace
}  // namespace projectdef::records
