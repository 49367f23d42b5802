// Reading sheet-metadata records back from text: values, defaults and the
// exact messages with their positions.
#include <gtest/gtest.h>

#include <string>

#include "projectdef/records/entries.h"
#include "projectdef/records/read.h"

namespace projectdef::records {
namespace {

// "ok" or the error message of reading one value of `text` with `decode`,
// nothing but white space after it.
template <class Decode>
std::string outcome(std::string_view text, Decode decode) {
    // The text is a view, and the characters behind it must stay alive until the outcome has been
    // copied out as a string. The literals and table entries passed below do.
    RecordText t(text);
    auto r = decode(t.source());
    if (!r) return r.error().message;
    // An input such as " [ ] " passes this step because white space after the value is allowed;
    // anything else left over gives an error of its own.
    if (auto f = t.finish(); !f) return f.error().message;
    return "ok";
}

template <class T, class Decode>
T value_of(std::string_view text, Decode decode) {
    RecordText t(text);
    auto r = decode(t.source());
    // The failure text carries the input and the reader's message, since the line reported is this
    // one and not that of the calling test.
    EXPECT_TRUE(r) << text << ": " << (r ? "" : r.error().message);
    return r ? *r : T{};
}

// The optional fields are left out: the strikethrough, both colours, the font family, the comment,
// the number format and the border colour. The next test checks the default of each, and the axis
// cases reuse the part from "bold" on.
constexpr std::string_view kCellStyleMinimal =
    R"({"row":1,"col":2,"bold":false,"italic":true,"underline":false,"font_size":11,"align":"left",)"
    R"("vertical_align":"top","wrap_text":false,"shrink_to_fit":false,"locked":true,"border_top":"",)"
    R"("border_bottom":"","border_left":"","border_right":"thin"})";

TEST(StyleReaders, DefaultsOfACellStyle) {
    // The list readers further down work on arrays of records; this one reads a single record, so
    // the text has no list around it.
    const auto s = value_of<CellStyleRecord>(kCellStyleMinimal, &deserialize_cell_style);
    EXPECT_EQ(s.row, 1u);
    EXPECT_EQ(s.col, 2u);
    EXPECT_TRUE(s.italic);
    EXPECT_FALSE(s.strikethrough);
    EXPECT_EQ(s.font_size, 11.0f);
    EXPECT_FALSE(s.font_color);
    EXPECT_FALSE(s.font_family);
    EXPECT_FALSE(s.fill_color);
    EXPECT_FALSE(s.comment);
    EXPECT_FALSE(s.number_format);
    // An absent border colour becomes four zeros, whereas the absent font and fill colours stay
    // without a value.
    EXPECT_EQ(s.border_color, (RgbaColor{0, 0, 0, 0}));
    EXPECT_EQ(s.border_right, "thin");
}

// Every array below is a cell style's 22 values or fewer.
std::string cell_style_array(int count) {
    // The order is that of the array form, where a value's place alone tells which field it fills.
    // Moving an entry changes the meaning of those after it and the columns expected below.
    const std::string_view values[] = {
        "1", "2", "true", "false", "false", "false", "11.5", "[1,0,0,1]", "\"Inter\"", "null", "\"left\"",
        "\"top\"", "false", "false", "true", "\"note\"", "null", "\"thin\"", "\"\"", "\"\"", "\"\"", "[0,0,0,1]",
    };
    std::string out = "[";
    // The count must not exceed the 22 entries, as nothing stops the loop at the end of the table.
    // The callers pass 20, 21 and 22.
    for (int i = 0; i < count; ++i) {
        if (i) out += ',';
        out += values[i];
    }
    return out + "]";
}

TEST(StyleReaders, CasesAndMessages) {
    // Neither lambda captures anything, which lets the unary plus in the table turn it into a
    // plain function pointer.
    auto axis = [](std::string_view text) { return outcome(text, &deserialize_axis_style); };
    auto cell = [](std::string_view text) { return outcome(text, &deserialize_cell_style); };
    // Exchanges the row and column at the front for an index and keeps the rest from ,"bold" on,
    // so one text serves both kinds of style.
    std::string axis_minimal = R"({"index":3)" + std::string(kCellStyleMinimal.substr(kCellStyleMinimal.find(",\"bold\"")));
    const std::string_view wrapped_axis = axis_minimal;

    // Each row of the table names its reader, so cell and axis cases can stand side by side. The
    // text is owned because some inputs are built at run time.
    struct Case {
        std::string text;
        std::string (*read)(std::string_view);
        std::string want;
    };
    // A cell style of 21 values is accepted, since only the border colour is lacking; 20 are
    // refused. The full array is 124 characters long, so the surplus value inserted before its
    // bracket puts a comma at 124 and the 1 at 125, the column reported. Empty input has no
    // character to point at and gives column 0.
    const Case cases[] = {
        {std::string(kCellStyleMinimal), +cell, "ok"},
        // The same object as an axis style: its border colour is required.
        {std::string(wrapped_axis), +axis, "missing field `border_color` at line 1 column 237"},
        {R"({"bold":true,"italic":false})", +axis, "missing field `index` at line 1 column 28"},
        {R"({"index":0,"bold":true,"bold":true})", +axis, "duplicate field `bold` at line 1 column 29"},
        {R"({"index":0,"bold":null})", +axis, "invalid type: null, expected a boolean at line 1 column 22"},
        {R"({"index":-1})", +axis, "invalid value: integer `-1`, expected usize at line 1 column 11"},
        {R"({"index":1.5})", +axis, "invalid type: floating point `1.5`, expected usize at line 1 column 12"},
        {R"("bold")", +axis, "invalid type: string \"bold\", expected struct AxisStyleRecord at line 1 column 6"},
        {R"({"index":0,"font_color":[1,0,0]})", +axis,
         "invalid length 3, expected an array of length 4 at line 1 column 31"},
        {R"({"index":0,"font_color":[1,0,0,1,1]})", +axis, "trailing characters at line 1 column 34"},
        {R"({"index":0,"font_color":"red"})", +axis,
         "invalid type: string \"red\", expected an array of length 4 at line 1 column 29"},
        // An unknown key's value is skipped, however it nests.
        {R"({"x":{"y":[1,{"z":[]}]},"index":0,"bold":true,"italic":false,"underline":false,"font_size":10,)"
         R"("font_color":null,"align":"","vertical_align":"","wrap_text":false,"shrink_to_fit":false,)"
         R"("locked":false,"border_top":"","border_bottom":"","border_left":"","border_right":"",)"
         R"("border_color":[0,0,0,0]})",
         +axis, "ok"},
        {cell_style_array(22), +cell, "ok"},
        {cell_style_array(21), +cell, "ok"},
        {cell_style_array(20), +cell,
         "invalid length 20, expected struct CellStyleRecord with 22 elements at line 1 column 111"},
        {cell_style_array(22).insert(cell_style_array(22).size() - 1, ",1"), +cell,
         "trailing characters at line 1 column 125"},
        {"[1]", +cell, "invalid length 1, expected struct CellStyleRecord with 22 elements at line 1 column 3"},
        {"[]", +axis, "invalid length 0, expected struct AxisStyleRecord with 20 elements at line 1 column 2"},
        {"", +axis, "EOF while parsing a value at line 1 column 0"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.read(c.text), c.want) << c.text;
}

TEST(StyleReaders, ArrayFormFillsDefaults) {
    // Leaving off the last of the 22 values exercises the default of the border colour in the
    // array form; the other checks show that no value slipped into a neighbouring field.
    const auto s = value_of<CellStyleRecord>(cell_style_array(21), &deserialize_cell_style);
    EXPECT_EQ(s.font_color, (RgbaColor{1, 0, 0, 1}));
    EXPECT_EQ(s.font_family, "Inter");
    EXPECT_EQ(s.comment, "note");
    EXPECT_EQ(s.border_top, "thin");
    EXPECT_EQ(s.border_color, (RgbaColor{0, 0, 0, 0}));
    // 11.5 is exactly representable as a float, so comparing with == is sound.
    EXPECT_EQ(s.font_size, 11.5f);
}

TEST(TypeFlagReaders, CasesAndMessages) {
    auto cell = [](std::string_view text) { return outcome(text, &decode_cell_type_flags); };
    auto axis = [](std::string_view text) { return outcome(text, &decode_axis_type_flags); };
    // Views are enough in this table because its texts are all literals.
    struct Case {
        std::string_view text;
        std::string (*read)(std::string_view);
        std::string_view want;
    };
    // The flags hold one byte, so 255 passes and 256 is refused. Rows and columns are 32 bits wide
    // here, so 4294967296, which is 2 to the power of 32, is one too many. When several fields are
    // missing, the first in record order is named: {"flags":1} lacks both row and col and reports
    // `row`. A trailing comma is reported at the bracket after it, column 24.
    const Case cases[] = {
        {"[]", +cell, "ok"},
        {" [ ] ", +axis, "ok"},
        {R"("flags")", +cell, "invalid type: string \"flags\", expected a sequence at line 1 column 7"},
        {"null", +axis, "invalid type: null, expected a sequence at line 1 column 4"},
        {R"([{"row":1,"col":2,"flags":255,"extra":[1,[2]]}])", +cell, "ok"},
        {R"([[1,2,3]])", +cell, "ok"},
        {R"([[1,2]])", +cell, "invalid length 2, expected struct CellTypeFlagRecord with 3 elements at line 1 column 6"},
        {R"([[1,2,3,4]])", +cell, "trailing characters at line 1 column 9"},
        {R"([{"row":1,"row":2}])", +cell, "duplicate field `row` at line 1 column 15"},
        {R"([{"flags":1}])", +cell, "missing field `row` at line 1 column 12"},
        {R"([{"row":1,"flags":1}])", +cell, "missing field `col` at line 1 column 20"},
        {R"([{"row":1,"col":2,"flags":256}])", +cell, "invalid value: integer `256`, expected u8 at line 1 column 29"},
        {R"([{"row":-1,"col":2,"flags":0}])", +cell, "invalid value: integer `-1`, expected u32 at line 1 column 10"},
        {R"([{"row":4294967296,"col":2,"flags":0}])", +cell,
         "invalid value: integer `4294967296`, expected u32 at line 1 column 18"},
        {R"([{"row":1,"col":2,"flags":1.0}])", +cell,
         "invalid type: floating point `1.0`, expected u8 at line 1 column 29"},
        {R"([{"index":1,"flags":"1"}])", +axis, "invalid type: string \"1\", expected u8 at line 1 column 23"},
        {R"([{"flags":1}])", +axis, "missing field `index` at line 1 column 12"},
        {R"([[7]])", +axis, "invalid length 1, expected struct AxisTypeFlagRecord with 2 elements at line 1 column 4"},
        {R"([true])", +axis, "invalid type: boolean `true`, expected struct AxisTypeFlagRecord at line 1 column 5"},
        {R"([{"index":1,"flags":2},])", +axis, "trailing comma at line 1 column 24"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.read(c.text), c.want) << c.text;

    // Keys may come in any order, while array values may not: the object gives row 1, column 2,
    // flags 9, and [3,4,5] is taken as row, column, flags.
    const auto flags = value_of<std::vector<CellTypeFlagRecord>>(R"([{"flags":9,"col":2,"row":1},[3,4,5]])",
                                                                  &decode_cell_type_flags);
    EXPECT_EQ(flags, (std::vector<CellTypeFlagRecord>{{1, 2, 9}, {3, 4, 5}}));
}

TEST(StyleLists, ReadTheWrittenLists) {
    CellStyleRecord cell;
    cell.row = 5;
    // Neither 14.1 nor the colour values 0.2, 0.4 and 0.6 are exact in binary. The comparison
    // after reading back therefore checks that the written digits are enough to restore the same
    // float.
    cell.font_size = 14.1f;
    cell.align = "center";
    cell.border_color = RgbaColor{0.2f, 0.4f, 0.6f, 1.0f};
    AxisStyleRecord axis;
    axis.index = 9;
    axis.strikethrough = true;
    axis.number_format = "0%";
    std::string text;
    ObjectWriter w(text);
    write_cell_styles_entry(w, {cell});
    // The caller gives the key, because row and column styles share one record type and one
    // writer.
    write_axis_styles_entry(w, "col_styles", {axis, axis});
    // The object has to be closed before its text is handed to the reader.
    w.close();
    RecordText t(text);
    // The reader and t.source() advance the same position. The test opens the object and takes
    // each key through the reader, the list decoder consumes the value, and the reader then stands
    // before the next key. Taking a key too early or too late would break the sequence.
    json::TextReader& r = t.reader();
    ASSERT_TRUE(r.begin_object());
    ASSERT_EQ(*r.next_key(), "cell_styles");
    auto cells = decode_cell_styles(t.source());
    ASSERT_TRUE(cells) << cells.error().message;
    EXPECT_EQ(*cells, std::vector<CellStyleRecord>{cell});
    // Reaching this key also proves that the first decoder consumed its list completely and
    // nothing beyond it.
    ASSERT_EQ(*r.next_key(), "col_styles");
    auto axes = decode_axis_styles(t.source());
    ASSERT_TRUE(axes) << axes.error().message;
    // Two records with the same index are both kept; the list is neither merged nor checked for
    // duplicates.
    EXPECT_EQ(*axes, (std::vector<AxisStyleRecord>{axis, axis}));
}

// Gives either the refusal or the rules written out again, so one string comparison covers both
// reading and writing. Text after the list is not examined, because finish() is not called.
std::string rules_then_written(std::string_view text) {
    RecordText t(text);
    auto rules = decode_conditional_rules(t.source());
    if (!rules) return rules.error().message;
    std::string out;
    serialize_json(out, *rules);
    return out;
}

// The names are in the order that also gives their numbers, from 0 for `GreaterThan` to 22 for
// `Unique`, as a check further down shows.
constexpr std::string_view kAll23 =
    "one of `GreaterThan`, `GreaterOrEqual`, `LessThan`, `LessOrEqual`, `EqualToNumber`, `NotEqualToNumber`, "
    "`Between`, `NotBetween`, `TextEquals`, `TextNotEquals`, `TextContains`, `TextNotContains`, "
    "`TextStartsWith`, `TextEndsWith`, `IsBlank`, `IsNotBlank`, `IsError`, `TopN`, `BottomN`, `AboveAverage`, "
    "`BelowAverage`, `Duplicate`, `Unique`";

TEST(ConditionalRuleReader, CasesAndMessages) {
    // The text before the condition takes 32 characters, so a condition starts at column 33. The
    // bare "TopN" with its quotes thus ends at 38 and "GreaterThan" at 45, the columns where they
    // are refused.
    auto rule = [](std::string_view condition, std::string_view effect) {
        return R"([{"range":[0,0,9,0],"condition":)" + std::string(condition) + R"(,"effect":)" +
               std::string(effect) + "}]";
    };
    // A short, valid effect for the cases that are about the condition. The condition comes first
    // in the text, so its errors do not depend on this choice.
    const std::string iconset = R"({"IconSet":"FiveRating"})";
    // The input has neither "stop_if_true" nor "enabled"; both are written as true because that is
    // their default. The absent id is written as 0.
    const std::string written_tail = R"(,"effect":{"IconSet":"FiveRating"},"stop_if_true":true,"enabled":true}])";
    struct Case {
        std::string text;
        std::string want;
    };
    // Several spellings lead to one written form. {"IsBlank":null} comes back as "IsBlank",
    // {"Between":[1,2.5]} as an object with lo 1.0 and hi 2.5, and 3 as 3.0. A variant that
    // carries data is refused as a bare name, and an object with a second variant is refused after
    // the first value. For the duplicate "enabled", a broken rule is inserted right after the
    // opening bracket, so the valid rule behind it is never read.
    const Case cases[] = {
        {"[]", "[]"},
        {rule(R"("IsBlank")", iconset), R"([{"id":0,"range":[0,0,9,0],"condition":"IsBlank")" + written_tail},
        {rule(R"({"IsBlank":null})", iconset), R"([{"id":0,"range":[0,0,9,0],"condition":"IsBlank")" + written_tail},
        {rule(R"({"GreaterThan":3})", iconset),
         R"([{"id":0,"range":[0,0,9,0],"condition":{"GreaterThan":3.0})" + written_tail},
        {rule(R"({"Between":[1,2.5]})", iconset),
         R"([{"id":0,"range":[0,0,9,0],"condition":{"Between":{"lo":1.0,"hi":2.5}})" + written_tail},
        {rule(R"("GreaterThan")", iconset),
         "invalid type: unit variant, expected newtype variant at line 1 column 45"},
        {rule(R"("TopN")", iconset), "invalid type: unit variant, expected struct variant at line 1 column 38"},
        {rule(R"("greaterThan")", iconset),
         "unknown variant `greaterThan`, expected " + std::string(kAll23) + " at line 1 column 45"},
        {rule(R"({"GreaterThan":1.0,"LessThan":2.0})", iconset), "expected value at line 1 column 50"},
        {rule("5", iconset), "expected value at line 1 column 33"},
        {rule("[]", iconset), "expected value at line 1 column 33"},
        {rule(R"({"GreaterThan":null})", iconset),
         "invalid type: null, expected f64 at line 1 column 51"},
        {rule(R"({"TextEquals":1})", iconset), "invalid type: integer `1`, expected a string at line 1 column 47"},
        {rule(R"({"Between":{"hi":1}})", iconset), "missing field `lo` at line 1 column 51"},
        {rule(R"({"TopN":[3]})", iconset),
         "invalid length 1, expected struct variant Condition::TopN with 2 elements at line 1 column 43"},
        {R"([{"condition":"IsBlank","effect":{"Solid":{}}}])", "missing field `range` at line 1 column 46"},
        {R"([{"range":[0,0,9,0]}])", "missing field `condition` at line 1 column 20"},
        {rule(R"("IsBlank")", R"({"Solid":{}})").insert(1, R"({"enabled":true,"enabled":false},)"),
         "duplicate field `enabled` at line 1 column 26"},
        {R"([[7,[0,0,9,0],"IsError",{"IconSet":"ThreeArrows"}]])",
         R"([{"id":7,"range":[0,0,9,0],"condition":"IsError","effect":{"IconSet":"ThreeArrows"},)"
         R"("stop_if_true":true,"enabled":true}])"},
        {"[[7,[0,0,9,0]]]", "invalid length 2, expected struct ConditionalRule with 6 elements at line 1 column 14"},
        {"[[]]", "invalid length 1, expected struct ConditionalRule with 6 elements at line 1 column 3"},
        {"[[7,[0,0,9,0],\"IsError\",{\"Solid\":{}},true,true,1]]", "trailing characters at line 1 column 48"},
        {"[5]", "invalid type: integer `5`, expected struct ConditionalRule at line 1 column 2"},
        {"null", "invalid type: null, expected a sequence at line 1 column 4"},
        {R"([{"range":[0,0,9],"condition":"IsBlank","effect":"Solid"}])",
         "invalid length 3, expected a tuple of size 4 at line 1 column 17"},
        {R"([{"range":[0,0,9,0,1],"condition":"IsBlank","effect":"Solid"}])",
         "trailing characters at line 1 column 20"},
        {R"([{"range":[-1,0,9,0],"condition":"IsBlank","effect":"Solid"}])",
         "invalid value: integer `-1`, expected usize at line 1 column 13"},
        {R"([{"id":4294967296,"range":[0,0,9,0],"condition":"IsBlank","effect":"Solid"}])",
         "invalid value: integer `4294967296`, expected u32 at line 1 column 17"},
        {R"([{"note":{"any":[1]},"range":[0,0,9,0],"condition":"IsBlank","effect":{"Solid":{}}}])",
         R"([{"id":0,"range":[0,0,9,0],"condition":"IsBlank","effect":{"Solid":{"fill":null,"font_color":null,)"
         R"("bold":false,"italic":false}},"stop_if_true":true,"enabled":true}])"},
        {rule(R"("IsBlank")", R"("Solid")"), "invalid type: unit variant, expected struct variant at line 1 column 58"},
        {rule(R"("IsBlank")", R"("IconSet")"),
         "invalid type: unit variant, expected newtype variant at line 1 column 60"},
        {rule(R"("IsBlank")", R"({"IconSet":{"ThreeArrows":null}})"),
         R"([{"id":0,"range":[0,0,9,0],"condition":"IsBlank","effect":{"IconSet":"ThreeArrows"},)"
         R"("stop_if_true":true,"enabled":true}])"},
        {rule(R"("IsBlank")", R"({"IconSet":"FourArrows"})"),
         "unknown variant `FourArrows`, expected one of `ThreeArrows`, `ThreeTrafficLights`, `FiveRating` at line 1 "
         "column 74"},
        {rule(R"("IsBlank")", R"({"ColorScale":{}})"), "missing field `stops` at line 1 column 67"},
        {rule(R"("IsBlank")", R"({"ColorScale":[]})"),
         "invalid length 0, expected struct variant RuleEffect::ColorScale with 1 element at line 1 column 67"},
        {rule(R"("IsBlank")", R"({"ColorScale":{"stops":[["Min"]]}})"),
         "invalid length 1, expected a tuple of size 2 at line 1 column 82"},
        {rule(R"("IsBlank")", R"({"ColorScale":{"stops":[[{"Percentile":256},[1,0,0,1]]]}})"),
         "invalid value: integer `256`, expected u8 at line 1 column 93"},
        {rule(R"("IsBlank")", R"({"ColorScale":{"stops":[["Percent",[1,0,0,1]]]}})"),
         "invalid type: unit variant, expected newtype variant at line 1 column 85"},
        {rule(R"("IsBlank")", R"({"DataBar":{"color":[1.0,0.0,0.0,1.0],"min":"Min","max":"Max"}})"),
         R"([{"id":0,"range":[0,0,9,0],"condition":"IsBlank","effect":{"DataBar":{"color":[1.0,0.0,0.0,1.0],)"
         R"("min":"Min","max":"Max","gradient":false,"show_value":true}},"stop_if_true":true,"enabled":true}])"},
        {rule(R"("IsBlank")", R"({"DataBar":[[1,0,0,1],"Min"]})"),
         "invalid length 2, expected struct variant RuleEffect::DataBar with 5 elements at line 1 column 79"},
        {rule(R"("IsBlank")", R"({"DataBar":{"color":[null,0,0,1],"min":"Min","max":"Max"}})"),
         "invalid type: null, expected f32 at line 1 column 76"},
        {rule(R"("IsBlank")", R"({"Solid":{},"DataBar":{}})"), "expected value at line 1 column 62"},
        {rule(R"("IsBlank")", R"({"Glow":{}})"),
         "unknown variant `Glow`, expected one of `Solid`, `ColorScale`, `DataBar`, `IconSet` at line 1 column 58"},
        {rule(R"({"TextEquals":"q\"b\\\n\u0001"})", iconset),
         R"([{"id":0,"range":[0,0,9,0],"condition":{"TextEquals":"q\"b\\\n\u0001"})" + written_tail},
    };
    // The expected string is a refusal for some cases and rewritten rules for others; either way
    // it must match exactly, including the order of the keys.
    for (const Case& c : cases) EXPECT_EQ(rules_then_written(c.text), c.want) << c.text;
}

TEST(ConditionalRuleReader, SharedValueReaders) {
    EXPECT_EQ(outcome("[0.5,0.5,0.5,1.0]", &decode_color), "ok");
    EXPECT_EQ(value_of<RgbaColor>("[0.5,0.5,0.5,1.0]", &decode_color), (RgbaColor{0.5f, 0.5f, 0.5f, 1.0f}));
    EXPECT_EQ(outcome("[0.5,0.5,0.5]", &decode_color),
              "invalid length 3, expected an array of length 4 at line 1 column 13");
    // Null is a value of its own for this reader, which returns an empty optional and no error.
    EXPECT_EQ(value_of<std::optional<RgbaColor>>("null", &decode_optional_color), std::nullopt);
    // Numbers are not taken as booleans, nor, two lines below, strings as numbers.
    EXPECT_EQ(outcome("1", &decode_bool), "invalid type: integer `1`, expected a boolean at line 1 column 1");
    EXPECT_EQ(outcome("256", &decode_u8), "invalid value: integer `256`, expected u8 at line 1 column 3");
    EXPECT_EQ(outcome("\"1\"", &decode_u8), "invalid type: string \"1\", expected u8 at line 1 column 3");
    // An integer is widened for a floating-point field, but null is not read as a number, as the
    // next check shows.
    EXPECT_EQ(value_of<double>("7", &decode_f64), 7.0);
    EXPECT_EQ(outcome("null", &decode_f64), "invalid type: null, expected f64 at line 1 column 4");
    EXPECT_EQ(outcome("null", &decode_unit), "ok");
    EXPECT_EQ(outcome("0", &decode_unit), "invalid type: integer `0`, expected unit at line 1 column 1");
    EXPECT_EQ(value_of<CellRange>("[1,2,3,4]", &decode_range_tuple), (CellRange{1, 2, 3, 4}));
    // A bound without data may be given as a name or as an object with that one key and null.
    EXPECT_EQ(value_of<ScaleStop>(R"({"Max":null})", &decode_scale_bound), ScaleStop{ScaleStop::Max});
    EXPECT_EQ(outcome(R"("Average")", &decode_scale_bound),
              "unknown variant `Average`, expected one of `Min`, `Max`, `Percentile`, `Percent`, `Number` at line 1 "
              "column 9");
    EXPECT_EQ(outcome(R"([["Min",[1,0,0,1]],[{"Number":2},[0,0,0,1],1]])", &decode_color_stops),
              "trailing characters at line 1 column 44");
    // Column 0 means that nothing has been consumed: the brace is recognised as the start of a
    // map, and the type is refused before the reader enters it.
    EXPECT_EQ(outcome(R"({"stops":1})", &decode_color_stops),
              "invalid type: map, expected a sequence at line 1 column 0");
    // Names are turned into their position in the list of variants, counted from 0, so the last of
    // the 23 conditions gives 22. Inserting a name in the middle would move the numbers after it.
    EXPECT_EQ(value_of<std::size_t>(R"("Unique")", &decode_condition_variant_name), 22u);
    EXPECT_EQ(value_of<std::size_t>(R"("IconSet")", &decode_rule_effect_variant_name), 3u);
    EXPECT_EQ(value_of<std::size_t>(R"("FiveRating")", &decode_icon_set_variant_name), 2u);
    EXPECT_EQ(outcome("3", &decode_condition_variant_name),
              "invalid type: integer `3`, expected variant identifier at line 1 column 1");
    // Names are compared exactly. The space at the end is neither trimmed nor ignored, and it
    // shows up in the message.
    EXPECT_EQ(outcome(R"("Solid ")", &decode_rule_effect_variant_name),
              "unknown variant `Solid `, expected one of `Solid`, `ColorScale`, `DataBar`, `IconSet` at line 1 column 8");
}

// The budget belongs to the whole text: containers the caller opened count.
TEST(ConditionalRuleReader, NestingBudgetIsSharedWithTheCaller) {
    // A rule nests eight levels deep: list, rule, effect, variant, stops,
    // pair, colour (and the list around the rules).
    const std::string rules = R"([{"range":[0,0,0,0],"condition":"IsBlank",)"
                              R"("effect":{"ColorScale":{"stops":[["Min",[1,0,0,1]]]}}}])";
    // At the colour, seven containers of the rules' text are open: list, rule, effect, variant,
    // stops, pair and colour. With kNestingBudget - 7 around them the budget is used up exactly;
    // one more outer array exceeds it.
    for (int outer : {kNestingBudget - 7, kNestingBudget - 6}) {
        std::string text(static_cast<size_t>(outer), '[');
        text += rules;
        RecordText t(text);
        // Each outer array has to be opened and its first element stepped into, so that the
        // decoder starts right where the rules begin. The outer brackets have no closing partners,
        // which does no harm because reading stops after the rules.
        for (int i = 0; i < outer; ++i) {
            ASSERT_TRUE(t.reader().begin_array());
            ASSERT_TRUE(*t.reader().next_element());
        }
        auto r = decode_conditional_rules(t.source());
        if (outer == kNestingBudget - 7) {
            EXPECT_TRUE(r) << r.error().message;
        } else {
            ASSERT_FALSE(r);
            // The reason is compared without its position, since the column depends on how many
            // outer brackets were added.
            EXPECT_EQ(r.error().reason, "recursion limit exceeded");
        }
    }
}

// An unknown key's value counts against the budget like any other.
TEST(StyleReaders, SkippedValuesNestWithinTheBudget) {
    // The list and the record around the note already use two levels, so a note of kNestingBudget
    // - 2 arrays is the deepest that fits.
    for (int depth : {kNestingBudget - 2, kNestingBudget - 1}) {
        const std::string deep = std::string(static_cast<size_t>(depth), '[') + std::string(static_cast<size_t>(depth), ']');
        // The note comes first, so the fields after it also show that the reader is positioned
        // correctly once a deep value has been skipped.
        const std::string text = R"([{"note":)" + deep + R"(,"index":0,"bold":true,"italic":false,"underline":false,)"
                                 R"("font_size":10,"align":"","vertical_align":"","wrap_text":false,)"
                                 R"("shrink_to_fit":false,"locked":false,"border_top":"","border_bottom":"",)"
                                 R"("border_left":"","border_right":"","border_color":[0,0,0,0]}])";
        RecordText t(text);
        auto styles = decode_axis_styles(t.source());
        if (depth == kNestingBudget - 2) {
            ASSERT_TRUE(styles) << styles.error().message;
            EXPECT_EQ(styles->size(), 1u);
        } else {
            ASSERT_FALSE(styles);
            // The nine characters of [{"note": and 126 brackets make 135. The depth in the loop
            // follows the constant, but this column is fixed and must be changed with it.
            EXPECT_EQ(styles.error().message, "recursion limit exceeded at line 1 column 135");
        }
    }
}

// JSON has no notation for infinity or NaN. The writer must still produce text that its own reader
// accepts, and these numbers come back as 0, so such a rule does not survive a round trip
// unchanged.
TEST(ConditionalRuleReader, NonFiniteNumbersWriteReadableTexts) {
    ConditionalRule r;
    r.range = CellRange{0, 0, 4, 0};
    r.condition.kind = Condition::LessThan;
    r.condition.value = -std::numeric_limits<double>::infinity();
    r.effect = SolidEffect{RuleColor{std::nanf(""), 0.5f, 0.0f, 1.0f}, std::nullopt, false, false};
    ConditionalRule bar = r;
    // The copy keeps the range and flags of the first rule, and the new kind makes lo and hi the
    // numbers that count. This puts NaN and infinity into an object-form condition as well as a
    // single value.
    bar.condition.kind = Condition::Between;
    bar.condition.lo = std::nan("");
    bar.condition.hi = std::numeric_limits<double>::infinity();
    // Infinity goes into one colour channel and NaN into the number of the lower bound. That bound
    // is not compared afterwards; it only has to leave the text readable.
    bar.effect = DataBarEffect{RuleColor{0, 0, std::numeric_limits<float>::infinity(), 1},
                               ScaleStop{ScaleStop::Number, 0, std::nan("")}, ScaleStop{ScaleStop::Max}, false, true};
    std::string text;
    serialize_json(text, std::vector<ConditionalRule>{r, bar});
    RecordText t(text);
    auto back = decode_conditional_rules(t.source());
    ASSERT_TRUE(back) << back.error().message << "\n" << text;
    // Checked before the elements are indexed below.
    ASSERT_EQ(back->size(), 2u);
    EXPECT_EQ((*back)[0].condition.value, 0.0);
    // Only the NaN channel is replaced by 0; the finite channels beside it keep their values.
    // std::get would throw if the effect had come back as another kind, so the kind is checked
    // too.
    EXPECT_EQ(std::get<SolidEffect>((*back)[0].effect).fill, (RuleColor{0.0f, 0.5f, 0.0f, 1.0f}));
    EXPECT_EQ((*back)[1].condition.lo, 0.0);
    EXPECT_EQ((*back)[1].condition.hi, 0.0);
    EXPECT_EQ(std::get<DataBarEffect>((*back)[1].effect).color, (RuleColor{0, 0, 0, 1}));
}

}  // namespace
}  // namespace projectdef::records
