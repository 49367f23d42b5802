// The pivot filter popup's value list and its four press handlers.
#include "src/actions/pivot_filter.h"

#include <algorithm>
#include <set>

#include "formula-vm/text.h"
#include "pivottable/pivot_slots.h"
#include "src/app/app_state.h"
#include "src/dialogs/pivot_tables.h"

namespace vantorix {

// Works in three steps: clamp the configured range to the rows that exist, find the field's column
// in the header row, then collect that column's texts through a set, which removes duplicates and
// sorts.
std::vector<std::string> pivot_filter_values(const std::vector<std::vector<std::string>>& rows,
                                             const datatable::PivotConfig& config, std::string_view field) {
    if (rows.empty()) return {};
    // A configured end past the data falls back to the last row: with 10 rows, an end of 99 gives
    // 9 and an end of 4 stays 4. The empty check above keeps the subtraction from wrapping.
    const uint64_t last_row =
        config.source_row_end && *config.source_row_end < rows.size() ? *config.source_row_end : rows.size() - 1;
    const uint64_t header_row = config.source_row_start;
    static const std::vector<std::string> kNoHeader;
    const std::vector<std::string>& header = header_row < rows.size() ? rows[header_row] : kNoHeader;
    const uint64_t last_header_col = header.empty() ? 0 : header.size() - 1;
    // The header row's length bounds the search, so a column that only longer data rows reach is
    // not found.
    const uint64_t last_col =
        config.source_col_end && *config.source_col_end <= last_header_col ? *config.source_col_end : last_header_col;
    // A range starting right of the header's last column has no columns to search.
    if (last_col < config.source_col_start) return {};
    std::optional<uint64_t> column;
    for (uint64_t c = config.source_col_start; c <= last_col && !column; ++c) {
        // An empty header cell is matched by its column letters, so a field can be found without
        // header text.
        const bool named = c < header.size() && !header[c].empty();
        if ((named ? header[c] : datatable::column_label(c)) == field) column = c;
    }
    if (!column) return {};
    std::set<std::string> distinct;
    // Rows too short to reach the column add nothing, while an empty cell that is present adds an
    // empty text.
    for (uint64_t r = header_row + 1; r <= last_row && r < rows.size(); ++r)
        if (*column < rows[r].size()) distinct.insert(rows[r][*column]);
    return std::vector<std::string>(distinct.begin(), distinct.end());
}

std::vector<std::string> visible_filter_values(const std::vector<std::string>& values, std::string_view search) {
    return pivottable::filter_by_search(values, vm::unicode_lower(search));
}

namespace {

// The sheet holding the pivot the editor is open on, with a copy of its
// configuration.
struct LocatedPivot {
    SheetHandle sheet;
    std::string id;
    std::string source_sheet;
    datatable::PivotConfig config;
};

// Finds the pivot by name, taking the first match in pane and tab order. The result holds a copy
// of the configuration, so a handler can edit it freely; the sheet changes only through
// apply_pivot_filter.
std::optional<LocatedPivot> locate_pivot(const VantorApp& app, size_t filter) {
    if (!app.pivot_editor.pivot_editor_target) return std::nullopt;
    for (const Pane& pane : app.workspace.panes)
        for (const Tab& tab : pane.tabs) {
            const SheetHandle* sheet = tab.sheet();
            if (!sheet) continue;
            const datatable::EmbeddedPivot* p =
                datatable::pivot_find_by_name(sheet->read().view.embedded_pivots, *app.pivot_editor.pivot_editor_target);
            if (!p) continue;
            // This check is what lets the handlers index config.filters[filter] without testing it
            // again.
            if (filter >= p->config.filters.size()) return std::nullopt;
            return LocatedPivot{*sheet, p->id, p->source_sheet, p->config};
        }
    return std::nullopt;
}

}  // namespace

// Replaces the pivot's whole configuration inside the sheet's update, and calls on_pivot_edit only
// once that update has returned.
void VantorApp::apply_pivot_filter(const SheetHandle& sheet, const std::string& id, datatable::PivotConfig config,
                                   ui::Context<VantorApp>& cx) {
    sheet.update(cx.app(), [&](DataTable& t, ui::Context<DataTable>& scx) {
        t.update_pivot(id, std::move(config));
        scx.notify();
    });
    on_pivot_edit(id, cx);
    cx.notify();
}

void VantorApp::close_filter_popup(ui::Context<VantorApp>& cx) {
    pivot_editor.pivot_filter_search = PivotFilterSearch{};
    cx.notify();
}

void VantorApp::toggle_filter_popup(size_t filter, ui::Context<VantorApp>& cx) {
    // Tested before the pivot is looked up, so an open popup can be closed even when its pivot is
    // no longer found.
    if (pivot_editor.pivot_filter_search.active && pivot_editor.pivot_filter_search.filter == filter) return close_filter_popup(cx);
    std::optional<LocatedPivot> at = locate_pivot(*this, filter);
    if (!at) return;
    const std::string field = at->config.filters[filter].field;
    pivot_editor.pivot_filter_search = PivotFilterSearch{true, {}, {}, filter, field};
    pivot_editor.pivot_editor_chip.reset();
    // Without a source sheet the popup still opens, with an empty value list.
    if (const SheetHandle* source = pivot_source_sheet(workspace, at->source_sheet))
        pivot_editor.pivot_filter_search.values = pivot_filter_values(pivot_source_snapshot(source->read()).rows, at->config, field);
    cx.notify();
}

// drawn_checked is the state the box showed when pressed, so a press on a ticked box unticks. Only
// values the search leaves visible change; hidden ones keep their state.
void VantorApp::on_filter_select_all(size_t filter, bool drawn_checked, ui::Context<VantorApp>& cx) {
    std::optional<LocatedPivot> at = locate_pivot(*this, filter);
    if (!at) return;
    const std::vector<std::string>& listed = pivot_editor.pivot_filter_search.values;
    const std::vector<std::string> visible = visible_filter_values(listed, pivot_editor.pivot_filter_search.text);
    datatable::PivotFieldFilter& f = at->config.filters[filter];
    if (drawn_checked) {
        // Deselecting the visible values.
        if (!f.active) {
            // An inactive filter stands for every value, so the full list is written out before
            // any are removed. With A, B, C listed and a search showing only B, the result is an
            // active filter of A and C.
            f.include = listed;
            f.active = true;
        }
        std::erase_if(f.include, [&](const std::string& v) {
            return std::find(visible.begin(), visible.end(), v) != visible.end();
        });
    } else {
        // Selecting them: an inactive filter has every value already.
        if (!f.active) return;
        for (const std::string& v : visible)
            if (std::find(f.include.begin(), f.include.end(), v) == f.include.end()) f.include.push_back(v);
        // Compared as sets, so order and repeats don't matter. Include B, A against listed A, B
        // turns the filter off, but an included value that is no longer listed keeps it active.
        const std::set<std::string> included(f.include.begin(), f.include.end());
        if (!listed.empty() && included == std::set<std::string>(listed.begin(), listed.end())) {
            f.active = false;
            f.include.clear();
        }
    }
    apply_pivot_filter(at->sheet, at->id, std::move(at->config), cx);
}

void VantorApp::on_filter_value_toggle(size_t filter, const std::string& value, bool drawn_checked,
                                       ui::Context<VantorApp>& cx) {
    std::optional<LocatedPivot> at = locate_pivot(*this, filter);
    if (!at) return;
    datatable::PivotFieldFilter& f = at->config.filters[filter];
    // Unticking B among A, B, C on an inactive filter activates it with A and C. A press drawn
    // unticked has nothing to add here and returns without applying.
    if (!f.active) {
        if (!drawn_checked) return;
        f.active = true;
        f.include.clear();
        for (const std::string& v : pivot_editor.pivot_filter_search.values)
            if (v != value) f.include.push_back(v);
    } else if (drawn_checked) {
        std::erase(f.include, value);
    } else if (std::find(f.include.begin(), f.include.end(), value) == f.include.end()) {
        // Even with every value ticked again the filter stays active.
        f.include.push_back(value);
    }
    apply_pivot_filter(at->sheet, at->id, std::move(at->config), cx);
}

// Leaves the filter in the same state as selecting every value does, inactive with an empty
// include list. The popup and its search text are not touched.
void VantorApp::on_filter_clear(size_t filter, ui::Context<VantorApp>& cx) {
    std::optional<LocatedPivot> at = locate_pivot(*this, filter);
    if (!at) return;
    datatable::PivotFieldFilter& f = at->config.filters[filter];
    f.active = false;
    f.include.clear();
    apply_pivot_filter(at->sheet, at->id, std::move(at->config), cx);
}

}  // namespace vantorix
