/*
 * Carries a sheet rename through the defined names, rewriting each formula's references and then
 * using the scope lookup's sheet name to pick the names to move and its "!" offset to cut off the
 * old prefix.
 */
#include "projectdef/model/defined_names.h"

#include "formula/references.h"
#include "formula/tokenizer.h"

#include <algorithm>

namespace projectdef {

namespace {

// Folds only A to Z, so other bytes must match exactly; the size test comes first because
// std::equal reads b for a's length.
bool same_sheet_name(std::string_view a, std::string_view b) {
    const auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return fold(x) == fold(y); });
}

}  // namespace

std::optional<std::pair<std::string, std::size_t>> defined_name_scope(std::string_view name) {
    if (!name.empty() && name.front() == '\'') {
        auto tokens = formula::tokenize_with_spans(name);
        if (tokens && tokens->size() >= 2 && (*tokens)[0].token.is(formula::TokenKind::QuotedIdent) &&
            (*tokens)[1].token.is(formula::TokenKind::Bang))
            return std::pair{std::move((*tokens)[0].token.text), (*tokens)[1].start};
    }
    // Also reached by a name that opens with a quote but does not read as a quoted sheet followed
    // by "!".
    const std::size_t bang = name.find('!');
    if (bang == std::string_view::npos) return std::nullopt;
    return std::pair{std::string(name.substr(0, bang)), bang};
}

void rename_sheet_in_defined_names(std::vector<DefinedName>& names, std::string_view from, std::string_view to) {
    for (DefinedName& d : names) {
        const bool bare = d.formula.empty() || d.formula.front() != '=';
        std::string after = formula::rename_sheet_refs(bare ? "=" + d.formula : d.formula, from, to);
        if (bare) after.erase(0, 1);
        d.formula = std::move(after);
        const auto scope = defined_name_scope(d.name);
        // The formula is already stored, so names without this scope still get their references
        // renamed.
        if (!scope || !same_sheet_name(scope->first, from)) continue;
        // A new name holding a "!" is quoted, so that its own does not end
        // the scope.
        const bool quote = to.find('!') != std::string_view::npos;
        // The kept tail starts at the "!" itself: "Sheet1!Rate" has offset 6, so renaming Sheet1
        // to Data joins "Data" and "!Rate".
        d.name = (quote ? formula::sheet_ref_name(to) : std::string(to)) + d.name.substr(scope->second);
    }
}

}  // namespace projectdef
