// The text target's searches and steps, Replace and Replace All on sheets
// and texts, and a code editor's command-line requests.
#include "src/actions/find_replace.h"

#include <algorithm>

#include "datatable/editing/validation.h"
#include "datatable/selection/search.h"
#include "formula-vm/functions/regex.h"
#include "formula-vm/text.h"
#include "src/actions/sheet_action_frame.h"
#include "src/app/app_state.h"

namespace vantorix {

namespace find_replace {

namespace {

bool is_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

bool on_boundary(std::string_view text, uint64_t at) {
    return at == 0 || at == text.size() || (at < text.size() && !is_continuation(static_cast<unsigned char>(text[at])));
}

// Each line of the text as (start, end), "\n" excluded; a text ending in
// "\n" has a last, empty line.
std::vector<std::pair<size_t, size_t>> line_spans(std::string_view text) {
    std::vector<std::pair<size_t, size_t>> out;
    size_t start = 0;
    for (;;) {
        const size_t nl = text.find('\n', start);
        if (nl == std::string_view::npos) {
            out.emplace_back(start, text.size());
            return out;
        }
        out.emplace_back(start, nl);
        start = nl + 1;
    }
}

bool ascii_equal_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (fold(a[i]) != fold(b[i])) return false;
    }
    return true;
}

}  // namespace

TextRanges text_search_ranges(std::string_view text, std::string_view query, bool match_case, bool whole_line,
                              size_t limit) {
    TextRanges out;
    if (query.empty()) return out;
    const std::string escaped = functions::Pattern::escape(query);
    if (whole_line) {
        // One line test, chosen before the scan.
        std::optional<functions::Pattern> folded;
        if (!match_case) folded = functions::Pattern::compile("^" + escaped + "$", true);
        for (const auto& [start, end] : line_spans(text)) {
            if (out.size() >= limit) break;
            const std::string_view line = text.substr(start, end - start);
            const bool pass = match_case ? line == query
                              : folded   ? folded->matches(line)
                                         : ascii_equal_ignoring_case(line, query);
            if (pass) out.emplace_back(start, end);
        }
        return out;
    }
    if (match_case) {
        for (size_t at = text.find(query); at != std::string_view::npos && out.size() < limit;
             at = text.find(query, at + query.size()))
            out.emplace_back(at, at + query.size());
        return out;
    }
    const std::optional<functions::Pattern> pattern = functions::Pattern::compile(escaped, true);
    if (!pattern) return out;
    for (const auto& [start, end] : pattern->match_ranges(text, limit)) out.emplace_back(start, end);
    return out;
}

std::optional<TextRanges> pattern_ranges(std::string_view text, std::string_view pattern, size_t limit) {
    const std::optional<functions::Pattern> compiled = functions::Pattern::compile(pattern);
    if (!compiled) return std::nullopt;
    TextRanges out;
    for (const auto& [start, end] : compiled->match_ranges(text, limit)) out.emplace_back(start, end);
    return out;
}

bool ranges_fit(std::string_view text, const TextRanges& ranges) {
    for (const auto& [start, end] : ranges)
        if (start > end || end > text.size() || !on_boundary(text, start) || !on_boundary(text, end)) return false;
    return true;
}

std::string editor_replacement(std::string_view replacement) {
    std::string out;
    for (size_t i = 0; i < replacement.size(); ++i) {
        const char c = replacement[i];
        if (c == '$') {
            out += "$$";
        } else if (c == '&') {
            out += "${0}";
        } else if (c == '\\') {
            if (i + 1 == replacement.size()) {
                out.push_back('\\');
                break;
            }
            const char e = replacement[++i];
            if (e >= '0' && e <= '9') {
                out += "${";
                out.push_back(e);
                out.push_back('}');
            } else if (e == 'n' || e == 'r') {
                out.push_back('\n');
            } else if (e == 't') {
                out.push_back('\t');
            } else {
                // "\&", "\\" and any other escaped character: the character.
                out.push_back(e);
            }
        } else {
            out.push_back(c);
        }
    }
    return out;
}

std::optional<std::string> substitute_lines(std::string_view text, const editor_command::Substitute& sub) {
    const std::optional<functions::Pattern> pattern = functions::Pattern::compile(sub.pattern, sub.ignore_case);
    if (!pattern) return std::nullopt;
    const std::string rewrite = editor_replacement(sub.replacement);
    std::string out;
    out.reserve(text.size());
    const auto lines = line_spans(text);
    for (size_t n = 0; n < lines.size(); ++n) {
        if (n > 0) out.push_back('\n');
        const std::string_view line = text.substr(lines[n].first, lines[n].second - lines[n].first);
        if (n >= sub.first_line && n <= sub.last_line)
            out += sub.all ? pattern->replace_all(line, rewrite) : pattern->replace_first(line, rewrite);
        else
            out += line;
    }
    return out;
}

size_t last_changed_line_start(std::string_view before, std::string_view after) {
    size_t same = 0;  // bytes the two texts end with in common
    while (same < before.size() && same < after.size() &&
           before[before.size() - 1 - same] == after[after.size() - 1 - same])
        ++same;
    // The change ends where the common end begins: on the byte before it, or
    // on that offset itself when the byte before it is a line break (text
    // removed or inserted right at a line's start).
    size_t p = after.size() - same;
    if (p > 0 && after[p - 1] != '\n') --p;
    const size_t nl = p == 0 ? std::string_view::npos : after.rfind('\n', p - 1);
    size_t at = nl == std::string_view::npos ? 0 : nl + 1;
    while (at < after.size() && (after[at] == ' ' || after[at] == '\t')) ++at;
    return at;
}

uint64_t line_start_offset(std::string_view text, uint64_t line) {
    if (line <= 1 || text.empty()) return 0;
    size_t at = 0;
    for (uint64_t n = 1; n < line; ++n) {
        const size_t nl = text.find('\n', at);
        if (nl == std::string_view::npos) return text.size();
        at = nl + 1;
    }
    return at;
}

bool search_input_focused(const VantorApp& app, const ui::Window* window) {
    if (!app.find_bar.search_input || !window || window->focused() == 0) return false;
    return window->focused() == app.find_bar.search_input->read().focus_handle().id();
}

namespace {

enum class Target : uint8_t { None, Sheet, Text };

Target replace_target(const VantorApp& app) {
    if (!app.find_bar.active || !app.find_bar.show_replace) return Target::None;
    const Tab* tab = app.workspace.active_tab();
    if (tab && tab->sheet()) return Target::Sheet;
    const size_t kind = tab ? tab->kind.index() : 0;
    if (app.find_bar.text_target || (tab && (kind == 1 || kind == 2 || kind == 5))) return Target::Text;
    return Target::None;
}

// What a replacement reads of the bar, copied before the sheet's update.
struct Request {
    std::string query, replacement;
    bool match_case = false, whole_cell = false;
};

Request find_replace_request_of(const FindBarState& f) { return {f.query, f.replacement, f.match_case, f.whole_cell}; }

datatable::FindOptions options_of(const Request& f) { return {f.match_case, f.whole_cell, false, nullptr}; }
datatable::FindOptions options_of(const FindBarState& f) { return {f.match_case, f.whole_cell, false, nullptr}; }

// A hit found before its cell was edited may no longer be one: with Whole
// cell on, a text that no longer equals the query keeps its content.
bool whole_cell_hit_stale(std::string_view text, std::string_view query, bool match_case) {
    if (match_case) return text != query;
    return vm::unicode_lower(text) != vm::unicode_lower(query);
}

// One cell through the sheet's write path; its undo record when it changed.
std::optional<datatable::CellUndoRecord> replace_in_cell(DataTable& t, datatable::Cell c, const Request& f) {
    // A spilled value is its formula's result, not a text typed into the
    // cell: a replacement there would block the formula's array with
    // #SPILL!.
    if (t.spill.spill_anchors->contains(c)) return std::nullopt;
    const std::string before = t.cell_input_text(c.row, c.col);
    if (!before.empty() && before[0] == '=') return std::nullopt;
    if (f.whole_cell && whole_cell_hit_stale(before, f.query, f.match_case)) return std::nullopt;
    std::string after = datatable::replace_in_cell_input(before, f.query, f.replacement, options_of(f));
    if (after == before) return std::nullopt;
    datatable::CellUndoRecord record;
    record.row = c.row;
    record.col = c.col;
    if (auto it = t.content.cell_texts->find(c); it != t.content.cell_texts->end()) record.previous = it->second;
    record.text = after;
    // An empty result removes the cell's text, and peers hear of no text;
    // over a data set's own value an empty text stays, or the value under
    // it would show again.
    if (after.empty() && datatable::dataset_cell_text(t.data.dataset.get(), c.row, c.col).empty())
        t.write_texts({datatable::CellWrite{c, std::nullopt}}, true);
    else
        t.set_cell_text(c.row, c.col, std::move(after));
    return record;
}

// The records as one undo step and one recalculation.
void commit_records(DataTable& t, std::vector<datatable::CellUndoRecord> records) {
    if (records.empty()) return;
    std::vector<datatable::Cell> cells;
    cells.reserve(records.size());
    for (const datatable::CellUndoRecord& r : records) cells.push_back({r.row, r.col});
    // A replaced value is kept as a pasted one is, and marked when its
    // cell's rule would refuse it typed; Undo and Redo mark it the same way.
    datatable::recheck_invalid_marks(t, cells);
    datatable::HistoryEntry entry;
    entry.kind = datatable::HistoryKind::Cells;
    entry.cells = std::move(records);
    t.edit.modified = true;
    t.record(std::move(entry));
    t.recalc_after_change(cells, false);
}

// A shared sheet attached for viewing takes no replacement: its texts are
// the document's, and the card says why nothing changed.
bool refused_view_only(const SheetHandle& sheet, ui::Context<VantorApp>& cx) {
    if (!sheet.read().edit.view_only) return false;
    sheet.update(cx.app(), [](DataTable& t, ui::Context<DataTable>&) { (void)refuse_view_only(t); });
    return true;
}

// Whether a cell replaced from `before` to `after` still holds a match the
// next Replace takes outside the replacement just made. A cell found again
// only inside (or across) its own replacement, as "a" made "ba" is, is
// passed: staying on it would replace inside the replacement at every press
// and never reach the other hits.
bool match_left_after_replacement(std::string_view before, std::string_view after, const Request& f) {
    const datatable::FindOptions options = options_of(f);
    const std::optional<std::pair<size_t, size_t>> replaced = datatable::first_match_in_cell_text(before, f.query, options);
    const std::optional<std::pair<size_t, size_t>> next = datatable::first_match_in_cell_text(after, f.query, options);
    return replaced && next && next->first >= replaced->first + f.replacement.size();
}

float viewport_width(const ui::Window* window) { return window ? window->viewport_size().width : 1280.0f; }

void show_text_match(VantorApp& app, const widgets::TextTarget& input, ui::Window* window,
                     ui::Context<VantorApp>& cx);

// The match to show after the text [start, end) replaced match i: the first
// one after the new text, else the last one before it, else the one at i.
// A match inside the new text (a replacement holding the query) is passed
// over, or Enter after Enter would replace inside its own replacement.
uint64_t next_match_after_replacement(const TextRanges& matches, uint64_t i, uint64_t start, uint64_t end) {
    for (size_t k = 0; k < matches.size(); ++k)
        if (matches[k].first >= end) return k;
    for (size_t k = matches.size(); k-- > 0;)
        if (matches[k].second <= start) return k;
    return std::min<uint64_t>(i, matches.size() - 1);
}

// The inputs' texts are what is replaced, however they got there; matches
// of another query (the typing's search still pending) are searched first.
void take_inputs(VantorApp& app, ui::Context<VantorApp>& cx) {
    FindBarState& f = app.find_bar;
    if (f.search_input) f.query = f.search_input->read().text();
    if (f.replace_input) f.replacement = f.replace_input->read().text();
    if (f.query == f.searched_query) return;
    f.search_task = ui::Task<void>();
    app.refresh_find_matches(cx);
}

}  // namespace

void replace_current_match(VantorApp& app, ui::Window* window, ui::Context<VantorApp>& cx) {
    FindBarState& f = app.find_bar;
    const Target target = replace_target(app);
    if (target == Target::None) return;
    take_inputs(app, cx);
    if (target == Target::Sheet) {
        std::optional<SheetHandle> sheet = app.active_sheet();
        // A Data View keeps its data: the card says to load it first.
        if (!sheet || sheet->read().is_data_view() || refused_view_only(*sheet, cx)) return;
        const Request bar = find_replace_request_of(f);
        sheet->update(cx.app(), [&](DataTable& t, ui::Context<DataTable>& scx) {
            if (t.search.search_hits.empty()) return;
            const uint64_t i = std::min<uint64_t>(t.search.current_hit, t.search.search_hits.size() - 1);
            const datatable::Cell hit = t.search.search_hits[i];
            const std::string before = t.cell_input_text(hit.row, hit.col);
            std::vector<datatable::CellUndoRecord> records;
            if (std::optional<datatable::CellUndoRecord> r = replace_in_cell(t, hit, bar)) records.push_back(std::move(*r));
            const bool passed = !records.empty() && !match_left_after_replacement(before, records.front().text, bar);
            commit_records(t, std::move(records));
            t.find_all(bar.query, options_of(bar));
            t.search.search_highlight = true;
            if (!t.search.search_hits.empty()) {
                const std::vector<datatable::Cell>& now = t.search.search_hits;
                t.search.current_hit = i % now.size();
                if (passed)
                    if (auto it = std::find(now.begin(), now.end(), hit); it != now.end())
                        t.search.current_hit = static_cast<uint64_t>(it - now.begin() + 1) % now.size();
                datatable::Cell next = t.search.search_hits[t.search.current_hit];
                t.view.selection_anchor = next;
                t.view.cursor = next;
                t.view.cursor_view_row = datatable::display_position_or_end(t.view.visible_rows, next.row);
                t.view.cursor_view_col = t.view.visible_cols.position_of(next.col).value_or(next.col);
                t.scroll_cursor_into_view(viewport_width(window));
            }
            scx.notify();
        });
        f.searched_query = f.query;
        app.sync_fx_bars(cx);
        cx.notify();
        return;
    }
    if (f.text_matches.empty()) return;
    std::optional<widgets::TextTarget> input = app.find_text_target();
    if (!input) return;
    // Showing the next match focuses the text; a replace typed in one of the
    // bar's inputs gets the keyboard back, or the next Enter would type a
    // line break over the match now selected.
    const bool from_search = search_input_focused(app, window);
    const bool from_replace =
        window && f.replace_input && window->focused() == f.replace_input->read().focus_handle().id();
    // Matches from before an edit of the text are found again instead, and
    // the one from the selection on is shown: the next Replace replaces it.
    if (app.refresh_stale_text_matches(VantorApp::MatchPlacement::AtSelection, cx)) {
        show_text_match(app, *input, window, cx);
        if (from_replace) window->focus(f.replace_input->read().focus_handle());
        else app.restore_find_focus(from_search, window, cx);
        cx.notify();
        return;
    }
    const std::string text = input->text();
    if (!ranges_fit(text, f.text_matches)) {
        app.search_text_target(cx);
        cx.notify();
        return;
    }
    const uint64_t i = std::min<uint64_t>(f.match_index, f.text_matches.size() - 1);
    const auto [start, end] = f.text_matches[i];
    const std::string piece = datatable::replace_in_cell_text(std::string_view(text).substr(start, end - start), f.query,
                                                              f.replacement, options_of(f));
    input->replace_range(ui::ByteRange{start, end}, piece, cx.app());
    app.search_text_target(cx);
    if (!f.text_matches.empty()) {
        f.match_index = next_match_after_replacement(f.text_matches, i, start, start + piece.size());
        show_text_match(app, *input, window, cx);
    }
    if (from_replace) window->focus(f.replace_input->read().focus_handle());
    else app.restore_find_focus(from_search, window, cx);
    cx.notify();
}

void replace_matches(VantorApp& app, ui::Window* window, ui::Context<VantorApp>& cx) {
    (void)window;
    FindBarState& f = app.find_bar;
    const Target target = replace_target(app);
    if (target == Target::None) return;
    take_inputs(app, cx);
    if (target == Target::Sheet) {
        std::optional<SheetHandle> sheet = app.active_sheet();
        if (!sheet || sheet->read().is_data_view() || refused_view_only(*sheet, cx)) return;
        const Request bar = find_replace_request_of(f);
        sheet->update(cx.app(), [&](DataTable& t, ui::Context<DataTable>& scx) {
            const std::vector<datatable::Cell> hits = t.search.search_hits;
            std::vector<datatable::CellUndoRecord> records;
            for (const datatable::Cell& c : hits)
                if (std::optional<datatable::CellUndoRecord> r = replace_in_cell(t, c, bar)) records.push_back(std::move(*r));
            commit_records(t, std::move(records));
            t.find_all(bar.query, options_of(bar));
            t.search.search_highlight = true;
            scx.notify();
        });
        f.searched_query = f.query;
        cx.notify();
        return;
    }
    if (f.text_matches.empty()) return;
    std::optional<widgets::TextTarget> input = app.find_text_target();
    if (!input) return;
    // Matches from before an edit of the text are found again instead, as
    // the new count shows; the next Replace All replaces those.
    if (app.refresh_stale_text_matches(VantorApp::MatchPlacement::AtSelection, cx)) {
        cx.notify();
        return;
    }
    std::string text = input->text();
    if (!ranges_fit(text, f.text_matches)) {
        app.search_text_target(cx);
        cx.notify();
        return;
    }
    // From the last match back, so the earlier ranges stay valid.
    for (auto it = f.text_matches.rbegin(); it != f.text_matches.rend(); ++it) {
        const auto [start, end] = *it;
        const std::string piece = datatable::replace_in_cell_text(std::string_view(text).substr(start, end - start),
                                                                  f.query, f.replacement, options_of(f));
        text.replace(start, end - start, piece);
    }
    // One undoable step over the whole text: setting the text would drop
    // the editor's undo history with it.
    input->replace_range(ui::ByteRange{0, input->size()}, text, cx.app());
    app.search_text_target(cx);
    cx.notify();
}

namespace {

// The matches as the target's highlights, the current one stronger.
void set_match_highlights(const FindBarState& f, const widgets::TextTarget& input, ui::App& app) {
    std::vector<ui::ByteRange> ranges;
    ranges.reserve(f.text_matches.size());
    for (const auto& [start, end] : f.text_matches) ranges.push_back(ui::ByteRange{start, end});
    input.set_search_highlights(ranges, f.match_index, app);
}

// The current match selected, highlighted, scrolled to and focused.
void show_text_match(VantorApp& app, const widgets::TextTarget& input, ui::Window* window,
                     ui::Context<VantorApp>& cx) {
    const FindBarState& f = app.find_bar;
    if (f.text_matches.empty()) return;
    set_match_highlights(f, input, cx.app());
    const auto [start, end] = f.text_matches[std::min<uint64_t>(f.match_index, f.text_matches.size() - 1)];
    input.select_and_reveal(ui::ByteRange{start, end}, cx.app());
    if (window) window->focus(input.focus_handle());
}

// Where an editor's caret stands: the composition's start, else the
// selection's moving end.
uint64_t caret_of(const std::optional<widgets::TextTarget>& input) { return input ? input->caret() : 0; }

// The first match holding the caret, else the first after it, else 0.
uint64_t match_at_caret(const TextRanges& matches, uint64_t caret) {
    for (size_t k = 0; k < matches.size(); ++k)
        if (matches[k].first <= caret && caret < matches[k].second) return k;
    for (size_t k = 0; k < matches.size(); ++k)
        if (matches[k].first >= caret) return k;
    return 0;
}

bool is_text_tab(const Tab* tab) {
    const size_t kind = tab ? tab->kind.index() : 0;
    return tab && (kind == 1 || kind == 2 || kind == 5);
}

}  // namespace

}  // namespace find_replace

std::optional<widgets::TextTarget> VantorApp::find_text_target() const {
    if (find_bar.text_target) return find_bar.text_target;
    const Tab* tab = workspace.active_tab();
    if (!tab) return std::nullopt;
    switch (tab->kind.index()) {
        case 2: return macros.script_input;
        case 4: return chrome.licenses_view;
        case 5: return tab->paper()->read().editor;
        default: return std::nullopt;
    }
}

std::optional<std::string> VantorApp::text_target_text() const {
    if (find_bar.text_target) return find_bar.text_target->text();
    const Tab* tab = workspace.active_tab();
    if (!tab) return std::nullopt;
    switch (tab->kind.index()) {
        case 3: {
            std::string out;
            for (size_t k = 0; k < notices.error_log.size(); ++k) {
                if (k > 0) out.push_back('\n');
                out += notices.error_log[k];
            }
            return out;
        }
        case 1:
        case 2:
        case 4:
        case 5:
            if (std::optional<widgets::TextTarget> input = find_text_target()) return input->text();
            // A Paper not drawn yet has no editor: its text is the source.
            if (const ui::Entity<TypstTab>* paper = tab->paper()) return paper->read().text;
            return std::nullopt;
        default: return std::nullopt;
    }
}

void VantorApp::search_text_target(ui::Context<VantorApp>& cx) {
    const std::optional<std::string> text = text_target_text();
    if (!text) return;
    if (!find_bar.query.empty()) find_bar.last_text_query = find_bar.query;
    TextRanges found = find_replace::text_search_ranges(*text, find_bar.query, find_bar.match_case, find_bar.whole_cell,
                                                        datatable::kMaxSearchHits);
    find_bar.match_index = found.empty() ? 0 : std::min<uint64_t>(find_bar.match_index, found.size() - 1);
    find_bar.text_matches = std::move(found);
    find_bar.matched_text = *text;
    find_bar.matched_by_pattern = false;
    if (std::optional<widgets::TextTarget> input = find_text_target())
        find_replace::set_match_highlights(find_bar, *input, cx.app());
    cx.notify();
}

bool VantorApp::search_text_target_pattern(std::string_view pattern, ui::Context<VantorApp>&) {
    find_bar.text_matches.clear();
    find_bar.match_index = 0;
    const std::optional<std::string> text = text_target_text();
    if (!text) return false;
    std::optional<TextRanges> found = find_replace::pattern_ranges(*text, pattern, datatable::kMaxSearchHits);
    if (!found) return false;
    find_bar.text_matches = std::move(*found);
    find_bar.matched_text = *text;
    find_bar.matched_by_pattern = true;
    return !find_bar.text_matches.empty();
}

void VantorApp::clear_text_matches(ui::Context<VantorApp>& cx) {
    if (std::optional<widgets::TextTarget> input = find_text_target()) input->clear_search_highlights(cx.app());
    find_bar.text_matches.clear();
    find_bar.match_index = 0;
    find_bar.matched_text.reset();
}

bool VantorApp::refresh_stale_text_matches(MatchPlacement placement, ui::Context<VantorApp>& cx) {
    if (find_bar.text_matches.empty() || !find_bar.matched_text) return false;
    const std::optional<std::string> text = text_target_text();
    if (!text || *text == *find_bar.matched_text) return false;
    const std::optional<widgets::TextTarget> input = find_text_target();
    const ui::ByteRange selection = input ? input->selection() : ui::ByteRange{0, 0};
    const uint64_t from = std::min(selection.start, selection.end), to = std::max(selection.start, selection.end);
    if (find_bar.matched_by_pattern) {
        const std::string pattern = find_bar.last_text_query.value_or(std::string());
        if (pattern.empty() || !search_text_target_pattern(pattern, cx)) {
            clear_text_matches(cx);
            return true;
        }
    } else {
        search_text_target(cx);
    }
    const TextRanges& m = find_bar.text_matches;
    const uint64_t n = m.size();
    if (n == 0) return true;
    uint64_t k = 0;
    switch (placement) {
        case MatchPlacement::BeforeNext:
            while (k < n && m[k].first < to) ++k;
            find_bar.match_index = (k % n + n - 1) % n;
            break;
        case MatchPlacement::AfterPrevious:
            k = n;
            while (k > 0 && m[k - 1].second > from) --k;
            find_bar.match_index = k % n;
            break;
        case MatchPlacement::AtSelection:
            while (k < n && m[k].first < from) ++k;
            find_bar.match_index = k % n;
            break;
    }
    return true;
}

void VantorApp::next_text_match(ui::Window* window, ui::Context<VantorApp>& cx) {
    refresh_stale_text_matches(MatchPlacement::BeforeNext, cx);
    const uint64_t n = find_bar.text_matches.size();
    if (n == 0) return;
    find_bar.match_index = find_bar.match_index + 1 < n ? find_bar.match_index + 1 : 0;
    if (std::optional<widgets::TextTarget> input = find_text_target())
        find_replace::show_text_match(*this, *input, window, cx);
    cx.notify();
}

void VantorApp::prev_text_match(ui::Window* window, ui::Context<VantorApp>& cx) {
    refresh_stale_text_matches(MatchPlacement::AfterPrevious, cx);
    const uint64_t n = find_bar.text_matches.size();
    if (n == 0) return;
    find_bar.match_index = (find_bar.match_index == 0 || find_bar.match_index > n ? n : find_bar.match_index) - 1;
    if (std::optional<widgets::TextTarget> input = find_text_target())
        find_replace::show_text_match(*this, *input, window, cx);
    cx.notify();
}

void VantorApp::find_step(bool forward, ui::Window* window, ui::Context<VantorApp>& cx) {
    if (!find_bar.text_target) {
        const Tab* tab = workspace.active_tab();
        if (!tab || tab->sheet()) return;
    }
    if (find_bar.text_matches.empty()) {
        if (!find_bar.last_text_query || find_bar.last_text_query->empty()) return;
        const std::string pattern = *find_bar.last_text_query;
        if (!search_text_target_pattern(pattern, cx)) return;
    }
    forward ? next_text_match(window, cx) : prev_text_match(window, cx);
}

void VantorApp::find_text(std::string_view text, bool forward, ui::Window* window, ui::Context<VantorApp>& cx) {
    if (text.empty()) return;
    if (!find_bar.text_target && !find_replace::is_text_tab(workspace.active_tab())) return;
    const uint64_t caret = find_replace::caret_of(find_text_target());
    open_find_bar(false, window, cx);
    find_bar.query = std::string(text);
    if (find_bar.search_input) {
        const std::string value(text);
        find_bar.search_input->update(cx.app(), [&](widgets::TextInput& i, ui::Context<widgets::TextInput>& icx) {
            i.set_text(value, icx);
        });
    }
    find_bar.search_task = ui::Task<void>();
    find_bar.searched_query = find_bar.query;
    search_text_target(cx);
    if (find_bar.text_matches.empty()) return;
    find_bar.match_index = find_replace::match_at_caret(find_bar.text_matches, caret);
    forward ? next_text_match(window, cx) : prev_text_match(window, cx);
}

void VantorApp::run_editor_command(EditorCommand command, ui::Window* window, ui::Context<VantorApp>& cx) {
    const Tab* tab = workspace.active_tab();
    std::visit(
        [&](auto& c) {
            using C = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<C, editor_command::Search>) {
                if (c.pattern.empty() || (!find_bar.text_target && (!tab || tab->sheet()))) return;
                const uint64_t caret = find_replace::caret_of(find_text_target());
                find_bar.last_text_query = c.pattern;
                if (!search_text_target_pattern(c.pattern, cx)) {
                    if (!functions::Pattern::compile(c.pattern))
                        notify(NotificationKind::Error,
                               "Search: \"" + c.pattern + "\" is not a pattern that can be searched for.", std::nullopt,
                               cx);
                    return;
                }
                find_bar.match_index = find_replace::match_at_caret(find_bar.text_matches, caret);
                c.forward ? next_text_match(window, cx) : prev_text_match(window, cx);
            } else if constexpr (std::is_same_v<C, editor_command::Substitute>) {
                if (c.pattern.empty() || (!find_bar.text_target && !find_replace::is_text_tab(tab))) return;
                std::optional<widgets::TextTarget> input = find_text_target();
                if (!input) return;
                const std::string text = input->text();
                const std::optional<std::string> result = find_replace::substitute_lines(text, c);
                if (!result) {
                    notify(NotificationKind::Error,
                           "Substitute: \"" + c.pattern +
                               "\" is not a pattern that can be searched for; the text is unchanged.",
                           std::nullopt, cx);
                    return;
                }
                if (*result == text) return;
                input->replace_range(ui::ByteRange{0, text.size()}, *result, cx.app());
                // The whole text was replaced, which leaves the caret at its end
                // and the view scrolled there; the caret goes to the first
                // non-blank of the last line the substitution changed instead.
                const size_t at = find_replace::last_changed_line_start(text, *result);
                input->select_and_reveal(ui::ByteRange{at, at}, cx.app());
            } else if constexpr (std::is_same_v<C, editor_command::ClearHighlights>) {
                clear_text_matches(cx);
            } else if constexpr (std::is_same_v<C, editor_command::GotoLine>) {
                std::optional<widgets::TextTarget> input = find_text_target();
                if (!input) return;
                const std::string text = input->text();
                const size_t at = std::min<size_t>(find_replace::line_start_offset(text, c.line), text.size());
                input->select_and_reveal(ui::ByteRange{at, at}, cx.app());
                if (window) window->focus(input->focus_handle());
            } else {
                do_save_task(cx).detach();
            }
        },
        command);
    cx.notify();
}

void VantorApp::on_find_input_event(const widgets::TextTarget& input, std::optional<FindStepRequest> step,
                                    std::optional<EditorCommand> command, ui::Window* window,
                                    ui::Context<VantorApp>& cx) {
    if (!step && !command) return;
    find_bar.text_target = input;
    if (step == FindStepRequest::Next) find_step(true, window, cx);
    else if (step == FindStepRequest::Previous) find_step(false, window, cx);
    if (command) run_editor_command(std::move(*command), window, cx);
    find_bar.text_target.reset();
}

EditorCommand editor_command_of(code_editor::ExCommand x) {
    using Kind = code_editor::ExCommand::Kind;
    switch (x.kind) {
        case Kind::Search: return editor_command::Search{std::move(x.pattern), x.forward};
        case Kind::ClearHighlight: return editor_command::ClearHighlights{};
        case Kind::GotoLine: return editor_command::GotoLine{x.line};
        case Kind::Substitute:
            return editor_command::Substitute{std::move(x.pattern), std::move(x.replacement), x.first_line, x.last_line,
                                              x.global, x.ignore_case};
        case Kind::Write: break;
    }
    return editor_command::Save{};
}

void VantorApp::on_code_editor_event(const widgets::TextTarget& input, const code_editor::CodeEditorEvent& event,
                                     ui::Context<VantorApp>& cx) {
    namespace ev = code_editor::editor_event;
    if (const auto* x = std::get_if<code_editor::ExCommand>(&event)) {
        on_find_input_event(input, std::nullopt, editor_command_of(*x), nullptr, cx);
    } else if (const auto* next = std::get_if<ev::FindNext>(&event)) {
        on_find_input_event(input, next->forward ? FindStepRequest::Next : FindStepRequest::Previous, std::nullopt,
                            nullptr, cx);
    } else if (const auto* word = std::get_if<ev::SearchWord>(&event)) {
        find_bar.text_target = input;
        find_text(word->word, word->forward, nullptr, cx);
        find_bar.text_target.reset();
    } else if (std::holds_alternative<ev::OpenSearch>(event)) {
        open_find_bar(false, nullptr, cx);
    } else if (!std::holds_alternative<ev::Changed>(event)) {
        // A mode or the command line changed: the status line follows.
        cx.notify();
    }
}

}  // namespace vantorix
