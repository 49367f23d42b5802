/*
 * Checks a reader that turns a plot document into a spec even while one line of it is half typed,
 * and sets it against the strict plot_parse. Given a cursor, plot_parse_at_cursor copes with the
 * unfinished line the cursor stands on; given std::nullopt it takes the text as written. The
 * result pairs a spec with diagnostics whose spans are byte offsets into the caller's text.
 * layer_field renders one field of either reader's spec as text, so a table row can state what
 * each makes of it.
 */
#include "plotdsl/parse/tolerant_reader.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plotdsl/model/range_text.h"
#include "plotdsl/parse/toml_parser.h"

namespace plotdsl {
namespace {

using K = SpanDiagnosticKind;

std::string span_text(const std::string& text, const SpanDiagnostic& d) { return text.substr(d.start, d.end - d.start); }

TEST(TolerantReader, PatchesTheCursorLine) {
    struct Case {
        const char* name;
        std::string text;
        // A byte offset into text, not a count of characters; one row goes past the end and one
        // splits a two-byte character.
        std::size_t cursor;
        std::string want;
    } cases[] = {
        {"open string", "[plot]\ntitle = \"Sal\nwidth = 3", 17, "[plot]\ntitle = \"Sal\"\nwidth = 3"},
        {"ends with equals", "title =", 7, "title = \"\""},
        {"blank after equals", "title = ", 8, "title =  \"\""},
        {"quote in a comment", "x = 1 # a \"b", 3, "x = 1 # a \"b\""},
        {"only blanks", "   \nx = 1", 1, "   \nx = 1"},
        {"empty line", "a = 1\n\nb = 2", 6, "a = 1\n\nb = 2"},
        {"open string ending in equals", "title = \"a =", 12, "title = \"a =\"\"\""},
        {"past the end", "title =", 99, "title = \"\""},
        {"inside a character", "t = \"\xc3\xa9", 6, "t = \"\xc3\xa9\""},
    };
    // The repair goes at the end of the cursor's line, not at the cursor: in the first row offset
    // 17 is the a of Sal, yet the quote lands after the l. A lone quote gets a partner even inside
    // a comment. After a closing equals sign come a blank and an empty string, so a line already
    // ending in a blank gets two. Offset 99 falls back to the last line.
    for (const Case& c : cases) EXPECT_EQ(patch_cursor_line(c.text, c.cursor), c.want) << c.name;
}

TEST(TolerantReader, HalfTypedLinesLeaveTheRestReadable) {
    std::string text = "[plot]\ntitle = \"Sal\nwidth = 900\n[[layer]]\ntype = \"bars\"\nx = \"A1:A3\"\n";
    CursorParseResult open = plot_parse_at_cursor(text, 17);
    EXPECT_TRUE(open.diagnostics.empty());
    EXPECT_EQ(open.spec.title, "Sal");
    EXPECT_EQ(open.spec.width, 900.0f);
    ASSERT_EQ(open.spec.layers.size(), 1u);
    EXPECT_EQ(open.spec.layers[0].mark, MarkKind::Bars);

    std::string half = "[plot]\ntitle =\n[[layer]]\ntype = \"line\"\n";
    // Offset 14 is the newline that ends the title line (7 bytes for [plot] and its newline, 7 for
    // the half-typed line), so that line is repaired and title becomes an empty string.
    CursorParseResult eq = plot_parse_at_cursor(half, 14);
    EXPECT_TRUE(eq.diagnostics.empty());
    EXPECT_EQ(eq.spec.title, "");
    EXPECT_EQ(eq.spec.layers.size(), 1u);

    // The same text without a cursor is not valid TOML.
    CursorParseResult strict = plot_parse_at_cursor(half, std::nullopt);
    ASSERT_EQ(strict.diagnostics.size(), 1u);
    EXPECT_EQ(strict.diagnostics[0].kind, K::SyntaxError);
    // A syntax error gives back a default spec, not the part read up to the error.
    EXPECT_EQ(strict.spec, PlotSpec{});
}

TEST(TolerantReader, OpenStringEndingInEqualsIsASyntaxError) {
    std::string text = "title = \"a =";
    // The repair cannot help here: the closed string is followed at once by more quotes, which
    // TOML does not allow after a value.
    CursorParseResult r = plot_parse_at_cursor(text, text.size());
    ASSERT_EQ(r.diagnostics.size(), 1u);
    EXPECT_EQ(r.diagnostics[0].kind, K::SyntaxError);
    // The patched text has 15 bytes and the caller's only 12, so a span must be held to the
    // caller's length before it can mark that text.
    EXPECT_LE(r.diagnostics[0].end, text.size());
    EXPECT_EQ(r.spec, PlotSpec{});
    EXPECT_TRUE(plot_parse_at_cursor("", std::nullopt).diagnostics.empty());
}

// Values nested a hundred thousand levels deep (a pasted run of "[" or of
// inline tables) are a syntax error at the level past 256, as the strict
// reader has it: the editor's reading recursed once per level and the
// application died of a stack overflow while the text was typed.
TEST(TolerantReader, DeeplyNestedValuesAreASyntaxError) {
    const std::string head = "[[layer]]\nmark = \"points\"\nv = ";
    const std::size_t n = 100000;
    const std::string arrays = head + std::string(n, '[') + std::string(n, ']') + "\n";
    std::string tables = head;
    // Each opening is five bytes, so the brace of the 257th level stands 256 * 5 = 1280 bytes past
    // head; an array level is one byte, which puts its bracket 256 bytes past head.
    for (std::size_t i = 0; i < n; ++i) tables += "{a = ";
    tables += "1" + std::string(n, '}') + "\n";
    // The cast adds const so that both elements have one type, which deducing the braced list
    // needs.
    for (const std::string* text : {&arrays, static_cast<const std::string*>(&tables)}) {
        // The text ends in a newline, so the cursor stands on an empty last line, nothing is
        // patched and the offset checked below holds for the text as built.
        const CursorParseResult r = plot_parse_at_cursor(*text, text->size());
        ASSERT_EQ(r.diagnostics.size(), 1u);
        EXPECT_EQ(r.diagnostics[0].kind, K::SyntaxError);
        EXPECT_EQ(r.diagnostics[0].message, "values nested more than 256 levels deep");
        // The level past 256 is marked.
        EXPECT_EQ(r.diagnostics[0].start, head.size() + (text == &arrays ? 256 : 256 * 5));
        EXPECT_EQ(r.spec, PlotSpec{});
        EXPECT_FALSE(plot_parse(*text).ok());
    }
    // Nesting the strict reader takes reads as before.
    const std::string nested = head + std::string(100, '[') + "1" + std::string(100, ']') + "\n";
    const CursorParseResult r = plot_parse_at_cursor(nested, nested.size());
    EXPECT_TRUE(r.diagnostics.empty());
    ASSERT_EQ(r.spec.layers.size(), 1u);
    const auto strict = plot_parse(nested);
    ASSERT_TRUE(strict.ok());
    const PlotValue* v = r.spec.layers[0].param("v");
    ASSERT_TRUE(v && strict->layers[0].param("v"));
    EXPECT_EQ(*v, *strict->layers[0].param("v"));
}

TEST(TolerantReader, DiagnosticsWithSpans) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::pair<K, std::string>> want;  // kind and spanned text
        std::size_t layers;
    } cases[] = {
        {"misspelt title", "titel = \"Sales\"\n[[layer]]\ntype = \"line\"\n", {{K::UnknownField, "titel"}}, 1},
        {"quoted key", "\"tit el\" = 1\n", {{K::UnknownField, "\"tit el\""}}, 0},
        {"unknown table", "[theme_light]\nx = 1\n", {{K::UnknownField, "theme_light"}}, 0},
        {"figure keys", "[layout]\nrows = 1\n[[subplot]]\ntitle = \"a\"\n",
         {{K::UnknownField, "layout"}, {K::UnknownField, "subplot"}}, 0},
        {"plural layers", "layers = 1\n", {{K::UnknownField, "layers"}}, 0},
        {"implied table spans its key", "[scalez.x]\nmin = 1\n", {{K::UnknownField, "scalez"}}, 0},
        {"layer without mark", "[[layer]]\nx = \"A1:A2\"\n[[layer]]\ntype = \"line\"\n",
         {{K::MissingRequiredField, "[[layer]]"}}, 1},
        {"two layers without mark are one diagnostic", "[[layer]]\nx = 1\n[[layer]]\ny = 2\n",
         {{K::MissingRequiredField, "[[layer]]"}}, 0},
        {"unknown mark", "[[layer]]\ntype = \"geom_pointz\"\n", {{K::UnknownMarkType, "\"geom_pointz\""}}, 0},
        {"geom_ prefix", "[[layer]]\ntype = \"geom_point\"\n", {}, 1},
        {"numeric mark", "[[layer]]\nmark = 3\n", {{K::MissingRequiredField, "3"}}, 0},
        {"empty mark", "[[layer]]\nmark = \"\"\n", {{K::MissingRequiredField, "\"\""}}, 0},
        {"inline layers", "layer = [{mark = \"line\"}]\n", {}, 0},
    };
    // Diagnostics are compared as a list, so their order counts: layout comes before subplot, as
    // written. Spans keep the source spelling, quotes included. An absent mark is reported at the
    // [[layer]] header, and once for two such layers, while an empty mark or one of the wrong type
    // is reported at its value.
    for (const Case& c : cases) {
        CursorParseResult r = plot_parse_at_cursor(c.text, std::nullopt);
        std::vector<std::pair<K, std::string>> got;
        for (const SpanDiagnostic& d : r.diagnostics) got.emplace_back(d.kind, span_text(c.text, d));
        EXPECT_EQ(got, c.want) << c.name;
        EXPECT_EQ(r.spec.layers.size(), c.layers) << c.name;
        EXPECT_TRUE(r.spec.diagnostics.empty()) << c.name;
    }
    CursorParseResult titel = plot_parse_at_cursor("titel = 1", std::nullopt);
    EXPECT_EQ(titel.diagnostics[0].message, "Unknown field `titel` in `[top level]`");
    CursorParseResult mark = plot_parse_at_cursor("[[layer]]\ntype = \"geom_pointz\"", std::nullopt);
    EXPECT_EQ(mark.diagnostics[0].message, "Unknown mark type `geom_pointz`");
    CursorParseResult missing = plot_parse_at_cursor("[[layer]]\n", std::nullopt);
    EXPECT_EQ(missing.diagnostics[0].message, "`[[layer]]` is missing required field `mark`");
}

TEST(TolerantReader, KeysApplyInDocumentOrder) {
    // canvas and plot both set the width: the later one in the text wins,
    // where the strict reader (ascending key order) takes plot's.
    std::string text = "[plot]\nwidth = 700\n[canvas]\nwidth = 500\n";
    EXPECT_EQ(plot_parse_at_cursor(text, std::nullopt).spec.width, 500.0f);
    auto strict = plot_parse(text);
    ASSERT_TRUE(strict);
    EXPECT_EQ(strict->width, 700.0f);
}

// The one layer's "aes.<name>" or "params.<name>" as text: a mapped range
// as written, a number, a text; "" when the layer holds nothing there.
std::string layer_field(const PlotSpec& spec, std::string_view field) {
    // Without exactly one layer the count comes back in place of a value, so a failed comparison
    // shows it and layers[0] is not read from an empty list.
    if (spec.layers.size() != 1) return "(" + std::to_string(spec.layers.size()) + " layers)";
    const LayerSpec& layer = spec.layers[0];
    const std::size_t dot = field.find('.');
    const std::string_view name = field.substr(dot + 1);
    const PlotValue* value = nullptr;
    if (field.substr(0, dot) == "params") {
        value = layer.params.find(name);
    } else if (const AesValue* mapped = layer.aes.find(aes_key_from_name(name))) {
        // A mapped range is a DataRef, not a PlotValue, so it is returned here; for a constant
        // get_if gives null and the next line picks it up.
        if (const DataRef* ref = std::get_if<DataRef>(mapped)) return data_ref_text(*ref);
        value = std::get_if<PlotValue>(mapped);
    }
    if (!value) return "";
    if (const double* n = value->number()) return fmt::format("{}", *n);
    return value->text() ? *value->text() : "(not a text or a number)";
}

TEST(TolerantReader, LayerEntriesApplyInDocumentOrder) {
    // Of two entries of a layer setting one field the later one written
    // wins, where the strict reader applies them in key order.
    struct Case {
        const char* name;
        std::string text;
        std::string_view field;
        const char* tolerant;
        const char* strict;
    } cases[] = {
        {"params table after the flat key", "[[layer]]\nmark='points'\nsize=9\n[layer.params]\nsize=2\n",
         "params.size", "2", "9"},
        {"aes table after the flat key", "[[layer]]\nmark=\"points\"\nx=\"A1:A3\"\n[layer.aes]\nx=\"B1:B3\"\n", "aes.x",
         "B1:B3", "A1:A3"},
        {"flat key after a dotted params key", "[[layer]]\nmark='points'\nparams.size=2\nsize=9\n", "params.size",
         "9", "9"},
        {"dotted aes keys placed by their own key",
         "[[layer]]\nmark='points'\naes.y='C1:C3'\nx='A1:A3'\naes.x='B1:B3'\n", "aes.x", "B1:B3",
         "A1:A3"},
        {"later aes constant keeps the mapped range", "[[layer]]\nmark='points'\nx='A1:A3'\n[layer.aes]\nx='red'\n",
         "aes.x", "A1:A3", "A1:A3"},
        {"two names of one channel", "[[layer]]\nmark='points'\n[layer.aes]\nlon='B1:B3'\nlng='C1:C3'\n", "aes.lon",
         "C1:C3", "B1:B3"},
    };
    // The strict results follow from sorting: params comes before size and aes before x, so the
    // flat key is applied last, and lng comes before lon, so lon wins. In the row with aes.y, x
    // and aes.x, B1:B3 wins in the tolerant reader because each dotted key has its own place; with
    // aes placed whole at aes.y, x would win. A later constant does not displace a range.
    for (const Case& c : cases) {
        CursorParseResult r = plot_parse_at_cursor(c.text, std::nullopt);
        EXPECT_TRUE(r.diagnostics.empty()) << c.name;
        EXPECT_EQ(layer_field(r.spec, c.field), c.tolerant) << c.name;
        auto strict = plot_parse(c.text);
        ASSERT_TRUE(strict) << c.name;
        EXPECT_EQ(layer_field(*strict, c.field), c.strict) << c.name;
    }
}

TEST(TolerantReader, ALayerEntryWithoutAValueFormIsLeftOut) {
    // The strict reader fails on each of these; here only the entry goes.
    struct Case {
        const char* name;
        std::string text;
        std::string_view kept;
        const char* kept_value;
        std::string_view left_out;
    } cases[] = {
        {"date-time", "[[layer]]\nmark='points'\nwhen=1979-05-27\nok=1", "params.ok", "1", "params.when"},
        {"inline table", "[[layer]]\nmark='points'\nstyle = { size = 3 }\nok=1", "params.ok", "1", "params.style"},
        {"array holding a date-time", "[[layer]]\nmark='points'\nv=[1,1979-05-27]\nok=1", "params.ok", "1",
         "params.v"},
        {"dotted key", "[[layer]]\nmark='points'\nstyle.size=3\nx='A1:A3'", "aes.x", "A1:A3", "params.style"},
        {"sub-table", "[[layer]]\nmark='points'\nx='A1:A3'\n[layer.style]\nsize=3\n", "aes.x", "A1:A3",
         "params.style"},
        {"aes entry holding a date-time", "[[layer]]\nmark='points'\n[layer.aes]\nx='A1:A3'\nwhen=[1979-05-27]\n",
         "aes.x", "A1:A3", "aes.when"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(plot_parse(c.text)) << c.name;
        CursorParseResult r = plot_parse_at_cursor(c.text, std::nullopt);
        // Leaving an entry out is silent: no diagnostic, and its neighbours are still read. One
        // date-time in an array drops the whole array, not just that element.
        EXPECT_TRUE(r.diagnostics.empty()) << c.name;
        EXPECT_EQ(layer_field(r.spec, c.kept), c.kept_value) << c.name;
        EXPECT_EQ(layer_field(r.spec, c.left_out), "") << c.name;
    }
}

TEST(TolerantReader, AestheticsOnlyFromTables) {
    CursorParseResult inline_aes = plot_parse_at_cursor("aes = { x = \"Sheet1!A1:A3\" }\n", std::nullopt);
    EXPECT_TRUE(inline_aes.spec.aes.empty());
    CursorParseResult table = plot_parse_at_cursor("[aes]\nx = \"Sheet1!A1:A3\"\nsize = 3\nwhen = 2024-01-01\n", std::nullopt);
    // x and size remain; the date-time entry is left out, as in a layer.
    EXPECT_EQ(table.spec.aes.size(), 2u);
}

TEST(TolerantReader, ReadsLikeTheStrictReaderWhereBothRead) {
    std::string text =
        "[plot]\ntitle = \"Sales\"\nwidth = 900\nheight = 300\n\n[aes]\nx = \"Data!A2:A10\"\n\n"
        "[[layer]]\ntype = \"bars\"\nfill = \"#336699\"\n[layer.aes]\ny = \"Data!B2:B10\"\n\n"
        "[[layer]]\nmark = \"smooth\"\nmethod = \"loess\"\nspan = 0.5\n\n"
        "[scale_fill_brewer]\npalette = \"Blues\"\n[theme]\nbase = \"vantor_dark\"\npanel_bg = \"#000000\"\n";
    auto strict = plot_parse(text);
    ASSERT_TRUE(strict);
    CursorParseResult tolerant = plot_parse_at_cursor(text, std::nullopt);
    EXPECT_TRUE(tolerant.diagnostics.empty());
    // Whole specs are compared. In [theme], base precedes panel_bg both in the text and in key
    // order, so the readers' different orders cannot part them there.
    EXPECT_EQ(tolerant.spec, *strict);
}

}  // namespace
}  // namespace plotdsl
