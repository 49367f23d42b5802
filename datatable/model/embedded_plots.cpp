#include "datatable/model/embedded_plots.h"
#include "datatable/model/plot_records.h"
#include "formula/tokenizer.h"

#include <algorithm>
#include <atomic>

namespace datatable {

namespace {
// Process-wide, so ids stay unique across the windows' sheets.
std::atomic<uint64_t> g_next_plot_id{1};

// Whether a quoted plot string is nothing but one reference: a cell, a
// range or a whole column, with or without a sheet in front. Any other
// string (a title, a mark, a field name) is the user's own words and is
// never rewritten: read as a formula it would lose its spacing, and a word
// like "FY2024" would move as a cell does.
bool names_cells(std::string_view content) {
    using formula::TokenKind;
    auto parsed = formula::tokenize(content);
    if (!parsed) return false;
    const std::vector<formula::Token>& ts = *parsed;
    size_t i = 0;
    if (ts.size() > 2 && (ts[0].kind == TokenKind::Ident || ts[0].kind == TokenKind::QuotedIdent) &&
        ts[1].kind == TokenKind::Bang)
        i = 2;
    const size_t n = ts.size() - i;
    if (n == 0) return false;
    if (n == 1) return ts[i].kind == TokenKind::CellRef;
    if (n != 3 || ts[i + 1].kind != TokenKind::Colon) return false;
    const TokenKind a = ts[i].kind, b = ts[i + 2].kind;
    return (a == TokenKind::CellRef && b == TokenKind::CellRef) || (a == TokenKind::Ident && b == TokenKind::Ident);
}

// A quoted sheet name as a plot range writes it ('O\'Neil'!A1:A3) and as a
// formula does ('O''Neil'!A1:A3): the quote inside the name is the one
// difference. The reference with each `from` inside its quoted name
// written `to`; the rest of it is copied.
std::string requote_sheet_name(std::string_view ref, std::string_view from, std::string_view to) {
    if (ref.empty() || ref.front() != '\'') return std::string(ref);
    std::string out = "'";
    size_t i = 1;
    for (; i < ref.size(); ++i) {
        if (ref.substr(i, from.size()) == from) {
            out += to;
            i += from.size() - 1;
        } else if (ref[i] == '\'') {
            break;
        } else {
            out.push_back(ref[i]);
        }
    }
    out.append(ref.substr(std::min(i, ref.size())));
    return out;
}
std::string plot_ref_as_formula(std::string_view ref) { return requote_sheet_name(ref, "\\'", "''"); }
std::string formula_ref_as_plot(std::string_view ref) { return requote_sheet_name(ref, "''", "\\'"); }

// The text of a basic string's body when its only escapes are \\ and \"
// (the ones a reference can hold); none otherwise.
std::optional<std::string> basic_string_text(std::string_view body) {
    std::string out;
    for (size_t i = 0; i < body.size(); ++i) {
        if (body[i] != '\\') {
            out.push_back(body[i]);
            continue;
        }
        if (i + 1 >= body.size() || (body[i + 1] != '\\' && body[i + 1] != '"')) return std::nullopt;
        out.push_back(body[++i]);
    }
    return out;
}
void append_basic_string_body(std::string& out, std::string_view text) {
    for (char c : text) {
        if (c == '"' || c == '\\') out.push_back('\\');
        out.push_back(c);
    }
}

// One plot reference moved by `rewrite`, which moves formulas: read in the
// formula's form and written back in the plot's; none when the reference
// does not move (or is no reference).
std::optional<std::string> moved_plot_ref(const std::string& ref,
                                          const std::function<std::optional<std::string>(const std::string&)>& rewrite) {
    const std::string as_formula = plot_ref_as_formula(ref);
    if (!names_cells(as_formula)) return std::nullopt;
    const std::optional<std::string> moved = rewrite("=" + as_formula);
    if (!moved || moved->empty() || moved->front() != '=') return std::nullopt;
    return formula_ref_as_plot(std::string_view(*moved).substr(1));
}

// A string that is not wholly a reference, with each "{reference}" that a
// title or label shows as a cell's text rewritten as a reference string
// is. The braces are read as the plot's text templates read them: "{{"
// and "}}" stand for a brace, and an opening brace that no closing one
// follows is plain text.
std::string rewrite_placeholders(const std::string& content,
                                 const std::function<std::optional<std::string>(const std::string&)>& rewrite) {
    std::string out;
    out.reserve(content.size());
    size_t i = 0;
    while (i < content.size()) {
        const char c = content[i];
        if ((c == '{' || c == '}') && i + 1 < content.size() && content[i + 1] == c) {
            out.append(2, c);
            i += 2;
            continue;
        }
        if (c != '{') {
            out.push_back(c);
            ++i;
            continue;
        }
        const size_t close = content.find_first_of("{}", i + 1);
        if (close == std::string::npos || content[close] == '{') {
            out.push_back(c);
            ++i;
            continue;
        }
        const std::string inner = content.substr(i + 1, close - i - 1);
        const std::optional<std::string> moved = moved_plot_ref(inner, rewrite);
        out.push_back('{');
        out += moved ? *moved : inner;
        out.push_back('}');
        i = close + 1;
    }
    return out;
}
}  // namespace

std::string rewrite_plot_quoted_refs(const std::string& text,
                                     const std::function<std::optional<std::string>(const std::string&)>& rewrite) {
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] == '\'') {
            // A literal string ('A:A', as a plot written back through the
            // TOML writer quotes it): no escapes, ended on its own line.
            const size_t j = text.find_first_of("'\n", i + 1);
            if (j == std::string::npos || text[j] != '\'') {
                out.push_back(text[i++]);
                continue;
            }
            const std::string content = text.substr(i + 1, j - i - 1);
            if (const std::optional<std::string> body = moved_plot_ref(content, rewrite)) {
                if (body->find('\'') == std::string::npos) {
                    out += '\'';
                    out += *body;
                    out += '\'';
                } else {
                    // A sheet name put in quotes cannot stand in a literal
                    // string: the reference becomes a basic string.
                    out.push_back('"');
                    append_basic_string_body(out, *body);
                    out.push_back('"');
                }
            } else {
                out.append(text, i, j - i + 1);
            }
            i = j + 1;
            continue;
        }
        if (text[i] != '"') {
            out.push_back(text[i++]);
            continue;
        }
        size_t j = i + 1;
        while (j < text.size() && text[j] != '"') j += text[j] == '\\' ? 2 : 1;
        if (j >= text.size()) {
            out.append(text, i, std::string::npos);
            break;
        }
        const std::string content = text.substr(i + 1, j - i - 1);
        // The reference is read from the string's text, its escapes undone,
        // and written back with them.
        const std::optional<std::string> unescaped = basic_string_text(content);
        const std::optional<std::string> moved =
            unescaped ? moved_plot_ref(*unescaped, rewrite) : std::optional<std::string>();
        out.push_back('"');
        if (moved) append_basic_string_body(out, *moved);
        else if (content.find('{') != std::string::npos && unescaped)
            append_basic_string_body(out, rewrite_placeholders(*unescaped, rewrite));
        else if (content.find('{') != std::string::npos) out += rewrite_placeholders(content, rewrite);
        else out += content;
        out.push_back('"');
        i = j + 1;
    }
    return out;
}

EmbeddedPlot* SheetPlots::find(uint64_t id) {
    auto it = std::find_if(list.begin(), list.end(), [&](const EmbeddedPlot& p) { return p.id == id; });
    return it == list.end() ? nullptr : &*it;
}

const EmbeddedPlot* SheetPlots::find(uint64_t id) const { return const_cast<SheetPlots*>(this)->find(id); }

uint64_t next_plot_id() { return g_next_plot_id.fetch_add(1, std::memory_order_relaxed); }

void raise_plot_id_counter(uint64_t largest_loaded) {
    const uint64_t wanted = largest_loaded + 1;
    uint64_t current = g_next_plot_id.load(std::memory_order_relaxed);
    while (current < wanted && !g_next_plot_id.compare_exchange_weak(current, wanted, std::memory_order_relaxed)) {
    }
}

}  // namespace datatable

#include <array>
#include <cmath>

#include "datatable/data_table.h"

namespace datatable {

namespace {

constexpr float kNewPlotWidth = 600;
constexpr float kNewPlotHeight = 400;
// The grid's chrome around the cells: row headers across, header, bars and
// footer down.
constexpr float kGridChromeWidth = 48;
constexpr float kGridChromeHeight = 110;
// Plot corners closer than this on both axes cover each other; a new plot
// moves on by the cascade step.
constexpr float kCoverDistance = 14;
constexpr float kCascadeStep = 28;
// A column without an entry in col_widths is this wide.
constexpr float kUnlistedColWidth = 80;

float column_left(const DataTable& sheet, uint64_t col) {
    float x = 0;
    for (uint64_t c = 0; c < col; ++c)
        x += c < sheet.view.col_widths.size() ? sheet.view.col_widths[c] : kUnlistedColWidth;
    return x;
}

float row_top(const DataTable& sheet, uint64_t row) {
    if (sheet.view.row_heights.empty()) return static_cast<float>(row) * sheet.view.row_height;
    double y = 0;
    for (uint64_t r = 0; r < row; ++r) {
        auto it = sheet.view.row_heights.find(r);
        y += it == sheet.view.row_heights.end() ? sheet.view.row_height : it->second;
    }
    return static_cast<float>(y);
}

}  // namespace

PlotOrigin plot_origin(const DataTable& sheet, const EmbeddedPlot& plot) {
    return {column_left(sheet, plot.anchor_col) + plot.offset_x, row_top(sheet, plot.anchor_row) + plot.offset_y};
}

uint64_t add_plot(DataTable& sheet, std::string source, uint64_t anchor_row, uint64_t anchor_col, float width,
                  float height) {
    EmbeddedPlot plot;
    plot.source = std::move(source);
    plot.id = next_plot_id();
    plot.anchor_row = anchor_row;
    plot.anchor_col = anchor_col;
    plot.width = width;
    plot.height = height;
    sheet.plots.list.push_back(std::move(plot));
    sheet.edit.modified = true;
    return sheet.plots.list.back().id;
}

void upsert_plot_record(DataTable& sheet, EmbeddedPlot record) {
    raise_plot_id_counter(record.id);
    if (EmbeddedPlot* known = sheet.plots.find(record.id)) {
        // The theme's parts are the plot's own here and stay.
        record.frame_id = std::move(known->frame_id);
        record.palette_id = std::move(known->palette_id);
        record.typography_id = std::move(known->typography_id);
        *known = std::move(record);
    } else {
        sheet.plots.list.push_back(std::move(record));
    }
    sheet.edit.modified = true;
}

std::optional<uint64_t> renumber_plot(DataTable& sheet, uint64_t id) {
    EmbeddedPlot* plot = sheet.plots.find(id);
    if (!plot) return std::nullopt;
    uint64_t fresh = next_plot_id();
    while (sheet.plots.find(fresh)) fresh = next_plot_id();
    plot->id = fresh;
    SheetPlots& plots = sheet.plots;
    if (auto node = plots.render_cache.extract(id)) {
        node.key() = fresh;
        plots.render_cache.insert(std::move(node));
    }
    if (plots.open_request == id) plots.open_request = fresh;
    if (plots.export_request && plots.export_request->plot_id == id) plots.export_request->plot_id = fresh;
    sheet.edit.modified = true;
    return fresh;
}

PlotPlacement default_plot_rect(const DataTable& sheet) {
    const std::array<float, 2> viewport = sheet.view.viewport_size;
    if (!(viewport[0] > 0) || !(viewport[1] > 0)) {
        // Not laid out yet: at the cursor.
        const Cell at = sheet.view.cursor.value_or(Cell{});
        return {at.row, at.col, 0, 0};
    }
    const auto non_negative = [](float v) { return v > 0 ? v : 0.0f; };
    const float usable_w = non_negative(viewport[0] - kGridChromeWidth);
    const float usable_h = non_negative(viewport[1] - kGridChromeHeight);
    // The middle of the cells in view.
    const float scroll_y = static_cast<float>(sheet.row_list().scroll_offset());
    const float start_x = non_negative(usable_w / 2 + sheet.view.scroll_offset[0] - kNewPlotWidth / 2);
    const float start_y = non_negative(usable_h / 2 + scroll_y - kNewPlotHeight / 2);
    float x = start_x;
    float y = start_y;
    if (!sheet.plots.list.empty()) {
        std::vector<PlotOrigin> corners;
        corners.reserve(sheet.plots.list.size());
        for (const EmbeddedPlot& p : sheet.plots.list) corners.push_back(plot_origin(sheet, p));
        const auto covered = [&](float cx, float cy) {
            return std::any_of(corners.begin(), corners.end(), [&](const PlotOrigin& o) {
                return std::fabs(o.x - cx) < kCoverDistance && std::fabs(o.y - cy) < kCoverDistance;
            });
        };
        // Down and right along a diagonal of `steps` places; each round
        // starts half a step further right.
        const int steps = std::clamp(
            static_cast<int>(std::floor(std::max(0.0f, (usable_h - kNewPlotHeight) / 2) / kCascadeStep)), 2, 8);
        int position = 1;
        for (int j = 0; covered(x, y) && j < 8 * steps;) {
            ++j;
            const float u = kCascadeStep * static_cast<float>(position);
            position = position + 1 == steps ? 0 : position + 1;
            x = start_x + u + kCascadeStep / 2 * static_cast<float>(j / steps);
            y = start_y + u;
        }
    }
    std::vector<float> widths = sheet.view.col_widths;
    // Past the listed columns the cell finder keeps the last one; extend the
    // list so that a plot right of them still lands in its own column.
    while (column_left(sheet, widths.size()) <= x + kUnlistedColWidth) widths.push_back(kUnlistedColWidth);
    const CellAtPoint cell = cell_at_point(widths, sheet.view.row_heights, x, y, sheet.view.row_height);
    return {cell.row, cell.col, cell.x_offset, cell.y_offset};
}

}  // namespace datatable
