// The limits of one operation: byte bounds, the control class, the slash
// rules, sizes before characters.
#include <gtest/gtest.h>

#include "collab-protocol/doc_op.h"

namespace collab {
namespace {

using namespace doc_op;

// Turns the result of validate() into a word for the tables: no code becomes "ok", and a code
// becomes its name. The enum value is used as an index, so the names must stand in the order of
// the enumerators.
std::string answer(const DocOp& op) {
    auto code = op.validate();
    if (!code) return "ok";
    return std::string(variant_names<ErrorCode>()[static_cast<std::size_t>(*code)]);
}

// One byte per character, so the length is exact in bytes. repeat() builds the texts whose byte
// and character counts differ.
std::string bytes(std::size_t n) { return std::string(n, 'a'); }
std::string repeat(std::string_view s, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += s;
    return out;
}

// Bounds count bytes, not characters: 86 three-byte characters are 258 bytes and exceed 256, while
// 85 are 255 and fit. Size is judged before content, so 299 letters and a newline give TooLarge
// rather than Conflict. The control test has to read whole characters: U+0085 is refused, but
// U+2028 passes although its second byte is 0x80. The text with a NUL is given its length, since a
// bare literal would end at the NUL.
TEST(DocOpLimits, ByteBoundsAndCharacters) {
    const Uuid s{};
    struct Case {
        const char* what;
        DocOp op;
        const char* answer;
    } cases[] = {
        {"cell text at the bound", CellSet{s, 0, 0, bytes(65536)}, "ok"},
        {"cell text past it", CellSet{s, 0, 0, bytes(65537)}, "TooLarge"},
        {"30000 three-byte characters", CellSet{s, 0, 0, repeat("\xe2\x82\xac", 30000)}, "TooLarge"},
        {"cell text with controls", CellSet{s, 0, 0, std::string("a\nb\tc\x01")}, "ok"},
        {"no value", CellSet{s, 0, 0, std::nullopt}, "ok"},
        {"name at the bound", SheetInsert{s, bytes(256), std::nullopt, SheetKind::Grid}, "ok"},
        {"name past it", SheetInsert{s, bytes(257), std::nullopt, SheetKind::Grid}, "TooLarge"},
        {"86 three-byte characters", SheetRename{s, repeat("\xe2\x82\xac", 86)}, "TooLarge"},
        {"85 three-byte characters", SheetRename{s, repeat("\xe2\x82\xac", 85)}, "ok"},
        {"U+0009", SheetRename{s, "a\tb"}, "Conflict"},
        {"U+000A", PaperInsert{{}, "a\nb", std::nullopt}, "Conflict"},
        {"U+007F", PaperRename{{}, "a\x7f"}, "Conflict"},
        {"U+0085", SheetRename{s, "a\xc2\x85"}, "Conflict"},
        {"U+009F", ResourceRemove{"\xc2\x9f"}, "Conflict"},
        {"U+0000", SheetRename{s, std::string("a\0b", 3)}, "Conflict"},
        {"U+00A0", SheetRename{s, "a\xc2\xa0"}, "ok"},
        {"U+00AD", SheetRename{s, "a\xc2\xad"}, "ok"},
        {"U+2028", SheetRename{s, "a\xe2\x80\xa8"}, "ok"},
        {"U+FEFF", SheetRename{s, "\xef\xbb\xbf"}, "ok"},
        {"size before characters", SheetRename{s, bytes(299) + "\n"}, "TooLarge"},
        {"empty sheet name", SheetInsert{s, "", std::nullopt, SheetKind::Grid}, "ok"},
        {"empty Paper name", PaperInsert{{}, "", std::nullopt}, "ok"},
        {"empty resource name", ResourceSet{"", "", ""}, "ok"},
        {"folder not tested", PaperInsert{{}, "p", std::string("\x01\n")}, "ok"},
        {"payload at the bound", ResourceSet{"r", "m", std::string(3145728, 'x')}, "ok"},
        {"payload past it", ResourceSet{"r", "m", std::string(3145729, 'x')}, "TooLarge"},
        {"resource name with a slash", ResourceSet{"a/b", "m", ""}, "Conflict"},
        {"resource name with a backslash", ResourceSet{"a\\b", "m", ""}, "ok"},
        {"dots only", ResourceSet{"..", "m", ""}, "ok"},
        {"4 MiB and a slash", ResourceSet{"a/b", "m", std::string(4 << 20, 'x')}, "TooLarge"},
        {"long name and a big payload", ResourceSet{bytes(257), "m", ""}, "TooLarge"},
        {"control before slash", ResourceSet{"\x01/", "m", ""}, "Conflict"},
        {"mime not tested", ResourceSet{"r", bytes(5000) + "\x01", ""}, "ok"},
        // The new name of a rename becomes a member path as well.
        {"rename to a slash", ResourceRename{"a", "x/y"}, "Conflict"},
        {"rename to dots", ResourceRename{"a", "..."}, "ok"},
        {"rename to 257 bytes with a slash", ResourceRename{"a", bytes(256) + "/"}, "TooLarge"},
        {"rename from anything", ResourceRename{bytes(400) + "/\n", "b"}, "ok"},
        {"rename to a control", ResourceRename{"a", "\x1f"}, "Conflict"},
        {"other variants never refused", SheetRemove{s}, "ok"},
        {"a filter of any size", FilterSet{s, bytes(70000)}, "ok"},
        {"a style patch of any size", StyleApply{s, CellRange{}, bytes(70000)}, "ok"},
    };
    // The cases share no state, so a new limit needs only new rows, best one at the bound and one
    // just past it.
    for (const Case& c : cases) {
        // answer() returns a std::string, so this compares characters with the expected literal,
        // not pointers.
        EXPECT_EQ(answer(c.op), c.answer) << c.what;
        EXPECT_EQ(answer(c.op), answer(c.op)) << "the same answer every time";
        // validate() and limit_reason() must agree in both directions: a refused operation has a
        // reason, and an accepted one has none. A limit added to only one of them fails here once
        // a row covers it.
        EXPECT_EQ(c.op.limit_reason().has_value(), answer(c.op) != "ok") << c.what << ": a reason for every refusal";
    }
}

// The reason a client gives for an operation it keeps back names the limit.
TEST(DocOpLimits, TheReasonNamesTheLimitThatIsBroken) {
    const Uuid s{};
    struct Case {
        DocOp op;
        const char* reason;
    } cases[] = {
        {CellSet{s, 0, 0, bytes(65537)}, "its text is 65537 bytes, more than the 65536 the server takes"},
        {SheetRename{s, bytes(300) + "\n"}, "the name is 301 bytes, more than the 256 the server takes"},
        {PaperInsert{{}, "a\nb", std::nullopt}, "the name holds a control character"},
        {ResourceSet{"r", "m", std::string(3145729, 'x')},
         "its content is 3145729 bytes, more than the 3145728 the server takes"},
        {ResourceSet{bytes(257), "m", std::string(3145729, 'x')},
         "the name is 257 bytes, more than the 256 the server takes"},
        {ResourceRename{"a", "x/y"}, "the name holds a control character or a \"/\""},
    };
    // An operation without a reason reads as "none", which matches no expected sentence, so a
    // missing reason fails the comparison instead of reading an empty optional.
    for (const Case& c : cases) EXPECT_EQ(c.op.limit_reason().value_or("none"), c.reason) << c.op.name();
}

}  // namespace
}  // namespace collab
