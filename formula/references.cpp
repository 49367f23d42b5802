// Reference listing and reference rewriting over the token list.
#include "formula/references.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "formula/tokenizer.h"
#include "platform/core/ascii.h"

namespace formula {

namespace {

constexpr std::uint64_t kLastRow = std::numeric_limits<std::uint64_t>::max();
// The largest row or column index a reference can name and read back: row
// numbers and column letters are read as 64-bit values of index + 1.
constexpr std::uint64_t kMaxIndex = std::numeric_limits<std::uint64_t>::max() - 1;

bool references_is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

std::optional<std::uint64_t> column_of(const Token& t) {
    if (t.kind != TokenKind::Ident || t.text.empty()) return std::nullopt;
    for (char c : t.text) {
        if (!references_is_letter(c)) return std::nullopt;
    }
    auto col = column_letters_to_index(t.text);
    if (!col) return std::nullopt;
    return *col;
}

FormulaRef cell_ref(std::optional<std::string> sheet, const Token& t) {
    return FormulaRef{std::move(sheet), t.row, t.col, t.row, t.col};
}

FormulaRef range_ref(std::optional<std::string> sheet, const Token& a, const Token& b) {
    return FormulaRef{std::move(sheet), std::min(a.row, b.row), std::min(a.col, b.col),
                      std::max(a.row, b.row), std::max(a.col, b.col)};
}

// index + delta, or none when it leaves 0..kMaxIndex.
std::optional<std::uint64_t> offset(std::uint64_t index, std::int64_t delta) {
    __int128 v = static_cast<__int128>(index) + delta;
    if (v < 0 || v > static_cast<__int128>(kMaxIndex)) return std::nullopt;
    return static_cast<std::uint64_t>(v);
}

// Builds the rewritten text: tokens_to_text, with "#REF!" in place of the
// references that fall off the sheet.
class Emitter {
public:
    Emitter() { out_.push_back('='); }

    void token(const Token& t) {
        std::size_t before = out_.size();
        append_token_text(scratch_, t);
        separate(t.kind, scratch_.front());
        out_ += scratch_;
        scratch_.clear();
        note(t.kind, before);
    }

    void ref_error() {
        separate(TokenKind::Bang, '#');
        std::size_t before = out_.size();
        out_ += "#REF!";
        note(TokenKind::Bang, before);
    }

    std::string take() { return std::move(out_); }

private:
    void separate(TokenKind next, char first) {
        if (!has_prev_) return;
        if (needs_blank_between(prev_kind_, prev_last_, next, first)) out_.push_back(' ');
    }

    void note(TokenKind kind, std::size_t before) {
        has_prev_ = out_.size() > before;
        prev_kind_ = kind;
        prev_last_ = has_prev_ ? out_.back() : '\0';
    }

    std::string out_;
    std::string scratch_;
    bool has_prev_ = false;
    TokenKind prev_kind_ = TokenKind::Comma;
    char prev_last_ = '\0';
};

// The tokens of a formula body; none when it does not tokenize. Error
// literals left by deleted references come back as Ident tokens written
// as they are.
std::optional<std::vector<Token>> tokenize_for_rewrite(std::string_view text) {
    auto tokens = tokenize(text);
    if (!tokens) return std::nullopt;
    return std::move(*tokens);
}

// The common frame: "=" required, tokenize the rest, write every token,
// letting cell(tokens, i, qualified, emitter) handle each CellRef; it returns
// how many tokens it consumed. qualified is true for a reference into
// another sheet (Sheet2!A1, both corners of Sheet2!A1:B2).
template <class F>
std::string rewrite(std::string_view text, F&& cell) {
    if (text.empty() || text.front() != '=') return std::string(text);
    auto tokens = tokenize_for_rewrite(text.substr(1));
    if (!tokens) return std::string(text);
    const std::vector<Token>& ts = *tokens;
    Emitter out;
    bool previous_qualified = false;  // the last CellRef written was qualified
    for (std::size_t i = 0; i < ts.size();) {
        if (ts[i].kind == TokenKind::CellRef) {
            bool after_sheet = i >= 2 && ts[i - 1].kind == TokenKind::Bang &&
                               (ts[i - 2].kind == TokenKind::Ident || ts[i - 2].kind == TokenKind::QuotedIdent);
            bool second_corner = i >= 2 && ts[i - 1].kind == TokenKind::Colon &&
                                 ts[i - 2].kind == TokenKind::CellRef && previous_qualified;
            bool qualified = after_sheet || second_corner;
            std::size_t used = cell(ts, i, qualified, out);
            previous_qualified = qualified;
            i += used;
        } else {
            out.token(ts[i]);
            ++i;
        }
    }
    return out.take();
}

// Writes the tokens [i, i + n) unchanged; returns n.
std::size_t emit_unchanged(Emitter& out, const std::vector<Token>& ts, std::size_t i, std::size_t n) {
    for (std::size_t k = 0; k < n; ++k) out.token(ts[i + k]);
    return n;
}

// Writes t moved to (row, col), or "#REF!" when either is none.
void emit_moved(Emitter& out, const Token& t, std::optional<std::uint64_t> row, std::optional<std::uint64_t> col) {
    if (!row || !col) {
        out.ref_error();
        return;
    }
    Token moved = t;
    moved.row = *row;
    moved.col = *col;
    out.token(moved);
}

// The column of a whole-column reference "X:X" starting at token i, if one
// stands there.
std::optional<std::uint64_t> whole_column_at(const std::vector<Token>& ts, std::size_t i) {
    if (i + 2 >= ts.size() || ts[i].kind != TokenKind::Ident || ts[i + 1].kind != TokenKind::Colon) return std::nullopt;
    auto first = column_of(ts[i]);
    auto second = column_of(ts[i + 2]);
    if (!first || !second || *first != *second) return std::nullopt;
    return first;
}

// Whether the own-sheet reference of tokens [begin, end) is the whole first
// argument of a function that reads only where it points, never the cell's
// value: ROW, COLUMN, ROWS and COLUMNS look at its shape, and OFFSET starts
// from it and reads the cell it lands on instead.
// ROWS of a whole column is the sheet's row count, which grows with what is
// typed into it: that reference stays.
bool references_position_only(const std::vector<Token>& ts, std::size_t begin, std::size_t end, bool whole_column) {
    if (begin < 2 || end >= ts.size()) return false;
    if (ts[begin - 1].kind != TokenKind::LParen || ts[begin - 2].kind != TokenKind::Ident) return false;
    if (ts[end].kind != TokenKind::RParen && ts[end].kind != TokenKind::Comma) return false;
    // A name after a sheet (Sheet1!ROW) names no function.
    if (begin >= 3 && ts[begin - 3].kind == TokenKind::Bang) return false;
    const std::string name = platform::ascii_uppercase(ts[begin - 2].text);
    if (name == "ROWS") return !whole_column;
    return name == "ROW" || name == "COLUMN" || name == "COLUMNS" || name == "OFFSET";
}

// The references of a formula's tokens; with `values_only`, without those
// whose value no call reads (references_position_only).
std::vector<FormulaRef> references_scan(std::string_view text, bool values_only) {
    std::vector<FormulaRef> refs;
    auto tokens = tokenize(text);
    if (!tokens) return refs;
    const std::vector<Token>& ts = *tokens;
    const std::size_t n = ts.size();
    auto kind_at = [&](std::size_t i) { return i < n ? ts[i].kind : TokenKind::Number; };
    auto is = [&](std::size_t i, TokenKind k) { return i < n && ts[i].kind == k; };
    auto own = [&](FormulaRef ref, std::size_t begin, std::size_t end) {
        const bool whole_column = ref.row1 == kLastRow;
        if (!values_only || !references_position_only(ts, begin, end, whole_column)) refs.push_back(std::move(ref));
    };
    for (std::size_t i = 0; i < n;) {
        const Token& t = ts[i];
        switch (t.kind) {
            case TokenKind::CellRef:
                if (is(i + 1, TokenKind::Colon) && is(i + 2, TokenKind::CellRef)) {
                    own(range_ref(std::nullopt, t, ts[i + 2]), i, i + 3);
                    i += 3;
                } else {
                    own(cell_ref(std::nullopt, t), i, i + 1);
                    i += 1;
                }
                break;
            case TokenKind::Ident:
            case TokenKind::QuotedIdent: {
                bool quoted = t.kind == TokenKind::QuotedIdent;
                TokenKind sep = kind_at(i + 1);
                bool qualified = is(i + 1, TokenKind::Bang) || (quoted && is(i + 1, TokenKind::Colon));
                if (qualified) {
                    if (is(i + 2, TokenKind::CellRef)) {
                        if (is(i + 3, TokenKind::Colon) && is(i + 4, TokenKind::CellRef)) {
                            refs.push_back(range_ref(t.text, ts[i + 2], ts[i + 4]));
                            i += 5;
                        } else {
                            refs.push_back(cell_ref(t.text, ts[i + 2]));
                            i += 3;
                        }
                    } else if (auto col = whole_column_at(ts, i + 2)) {
                        refs.push_back(FormulaRef{t.text, 0, *col, kLastRow, *col});
                        i += 5;
                    } else {
                        i += 2;
                    }
                    break;
                }
                if (!quoted && sep == TokenKind::Colon) {
                    if (auto col = whole_column_at(ts, i)) {
                        own(FormulaRef{std::nullopt, 0, *col, kLastRow, *col}, i, i + 3);
                        i += 3;
                        break;
                    }
                }
                i += 1;
                break;
            }
            default: i += 1; break;
        }
    }
    return refs;
}

}  // namespace

std::vector<FormulaRef> references(std::string_view text) { return references_scan(text, false); }

std::vector<FormulaRef> value_references(std::string_view text) { return references_scan(text, true); }

std::string shift_formula(std::string_view text, std::int64_t row_delta, std::int64_t col_delta) {
    // Fill and paste move references into other sheets too.
    return rewrite(text, [&](const std::vector<Token>& ts, std::size_t i, bool, Emitter& out) -> std::size_t {
        const Token& t = ts[i];
        emit_moved(out, t, t.row_abs ? std::optional(t.row) : offset(t.row, row_delta),
                   t.col_abs ? std::optional(t.col) : offset(t.col, col_delta));
        return 1;
    });
}

std::string shift_formula_in_rows(std::string_view text, std::int64_t row_delta, std::uint64_t first_row,
                                  std::uint64_t last_row, std::uint64_t end_row) {
    auto kept = [&](std::uint64_t row) { return row < first_row || (row > last_row && row < end_row); };
    return rewrite(text, [&](const std::vector<Token>& ts, std::size_t i, bool qualified, Emitter& out) -> std::size_t {
        const Token& t = ts[i];
        const bool stays = t.row_abs || (!qualified && kept(t.row));
        emit_moved(out, t, stays ? std::optional(t.row) : offset(t.row, row_delta), std::optional(t.col));
        return 1;
    });
}

std::string move_formula_refs(std::string_view text, std::uint64_t row0, std::uint64_t col0,
                              std::uint64_t row1, std::uint64_t col1, std::int64_t row_delta,
                              std::int64_t col_delta) {
    auto inside = [&](const Token& t) { return row0 <= t.row && t.row <= row1 && col0 <= t.col && t.col <= col1; };
    // The block lies on the formula's own sheet: references into other
    // sheets do not point into it.
    return rewrite(text, [&](const std::vector<Token>& ts, std::size_t i, bool qualified, Emitter& out) -> std::size_t {
        const Token& t = ts[i];
        bool range = i + 2 < ts.size() && ts[i + 1].kind == TokenKind::Colon && ts[i + 2].kind == TokenKind::CellRef;
        if (qualified) return emit_unchanged(out, ts, i, range ? 3 : 1);
        if (range) {
            const Token& u = ts[i + 2];
            if (inside(t) && inside(u)) {
                auto r0 = offset(t.row, row_delta);
                auto c0 = offset(t.col, col_delta);
                auto r1 = offset(u.row, row_delta);
                auto c1 = offset(u.col, col_delta);
                if (r0 && c0 && r1 && c1) {
                    emit_moved(out, t, r0, c0);
                    out.token(ts[i + 1]);
                    emit_moved(out, u, r1, c1);
                } else {
                    out.ref_error();
                }
            } else {
                out.token(t);
                out.token(ts[i + 1]);
                out.token(u);
            }
            return 3;
        }
        if (inside(t)) {
            emit_moved(out, t, offset(t.row, row_delta), offset(t.col, col_delta));
        } else {
            out.token(t);
        }
        return 1;
    });
}

std::optional<std::uint64_t> AxisEdit::map(std::uint64_t i) const {
    if (insert) {
        // Insert points at or below i, each as often as it is listed.
        auto at_or_below = std::upper_bound(indexes.begin(), indexes.end(), i);
        return offset(i, static_cast<std::int64_t>(at_or_below - indexes.begin()));
    }
    auto below = std::lower_bound(indexes.begin(), indexes.end(), i);
    auto count = static_cast<std::uint64_t>(below - indexes.begin());
    if (below != indexes.end() && *below == i) return std::nullopt;
    return i - count;
}

namespace {

std::string column_letters(std::uint64_t col) {
    std::string out;
    std::uint64_t n = col + 1;
    while (n > 0) {
        out.insert(out.begin(), static_cast<char>('A' + (n - 1) % 26));
        n = (n - 1) / 26;
    }
    return out;
}

bool same_sheet_name(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

}  // namespace

namespace {

// The structural rewrite; `moved` tells whether a reference of the formula
// moved or went (the rest of the text is written again from its tokens
// either way).
std::string rewrite_axis(std::string_view text, const AxisEdit& edit, std::optional<std::string_view> sheet,
                         bool& moved_any) {
    moved_any = false;
    if (text.empty() || text.front() != '=') return std::string(text);
    auto tokens = tokenize_for_rewrite(text.substr(1));
    if (!tokens) return std::string(text);
    const std::vector<Token>& ts = *tokens;
    Emitter out;
    // The sheet that qualifies the token at i, when one does (Sheet2!A1,
    // 'My Data'!B:B); the second corner of a range takes its first's.
    auto qualifier_before = [&](std::size_t i) -> std::optional<std::string_view> {
        if (i >= 2 && ts[i - 1].kind == TokenKind::Bang &&
            (ts[i - 2].kind == TokenKind::Ident || ts[i - 2].kind == TokenKind::QuotedIdent))
            return std::string_view(ts[i - 2].text);
        return std::nullopt;
    };
    auto follows = [&](const std::optional<std::string_view>& qualifier) {
        if (!sheet) return !qualifier.has_value();
        return qualifier.has_value() && same_sheet_name(*qualifier, *sheet);
    };
    std::optional<std::string_view> previous_qualifier;
    for (std::size_t i = 0; i < ts.size();) {
        const Token& t = ts[i];
        if (t.kind == TokenKind::CellRef) {
            std::optional<std::string_view> qualifier = qualifier_before(i);
            bool second_corner =
                i >= 2 && ts[i - 1].kind == TokenKind::Colon && ts[i - 2].kind == TokenKind::CellRef;
            if (second_corner && !qualifier) qualifier = previous_qualifier;
            if (follows(qualifier)) {
                std::uint64_t index = edit.rows ? t.row : t.col;
                auto moved = edit.map(index);
                if (!moved || *moved != index) moved_any = true;
                if (!moved) {
                    out.ref_error();
                } else {
                    emit_moved(out, t, edit.rows ? *moved : t.row, edit.rows ? t.col : *moved);
                }
            } else {
                out.token(t);
            }
            previous_qualifier = qualifier;
            ++i;
            continue;
        }
        if (!edit.rows && t.kind == TokenKind::Ident) {
            if (auto col = whole_column_at(ts, i)) {
                if (follows(qualifier_before(i))) {
                    auto moved = edit.map(*col);
                    if (!moved || *moved != *col) moved_any = true;
                    if (!moved) {
                        out.ref_error();
                        out.token(ts[i + 1]);
                        out.ref_error();
                    } else {
                        Token letters = Token::make_ident(column_letters(*moved));
                        out.token(letters);
                        out.token(ts[i + 1]);
                        out.token(letters);
                    }
                } else {
                    emit_unchanged(out, ts, i, 3);
                }
                i += 3;
                continue;
            }
        }
        out.token(t);
        ++i;
    }
    return out.take();
}

}  // namespace

std::string rewrite_for_axis_edit(std::string_view text, const AxisEdit& edit, std::optional<std::string_view> sheet) {
    bool moved = false;
    return rewrite_axis(text, edit, sheet, moved);
}

std::optional<std::string> moved_by_axis_edit(std::string_view text, const AxisEdit& edit,
                                              std::optional<std::string_view> sheet) {
    if (text.empty()) return std::nullopt;
    const bool bare = text.front() != '=';
    const std::string as_formula = bare ? "=" + std::string(text) : std::string(text);
    bool any = false;
    std::string moved = rewrite_axis(as_formula, edit, sheet, any);
    if (!any) return std::nullopt;
    if (bare) moved.erase(0, 1);
    return moved;
}

std::string sheet_ref_name(std::string_view name) {
    const std::string probe = std::string(name) + "!A1";
    if (auto tokens = tokenize(probe); tokens && tokens->size() == 3) {
        const std::vector<Token>& ts = *tokens;
        if (ts[0].kind == TokenKind::Ident && ts[0].text == name && ts[1].kind == TokenKind::Bang &&
            ts[2].kind == TokenKind::CellRef && ts[2].row == 0 && ts[2].col == 0)
            return std::string(name);
    }
    return token_to_text(Token::make_quoted_ident(std::string(name)));
}

std::string rename_sheet_refs(std::string_view text, std::string_view from, std::string_view to) {
    if (text.empty() || text.front() != '=') return std::string(text);
    const std::string_view body = text.substr(1);
    // Every qualifier form holds one of these: most formulas are passed
    // over without tokenizing.
    if (body.find_first_of("!'") == std::string_view::npos) return std::string(text);
    auto tokens = tokenize_with_spans(body);
    if (!tokens) return std::string(text);
    const std::vector<SpannedToken>& ts = *tokens;
    std::string out = "=";
    std::size_t copied = 0;
    bool renamed = false;
    for (std::size_t i = 0; i + 1 < ts.size(); ++i) {
        const Token& t = ts[i].token;
        const TokenKind next = ts[i + 1].token.kind;
        const bool quoted = t.kind == TokenKind::QuotedIdent;
        // The qualifier forms the reference scan reads: Name!A1, 'Name'!A1
        // and 'Name':A1.
        const bool qualifier = (t.kind == TokenKind::Ident || quoted) &&
                               (next == TokenKind::Bang || (quoted && next == TokenKind::Colon));
        if (!qualifier || !same_sheet_name(t.text, from)) continue;
        out.append(body.substr(copied, ts[i].start - copied));
        if (next == TokenKind::Bang) {
            out += sheet_ref_name(to);
        } else {
            out += token_to_text(Token::make_quoted_ident(std::string(to)));
        }
        copied = ts[i].end;
        renamed = true;
    }
    if (!renamed) return std::string(text);
    out.append(body.substr(copied));
    return out;
}

std::string adjust_formula_refs(std::string_view text, std::uint64_t col) {
    return rewrite_for_axis_edit(text, AxisEdit{false, false, {col}});
}

std::string adjust_formula_refs_for_insert(std::string_view text, std::uint64_t col) {
    return rewrite_for_axis_edit(text, AxisEdit{false, true, {col}});
}

}  // namespace formula
