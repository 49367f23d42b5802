// The server-side codecs of merges, filter state, embedded pivots,
// workbook extras, floating plots and the whole metadata text: values
// read, refusals with their exact messages, and what is written back.
#include <gtest/gtest.h>

#include <string>

#include "projectdef/records/entries.h"
#include "projectdef/records/read.h"
#include "projectdef/records/sheet_meta.h"

namespace projectdef::records {
namespace {

// "ok" or the message of reading one value of `text` with `decode`.
template <class Decode>
std::string codec_test_outcome(std::string_view text, Decode decode) {
    // Both steps must use the same RecordText: the decoder takes one value from source() and
    // finish() then judges what the decoder left unread.
    RecordText t(text);
    auto r = decode(t.source());
    // The decoder's own error wins, and finish() is asked only once a value has been read. An
    // extra element inside the value, as in [[2,1,3,2,5]], is therefore already refused here,
    // while text after the closing bracket is left to finish().
    if (!r) return r.error().message;
    if (auto f = t.finish(); !f) return f.error().message;
    return "ok";
}

// Reads a value that is expected to be good. T has to be named by the caller, since it appears
// only in the return type, and it must be default constructible for the failure path.
template <class T, class Decode>
T codec_test_value_of(std::string_view text, Decode decode) {
    RecordText t(text);
    auto r = decode(t.source());
    // An EXPECT is needed because the fatal ASSERT macros work only in functions returning void.
    // The test goes on after a failure, so the next line must not dereference a failed result.
    EXPECT_TRUE(r) << text << ": " << (r ? "" : r.error().message);
    // After a failure the caller gets a default T. A comparison with a default value, or a check
    // that an optional is empty, would then still pass, and the failed EXPECT above is what
    // reports the problem.
    return r ? *r : T{};
}

// The input is an owned string because several tables join it from a shared head and a tail. The
// expected outcome is "ok" or the full message, position included, so changing one character of an
// input can move the expected column.
struct Case {
    std::string text;
    std::string want;
};

// Each case is read through a RecordText of its own, so a refusal in one leaves nothing behind for
// the next. A mismatch does not stop the loop, and the input is printed with it.
template <class Decode>
void expect_cases(std::initializer_list<Case> cases, Decode decode) {
    for (const Case& c : cases) EXPECT_EQ(codec_test_outcome(c.text, decode), c.want) << c.text;
}

// One entry written by `write` into an object of its own.
template <class Write>
std::string entry_text(Write write) {
    // The writer appends to this string, so the string is declared first and outlives it. close()
    // has to run before the return, because the object is not complete until then.
    std::string out;
    ObjectWriter w(out);
    write(w);
    w.close();
    return out;
}

// A record may be given as an array of values in field order or as an object with keys. Both forms
// must yield the same record, while the written form is the object with its keys in a fixed order.
TEST(MergeCodec, ValuesAndRefusals) {
    EXPECT_EQ(codec_test_value_of<std::vector<MergeRecord>>("[[2,1,3,2]]", &decode_merges),
              (std::vector<MergeRecord>{{2, 1, 3, 2}}));
    // The key "x" belongs to no field and is skipped together with its nested array.
    EXPECT_EQ(codec_test_value_of<std::vector<MergeRecord>>(R"([{"row":2,"col":1,"row_span":3,"col_span":2,"x":[1]}])",
                                                 &decode_merges),
              (std::vector<MergeRecord>{{2, 1, 3, 2}}));
    // The columns follow a pattern. A missing field or a short array is reported at the closing
    // bracket: in [[2,1]] that is character 6. A duplicate is reported at the closing quote of the
    // second key, here character 15. A bad number is reported at its last character when it is an
    // integer, so -1 in [[-1,1,3,2]] gives column 4.
    expect_cases(
        {
            {"[]", "ok"},
            {R"([{"row":2,"col":1,"row_span":3}])", "missing field `col_span` at line 1 column 31"},
            {R"([{"row":2,"row":3,"col":1,"row_span":3,"col_span":2}])", "duplicate field `row` at line 1 column 15"},
            {"[[2,1]]", "invalid length 2, expected struct MergeRecord with 4 elements at line 1 column 6"},
            {"[[2,1,3,2,5]]", "trailing characters at line 1 column 11"},
            {"null", "invalid type: null, expected a sequence at line 1 column 4"},
            {"[7]", "invalid type: integer `7`, expected struct MergeRecord at line 1 column 2"},
            {"[[-1,1,3,2]]", "invalid value: integer `-1`, expected usize at line 1 column 4"},
            {"[[1.5,1,3,2]]", "invalid type: floating point `1.5`, expected usize at line 1 column 5"},
        },
        &decode_merges);
    // An empty list still writes its key, so a reader of the text finds "merges" either way.
    EXPECT_EQ(entry_text([](ObjectWriter& w) { write_merges_entry(w, {}); }), R"({"merges":[]})");
    EXPECT_EQ(entry_text([](ObjectWriter& w) { write_merges_entry(w, {{2, 1, 3, 2}}); }),
              R"({"merges":[{"row":2,"col":1,"row_span":3,"col_span":2}]})");
}

TEST(FilterStateCodec, ValuesAndRefusals) {
    // A null is a successful read of an empty optional. A failed read would also return an empty
    // optional, but the helper has recorded a failure by then.
    EXPECT_FALSE(codec_test_value_of<std::optional<SheetFilterState>>("null", &decode_filter_state));
    const auto twice =
        codec_test_value_of<std::optional<SheetFilterState>>(R"({"header_row":0,"data_end_row":9,"filter_cols":[3,3],)"
                                                  R"("columns":{"3":["a"],"3":["b"]}})",
                                                  &decode_filter_state);
    // Stops the test here if the optional is empty, since the lines below dereference it.
    ASSERT_TRUE(twice);
    // Repeated column numbers in the list are kept as they are; the reader does not remove
    // duplicates.
    EXPECT_EQ(twice->filter_cols, (std::vector<std::uint64_t>{3, 3}));
    // A repeated key inside "columns" is allowed, unlike a repeated field of a record: the later
    // list replaces the earlier one and is not joined to it, so "a" is gone and only "b" remains.
    EXPECT_EQ(twice->columns, (std::map<std::uint64_t, std::vector<std::string>>{{3, {"b"}}}));
    EXPECT_EQ(codec_test_value_of<std::optional<SheetFilterState>>(R"([1,2,[],{}])", &decode_filter_state),
              (SheetFilterState{1, 2, {}, {}}));

    // This head is 61 characters long, so the value of "columns" starts at column 62. The case
    // with [] reports column 61 because a container of the wrong type is refused before its
    // bracket is consumed.
    const std::string head = R"({"header_row":0,"data_end_row":9,"filter_cols":[1],"columns":)";
    // Map keys are numbers in quotes. For "3 " and "3a" the digit 3 is accepted and the closing
    // quote is then missed, which explains the message about the quote. A key of -1 is a
    // well-formed number and fails on the range of usize instead.
    expect_cases(
        {
            {R"({"header_row":0,"data_end_row":9,"filter_cols":[1]})", "missing field `columns` at line 1 column 51"},
            {head + R"({"x":["a"]}})", "invalid value: expected key to be a number in quotes at line 1 column 65"},
            {head + R"({"3 ":["a"]}})", "expected `\"` at line 1 column 66"},
            {head + R"({"3a":["a"]}})", "expected `\"` at line 1 column 66"},
            {head + R"({"-1":["a"]}})", "invalid value: integer `-1`, expected usize at line 1 column 66"},
            {head + R"({"3":"a"}})", "invalid type: string \"a\", expected a sequence at line 1 column 69"},
            {head + R"({"3":[1]}})", "invalid type: integer `1`, expected a string at line 1 column 68"},
            {head + R"([]})", "invalid type: sequence, expected a map at line 1 column 61"},
            {"[1,2]", "invalid length 2, expected struct SheetFilterState with 4 elements at line 1 column 5"},
            {"true", "invalid type: boolean `true`, expected struct SheetFilterState at line 1 column 4"},
        },
        &decode_filter_state);

    // An absent state is written as an explicit null, and the next check shows that a default
    // state is written as an object. The two stay distinct in the text.
    EXPECT_EQ(entry_text([](ObjectWriter& w) { write_filter_state_entry(w, std::nullopt); }),
              R"({"filter_state":null})");
    EXPECT_EQ(entry_text([](ObjectWriter& w) { write_filter_state_entry(w, SheetFilterState{}); }),
              R"({"filter_state":{"header_row":0,"data_end_row":0,"filter_cols":[],"columns":{}}})");
    // The columns come out in ascending order whatever order they were read
    // in, so one state always gives one text.
    const auto read = codec_test_value_of<std::optional<SheetFilterState>>(
        R"({"header_row":0,"data_end_row":250,"filter_cols":[0,3],"columns":{"7":["x"],"3":["East","West"],"10":[]}})",
        &decode_filter_state);
    // The order is numeric, not textual: keys read as 7, 3, 10 come out as 3, 7, 10, whereas
    // sorting them as strings would put "10" first. A column with an empty list is kept too.
    EXPECT_EQ(entry_text([&](ObjectWriter& w) { write_filter_state_entry(w, read); }),
              R"({"filter_state":{"header_row":0,"data_end_row":250,"filter_cols":[0,3],)"
              R"("columns":{"3":["East","West"],"7":["x"],"10":[]}}})");
}

// A valid config of 260 characters that leaves out both source ends, the layout and the filter's
// "active", so that their defaults can be tested. The tests below edit it by searching for exact
// pieces of text and expect fixed columns, so any change to it shifts those numbers.
constexpr std::string_view kConfig =
    R"({"source_sheet":"S","row_fields":["r"],"col_fields":[],"value_fields":[{"source_col":"v",)"
    R"("aggregation":"sum","display_name":""}],"filters":[{"field":"f","include":["a"]}],"show_row_totals":true,)"
    R"("show_col_totals":false,"source_row_start":0,"source_col_start":1})";

// Wraps a config in a list of one pivot in object form. "panel_open" is left out on purpose, which
// is how the default of that flag gets tested.
std::string pivot_with(std::string_view config) {
    return R"([{"id":"p1","anchor_row":2,"anchor_col":3,"source_sheet":"S","config":)" + std::string(config) + "}]";
}

TEST(EmbeddedPivotCodec, DefaultsOfAbsentKeys) {
    const auto pivots = codec_test_value_of<std::vector<EmbeddedPivotRecord>>(pivot_with(kConfig), &decode_embedded_pivots);
    // The size is checked with a fatal assertion because the next line indexes the first element.
    ASSERT_EQ(pivots.size(), 1u);
    const EmbeddedPivotRecord& p = pivots[0];
    EXPECT_FALSE(p.panel_open);
    EXPECT_EQ(p.config.layout, PivotLayout::Tabular);
    EXPECT_FALSE(p.config.source_row_end);
    EXPECT_FALSE(p.config.source_col_end);
    ASSERT_EQ(p.config.filters.size(), 1u);
    EXPECT_FALSE(p.config.filters[0].active);

    std::string with_nulls(kConfig);
    // The extra keys go in before the closing brace, at index 259 of the 260 characters, and start
    // with a comma because another pair precedes them.
    with_nulls.insert(with_nulls.size() - 1, R"(,"source_row_end":null,"source_col_end":7,"layout":"compact")");
    const auto c = codec_test_value_of<PivotConfig>(with_nulls, &decode_pivot_config);
    // An explicit null and an absent key have the same result for a source end: no value.
    EXPECT_FALSE(c.source_row_end);
    EXPECT_EQ(c.source_col_end, 7u);
    EXPECT_EQ(c.layout, PivotLayout::Compact);
    // Written back: the absent end as null, every key present.
    EXPECT_EQ(serialize_json(codec_test_value_of<PivotConfig>(kConfig, &decode_pivot_config)),
              R"({"source_sheet":"S","row_fields":["r"],"col_fields":[],"value_fields":[{"source_col":"v",)"
              R"("aggregation":"sum","display_name":""}],"filters":[{"field":"f","include":["a"],"active":false}],)"
              R"("show_row_totals":true,"show_col_totals":false,"source_row_start":0,"source_col_start":1,)"
              R"("source_row_end":null,"source_col_end":null,"layout":"tabular"})");
}

TEST(EmbeddedPivotCodec, Refusals) {
    // Returns a copy of the config with the first occurrence of one piece exchanged. The piece
    // must occur in it: otherwise find() gives npos and replace() throws std::out_of_range.
    auto config_with = [](std::string_view replace, std::string_view by) {
        std::string c(kConfig);
        c.replace(c.find(replace), replace.size(), by);
        return c;
    };
    // Removing "show_row_totals":true, takes 23 characters out of 260, so the closing brace, where
    // the missing field is reported, is at 237. The aggregation starts at column 104: a wrong name
    // is reported at its closing quote, 108, but a number at its first character. The one-key
    // object {"sum":null} is accepted as another spelling of "sum".
    expect_cases(
        {
            {"null", "invalid type: null, expected struct PivotConfig at line 1 column 4"},
            {config_with(R"("show_row_totals":true,)", ""), "missing field `show_row_totals` at line 1 column 237"},
            {config_with(R"("sum")", R"("Sum")"),
             "unknown variant `Sum`, expected one of `sum`, `count`, `count_distinct`, `average`, `min`, `max`, "
             "`std_dev` at line 1 column 108"},
            {config_with(R"("sum")", R"({"sum":null})"), "ok"},
            {config_with(R"("sum")", "7"), "expected value at line 1 column 104"},
            {config_with(R"("display_name":"")", R"("display_name":null)"),
             "invalid type: null, expected a string at line 1 column 128"},
            {config_with(R"("source_col_start":1)", R"("source_col_start":1,"layout":"wide")"),
             "unknown variant `wide`, expected `compact` or `tabular` at line 1 column 275"},
            {config_with(R"("include":["a"])", R"("include":null)"),
             "invalid type: null, expected a sequence at line 1 column 167"},
        },
        [](json::Source& in) { return decode_pivot_config(in); });
    // Where the message names `source_sheet`, the pivot has that key; it is the empty config
    // inside that lacks it. The inner object fails at its own closing brace, column 71, before the
    // null for "panel_open" is looked at. Likewise [["p",0,0,"S",{},true,1]] fails at the config
    // in column 16 and never reaches the surplus seventh value.
    expect_cases(
        {
            {R"([{"id":"p","anchor_row":-1,"anchor_col":0,"source_sheet":"S","config":{}}])",
             "invalid value: integer `-1`, expected usize at line 1 column 26"},
            {R"([{"id":"p","anchor_row":2.0,"anchor_col":0,"source_sheet":"S","config":{}}])",
             "invalid type: floating point `2.0`, expected usize at line 1 column 27"},
            {R"([{"id":"p","id":"p"}])", "duplicate field `id` at line 1 column 15"},
            {R"([{"id":"p","anchor_row":0,"source_sheet":"S"}])", "missing field `anchor_col` at line 1 column 45"},
            {R"([{"id":"p","anchor_row":0,"anchor_col":0,"source_sheet":"S","config":{},"panel_open":null}])",
             "missing field `source_sheet` at line 1 column 71"},
            {R"([["p",0,0,"S"]])", "invalid length 4, expected struct EmbeddedPivotRecord with 6 elements at line 1 column 14"},
            {R"([["p",0,0,"S",{},true,1]])", "missing field `source_sheet` at line 1 column 16"},
            {R"([{"id":"p","anchor_row":0,"anchor_col":0,"source_sheet":"S","x":{"y":[1,{"z":2}]},"config":)" +
                 std::string(kConfig) + ",\"panel_open\":true}]",
             "ok"},
        },
        &decode_embedded_pivots);
    // The array forms: five values read with the panel closed.
    const auto five = codec_test_value_of<std::vector<EmbeddedPivotRecord>>(
        "[[\"p\",0,0,\"S\"," + std::string(kConfig) + "]]", &decode_embedded_pivots);
    ASSERT_EQ(five.size(), 1u);
    // Five values suffice because the sixth, the panel flag, has a default. Four are refused
    // above, since the config has none.
    EXPECT_FALSE(five[0].panel_open);
}

TEST(ExcelExtrasCodec, WrittenForms) {
    ExcelSheetExtras x;
    // The key "excel" is written even when there is nothing inside it; it is the members within
    // the object that are left out when empty.
    EXPECT_EQ(entry_text([&](ObjectWriter& w) { write_excel_entry(w, x); }), R"({"excel":{}})");
    DataValidationRecord v;
    v.range = {1, 2, 3, 4};
    v.kind = "list";
    v.allow_blank = false;
    x.validations.push_back(v);
    // The heights are set after the validation but written before it, because the writer's order
    // is fixed. The float 0.1f must come out as 0.1, not as the longer digits it would show when
    // widened to double.
    x.row_heights = {{5, 20.0f}, {6, 0.1f}};
    EXPECT_EQ(entry_text([&](ObjectWriter& w) { write_excel_entry(w, x); }),
              R"({"excel":{"row_heights":[{"row":5,"points":20.0},{"row":6,"points":0.1}],)"
              R"("validations":[{"range":[1,2,3,4],"kind":"list","allow_blank":false}]}})");
}

TEST(ExcelExtrasCodec, ValuesAndRefusals) {
    // Null is accepted for the optional members and means absent. For a list such as "hidden_cols"
    // it is refused, as a case below shows.
    const auto x = codec_test_value_of<ExcelSheetExtras>(
        R"({"tab_color":null,"autofilter":null,"row_heights":[{"row":1,"points":20}],)"
        R"("hyperlinks":[{"row":0,"col":1,"target":"t","tooltip":null}],"unknown":{"a":[1]},)"
        R"("validations":[{"range":[0,0,1,1],"kind":"list","hide_dropdown":false}]})",
        &decode_excel_extras);
    EXPECT_FALSE(x.tab_color);
    EXPECT_FALSE(x.autofilter);
    EXPECT_EQ(x.row_heights, (std::vector<RowHeightRecord>{{1, 20.0f}}));
    ASSERT_EQ(x.hyperlinks.size(), 1u);
    EXPECT_FALSE(x.hyperlinks[0].tooltip);
    ASSERT_EQ(x.validations.size(), 1u);
    // The id is optional in the text and defaults to 0.
    EXPECT_EQ(x.validations[0].id, 0u);
    EXPECT_FALSE(x.validations[0].allow_blank);
    EXPECT_FALSE(x.validations[0].hide_dropdown);
    // Writing back gives a normal form, not the input: the nulls, the unknown key, the id of 0 and
    // the false "hide_dropdown" disappear, "allow_blank" appears although it was not given, and 20
    // becomes 20.0.
    EXPECT_EQ(entry_text([&](ObjectWriter& w) { write_excel_entry(w, x); }),
              R"({"excel":{"row_heights":[{"row":1,"points":20.0}],"hyperlinks":[{"row":0,"col":1,"target":"t"}],)"
              R"("validations":[{"range":[0,0,1,1],"kind":"list","allow_blank":false}]}})");
    // An empty array works here because each member of the extras has a default, so none is
    // missing.
    EXPECT_EQ(codec_test_value_of<ExcelSheetExtras>("[]", &decode_excel_extras), ExcelSheetExtras{});
    EXPECT_EQ(codec_test_value_of<ExcelSheetExtras>("{}", &decode_excel_extras), ExcelSheetExtras{});

    // The length in a message is the position of the first required value that is lacking, not
    // always the number given. In a validation the id may be absent, so the empty array [] gets
    // past position 0 and fails for the range at position 1: "invalid length 1", the same as for
    // [3]. With [3,[0,0,1,1]] the kind is lacking, hence 2.
    expect_cases(
        {
            {"null", "invalid type: null, expected struct ExcelSheetExtras at line 1 column 4"},
            {R"({"tab_color":[1,0,0]})", "invalid length 3, expected an array of length 4 at line 1 column 20"},
            {R"({"tab_color":[1,0,0,1,1]})", "trailing characters at line 1 column 23"},
            {R"({"tab_color":[1,0,null,1]})", "invalid type: null, expected f32 at line 1 column 22"},
            {R"({"autofilter":[1,2,3]})", "invalid length 3, expected a tuple of size 4 at line 1 column 21"},
            {R"({"hidden_cols":null})", "invalid type: null, expected a sequence at line 1 column 19"},
            {R"({"validations":[],"validations":[]})", "duplicate field `validations` at line 1 column 31"},
            {R"({"validations":[{"range":[0,0,1,1]}]})", "missing field `kind` at line 1 column 35"},
            {R"({"validations":[{"allow_blank":true}]})", "missing field `range` at line 1 column 36"},
            {R"({"validations":[[]]})", "invalid length 1, expected struct DataValidationRecord with 9 elements at line 1 column 18"},
            {R"({"validations":[[3]]})", "invalid length 1, expected struct DataValidationRecord with 9 elements at line 1 column 19"},
            {R"({"validations":[[3,[0,0,1,1]]]})", "invalid length 2, expected struct DataValidationRecord with 9 elements at line 1 column 29"},
            {R"({"validations":[{"id":4294967296,"range":[0,0,1,1],"kind":"k"}]})",
             "invalid value: integer `4294967296`, expected u32 at line 1 column 32"},
            {R"({"hyperlinks":[[0,1]]})", "invalid length 2, expected struct HyperlinkRecord with 4 elements at line 1 column 20"},
            {R"({"hyperlinks":[[0,1,"t"]]})", "ok"},
            {R"({"row_heights":[{"points":1}]})", "missing field `row` at line 1 column 28"},
            {R"({"row_heights":[[1]]})", "invalid length 1, expected struct RowHeightRecord with 2 elements at line 1 column 19"},
            {R"({"row_heights":[[1,null]]})", "invalid type: null, expected f32 at line 1 column 23"},
            {"[[],[],null,null,[],[],1]", "trailing characters at line 1 column 24"},
        },
        &decode_excel_extras);
}

TEST(PlotRecordCodec, ValuesAndRefusals) {
    auto plot = decode_plot_record(R"({"id":1,"source":"s","anchor_row":0,"anchor_col":0,"offset_x":0.5,"offset_y":1.0,)"
                                   R"("width_px":480.0,"height_px":320.0,"z_order":0})");
    // The assertion is fatal because the plot is dereferenced next, and the message shows why the
    // read failed.
    ASSERT_TRUE(plot) << plot.error().message;
    EXPECT_EQ(plot->offset_x, 0.5f);
    EXPECT_EQ(plot->height_px, 320.0f);
    EXPECT_FALSE(plot->theme_id);

    // Whole numbers are accepted for the float fields. The tenth value, the theme, may be left
    // off.
    auto nine = decode_plot_record(R"([7,"s",1,2,0,0,300,200,4])");
    ASSERT_TRUE(nine) << nine.error().message;
    EXPECT_EQ(nine->width_px, 300.0f);
    EXPECT_FALSE(nine->theme_id);

    // This decoder takes the whole text itself and refuses what follows the value, so neither
    // RecordText nor finish() is used here.
    auto message = [](std::string_view text) {
        auto r = decode_plot_record(text);
        return r ? std::string("ok") : r.error().message;
    };
    // The head is 103 characters long and stops before "z_order" and the closing brace. Each case
    // adds its own tail, so a lone brace is reported at column 104.
    const std::string head = R"({"id":1,"source":"s","anchor_row":0,"anchor_col":0,"offset_x":0,"offset_y":0,)"
                             R"("width_px":1,"height_px":1)";
    // Eight values are refused and nine are enough, as "z_order" has no default. Integers pass as
    // floats, but not the reverse: an anchor of 1.0 is refused although its value is whole.
    const Case cases[] = {
        {head + R"(,"z_order":0,"theme_id":null})", "ok"},
        {head + R"(,"z_order":0,"extra":[1,2]})", "ok"},
        {head + "}", "missing field `z_order` at line 1 column 104"},
        {head + R"(,"z_order":4294967296})", "invalid value: integer `4294967296`, expected u32 at line 1 column 124"},
        {R"([7,"s",1,2,0,0,300,200])", "invalid length 8, expected struct PlotRecord with 10 elements at line 1 column 23"},
        {R"([7,"s",1.0,2,0,0,300,200,4])", "invalid type: floating point `1.0`, expected usize at line 1 column 10"},
        {R"([-7,"s",1,2,0,0,300,200,4])", "invalid value: integer `-7`, expected u64 at line 1 column 3"},
        {R"([7,"s",1,2,null,0,300,200,4])", "invalid type: null, expected f32 at line 1 column 15"},
        {R"([7,null,1,2,0,0,300,200,4])", "invalid type: null, expected a string at line 1 column 7"},
        {R"("plot")", "invalid type: string \"plot\", expected struct PlotRecord at line 1 column 6"},
        {head + R"(,"z_order":0} x)", "trailing characters at line 1 column 118"},
        {head + R"(,"z_order":0,"z_order":0})", "duplicate field `z_order` at line 1 column 125"},
    };
    for (const Case& c : cases) EXPECT_EQ(message(c.text), c.want) << c.text;
}

TEST(SheetMetaCodec, WholeTexts) {
    auto meta = decode_sheet_meta("{}");
    ASSERT_TRUE(meta);
    EXPECT_EQ(*meta, SheetMetaSpec{});

    // The white space before and after the array is allowed. Three values are given, and the other
    // twelve members take their defaults.
    auto three = decode_sheet_meta(R"( [[],[{"index":1,"bold":true,"italic":false,"underline":false,"strikethrough":false,)"
                                   R"("font_size":0,"align":"","vertical_align":"","wrap_text":false,"shrink_to_fit":false,)"
                                   R"("locked":false,"border_top":"","border_bottom":"","border_left":"","border_right":"",)"
                                   R"("border_color":[0,0,0,0]}],[]] )");
    ASSERT_TRUE(three) << three.error().message;
    ASSERT_EQ(three->row_styles.size(), 1u);
    EXPECT_TRUE(three->row_styles[0].bold);
    EXPECT_EQ(three->frozen_rows, 0u);

    auto widths = decode_sheet_meta(R"({"col_widths":[100,80.5],"filter_state":null,"other":{"a":null}})");
    ASSERT_TRUE(widths);
    EXPECT_EQ(widths->col_widths, (std::vector<float>{100.0f, 80.5f}));
    EXPECT_FALSE(widths->filter_state);

    auto message = [](std::string_view text) {
        auto r = decode_sheet_meta(text);
        return r ? std::string("ok") : r.error().message;
    };
    // The outer object counts as one level, so 126 brackets make 127 levels and are accepted, and
    // one more is refused. The column is the 5 characters of {"x": plus 127 brackets, 132.
    // Skipping the value of an unknown key does not exempt it from the limit.
    std::string deep_127 = R"({"x":)" + std::string(126, '[') + std::string(126, ']') + "}";
    std::string deep_128 = R"({"x":)" + std::string(127, '[') + std::string(127, ']') + "}";
    const Case cases[] = {
        {R"({"frozen_rows":null})", "invalid type: null, expected usize at line 1 column 19"},
        {R"({"frozen_rows":-1})", "invalid value: integer `-1`, expected usize at line 1 column 17"},
        {R"({"frozen_rows":1.5})", "invalid type: floating point `1.5`, expected usize at line 1 column 18"},
        {R"({"merges":[],"merges":[]})", "duplicate field `merges` at line 1 column 21"},
        {R"({"frozen_rows":1} {})", "trailing characters at line 1 column 19"},
        {R"({"excel":null})", "invalid type: null, expected struct ExcelSheetExtras at line 1 column 13"},
        {R"({"hidden_rows":null})", "invalid type: null, expected a sequence at line 1 column 19"},
        {"7", "invalid type: integer `7`, expected struct SheetMetaSpec at line 1 column 1"},
        {deep_127, "ok"},
        {deep_128, "recursion limit exceeded at line 1 column 132"},
    };
    // The printed input is cut to 40 characters because the deep texts run to about 260; substr
    // simply returns shorter ones whole.
    for (const Case& c : cases) EXPECT_EQ(message(c.text), c.want) << c.text.substr(0, 40);
}

TEST(SheetMetaCodec, EmptySheetText) {
    // Even an empty sheet writes the fifteen keys in their fixed order, with an absent filter
    // state as null.
    EXPECT_EQ(encode_sheet_meta(ProjectSheet{}),
              R"({"cell_styles":[],"row_styles":[],"col_styles":[],"cell_type_flags":[],"row_type_flags":[],)"
              R"("col_type_flags":[],"merges":[],"conditional_rules":[],"col_widths":[],"frozen_rows":0,)"
              R"("frozen_cols":0,"hidden_rows":[],"filter_state":null,"embedded_pivots":[],"excel":{}})");
}

TEST(SheetMetaApply, ReplacesTheFifteenMembersOnly) {
    ProjectSheet sheet;
    sheet.column_names = {"A"};
    sheet.rows = {{"1"}};
    // The sheet is given metadata that the empty members of `meta` must clear, next to rows and
    // plots that must survive.
    sheet.cell_styles.push_back(CellStyleRecord{});
    sheet.merges = {{0, 0, 1, 1}};
    sheet.frozen_rows = 3;
    sheet.filter_state = SheetFilterState{};
    sheet.excel.hidden_cols = {2};
    sheet.plots.push_back(PlotRecord{});
    SheetMetaSpec meta;
    meta.hidden_rows = {4};
    apply_sheet_meta(meta, sheet);
    // Applying the same metadata a second time must change nothing. If the lists were appended to
    // instead of replaced, the hidden rows would become 4, 4 and differ from this copy.
    ProjectSheet once = sheet;
    apply_sheet_meta(meta, sheet);
    EXPECT_EQ(sheet, once);
    EXPECT_TRUE(sheet.cell_styles.empty());
    EXPECT_TRUE(sheet.merges.empty());
    EXPECT_EQ(sheet.frozen_rows, 0u);
    EXPECT_FALSE(sheet.filter_state);
    EXPECT_EQ(sheet.excel, ExcelSheetExtras{});
    EXPECT_EQ(sheet.hidden_rows, (std::vector<std::uint64_t>{4}));
    EXPECT_EQ(sheet.rows, (std::vector<std::vector<std::string>>{{"1"}}));
    EXPECT_EQ(sheet.plots.size(), 1u);
    // Reading the metadata back compares the members that are not checked one by one above.
    EXPECT_EQ(SheetMetaSpec::of(sheet), meta);
}

TEST(ResourcePaths, TypstPath) {
    ResourceRecord r;
    r.name = "logo.png";
    // With no folder set the path has a single slash before the name, not an empty segment.
    EXPECT_EQ(r.typst_path(), "/Resources/logo.png");
    r.folder = "img";
    EXPECT_EQ(r.typst_path(), "/Resources/img/logo.png");
}

}  // namespace
}  // namespace projectdef::records
