/*
 * Parses Markdown line by line into typed lines and builds a card element with one row for each of
 * them. doc_lines carries a single piece of state between lines, whether it is inside a fence, and
 * picks each line's kind from its first characters. doc_card runs that parser itself and styles
 * each row by kind, so a new kind needs a case in its switch.
 */
#include "platform/widgets/doc_text.h"

#include <utility>

namespace widgets {
namespace {

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

ui::Hsla hex(const char* text) {
    // A string that does not parse as a colour gives black.
    auto c = ui::parse_hex_color(text);
    return c ? c->to_hsla() : ui::black();
}

// The line without its emphasis and code markers.
std::string plain(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '`') continue;
        // Only a pair of stars is dropped; a lone one stays, so "a * b" is unchanged and "***x***"
        // becomes "*x*".
        if (s[i] == '*' && i + 1 < s.size() && s[i + 1] == '*') {
            ++i;
            continue;
        }
        out += s[i];
    }
    return out;
}

}  // namespace

std::vector<DocLine> doc_lines(std::string_view markdown) {
    std::vector<DocLine> out;
    bool in_code = false;
    auto gap = [&] {
        // Adds a gap only after a line that is not one, so leading blanks add nothing and a run of
        // blanks adds one.
        if (!out.empty() && out.back().kind != DocLine::Kind::Gap) out.push_back({DocLine::Kind::Gap, ""});
    };
    size_t pos = 0;
    // The test is <= so that the piece after a final newline is handled too: "a\n" yields "a" and
    // then an empty line, whose gap is removed at the end.
    while (pos <= markdown.size()) {
        size_t nl = markdown.find('\n', pos);
        if (nl == std::string_view::npos) nl = markdown.size();
        std::string_view raw = markdown.substr(pos, nl - pos);
        pos = nl + 1;
        if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
        const std::string_view line = trim(raw);
        if (line.starts_with("```")) {
            in_code = !in_code;
            continue;
        }
        if (in_code) {
            // Takes the untrimmed line, which keeps the indentation of code.
            out.push_back({DocLine::Kind::Code, std::string(raw)});
            continue;
        }
        if (line.empty()) {
            gap();
            continue;
        }
        if (line.starts_with("- ") || line.starts_with("* ")) {
            out.push_back({DocLine::Kind::Bullet, "• " + plain(trim(line.substr(2)))});
        } else if (line.starts_with("#")) {
            std::string_view rest = line;
            while (!rest.empty() && rest.front() == '#') rest.remove_prefix(1);
            out.push_back({DocLine::Kind::Heading, plain(trim(rest))});
        } else if (line.starts_with("**")) {
            out.push_back({DocLine::Kind::Heading, plain(line)});
        } else {
            out.push_back({DocLine::Kind::Text, plain(line)});
        }
    }
    if (!out.empty() && out.back().kind == DocLine::Kind::Gap) out.pop_back();
    return out;
}

ui::AnyElement doc_card(std::string id, std::string_view markdown, float font_size, const std::string& code_font) {
    ui::Div card = ui::div();
    card.id(std::move(id)).flex().flex_col().max_w(ui::px(420)).p(ui::px(6)).bg(ui::white()).border(1.0f)
        .border_color(hex("#c9ced6")).rounded(4.0f).occlude().text_size(ui::px(font_size));
    for (const DocLine& l : doc_lines(markdown)) {
        ui::Div row = ui::div();
        switch (l.kind) {
            case DocLine::Kind::Gap: row.h(ui::px(font_size * 0.5f)); break;
            case DocLine::Kind::Heading: row.font_weight(700).child(l.text); break;
            case DocLine::Kind::Code: row.font_family(code_font).bg(hex("#f6f8fa")).whitespace_nowrap().child(l.text); break;
            case DocLine::Kind::Bullet:
            case DocLine::Kind::Text: row.child(l.text); break;
        }
        card.child(std::move(row));
    }
    return std::move(card).into_any();
}

}  // namespace widgets
