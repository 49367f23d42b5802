// Text to Columns' splitting of one cell text by the dialog's options.
#include "datatable/editing/text_to_columns.h"

#include <gtest/gtest.h>

namespace datatable {
namespace {

using Parts = std::vector<std::string>;

// Rows are filled by position, so the order of these fields is the order of the values in the
// table below.
struct SplitCase {
    const char* name;
    std::string text;
    SplitOptions options;
    Parts want;
};

// All switches are off by default, so a row turns on only what it tests. Their order is collapse,
// trim, quotes.
SplitOptions opts(std::string delim, bool collapse = false, bool trim = false, bool quotes = false) {
    return SplitOptions{std::move(delim), collapse, trim, quotes};
}

// The delimiter is matched as a whole: "||" cuts a||b|c once and leaves the single bar in "b|c".
// The result has at least one part, even for an empty text or for ",," with collapse on. An empty
// delimiter gives the text back untouched, although trim is on in that row.
TEST(SplitColumn, ByTheDialogsOptions) {
    const SplitCase cases[] = {
        {"empty field kept", "a,b,,c", opts(","), {"a", "b", "", "c"}},
        {"collapse drops empty fields", "a,b,,c", opts(",", true), {"a", "b", "c"}},
        {"trim", "a, b", opts(",", false, true), {"a", "b"}},
        {"no trim keeps the space", "a, b", opts(","), {"a", " b"}},
        {"trim takes Unicode white space", "\u3000a\u00A0,\u2003b", opts(",", false, true), {"a", "b"}},
        {"quoted field keeps its delimiter", "\"x,y\",z", opts(",", false, false, true), {"x,y", "z"}},
        {"unquoted: three parts", "\"x,y\",z", opts(","), {"\"x", "y\"", "z"}},
        {"doubled quote inside quotes", "\"a\"\"b\",c", opts(",", false, false, true), {"a\"b", "c"}},
        {"quote mid-field kept", "ab\"c,d", opts(",", false, false, true), {"ab\"c", "d"}},
        {"text after the closing quote joins", "\"ab\"cd,e", opts(",", false, false, true), {"abcd", "e"}},
        {"two-character delimiter", "a||b|c", opts("||"), {"a", "b|c"}},
        {"only delimiters with collapse", ",,", opts(",", true), {""}},
        {"trailing delimiter", "a,", opts(","), {"a", ""}},
        {"empty text", "", opts(","), {""}},
        {"empty delimiter: whole text", " a,b ", opts("", true, true, true), {" a,b "}},
        {"multi-byte delimiter", "a→b→c", opts("→"), {"a", "b", "c"}},
    };
    // EXPECT_EQ lets the remaining rows run after a failure, and the name tells which row failed.
    for (const SplitCase& c : cases) EXPECT_EQ(split_column(c.text, c.options), c.want) << c.name;
}

}  // namespace
}  // namespace datatable
