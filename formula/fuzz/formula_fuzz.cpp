// libFuzzer target for the formula front end. Arbitrary bytes go through the
// tokenizer, the parser, the tree writer, the reference rewriters and the
// editor functions. Beyond crashes and sanitizer reports it checks:
//   - both tokenizer entry points agree, and spans are ordered byte ranges;
//   - parse, print, parse again gives an equal tree that prints the same;
//   - a copy of a tree equals it;
//   - writing the tokens back (tokens_to_text, or rewriting with a zero
//     offset) keeps the token list of the formula;
//   - the highlighting segments of a formula tile it in order.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "formula/lsp.h"
#include "formula/parser.h"
#include "formula/references.h"
#include "formula/tokenizer.h"
#include "lsp-util/position.h"

namespace {

[[noreturn]] void fail(const char* what, std::string_view input, std::string_view detail = {}) {
    std::fprintf(stderr, "formula_fuzz: %s\n  input:  [%.*s]\n  detail: [%.*s]\n", what,
                 static_cast<int>(input.size()), input.data(), static_cast<int>(detail.size()),
                 detail.data());
    std::abort();
}

void check_tokens(std::string_view text) {
    auto plain = formula::tokenize(text);
    auto spanned = formula::tokenize_with_spans(text);
    if (plain.ok() != spanned.ok()) fail("tokenize and tokenize_with_spans disagree", text);
    if (!plain.ok()) {
        if (plain.error() != spanned.error()) fail("tokenizer errors differ", text, plain.message());
        return;
    }
    if (plain->size() != spanned->size()) fail("token counts differ", text);
    std::size_t previous_end = 0;
    for (std::size_t i = 0; i < plain->size(); ++i) {
        const auto& s = (*spanned)[i];
        if (!(s.token == (*plain)[i])) fail("tokens differ", text, formula::token_debug_text(s.token));
        if (s.start < previous_end || s.start >= s.end || s.end > text.size()) fail("bad span", text);
        previous_end = s.end;
    }

    std::string joined = formula::tokens_to_text(*plain);
    auto rejoined = formula::tokenize(joined);
    if (!rejoined.ok() || !(*rejoined == *plain)) fail("tokens_to_text changed the tokens", text, joined);

    // A zero shift rewrites every token and must keep the token list.
    std::string formula_text = "=" + std::string(text);
    std::string shifted = formula::shift_formula(formula_text, 0, 0);
    auto again = formula::tokenize(std::string_view(shifted).substr(1));
    if (!again.ok()) fail("rewritten formula does not tokenize", text, shifted);
    if (!(*again == *plain)) fail("rewriting changed the tokens", text, shifted);
}

void check_tree(std::string_view text) {
    auto tree = formula::parse(text);
    if (!tree.ok()) {
        if (tree.message().empty()) fail("empty parse error", text);
        return;
    }
    std::string printed = tree->to_formula_text();
    auto back = formula::parse(printed);
    if (!back.ok()) fail("printed formula does not parse", text, printed + " :: " + back.message());
    if (!(*back == *tree)) fail("printed formula parses to another tree", text, printed);
    if (back->to_formula_text() != printed) fail("printing is not stable", text, printed);
    formula::Expr copy = *tree;
    if (!(copy == *tree)) fail("copy differs", text, printed);
}

void exercise_rewriters(std::string_view text, const std::uint8_t* data, std::size_t size) {
    std::int64_t a = size > 0 ? static_cast<std::int8_t>(data[0]) : 1;
    std::int64_t b = size > 1 ? static_cast<std::int8_t>(data[size - 1]) : -1;
    std::string f = "=" + std::string(text);
    (void)formula::references(text);
    (void)formula::shift_formula(f, a, b);
    (void)formula::shift_formula(f, INT64_MIN, INT64_MAX);
    (void)formula::move_formula_refs(f, 0, 0, static_cast<std::uint64_t>(a & 7), static_cast<std::uint64_t>(b & 7), a, b);
    (void)formula::adjust_formula_refs(f, static_cast<std::uint64_t>(a & 3));
    (void)formula::adjust_formula_refs_for_insert(f, static_cast<std::uint64_t>(b & 3));
}

void check_editor(std::string_view text) {
    std::string f = "=" + std::string(text);
    auto segments = formula::lsp::reference_colors(f);
    std::size_t end = 0;
    for (const auto& s : segments) {
        if (s.start != end || s.end <= s.start || s.end > f.size()) fail("segments do not tile the formula", text);
        end = s.end;
    }
    for (const auto& span : formula::lsp::reference_spans(text)) {
        if (span.start >= span.end || span.end > text.size() || span.row0 > span.row1 || span.col0 > span.col1) {
            fail("bad reference span", text);
        }
    }
    for (std::size_t cursor : {std::size_t{0}, text.size() / 2, text.size(), text.size() + 3}) {
        auto ctx = formula::lsp::call_context_at(text, cursor);
        if (ctx && (ctx->depth == 0 || ctx->arg_start > text.size())) fail("bad call context", text);
        (void)formula::lsp::accepts_reference_at(f, cursor);
        auto pos = lsp_util::offset_to_position(text, cursor);
        if (pos.character > text.size()) fail("bad position", text);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    check_tokens(text);
    check_tree(text);
    exercise_rewriters(text, data, size);
    check_editor(text);
    return 0;
}
