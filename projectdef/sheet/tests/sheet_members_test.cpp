// Every member of a sheet either survives a project file or is listed with
// the reason it stays out. Each persisted member is set away from its
// default, saved to a .vantor file, reopened, restored onto a fresh sheet
// and compared with what the saved sheet showed. A member added to the
// sheet or to one of its member groups without a row here fails the test.

#include "projectdef/sheet/sheet_record.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "datatable/editing/commit.h"
#include "datatable/editing/validation.h"
#include "datatable/editing/write_through.h"
#include "datatable/selection/filter.h"
#include "datatable/tests/dataview_fixture.h"
#include "datatable/tests/queue_host.h"
#include "platform/json/writer.h"
#include "projectdef/metadata/sheet_json.h"
#include "projectdef/open.h"
#include "projectdef/sheet/tests/inline_sheet.h"
#include "projectdef/save.h"
#include "projectdef/sheet/style_records.h"
#include "projectdef/xlsx/tests/fixtures.h"
#include "sheetcore/style_change.h"

namespace projectdef {
namespace {

using datatable::Cell;
using datatable::DataTable;
using testing::fresh_sheet;

// The number of members of an aggregate: the most initialisers its braces
// take.
struct AnyMember {
    // Declared without a body because it is used in unevaluated expressions alone. Converting to
    // T& lets one object stand in for a member of whatever type the braces ask for.
    template <class T>
    operator T&() const;
};
// Tells at compile time whether T can be brace-initialised with as many values as there are
// indices in I.
template <class T, std::size_t... I>
constexpr bool takes(std::index_sequence<I...>) {
    // The comma expression discards the index and leaves one AnyMember for each, so the pack I =
    // 0, 1, 2 becomes three initialisers. If T has fewer members, the requires expression is false
    // and not a compile error.
    return requires { T{(static_cast<void>(I), AnyMember{})...}; };
}
// Tries one initialiser more at each step until T refuses. For an aggregate of three members, 1, 2
// and 3 are accepted and 4 is not, so N = 3 is returned. The result is a constant and nothing is
// constructed.
template <class T, std::size_t N = 0>
constexpr std::size_t member_count() {
    // With if constexpr the branch not taken is not instantiated, which is what ends the
    // recursion.
    if constexpr (!takes<T>(std::make_index_sequence<N + 1>{})) {
        return N;
    } else {
        return member_count<T, N + 1>();
    }
}

// Keeps the order of the range and closes each item with a semicolon: 1 and 2 give "1;2;". Used
// directly where the order is itself part of what is compared.
template <class Range>
std::string joined(const Range& items) {
    std::string out;
    for (const auto& item : items) out += fmt::format("{};", item);
    return out;
}
// Unordered sets may iterate differently in two equal sheets. Copying the items into a std::set
// first makes equal sets give equal text.
template <class Set>
std::string sorted_joined(const Set& items) {
    return joined(std::set<typename Set::value_type>(items.begin(), items.end()));
}
// Prints a map in key order, for the same reason. It serves maps keyed by cell as well as those
// keyed by a row or column number.
template <class Map>
std::string sorted_map(const Map& map) {
    std::map<std::pair<std::uint64_t, std::uint64_t>, std::string> sorted;
    for (const auto& [key, value] : map) {
        if constexpr (std::is_same_v<typename Map::key_type, Cell>) {
            sorted[{key.row, key.col}] = fmt::format("{}", value);
        } else {
            // A row or column number takes the first place of the pair, with 0 in the second. A
            // height of 40 for row 2 is shown as "2,0=40;".
            sorted[{key, 0}] = fmt::format("{}", value);
        }
    }
    std::string out;
    for (const auto& [key, value] : sorted) out += fmt::format("{},{}={};", key.first, key.second, value);
    return out;
}
// Compares records through the JSON writer of the project file, so whatever that form contains
// takes part in the comparison.
template <class Records>
std::string as_json(const Records& records) {
    return json::to_string(to_json_array(records));
}

// What the grid shows over its first rows and columns, by one reader.
std::string grid(const DataTable& t, std::string (DataTable::*read)(std::uint64_t, std::uint64_t) const) {
    // The reader is a member function pointer, so one loop serves input texts, stored values and
    // raw texts. Just rows 0 to 9 and columns 0 to 5 are looked at: a test value placed outside
    // them would not be compared.
    std::string out;
    for (std::uint64_t r = 0; r < 10; ++r) {
        for (std::uint64_t c = 0; c < 6; ++c) out += (t.*read)(r, c) + "|";
        out += "\n";
    }
    return out;
}

// In a row this says which kinds of sheet the member is compared on. As an argument of compare it
// has another sense: SpreadsheetOnly stands for the spreadsheet test, and the Data View test
// passes Both.
enum class Kinds { Both, SpreadsheetOnly, DataViewOnly };

// One line of the table. A row has either a reader, which makes the member a persisted one, or a
// reason for keeping it out; EveryMemberHasARow fails on a row with neither.
struct MemberRow {
    std::string group;
    // A "*" row covers its group by name and does not enter the member count.
    std::string member;  // "*": the whole group
    // Persisted: what the member shows, compared before and after.
    std::function<std::string(const DataTable&)> shows;
    // Kept out: why.
    std::string reason;
    Kinds kinds = Kinds::Both;
};

// The null reader marks the row as kept out, and compare skips it.
MemberRow kept(std::string group, std::string member, std::string reason) {
    return MemberRow{std::move(group), std::move(member), nullptr, std::move(reason)};
}
// The empty reason is allowed because the reader is set. Pass a kind when the member has no
// meaning, or shows something else, on the other sort of sheet.
MemberRow saved(std::string group, std::string member, std::function<std::string(const DataTable&)> shows,
                Kinds kinds = Kinds::Both) {
    return MemberRow{std::move(group), std::move(member), std::move(shows), "", kinds};
}

// Resolves the styles into records through the sheet's own style sheet, so what is compared is
// what the styles say, not the ids a sheet happens to use. The rows for cell, row and column
// styles share this reader, so a loss in one of them fails all three.
std::string styles_shown(const DataTable& t) {
    const sheetcore::StyleSheet& styles = *t.format.style_sheet;
    return as_json(cell_style_records(styles, *t.format.cell_styles)) + as_json(axis_style_records(styles, *t.format.row_styles)) +
           as_json(axis_style_records(styles, *t.format.col_styles));
}

// The table both tests rely on: EveryMemberHasARow counts its rows and compare runs its readers.
// It is built once, on first use. A new member of a counted group needs a row here, with a reader
// if the file is to carry it.
const std::vector<MemberRow>& member_table() {
    static const std::vector<MemberRow> rows = [] {
        std::vector<MemberRow> r;
        const std::string derived = "derived from the restored members";
        // view
        // A sheet opens with at least 26 columns: the letters and default
        // widths added past the stored ones are not compared.
        r.push_back(saved("view", "column_names", [](const DataTable& t) {
            std::string out;
            // Names equal to the column's letter are passed over. A first column named "id" is
            // shown as "0:id;", while a second one named "B" adds nothing.
            for (std::size_t c = 0; c < t.view.column_names.size(); ++c)
                if (t.view.column_names[c] != datatable::column_label(c)) out += fmt::format("{}:{};", c, t.view.column_names[c]);
            return out;
        }, Kinds::SpreadsheetOnly));
        r.push_back(saved("view", "col_widths", [](const DataTable& t) {
            // Works on a copy whose trailing default widths are cut off. Widths of 80, 80, 140,
            // 80, 80 are shown as "80;80;140;", however many default columns follow.
            std::vector<float> widths = t.view.col_widths;
            while (!widths.empty() && widths.back() == 80.0f) widths.pop_back();
            return joined(widths);
        }));
        r.push_back(kept("view", "row_height", "the window's zoom, not the file's"));
        r.push_back(saved("view", "row_heights", [](const DataTable& t) { return sorted_map(t.view.row_heights); }));
        r.push_back(kept("view", "used_rows", derived));
        r.push_back(kept("view", "used_cols", derived));
        // Reads the order through data_row_at, position by position, and not from the vector, so
        // it compares the rows a user would see in the first eight places.
        r.push_back(saved(
            "view", "row_order",
            [](const DataTable& t) {
                std::string out;
                for (std::uint64_t p = 0; p < 8; ++p) out += fmt::format("{};", datatable::data_row_at(t.view, p));
                return out;
            },
            Kinds::SpreadsheetOnly));
        // The same reading over twelve places. The last of them lie past the typed rows, so the
        // rows after the filtered part are compared too.
        r.push_back(saved("view", "visible_rows", [](const DataTable& t) {
            std::string out;
            for (std::uint64_t p = 0; p < 12; ++p) out += fmt::format("{};", datatable::data_row_at(t.view, p));
            return out;
        }));
        r.push_back(saved("view", "visible_cols", [](const DataTable& t) { return joined(t.view.visible_cols); }));
        r.push_back(kept("view", "col_label_cache", "a cache of the render"));
        r.push_back(saved("view", "hidden_rows", [](const DataTable& t) { return sorted_joined(t.view.hidden_rows); }));
        r.push_back(saved("view", "hidden_cols", [](const DataTable& t) { return sorted_joined(t.view.hidden_cols); }));
        r.push_back(saved("view", "frozen_rows", [](const DataTable& t) { return fmt::format("{}", t.view.frozen_rows); }));
        r.push_back(saved("view", "frozen_cols", [](const DataTable& t) { return fmt::format("{}", t.view.frozen_cols); }));
        r.push_back(kept("view", "exact_extent", "set by the tab that creates the sheet (pivot and query results)"));
        r.push_back(kept("view", "formula_view", "a display toggle of the window"));
        // Compares the anchors alone; the pivot set in set_layout_and_metadata gives "20,8;".
        r.push_back(saved("view", "embedded_pivots", [](const DataTable& t) {
            std::string out;
            for (const auto& p : t.view.embedded_pivots) out += fmt::format("{},{};", p.anchor_row, p.anchor_col);
            return out;
        }));
        r.push_back(kept("view", "data_view_rows", "the row list's scroll state, reset on restore"));
        r.push_back(kept("view", "grid_rows", "the row list's scroll state, reset on restore"));
        r.push_back(kept("view", "viewport_size", "measured by the next render"));
        r.push_back(kept("view", "row_header_text", "measured by the next render"));
        r.push_back(kept("view", "scroll_to_cursor_pending", "a request to the next render"));
        // A sheet without a cursor shows "none", which keeps that state apart from a cursor on
        // cell 0,0.
        r.push_back(saved("view", "cursor", [](const DataTable& t) {
            return t.view.cursor ? fmt::format("{},{}", t.view.cursor->row, t.view.cursor->col) : std::string("none");
        }));
        r.push_back(kept("view", "selection_anchor", "selection state returns to its default"));
        r.push_back(kept("view", "extra_ranges", "selection state returns to its default"));
        r.push_back(kept("view", "remembered_cell", "selection state returns to its default"));
        r.push_back(kept("view", "cursor_view_row", derived));
        r.push_back(kept("view", "cursor_view_col", derived));
        r.push_back(saved("view", "scroll_offset", [](const DataTable& t) { return fmt::format("{}", t.view.scroll_offset[0]); }));
        // content
        r.push_back(kept("content", "cell_store", "rebuilt from the texts"));
        r.push_back(saved("content", "cell_texts", [](const DataTable& t) { return grid(t, &DataTable::cell_input_text); },
                          Kinds::SpreadsheetOnly));
        // Read beside cell_texts because the two differ on a formula: one shows "=A6*2" where the
        // other shows 84.
        r.push_back(saved("content", "cell_values", [](const DataTable& t) { return grid(t, &DataTable::stored_value_text); },
                          Kinds::SpreadsheetOnly));
        r.push_back(kept("content", "formula_result_strings", "rebuilt by recalculation"));
        r.push_back(kept("content", "change_counter", "a generation of this session"));
        r.push_back(kept("content", "render_generation", "a generation of this session"));
        r.push_back(kept("content", "values_generation", "a generation of this session"));
        r.push_back(kept("content", "texts_generation", "a generation of this session"));
        r.push_back(kept("content", "text_rows_extent", derived));
        r.push_back(kept("content", "text_cols_extent", derived));
        // spill
        r.push_back(kept("spill", "*",
                         "spilled blocks are recomputed by their anchors' formulas, over the extents the file keeps"));
        // data
        r.push_back(saved("data", "dataset", [](const DataTable& t) { return grid(t, &DataTable::raw_cell_text); }));
        r.push_back(kept("data", "window_fetch_in_flight", "background work of this session"));
        r.push_back(kept("data", "window_generation", "background work of this session"));
        r.push_back(kept("data", "pending_window_row", "background work of this session"));
        r.push_back(kept("data", "failed_window_start", "background work of this session"));
        r.push_back(kept("data", "recalc_on_window", "background work of this session"));
        // A data set loaded whole comes back as cells whose first row still
        // names the columns.
        r.push_back(saved("data", "first_row_names", [](const DataTable& t) {
            // Before the save the names come from a data set loaded whole, and after it from the
            // first_row_names flag on plain cells. Both count as "named", so the change of form
            // does not look like a loss.
            return (t.data.dataset && !t.data.dataset->data_view) || t.data.first_row_names ? "named" : "letters";
        }, Kinds::SpreadsheetOnly));
        // Shows the name, the formula and the computed texts of records 1 to 3. A dash marks a
        // text that is absent, so a column that came back without its values is noticed.
        r.push_back(saved("data", "derived_columns", [](const DataTable& t) {
            std::string out;
            for (const auto& [col, column] : *t.data.derived_columns) {
                out += fmt::format("{}:{}:{}:", col, column.name, column.formula);
                for (std::uint64_t row = 1; row <= 3; ++row) {
                    auto text = column.texts.find(row);
                    out += (text == column.texts.end() ? std::string("-") : text->second) + ",";
                }
                out += ";";
            }
            return out;
        }, Kinds::DataViewOnly));
        // format
        r.push_back(saved("format", "cell_styles", styles_shown));
        r.push_back(saved("format", "row_styles", styles_shown));
        r.push_back(saved("format", "col_styles", styles_shown));
        r.push_back(saved("format", "cell_type_flags", [](const DataTable& t) { return sorted_map(*t.format.cell_type_flags); }));
        r.push_back(saved("format", "row_type_flags", [](const DataTable& t) { return sorted_map(*t.format.row_type_flags); }));
        r.push_back(saved("format", "col_type_flags", [](const DataTable& t) { return sorted_map(*t.format.col_type_flags); }));
        // Looks up the number format at cell 2,3, where set_layout_and_metadata puts "0.00%". This
        // needs both the cell's style and the style sheet's table of formats to have come back.
        r.push_back(saved("format", "style_sheet", [](const DataTable& t) {
            return *t.format.style_sheet->number_format(t.cell_style(2, 3).number_format) + styles_shown(t);
        }));
        // A merge is shown by its first cell and its spans, so the one at 8,0 over two rows and
        // three columns gives "8,0,2,3;".
        r.push_back(saved("format", "merges", [](const DataTable& t) {
            std::string out;
            for (const auto& m : t.format.merges->ranges()) out += fmt::format("{},{},{},{};", m.row, m.col, m.row_span, m.col_span);
            return out;
        }));
        r.push_back(kept("format", "pending_merge", "a question the window is asking"));
        // links
        r.push_back(saved("links", "hyperlinks", [](const DataTable& t) {
            std::string out;
            for (const auto& [cell, link] : *t.links.hyperlinks)
                out += fmt::format("{},{}:{}:{};", cell.row, cell.col, link.target, link.tooltip.value_or(""));
            return out;
        }));
        r.push_back(kept("links", "opener", "the window's way of opening links"));
        // filter
        r.push_back(saved("filter", "filter_enabled", [](const DataTable& t) { return fmt::format("{}", t.filter.filter_enabled); },
                          Kinds::SpreadsheetOnly));
        // 99 stands for "no header row". It must differ from the value the test sets, which is 0.
        r.push_back(saved("filter", "header_row", [](const DataTable& t) { return fmt::format("{}", t.filter.header_row.value_or(99)); },
                          Kinds::SpreadsheetOnly));
        r.push_back(saved("filter", "data_end_row",
                          [](const DataTable& t) { return fmt::format("{}", t.filter.data_end_row.value_or(99)); },
                          Kinds::SpreadsheetOnly));
        r.push_back(saved("filter", "filter_cols", [](const DataTable& t) { return joined(*t.filter.filter_cols); },
                          Kinds::SpreadsheetOnly));
        // Columns without chosen values are skipped. The choice made in the spreadsheet test is
        // shown as "1:84;a;name;typed over b;", since the set keeps its strings sorted.
        r.push_back(saved(
            "filter", "columns",
            [](const DataTable& t) {
                std::string out;
                for (const auto& [col, column] : *t.filter.columns)
                    if (column.chosen) out += fmt::format("{}:{}", col, joined(*column.chosen));
                return out;
            },
            Kinds::SpreadsheetOnly));
        r.push_back(kept("filter", "filter_popup", "an open popup of the window"));
        r.push_back(kept("filter", "filter_popup_query", "an open popup of the window"));
        // conditional
        r.push_back(saved("conditional", "conditional_rules", [](const DataTable& t) {
            std::string out;
            // The rules are printed in list order, so a change of order counts as a difference.
            // The effect's variant index tells its type, whatever its contents.
            for (const datatable::ConditionalRule& rule : *t.conditional.conditional_rules) {
                out += fmt::format("{}:{},{},{},{}:{}:{}:{}:{}:{};", rule.id, rule.range.row0, rule.range.col0,
                                   rule.range.row1, rule.range.col1, static_cast<int>(rule.condition.kind),
                                   rule.condition.value, rule.effect.index(), rule.stop_if_true, rule.enabled);
                // The details of an effect are compared for data bars alone. If a test is given a
                // rule with another effect, that effect's fields need a branch here.
                if (const auto* bar = std::get_if<datatable::DataBarEffect>(&rule.effect))
                    out += fmt::format("{},{},{},{},{},{}", bar->color.r, bar->color.b, static_cast<int>(bar->max.kind),
                                       bar->gradient, bar->show_value, bar->min.number);
            }
            return out;
        }));
        r.push_back(kept("conditional", "conditional_agg_cache", "statistics recomputed on the next paint"));
        r.push_back(kept("conditional", "shown_changes", "text writes of this session the cached statistics move by"));
        // edit: the editor, its notices, and the sheet's editing state,
        // which holds the validation rules.
        for (const char* m : {"edit_mode", "edit_buffer", "editor_generation", "edit_cursor", "edit_anchor", "point_span",
                              "caret_visible", "view_only", "read_only_notice", "style_notice", "sort_notice", "structure_notice", "modified",
                              "meta_changed", "point_whole_column", "point_anchor", "pointed_cell", "pointing_sheet", "point_ready",
                              "edit_in_formula_bar", "point_follows_caret", "arrow_keys_commit", "marked_range",
                              "editor_bounds", "editor_text_origin_x", "editor_font", "editor_text_drag", "caret_blink_task",
                              "view_only_notice", "data_view_notice", "large_file_notice", "file_size_of", "assist"})
            r.push_back(kept("edit", m, "the in-cell editor and its notices"));
        // The editing member holds more than the file keeps; the row compares the validation rules
        // inside it, in their JSON form.
        r.push_back(saved("edit", "editing", [](const DataTable& t) {
            return as_json(*datatable::editing_state(t).validation.rules);
        }));
        // The groups from here to "requests" are kept out whole. A member added to one of them
        // does not fail the count, so whether the file should carry it has to be decided by hand.
        r.push_back(kept("graph", "*", "formulas are registered again from the texts"));
        r.push_back(kept("recalc", "*", "recalculation state of this session"));
        r.push_back(kept("history", "*", "undo and redo belong to the session"));
        r.push_back(kept("search", "*", "the hits of the last search"));
        r.push_back(kept("collab", "*", "the collaboration link of this window"));
        r.push_back(kept("pointer", "*", "gestures in progress"));
        r.push_back(kept("frame", "*", "what the render keeps"));
        r.push_back(kept("clip", "*", "the last copy"));
        r.push_back(kept("keys", "*", "the keys' modes and hooks of this session"));
        r.push_back(kept("requests", "*", "asks of the window, taken by its observer"));
        // plots: the placed plots are saved, their drawings and requests not.
        r.push_back(saved("plots", "list", [](const DataTable& t) {
            std::string out;
            // The id, the source text, the anchor, the offsets, the size, the order and the theme
            // are compared. A plot without a theme shows "-".
            for (const datatable::EmbeddedPlot& p : t.plots.list)
                out += fmt::format("{}:{}:{},{}:{},{}:{}x{}:{}:{};", p.id, p.source, p.anchor_row, p.anchor_col, p.offset_x,
                                   p.offset_y, p.width, p.height, p.z_order, p.theme_id.value_or("-"));
            return out;
        }));
        r.push_back(kept("plots", "render_cache", "drawn again from the plots when the sheet opens"));
        r.push_back(kept("plots", "refresh_count", "counts this session's redraws"));
        r.push_back(kept("plots", "open_request", "a request the window takes at once"));
        r.push_back(kept("plots", "export_request", "a request the window takes at once"));
        r.push_back(kept("plots", "range_pick_active", "a range pick of this session"));
        return r;
    }();
    return rows;
}

// The member groups the sheet declares, read from its header.
std::vector<std::string> declared_groups() {
    // The header is read as text at run time, so the test needs the source tree at the path it was
    // built with. If the file cannot be opened the result is empty, which the caller asserts
    // against.
    std::ifstream in(std::string(VANTORIX_SOURCE_ROOT) + "/datatable/data_table.h");
    std::vector<std::string> out;
    std::string line;
    bool inside = false;
    // Matches a member indented by four spaces, with a type free of blanks and a lower-case name
    // followed directly by a semicolon. "    SheetView view;" yields "view". A group declared in
    // another form, such as with an initialiser, is not picked up.
    const std::regex member(R"(^    [A-Za-z_:<>]+ ([a-z_]+);)");
    while (std::getline(in, line)) {
        // Reading starts at the view group, which is itself included because the flag is set
        // before the match, and stops at "private:". Moving another group above view would leave
        // it out.
        if (line.rfind("    SheetView view;", 0) == 0) inside = true;
        if (line.rfind("private:", 0) == 0) inside = false;
        std::smatch m;
        if (inside && std::regex_search(line, m, member)) out.push_back(m[1]);
    }
    return out;
}

// Guards the table against the sheet's own types. Individually listed groups must have as many
// rows as their struct has members, and the groups in the header must be the groups in the table.
TEST(SheetMembers, EveryMemberHasARow) {
    // Groups listed member by member belong here; those with a "*" row do not. A group that
    // changes from one form to the other needs its line here added or removed.
    const std::map<std::string, std::size_t> counts = {
        {"view", member_count<datatable::SheetView>()},
        {"edit", member_count<datatable::EditorState>()},
        {"content", member_count<datatable::CellContent>()},
        {"data", member_count<datatable::DatasetLink>()},
        {"format", member_count<datatable::SheetFormat>()},
        {"links", member_count<datatable::SheetLinks>()},
        {"filter", member_count<datatable::SheetAutoFilter>()},
        {"conditional", member_count<datatable::ConditionalState>()},
        {"plots", member_count<datatable::SheetPlots>()},
    };
    std::map<std::string, std::size_t> listed;
    std::set<std::string> groups;
    for (const MemberRow& row : member_table()) {
        groups.insert(row.group);
        if (row.member != "*") ++listed[row.group];
        // A kept row made with an empty reason is caught here.
        EXPECT_TRUE(row.shows || !row.reason.empty()) << row.group << "." << row.member;
    }
    // Numbers are compared, not names, since C++ offers no member names here. After a rename the
    // count still fits, and the name in the table has to be changed by hand.
    for (const auto& [group, count] : counts) EXPECT_EQ(listed[group], count) << "members of " << group;
    const std::vector<std::string> declared = declared_groups();
    ASSERT_FALSE(declared.empty());
    for (const std::string& group : declared) EXPECT_TRUE(groups.contains(group)) << "no row for the sheet's " << group;
    // The loop above shows that each declared group is in the table. Equal sizes then rule out a
    // row for a group the sheet no longer declares.
    EXPECT_EQ(groups.size(), declared.size());
}

// TMPDIR pointed at a folder of the test's own.
class SheetMembersRoundTrip : public testing::OwnTempDir {
protected:
    SheetMembersRoundTrip() : OwnTempDir("vx-members-") {}

    // A Data View sheet over the test source, its columns named by their
    // letters with the names in row 0 and the relation's column types, as a
    // loaded file; its background work waits on `queue`.
    static std::unique_ptr<DataTable> data_view_sheet(const std::shared_ptr<datatable::testing::HostQueue>& queue) {
        // The QueueHost puts the sheet's background work into the shared queue, where it stays
        // until a test calls drain.
        auto t = std::make_unique<DataTable>(std::make_unique<datatable::testing::QueueHost>(queue));
        auto dataset = datatable::testing::dataset_over(datatable::testing::make_source(true), true);
        // The names have to be changed before load_dataset, which takes the data set as it then
        // stands.
        for (std::size_t c = 0; c < dataset->column_names.size(); ++c)
            dataset->column_names[c] = datatable::column_label(c);
        dataset->column_types = {"DOUBLE", "VARCHAR", "VARCHAR", "BIGINT"};
        t->load_dataset(dataset);
        // Loading queues the fetch of the first window; without this drain the cells would not be
        // there to read yet.
        datatable::testing::drain(*queue, *t);
        return t;
    }
    // Saves the sheet to a project file, reopens it and restores it.
    std::unique_ptr<DataTable> round_trip(const DataTable& t) {
        // Goes through the real path: collect the record, save, open, restore. A failing step is
        // recorded and a fresh sheet is returned, so the caller still has a sheet to look at and
        // its comparisons fail as well.
        auto collected = collect_sheet_record(t, {"Data"});
        EXPECT_TRUE(collected) << collected.message();
        if (!collected) return fresh_sheet();
        const auto path = root_ / "p.vantor";
        auto written = project_save(testing::one_sheet_project(*collected), path, std::nullopt, std::nullopt);
        EXPECT_TRUE(written) << written.message();
        auto opened = project_open(path.string(), std::nullopt);
        EXPECT_TRUE(opened) << opened.message();
        // Every record the writer wrote reads back: none is dropped as damage.
        if (opened) EXPECT_EQ(opened->read_warnings, std::vector<std::string>{});
        // Restoring onto a new sheet means that whatever it shows came from the file and not from
        // the saved sheet.
        auto back = fresh_sheet();
        if (opened) restore_sheet(*back, opened->sheets.at(0), {"Data", false});
        return back;
    }

    // Runs each reader of the table that fits the kind of sheet on the saved and the restored
    // sheet. A third, untouched sheet supplies the defaults.
    void compare(const DataTable& before, const DataTable& after, Kinds kind) {
        auto fresh = fresh_sheet();
        for (const MemberRow& row : member_table()) {
            if (!row.shows) continue;
            // Both means a Data View here, so rows meant for spreadsheets alone are skipped. The
            // next line does the reverse for the spreadsheet test.
            if (kind == Kinds::Both && row.kinds == Kinds::SpreadsheetOnly) continue;
            if (kind == Kinds::SpreadsheetOnly && row.kinds == Kinds::DataViewOnly) continue;
            const std::string was = row.shows(before);
            // Without this check, a member that neither the test sets nor the file carries would
            // pass, as both sheets would show the default. A new persisted row thus obliges the
            // tests to set its member.
            EXPECT_NE(was, row.shows(*fresh)) << row.group << "." << row.member << " was left at its default";
            EXPECT_EQ(row.shows(after), was) << row.group << "." << row.member;
        }
    }

};

// Everything but the cells, which differ by kind of sheet.
void set_layout_and_metadata(DataTable& t) {
    // Names this helper in failures, as two tests call it.
    SCOPED_TRACE("set_layout_and_metadata");
    auto styles = std::make_shared<sheetcore::StyleSheet>();
    // Starts from style 0 and yields the id of a style that adds bold. The next call starts from 0
    // again, so the two styles do not build on each other.
    const auto bold = sheetcore::apply_style_change(*styles, 0, sheetcore::StyleChange::with_flag(sheetcore::StyleChange::Kind::Bold, true));
    const auto italic =
        sheetcore::apply_style_change(*styles, 0,
                                      sheetcore::StyleChange::with_text(sheetcore::StyleChange::Kind::NumberFormat,
                                                                        std::make_shared<const std::string>("0.00%")));
    // A failed ASSERT returns from this function alone. The callers therefore check
    // HasFatalFailure before they go on.
    ASSERT_TRUE(bold && italic);
    t.format.style_sheet = styles;
    // `italic` holds the style with the "0.00%" format. It sits at cell 2,3 because the
    // style_sheet row of the table reads the number format there.
    t.format.cell_styles = std::make_shared<const datatable::CellStyleMap>(datatable::CellStyleMap{{Cell{1, 0}, *bold}, {Cell{2, 3}, *italic}});
    t.format.row_styles = std::make_shared<const datatable::AxisStyleMap>(datatable::AxisStyleMap{{7, *bold}});
    t.format.col_styles = std::make_shared<const datatable::AxisStyleMap>(datatable::AxisStyleMap{{4, *italic}});
    t.set_col_widths({2}, 140.0f);
    t.replace_row_heights({{2, 40.0f}});
    // The hidden sets are the source from which the visible rows and columns are derived, so the
    // two rebuilds below must come after them.
    t.view.hidden_rows = {3};
    t.view.hidden_cols = {5};
    t.rebuild_visible_cols();
    t.rebuild_visible_rows();
    t.apply_freeze(1, 1);
    // Only the first component is set, which is also the one the table compares.
    t.view.scroll_offset[0] = 12.5f;
    t.view.embedded_pivots = {datatable::EmbeddedPivot{20, 8, 3, 3}};
    datatable::EmbeddedPlot plot;
    // Each plot field below is given a value the reader prints, so a field the file dropped would
    // change the text.
    plot.id = 77;
    plot.source = "[plot]\ntitle = \"Kept\"\n";
    plot.anchor_row = 3;
    plot.anchor_col = 2;
    plot.offset_x = 4.5f;
    plot.offset_y = 6;
    plot.width = 500;
    plot.height = 300;
    plot.z_order = 2;
    plot.theme_id = "dusk";
    t.plots.list = {plot};
    // The flags are placed on a cell, a row and a column that do not coincide, so one cannot pass
    // for another.
    t.format.cell_type_flags = std::make_shared<const datatable::CellFlagMap>(datatable::CellFlagMap{{Cell{2, 2}, 1}});
    t.format.row_type_flags = std::make_shared<const datatable::AxisFlagMap>(datatable::AxisFlagMap{{6, 1}});
    t.format.col_type_flags = std::make_shared<const datatable::AxisFlagMap>(datatable::AxisFlagMap{{7, 1}});
    (void)t.load_merges(std::vector<sheetcore::MergeRecord>{{8, 0, 2, 3}});
    t.load_hyperlinks(std::vector<datatable::HyperlinkRecord>{{0, 0, "https://example.org", "site"}});
    datatable::ValidationRule rule;
    rule.kind = "list";
    // Covers rows 8 and 9 of the first column.
    rule.range = formula::CellRange{8, 0, 9, 0};
    rule.formula1 = "a,b";
    datatable::set_validation_rules(t, {rule});
    datatable::ConditionalRule bars;
    bars.id = 3;
    bars.range = formula::CellRange{0, 0, 30, 0};
    bars.condition.kind = datatable::Condition::GreaterThan;
    bars.condition.value = 2.5;
    bars.stop_if_true = true;
    // The effect is a data bar because the reader prints the details of that type. The red and
    // blue parts differ, so swapped channels would be noticed.
    bars.effect = datatable::DataBarEffect{sheetcore::Rgba{0.1f, 0.2f, 0.3f, 1.0f}, {}, {datatable::ScaleBound::Max}, true, true};
    t.conditional.conditional_rules = std::make_shared<const datatable::ConditionalRules>(datatable::ConditionalRules{bars});
    t.view.cursor = Cell{4, 2};
    // With the anchor on the cursor the selection is one cell. The anchor is not compared, as the
    // table keeps it out.
    t.view.selection_anchor = t.view.cursor;
}

// Uses a sheet with both a data set loaded whole and typed cells, which is the case where the file
// has to merge the two into one set of texts.
TEST_F(SheetMembersRoundTrip, SpreadsheetSheet) {
    auto owner = fresh_sheet();
    DataTable& t = *owner;
    // An in-memory data set under typed texts.
    t.load_dataset(std::make_shared<const datatable::Dataset>(
        datatable::Dataset::from_rows("d", {"id", "name"}, {{"1", "a"}, {"2", "b"}, {"3", "c"}})));
    ASSERT_FALSE(datatable::enter_cell_text(t, 5, 0, "42"));
    // B6 doubles the 42 in A6. The formula is compared as a text and its 84 as a value, so the
    // restored sheet must have computed it again.
    ASSERT_FALSE(datatable::enter_cell_text(t, 5, 1, "=A6*2"));
    // The comma and the quotes would show a mistake in quoting.
    ASSERT_FALSE(datatable::enter_cell_text(t, 6, 0, "text, with \"quotes\""));
    // Row 0 holds the names, so row 2 is the second record and this text covers its "b". The typed
    // text must win over the data set's.
    ASSERT_FALSE(datatable::enter_cell_text(t, 2, 1, "typed over b"));
    ASSERT_EQ(t.stored_value_text(5, 1), "84");
    set_layout_and_metadata(t);
    if (HasFatalFailure()) return;
    // Swaps the first two rows, so the order differs from the default within the places the reader
    // looks at.
    t.view.row_order = {1, 0, 2};
    t.filter.filter_enabled = true;
    t.filter.header_row = 0;
    t.filter.data_end_row = 6;
    t.filter.filter_cols = std::make_shared<const std::vector<std::uint64_t>>(std::vector<std::uint64_t>{1});
    auto columns = std::make_shared<std::map<std::uint64_t, datatable::ColumnFilter>>();
    (*columns)[1].chosen = std::set<std::string>{"name", "a", "typed over b", "84"};
    // The choice takes in the header's own text and the formula's 84. The "c" in row 3 and the
    // empty cells of rows 4 and 6 are not in it.
    t.filter.columns = columns;
    // Order, hidden rows and filter take effect on the visible rows with this call. The round trip
    // must come after it, as the readers look at the visible rows.
    t.rebuild_visible_rows();

    auto back = round_trip(t);
    compare(t, *back, Kinds::SpreadsheetOnly);
    // Clearing the filter shows the rows it left out: only row 3 was hidden.
    back->filter.filter_enabled = false;
    back->filter.columns = std::make_shared<std::map<std::uint64_t, datatable::ColumnFilter>>();
    // Changing the filter's fields does not by itself update the view; the rebuild does.
    back->rebuild_visible_rows();
    // Rows the filter left out must not have been saved as hidden, or they would stay hidden after
    // the filter is gone.
    EXPECT_EQ(back->view.hidden_rows, (std::unordered_set<std::uint64_t>{3}));
}

// The data stays in a relation and reaches the file by export. The test therefore adds what a
// spreadsheet does not have: an edit made in the source and a derived column.
TEST_F(SheetMembersRoundTrip, DataViewSheet) {
    auto queue = std::make_shared<datatable::testing::HostQueue>();
    const std::unique_ptr<DataTable> sheet = data_view_sheet(queue);
    DataTable& t = *sheet;
    // An edit written through to the relation.
    ASSERT_TRUE(datatable::write_edit_to_source(*t.data.dataset, 2, 1, "pear").ok());
    // The edit went past the sheet straight to the source, so the window already loaded still
    // shows the old value. It has to be fetched again, which the drain below completes.
    t.restart_window();
    datatable::testing::drain(*queue, t);
    ASSERT_EQ(t.raw_cell_text(2, 1), "pear");
    // A derived column typed beside the data.
    ASSERT_FALSE(datatable::enter_cell_text(t, 1, 4, "=A1*2"));
    // The source has columns 0 to 3, so the formula typed in column 4 defines a derived column and
    // not the content of one cell.
    ASSERT_EQ(t.data.derived_columns->size(), 1u);
    set_layout_and_metadata(t);
    if (HasFatalFailure()) return;

    auto back = round_trip(t);
    ASSERT_TRUE(back->data.dataset);
    EXPECT_EQ(back->raw_cell_text(2, 1), "pear");  // the Parquet data carries the edit
    // Both selects the Data View reading: rows marked SpreadsheetOnly are left out and the
    // derived_columns row takes part.
    compare(t, *back, Kinds::Both);
}

// A derived column may read one right of it that was typed first: after Save
// and reopen both are back with their values, not the left one lost as
// reading a column not yet there.
TEST_F(SheetMembersRoundTrip, DerivedColumnReadingOneRightOfItComesBack) {
    auto queue = std::make_shared<datatable::testing::HostQueue>();
    const std::unique_ptr<DataTable> sheet = data_view_sheet(queue);
    DataTable& t = *sheet;
    // Column G is defined first, then E to its left from it, then F from both. For the first
    // record, where A is 3, G is 4, E is 40 and F is 36.
    ASSERT_FALSE(datatable::enter_cell_text(t, 1, 6, "=A1+1"));
    ASSERT_FALSE(datatable::enter_cell_text(t, 1, 4, "=G1*10"));
    ASSERT_FALSE(datatable::enter_cell_text(t, 1, 5, "=E1-G1"));
    datatable::testing::drain(*queue, t);
    ASSERT_EQ(t.data.derived_columns->size(), 3u);

    auto back = round_trip(t);
    datatable::testing::drain(*queue, *back);
    // An empty status means that the restored sheet reported no column it could not define.
    EXPECT_EQ(back->recalc.status_text, std::nullopt);
    ASSERT_EQ(back->data.derived_columns->size(), 3u);
    for (uint64_t col : {4, 5, 6}) {
        EXPECT_EQ(back->data.derived_columns->at(col).formula, t.data.derived_columns->at(col).formula);
        // Row 0 is included because it shows the columns' names; the rows after it show values.
        for (uint64_t row = 0; row <= 4; ++row)
            EXPECT_EQ(back->cell_input_text(row, col), t.cell_input_text(row, col)) << "row " << row << " col " << col;
    }
    EXPECT_EQ(back->cell_input_text(1, 4), "40.0") << "(3 + 1) * 10";

    // A column redefined over its own earlier definition saves too; its
    // formula alone cannot define it again, which the reopened sheet says.
    ASSERT_FALSE(datatable::enter_cell_text(t, 1, 7, "=A1*2"));
    // H first holds twice A, 6 for the first record, and is then redefined as itself plus one, 7.
    // The saved formula "=H1+1" refers to an H that does not exist when the file is opened.
    ASSERT_FALSE(datatable::enter_cell_text(t, 1, 7, "=H1+1"));
    datatable::testing::drain(*queue, t);
    ASSERT_EQ(t.cell_input_text(1, 7), "7.0");
    auto again = round_trip(t);
    datatable::testing::drain(*queue, *again);
    // Three and not four: H is left out while E, F and G return. One column that cannot be defined
    // must not take the others with it.
    EXPECT_EQ(again->data.derived_columns->size(), 3u);
    EXPECT_EQ(again->cell_input_text(1, 4), "40.0");
    ASSERT_TRUE(again->recalc.status_text);
    EXPECT_NE(again->recalc.status_text->find("derived column derived_h (=H1+1) not restored"), std::string::npos)
        << *again->recalc.status_text;
}

// A Data View filtered by the values of a derived column opens filtered:
// the reopened view shows the records the filter kept, not all of them
// under a filter button that says the column is filtered.
TEST_F(SheetMembersRoundTrip, AFilterOnADerivedColumnComesBack) {
    auto queue = std::make_shared<datatable::testing::HostQueue>();
    const std::unique_ptr<DataTable> sheet = data_view_sheet(queue);
    DataTable& t = *sheet;
    // n is 3, 1.5, NULL, 10, -2, 4, 100, 0.5: twice it, 6.0 and 20.0 kept.
    ASSERT_FALSE(datatable::enter_cell_text(t, 1, 4, "=A1*2"));
    datatable::testing::drain(*queue, t);
    ASSERT_EQ(t.cell_input_text(1, 4), "6.0");
    // The filter is created over the selected header cells, from column 0 to column 4, so the
    // selection has to reach the derived column.
    t.select_cell(0, 0, false);
    t.select_cell(0, 4, true);
    t.create_filter();
    datatable::testing::drain(*queue, t);
    // The click on "select all" clears the choice, and the two clicks after it add one value each.
    // The count of 2 below confirms that just these are left.
    datatable::filter_select_all_click(t, 4, true, "");
    datatable::filter_value_click(t, 4, "6.0", false);
    datatable::filter_value_click(t, 4, "20.0", false);
    datatable::testing::drain(*queue, t);
    // The count comes from the source and not from the view, so the filter on the derived column
    // is applied in the relation itself.
    ASSERT_EQ(t.data.dataset->lazy_source->total_data_rows(), 2u);
    // Pairs the source column with the derived one for the two records kept, so a filter that held
    // on the wrong records would show.
    const auto shown = [&](DataTable& s) {
        std::vector<std::string> out;
        for (uint64_t row = 1; row <= 2; ++row) out.push_back(s.cell_input_text(row, 0) + "|" + s.cell_input_text(row, 4));
        return out;
    };
    const std::vector<std::string> before = shown(t);
    ASSERT_EQ(before, (std::vector<std::string>{"3.0|6.0", "10.0|20.0"}));

    auto back = round_trip(t);
    datatable::testing::drain(*queue, *back);
    ASSERT_TRUE(back->is_data_view());
    ASSERT_EQ(back->data.derived_columns->size(), 1u);
    EXPECT_TRUE(back->filter.column_active(4));
    // Compares the condition the source applies. Together with the count below, this shows that
    // the filter works on the data and is not just marked on the column.
    EXPECT_EQ(back->data.dataset->lazy_source->row_filter(), t.data.dataset->lazy_source->row_filter());
    EXPECT_EQ(back->data.dataset->lazy_source->total_data_rows(), 2u) << "the filter holds";
    EXPECT_EQ(shown(*back), before);
    EXPECT_EQ(back->recalc.status_text, std::nullopt);
}

// A derived column that cannot be translated must fail the whole record. Saving without it would
// lose the column with no sign to the user.
TEST_F(SheetMembersRoundTrip, AFailedExportFailsTheCollection) {
    auto queue = std::make_shared<datatable::testing::HostQueue>();
    DataTable t{std::make_unique<datatable::testing::QueueHost>(queue)};
    auto dataset = datatable::testing::dataset_over(datatable::testing::make_source(true), true);
    t.load_dataset(dataset);
    datatable::testing::drain(*queue, t);
    // A derived column whose formula does not translate.
    auto derived = std::make_shared<datatable::DerivedColumns>();
    (*derived)[5].name = "bad";
    (*derived)[5].formula = "=NOSUCHFUNCTION(A1)";
    // Set directly in the state, because what is under test is the export and not the entry of the
    // formula.
    t.data.derived_columns = derived;
    auto collected = collect_sheet_record(t, {"Data"});
    ASSERT_FALSE(collected);
    // The message has to name the sheet and the column, so the user can find the formula at fault.
    // What follows the prefix is left open.
    EXPECT_EQ(collected.message().rfind("export_parquet: sheet Data: derived column \"bad\": ", 0), 0u) << collected.message();
}

}  // namespace
}  // namespace projectdef
