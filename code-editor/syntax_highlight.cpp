#include "code-editor/syntax_highlight.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "platform/ui/color.h"
#include "platform/widgets/theme.h"
#include "typst-doc/ide/highlight.h"

#ifdef VANTORIX_GRAMMARS

#include <tree_sitter/api.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <mutex>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/log.h"
#include "platform/ui/color.h"

extern "C" const TSLanguage* tree_sitter_javascript();
extern "C" const TSLanguage* tree_sitter_sql();
extern "C" const TSLanguage* tree_sitter_toml();

namespace code_editor {

extern const char* const kJavascriptHighlights;
extern const char* const kSqlHighlights;
extern const char* const kTomlHighlights;

namespace {

// The colours of the capture names, in the light or the dark highlight
// theme; names without a colour (plain variables, punctuation) paint as text.
std::optional<ui::Hsla> colour_of(std::string_view capture, bool dark) {
    struct Entry {
        std::string_view prefix;
        uint32_t light, dark;
    };
    static constexpr Entry kColours[] = {
        {"comment", 0x6e7781, 0x8b949e},          {"keyword", 0xcf222e, 0xff7b72},
        {"conditional", 0xcf222e, 0xff7b72},      {"attribute", 0xcf222e, 0xff7b72},
        {"storageclass", 0xcf222e, 0xff7b72},     {"string", 0x0a3069, 0xa5d6ff},
        {"number", 0x0550ae, 0x79c0ff},           {"float", 0x0550ae, 0x79c0ff},
        {"constant", 0x0550ae, 0x79c0ff},         {"boolean", 0x0550ae, 0x79c0ff},
        {"parameter", 0x0550ae, 0x79c0ff},        {"function", 0x8250df, 0xd2a8ff},
        {"constructor", 0x953800, 0xffa657},      {"variable.builtin", 0x953800, 0xffa657},
        {"type", 0x953800, 0xffa657},             {"property", 0x0550ae, 0x79c0ff},
        {"field", 0x0550ae, 0x79c0ff},            {"embedded", 0x24292f, 0xc9d1d9},
        {"operator", 0xcf222e, 0xff7b72},
    };
    for (const Entry& e : kColours)
        if (capture.starts_with(e.prefix)) return ui::rgb(dark ? e.dark : e.light).to_hsla();
    return std::nullopt;
}

// One text predicate of a pattern: #match? or #eq? on a capture.
struct Predicate {
    uint32_t capture = 0;
    bool is_match = false;
    std::string text;
    std::optional<std::regex> re;
};

// A language read by its tree-sitter grammar and highlight query.
struct Grammar {
    std::string_view language;  // the editor's language name
    const TSLanguage* (*parser)();
    const char* const* query;
    // Whether the query's later patterns refine its earlier ones for the
    // same node (a number among the literals); otherwise the first wins.
    bool later_pattern_wins;
};

const Grammar kGrammars[] = {
    {"javascript", tree_sitter_javascript, &kJavascriptHighlights, false},
    {"sql", tree_sitter_sql, &kSqlHighlights, true},
    {"toml", tree_sitter_toml, &kTomlHighlights, false},
};

// A #match? pattern as a regular expression. Some queries write their
// patterns in Lua's notation, where %d is a digit.
std::string match_pattern(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == 'd') {
            out += "[0-9]";
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The compiled highlight query of one grammar with the text predicates of
// its patterns; immutable once built, so every editor of the language
// shares one.
class HighlightQuery {
public:
    explicit HighlightQuery(const Grammar& g) {
        uint32_t error_offset = 0;
        TSQueryError error = TSQueryErrorNone;
        const std::string_view source = *g.query;
        query_ = ts_query_new(g.parser(), source.data(), static_cast<uint32_t>(source.size()), &error_offset, &error);
        if (!query_) {
            VX_LOG_ERROR("code-editor", "the {} highlight query fails at byte {}", g.language, error_offset);
            return;
        }
        predicates_.resize(ts_query_pattern_count(query_));
        for (uint32_t p = 0; p < ts_query_pattern_count(query_); ++p) {
            uint32_t steps = 0;
            const TSQueryPredicateStep* s = ts_query_predicates_for_pattern(query_, p, &steps);
            // Each predicate: a name string, its arguments, then a Done step.
            for (uint32_t i = 0; i < steps;) {
                uint32_t end = i;
                while (end < steps && s[end].type != TSQueryPredicateStepTypeDone) ++end;
                if (end - i == 3 && s[i].type == TSQueryPredicateStepTypeString &&
                    s[i + 1].type == TSQueryPredicateStepTypeCapture && s[i + 2].type == TSQueryPredicateStepTypeString) {
                    const std::string name(string_value(s[i].value_id)), arg(string_value(s[i + 2].value_id));
                    if (name == "match?" || name == "eq?") {
                        Predicate pr{s[i + 1].value_id, name == "match?", arg, std::nullopt};
                        if (pr.is_match) pr.re.emplace(match_pattern(arg), std::regex::ECMAScript | std::regex::optimize);
                        predicates_[p].push_back(std::move(pr));
                    }
                }
                i = end + 1;
            }
        }
    }
    ~HighlightQuery() {
        if (query_) ts_query_delete(query_);
    }
    HighlightQuery(const HighlightQuery&) = delete;
    HighlightQuery& operator=(const HighlightQuery&) = delete;

    const TSQuery* query() const { return query_; }
    std::string_view capture_name(uint32_t id) const {
        uint32_t len = 0;
        const char* p = ts_query_capture_name_for_id(query_, id, &len);
        return {p, len};
    }
    // The match's text predicates (#is-not? local and the like are not ours
    // to judge and pass).
    bool passes(const TSQueryMatch& match, std::string_view text) const {
        for (const Predicate& p : predicates_[match.pattern_index]) {
            for (uint16_t i = 0; i < match.capture_count; ++i) {
                if (match.captures[i].index != p.capture) continue;
                const TSNode n = match.captures[i].node;
                // A tree moved by edits but not parsed again may reach past the text.
                const size_t start = std::min<size_t>(ts_node_start_byte(n), text.size());
                const std::string_view t = text.substr(start, std::max(ts_node_end_byte(n), ts_node_start_byte(n)) - ts_node_start_byte(n));
                if (p.is_match ? !std::regex_search(t.begin(), t.end(), *p.re) : t != p.text) return false;
            }
        }
        return true;
    }

private:
    std::string_view string_value(uint32_t id) const {
        uint32_t len = 0;
        const char* p = ts_query_string_value_for_id(query_, id, &len);
        return {p, len};
    }

    TSQuery* query_ = nullptr;
    std::vector<std::vector<Predicate>> predicates_;
};

const HighlightQuery& query_of(const Grammar& g) {
    static std::array<std::once_flag, std::size(kGrammars)> made;
    static std::array<std::unique_ptr<HighlightQuery>, std::size(kGrammars)> queries;
    const size_t i = static_cast<size_t>(&g - kGrammars);
    std::call_once(made[i], [&] { queries[i] = std::make_unique<HighlightQuery>(g); });
    return *queries[i];
}

// One editor's parser and last tree.
class Highlighter {
public:
    // `defer_slow_parses`: an owner calls `parse_now` once edits pause, so a
    // slow text is not parsed again on every frame meanwhile.
    Highlighter(const Grammar& g, std::function<bool()> dark, bool defer_slow_parses)
        : q_(query_of(g)), later_wins_(g.later_pattern_wins), defer_(defer_slow_parses), dark_(std::move(dark)) {
        parser_ = ts_parser_new();
        ts_parser_set_language(parser_, g.parser());
    }
    ~Highlighter() {
        if (tree_) ts_tree_delete(tree_);
        ts_parser_delete(parser_);
    }
    Highlighter(const Highlighter&) = delete;
    Highlighter& operator=(const Highlighter&) = delete;

    bool parse_now(const rope::Rope& rope) {
        sync(rope);
        if (!stale_) return false;
        parse();
        return true;
    }

    widgets::CodeHighlights highlight(const rope::Rope& rope, ui::ByteRange visible) {
        widgets::CodeHighlights out;
        if (!q_.query()) return out;
        sync(rope);
        if (!tree_) return out;
        std::vector<TSNode> roots;
        collect_roots(ts_tree_root_node(tree_), visible, 0, roots);
        TSQueryCursor* cursor = ts_query_cursor_new();
        for (const TSNode& root : roots) {
            ts_query_cursor_set_byte_range(cursor, static_cast<uint32_t>(visible.start), static_cast<uint32_t>(visible.end));
            ts_query_cursor_exec(cursor, q_.query(), root);
            take_captures(cursor, out);
        }
        ts_query_cursor_delete(cursor);
        return out;
    }

private:
    // A parse that takes longer than this is deferred to `parse_now` while
    // the text is being edited.
    static constexpr double kFrameParseMs = 4.0;

    // Follows the text: a changed text moves the tree's positions by the
    // one changed span between the common prefix and suffix, and is parsed
    // again incrementally when parses are quick.
    void sync(const rope::Rope& rope) {
        if (!tree_) {
            text_ = rope.to_string();
            parse();
            return;
        }
        // A frame of an unchanged text copies nothing.
        if (!rope.equals(text_)) {
            std::string now = rope.to_string();
            const size_t limit = std::min(now.size(), text_.size());
            size_t pre = 0;
            while (pre < limit && now[pre] == text_[pre]) ++pre;
            size_t suf = 0;
            while (suf < limit - pre && now[now.size() - 1 - suf] == text_[text_.size() - 1 - suf]) ++suf;
            TSInputEdit e;
            e.start_byte = static_cast<uint32_t>(pre);
            e.old_end_byte = static_cast<uint32_t>(text_.size() - suf);
            e.new_end_byte = static_cast<uint32_t>(now.size() - suf);
            e.start_point = point_of(text_, e.start_byte);
            e.old_end_point = point_of(text_, e.old_end_byte);
            e.new_end_point = point_of(now, e.new_end_byte);
            ts_tree_edit(tree_, &e);
            text_ = std::move(now);
            stale_ = true;
        }
        if (stale_ && (!defer_ || last_parse_ms_ <= kFrameParseMs)) parse();
    }

    void parse() {
        const auto t0 = std::chrono::steady_clock::now();
        TSTree* parsed = ts_parser_parse_string(parser_, tree_, text_.data(), static_cast<uint32_t>(text_.size()));
        last_parse_ms_ = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        if (!parsed) return;
        if (tree_) ts_tree_delete(tree_);
        tree_ = parsed;
        stale_ = false;
    }

    // The query cursor walks every child of a node to find a byte range, so
    // a file of twenty thousand top-level statements costs milliseconds per
    // frame: the query runs on the children that meet the visible rows
    // instead (patterns are rooted in statements and expressions, never in
    // the program or a block itself).
    static void collect_roots(TSNode node, ui::ByteRange visible, int depth, std::vector<TSNode>& out) {
        if (ts_node_child_count(node) <= 32 || depth >= 8) {
            out.push_back(node);
            return;
        }
        for (TSNode c = ts_node_first_child_for_byte(node, static_cast<uint32_t>(visible.start));
             !ts_node_is_null(c) && ts_node_start_byte(c) < visible.end; c = ts_node_next_sibling(c))
            collect_roots(c, visible, depth + 1, out);
    }

    void take_captures(TSQueryCursor* cursor, widgets::CodeHighlights& out) const {
        const bool dark = dark_ && dark_();
        TSQueryMatch match;
        uint32_t index = 0;
        while (ts_query_cursor_next_capture(cursor, &match, &index)) {
            if (!q_.passes(match, text_)) continue;
            const TSQueryCapture& c = match.captures[index];
            const std::optional<ui::Hsla> colour = colour_of(q_.capture_name(c.index), dark);
            if (!colour) continue;
            const size_t end = std::min<size_t>(ts_node_end_byte(c.node), text_.size());
            const size_t start = std::min<size_t>(ts_node_start_byte(c.node), end);
            // One colour a node: the first or the last coloured capture,
            // as the query's pattern order intends.
            if (!out.empty() && out.back().start == start && out.back().end == end) {
                if (later_wins_) out.back().color = colour;
                continue;
            }
            ui::TextHighlight h;
            h.start = start;
            h.end = end;
            h.color = colour;
            out.push_back(h);
        }
    }

    static TSPoint point_of(std::string_view text, uint32_t offset) {
        const std::string_view head = text.substr(0, offset);
        const size_t nl = head.rfind('\n');
        const auto rows = static_cast<uint32_t>(std::count(head.begin(), head.end(), '\n'));
        return {rows, static_cast<uint32_t>(nl == std::string_view::npos ? offset : offset - nl - 1)};
    }

    const HighlightQuery& q_;
    bool later_wins_ = false;
    bool defer_ = true;
    std::function<bool()> dark_;
    TSParser* parser_ = nullptr;
    TSTree* tree_ = nullptr;
    std::string text_;
    bool stale_ = false;  // edits since the last parse
    double last_parse_ms_ = 0;
};

}  // namespace

namespace {

std::optional<Highlighting> grammar_highlighting(std::string_view language, std::function<bool()> dark, bool defer) {
    const Grammar* g = std::find_if(std::begin(kGrammars), std::end(kGrammars),
                                    [&](const Grammar& x) { return x.language == language; });
    if (g == std::end(kGrammars)) return std::nullopt;
    auto h = std::make_shared<Highlighter>(*g, std::move(dark), defer);
    return Highlighting{[h](const rope::Rope& text, ui::ByteRange visible) { return h->highlight(text, visible); },
                        [h](const rope::Rope& text) { return h->parse_now(text); }};
}

}  // namespace

}  // namespace code_editor

#else

namespace code_editor {

namespace {

std::optional<Highlighting> grammar_highlighting(std::string_view, std::function<bool()>, bool) { return std::nullopt; }

}  // namespace

}  // namespace code_editor

#endif

namespace code_editor {

namespace {

using typst_doc::ide::HighlightKind;

// The look of each kind of Typst text, in the light or the dark highlight
// theme, in the JavaScript editor's colours where the two languages share a
// kind.
ui::TextHighlight typst_look(HighlightKind kind, bool dark) {
    ui::TextHighlight h;
    const auto colour = [&](uint32_t light, uint32_t on_dark) { h.color = ui::rgb(dark ? on_dark : light).to_hsla(); };
    switch (kind) {
        case HighlightKind::Comment: colour(0x6e7781, 0x8b949e); break;
        case HighlightKind::Keyword: colour(0xcf222e, 0xff7b72); break;
        case HighlightKind::Constant:
        case HighlightKind::Number:
        case HighlightKind::Property: colour(0x0550ae, 0x79c0ff); break;
        case HighlightKind::String:
        case HighlightKind::Raw: colour(0x0a3069, 0xa5d6ff); break;
        case HighlightKind::Function: colour(0x8250df, 0xd2a8ff); break;
        case HighlightKind::Label: colour(0x953800, 0xffa657); break;
        case HighlightKind::Math: colour(0x116329, 0x7ee787); break;
        case HighlightKind::Heading:
            colour(0x0550ae, 0x79c0ff);
            h.font_weight = 700;
            break;
        case HighlightKind::ListMarker: colour(0xcf222e, 0xff7b72); break;
        case HighlightKind::Strong: h.font_weight = 700; break;
        case HighlightKind::Emphasis: h.italic = true; break;
    }
    return h;
}

// One Typst editor's leaves, read again from the changed leaf after an
// edit: fast enough to follow every frame, so nothing waits for a pause.
class TypstHighlighter {
public:
    explicit TypstHighlighter(std::function<bool()> dark) : dark_(std::move(dark)) {}

    widgets::CodeHighlights highlight(const rope::Rope& rope, ui::ByteRange visible) {
        if (!rope.equals(syntax_.text())) syntax_.set_text(rope.to_string());
        const bool dark = dark_ && dark_();
        widgets::CodeHighlights out;
        for (const typst_doc::ide::HighlightSpan& s : typst_doc::ide::typst_highlights(syntax_, visible.start, visible.end)) {
            ui::TextHighlight h = typst_look(s.kind, dark);
            h.start = s.start;
            h.end = s.end;
            out.push_back(h);
        }
        return out;
    }

private:
    std::function<bool()> dark_;
    typst_doc::ide::TypstSyntax syntax_;
};

// The Typst provider reads the text again at every frame it changed: it
// needs no pause.
std::optional<Highlighting> typst_highlighting(std::function<bool()> dark) {
    auto h = std::make_shared<TypstHighlighter>(std::move(dark));
    return Highlighting{[h](const rope::Rope& text, ui::ByteRange visible) { return h->highlight(text, visible); },
                        [](const rope::Rope&) { return false; }};
}

}  // namespace

std::optional<Highlighting> highlighting_for(std::string_view language, std::function<bool()> dark) {
    if (language == "typst") return typst_highlighting(std::move(dark));
    return grammar_highlighting(language, std::move(dark), true);
}

widgets::HighlightProvider highlight_provider_for(std::string_view language, std::function<bool()> dark) {
    std::optional<Highlighting> h =
        language == "typst" ? typst_highlighting(std::move(dark)) : grammar_highlighting(language, std::move(dark), false);
    return h ? std::move(h->provider) : widgets::HighlightProvider{};
}

std::function<bool()> dark_theme_of(ui::App& app) {
    return [app = &app] { return app->has_global<widgets::Theme>() && app->global<widgets::Theme>().is_dark(); };
}

}  // namespace code_editor
