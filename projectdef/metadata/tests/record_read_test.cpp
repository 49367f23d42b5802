// Reading the metadata records back, from a parsed value and from text.
#include "projectdef/metadata/record_read.h"

#include <gtest/gtest.h>

#include "platform/json/reader.h"
#include "platform/json/writer.h"
#include "projectdef/metadata/cell_text.h"
#include "projectdef/metadata/project_json.h"
#include "projectdef/metadata/sheet_json.h"

namespace projectdef {
namespace {

// Parses a text that is expected to be valid JSON. On a syntax error it records a failure and
// returns a default value, so the caller goes on instead of dereferencing an empty result. Texts
// that are malformed on purpose must therefore not come through here.
json::Value doc(std::string_view text) {
    auto v = json::parse(text);
    EXPECT_TRUE(v) << text;
    return v ? *v : json::Value();
}

// "ok" or the message, from the parsed value of `text`.
template <class T>
std::string value_outcome(std::string_view text) {
    // A parsed value no longer knows where it stood in the text, so these messages carry no line
    // or column. The ones from text_outcome do.
    auto r = json::from_value<T>(doc(text));
    return r ? "ok" : r.message();
}

// Reads straight from the text without building a value first. Faults are met in reading order,
// and the message ends with the position reached, so the same fault can be worded differently from
// value_outcome.
template <class T>
std::string text_outcome(std::string_view text) {
    auto r = json::from_text<T>(text);
    return r ? "ok" : r.error().message;
}

// Both sources must agree on the record read.
template <class T>
T read_both(std::string_view text) {
    // The two readers run independently on the same text, and a failure in either one is recorded
    // along with its message.
    auto v = json::from_value<T>(doc(text));
    auto t = json::from_text<T>(text);
    EXPECT_TRUE(v) << text << ": " << (v ? "" : v.message());
    EXPECT_TRUE(t) << text << ": " << (t ? "" : t.error().message);
    // The records are compared only when both reads succeeded, since dereferencing a failed result
    // is not allowed.
    if (v && t) {
        EXPECT_TRUE(*v == *t) << text;
    }
    // After a failed read the caller gets a default record. The failure is already recorded, and
    // the caller's own checks may then fail as well.
    return v ? *v : T{};
}

// Holds the fifteen keys that a cell style cannot do without. The seven left out are
// strikethrough, the font colour, font family, fill colour, comment, number format and border
// colour. The columns expected in the reading rules depend on the exact length of this text, 243
// characters, so an edit here moves them.
constexpr std::string_view kMinimalStyle =
    R"({"row":0,"col":0,"bold":false,"italic":false,"underline":false,"font_size":11,"align":"left",)"
    R"("vertical_align":"bottom","wrap_text":false,"shrink_to_fit":false,"locked":true,)"
    R"("border_top":"","border_bottom":"","border_left":"","border_right":""})";

// Puts more keys at the end of an object by replacing its closing brace: {"a":1} with "b":2 gives
// {"a":1,"b":2}. The base must end in "}" without trailing space and have at least one key, or the
// added comma would make the text invalid.
std::string with(std::string_view base, std::string_view extra) {
    std::string s(base);
    s.pop_back();
    return s + "," + std::string(extra) + "}";
}

// ---------------------------------------------------------------------------
// Every record the writer produces reads back the same, from both sources.

TEST(MetadataRecords, WriterOutputReadsBack) {
    CellStyleRecord cs;
    // 2^32 does not fit in 32 bits, so a row cut to that size on the way would come back as 0.
    cs.row = 4294967296;
    cs.col = 3;
    cs.bold = true;
    cs.strikethrough = true;
    cs.font_size = 12.5f;
    cs.font_color = RgbaColor{1, 0, 0, 1};
    cs.fill_color = RgbaColor{0.25f, 0.5f, 0.75f, 1};
    cs.font_family = "Inter";
    cs.align = "center";
    cs.vertical_align = "top";
    cs.comment = "note";
    cs.number_format = "0.00";
    cs.border_top = "thin";
    cs.border_color = RgbaColor{0, 0, 1, 1};
    AxisStyleRecord as;
    as.index = 7;
    as.italic = true;
    // None of these four fractions is exact in binary. They come back equal because the writer
    // prints enough digits of the widened value for the narrowing to reach the same float.
    as.border_color = RgbaColor{0.1f, 0.2f, 0.3f, 0.4f};
    ConditionalRule rule;
    rule.id = 9;
    rule.range = {1, 2, 30, 4};
    rule.condition.kind = Condition::Between;
    rule.condition.lo = -1.5;
    rule.condition.hi = 8;
    // A stop keeps its value in a different member for each kind: the percentile in the second, a
    // plain number in the third. The pair here exercises both.
    rule.effect = DataBarEffect{RuleColor{0, 1, 0, 1}, ScaleStop{ScaleStop::Percentile, 10, 0},
                                ScaleStop{ScaleStop::Number, 0, 99.5}, true, false};
    // The next three rules cover the other effects and more shapes of condition. Their ranges stay
    // at the default, since the range is already exercised by the first rule.
    ConditionalRule scale;
    scale.condition.kind = Condition::TextContains;
    scale.condition.text = "x";
    scale.effect = ColorScaleEffect{
        {{ScaleStop{ScaleStop::Min}, RuleColor{1, 1, 1, 1}}, {ScaleStop{ScaleStop::Max}, RuleColor{0, 0, 0, 1}}}};
    ConditionalRule top;
    top.condition.kind = Condition::TopN;
    top.condition.n = 10;
    top.condition.percent = true;
    top.effect = IconSetEffect{IconSetKind::FiveRating};
    ConditionalRule solid;
    solid.condition.kind = Condition::GreaterThan;
    solid.condition.value = 5;
    solid.effect = SolidEffect{std::nullopt, RuleColor{1, 0, 0, 1}, true, false};
    ExcelSheetExtras extras;
    extras.row_heights = {{4, 18.5f}};
    extras.hidden_cols = {2, 5};
    extras.tab_color = RgbaColor{1, 0.5f, 0, 1};
    extras.autofilter = CellRange{0, 0, 9, 3};
    // One link has a tooltip and the other has none, so both the written and the omitted form of
    // the optional key are read back.
    extras.hyperlinks = {{1, 2, "https://example.com", "site"}, {3, 4, "#Sheet2!A1", std::nullopt}};
    DataValidationRecord dv;
    dv.id = 3;
    dv.range = {0, 1, 9, 1};
    dv.kind = "list";
    dv.formula1 = "a,b";
    // The opposite of what a new record holds. If the reader fell back to the starting value of
    // the struct, the rule would come back as true.
    dv.allow_blank = false;
    dv.hide_dropdown = true;
    dv.error_style = "warning";
    extras.validations = {dv};
    // Column 3 is filtered with an empty list of values. That has to survive as an entry of its
    // own and not be mistaken for a column without a filter.
    SheetFilterState filter{0, 120, {2, 3}, {{2, {"a", "b"}}, {3, {}}}};
    // make_date returns an optional, dereferenced here because the date is known to be valid. The
    // time is 08:00:00.250, and the fingerprint ends in 255, the largest value of a byte.
    QueryOrigin origin{17, "select 1", UtcDateTime{*sheetcore::make_date(2024, 3, 15), 8 * 3600, 250'000'000},
                       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 255}};
    CellEdit edit{2, 3, "=SUM(A1:A3)", "6", CellValueType::Number};
    TabMeta tab{"Macros", TabMetaKind::MacrosTab, 2, true, "tools"};

    // Writes a record, reads the text back through both readers and compares the result with the
    // record. read_both has already checked the readers against each other, so a failure of the
    // last comparison alone points at the writer or at a mistake that both readers share.
    auto round_trip = [](const auto& record) {
        using T = std::decay_t<decltype(record)>;
        // T is deduced without const and reference, because the readers need the plain record
        // type.
        const std::string text = json::to_string(to_json(record));
        EXPECT_TRUE(read_both<T>(text) == record) << text;
    };
    round_trip(cs);
    // The default records matter as much as the filled ones: they write the fewest keys, so the
    // reader has to supply the rest.
    round_trip(CellStyleRecord{});
    round_trip(as);
    round_trip(CellTypeFlagRecord{7, 8, 255});
    // 4294967295 is the largest 32-bit index. The reading rules below show that one more is
    // refused for the flag records.
    round_trip(AxisTypeFlagRecord{4294967295u, 1});
    round_trip(MergeRecord{1, 2, 3, 4});
    for (const ConditionalRule& r : {rule, scale, top, solid}) round_trip(r);
    round_trip(extras);
    round_trip(ExcelSheetExtras{});
    round_trip(filter);
    round_trip(origin);
    round_trip(edit);
    // Both optional members are unset here, the counterpart of the edit above, which fills them.
    round_trip(CellEdit{0, 0, "x", std::nullopt, std::nullopt});
    round_trip(tab);
}

// ---------------------------------------------------------------------------
// The reading rules, through both sources.

struct RuleCase {
    // Names the case in a failure message, since several texts look alike.
    const char* what;
    std::string text;
    // A plain function pointer lets cases for different record types sit in one array; the type is
    // fixed when rule_case picks the instantiation.
    std::string (*from_value)(std::string_view);
    std::string (*from_text)(std::string_view);
    std::string value_outcome;  // "-": not read from a value
    // Kept apart from the value's outcome because the position is added here, and because the two
    // readers differ on a few inputs.
    std::string text_outcome;
};

// Fills both pointers from the same T, so a case cannot read the value as one record type and the
// text as another.
template <class T>
RuleCase rule_case(const char* what, std::string text, std::string value, std::string text_message) {
    return RuleCase{what, std::move(text), value_outcome<T>, text_outcome<T>, std::move(value), std::move(text_message)};
}

// Unknown keys are skipped and key order does not matter. An integer is accepted for a float, but
// 3.0 is refused for an integer. Null stands for an unset optional and is refused elsewhere, even
// where leaving the key out is allowed. One bad element fails a whole list read this way.
TEST(MetadataRecords, ReadingRules) {
    // Columns count from 1 and point at the last character read. In {"row":-1 the brace, the key
    // and the colon fill seven columns, so the number ends at column 9. For the short colour, the
    // opening bracket stands at column 257 and the closing one, where the length becomes known, at
    // 263.
    const RuleCase cases[] = {
        rule_case<MergeRecord>("reversed keys", R"({"col_span":4,"row_span":3,"col":2,"row":1})", "ok", "ok"),
        rule_case<MergeRecord>("nested unknown value",
                               R"({"x":{"a":[1,{"b":null}]},"row":1,"col":2,"row_span":3,"col_span":4})", "ok", "ok"),
        rule_case<MergeRecord>("two missing keys", R"({"row":1,"col":2})", "missing field `row_span`",
                               "missing field `row_span` at line 1 column 17"),
        rule_case<CellTypeFlagRecord>("u32 as 3.0", R"({"row":3.0,"col":0,"flags":0})",
                                      "invalid type: floating point `3.0`, expected u32",
                                      "invalid type: floating point `3.0`, expected u32 at line 1 column 10"),
        rule_case<CellTypeFlagRecord>("u32 as -1", R"({"row":-1,"col":0,"flags":0})",
                                      "invalid value: integer `-1`, expected u32",
                                      "invalid value: integer `-1`, expected u32 at line 1 column 9"),
        rule_case<CellTypeFlagRecord>("u32 as 4294967296", R"({"row":4294967296,"col":0,"flags":0})",
                                      "invalid value: integer `4294967296`, expected u32",
                                      "invalid value: integer `4294967296`, expected u32 at line 1 column 17"),
        rule_case<MergeRecord>("index takes 4294967296", R"([4294967296, 0, 1, 1])", "ok", "ok"),
        rule_case<MergeRecord>("index refuses -1", R"([-1, 0, 1, 1])", "invalid value: integer `-1`, expected usize",
                               "invalid value: integer `-1`, expected usize at line 1 column 3"),
        rule_case<RowHeightRecord>("12 for f32", R"({"row":1,"points":12})", "ok", "ok"),
        rule_case<CellStyleRecord>("colour of 3", with(kMinimalStyle, R"("fill_color":[1,0,0])"),
                                   "invalid length 3, expected an array of length 4",
                                   "invalid length 3, expected an array of length 4 at line 1 column 263"),
        rule_case<CellStyleRecord>("colour of 5", with(kMinimalStyle, R"("fill_color":[1,0,0,1,1])"),
                                   "invalid length 5, expected fewer elements in array",
                                   "trailing characters at line 1 column 266"),
        rule_case<CellStyleRecord>("colour element", with(kMinimalStyle, R"("fill_color":[1,0,"x",1])"),
                                   "invalid type: string \"x\", expected f32",
                                   "invalid type: string \"x\", expected f32 at line 1 column 264"),
        rule_case<CellStyleRecord>("null optional colour", with(kMinimalStyle, R"("font_color":null)"), "ok", "ok"),
        rule_case<CellStyleRecord>("null colour", with(kMinimalStyle, R"("border_color":null)"),
                                   "invalid type: null, expected an array of length 4",
                                   "invalid type: null, expected an array of length 4 at line 1 column 262"),
        rule_case<TabMeta>("null bool", R"({"name":"a","hidden":null})", "invalid type: null, expected a boolean",
                           "invalid type: null, expected a boolean at line 1 column 25"),
        rule_case<TabMeta>("null text", R"({"name":"a","folder":null})", "invalid type: null, expected a string",
                           "invalid type: null, expected a string at line 1 column 25"),
        rule_case<CellEdit>("array ends before defaulted", R"([1, 2, "=A1"])", "ok", "ok"),
        rule_case<CellEdit>("array ends before required", R"([1, 2])",
                            "invalid length 2, expected struct CellEdit with 5 elements",
                            "invalid length 2, expected struct CellEdit with 5 elements at line 1 column 6"),
        rule_case<CellEdit>("array too long", R"([1, 2, "v", null, null, 6])",
                            "invalid length 6, expected fewer elements in array",
                            "trailing characters at line 1 column 25"),
        rule_case<std::vector<MergeRecord>>("one bad element", R"([[1,2,3,4],[1,2,3],[5,6,7,8]])",
                                            "invalid length 3, expected struct MergeRecord with 4 elements",
                                            "invalid length 3, expected struct MergeRecord with 4 elements at line 1 column 18"),
        rule_case<TabMeta>("enumeration as {}", R"({"name":"a","kind":{}})",
                           "invalid value: map, expected map with a single key", "expected value at line 1 column 21"),
        rule_case<TabMeta>("enumeration of two keys", R"({"name":"a","kind":{"spreadsheet":null,"macros":null}})",
                           "invalid value: map, expected map with a single key", "expected value at line 1 column 38"),
        rule_case<MergeRecord>("record of another kind", "5", "invalid type: integer `5`, expected struct MergeRecord",
                               "invalid type: integer `5`, expected struct MergeRecord at line 1 column 1"),
        rule_case<MergeRecord>("repeated key", R"({"row":1,"row":2,"col":2,"row_span":3,"col_span":4})", "ok",
                               "duplicate field `row` at line 1 column 14"),
        rule_case<MergeRecord>("syntax error", R"({"row":1,)", "-", "EOF while parsing a value at line 1 column 9"),
    };
    // The readers part ways in three kinds of case. With surplus elements the value reader reports
    // the full length, while the text reader stops at the first extra one. A repeated key fails
    // from text alone. An enumeration written as an object is refused with different words.
    for (const RuleCase& c : cases) {
        // The case marked "-" is not valid JSON, and doc() would record a failure of its own for
        // it.
        if (c.value_outcome != "-") {
            EXPECT_EQ(c.from_value(c.text), c.value_outcome) << c.what;
        }
        EXPECT_EQ(c.from_text(c.text), c.text_outcome) << c.what;
    }
    // An outcome of "ok" says that reading succeeded, not what was read. These four lines check
    // the values of accepted cases.
    EXPECT_EQ(read_both<MergeRecord>(R"({"col_span":4,"row_span":3,"col":2,"row":1})"), (MergeRecord{1, 2, 3, 4}));
    EXPECT_EQ(read_both<RowHeightRecord>(R"({"row":1,"points":12})").points, 12.0f);
    EXPECT_EQ(read_both<MergeRecord>(R"([4294967296, 0, 1, 1])").row, 4294967296u);
    // The array stops after the third element, and the two optional members that follow become
    // unset.
    EXPECT_EQ(read_both<CellEdit>(R"([1, 2, "=A1"])"), (CellEdit{1, 2, "=A1", std::nullopt, std::nullopt}));
}

// The simpler form of a rule case: one reader for each row. Most rows use the value reader, whose
// messages need no positions; the text reader is named where its behaviour differs.
struct Case {
    std::string text;
    std::string (*read)(std::string_view);
    std::string outcome;
};

TEST(MetadataRecords, StylesFlagsAndMerges) {
    // Starts from the smallest accepted style, so each check below concerns a field that the text
    // leaves out or gives in an unusual form.
    CellStyleRecord minimal = read_both<CellStyleRecord>(kMinimalStyle);
    EXPECT_FALSE(minimal.strikethrough);
    EXPECT_FALSE(minimal.font_color || minimal.font_family || minimal.fill_color || minimal.comment ||
                 minimal.number_format);
    // The border colour is not an optional: an absent key gives four zeros, while a null is
    // refused in the cases below.
    EXPECT_EQ(minimal.border_color, (RgbaColor{0, 0, 0, 0}));
    EXPECT_EQ(minimal.font_size, 11.0f);
    EXPECT_TRUE(minimal.locked);

    std::string axis(kMinimalStyle);
    // Turns the cell style into an axis style by swapping the fifteen characters of
    // "row":0,"col":0 for a single index. Everything but the border colour is then present, so
    // that is the field the error has to name.
    axis.replace(axis.find(R"("row":0,"col":0)"), 15, R"("index":0)");
    // Twenty-one of the twenty-two elements in declaration order, with nulls for the unset
    // optionals. Just the border colour at the end is left off, which the cell style allows.
    const std::string array21 =
        R"([0,0,false,false,false,false,11,null,null,null,"left","bottom",false,false,true,null,null,"","","",""])";
    // The length in a "too short" message counts defaulted fields as filled. Five elements end at
    // underline, strikethrough takes its default as the sixth, and font_size is the first field
    // that cannot be supplied, hence "invalid length 6". The axis row gives four elements and
    // reports 5 for the same reason.
    const Case cases[] = {
        {axis, value_outcome<AxisStyleRecord>, "missing field `border_color`"},
        {"[" + with(kMinimalStyle, R"("fill_color":[1,0,0])") + "]", value_outcome<std::vector<CellStyleRecord>>,
         "invalid length 3, expected an array of length 4"},
        {with(kMinimalStyle, R"("border_color":null)"), value_outcome<CellStyleRecord>,
         "invalid type: null, expected an array of length 4"},
        {array21, value_outcome<CellStyleRecord>, "ok"},
        {array21.substr(0, array21.size() - 1) + R"(,[0,0,0,0],1])", value_outcome<CellStyleRecord>,
         "invalid length 23, expected fewer elements in array"},
        {R"([0,0,false,false,false])", value_outcome<CellStyleRecord>,
         "invalid length 6, expected struct CellStyleRecord with 22 elements"},
        {R"([0,false,false,false])", value_outcome<AxisStyleRecord>,
         "invalid length 5, expected struct AxisStyleRecord with 20 elements"},
        {R"({"row":0,"col":0,"flags":256})", value_outcome<CellTypeFlagRecord>,
         "invalid value: integer `256`, expected u8"},
        {R"({"row":0,"col":0,"flags":1,"extra":[1,2]})", value_outcome<CellTypeFlagRecord>, "ok"},
        {R"({"row":4294967296,"col":0,"flags":1})", value_outcome<CellTypeFlagRecord>,
         "invalid value: integer `4294967296`, expected u32"},
        {R"([[1,2,3]])", value_outcome<std::vector<MergeRecord>>,
         "invalid length 3, expected struct MergeRecord with 4 elements"},
        {"null", value_outcome<std::vector<MergeRecord>>, "invalid type: null, expected a sequence"},
        {"{}", value_outcome<std::vector<MergeRecord>>, "invalid type: map, expected a sequence"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.read(c.text), c.outcome) << c.text;
    // The row above showed that the short array is accepted; this one shows that the element left
    // off becomes the zero colour.
    EXPECT_EQ(read_both<CellStyleRecord>(array21).border_color, (RgbaColor{0, 0, 0, 0}));
    auto merges = read_both<std::vector<MergeRecord>>("[[1,2,3,4]]");
    // Stops the test here if the list is empty, because the next line indexes it.
    ASSERT_EQ(merges.size(), 1u);
    EXPECT_EQ(merges[0], (MergeRecord{1, 2, 3, 4}));
    // For an optional field, an explicit null means the same as leaving the key out.
    EXPECT_EQ(read_both<CellStyleRecord>(with(kMinimalStyle, R"("font_color":null)")).font_color, std::nullopt);
}

TEST(MetadataRecords, TabsQueriesAndEdits) {
    // The tab list is read more leniently than a plain vector: the second entry has no name and is
    // dropped, while its neighbours stay in order.
    auto tabs = read_tab_list(doc(R"([{"name":"A"},{"hidden":true},{"name":"C","sheet_index":2}])"));
    ASSERT_EQ(tabs.size(), 2u);
    EXPECT_EQ(tabs[0].name, "A");
    EXPECT_EQ(tabs[1].name, "C");
    // Both entries fail, one for a null folder and one for not being a record, and the result is
    // an empty list rather than an error.
    EXPECT_TRUE(read_tab_list(doc(R"([{"name":"A","folder":null},1])")).empty());

    // Only the name is required. The other fields default to a visible spreadsheet tab with index
    // 0 and an empty folder, whether the tab is written as an object or as an array.
    EXPECT_EQ(read_both<TabMeta>(R"({"name":"A"})"), (TabMeta{"A", TabMetaKind::SheetTab, 0, false, ""}));
    EXPECT_EQ(read_both<TabMeta>(R"(["A"])"), (TabMeta{"A", TabMetaKind::SheetTab, 0, false, ""}));
    EXPECT_EQ(read_both<TabMeta>(R"(["A","macros",2,true,"f"])"), (TabMeta{"A", TabMetaKind::MacrosTab, 2, true, "f"}));
    // A valid fingerprint of sixteen bytes, so that in the rows using it the fault under test is
    // the only one.
    const std::string zeros = "[0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0]";
    // Variant names are matched exactly: "Macros" and "Number" are refused although their
    // lower-case forms are valid. A timestamp needs an offset, so one that stops after the seconds
    // is reported as cut short, and month 13 as out of range. A fingerprint must have exactly
    // sixteen numbers from 0 to 255.
    const Case cases[] = {
        {R"({"name":"A","folder":null})", value_outcome<TabMeta>, "invalid type: null, expected a string"},
        {R"({"name":"A","kind":"Macros"})", value_outcome<TabMeta>,
         "unknown variant `Macros`, expected `spreadsheet` or `macros`"},
        {R"({"name":"A","sheet_index":-1})", value_outcome<TabMeta>, "invalid value: integer `-1`, expected usize"},
        {"[]", value_outcome<TabMeta>, "invalid length 0, expected struct TabMeta with 5 elements"},
        {R"([1,"q","2024-03-15T10:00:00",)" + zeros + "]", value_outcome<QueryOrigin>, "premature end of input"},
        {R"([1,"q","2024-13-15T10:00:00Z",)" + zeros + "]", value_outcome<QueryOrigin>, "input is out of range"},
        {R"([1,"q",5,)" + zeros + "]", value_outcome<QueryOrigin>,
         "invalid type: integer `5`, expected an RFC 3339 formatted date and time string"},
        {R"([1,"q","2024-03-15T10:00:00Z",[1,2,3,4,5,6,7,8,9,10,11,12,13,14,15]])", value_outcome<QueryOrigin>,
         "invalid length 15, expected an array of length 16"},
        {R"([1,"q","2024-03-15T10:00:00Z",[1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17]])", value_outcome<QueryOrigin>,
         "invalid length 17, expected fewer elements in array"},
        {R"([1,"q","2024-03-15T10:00:00Z",[1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,256]])", value_outcome<QueryOrigin>,
         "invalid value: integer `256`, expected u8"},
        {R"([1,"q","2024-03-15T10:00:00Z",)" + zeros + "]", text_outcome<QueryOrigin>, "ok"},
        {R"([-1,"q","2024-03-15T10:00:00Z",)" + zeros + "]", value_outcome<QueryOrigin>,
         "invalid value: integer `-1`, expected u64"},
        {R"([1,"q","2024-03-15T10:00:00Z"])", value_outcome<QueryOrigin>,
         "invalid length 3, expected struct QueryOrigin with 4 elements"},
        {R"([1,2,"x","y","number",6])", value_outcome<CellEdit>, "invalid length 6, expected fewer elements in array"},
        {R"({"row":1,"col":2,"value":"v","value_type":"Number"})", value_outcome<CellEdit>,
         "unknown variant `Number`, expected one of `number`, `bool`, `text`, `formula`, `error`"},
        {R"([{"row":1,"col":2,"value":"v"},{"row":1,"col":2}])", value_outcome<std::vector<CellEdit>>,
         "missing field `value`"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.read(c.text), c.outcome) << c.text;

    auto origin = read_both<QueryOrigin>(
        R"({"connection_id":3,"sql":"s","ran_at":"2024-03-15T10:00:00+02:00","credentials_fingerprint":)" + zeros + "}");
    EXPECT_EQ(origin.ran_at.date, *sheetcore::make_date(2024, 3, 15));
    // The offset is taken off to reach UTC: 10:00 at +02:00 is 08:00, on the same date.
    EXPECT_EQ(origin.ran_at.seconds, 8u * 3600);
    // Here the conversion crosses midnight: 01:30 at +02:00 is 23:30 of the day before, so the
    // date has to move as well as the time. The half second is kept as 500'000'000 ns.
    auto early = read_both<QueryOrigin>(R"([3,"s","2024-03-15T01:30:00.5+02:00",)" + zeros + "]");
    EXPECT_EQ(early.ran_at.date, *sheetcore::make_date(2024, 3, 14));
    EXPECT_EQ(early.ran_at.seconds, 23u * 3600 + 30 * 60);
    EXPECT_EQ(early.ran_at.nanos, 500'000'000u);

    EXPECT_EQ(read_both<CellEdit>(R"({"row":1,"col":2,"value":"v"})"), (CellEdit{1, 2, "v", std::nullopt, std::nullopt}));
    EXPECT_EQ(read_both<CellEdit>(R"([1,2,"v"])"), (CellEdit{1, 2, "v", std::nullopt, std::nullopt}));
}

TEST(MetadataRecords, ImportedCellText) {
    struct TextCase {
        // The alternative held by the cell decides the text, not the number alone: a plain 2.5
        // stays "2.5", while WorkbookSerial{0.75} is a time of day and becomes "18:00:00".
        WorkbookCell cell;
        // Matters for the serials alone: 1 is 1900-01-01 in one date system and 1904-01-02 in the
        // other.
        bool date1904;
        const char* text;
    } cases[] = {
        {std::int64_t{-42}, false, "-42"},
        {2.5, false, "2.5"},
        {1e20, false, "100000000000000000000"},
        {0.1234567890123, false, "0.1234567890123"},
        {0.1 + 0.2, false, "0.3"},
        {1.0 / 3.0, false, "0.333333333333333"},
        {true, false, "true"},
        {false, false, "false"},
        {WorkbookError::Div0, false, "#DIV/0!"},
        {WorkbookError::NA, false, "#N/A"},
        {WorkbookError::Name, false, "#NAME?"},
        {WorkbookError::Null, false, "#NULL!"},
        {WorkbookError::Num, false, "#NUM!"},
        {WorkbookError::Ref, false, "#REF!"},
        {WorkbookError::Value, false, "#VALUE!"},
        {WorkbookError::GettingData, false, "#GETTING_DATA"},
        {std::monostate{}, false, ""},
        {std::string("text"), false, "text"},
        {WorkbookIsoDuration{"PT1H"}, false, "PT1H"},
        {WorkbookSerial{1}, false, "1900-01-01"},
        {WorkbookSerial{59}, false, "1900-02-28"},
        {WorkbookSerial{60}, false, "60"},
        {WorkbookSerial{61}, false, "1900-03-01"},
        {WorkbookSerial{45366.25}, false, "2024-03-15T06:00:00"},
        {WorkbookSerial{0.75}, false, "18:00:00"},
        {WorkbookSerial{0}, false, "00:00:00"},
        {WorkbookSerial{1}, true, "1904-01-02"},
        {WorkbookSerial{1.5}, true, "1904-01-02T12:00:00"},
        {WorkbookSerial{0}, true, "00:00:00"},
    };
    for (const TextCase& c : cases) {
        // imported_cell_text has no parameter for the date system and takes it from this scope, so
        // the scope must be alive during the call. It ends with each turn of the loop, before the
        // next row sets its own.
        DateSystemScope scope(c.date1904);
        EXPECT_EQ(imported_cell_text(c.cell), c.text) << c.text;
    }
    // The last row ran under the 1904 system, so a false here shows that the scope put the earlier
    // setting back.
    EXPECT_FALSE(reading_date1904());
    // A text written under the ten-digit rule reads back unchanged.
    EXPECT_EQ(imported_cell_text(0.1234567891), "0.1234567891");
}

TEST(MetadataRecords, ExtrasAndFilter) {
    // No field of the extras is required, so an empty object and an empty array both read as the
    // default record.
    EXPECT_EQ(read_both<ExcelSheetExtras>("{}"), ExcelSheetExtras{});
    EXPECT_EQ(read_both<ExcelSheetExtras>("[]"), ExcelSheetExtras{});
    // The tab colour and the autofilter are optionals and accept null. The lists do not: a null
    // for hidden_cols is refused in the cases below.
    EXPECT_EQ(read_both<ExcelSheetExtras>(R"({"tab_color":null,"autofilter":null})"), ExcelSheetExtras{});
    EXPECT_EQ(read_both<ExcelSheetExtras>(R"({"tab_color":[1,0,0,1]})").tab_color, (RgbaColor{1, 0, 0, 1}));
    // The object form and the array form of a record may be mixed within one list. Both entries
    // name row 4, and both are kept in order, without merging.
    auto heights = read_both<ExcelSheetExtras>(R"({"row_heights":[{"row":4,"points":18},[4,18.5]]})").row_heights;
    ASSERT_EQ(heights.size(), 2u);
    EXPECT_EQ(heights[0], (RowHeightRecord{4, 18.0f}));
    EXPECT_EQ(heights[1], (RowHeightRecord{4, 18.5f}));
    EXPECT_EQ(read_both<HyperlinkRecord>(R"({"row":1,"col":2,"target":"t","tooltip":null})").tooltip, std::nullopt);
    // Three of the nine elements are given: id, range and kind. The others fall back to unset or
    // false, including allow_blank, which starts as true in a record built in code.
    auto dv = read_both<ExcelSheetExtras>(R"({"validations":[[7,[0,1,9,1],"list"]]})").validations.at(0);
    EXPECT_EQ(dv.id, 7u);
    EXPECT_EQ(dv.range, (CellRange{0, 1, 9, 1}));
    EXPECT_EQ(dv.kind, "list");
    EXPECT_FALSE(dv.operator_ || dv.formula1 || dv.formula2 || dv.error_style || dv.allow_blank || dv.hide_dropdown);
    // The id may be left out and then reads as 0, which matches the writer leaving out an id of 0.
    EXPECT_EQ(read_both<ExcelSheetExtras>(R"({"validations":[{"range":[0,0,0,0],"kind":"x"}]})").validations.at(0).id,
              0u);

    auto filter =
        read_both<SheetFilterState>(R"({"header_row":0,"data_end_row":9,"filter_cols":[2],"columns":{"2":["a","b"]}})");
    EXPECT_EQ(filter.columns.at(2), (std::vector<std::string>{"a", "b"}));
    // A repeated key inside this map is accepted from text, and the last one wins. That differs
    // from a repeated field of a record, which the text reader refuses as a duplicate.
    auto twice = json::from_text<SheetFilterState>(R"([0,9,[2],{"2":["a"],"2":["b"]}])");
    ASSERT_TRUE(twice);
    EXPECT_EQ(twice->columns.at(2), (std::vector<std::string>{"b"}));
    auto none = json::from_text<std::optional<SheetFilterState>>("null");
    // Two levels are checked: the read succeeded, and what it produced is an unset optional. A
    // null filter is a valid answer, not an error.
    ASSERT_TRUE(none);
    EXPECT_FALSE(*none);

    // A column key has to be the plain decimal form of an index. "02" and " 2" are refused as
    // column indexes, so two spellings cannot name the same column, while "-1" and "2.0" are
    // recognised as numbers and refused as numbers of the wrong kind. The range, unlike the lists,
    // must have exactly four elements.
    const Case cases[] = {
        {R"({"tab_color":[1,0,0]})", value_outcome<ExcelSheetExtras>, "invalid length 3, expected an array of length 4"},
        {R"({"hidden_cols":null})", value_outcome<ExcelSheetExtras>, "invalid type: null, expected a sequence"},
        {R"({"hidden_cols":[1,-2]})", value_outcome<ExcelSheetExtras>, "invalid value: integer `-2`, expected usize"},
        {R"({"row_heights":[{"row":4.0,"points":18}]})", value_outcome<ExcelSheetExtras>,
         "invalid type: floating point `4.0`, expected usize"},
        {R"({"hyperlinks":[{"row":1,"col":2}]})", value_outcome<ExcelSheetExtras>, "missing field `target`"},
        {R"({"validations":[{"id":1}]})", value_outcome<ExcelSheetExtras>, "missing field `range`"},
        {R"({"validations":[{"range":[0,0,0,0],"kind":"list","allow_blank":null}]})", value_outcome<ExcelSheetExtras>,
         "invalid type: null, expected a boolean"},
        {R"({"validations":[[7,[0,1,9,1]]]})", value_outcome<ExcelSheetExtras>,
         "invalid length 2, expected struct DataValidationRecord with 9 elements"},
        {R"({"autofilter":[0,1,9]})", value_outcome<ExcelSheetExtras>, "invalid length 3, expected a tuple of size 4"},
        {R"({"autofilter":[0,1,9,1,5]})", value_outcome<ExcelSheetExtras>,
         "invalid length 5, expected fewer elements in array"},
        {R"({"autofilter":[0,1,9,1,5]})", text_outcome<ExcelSheetExtras>, "trailing characters at line 1 column 24"},
        {R"({"autofilter":"A1"})", value_outcome<ExcelSheetExtras>,
         "invalid type: string \"A1\", expected a tuple of size 4"},
        {R"([[],[],null,null,[],[],7])", value_outcome<ExcelSheetExtras>,
         "invalid length 7, expected fewer elements in array"},
        {R"([0,9,[2]])", value_outcome<SheetFilterState>,
         "invalid length 3, expected struct SheetFilterState with 4 elements"},
        {R"([0,9,[2],{"x":[]}])", value_outcome<SheetFilterState>, "invalid value: string \"x\", expected a column index"},
        {R"([0,9,[2],{"-1":[]}])", value_outcome<SheetFilterState>, "invalid value: integer `-1`, expected usize"},
        {R"([0,9,[2],{"2.0":[]}])", value_outcome<SheetFilterState>,
         "invalid type: floating point `2.0`, expected usize"},
        {R"([0,9,[2],{"02":[]}])", value_outcome<SheetFilterState>,
         "invalid value: string \"02\", expected a column index"},
        {R"([0,9,[2],{" 2":[]}])", value_outcome<SheetFilterState>,
         "invalid value: string \" 2\", expected a column index"},
        {R"([0,9,[2],{"2":[1]}])", value_outcome<SheetFilterState>, "invalid type: integer `1`, expected a string"},
        {R"([0,9,[2],[]])", value_outcome<SheetFilterState>, "invalid type: sequence, expected a map"},
        {R"([0,9,[2],{"x":[]}])", text_outcome<SheetFilterState>,
         "invalid value: string \"x\", expected a column index at line 1 column 13"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.read(c.text), c.outcome) << c.text;
}

TEST(MetadataRecords, ConditionalRules) {
    // Range, condition and effect are the required parts; the id and the two flags have defaults.
    auto minimal = read_both<ConditionalRule>(R"({"range":[0,0,5,0],"condition":"IsBlank","effect":{"Solid":{}}})");
    EXPECT_EQ(minimal.id, 0u);
    // An absent stop_if_true reads as true, although a rule built in code starts with false. The
    // writer therefore has to state the flag.
    EXPECT_TRUE(minimal.stop_if_true);
    EXPECT_TRUE(minimal.enabled);
    EXPECT_EQ(minimal.condition.kind, Condition::IsBlank);
    EXPECT_EQ(std::get<SolidEffect>(minimal.effect), SolidEffect{});
    // The array form lists id, range, condition, effect and then the two flags. Ending after the
    // effect leaves both flags at true, and a fifth element sets stop_if_true alone.
    auto four = read_both<ConditionalRule>(R"([3,[0,0,5,0],"Unique",{"IconSet":"FiveRating"}])");
    EXPECT_TRUE(four.stop_if_true && four.enabled);
    EXPECT_EQ(std::get<IconSetEffect>(four.effect).style, IconSetKind::FiveRating);
    auto five = read_both<ConditionalRule>(R"([3,[0,0,5,0],"Unique",{"IconSet":"FiveRating"},false])");
    EXPECT_TRUE(!five.stop_if_true && five.enabled);
    EXPECT_EQ(read_both<Condition>(R"({"GreaterThan":5})").value, 5.0);
    // A variant without data can be a bare string or an object whose single key holds null. Both
    // must give the same condition.
    EXPECT_EQ(read_both<Condition>(R"("IsError")"), read_both<Condition>(R"({"IsError":null})"));
    // Unknown keys are ignored inside a variant's data, just as they are in a record.
    auto top = read_both<Condition>(R"({"TopN":{"n":10,"percent":true,"extra":1}})");
    EXPECT_EQ(top.n, 10u);
    EXPECT_TRUE(top.percent);
    auto solid = std::get<SolidEffect>(read_both<RuleEffect>(R"({"Solid":{"fill":null,"font_color":[1,0,0,1]}})"));
    EXPECT_EQ(solid, (SolidEffect{std::nullopt, RuleColor{1, 0, 0, 1}, false, false}));
    // The two spellings of a stop without data are mixed here, and the two flags are left out, so
    // the bar reads as not gradient and showing its value.
    auto bar = std::get<DataBarEffect>(
        read_both<RuleEffect>(R"({"DataBar":{"color":[0,0,1,1],"min":"Min","max":{"Max":null}}})"));
    EXPECT_FALSE(bar.gradient);
    EXPECT_TRUE(bar.show_value);
    EXPECT_EQ(bar.max.kind, ScaleStop::Max);
    // A list with a single stop is accepted; the reader does not ask for two ends.
    auto scale = std::get<ColorScaleEffect>(
        read_both<RuleEffect>(R"({"ColorScale":{"stops":[[{"Percentile":50},[255,0,0,1]]]}})"));
    ASSERT_EQ(scale.stops.size(), 1u);
    EXPECT_EQ(scale.stops[0].first, (ScaleStop{ScaleStop::Percentile, 50, 0}));
    EXPECT_EQ(scale.stops[0].second, (RuleColor{255, 0, 0, 1}));  // colours are not clamped
    // A range whose first row lies below its last is neither refused nor put in order. Code that
    // uses the range has to cope with 5 to 0.
    EXPECT_EQ(read_both<ConditionalRule>(R"({"range":[5,0,0,0],"condition":"IsBlank","effect":{"Solid":{}}})").range.row0,
              5u);

    // The collaboration client's text reader takes struct variant data as
    // arrays too; the project file reader does not (cases below).
    auto between = json::from_text<Condition>(R"({"Between":[1,2]})");
    ASSERT_TRUE(between) << between.error().message;
    EXPECT_EQ(between->lo, 1.0);
    EXPECT_EQ(between->hi, 2.0);
    // Three of five elements are enough, because the two flags at the end have defaults.
    auto bar_text = json::from_text<RuleEffect>(R"({"DataBar":[[0,0,1,1],"Min","Max"]})");
    ASSERT_TRUE(bar_text);
    EXPECT_TRUE(std::get<DataBarEffect>(*bar_text).show_value);
    // The four fields of Solid all have defaults, so even an empty array is a complete effect.
    // Between, which has none, refuses an array of one element below.
    EXPECT_TRUE(json::from_text<RuleEffect>(R"({"Solid":[]})"));

    // A bare name is refused for a variant that needs data, and data other than null is refused
    // for one that has none. A percentile must be an integer that fits a byte, so 50.5 and 256
    // both fail. The array form of Between fails here from a value, although the same text was
    // accepted above.
    const Case cases[] = {
        {R"([3,[0,0,5,0],"Unique"])", value_outcome<ConditionalRule>,
         "invalid length 3, expected struct ConditionalRule with 6 elements"},
        {R"({"range":[0,0,5],"condition":"IsBlank","effect":{"Solid":{}}})", value_outcome<ConditionalRule>,
         "invalid length 3, expected a tuple of size 4"},
        {R"({"range":[0,-1,5,0],"condition":"IsBlank","effect":{"Solid":{}}})", value_outcome<ConditionalRule>,
         "invalid value: integer `-1`, expected usize"},
        {R"({"range":[0,0,5,0],"effect":{"Solid":{}}})", value_outcome<ConditionalRule>, "missing field `condition`"},
        {R"({"GreaterThan":"5"})", value_outcome<Condition>, "invalid type: string \"5\", expected f64"},
        {R"("GreaterThan")", value_outcome<Condition>, "invalid type: unit variant, expected newtype variant"},
        {R"("GreaterThan")", text_outcome<Condition>,
         "invalid type: unit variant, expected newtype variant at line 1 column 13"},
        {R"("Between")", value_outcome<Condition>, "invalid type: unit variant, expected struct variant"},
        {R"({"IsError":0})", value_outcome<Condition>, "invalid type: integer `0`, expected unit"},
        {R"({"IsError":0})", text_outcome<Condition>, "invalid type: integer `0`, expected unit at line 1 column 12"},
        {R"({"Between":{"lo":1}})", value_outcome<Condition>, "missing field `hi`"},
        {R"({"Between":[1,2]})", value_outcome<Condition>, "invalid type: sequence, expected struct variant"},
        {R"({"Between":[1]})", text_outcome<Condition>,
         "invalid length 1, expected struct variant Condition::Between with 2 elements at line 1 column 14"},
        {R"({"Between":5})", text_outcome<Condition>,
         "invalid type: integer `5`, expected struct variant Condition::Between at line 1 column 12"},
        {R"({"TopN":{"n":4294967296,"percent":true}})", value_outcome<Condition>,
         "invalid value: integer `4294967296`, expected u32"},
        {R"({"TopN":{"n":-1,"percent":true}})", value_outcome<Condition>, "invalid value: integer `-1`, expected u32"},
        {R"({"TopN":{"n":1,"percent":1}})", value_outcome<Condition>, "invalid type: integer `1`, expected a boolean"},
        {R"({"TopN":[5]})", text_outcome<Condition>,
         "invalid length 1, expected struct variant Condition::TopN with 2 elements at line 1 column 11"},
        {R"({"TextEquals":null})", value_outcome<Condition>, "invalid type: null, expected a string"},
        {R"({"DataBar":{"color":[0,0,1,1],"min":"Min"}})", value_outcome<RuleEffect>, "missing field `max`"},
        {R"({"DataBar":[[0,0,1,1],"Min"]})", text_outcome<RuleEffect>,
         "invalid length 2, expected struct variant RuleEffect::DataBar with 5 elements at line 1 column 28"},
        {R"({"ColorScale":[]})", text_outcome<RuleEffect>,
         "invalid length 0, expected struct variant RuleEffect::ColorScale with 1 element at line 1 column 16"},
        {R"({"ColorScale":{"stops":[[{"Percentile":50.5},[1,0,0,1]]]}})", value_outcome<RuleEffect>,
         "invalid type: floating point `50.5`, expected u8"},
        {R"({"ColorScale":{"stops":[[{"Percentile":256},[1,0,0,1]]]}})", value_outcome<RuleEffect>,
         "invalid value: integer `256`, expected u8"},
        {R"({"ColorScale":{"stops":[["Min"]]}})", value_outcome<RuleEffect>,
         "invalid length 1, expected a tuple of size 2"},
        {R"({"ColorScale":{"stops":{}}})", value_outcome<RuleEffect>, "invalid type: map, expected a sequence"},
        {R"({"IconSet":"FourArrows"})", value_outcome<RuleEffect>,
         "unknown variant `FourArrows`, expected one of `ThreeArrows`, `ThreeTrafficLights`, `FiveRating`"},
        {R"("IconSet")", value_outcome<RuleEffect>, "invalid type: unit variant, expected newtype variant"},
        {R"({"Solid":{"fill":[1,0,0]}})", value_outcome<RuleEffect>, "invalid length 3, expected an array of length 4"},
        {R"({"Solid":{"fill":[1,0,0,1,0]}})", value_outcome<RuleEffect>,
         "invalid length 5, expected fewer elements in array"},
        {R"({"Glow":{}})", value_outcome<RuleEffect>,
         "unknown variant `Glow`, expected one of `Solid`, `ColorScale`, `DataBar`, `IconSet`"},
        {"5", value_outcome<RuleEffect>, "invalid type: integer `5`, expected string or map"},
        {R"({})", value_outcome<Condition>, "invalid value: map, expected map with a single key"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.read(c.text), c.outcome) << c.text;
}

TEST(MetadataRecords, SheetSectionsDropWhatFailsAlone) {
    // What the writer wrote reads back section by section.
    ProjectSheet written;
    written.merges = {{1, 2, 3, 4}};
    written.cell_type_flags = {{1, 1, kTypeFlagText}};
    written.excel.hidden_cols = {3};
    written.filter_state = SheetFilterState{0, 9, {1}, {{1, {"a"}}}};
    ConditionalRule rule;
    rule.range = {0, 0, 9, 0};
    rule.condition.kind = Condition::IsBlank;
    written.conditional_rules = {rule};
    // The formulas are not part of ProjectSheet. They are passed to sheet_object separately and
    // come back through a separate output parameter.
    const std::vector<CellEdit> edits = {{0, 1, "=SPARKLINE(A1:A9)", std::nullopt, std::nullopt}};
    const json::Value object = sheet_object(written, edits);
    ProjectSheet back;
    std::vector<CellEdit> back_edits;
    // The returned flag tells the caller that the metadata supplied the sheet's conditional rules.
    // The records themselves go into the two output arguments.
    EXPECT_TRUE(read_sheet_sections(object, back, back_edits).conditional_rules);
    EXPECT_EQ(back.merges, written.merges);
    EXPECT_EQ(back.cell_type_flags, written.cell_type_flags);
    EXPECT_EQ(back.excel, written.excel);
    EXPECT_EQ(back.filter_state, written.filter_state);
    EXPECT_EQ(back.conditional_rules, written.conditional_rules);
    EXPECT_EQ(back_edits, edits);

    // One bad record drops only itself (a list's other records stay), a bad
    // single-record section drops that section; each is named, the rest of
    // the sheet opens.
    ProjectSheet sheet;
    std::vector<CellEdit> formulas;
    // Four faults are planted: a merge with three numbers, a condition in the array form that the
    // value reader refuses, a link without a target, and a timestamp without an offset. The null
    // filter is not a fault, because it means that there is none.
    auto read = read_sheet_sections(doc(R"({
        "merges": [[1,2,3,4],[1,2,3]],
        "cell_type_flags": [[1,1,1]],
        "conditional_rules": [{"range":[0,0,1,1],"condition":{"Between":[1,2]},"effect":{"Solid":{}}}],
        "excel": {"hidden_cols":[1],"hyperlinks":[{"row":1,"col":1}]},
        "filter_state": null,
        "query_origin": {"connection_id":1,"sql":"s","ran_at":"2024-03-15T10:00:00","credentials_fingerprint":[]},
        "sparkline_formulas": [{"row":0,"col":0,"value":"=1"}]
    })"),
                                    sheet, formulas);
    // The single rule failed, so the sheet has no usable rules from the metadata and the flag
    // stays false.
    EXPECT_FALSE(read.conditional_rules);
    EXPECT_EQ(sheet.merges, (std::vector<MergeRecord>{{1, 2, 3, 4}}));
    EXPECT_EQ(sheet.cell_type_flags.size(), 1u);
    EXPECT_TRUE(sheet.conditional_rules.empty());
    // The extras keep their hidden column; only the link goes.
    ExcelSheetExtras kept;
    kept.hidden_cols = {1};
    EXPECT_EQ(sheet.excel, kept);
    // Both are unset, but for different reasons: the filter was null and is not reported, while
    // the query origin failed and is named among the dropped.
    EXPECT_FALSE(sheet.filter_state);
    EXPECT_FALSE(sheet.query_origin);
    EXPECT_EQ(formulas.size(), 1u);
    // Fatal, because the loop below indexes four entries.
    ASSERT_EQ(read.dropped.size(), 4u);
    // Records are numbered from 1 for the reader of the message, so the second merge is "record
    // 2". The rules are named before the links, although the links belong to the extras.
    const char* named[] = {"record 2 of the merges: ", "record 1 of the conditional rules: ", "record 1 of the links: ",
                           "the query origin: "};
    // Only the start is compared; what follows the colon is the reader's own message for the
    // fault.
    for (std::size_t i = 0; i < 4; ++i) EXPECT_TRUE(read.dropped[i].starts_with(named[i])) << read.dropped[i];
    // A sheet that is not an object has no sections to read, so there are no rules to report and
    // the call still returns normally.
    EXPECT_FALSE(read_sheet_sections(doc("[]"), sheet, formulas).conditional_rules);

    // Some rules kept count as the sheet's rules; a list whose every
    // record failed leaves the worksheet's rules to the caller.
    ProjectSheet mixed;
    // The first rule is valid and the 5 after it is not a record. One surviving rule is enough to
    // set the flag, and the other is listed as dropped.
    auto partly = read_sheet_sections(doc(R"({"conditional_rules": [{"range":[0,0,1,1],"condition":"IsBlank",
        "effect":{"Solid":{"fill":[1,0,0,1]}}}, 5]})"),
                                      mixed, formulas);
    EXPECT_TRUE(partly.conditional_rules);
    EXPECT_EQ(mixed.conditional_rules.size(), 1u);
    EXPECT_EQ(partly.dropped.size(), 1u);
}

TEST(MetadataRecords, ArrayBlocksAreWholeOnlyWhenEveryRecordReads) {
    // Written only when whole, and read back whole.
    ProjectSheet written;
    written.array_blocks = {{0, 3, 3, 2}, {4, 1, 1, 5}};
    // The writer looks at this flag, not at the list. Without it the blocks below would not be
    // written at all.
    written.array_blocks_complete = true;
    ProjectSheet back;
    std::vector<CellEdit> edits;
    // Nothing may be reported as dropped when the writer's own output is read.
    EXPECT_TRUE(read_sheet_sections(sheet_object(written, {}), back, edits).dropped.empty());
    EXPECT_EQ(back.array_blocks, written.array_blocks);
    EXPECT_TRUE(back.array_blocks_complete);
    // The blocks are still in the sheet, but the key must now be absent: a partial list written
    // out would read back as a complete one.
    written.array_blocks_complete = false;
    EXPECT_EQ(sheet_object(written, {}).find("array_blocks"), nullptr);

    const struct {
        const char* object;
        std::vector<ArrayBlockRecord> blocks;
        // Separates "no blocks" from "not known". An empty list is complete, whereas an absent or
        // null key is not, even though both leave the sheet without blocks and report nothing.
        bool complete;
        const char* dropped;  // the start of what is named, or empty
    } cases[] = {
        {R"({})", {}, false, ""},
        {R"({"array_blocks": null})", {}, false, ""},
        {R"({"array_blocks": []})", {}, true, ""},
        {R"({"array_blocks": [{"row":0,"col":3,"rows":3,"cols":2}]})", {{0, 3, 3, 2}}, true, ""},
        {R"({"array_blocks": [{"row":0,"col":3,"rows":3,"cols":2},{"row":1,"col":2,"rows":2}]})",
         {{0, 3, 3, 2}},
         false,
         "record 2 of the array blocks: "},
        {R"({"array_blocks": [{"row":-1,"col":3,"rows":3,"cols":2}]})", {}, false, "record 1 of the array blocks: "},
        {R"({"array_blocks": "C1:D3"})", {}, false, "the array blocks: "},
    };
    // A new sheet for each case keeps blocks or a flag set by one row from hiding a fault in the
    // next. The second row of a faulty list is dropped and the first kept, yet the flag turns
    // false.
    for (const auto& c : cases) {
        ProjectSheet sheet;
        auto read = read_sheet_sections(doc(c.object), sheet, edits);
        EXPECT_EQ(sheet.array_blocks, c.blocks) << c.object;
        EXPECT_EQ(sheet.array_blocks_complete, c.complete) << c.object;
        // Looks at the first character: an empty text in the table means that nothing may be
        // dropped.
        if (*c.dropped) {
            ASSERT_EQ(read.dropped.size(), 1u) << c.object;
            EXPECT_TRUE(read.dropped[0].starts_with(c.dropped)) << read.dropped[0];
        } else {
            EXPECT_TRUE(read.dropped.empty()) << c.object;
        }
    }
}

TEST(MetadataRecords, DataViewSortAndDerivedColumnsReadBackOrDropAlone) {
    // Written only for a Data View that has them, and read back as written.
    ProjectSheet written;
    // A new sheet has no Data View record, and the key is then left out rather than written as
    // null.
    EXPECT_EQ(sheet_object(written, {}).find("data_view"), nullptr);
    // The two flags are the opposite of the defaults that the reader uses, true and then false, so
    // a flag lost on the way would show up in the comparison.
    written.data_view = DataViewRecord{"score", false, true, {{4, "derived_e", "=C1*2"}, {5, "derived_f", "=E1+0.5"}}};
    ProjectSheet back;
    std::vector<CellEdit> edits;
    // A clean read is checked first, so that a difference in the next line cannot come from a
    // dropped section.
    EXPECT_TRUE(read_sheet_sections(sheet_object(written, {}), back, edits).dropped.empty());
    EXPECT_EQ(back.data_view, written.data_view);

    // The section is read as a single record. One derived column with a negative index therefore
    // drops the sort as well as the columns, unlike the merges, where a bad entry goes alone. A
    // null counts as absent, and the unknown key "later" is ignored.
    const struct {
        const char* object;
        std::optional<DataViewRecord> data_view;
        const char* dropped;  // the start of what is named, or empty
    } cases[] = {
        {R"({})", std::nullopt, ""},
        {R"({"data_view": null})", std::nullopt, ""},
        {R"({"data_view": {"sort_column": "id"}})", DataViewRecord{"id", true, false, {}}, ""},
        {R"({"data_view": {"derived_columns": [{"col": 3, "name": "derived_d", "formula": "=A1"}], "later": 1}})",
         DataViewRecord{std::nullopt, true, false, {{3, "derived_d", "=A1"}}},
         ""},
        {R"({"data_view": {"derived_columns": [{"col": -3, "name": "derived_d", "formula": "=A1"}]}})", std::nullopt,
         "the Data View's sort and derived columns: "},
        {R"({"data_view": "sorted"})", std::nullopt, "the Data View's sort and derived columns: "},
    };
    for (const auto& c : cases) {
        ProjectSheet sheet;
        auto read = read_sheet_sections(doc(c.object), sheet, edits);
        // Compares optionals, so a section that failed must leave the sheet without a record, not
        // with a default one.
        EXPECT_EQ(sheet.data_view, c.data_view) << c.object;
        if (*c.dropped) {
            // Fatal, because the next line reads the first entry.
            ASSERT_EQ(read.dropped.size(), 1u) << c.object;
            EXPECT_TRUE(read.dropped[0].starts_with(c.dropped)) << read.dropped[0];
        } else {
            EXPECT_TRUE(read.dropped.empty()) << c.object;
        }
    }
}

}  // namespace
}  // namespace projectdef
