// The grid body's small helpers: cell rectangles, items cut at the frozen
// columns, textual column types, the corner marker and the error
// explanations.
#include "datatable/render/grid_utilities.h"

#include "datatable/render/grid_geometry.h"
#include "platform/core/ascii.h"
#include "sheetcore/text_space.h"

#include <algorithm>
#include <array>

namespace datatable::render {

// Answers small, mostly independent questions for code that draws over the grid body, keeping no
// state between calls. The cell rectangle is built in two lookups, data row and column to display
// positions, then one placement call, and a miss in either lookup ends it with no rectangle. The
// layout pointer in the context is dereferenced unchecked, so it must be set, along with its rows,
// cols and view. Column typing scans the visible runs and asks the type-name test about each typed
// column. Error texts are matched against constant tables, from the most specific form to the
// loosest.
std::optional<CellRect> cell_overlay_rect(const CellRectContext& context, uint64_t row, uint64_t col) {
    const overlay::OverlayLayout& layout = *context.layout;
    const auto p = layout.rows->of(row);
    if (!p) return std::nullopt;
    // With past_end false an empty visible list yields no position, and an unlisted column is not
    // taken to stand for itself.
    const auto j = overlay::display_col_of(layout.view->visible_cols, col, false);
    if (!j) return std::nullopt;
    const overlay::OverlayRect r = layout.place(*p, *p, *j, *j);
    CellRect out;
    // place() measures x from the first column's left edge, so the row header's width is added
    // here.
    out.left = layout.cols->row_header + r.left;
    out.width = r.width;
    if (*p < layout.first_row) {
        // Above the body's rows: at its top, not at a sum that runs negative.
        out.top = static_cast<float>(-layout.top_offset);
        // place() gives a range ending above the first body row a height of 0, so the row's own
        // height is read instead.
        out.height = static_cast<float>(layout.row_height(*p));
    } else {
        out.top = r.top;
        out.height = r.height;
    }
    return out;
}

// The outer box starts at `left` and hides its overflow; the inner one is shifted back by the same
// amount, so the item keeps its parent coordinates. With left = 120, an item at x = 100, 50 wide,
// lands at -20 in the box and shows only its last 30 px, from 120 to 150.
ui::AnyElement cut_left_of(float left, ui::AnyElement item) {
    return ui::div()
        .absolute()
        .top(ui::px(0))
        .bottom(ui::px(0))
        .left(ui::px(left))
        .right(ui::px(0))
        .overflow_hidden()
        .child(ui::div().absolute().top(ui::px(0)).left(ui::px(-left)).size_full().child(std::move(item)))
        .into_any();
}

bool is_textual_type(std::string_view type_name) {
    const std::string t = platform::ascii_uppercase(platform::trim_ascii(type_name));
    // No name or prefix below is shorter than four characters, so this drops no match; an empty
    // type ends here.
    if (t.size() < 4) return false;
    static constexpr std::array<std::string_view, 10> kNames = {"JSON",  "BLOB",  "TEXT",   "CHAR",   "JSONB",
                                                                "BYTEA", "BYTES", "BINARY", "STRING", "VARCHAR"};
    if (std::find(kNames.begin(), kNames.end(), t) != kNames.end()) return true;
    const std::string_view s = t;
    // Prefixes admit parameters, as in VARCHAR(20) or CHAR(3). The other names must match whole,
    // so TEXT[] is not textual.
    return s.starts_with("VARCHAR") || s.starts_with("VARBINARY") || s.starts_with("CHAR");
}

std::vector<std::pair<uint64_t, uint64_t>> text_column_positions(const ColumnList& visible_cols,
                                                                 const std::vector<std::string>& column_types) {
    std::vector<std::pair<uint64_t, uint64_t>> out;
    // Only the columns with a type can be textual: each run is walked as
    // far as the types reach.
    uint64_t start = 0;
    // `start` is the display position of the run's first column. Runs {first 0, count 2} and
    // {first 5, count 3} with seven types, of which 1 and 6 are textual, give (1, 1) and (3, 6);
    // column 7 has no type and ends the walk.
    for (const ColumnList::Run& run : visible_cols.runs()) {
        for (uint64_t k = 0; k < run.count && run.first + k < column_types.size(); ++k)
            if (is_textual_type(column_types[run.first + k])) out.emplace_back(start + k, run.first + k);
        // Adds the whole count even when the types ran out early, since untyped columns still take
        // up display positions.
        start += run.count;
    }
    return out;
}

ui::AnyElement corner_marker(ui::Hsla color) {
    constexpr float kLeg = 6;
    return ui::canvas([color](const ui::Bounds& b, ui::Painter& p) {
               const float x = b.left(), y = b.bottom();
               ui::Path path;
               // y grows downward, so the upper corner is y - kLeg: bounds with left 10 and bottom
               // 40 give (10, 40), (16, 40) and (10, 34).
               path.move_to({x, y}).line_to({x + kLeg, y}).line_to({x, y - kLeg}).close();
               p.fill_path(path, color);
           })
        .absolute()
        .top(ui::px(0))
        .left(ui::px(0))
        .w(ui::percent(100))
        .h(ui::percent(100))
        .into_any();
}

namespace {

struct ExactExplanation {
    std::string_view text;
    std::string_view explanation;
};

// The em dashes are U+2014, the ellipsis U+2026.
constexpr std::array<ExactExplanation, 20> kExact = {{
    {"#DIV/0!", "Division by zero"},
    {"#REF!", "Invalid cell reference"},
    {"#VALUE!", "Wrong type of value \u2014 a number or text was expected"},
    {"#VALUE", "Wrong type of value \u2014 a number or text was expected"},
    {"#NAME?", "Unknown function or name"},
    {"#N/A", "No matching value found"},
    {"#NULL!", "These ranges don't overlap"},
    {"#NUM!", "Result is not a valid number"},
    {"#NUM", "Result is not a valid number"},
    {"#INF", "Result is too large to represent (overflow)"},
    {"#-INF", "Result is too small to represent (underflow)"},
    {"#OP?", "Unsupported operation"},
    {"#PARSE!", "Formula has a syntax error"},
    {"#ARG!", "Wrong number or type of arguments"},
    {"#CIRCULAR", "Circular reference \u2014 this formula depends on itself"},
    {"#DATASOURCE!", "Data source is not loaded or unavailable"},
    {"#SPILL!", "Result blocked \u2014 cells are in the way of this array formula"},
    {"#ERROR!", "Query error"},
    {"#INFEASIBLE!", "No solution \u2014 constraints cannot all be satisfied"},
    {"#PENDING", "Calculating\u2026"},
}};

// The message forms: the literal with its colon, and what goes before the
// trimmed message.
struct MessageForm {
    std::string_view prefix;
    std::string_view lead;
};
// Each prefix ends in its colon and none begins another, so the order of the entries does not
// matter.
constexpr std::array<MessageForm, 5> kMessageForms = {{
    {"#REF!:", "Invalid reference: "},
    {"#NAME?:", "Unknown function or name: "},
    {"#VALUE!:", ""},
    {"#N/A:", ""},
    {"#ERROR!:", "Query error: "},
}};

// Any other continuation of these literals.
constexpr std::array<ExactExplanation, 5> kFallbacks = {{
    {"#REF!", "Invalid cell reference"},
    {"#NAME?", "Unknown function or name"},
    {"#VALUE!", "Wrong type of value \u2014 a number or text was expected"},
    {"#N/A", "No matching value found"},
    {"#ERROR!", "Query error"},
}};

}  // namespace

// Matching is case-sensitive and the first hit wins: "#REF!" is exact, "#REF!: A9" gives "Invalid
// reference: A9", and "#REF!x" falls back to "Invalid cell reference".
std::string error_explanation(std::string_view t) {
    constexpr std::string_view kParse = "#PARSE!:";
    if (t.starts_with(kParse)) return std::string(sheetcore::trim(t.substr(kParse.size())));
    for (const ExactExplanation& e : kExact)
        if (t == e.text) return std::string(e.explanation);
    for (const MessageForm& f : kMessageForms)
        if (t.starts_with(f.prefix)) {
            const std::string_view detail = sheetcore::trim(t.substr(f.prefix.size()));
            // A message that is only blanks explains nothing.
            if (f.lead.empty()) return std::string(detail);
            return std::string(f.lead) + std::string(detail);
        }
    // Must follow the message forms: "#REF!" also begins "#REF!:", so running this earlier would
    // lose the message.
    for (const ExactExplanation& e : kFallbacks)
        if (t.starts_with(e.text)) return std::string(e.explanation);
    if (t == "#") return {};
    // An unknown code loses only its hash, so "#FOO" gives "FOO"; text without one is returned
    // unchanged.
    if (t.starts_with('#')) return std::string(t.substr(1));
    return std::string(t);
}

}  // namespace datatable::render
