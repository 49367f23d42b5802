#include "typst-doc/ide/syntax.h"

#include <algorithm>

#include "platform/core/utf8.h"

namespace typst_doc::ide {

namespace {

constexpr std::string_view kKeywords[] = {"let",    "set",   "show",     "context", "if",   "else",  "for",
                                          "in",     "while", "break",    "continue", "return", "import",
                                          "include", "none", "auto",     "true",    "false", "not",   "and",
                                          "or",     "as"};

// Keywords that begin a statement running to the end of the line after #.
bool starts_statement(std::string_view w) {
    return w == "let" || w == "set" || w == "show" || w == "import" || w == "include" || w == "if" || w == "for" ||
           w == "while" || w == "return" || w == "context";
}

bool ascii_alpha(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool ascii_digit(unsigned char c) { return c >= '0' && c <= '9'; }
// Non-ASCII bytes count as letters: names in any script lex as one word.
bool ident_start(unsigned char c) { return ascii_alpha(c) || c == '_' || c >= 0x80; }
bool ident_continue(unsigned char c) { return ident_start(c) || ascii_digit(c) || c == '-'; }
bool space(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The lexer proper: one leaf per call, from a position and a mode stack.
class Lexer {
public:
    Lexer(std::string_view text, size_t pos, std::vector<Mode> modes)
        : t_(text), pos_(pos), modes_(std::move(modes)) {
        if (modes_.empty()) modes_.push_back(Mode::Markup);
    }

    bool done() const { return pos_ >= t_.size(); }
    size_t pos() const { return pos_; }
    const std::vector<Mode>& modes() const { return modes_; }

    // The next leaf; the mode changes it causes apply from the next leaf on.
    Leaf next() {
        for (;;) {
            const std::vector<Mode> at = modes_;
            const size_t start = pos_;
            LeafKind kind = LeafKind::Text;
            if (!step(kind)) continue;  // a mode ended without reading a byte
            return Leaf{start, pos_, kind, at};
        }
    }

private:
    Mode top() const { return modes_.back(); }
    unsigned char at(size_t i) const { return i < t_.size() ? static_cast<unsigned char>(t_[i]) : 0; }
    bool line_start() const {
        size_t i = pos_;
        while (i > 0 && (t_[i - 1] == ' ' || t_[i - 1] == '\t')) --i;
        return i == 0 || t_[i - 1] == '\n';
    }
    void pop() {
        if (modes_.size() > 1) modes_.pop_back();
    }

    void read_ident() {
        while (pos_ < t_.size() && ident_continue(at(pos_))) ++pos_;
    }
    bool read_comment() {
        if (at(pos_) == '/' && at(pos_ + 1) == '/') {
            while (pos_ < t_.size() && t_[pos_] != '\n') ++pos_;
            return true;
        }
        if (at(pos_) == '/' && at(pos_ + 1) == '*') {
            const size_t close = t_.find("*/", pos_ + 2);
            pos_ = close == std::string_view::npos ? t_.size() : close + 2;
            return true;
        }
        return false;
    }
    void read_string() {
        ++pos_;
        while (pos_ < t_.size()) {
            const char c = t_[pos_++];
            if (c == '\\' && pos_ < t_.size()) ++pos_;
            else if (c == '"') return;
        }
    }
    void read_raw() {
        size_t n = 0;
        while (at(pos_ + n) == '`') ++n;
        const std::string fence(n >= 3 ? n : 1, '`');
        if (n == 2) {  // an empty raw ``
            pos_ += 2;
            return;
        }
        const size_t close = t_.find(fence, pos_ + fence.size());
        pos_ = close == std::string_view::npos ? t_.size() : close + fence.size();
    }

    // Reads one leaf in the current mode; false when only the mode changed.
    bool step(LeafKind& kind) {
        switch (top()) {
            case Mode::Markup: return markup(kind);
            case Mode::Math: return math(kind);
            case Mode::Embedded:
            case Mode::EmbeddedPost: return embedded(kind);
            case Mode::Code:
            case Mode::Args:
            case Mode::Statement: return code(kind);
        }
        return false;
    }

    // After `#` (markup or math): an expression, or a statement to the
    // line's end.
    void after_hash() {
        const unsigned char c = at(pos_);
        if (ident_start(c)) {
            size_t e = pos_;
            while (e < t_.size() && ident_continue(at(e))) ++e;
            const std::string_view w = t_.substr(pos_, e - pos_);
            modes_.push_back(starts_statement(w) ? Mode::Statement : Mode::Embedded);
        } else if (c == '(' || c == '{' || c == '[' || c == '"') {
            modes_.push_back(Mode::Embedded);
        }
    }

    bool markup(LeafKind& kind) {
        const unsigned char c = at(pos_);
        const bool in_content = modes_.size() > 1;
        if (space(c)) {
            while (pos_ < t_.size() && space(at(pos_))) ++pos_;
            kind = LeafKind::Space;
            return true;
        }
        if (read_comment()) {
            kind = LeafKind::Comment;
            return true;
        }
        switch (c) {
            case '#':
                ++pos_;
                kind = LeafKind::Hash;
                after_hash();
                return true;
            case ']':
                ++pos_;
                kind = in_content ? LeafKind::Punct : LeafKind::Text;
                if (in_content) pop();
                return true;
            case '$':
                ++pos_;
                kind = LeafKind::Dollar;
                modes_.push_back(Mode::Math);
                return true;
            case '`':
                read_raw();
                kind = LeafKind::Raw;
                return true;
            case '\\':
                pos_ += pos_ + 1 < t_.size() ? 2 : 1;
                kind = LeafKind::Escape;
                return true;
            case '@':
                ++pos_;
                while (pos_ < t_.size() && (ident_continue(at(pos_)) || at(pos_) == ':' || at(pos_) == '.')) ++pos_;
                if (pos_ > 0 && t_[pos_ - 1] == '.') --pos_;
                kind = pos_ > 0 && t_[pos_ - 1] != '@' ? LeafKind::Ref : LeafKind::Text;
                return true;
            case '<': {
                size_t e = pos_ + 1;
                while (e < t_.size() && (ident_continue(at(e)) || at(e) == ':' || at(e) == '.')) ++e;
                if (e > pos_ + 1 && at(e) == '>') {
                    pos_ = e + 1;
                    kind = LeafKind::Label;
                } else {
                    ++pos_;
                    kind = LeafKind::Text;
                }
                return true;
            }
            case '*':
            case '_':
                ++pos_;
                kind = LeafKind::Markup;
                return true;
            default: break;
        }
        if (line_start() && (c == '=' || ((c == '-' || c == '+') && space(at(pos_ + 1))))) {
            while (c == '=' && at(pos_) == '=') ++pos_;
            if (c != '=') ++pos_;
            kind = LeafKind::Markup;
            return true;
        }
        // A run of ordinary text.
        ++pos_;
        while (pos_ < t_.size()) {
            const unsigned char d = at(pos_);
            if (space(d) || d == '#' || d == '$' || d == '`' || d == '\\' || d == '@' || d == '<' || d == '*' ||
                d == '_' || d == ']' || (d == '/' && (at(pos_ + 1) == '/' || at(pos_ + 1) == '*')))
                break;
            ++pos_;
        }
        kind = LeafKind::Text;
        return true;
    }

    bool math(LeafKind& kind) {
        const unsigned char c = at(pos_);
        if (c == '$') {
            ++pos_;
            kind = LeafKind::Dollar;
            pop();
            return true;
        }
        if (space(c)) {
            while (pos_ < t_.size() && space(at(pos_))) ++pos_;
            kind = LeafKind::Space;
            return true;
        }
        if (read_comment()) {
            kind = LeafKind::Comment;
            return true;
        }
        if (c == '#') {
            ++pos_;
            kind = LeafKind::Hash;
            after_hash();
            return true;
        }
        if (c == '"') {
            read_string();
            kind = LeafKind::Str;
            return true;
        }
        if (ascii_alpha(c) || c >= 0x80) {
            while (pos_ < t_.size() && (ascii_alpha(at(pos_)) || at(pos_) >= 0x80 || ascii_digit(at(pos_)))) ++pos_;
        } else {
            ++pos_;
        }
        kind = LeafKind::Math;
        return true;
    }

    // One expression after #: an atom, then fields, calls and content.
    bool embedded(LeafKind& kind) {
        const unsigned char c = at(pos_);
        if (top() == Mode::EmbeddedPost) {
            if (c == '.' && ident_start(at(pos_ + 1))) {
                ++pos_;
                kind = LeafKind::Punct;
                modes_.back() = Mode::Embedded;
                return true;
            }
            if (c == '(' || c == '[') {
                ++pos_;
                kind = LeafKind::Punct;
                modes_.push_back(c == '(' ? Mode::Args : Mode::Markup);
                return true;
            }
            pop();
            return false;
        }
        if (ident_start(c)) {
            const size_t s = pos_;
            read_ident();
            kind = is_typst_keyword(t_.substr(s, pos_ - s)) ? LeafKind::Keyword : LeafKind::Ident;
            modes_.back() = Mode::EmbeddedPost;
            return true;
        }
        if (c == '"') {
            read_string();
            kind = LeafKind::Str;
            modes_.back() = Mode::EmbeddedPost;
            return true;
        }
        if (c == '(' || c == '{' || c == '[') {
            ++pos_;
            kind = LeafKind::Punct;
            modes_.back() = Mode::EmbeddedPost;
            modes_.push_back(c == '(' ? Mode::Args : c == '{' ? Mode::Code : Mode::Markup);
            return true;
        }
        pop();
        return false;
    }

    bool code(LeafKind& kind) {
        const unsigned char c = at(pos_);
        if (top() == Mode::Statement && (c == '\n' || c == ';')) {
            pop();
            if (c == ';') {
                ++pos_;
                kind = LeafKind::Punct;
                return true;
            }
            return false;
        }
        if (space(c)) {
            while (pos_ < t_.size() && space(at(pos_)) && !(top() == Mode::Statement && at(pos_) == '\n')) ++pos_;
            kind = LeafKind::Space;
            return true;
        }
        if (read_comment()) {
            kind = LeafKind::Comment;
            return true;
        }
        if (ident_start(c)) {
            const size_t s = pos_;
            read_ident();
            kind = is_typst_keyword(t_.substr(s, pos_ - s)) ? LeafKind::Keyword : LeafKind::Ident;
            return true;
        }
        if (ascii_digit(c)) {
            while (pos_ < t_.size() && (ascii_digit(at(pos_)) || at(pos_) == '.' || ascii_alpha(at(pos_)) || at(pos_) == '%'))
                ++pos_;
            kind = LeafKind::Num;
            return true;
        }
        kind = LeafKind::Punct;
        switch (c) {
            case '"':
                read_string();
                kind = LeafKind::Str;
                return true;
            case '(': modes_.push_back(Mode::Args); break;
            case '{': modes_.push_back(Mode::Code); break;
            case '[': modes_.push_back(Mode::Markup); break;
            case '$':
                modes_.push_back(Mode::Math);
                kind = LeafKind::Dollar;
                break;
            case ')':
            case '}':
                if ((c == ')' && top() == Mode::Args) || (c == '}' && top() == Mode::Code)) pop();
                break;
            default: break;
        }
        ++pos_;
        return true;
    }

    std::string_view t_;
    size_t pos_;
    std::vector<Mode> modes_;
};

}  // namespace

const std::vector<std::string_view>& typst_keywords() {
    static const std::vector<std::string_view> list(std::begin(kKeywords), std::end(kKeywords));
    return list;
}

bool is_typst_keyword(std::string_view word) {
    return std::find(std::begin(kKeywords), std::end(kKeywords), word) != std::end(kKeywords);
}

TypstSyntax::TypstSyntax(std::string text) : text_(std::move(text)) {
    Lexer lx(text_, 0, {Mode::Markup});
    while (!lx.done()) leaves_.push_back(lx.next());
    lexed_bytes_ = text_.size();
}

void TypstSyntax::set_text(std::string text) {
    if (text == text_) return;
    ++reparses_;
    const size_t old_len = text_.size(), new_len = text.size();
    size_t prefix = 0;
    while (prefix < old_len && prefix < new_len && text_[prefix] == text[prefix]) ++prefix;
    size_t suffix = 0;
    while (suffix < old_len - prefix && suffix < new_len - prefix &&
           text_[old_len - 1 - suffix] == text[new_len - 1 - suffix])
        ++suffix;
    const size_t new_change_end = new_len - suffix;
    const long delta = static_cast<long>(new_len) - static_cast<long>(old_len);

    // Restart at the leaf before the one the change begins in: an edit at a
    // leaf's start may join it to its neighbour.
    size_t first = 0;
    {
        auto it = std::upper_bound(leaves_.begin(), leaves_.end(), prefix,
                                   [](size_t o, const Leaf& l) { return o < l.start; });
        first = it == leaves_.begin() ? 0 : static_cast<size_t>(it - leaves_.begin()) - 1;
        if (first > 0) --first;
    }
    const size_t restart = first < leaves_.size() ? leaves_[first].start : 0;
    std::vector<Mode> modes = first < leaves_.size() ? leaves_[first].modes : std::vector<Mode>{Mode::Markup};

    // The leaves of the changed region are read into `fresh`; the old ones
    // from `first` up to the leaf where reading lines up again are replaced
    // by them, and those after it move by the change's length in place.
    text_ = std::move(text);
    std::vector<Leaf> fresh;
    Lexer lx(text_, restart, std::move(modes));
    size_t sync = leaves_.size();
    bool synced = false;
    while (!lx.done()) {
        const size_t start = lx.pos();
        // Past the change (and not right after it, where the previous byte
        // may differ), an old leaf that starts here in the same modes makes
        // the rest of the old list valid.
        if (start > new_change_end && start > 0) {
            const size_t old_start = static_cast<size_t>(static_cast<long>(start) - delta);
            auto it = std::lower_bound(leaves_.begin() + static_cast<long>(first), leaves_.end(), old_start,
                                       [](const Leaf& l, size_t o) { return l.start < o; });
            if (it != leaves_.end() && it->start == old_start && it->modes == lx.modes()) {
                sync = static_cast<size_t>(it - leaves_.begin());
                synced = true;
                break;
            }
        }
        fresh.push_back(lx.next());
    }
    lexed_bytes_ += (synced ? lx.pos() : text_.size()) - restart;
    if (synced)
        for (size_t i = sync; i < leaves_.size(); ++i) {
            leaves_[i].start = static_cast<size_t>(static_cast<long>(leaves_[i].start) + delta);
            leaves_[i].end = static_cast<size_t>(static_cast<long>(leaves_[i].end) + delta);
        }
    const auto from = leaves_.begin() + static_cast<long>(std::min(first, leaves_.size()));
    const auto to = leaves_.begin() + static_cast<long>(sync);
    const auto at = leaves_.erase(from, to);
    leaves_.insert(at, std::make_move_iterator(fresh.begin()), std::make_move_iterator(fresh.end()));
}

const Leaf* TypstSyntax::leaf_at(size_t offset) const {
    if (leaves_.empty()) return nullptr;
    auto it = std::upper_bound(leaves_.begin(), leaves_.end(), offset,
                               [](size_t o, const Leaf& l) { return o < l.start; });
    if (it == leaves_.begin()) return nullptr;
    const Leaf& l = *(it - 1);
    if (offset < l.end || offset == l.end) return &l;
    return nullptr;
}

const Leaf* TypstSyntax::leaf_before(size_t offset) const {
    if (offset == 0 || leaves_.empty()) return nullptr;
    auto it = std::lower_bound(leaves_.begin(), leaves_.end(), offset,
                               [](const Leaf& l, size_t o) { return l.start < o; });
    if (it == leaves_.begin()) return nullptr;
    const Leaf& l = *(it - 1);
    return offset <= l.end ? &l : nullptr;
}

namespace {

// Unicode White_Space: the ASCII ones, U+0085, U+00A0, U+1680, U+2000 to
// U+200A, U+2028, U+2029, U+202F, U+205F, U+3000.
bool white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
           c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// The character starting at byte i and its length (a malformed sequence
// reads as U+FFFD of one byte).
char32_t decode(std::string_view t, size_t i, size_t* len) {
    const auto [c, n] = platform::decode_utf8(t.substr(i));
    *len = n;
    return c;
}

size_t char_start_before(std::string_view t, size_t i) {
    do --i;
    while (i > 0 && (static_cast<unsigned char>(t[i]) & 0xC0) == 0x80);
    return i;
}

}  // namespace

std::pair<size_t, size_t> source_range_at(const TypstSyntax& syntax, size_t offset) {
    const std::vector<Leaf>& leaves = syntax.leaves();
    auto it = std::upper_bound(leaves.begin(), leaves.end(), offset,
                               [](size_t o, const Leaf& l) { return o < l.start; });
    if (it == leaves.begin() || offset >= (it - 1)->end) return {offset, offset};
    const size_t s = (it - 1)->start, e = (it - 1)->end;
    if (e - s <= 120) return {s, e};
    const std::string_view t = syntax.text();
    const size_t k = std::min(offset < s ? 0 : offset - s, e - s);
    size_t start = s + k;
    while (start > s) {
        const size_t p = char_start_before(t, start);
        size_t len = 0;
        if (white_space(decode(t, p, &len))) break;
        start = p;
    }
    size_t end = s + k;
    while (end < e) {
        size_t len = 0;
        if (white_space(decode(t, end, &len))) break;
        end += len;
    }
    return {start, std::min(end, e)};
}

}  // namespace typst_doc::ide
