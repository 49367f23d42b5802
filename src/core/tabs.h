// The window's workspace: side-by-side panes, each an ordered strip of tabs
// with one active tab, the tabs closed but kept in the project, and the
// registry of tab names. Creating, closing and the window's follow-up of
// these changes are VantorApp's (app_tabs.cpp); this module holds the
// records and the operations that only rearrange them.
//
// Invariants: `panes` is never empty and `active_pane` indexes it; a pane's
// `active` indexes its tabs while it has any and is 0 when it has none;
// only the last remaining pane may be empty.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "platform/ui/app.h"
#include "src/core/code_editor.h"
#include "src/core/sheet.h"
#include "src/core/typst_tab.h"

namespace vantorix {

// The warehouse query a tab's data came from; used to refresh the tab.
struct QueryOrigin {
    std::string sql;
    uint64_t connection_id = 0;
    // Seconds since 1970-01-01 UTC.
    int64_t ran_at = 0;
    std::string credentials_fingerprint;
    friend bool operator==(const QueryOrigin&, const QueryOrigin&) = default;
};

// What a tab shows. The alternative's index is the stored kind: Sheet 0,
// Editor 1, Macros 2, Errors 3, Licenses 4, Paper 5. Payloads are shared
// handles: several tabs may show one object, which lives while any does.
namespace tab_kind {
struct Sheet {
    SheetHandle table;
};
struct Editor {
    ui::Entity<CodeEditor> editor;
};
struct Macros {
    ui::Entity<CodeEditor> editor;
};
// The error log of the running window.
struct Errors {};
// The "Third-Party Software Notices" page.
struct Licenses {};
struct Paper {
    ui::Entity<TypstTab> paper;
};
}  // namespace tab_kind

using TabKind = std::variant<tab_kind::Sheet, tab_kind::Editor, tab_kind::Macros, tab_kind::Errors,
                             tab_kind::Licenses, tab_kind::Paper>;

// The grouping byte the project tree and the SQL side read. Other values
// are carried through copies unchanged.
enum class TabCategory : uint8_t { Sheet = 0, Code = 1, Errors = 2, Licenses = 3, Paper = 4 };

struct Tab {
    TabKind kind;
    // Shown on the tab and in the project tree; for sheets, the name that
    // formulas, SQL and scripts use.
    std::string name;
    std::optional<std::string> source_query;
    std::optional<QueryOrigin> origin;
    // From the window's tab id counter, stable for the tab's life.
    uint64_t id = 0;
    // Data still loading from a file or a query.
    bool loading = false;
    // A query result not yet accepted into the project.
    bool temporary = false;
    TabCategory category = TabCategory::Sheet;

    const SheetHandle* sheet() const;
    const ui::Entity<TypstTab>* paper() const;
    bool is_sheet() const { return sheet() != nullptr; }
    // Another tab onto the same content object, with `temporary` cleared;
    // it is `loading` while this tab is.
    Tab copy_onto_same_content() const;
};

struct Pane {
    std::vector<Tab> tabs;
    size_t active = 0;
};

// Tab names in use, each with a tab id. Inserting a present name replaces
// its id. Not a complete index of the tabs: only the operations that say so
// register a name, and deleted tabs keep theirs.
class TabNameMap {
public:
    void insert(std::string name, uint64_t id) { ids_[std::move(name)] = id; }
    // Renames the entry of `id`; nothing when no entry has that id.
    void rename(uint64_t id, std::string new_name);
    bool contains(std::string_view name) const { return ids_.count(std::string(name)) != 0; }
    // Whether a name equal to `name` with ASCII letters folded is in use.
    bool contains_ignoring_ascii_case(std::string_view name) const;
    std::optional<uint64_t> id_of(std::string_view name) const;
    size_t size() const { return ids_.size(); }

private:
    std::unordered_map<std::string, uint64_t> ids_;
};

// `name` when it is free, else the first free "name (n)" for n = 2, 3, ...
// The map is not changed: the caller registers the result.
std::string unique_tab_name(const TabNameMap& names, std::string_view name);

// Equal widths for `pane_count` panes: k/n for k = 1 ... n-1.
std::vector<float> equal_split_positions(size_t pane_count);

struct Workspace {
    std::vector<Pane> panes{Pane{}};
    // One boundary per neighbouring pair, as a fraction of the pane area's
    // width, increasing from left to right.
    std::vector<float> split_positions;
    size_t active_pane = 0;
    // Tabs closed with "Close": still in the project, listed by the project
    // tree so that they can be reopened.
    std::vector<Tab> closed_tabs;
    TabNameMap tab_names;
    uint64_t next_tab_id = 1;
    uint64_t sheet_counter = 1;
    uint64_t paper_counter = 1;

    // The tab at `active` of the active pane; none for an empty pane.
    Tab* active_tab();
    const Tab* active_tab() const;
    // Takes the next tab id.
    uint64_t take_tab_id() { return next_tab_id++; }

    // Moves one tab; false (and nothing changed) for an index out of range
    // or a move within a pane that would land the tab where it is. The
    // target pane's `active` and `active_pane` follow the tab; a source pane
    // left empty is removed.
    bool move_tab(size_t from_pane, size_t from_index, size_t to_pane, size_t to_index);

    // Takes the tab out of its pane, repairing the active indices; a pane
    // left without tabs is removed unless it is the only one (its formula
    // bar position is reported through `removed_pane`). None for indices
    // out of range.
    struct Removed {
        Tab tab;
        std::optional<size_t> removed_pane;
    };
    std::optional<Removed> remove_tab(size_t pane, size_t index);

    // Wrap around the active pane's tabs (the panes); false when there are
    // fewer than two.
    bool select_next_tab();
    bool select_previous_tab();
    bool select_next_pane();
    bool select_previous_pane();

    // Whether a tab in a pane or among the closed tabs satisfies `pred`.
    template <class P>
    bool any_tab(P pred) const {
        for (const Pane& p : panes)
            for (const Tab& t : p.tabs)
                if (pred(t)) return true;
        for (const Tab& t : closed_tabs)
            if (pred(t)) return true;
        return false;
    }
    bool name_in_use(std::string_view name) const {
        return any_tab([&](const Tab& t) { return t.name == name; });
    }
    // `name` when neither a tab (open or closed) nor `tab_names` holds it
    // with ASCII letters folded, else the first such "name (n)" for n = 2,
    // 3, ... SQL and formulas find sheets by name without regard to case,
    // so "sales" beside "Sales" would read the other sheet.
    std::string unique_name_ignoring_ascii_case(std::string_view name) const;
    bool shows_sheet(const SheetHandle& sheet) const {
        return any_tab([&](const Tab& t) { return t.sheet() && *t.sheet() == sheet; });
    }
    bool shows_paper(const ui::Entity<TypstTab>& paper) const {
        return any_tab([&](const Tab& t) { return t.paper() && *t.paper() == paper; });
    }
    size_t tab_count() const;
};

}  // namespace vantorix
