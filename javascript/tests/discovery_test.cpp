// The textual scan for macro functions: which lines declare, the parameter
// lists it can read and the documentation comments above.
#include "javascript/macros/discovery.h"

#include <gtest/gtest.h>

namespace javascript::macros::discovery {
namespace {

// One row of the table below. The parameters are compared as a whole list, so their order and
// count matter, and they are ignored when the name is null.
struct Case {
    const char* script;
    const char* name;  // nullptr: nothing found
    std::vector<std::string> params;
};

TEST(Discovery, DeclarationLinesAndParameters) {
    // Commas split a parameter list even inside a nested call or braces, and a piece counts only
    // if a name can be read at its start. In the g(1, 2) row, "a = g(1" gives a, "2)" gives 2 and
    // "y}" gives y, while "...rest" and "{x" give nothing. A bracket inside a string does not
    // close the list, and a list left open yields the name without parameters.
    const Case cases[] = {
        {"function add(a, b) {", "add", {"a", "b"}},
        {"async function load(url) {", "load", {"url"}},
        {"  function f() {}", nullptr, {}},
        {"\tfunction f() {}", nullptr, {}},
        {"export function f() {}", nullptr, {}},
        {"function* gen() {}", nullptr, {}},
        {"function  twoSpaces() {}", nullptr, {}},
        {"Function Up() {}", nullptr, {}},
        {"function _helper() {}", nullptr, {}},
        {"function $x() {}", "$x", {}},
        {"function 9lives() {}", "9lives", {}},
        {"function π(θ) {}", "π", {"θ"}},
        {"function f(a = g(1, 2), ...rest, {x, y}) {}", "f", {"a", "2", "y"}},
        {"function f(s = ')', t) {}", "f", {"s", "t"}},
        {"function f(s = \"a\\\")\", t) {}", "f", {"s", "t"}},
        {"function f(a,", "f", {}},
        {"function f", "f", {}},
        {"function ", nullptr, {}},
    };
    for (const Case& c : cases) {
        const std::vector<MacroFunction> found = discover(c.script);
        if (c.name == nullptr) {
            EXPECT_TRUE(found.empty()) << c.script;
            continue;
        }
        // Stops the test on a wrong count, since found[0] must not be read from an empty vector.
        ASSERT_EQ(found.size(), 1u) << c.script;
        EXPECT_EQ(found[0].name, c.name) << c.script;
        EXPECT_EQ(found[0].params, c.params) << c.script;
        EXPECT_EQ(found[0].line, 1u);
        EXPECT_FALSE(found[0].description) << c.script;
    }
}

TEST(Discovery, LineNumbersDuplicatesAndWindowsLineEnds) {
    const char* lf = "// top\n\nfunction add(a, b) {\n  return a + b\n}\nfunction add(x) {}\n";
    const char* crlf = "// top\r\n\r\nfunction add(a, b) {\r\n  return a + b\r\n}\r\nfunction add(x) {}\r\n";
    for (const char* script : {lf, crlf}) {
        const std::vector<MacroFunction> found = discover(script);
        ASSERT_EQ(found.size(), 2u);
        // Compares whole records: "// top" is no description, and the second add is kept beside
        // the first, in script order.
        EXPECT_EQ(found[0], (MacroFunction{"add", {"a", "b"}, std::nullopt, 3}));
        EXPECT_EQ(found[1], (MacroFunction{"add", {"x"}, std::nullopt, 6}));
    }
}

TEST(Discovery, DocumentationComments) {
    struct Doc {
        const char* script;
        std::optional<std::string> description;
    } cases[] = {
        {"/**\n * Adds two numbers.\n * Returns their sum.\n */\nfunction add(a, b) {}",
         "Adds two numbers. Returns their sum."},
        {"/**\n * Adds two numbers.\n * Returns their sum.\n */\n\n\nfunction add(a, b) {}",
         "Adds two numbers. Returns their sum."},
        {"/** One line. */\nfunction f() {}", "One line."},
        {"// a line comment\nfunction f() {}", std::nullopt},
        {"/* single star */\nfunction f() {}", std::nullopt},
        {"/** Top. */\nlet x = 1;\n/* near */\nfunction f() {}", "Top. let x = 1; /* near"},
        {"/**\n *\n */\nfunction f() {}", std::nullopt},
    };
    for (const Doc& c : cases) {
        const std::vector<MacroFunction> found = discover(c.script);
        ASSERT_EQ(found.size(), 1u) << c.script;
        EXPECT_EQ(found[0].description, c.description) << c.script;
    }
}

}  // namespace
}  // namespace javascript::macros::discovery
