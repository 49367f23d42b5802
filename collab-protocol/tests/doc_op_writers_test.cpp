// The operation writers byte for byte: compact JSON (the journal form) and
// CBOR (the websocket form), and the CBOR read back by an independent
// decoder.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "collab-protocol/doc_op.h"
#include "collab-protocol/op_writers.h"
#include "collab-protocol/tests/op_dom.h"
#include "platform/json/writer.h"

namespace collab {
namespace {

using namespace doc_op;
using testing::Dom;
using testing::to_dom;

// Builds an id whose sixteen bytes count up from the given one, so id_from(0x10) is 10, 11 and so
// on to 1f. No two bytes are equal, so a swapped, dropped or repeated byte in either encoding
// changes the output. The cast wraps the sum back into one byte when the start is above 0xf0.
Uuid id_from(std::uint8_t first) {
    Uuid id;
    for (int i = 0; i < 16; ++i) id.bytes[i] = static_cast<std::uint8_t>(first + i);
    return id;
}
const Uuid S = id_from(0x00);
const Uuid P = id_from(0x10);
// These spell S and P as quoted JSON text. They are macros because the expected strings are built
// by joining adjacent literals, which a constant could not take part in. They must be changed
// together with the two ids above.
#define SID "\"00010203-0405-0607-0809-0a0b0c0d0e0f\""
#define PID "\"10111213-1415-1617-1819-1a1b1c1d1e1f\""

// An operation writes itself as an element of an array writer, so a single one comes out as
// "[{...}]" and the first and last characters are cut off. The array has to be closed before the
// cut, or the last character would be the operation's own brace.
std::string json_of(const DocOp& op) {
    std::string out;
    JsonArrayWriter array(out);
    op.serialize_json(array);
    array.close();
    return out.substr(1, out.size() - 2);
}

std::vector<std::uint8_t> cbor_of(const DocOp& op) {
    std::vector<std::uint8_t> out;
    op.serialize_cbor(out);
    return out;
}

// Two lower-case digits for each byte with one space between and none at the end, so n bytes give
// 3n - 1 characters. The tail comparisons below rely on that exact length.
std::string hex(const std::vector<std::uint8_t>& b) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string s;
    for (std::uint8_t c : b) {
        if (!s.empty()) s += ' ';
        s += kHex[c >> 4];
        s += kHex[c & 15];
    }
    return s;
}

// The hex of `bytes` as written in the cases: spaces ignored, either case.
std::string norm(std::string_view text) {
    std::string s;
    for (char c : text) {
        if (c == ' ') continue;
        // The space is put in just before the digit that starts the next byte, when the length is
        // 2, 5, 8 and so on. "A4 62" and "A462" both become "a4 62", with no space left at the
        // end, which is the shape hex() produces.
        if (s.size() % 3 == 2) s += ' ';
        s += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return s;
}

// One operation and its expected JSON. The same table serves the streaming writer, the value form
// and the check for non-finite sizes, so a changed row is felt in all three tests. The pointer is
// to a string literal and outlives the vector that carries it.
struct VariantCase {
    DocOp op;
    const char* json;
};

// Every variant once, in declaration order.
std::vector<VariantCase> variant_cases() {
    // Four different numbers, so that a writer which exchanged rows with columns, or the first
    // corner with the last, would not match.
    const CellRange r{1, 2, 3, 4};
    return {
        {CellSet{S, 4, 1, std::nullopt}, R"({"op":"CellSet","sheet":)" SID R"(,"row":4,"col":1,"value":null})"},
        {RangeClear{S, r}, R"({"op":"RangeClear","sheet":)" SID R"(,"range":{"row0":1,"col0":2,"row1":3,"col1":4}})"},
        {StyleApply{S, r, "{\"bold\":true}"},
         R"({"op":"StyleApply","sheet":)" SID R"(,"range":{"row0":1,"col0":2,"row1":3,"col1":4},"style_patch":"{\"bold\":true}"})"},
        {NumberFormat{S, r, "0.00"},
         R"({"op":"NumberFormat","sheet":)" SID R"(,"range":{"row0":1,"col0":2,"row1":3,"col1":4},"format":"0.00"})"},
        {CondFormat{S, P, std::nullopt}, R"({"op":"CondFormat","sheet":)" SID R"(,"rule_id":)" PID R"(,"rule":null})"},
        {MergeCells{S, r, false},
         R"({"op":"MergeCells","sheet":)" SID R"(,"range":{"row0":1,"col0":2,"row1":3,"col1":4},"merged":false})"},
        {ColResize{S, 3, 1.5f}, R"({"op":"ColResize","sheet":)" SID R"(,"col":3,"width":1.5})"},
        {RowResize{S, 2, 20.0f}, R"({"op":"RowResize","sheet":)" SID R"(,"row":2,"height":20.0})"},
        {RowInsert{S, 5, 2}, R"({"op":"RowInsert","sheet":)" SID R"(,"at":5,"count":2})"},
        {RowDelete{S, 5, 2}, R"({"op":"RowDelete","sheet":)" SID R"(,"at":5,"count":2})"},
        {ColInsert{S, 0, 1}, R"({"op":"ColInsert","sheet":)" SID R"(,"at":0,"count":1})"},
        {ColDelete{S, 7, 3}, R"({"op":"ColDelete","sheet":)" SID R"(,"at":7,"count":3})"},
        {SortRange{S, r, {2, 0, 1}},
         R"({"op":"SortRange","sheet":)" SID R"(,"range":{"row0":1,"col0":2,"row1":3,"col1":4},"perm":[2,0,1]})"},
        {FreezePanes{S, 1, 2}, R"({"op":"FreezePanes","sheet":)" SID R"(,"rows":1,"cols":2})"},
        {FilterSet{S, "f"}, R"({"op":"FilterSet","sheet":)" SID R"(,"filter":"f"})"},
        {SheetInsert{S, "Data", P, SheetKind::DataView},
         R"({"op":"SheetInsert","sheet":)" SID R"(,"name":"Data","after":)" PID R"(,"kind":"DataView"})"},
        {SheetRemove{S}, R"({"op":"SheetRemove","sheet":)" SID "}"},
        {SheetRename{S, "Totals"}, R"({"op":"SheetRename","sheet":)" SID R"(,"to":"Totals"})"},
        {SheetReorder{S, std::nullopt}, R"({"op":"SheetReorder","sheet":)" SID R"(,"after":null})"},
        {SheetColor{S, 0xFF0000FFu}, R"({"op":"SheetColor","sheet":)" SID R"(,"color":4278190335})"},
        {PlotSet{P, S, "{}"}, R"({"op":"PlotSet","plot":)" PID R"(,"sheet":)" SID R"(,"spec":"{}"})"},
        {PivotSet{P, S, std::nullopt}, R"({"op":"PivotSet","pivot":)" PID R"(,"sheet":)" SID R"(,"spec":null})"},
        {PaperInsert{P, "Report", std::nullopt}, R"({"op":"PaperInsert","paper":)" PID R"(,"name":"Report","folder":null})"},
        {PaperRemove{P}, R"({"op":"PaperRemove","paper":)" PID "}"},
        {PaperRename{P, "Final"}, R"({"op":"PaperRename","paper":)" PID R"(,"to":"Final"})"},
        {ResourceSet{"logo.png", "image/png", "abc"},
         R"({"op":"ResourceSet","name":"logo.png","mime":"image/png","bytes":[97,98,99]})"},
        {ResourceRemove{"logo.png"}, R"({"op":"ResourceRemove","name":"logo.png"})"},
        {ResourceRename{"a", "b"}, R"({"op":"ResourceRename","from":"a","to":"b"})"},
    };
}

TEST(DocOpWriters, EveryVariantInJsonAndCbor) {
    const auto cases = variant_cases();
    // The count and the index check below tie the table to the variant: row i must hold
    // alternative i. Adding, removing or moving an alternative means changing the table at the
    // same place, and the number here if the count changes.
    ASSERT_EQ(cases.size(), 28u);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const VariantCase& c = cases[i];
        ASSERT_EQ(c.op.index(), i) << "declaration order";
        // The string comparison fixes the order of keys and the spacing. The next one compares
        // parsed trees, built by a separate description of the operation, so a typing error in the
        // table and the same error in the writer would not agree unnoticed. The flag of to_dom is
        // false for the JSON shape and true for the CBOR one, where ids and resource contents are
        // byte strings.
        EXPECT_EQ(json_of(c.op), c.json) << c.op.name();
        EXPECT_TRUE(Dom::parse(json_of(c.op)) == to_dom(c.op, false)) << c.op.name();
        // An independent encoder gives the same bytes wherever it writes no
        // float (it never writes half precision).
        const auto ours = cbor_of(c.op);
        // The two resizes skip just the byte comparison. The decoded comparison after it still
        // covers them, since there the width counts by value and not by how many bytes spell it.
        if (c.op.kind() != DocOpKind::ColResize && c.op.kind() != DocOpKind::RowResize) {
            EXPECT_EQ(hex(ours), hex(Dom::to_cbor(to_dom(c.op, true)))) << c.op.name();
        }
        // Structural: decoded independently, the map is the operation.
        EXPECT_TRUE(Dom::from_cbor(ours) == to_dom(c.op, true)) << c.op.name();
    }
}

// Whole messages against fixed bytes. The first reads: A4, a map of four entries; 62 and two
// letters, the key "op"; 69 and nine letters, "RowDelete"; 65 and five letters, "sheet"; 50 and
// the sixteen raw bytes of the id; "at" with 05; "count" with 02. That is 1 + 3 + 10 + 6 + 17 + 4
// + 7 = 48 bytes. In the CellSet, column 30 no longer fits in the head byte, whose limit is 23,
// and takes two bytes, 18 1E.
TEST(DocOpWriters, CborGoldenBytes) {
    struct Case {
        DocOp op;
        const char* bytes;
    } cases[] = {
        // 48 bytes.
        {RowDelete{S, 5, 2},
         "A4 62 6F 70 69 52 6F 77 44 65 6C 65 74 65 65 73 68 65 65 74 50 00 01 02 03 04 05 06 07 08 09 0A 0B 0C "
         "0D 0E 0F 62 61 74 05 65 63 6F 75 6E 74 02"},
        // 53 bytes.
        {CellSet{S, 0, 30, std::nullopt},
         "A5 62 6F 70 67 43 65 6C 6C 53 65 74 65 73 68 65 65 74 50 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F "
         "63 72 6F 77 00 63 63 6F 6C 18 1E 65 76 61 6C 75 65 F6"},
        {SheetRemove{S},
         "a2 62 6f 70 6b 53 68 65 65 74 52 65 6d 6f 76 65 65 73 68 65 65 74 50 00 01 02 03 04 05 06 07 08 09 0a 0b 0c "
         "0d 0e 0f"},
        {RangeClear{S, CellRange{0, 0, 99, 3}},
         "a3 62 6f 70 6a 52 61 6e 67 65 43 6c 65 61 72 65 73 68 65 65 74 50 00 01 02 03 04 05 06 07 08 09 0a 0b 0c "
         "0d 0e 0f 65 72 61 6e 67 65 A4 64 72 6F 77 30 00 64 63 6F 6C 30 00 64 72 6F 77 31 18 63 64 63 6F 6C 31 03"},
        {ResourceSet{"", "", ""}, "a4 62 6f 70 6b 52 65 73 6f 75 72 63 65 53 65 74 64 6e 61 6d 65 60 64 6d 69 6d 65 60 "
                                  "65 62 79 74 65 73 40"},
    };
    for (const Case& c : cases) {
        const auto ours = cbor_of(c.op);
        EXPECT_EQ(hex(ours), norm(c.bytes)) << c.op.name();
    }
    // These two are picked by position, so RowDelete and CellSet must stay the first two rows of
    // the table.
    EXPECT_EQ(cbor_of(cases[0].op).size(), 48u);
    EXPECT_EQ(cbor_of(cases[1].op).size(), 53u);
}

// CBOR takes the three-byte half form, f9, when the half holds the float exactly, and the
// five-byte single form, fa, otherwise. 1.5 is f9 3e 00, while 0.1 has no exact half. 65504 is the
// largest finite half; 65520 lies beyond it and stays single instead of turning into infinity.
// JSON writes the fewest digits that read back as the same float, and keeps a point or an
// exponent, so 100 is "100.0" and parses as a float rather than an integer.
TEST(DocOpWriters, WidthsInBothEncodings) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float width;
        const char* json;
        const char* cbor;
    } cases[] = {
        {1.5f, "1.5", "f9 3e 00"},
        {100.0f, "100.0", "f9 56 40"},
        {0.1f, "0.1", "fa 3d cc cc cd"},
        {1e20f, "1e+20", "fa 60 ad 78 ec"},
        {80.0f, "80.0", "f9 55 00"},
        {100000.0f, "100000.0", "fa 47 c3 50 00"},
        {20.0f, "20.0", "f9 4d 00"},
        {0.000001f, "0.000001", "fa 35 86 37 bd"},
        {0.0000001f, "1e-7", "fa 33 d6 bf 95"},
        {1.5e-7f, "1.5e-7", "fa 34 21 0f b0"},
        {1e13f, "1e+13", "fa 55 11 84 e7"},
        {123456789012.0f, "123456790000.0", "fa 51 e5 f4 c9"},
        {12.5f, "12.5", "f9 4a 40"},
        {0.0f, "0.0", "f9 00 00"},
        {-0.0f, "-0.0", "f9 80 00"},
        {-2.25f, "-2.25", "f9 c0 80"},
        {5.9604645e-8f, "5.9604645e-8", "f9 00 01"},  // the smallest half subnormal
        {65504.0f, "65504.0", "f9 7b ff"},
        {65520.0f, "65520.0", "fa 47 7f f0 00"},
        // Non-finite: JSON writes what reads back, CBOR keeps the value.
        {nan, "0.0", "f9 7e 00"},
        {inf, "3.4028235e+38", "f9 7c 00"},
        {-inf, "-3.4028235e+38", "f9 fc 00"},
    };
    for (const Case& c : cases) {
        const DocOp op = ColResize{S, 0, c.width};
        const std::string json = json_of(op);
        // Width is the last key, so the key in front and the brace behind pin the whole number: an
        // expected 0.1 cannot match the start of a longer one such as 0.10000000149011612.
        const std::string tail = std::string(",\"width\":") + c.json + "}";
        // The subtraction below is unsigned. With output shorter than the tail it would wrap to a
        // huge position and substr would throw, so the test stops here first.
        ASSERT_GE(json.size(), tail.size());
        EXPECT_EQ(json.substr(json.size() - tail.size()), tail) << c.json;
        const auto bytes = cbor_of(op);
        const std::string h = hex(bytes);
        // The bytes in front are the key: 65 for a text of five, then "width".
        const std::string want = std::string("65 77 69 64 74 68 ") + c.cbor;
        EXPECT_EQ(h.substr(h.size() - want.size()), want) << c.json;
        // The CBOR value reads back as the same float.
        const Dom back = Dom::from_cbor(bytes);
        // A half or a single widens to double without loss, so narrowing the result gives back the
        // exact float. NaN needs its own branch because it is unequal to itself. Zero and minus
        // zero compare equal here, so the sign of -0.0 is held by the byte comparison above, f9 80
        // 00 against f9 00 00.
        const double w = back["width"].get<double>();
        if (std::isnan(c.width))
            EXPECT_TRUE(std::isnan(w));
        else
            EXPECT_EQ(static_cast<float>(w), c.width) << c.json;
        // Every width reads back as a number, never null.
        EXPECT_TRUE(Dom::parse(json)["width"].is_number_float()) << c.json;
        // The other three widths cannot make this round trip: JSON stands 0.0 in for NaN and the
        // largest finite float, with the sign, for the infinities.
        if (std::isfinite(c.width)) {
            EXPECT_EQ(Dom::parse(json)["width"].get<float>(), c.width) << c.json;
        }
    }
}

TEST(DocOpWriters, TextEscapesHeadsAndBounds) {
    // Escapes: only the quote, the backslash and controls; é and / unchanged.
    EXPECT_EQ(json_of(SheetRename{S, "a\"b\\c\nd\x01" "e\xc3\xa9/\x7f\x1f\t\b\f\r"}),
              R"({"op":"SheetRename","sheet":)" SID R"(,"to":"a\"b\\c\nd\u0001e)"
              "\xc3\xa9/\x7f"
              R"(\u001f\t\b\f\r"})");
    // Text heads of 23 and 24 bytes.
    auto tail = [](const DocOp& op, std::size_t n) {
        // Gives the last n encoded bytes as hex. n must not exceed the length of the encoding, as
        // the start is found by stepping back from the end.
        const auto b = cbor_of(op);
        return hex(std::vector<std::uint8_t>(b.end() - static_cast<std::ptrdiff_t>(n), b.end()));
    };
    // Lengths up to 23 sit in the head byte itself, 0x60 + 23 = 77, making 24 bytes with the text.
    // At 24 the length moves into a byte of its own, 78 18, making 26.
    EXPECT_EQ(tail(ResourceRemove{std::string(23, 'x')}, 24), "77 " + hex(std::vector<std::uint8_t>(23, 'x')));
    EXPECT_EQ(tail(ResourceRemove{std::string(24, 'x')}, 26), "78 18 " + hex(std::vector<std::uint8_t>(24, 'x')));
    // The largest u32.
    const DocOp big = FreezePanes{S, 4294967295u, 0};
    // The largest count must come out as an unsigned number, not as -1. In CBOR it is 1a and four
    // bytes. Both checks search instead of taking the tail because "cols" follows "rows".
    EXPECT_NE(json_of(big).find(R"("rows":4294967295,)"), std::string::npos);
    EXPECT_NE(hex(cbor_of(big)).find("64 72 6f 77 73 1a ff ff ff ff"), std::string::npos);
    // Empty perm and empty bytes.
    const DocOp sort = SortRange{S, CellRange{}, {}};
    EXPECT_NE(json_of(sort).find(R"("perm":[]})"), std::string::npos);
    EXPECT_EQ(tail(sort, 1), "80");
    const DocOp empty = ResourceSet{"r", "m", ""};
    EXPECT_NE(json_of(empty).find(R"("bytes":[]})"), std::string::npos);
    // An empty byte string is 40, not the 80 of an empty list, although JSON writes both as [].
    EXPECT_EQ(tail(empty, 1), "40");
    // Bytes 0, 23, 24, 255 as resource contents.
    EXPECT_EQ(tail(ResourceSet{"r", "m", std::string("\x00\x17\x18\xff", 4)}, 5), "44 00 17 18 ff");
    // The length is passed because the first byte is zero, and a string made from the bare pointer
    // would end there. The last byte must print as 255 even where char is signed and holds it as
    // -1.
    EXPECT_NE(json_of(ResourceSet{"r", "m", std::string("\x00\x17\x18\xff", 4)}).find("[0,23,24,255]"),
              std::string::npos);
    // MergeCells false is f4; a SheetInsert without after writes null before kind.
    EXPECT_EQ(tail(MergeCells{S, CellRange{}, false}, 1), "f4");
    EXPECT_EQ(tail(MergeCells{S, CellRange{}, true}, 1), "f5");
    // The seventeen bytes are the key "after" (6), null (1), the key "kind" (5) and the text
    // "Grid" (5). The kind travels as its name, not as a number.
    EXPECT_EQ(tail(SheetInsert{S, "", std::nullopt, SheetKind::Grid}, 17), "65 61 66 74 65 72 f6 64 6b 69 6e 64 64 47 72 69 64");
}

// The last entry of each operation's map, key and value, byte for byte:
// the value forms of texts, byte strings, booleans, floats, lists, absent
// values and sheet kinds.
TEST(DocOpWriters, FieldEntriesByteForByte) {
    const float inf = std::numeric_limits<float>::infinity();
    // The head 50 is 0x40 + 16, a byte string of sixteen; the dashed text form of an id is used in
    // JSON alone.
    const std::string id_bytes = "50 00 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f";
    const std::string x24 = hex(std::vector<std::uint8_t>(24, 'x'));
    // 256 is the first length that needs two bytes, 79 01 00, as 24 is the first that needs one.
    const std::string x256 = hex(std::vector<std::uint8_t>(256, 'x'));
    // The entry is an owned string, unlike in the tables above, because some rows are put together
    // at run time from the id and the long texts.
    struct Case {
        DocOp op;
        std::string entry;
    };
    // The colours step through the integer widths: 23 is 17 in the head, 24 is 18 18, 500 is 19 01
    // F4, and 70000 is 1A 00 01 11 70, with the high byte first. An absent filter is F6 while an
    // empty one is 60, so the two stay apart.
    const Case cases[] = {
        {MergeCells{S, CellRange{}, true}, "66 6D 65 72 67 65 64 F5"},
        {MergeCells{S, CellRange{}, false}, "66 6D 65 72 67 65 64 F4"},
        {SheetReorder{S, std::nullopt}, "65 61 66 74 65 72 F6"},
        {SheetReorder{S, S}, "65 61 66 74 65 72 " + id_bytes},
        {SheetColor{S, std::nullopt}, "65 63 6F 6C 6F 72 F6"},
        {SheetColor{S, 23u}, "65 63 6F 6C 6F 72 17"},
        {SheetColor{S, 24u}, "65 63 6F 6C 6F 72 18 18"},
        {SheetColor{S, 500u}, "65 63 6F 6C 6F 72 19 01 F4"},
        {SheetColor{S, 70000u}, "65 63 6F 6C 6F 72 1A 00 01 11 70"},
        {SheetColor{S, 4294967295u}, "65 63 6F 6C 6F 72 1A FF FF FF FF"},
        {SortRange{S, CellRange{}, {2, 0, 1}}, "64 70 65 72 6D 83 02 00 01"},
        {SortRange{S, CellRange{}, {}}, "64 70 65 72 6D 80"},
        {SortRange{S, CellRange{}, {24, 300}}, "64 70 65 72 6D 82 18 18 19 01 2C"},
        {RowResize{S, 0, 20.0f}, "66 68 65 69 67 68 74 F9 4D 00"},
        {RowResize{S, 0, 1.5f}, "66 68 65 69 67 68 74 F9 3E 00"},
        {RowResize{S, 0, 65504.0f}, "66 68 65 69 67 68 74 F9 7B FF"},
        {RowResize{S, 0, 0.1f}, "66 68 65 69 67 68 74 FA 3D CC CC CD"},
        {RowResize{S, 0, 100000.0f}, "66 68 65 69 67 68 74 FA 47 C3 50 00"},
        {RowResize{S, 0, -0.0f}, "66 68 65 69 67 68 74 F9 80 00"},
        {RowResize{S, 0, std::numeric_limits<float>::quiet_NaN()}, "66 68 65 69 67 68 74 F9 7E 00"},
        {RowResize{S, 0, inf}, "66 68 65 69 67 68 74 F9 7C 00"},
        {RowResize{S, 0, -inf}, "66 68 65 69 67 68 74 F9 FC 00"},
        {SheetInsert{S, "", std::nullopt, SheetKind::Grid}, "64 6B 69 6E 64 64 47 72 69 64"},
        {SheetInsert{S, "", std::nullopt, SheetKind::DataView}, "64 6B 69 6E 64 68 44 61 74 61 56 69 65 77"},
        {ResourceSet{"r", "m", ""}, "65 62 79 74 65 73 40"},
        {ResourceSet{"r", "m", std::string("\x01\x02\x03", 3)}, "65 62 79 74 65 73 43 01 02 03"},
        {ResourceRemove{""}, "64 6E 61 6D 65 60"},
        {ResourceRemove{std::string(24, 'x')}, "64 6E 61 6D 65 78 18 " + x24},
        {ResourceRemove{std::string(256, 'x')}, "64 6E 61 6D 65 79 01 00 " + x256},
        {CondFormat{S, P, std::nullopt}, "64 72 75 6C 65 F6"},
        {CondFormat{S, P, std::string("r1")}, "64 72 75 6C 65 62 72 31"},
        {FilterSet{S, std::nullopt}, "66 66 69 6C 74 65 72 F6"},
        {FilterSet{S, std::string("")}, "66 66 69 6C 74 65 72 60"},
    };
    for (const Case& c : cases) {
        const std::string h = hex(cbor_of(c.op));
        const std::string want = norm(c.entry);
        ASSERT_GE(h.size(), want.size()) << c.op.name() << " " << want;
        // The last 3k - 1 characters of 3n - 1 begin at 3(n - k), which is where a byte starts, so
        // the comparison cannot match from the middle of a byte.
        EXPECT_EQ(h.substr(h.size() - want.size()), want) << c.op.name();
    }
    // An entry inside the map keeps its place: SheetInsert's absent "after"
    // between "name" and "kind".
    EXPECT_NE(hex(cbor_of(SheetInsert{S, "N", std::nullopt, SheetKind::Grid}))
                  .find(norm("64 6E 61 6D 65 61 4E 65 61 66 74 65 72 F6 64 6B 69 6E 64")),
              std::string::npos);
}

// The comma between the objects depends on both calls going through the same array writer. The
// operations are wrapped in DocOp first, since the tests call the serializer on the variant and
// not on a single alternative.
TEST(DocOpWriters, TwoCallsMakeOneArray) {
    std::string out;
    JsonArrayWriter array(out);
    DocOp(SheetRemove{S}).serialize_json(array);
    DocOp(PaperRemove{P}).serialize_json(array);
    array.close();
    EXPECT_EQ(out, "[" R"({"op":"SheetRemove","sheet":)" SID "}," R"({"op":"PaperRemove","paper":)" PID "}]");
    // A writer closed without an element must still give both brackets, which makes an empty batch
    // valid JSON.
    std::string empty;
    JsonArrayWriter none(empty);
    none.close();
    EXPECT_EQ(empty, "[]");
}

// Takes the other road to JSON text: a value tree is built first and then printed, where json_of
// writes straight into a string.
std::string value_of(const DocOp& op) { return json::to_string(op.to_value()); }

// The edit sender's value of every variant prints as the text form, byte for
// byte: the same keys in the same order and the same value forms.
TEST(DocOpValues, EveryVariantPrintsAsItsTextForm) {
    // The expected text is the one the streaming writer is held to. This works because the two
    // sizes in the table, 1.5 and 20.0, are short in float and double alike; a 0.1 there would
    // print differently from the tree and needs the separate test below.
    for (const VariantCase& c : variant_cases()) {
        const json::Value v = c.op.to_value();
        ASSERT_TRUE(v.is_object()) << c.op.name();
        EXPECT_EQ(v.as_object().entry(0).first, "op") << c.op.name();
        EXPECT_EQ(value_of(c.op), c.json) << c.op.name();
    }
    // No fixed text here: the two roads are compared with each other, and the escape test above
    // pins what the text road writes.
    const DocOp escaped = SheetRename{S, "a\"b\\c\nd\x01" "e\xc3\xa9/\x7f\x1f\t"};
    EXPECT_EQ(value_of(escaped), json_of(escaped));
}

// The entries the two forms share, and where they part: a 32-bit width is
// widened in the value and shortest in the text; a size that is not finite
// is null in the value (the text keeps a number that reads back).
TEST(DocOpValues, EntriesInTheTextAndTheValueForms) {
    // All bits set checks the hex letters and their lower case; the id left at its default in the
    // table checks that zeros are padded to full length.
    Uuid all_ff;
    all_ff.bytes.fill(0xFF);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Both strings are searched for, not compared whole. They end in the closing brace where the
    // number is last, so 0.1} does not match the widened 0.10000000149011612}.
    struct Case {
        DocOp op;
        const char* text;   // found in the text form
        const char* value;  // found in the printed value
    } cases[] = {
        {SheetInsert{S, "New", std::nullopt, SheetKind::Grid}, R"("after":null,"kind":"Grid"})",
         R"("after":null,"kind":"Grid"})"},
        {SheetInsert{S, "New", P, SheetKind::DataView}, R"("after":)" PID R"(,"kind":"DataView"})",
         R"("after":)" PID R"(,"kind":"DataView"})"},
        {SheetColor{S, std::nullopt}, R"("color":null})", R"("color":null})"},
        {CondFormat{S, P, std::nullopt}, R"("rule":null})", R"("rule":null})"},
        {SortRange{S, CellRange{}, {}}, R"("perm":[]})", R"("perm":[]})"},
        {SheetRemove{all_ff}, R"("sheet":"ffffffff-ffff-ffff-ffff-ffffffffffff"})",
         R"("sheet":"ffffffff-ffff-ffff-ffff-ffffffffffff"})"},
        {PaperRemove{Uuid{}}, R"("paper":"00000000-0000-0000-0000-000000000000"})",
         R"("paper":"00000000-0000-0000-0000-000000000000"})"},
        {ColResize{S, 3, 0.1f}, R"("width":0.1})", R"("width":0.10000000149011612})"},
        {RowResize{S, 2, 14.1f}, R"("height":14.1})", R"("height":14.100000381469727})"},
        {ColResize{S, 3, -0.0f}, R"("width":-0.0})", R"("width":-0.0})"},
        {ColResize{S, 3, nan}, R"("width":0.0})", R"("width":null})"},
        {ColResize{S, 3, inf}, R"("width":3.4028235e+38})", R"("width":null})"},
        {RowResize{S, 2, -inf}, R"("height":-3.4028235e+38})", R"("height":null})"},
    };
    for (const Case& c : cases) {
        const std::string text = json_of(c.op), value = value_of(c.op);
        EXPECT_NE(text.find(c.text), std::string::npos) << text;
        EXPECT_NE(value.find(c.value), std::string::npos) << value;
        // The value itself holds null, not a float that only the printer
        // turns into null.
        if (c.op.non_finite_size()) {
            // The value is kept under a name because find returns a pointer, which must not
            // outlive the tree it points into.
            const json::Value v = c.op.to_value();
            const json::Value* size = v.find(c.op.kind() == DocOpKind::ColResize ? "width" : "height");
            ASSERT_NE(size, nullptr);
            EXPECT_TRUE(size->is_null()) << value;
        }
    }
}

TEST(DocOpValues, OnlyAResizeOfANonFiniteSizeIsFlagged) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (float size : {nan, inf, -inf}) {
        EXPECT_TRUE(DocOp(ColResize{S, 0, size}).non_finite_size().has_value());
        EXPECT_TRUE(DocOp(RowResize{S, 0, size}).non_finite_size().has_value());
    }
    // The far ends of the finite range, the largest float and the smallest subnormal, and both
    // zeros must pass as ordinary sizes.
    for (float size : {0.0f, -0.0f, 0.1f, std::numeric_limits<float>::max(), std::numeric_limits<float>::denorm_min()}) {
        EXPECT_FALSE(DocOp(ColResize{S, 0, size}).non_finite_size().has_value()) << size;
        EXPECT_FALSE(DocOp(RowResize{S, 0, size}).non_finite_size().has_value()) << size;
    }
    for (const VariantCase& c : variant_cases()) EXPECT_FALSE(c.op.non_finite_size().has_value()) << c.op.name();
}

// The id is derived from a name made of the sheet's id text, "/plot/" and the number, so the same
// plot gets the same id on each computation without it being stored. Changing how that name is
// spelled would change the ids, which the fixed text guards.
TEST(FloatingPlotId, StableDistinctVersion5) {
    // Computed independently: Python uuid.uuid5(uuid.NAMESPACE_OID,
    // "00010203-0405-0607-0809-0a0b0c0d0e0f/plot/7").
    EXPECT_EQ(platform::uuid_text(floating_plot_id(S, 7).bytes), "a3b5111d-2291-5ade-b433-5006de8adfac");
    EXPECT_EQ(floating_plot_id(S, 7), floating_plot_id(S, 7));
    EXPECT_NE(floating_plot_id(S, 7), floating_plot_id(P, 7)) << "the same number on two sheets";
    EXPECT_NE(floating_plot_id(S, 7), floating_plot_id(S, 8));
    // Zero, one and the largest 64-bit number. The version is the high half of byte 6 and the
    // variant the top two bits of byte 8: in the id above, 5ade begins with version 5 and b433
    // with b, binary 1011, whose top bits are 10.
    for (std::uint64_t n : {0ull, 1ull, 18446744073709551615ull}) {
        const Uuid id = floating_plot_id(P, n);
        EXPECT_EQ(id.bytes[6] >> 4, 5);
        EXPECT_EQ(id.bytes[8] & 0xC0, 0x80);
    }
}

}  // namespace
}  // namespace collab

// The macros above are this file's own; a unity batch compiles other sources after it.
#undef SID
#undef PID
