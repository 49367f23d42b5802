// Edit request bodies as a client posts them: the operations they carry,
// and for every refusal its status, its path and its position.
#include <gtest/gtest.h>

#include <random>

#include "collab-protocol/doc_op.h"
#include "collab-protocol/op_writers.h"
#include "collab-server/edit_body.h"
#include "platform/json/reader.h"

namespace collab {
namespace {

using namespace doc_op;

// The quotes are part of the text, and the ids are macros so that they can be pasted between raw
// string pieces as adjacent literals. Each is 38 bytes long with its quotes, and the expected
// columns below count on that length.
#define S "\"00010203-0405-0607-0809-0a0b0c0d0e0f\""
#define P "\"10111213-1415-1617-1819-1a1b1c1d1e1f\""

// Fills the sixteen bytes counting up from `first`: 0x10 gives 10, 11, 12 and so on to 1f, the id
// written out in P. The cast wraps past 0xff, so a start above 0xf0 would run on into 00.
Uuid id_from(std::uint8_t first) {
    Uuid id;
    for (int i = 0; i < 16; ++i) id.bytes[i] = static_cast<std::uint8_t>(first + i);
    return id;
}
// The binary values of the ids in S and P, built without the UUID parser so that the parser is
// checked against something independent.
const Uuid kS = id_from(0x00);
const Uuid kP = id_from(0x10);

// Puts `ops` in unchecked, so a case can pass malformed text. What stands before it is 58 bytes on
// one line: 11 up to the id, 38 for the id and 9 for `, "ops": `. A failure at byte n of a
// one-line `ops` therefore shows column 58 + n. In `[null]` the null ends at byte 5, which gives
// column 63.
std::string body_of(std::string_view ops) { return std::string(R"({"origin": )" S R"(, "ops": )") + std::string(ops) + "}"; }

// The content type is fixed to an accepted one, so a refusal that comes through here is about the
// body. The Envelope test varies the type and calls from_request itself.
platform::Result<EditBody, EditBody::Refusal> post(std::string_view body) {
    return EditBody::from_request("application/json", body);
}

// The answer as one line: "ok N" (the operation count) or "status text".
std::string answer(std::string_view body) {
    auto r = post(body);
    if (r) return "ok " + std::to_string(r->ops.size());
    return std::to_string(r.error().status) + " " + r.error().text;
}

// A refusal is recorded without stopping the test, and the empty list returned then goes on to the
// caller's own comparison. A caller that indexes the result must check its size first. One that
// expects an empty list still fails on a refusal, through the expectation here.
std::vector<DocOp> ops_of(std::string_view ops) {
    auto r = post(body_of(ops));
    EXPECT_TRUE(r) << ops << ": " << (r ? "" : r.error().text);
    return r ? std::move(r->ops) : std::vector<DocOp>();
}

// Refusal texts are compared whole, so the order and the punctuation count. A new variant has to
// be added here as well as in random_op, whose modulus is the number of variants.
const char* kAll28 =
    "one of `CellSet`, `RangeClear`, `StyleApply`, `NumberFormat`, `CondFormat`, `MergeCells`, `ColResize`, "
    "`RowResize`, `RowInsert`, `RowDelete`, `ColInsert`, `ColDelete`, `SortRange`, `FreezePanes`, `FilterSet`, "
    "`SheetInsert`, `SheetRemove`, `SheetRename`, `SheetReorder`, `SheetColor`, `PlotSet`, `PivotSet`, "
    "`PaperInsert`, `PaperRemove`, `PaperRename`, `ResourceSet`, `ResourceRemove`, `ResourceRename`";

// 422 answers JSON that reads but does not fit the operation types, 400 answers text that fails as
// JSON. Both end in a colon and a space, so a path or a bare message can follow directly.
const char* k422 = "422 Failed to deserialize the JSON body into the target type: ";
const char* k400 = "400 Failed to parse the request body as JSON: ";

// Pins what the reader lets through. The tag may stand at any place among the keys, unknown keys
// are skipped whatever they hold, and an optional field may be absent or null in the object form.
// The positional form puts the tag first and writes the null out. Values have more than one form
// too: `{"DataView": null}` names a kind, the bytes 104 and 105 become "hi", and the integer 12
// reads as the float 12.
TEST(EditBody, OperationFormsThatRead) {
    const DocOp cell = CellSet{kS, 1, 2, std::nullopt};
    struct Case {
        const char* ops;
        DocOp expected;
    } cases[] = {
        {R"([{"op": "CellSet", "sheet": )" S R"(, "row": 1, "col": 2}])", cell},
        {R"([{"sheet": )" S R"(, "op": "CellSet", "row": 1, "col": 2}])", cell},
        {R"([{"sheet": )" S R"(, "row": 1, "col": 2, "op": "CellSet", "value": null}])", cell},
        {R"([["CellSet", )" S R"(, 1, 2, null]])", cell},
        {R"([{"op": "CellSet", "sheet": )" S R"(, "row": 1, "col": 2, "extra": [1, {"a": null}], "x": {}}])", cell},
        {R"([{"op": "CellSet", "sheet": )" S R"(, "row": 1, "col": 2, "value": "a\"b"}])", CellSet{kS, 1, 2, "a\"b"}},
        {R"([["SheetRemove", )" S R"(]])", SheetRemove{kS}},
        {R"([{"op": "SheetRemove", "sheet": )" S R"(}])", SheetRemove{kS}},
        {R"([["PlotSet", )" P ", " S R"(, null]])", PlotSet{kP, kS, std::nullopt}},
        {R"([{"op": "SheetInsert", "sheet": )" S R"(, "name": "A", "kind": {"DataView": null}}])",
         SheetInsert{kS, "A", std::nullopt, SheetKind::DataView}},
        {R"([{"op": "SortRange", "sheet": )" S R"(, "range": [0, 0, 2, 0], "perm": [2, 0, 1]}])",
         SortRange{kS, CellRange{0, 0, 2, 0}, {2, 0, 1}}},
        {R"([{"op": "ResourceSet", "name": "r", "mime": "m", "bytes": [104, 105]}])", ResourceSet{"r", "m", "hi"}},
        {R"([{"op": "ColResize", "sheet": )" S R"(, "col": 3, "width": 12}])", ColResize{kS, 3, 12.0f}},
    };
    for (const auto& c : cases) {
        auto ops = ops_of(c.ops);
        // Has to be fatal, because the next line indexes the list and a refused body leaves it
        // empty.
        ASSERT_EQ(ops.size(), 1u) << c.ops;
        EXPECT_EQ(ops[0], c.expected) << c.ops;
    }
}

// Failures fall into two groups. One in the tag is reported where it is met, with `.op` or `[0]`
// in the path: `[{"op": 3}]` fails at byte 9, column 67. One in the payload names only the element
// and is reported after the separator or bracket that follows it: `[["SheetRemove"]]` fails at
// byte 17, the outer bracket, column 75. Malformed JSON inside a payload still gets its own full
// path and place.
TEST(EditBody, OperationFailuresWithPathAndPosition) {
    struct Case {
        std::string body;
        std::string expected;
    };
    const std::string pre = R"({"origin": )" S R"(, "ops": )";  // 56 bytes
    // Lengths in the positional form leave out the tag: `["SheetRemove"]` has length 0, and with
    // an id and a 5 it has length 2. A repeated `op` fails at once, at the end of the second key
    // (byte 23, column 81), while a repeated `row` waits for the end of the element and its
    // bracket (byte 98, column 156).
    const Case cases[] = {
        {body_of(R"([{"op": "CellSet", "op": "CellSet"}])"), std::string(k422) + "ops[0]: duplicate field `op` at line 1 column 81"},
        {body_of(R"([{"sheet": )" S R"(}])"), std::string(k422) + "ops[0]: missing field `op` at line 1 column 108"},
        {body_of(R"([{"op": "cellset", "sheet": )" S R"(}])"),
         std::string(k422) + "ops[0].op: unknown variant `cellset`, expected " + kAll28 + " at line 1 column 75"},
        {body_of(R"([{"op": 3}])"), std::string(k422) + "ops[0].op: invalid type: integer `3`, expected variant identifier at line 1 column 67"},
        {body_of(R"([["SheetRemove", )" S "], [3]]"),
         std::string(k422) + "ops[1][0]: invalid type: integer `3`, expected variant identifier at line 1 column 118"},
        {body_of(R"(["CellSet"])"),
         std::string(k422) + "ops[0]: invalid type: string \"CellSet\", expected internally tagged enum DocOp at line 1 column 68"},
        {body_of("[null]"), std::string(k422) + "ops[0]: invalid type: null, expected internally tagged enum DocOp at line 1 column 63"},
        {body_of(R"([["SheetRemove"]])"),
         std::string(k422) + "ops[0]: invalid length 0, expected struct variant DocOp::SheetRemove with 1 element at line 1 column 75"},
        {body_of(R"([["SheetRemove", )" S ", 5] ]"),
         std::string(k422) + "ops[0]: invalid length 2, expected 1 element in sequence at line 1 column 119"},
        {body_of("[[]]"), std::string(k422) + "ops[0]: missing field `op` at line 1 column 61"},
        {body_of(R"([["CellSet", )" S ", 1, 2]]"),
         std::string(k422) + "ops[0]: invalid length 3, expected struct variant DocOp::CellSet with 4 elements at line 1 column 117"},
        // A payload failure stands after the separator and its white space.
        {body_of(R"([["SheetRemove", 1],  )" "\n  " R"(["SheetRemove", )" S "]]"),
         std::string(k422) + "ops[0]: invalid type: integer `1`, expected a formatted UUID string at line 2 column 2"},
        {body_of(R"([{"op": "CellSet", "sheet": )" S R"(, "row": 1, "row": 1, "col": 2}])"),
         std::string(k422) + "ops[0]: duplicate field `row` at line 1 column 156"},
        {body_of(R"([{"op": "CellSet", "sheet": )" S R"(, "row": 1, "col": 2, "value": null, "value": "x"}])"),
         std::string(k422) + "ops[0]: duplicate field `value` at line 1 column 175"},
        {body_of(R"([{"op": "CellSet", "sheet": )" S R"(}])"), std::string(k422) + "ops[0]: missing field `row` at line 1 column 126"},
        {body_of(R"([{"op": "CellSet", "row": 1.5}])"),
         std::string(k422) + "ops[0]: invalid type: floating point `1.5`, expected u32 at line 1 column 89"},
        {body_of(R"([{"op": "CellSet", "sheet": )" S R"(, "row": 1, "col": 2, "value": 5}])"),
         std::string(k422) + "ops[0]: invalid type: integer `5`, expected a string at line 1 column 158"},
        {body_of(R"([{"op": "CellSet", "sheet": )" S R"(, "row": 1, "col": 2, "width": null}, {"op": "ColResize", "sheet": )" S R"(, "col": 1, "width": null}])"),
         std::string(k422) + "ops[1]: invalid type: null, expected f32 at line 1 column 256"},
        // The wrong tag wins over the malformed text after it; malformed text before it wins.
        {body_of(R"([{"op": "Nope", "sheet": tru}])"),
         std::string(k422) + "ops[0].op: unknown variant `Nope`, expected " + kAll28 + " at line 1 column 72"},
        {body_of(R"([{"sheet": tru, "op": "Nope"}])"), std::string(k400) + "ops[0].sheet: expected ident at line 1 column 73"},
        {body_of(R"([{"op": "CellSet", "value": [1, {"a": }]}])"),
         std::string(k400) + "ops[0].value[1].a: expected value at line 1 column 97"},
        // After a good element a failing one fails the whole list.
        {body_of(R"([["SheetRemove", )" S R"(], ["SheetRemove", 7]])"),
         std::string(k422) + "ops[1]: invalid type: integer `7`, expected a formatted UUID string at line 1 column 135"},
        {body_of(R"([["SheetRemove", )" S R"(],])"), std::string(k400) + "ops: trailing comma at line 1 column 116"},
        // The payload is read once the comma is taken, before the bracket after it is looked at.
        {body_of(R"([["SheetRemove", 5],])"),
         std::string(k422) + "ops[0]: invalid type: integer `5`, expected a formatted UUID string at line 1 column 78"},
        {body_of(R"([["SheetRemove", 5] x])"), std::string(k400) + "ops: expected `,` or `]` at line 1 column 79"},
    };
    (void)pre;
    // Comparing the whole line checks status, path, wording and position together, so a change to
    // any one of them shows up here.
    for (const auto& c : cases) EXPECT_EQ(answer(c.body), c.expected) << c.body;
}

// Every syntax failure of the reader, met inside the operations of a body:
// 400, the path down to the value being read, the position of the
// offending byte (or the last one read).
TEST(EditBody, SyntaxFailuresReachTheClientWithPathAndPosition) {
    // Unlike body_of, nothing is added after the operations, so a case can break off anywhere and
    // brings its own closing brace where it needs one. The 58 bytes here are added to the column
    // of each case: the lone `[` ends at column 1 of `ops`, which the client sees as column 59.
    const std::string pre = R"({"origin": )" S R"(, "ops": )";
    const std::string head = R"([{"op": "SheetRemove", "sheet": )";  // 32 bytes
    // The path for the case with 125 nested brackets. The first 124 are entered and each adds a
    // `[0]`. The 125th is the value being read when the limit strikes, so it adds nothing, and its
    // column within `ops` is 32 + 125 = 157.
    std::string deep_path = "ops[0].sheet";
    for (int i = 0; i < 124; ++i) deep_path += "[0]";
    struct Case {
        std::string ops;   // the text after "ops": (the body ends with it)
        std::string path;  // empty: no path
        // Null marks the one case that is answered 422 for a repeated `op` instead of 400. Its
        // `path` is then not used.
        const char* reason;
        size_t column;     // within `ops`
    } cases[] = {
        {"[", "ops", "EOF while parsing a list", 1},
        {R"([["SheetRemove")", "ops[0]", "EOF while parsing a list", 15},
        {R"([{"op": "SheetRemove")", "ops[0]", "EOF while parsing an object", 21},
        {R"([{"op": "SheetRe)", "ops[0].op", "EOF while parsing a string", 16},
        {head, "ops[0].sheet", "EOF while parsing a value", 32},
        {R"([{"op" "SheetRemove"}]})", "ops[0]", "expected `:`", 8},
        {R"([["SheetRemove" 1]]})", "ops[0]", "expected `,` or `]`", 17},
        {R"([{"op": "SheetRemove" "sheet": 1}]})", "ops[0]", "expected `,` or `}`", 23},
        {head + "nul}]}", "ops[0].sheet", "expected ident", 36},
        {head + "}]}", "ops[0].sheet", "expected value", 33},
        {head + R"("\q"}]})", "ops[0].sheet", "invalid escape", 35},
        {head + "-x}]}", "ops[0].sheet", "invalid number", 34},
        {head + "1e400}]}", "ops[0].sheet", "number out of range", 37},
        {head + "\"\xff\"}]}", "ops[0].sheet", "invalid unicode code point", 35},
        {head + "\"a\tb\"}]}", "ops[0].sheet", "control character (\\u0000-\\u001F) found while parsing a string", 35},
        {R"([{"op": "SheetRemove", 5: 1}]})", "ops[0]", "key must be a string", 24},
        {head + R"("\udc00"}]})", "ops[0].sheet", "lone leading surrogate in hex escape", 39},
        {head + R"("\ud800x"}]})", "ops[0].sheet", "unexpected end of hex escape", 40},
        {head + R"("\u12"}]})", "ops[0].sheet", "invalid escape", 38},
        {head + S ",}]}", "ops[0]", "trailing comma", 72},
        {R"([["SheetRemove", )" S "],]}", "ops", "trailing comma", 58},
        {"[]} x", "", "trailing characters", 5},
        {head + std::string(125, '[') + std::string(125, ']') + "}]}", deep_path, "recursion limit exceeded", 157},
        // A key that repeats "op" fails before its value is read, so the
        // malformed value after it is never looked at.
        {R"([{"op": "SheetRemove", "op": tru)", "", nullptr, 27},
    };
    for (const auto& c : cases) {
        std::string expected;
        if (c.reason) {
            // Without a path the colon after it has to go too: `[]} x` fails after the body has
            // ended, and its reason follows the prefix directly.
            expected = std::string(k400) + (c.path.empty() ? "" : c.path + ": ") + c.reason + " at line 1 column " +
                       std::to_string(pre.size() + c.column);
        } else {
            expected = std::string(k422) + "ops[0]: duplicate field `op` at line 1 column " +
                       std::to_string(pre.size() + c.column);
        }
        // The column is worked out from pre.size(), so the table holds positions within `ops` and
        // stays right if the prefix changes.
        EXPECT_EQ(answer(pre + c.ops), expected) << c.ops;
    }
}

TEST(EditBody, NestingBudgetCountsFromTheBody) {
    // The brackets sit under a key the operation does not know, so their content cannot fail by
    // type and the depth alone decides the answer.
    auto nested = [](int levels) {
        return body_of(R"([{"op": "SheetRemove", "sheet": )" S R"(, "deep": )" + std::string(levels, '[') +
                       std::string(levels, ']') + "}]");
    };
    // The body object, the list and the operation object take three levels, so 124 brackets make
    // 127 in all and pass. The 125th bracket would be level 128 and is refused. Values that are
    // skipped count against the limit like values that are kept.
    EXPECT_EQ(answer(nested(124)), "ok 1");
    const std::string deeper = answer(nested(125));
    // Only the start of the path is compared, because a `[0]` for each entered bracket follows
    // `deep`.
    EXPECT_TRUE(deeper.starts_with(std::string(k400) + "ops[0].deep")) << deeper;
    EXPECT_NE(deeper.find("recursion limit exceeded at line 1 column"), std::string::npos) << deeper;
}

TEST(EditBody, LongListsDecodeWhole) {
    std::string ops = "[";
    // The comma goes before each element but the first, since a trailing comma would be refused.
    // The elements are all alike, so the check is on the count: none may be lost or doubled in a
    // list this long.
    for (int i = 0; i < 1500; ++i) ops += std::string(i ? "," : "") + R"(["SheetRemove", )" S "]";
    ops += "]";
    EXPECT_EQ(ops_of(ops).size(), 1500u);
}

// The content type is judged before the body: `text/plain` with a body that is not JSON gets 415,
// not 400. It is matched without regard to case, outer spaces are dropped, and an `application/`
// type ending in `+json` passes. A parameter without a value, a control byte or a non-ASCII byte
// is refused.
TEST(EditBody, Envelope) {
    struct Case {
        std::string content_type;
        std::string body;
        std::string expected;
    };
    // Holds an empty operation list and an unknown key, so a case that gets past the content type
    // reads `ok 0`. It is 82 bytes long, which puts the stray `x` appended in one case at column
    // 84.
    const std::string ok_body = R"({"origin": )" S R"(, "ops": [], "extra": {"x": [1]}})";
    // The body itself may be an array, origin first and operations second, and paths then use
    // indexes: `[1][0]` is the first operation. One element is too few and gets 422, while a third
    // is reported as trailing characters with 400.
    const Case cases[] = {
        {"application/json", "{}", std::string(k422) + "missing field `origin` at line 1 column 2"},
        {"application/json", R"({"origin": )" S "}", std::string(k422) + "missing field `ops` at line 1 column 50"},
        {"application/json", ok_body, "ok 0"},
        {"application/json; charset=utf-8", ok_body, "ok 0"},
        {"application/vnd.edit+json", ok_body, "ok 0"},
        {"Application/JSON", ok_body, "ok 0"},
        {"text/plain", ok_body, "415 Expected request with `Content-Type: application/json`"},
        {"", ok_body, "415 Expected request with `Content-Type: application/json`"},
        {"application/json;charset=\"utf-8\"", ok_body, "ok 0"},
        {" application/json ", ok_body, "ok 0"},
        {"application/problem+json; charset=utf-8; q=1", ok_body, "ok 0"},
        {"application/jsonx", ok_body, "415 Expected request with `Content-Type: application/json`"},
        {"application/json-seq", ok_body, "415 Expected request with `Content-Type: application/json`"},
        {"text/json", ok_body, "415 Expected request with `Content-Type: application/json`"},
        {"application/xml+json2", ok_body, "415 Expected request with `Content-Type: application/json`"},
        {"application/ json", ok_body, "415 Expected request with `Content-Type: application/json`"},
        {"application/json; charset", ok_body, "415 Expected request with `Content-Type: application/json`"},
        {"application/json\x01", ok_body, "415 Expected request with `Content-Type: application/json`"},
        {"application/json; charset=\xc3\xa9", ok_body, "415 Expected request with `Content-Type: application/json`"},
        {"text/plain", "not json at all", "415 Expected request with `Content-Type: application/json`"},
        {"application/json", R"({"origin": )" S R"(, "ops": {}})",
         std::string(k422) + "ops: invalid type: map, expected a sequence at line 1 column 60"},
        {"application/json", R"({"origin": )" S R"(, "origin": )" S "}",
         std::string(k422) + "duplicate field `origin` at line 1 column 59"},
        {"application/json", R"({"origin": null, "ops": []})",
         std::string(k422) + "origin: invalid type: null, expected a formatted UUID string at line 1 column 15"},
        {"application/json", "[" S ", []]", "ok 0"},
        {"application/json", "[" S "]", std::string(k422) + "invalid length 1, expected struct EditBody with 2 elements at line 1 column 40"},
        {"application/json", "[" S ", [], 1]", std::string(k400) + "trailing characters at line 1 column 46"},
        {"application/json", "[" S R"(, [["SheetRemove", 5]]])",
         std::string(k422) + "[1][0]: invalid type: integer `5`, expected a formatted UUID string at line 1 column 61"},
        {"application/json", "5", std::string(k422) + "invalid type: integer `5`, expected struct EditBody at line 1 column 1"},
        {"application/json", ok_body + " x", std::string(k400) + "trailing characters at line 1 column 84"},
        {"application/json", "", std::string(k400) + "EOF while parsing a value at line 1 column 0"},
        {"application/json", R"({"origin": )" S R"(, "ops": [)", std::string(k400) + "ops: EOF while parsing a list at line 1 column 59"},
    };
    for (const auto& c : cases) {
        // Called directly and not through `answer`, because the content type differs from case to
        // case. The result is put into the same one-line form.
        auto r = EditBody::from_request(c.content_type, c.body);
        const std::string got =
            r ? "ok " + std::to_string(r->ops.size()) : std::to_string(r.error().status) + " " + r.error().text;
        EXPECT_EQ(got, c.expected) << c.content_type << " | " << c.body;
    }
}

// Random operations of every variant, with texts that need escapes.
DocOp random_op(std::mt19937_64& rng) {
    // About one number in three uses the full 32-bit range and the rest stay below 100, so both
    // long and short digit runs get written and read.
    auto u32 = [&] { return static_cast<std::uint32_t>(rng() % 3 == 0 ? rng() : rng() % 100); };
    auto id = [&] {
        Uuid u;
        for (auto& b : u.bytes) b = static_cast<std::uint8_t>(rng());
        return u;
    };
    auto text = [&] {
        // Texts are put together from whole pieces, not random bytes, so the multi-byte characters
        // stay valid UTF-8; the reader refuses a stray 0xff. Zero to four pieces are taken, so
        // empty texts come up as well.
        static const char* pieces[] = {"a", "Zz", "\"", "\\", "\n", "\xc3\xa9", "/", " ", "\x01", "\xf0\x9f\x98\x80"};
        std::string s;
        for (int i = static_cast<int>(rng() % 5); i > 0; --i) s += pieces[rng() % std::size(pieces)];
        return s;
    };
    auto opt_text = [&] { return rng() % 2 ? std::optional<std::string>(text()) : std::nullopt; };
    auto range = [&] { return CellRange{u32(), u32(), u32(), u32()}; };
    // A count below 100000 divided by 64 fits a float exactly, for instance 99999 / 64 =
    // 1562.484375. The comparison after reading back can therefore be for equality, with no
    // rounding of the test's own.
    auto width = [&] { return static_cast<float>(static_cast<double>(rng() % 100000) / 64.0); };
    // The modulus has to equal the number of variants. Cases 0 to 26 are named and 27 falls to the
    // default, so a variant added without raising it would never be drawn.
    switch (rng() % 28) {
        case 0: return CellSet{id(), u32(), u32(), opt_text()};
        case 1: return RangeClear{id(), range()};
        case 2: return StyleApply{id(), range(), text()};
        case 3: return NumberFormat{id(), range(), text()};
        case 4: return CondFormat{id(), id(), opt_text()};
        case 5: return MergeCells{id(), range(), rng() % 2 == 0};
        case 6: return ColResize{id(), u32(), width()};
        case 7: return RowResize{id(), u32(), width()};
        case 8: return RowInsert{id(), u32(), u32()};
        case 9: return RowDelete{id(), u32(), u32()};
        case 10: return ColInsert{id(), u32(), u32()};
        case 11: return ColDelete{id(), u32(), u32()};
        case 12: {
            // Zero to three arbitrary numbers, not a true permutation and not matched to the
            // range. Reading an operation back does not depend on the two agreeing.
            std::vector<std::uint32_t> perm(rng() % 4);
            for (auto& p : perm) p = u32();
            return SortRange{id(), range(), perm};
        }
        case 13: return FreezePanes{id(), u32(), u32()};
        case 14: return FilterSet{id(), opt_text()};
        case 15: return SheetInsert{id(), text(), rng() % 2 ? std::optional<Uuid>(id()) : std::nullopt,
                                    rng() % 2 ? SheetKind::Grid : SheetKind::DataView};
        case 16: return SheetRemove{id()};
        case 17: return SheetRename{id(), text()};
        case 18: return SheetReorder{id(), rng() % 2 ? std::optional<Uuid>(id()) : std::nullopt};
        case 19: return SheetColor{id(), rng() % 2 ? std::optional<std::uint32_t>(u32()) : std::nullopt};
        case 20: return PlotSet{id(), id(), opt_text()};
        case 21: return PivotSet{id(), id(), opt_text()};
        case 22: return PaperInsert{id(), text(), opt_text()};
        case 23: return PaperRemove{id()};
        case 24: return PaperRename{id(), text()};
        case 25: return ResourceSet{text(), text(), text()};
        case 26: return ResourceRemove{text()};
        default: return ResourceRename{text(), text()};
    }
}

// A written list with each operation's entries in reverse order ("op"
// last), or each operation in its positional form: the raw value texts are
// kept as written.
std::string reshaped(std::string_view written, bool positional) {
    // The reader is used to cut the text apart, not to decode it. Values are copied as slices of
    // `written`, so escapes and number forms reach the second reading exactly as the writer made
    // them.
    json::TextReader in(written);
    std::string out = "[";
    EXPECT_TRUE(in.begin_array());
    bool first_op = true;
    // The result is dereferenced without a check, so `written` must be well-formed, as the
    // writer's output is expected to be.
    while (*in.next_element()) {
        std::vector<std::pair<std::string, std::string>> entries;
        EXPECT_TRUE(in.begin_object());
        while (true) {
            auto key = in.next_key();
            // Stops both on a reader failure and at the end of the object. The end_object check
            // after the loop is what tells the two apart.
            if (!key || !*key) break;
            // The offset is taken after peek so that the slice begins at the value's first byte
            // and not at what separates it from its key.
            in.peek();
            const size_t start = in.offset();
            EXPECT_TRUE(in.skip_value());
            entries.emplace_back(**key, std::string(written.substr(start, in.offset() - start)));
        }
        EXPECT_TRUE(in.end_object());
        out += first_op ? "" : ", ";
        first_op = false;
        // The positional form drops the keys and keeps the written order. This works only if the
        // writer puts `op` first, then the fields in declared order, with a null written out for
        // an absent one.
        if (positional) {
            out += "[";
            for (size_t i = 0; i < entries.size(); ++i) out += (i ? ", " : "") + entries[i].second;
            out += "]";
        } else {
            out += "{";
            // The test lowers the index before the body runs, so three entries are visited as 2,
            // 1, 0 without the unsigned index passing below zero in the body. At 0 the last entry
            // is out and no comma follows.
            for (size_t i = entries.size(); i-- > 0;)
                out += "\"" + entries[i].first + "\": " + entries[i].second + (i ? ", " : "");
            out += "}";
        }
    }
    EXPECT_TRUE(in.end_array());
    return out + "]";
}

TEST(EditBody, WrittenListsReadBackEqual) {
    // The seed is fixed, so a failing round comes up again on the next run.
    std::mt19937_64 rng(20261228);
    for (int round = 0; round < 10000; ++round) {
        // Zero to three operations, so the empty list `[]` goes through the writer and all three
        // readings too.
        std::vector<DocOp> ops(rng() % 4);
        for (auto& op : ops) op = random_op(rng);
        std::string text;
        JsonArrayWriter array(text);
        for (const auto& op : ops) op.serialize_json(array);
        // The list has to be closed before `text` is used, as both the reader and reshaped expect
        // a complete array.
        array.close();
        // The first mismatch ends the test and prints the text that was read, which can then be
        // made into a case of its own.
        ASSERT_EQ(ops_of(text), ops) << text;
        const std::string reversed = reshaped(text, false);
        ASSERT_EQ(ops_of(reversed), ops) << reversed;
        const std::string positional = reshaped(text, true);
        ASSERT_EQ(ops_of(positional), ops) << positional;
    }
}

TEST(EditBody, ReorderedKeysAndPositionalFormsReadTheSame) {
    const DocOp expected = SheetInsert{kS, "N", kP, SheetKind::Grid};
    // The four forms have to give one and the same operation. The third writes the kind as
    // `{"Grid": {}}`, and the last writes its ids in braces with capitals and with a `urn:uuid:`
    // prefix, so the spelling of an id does not affect its value.
    const char* forms[] = {
        R"([{"op": "SheetInsert", "sheet": )" S R"(, "name": "N", "after": )" P R"(, "kind": "Grid"}])",
        R"([{"kind": "Grid", "after": )" P R"(, "name": "N", "sheet": )" S R"(, "op": "SheetInsert"}])",
        R"([["SheetInsert", )" S R"(, "N", )" P R"(, {"Grid": {}}]])",
        R"([{"op": "SheetInsert", "sheet": "{00010203-0405-0607-0809-0A0B0C0D0E0F}", "name": "N", "after": "urn:uuid:10111213-1415-1617-1819-1a1b1c1d1e1f", "kind": "Grid"}])",
    };
    for (const char* f : forms) {
        auto ops = ops_of(f);
        ASSERT_EQ(ops.size(), 1u) << f;
        EXPECT_EQ(ops[0], expected) << f;
    }
}

}  // namespace
}  // namespace collab

// The macros above are this file's own; a unity batch compiles other sources after it.
#undef S
#undef P
