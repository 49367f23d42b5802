// Editor support over the spanned token list.
#include "formula/lsp.h"

#include <algorithm>

#include "formula/tokenizer.h"
#include "sheetcore/ascii.h"

namespace formula::lsp {

namespace {

bool is_name(const Token& t) { return t.kind == TokenKind::Ident || t.kind == TokenKind::QuotedIdent; }

// The bounds check is part of the test, so callers can look several tokens ahead near the end of
// the list without checking its size first.
bool kind_at(const std::vector<SpannedToken>& ts, std::size_t i, TokenKind kind) {
    return i < ts.size() && ts[i].token.kind == kind;
}

// UTF-8 continuation bytes have the bit pattern 10xxxxxx.
bool is_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Unicode White_Space.
bool is_unicode_space(char32_t c) {
    // The range 0x09 to 0x0D covers tab through carriage return; 0xA0 is the no-break space.
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

// The character that ends just before byte offset end, and where it starts.
// A malformed sequence decodes as U+FFFD.
char32_t previous_character(std::string_view text, std::size_t end, std::size_t& start) {
    // The offset end must be at least 1, since end - 1 would wrap at 0. The scan then goes back
    // over continuation bytes, but never further than four bytes, the longest UTF-8 sequence.
    start = end - 1;
    std::size_t limit = end >= 4 ? end - 4 : 0;
    while (start > limit && is_continuation(static_cast<unsigned char>(text[start]))) --start;
    unsigned char lead = static_cast<unsigned char>(text[start]);
    std::size_t len = end - start;
    if (lead < 0x80) {
        // An ASCII byte followed by stray continuation bytes is not one character. Only the last
        // byte is taken as malformed, so the next call still sees the bytes before it.
        if (len != 1) {
            start = end - 1;
            return 0xFFFD;
        }
        return lead;
    }
    // A continuation byte found in the lead position gives 0, which can't equal len (at least 1)
    // and so ends up as U+FFFD.
    std::size_t want = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    if (want != len) {
        start = end - 1;
        return 0xFFFD;
    }
    // The mask keeps the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three, 0x07
    // for four. For E3 80 80 the lead gives 3, and two shifts by six bits make it 0x3000, the
    // ideographic space.
    char32_t c = lead & (0x7F >> want);
    for (std::size_t k = 1; k < len; ++k) c = (c << 6) | (static_cast<unsigned char>(text[start + k]) & 0x3F);
    return c;
}

}  // namespace

std::vector<ReferenceSpan> reference_spans(std::string_view text) {
    std::vector<ReferenceSpan> spans;
    auto tokens = tokenize_with_spans(text);
    if (!tokens) return spans;
    const std::vector<SpannedToken>& ts = *tokens;
    std::vector<std::size_t> args;  // argument index of each open call, outermost first
    std::uint32_t counter = 0;
    // Inside calls the slot is the argument index of the outermost call, outside them a running
    // counter. The two number independently: in SUM(A1,B1)+C1, A1 gets 0, B1 gets 1 and C1 gets 0.
    // Call it exactly once per reference, because it may advance the counter.
    auto slot = [&]() -> std::uint32_t {
        if (!args.empty()) return static_cast<std::uint32_t>(args.front());
        return counter++;
    };
    for (std::size_t i = 0; i < ts.size();) {
        const Token& t = ts[i].token;
        if (is_name(t) && kind_at(ts, i + 1, TokenKind::LParen)) {
            args.push_back(0);
            i += 2;
            continue;
        }
        if (is_name(t) && kind_at(ts, i + 1, TokenKind::Bang)) {
            // A reference into another sheet: not coloured, but it still
            // takes a slot outside calls.
            if (args.empty()) ++counter;
            i += 2;
            if (kind_at(ts, i, TokenKind::CellRef)) {
                ++i;
                if (kind_at(ts, i, TokenKind::Colon) && kind_at(ts, i + 1, TokenKind::CellRef)) i += 2;
            }
            continue;
        }
        switch (t.kind) {
            case TokenKind::CellRef: {
                if (kind_at(ts, i + 1, TokenKind::Colon) && kind_at(ts, i + 2, TokenKind::CellRef)) {
                    // The corners may be written in any order, so B3:A1 yields the same rectangle
                    // as A1:B3, while start and end still follow the text.
                    const Token& u = ts[i + 2].token;
                    spans.push_back(ReferenceSpan{ts[i].start, ts[i + 2].end, std::min(t.row, u.row),
                                                  std::min(t.col, u.col), std::max(t.row, u.row),
                                                  std::max(t.col, u.col), slot()});
                    i += 3;
                } else {
                    spans.push_back(ReferenceSpan{ts[i].start, ts[i].end, t.row, t.col, t.row, t.col, slot()});
                    i += 1;
                }
                continue;
            }
            case TokenKind::Comma:
                // Only the innermost call moves on, but slot() reads the outermost. In
                // SUM(A1,MAX(B1,C1)) the inner comma leaves SUM at argument 1, so B1 and C1 share
                // slot 1.
                if (!args.empty()) ++args.back();
                break;
            case TokenKind::RParen:
                if (!args.empty()) args.pop_back();
                break;
            default: break;
        }
        ++i;
    }
    return spans;
}

std::vector<HighlightSegment> reference_colors(std::string_view text) {
    std::vector<HighlightSegment> out;
    if (text.empty() || text.front() != '=') return out;
    out.push_back(HighlightSegment{HighlightKind::Equals, 0, 0, 1});
    std::string_view rest = text.substr(1);
    auto tokens = tokenize_with_spans(rest);
    if (!tokens) {
        if (!rest.empty()) out.push_back(HighlightSegment{HighlightKind::Tail, 0, 1, text.size()});
        return out;
    }
    const std::vector<SpannedToken>& ts = *tokens;
    // This tokenizes the same text a second time, so every span starts exactly at the start of a
    // token in ts. The matching below relies on that.
    std::vector<ReferenceSpan> spans = reference_spans(rest);
    std::size_t next_span = 0;
    std::size_t covered = 0;
    // Token offsets count from after the "=", segment offsets from the start of the whole text,
    // hence the + 1. For "=A1 + 2" the segments are 0-1, 1-3, 3-4, 4-5, 5-6 and 6-7.
    auto emit = [&](HighlightKind kind, std::uint32_t color, std::size_t start, std::size_t end) {
        out.push_back(HighlightSegment{kind, color, start + 1, end + 1});
    };
    for (std::size_t i = 0; i < ts.size(); ++i) {
        const SpannedToken& st = ts[i];
        // The ":" and second corner of a range were already emitted as part of its reference
        // segment.
        if (st.start < covered) continue;
        // Blanks between tokens get a segment of their own, which keeps the segments contiguous.
        if (st.start > covered) emit(HighlightKind::Plain, 0, covered, st.start);
        while (next_span < spans.size() && spans[next_span].start < st.start) ++next_span;
        if (next_span < spans.size() && spans[next_span].start == st.start) {
            const ReferenceSpan& span = spans[next_span];
            emit(HighlightKind::Reference, span.color, span.start, span.end);
            covered = span.end;
            continue;
        }
        HighlightKind kind = HighlightKind::Plain;
        switch (st.token.kind) {
            case TokenKind::Number:
            case TokenKind::Str:
            case TokenKind::QuotedIdent: kind = HighlightKind::Literal; break;
            case TokenKind::Ident:
                kind = kind_at(ts, i + 1, TokenKind::LParen) ? HighlightKind::Function : HighlightKind::Plain;
                break;
            // A cell without a span of its own, such as the A1 of Sheet2!A1, is still shown as a
            // reference, with colour 0.
            case TokenKind::CellRef: kind = HighlightKind::Reference; break;
            default: break;
        }
        emit(kind, 0, st.start, st.end);
        covered = st.end;
    }
    if (!ts.empty() && covered < rest.size()) emit(HighlightKind::Tail, 0, covered, rest.size());
    return out;
}

std::optional<CallContext> call_context_at(std::string_view text, std::size_t cursor) {
    auto tokens = tokenize_with_spans(text);
    if (!tokens) return std::nullopt;
    const std::vector<SpannedToken>& ts = *tokens;
    struct Open {
        std::string name;
        std::size_t arg = 0;
        std::size_t last_end = 0;  // end of the last "(" or "," of this call
    };
    std::vector<Open> open;
    // A token counts once it starts at or before the cursor. In SUM(1,2) a cursor of 4 gives
    // argument 0 with arg_start 4, and a cursor of 6 gives argument 1 with arg_start 6.
    for (std::size_t i = 0; i < ts.size() && ts[i].start <= cursor;) {
        const Token& t = ts[i].token;
        // The "(" must be reached too; while the cursor is still in the name, the call is not
        // open.
        if (t.kind == TokenKind::Ident && kind_at(ts, i + 1, TokenKind::LParen) && ts[i + 1].start <= cursor) {
            open.push_back(Open{sheetcore::ascii_uppercase(t.text), 0, ts[i + 1].end});
            i += 2;
            continue;
        }
        if (t.kind == TokenKind::Comma && !open.empty()) {
            ++open.back().arg;
            open.back().last_end = ts[i].end;
        } else if (t.kind == TokenKind::RParen && !open.empty()) {
            open.pop_back();
        }
        ++i;
    }
    if (open.empty()) return std::nullopt;
    // With the cursor at the end of SUM(A1,MAX(B1 this reports SUM, argument 1, arg_start 7 and
    // depth 2.
    const Open& outer = open.front();
    return CallContext{outer.last_end, text.size(), outer.name, outer.arg, open.size()};
}

bool accepts_reference_at(std::string_view text, std::size_t cursor) {
    if (text.empty() || cursor == 0 || text.front() != '=') return false;
    // A cursor past the end counts as the end, and one inside a multi-byte character moves back to
    // the start of that character.
    cursor = std::min(cursor, text.size());
    while (cursor > 0 && cursor < text.size() && is_continuation(static_cast<unsigned char>(text[cursor]))) --cursor;
    // Blanks are skipped backwards and the first other character decides: "=SUM(A1, " gives true
    // for the comma, "=A1 " false for the digit. Working on characters rather than tokens lets
    // this answer for text that does not tokenize.
    while (cursor > 0) {
        std::size_t start = 0;
        char32_t c = previous_character(text, cursor, start);
        if (!is_unicode_space(c)) {
            switch (c) {
                case '%':
                case '&':
                case '(':
                case '*':
                case '+':
                case ',':
                case ';':  // the argument separator a comma stands for
                case '-':
                case '/':
                case '<':
                case '=':
                case '>':
                case '^': return true;
                default: return false;
            }
        }
        cursor = start;
    }
    return false;
}

}  // namespace formula::lsp
