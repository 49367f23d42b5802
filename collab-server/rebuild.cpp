// Writing a document state back into a freshly opened copy of its stored
// project: the sheets the state names (found again by their ids when they
// were renamed), their cells, metadata and plots, the Papers, the resources
// and the order of the sheet tabs. Everything the state does not carry
// stays as the stored file had it.
#include <algorithm>
#include <limits>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "collab-protocol/doc_state.h"
#include "collab-server/project_names.h"
#include "platform/core/log.h"
#include "projectdef/model/defined_names.h"
#include "projectdef/model/project.h"
#include "projectdef/records/read.h"
#include "projectdef/records/sheet_meta.h"

namespace collab {

namespace {

using projectdef::CellEdit;
using projectdef::Project;
using projectdef::ProjectSheet;
using projectdef::TabMeta;
using projectdef::TabMetaKind;

constexpr const char* kRebuildLog = "collab_server::rebuild";
constexpr std::uint64_t kRebuildMax32 = std::numeric_limits<std::uint32_t>::max();

bool is_sheet_tab(const TabMeta& t) { return t.kind == TabMetaKind::SheetTab; }

// The id a name of the stored file stands for: the one the session gave it
// when it last wrote the file, else the name's own.
template <class NameId>
Uuid stored_id(const std::vector<std::pair<std::string, Uuid>>* written, const std::string& name, NameId own) {
    if (written)
        for (const auto& [wrote, id] : *written)
            if (wrote == name) return id;
    return own(name);
}

// The project being rebuilt with the name of each of its sheets beside it.
struct Sheets {
    Project& project;
    std::vector<std::string> names;
    const WrittenIds* written = nullptr;

    std::optional<std::size_t> find(std::string_view name) const {
        for (std::size_t i = 0; i < names.size(); ++i)
            if (names[i] == name) return i;
        return std::nullopt;
    }
};

ProjectSheet new_sheet() {
    ProjectSheet s;
    s.column_names = {"A", "B", "C", "D"};
    s.col_widths = {80.0f, 80.0f, 80.0f, 80.0f};
    s.visible_rows = {0, 1};
    s.visible_cols = {0, 1, 2, 3};
    return s;
}

// Step 1: a sheet whose name the project lacks was renamed on the server;
// the stored sheet whose name stands for its id (and whose name is no
// server sheet's) takes the new name, with its sheet tabs. A Data View counts
// too: its data is only in the stored file, and under its old name the
// later steps would drop it.
void rename_sheets(const DocState& state, Sheets& sheets, const std::unordered_set<std::string>& server_names) {
    for (const SheetState& s : state.sheets) {
        if (sheets.find(s.name)) continue;
        for (std::size_t i = 0; i < sheets.names.size(); ++i) {
            const std::string& old_name = sheets.names[i];
            if (server_names.contains(old_name) ||
                !(stored_id(sheets.written ? &sheets.written->sheets : nullptr, old_name, sheet_id_for_name) == s.id))
                continue;
            for (TabMeta& tab : sheets.project.tabs)
                if (is_sheet_tab(tab) && tab.name == old_name) tab.name = s.name;
            // The defined names live in the stored file only: they follow
            // the rename as the window that renamed the sheet did.
            projectdef::rename_sheet_in_defined_names(sheets.project.defined_names, old_name, s.name);
            sheets.names[i] = s.name;
            break;
        }
    }
}

// Step 2: live sheets still missing are new, with a tab of their own.
void append_sheets(const DocState& state, Sheets& sheets) {
    for (const SheetState& s : state.sheets) {
        if (s.data_view() || sheets.find(s.name)) continue;
        TabMeta tab;
        tab.name = s.name;
        tab.kind = TabMetaKind::SheetTab;
        tab.sheet_index = sheets.project.sheets.size();
        sheets.project.tabs.push_back(std::move(tab));
        sheets.project.sheets.push_back(new_sheet());
        sheets.names.push_back(s.name);
    }
}

// Step 3, cells: one record per server cell, sorted by position. A stored
// grid text the server no longer holds gets an empty record, so that it
// stays cleared; stored records past 32-bit positions, which the state
// could not hold, are kept.
void replace_cells(SheetState& s, ProjectSheet& p) {
    // The server's cells in position order, merged with the stored grid's
    // positions (which come in that order too) to find the cleared ones.
    std::vector<std::pair<CellKey, const std::string*>> order;
    order.reserve(s.cells->size());
    for (const auto& [key, text] : *s.cells) order.emplace_back(key, &text);
    std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

    std::vector<CellEdit> edits;
    edits.reserve(order.size());
    std::size_t next = 0;
    auto emit_before = [&](const CellKey& limit, bool to_end) {
        for (; next < order.size() && (to_end || order[next].first < limit); ++next) {
            CellEdit& e = edits.emplace_back();
            e.row = order[next].first.first;
            e.col = order[next].first.second;
            e.value = *order[next].second;
        }
    };
    for (std::size_t r = 0; r < p.rows.size() && r <= kRebuildMax32; ++r) {
        const auto& row = p.rows[r];
        for (std::size_t c = 0; c < row.size() && c <= kRebuildMax32; ++c) {
            if (row[c].empty()) continue;
            const CellKey at{static_cast<std::uint32_t>(r), static_cast<std::uint32_t>(c)};
            emit_before(at, false);
            if (next < order.size() && order[next].first == at) continue;
            CellEdit& e = edits.emplace_back();
            e.row = r;
            e.col = c;
        }
    }
    emit_before(CellKey{}, true);
    bool far = false;
    for (CellEdit& e : p.cell_edits) {
        if (e.row > kRebuildMax32 || e.col > kRebuildMax32) {
            edits.push_back(std::move(e));
            far = true;
        }
    }
    if (far) {
        std::stable_sort(edits.begin(), edits.end(), [](const CellEdit& a, const CellEdit& b) {
            return a.row != b.row ? a.row < b.row : a.col < b.col;
        });
    }
    p.cell_edits = std::move(edits);

    // The display orders list every row and column in data order, as far as
    // a worksheet reaches: a cell far down or far right is a record of its
    // own, and a list up to it would cost eight bytes per row (tens of
    // gigabytes for a cell near row 4294967295). Past a worksheet's columns
    // the reader continues the columns itself.
    const bool any = !order.empty();
    const std::uint64_t rows = any ? std::min<std::uint64_t>(std::uint64_t{order.back().first.first} + 1,
                                                             std::max<std::uint64_t>(projectdef::kGridRows, p.rows.size()))
                                   : 0;
    std::uint64_t max_col = 0;
    for (const auto& [key, text] : order) max_col = std::max<std::uint64_t>(max_col, key.second);
    const std::uint64_t cols = std::min(std::max<std::uint64_t>(p.column_names.size(), any ? max_col + 1 : 0),
                                        std::max<std::uint64_t>(projectdef::kGridCols, p.column_names.size()));
    p.visible_rows.resize(rows);
    for (std::uint64_t i = 0; i < rows; ++i) p.visible_rows[i] = i;
    p.visible_cols.resize(cols);
    for (std::uint64_t i = 0; i < cols; ++i) p.visible_cols[i] = i;
}

void apply_meta(const SheetState& s, ProjectSheet& p) {
    if (!s.meta) return;
    auto meta = projectdef::records::decode_sheet_meta(*s.meta);
    if (!meta) {
        // The stored metadata stays; the edits in the text do not reach the
        // file, which someone has to hear about.
        VX_LOG_WARN(kRebuildLog, "collab: undecodable sheet meta for {}: {}", s.name, meta.error().message);
        return;
    }
    projectdef::records::apply_sheet_meta(*meta, p);
}

// Step 4: the plots of each live sheet, from the state's texts by sheet id,
// in the order of their ids.
void replace_plots(const DocState& state, Sheets& sheets) {
    std::unordered_map<Uuid, const SheetState*, UuidHash> by_id;
    for (const SheetState& s : state.sheets) by_id.try_emplace(s.id, &s);
    std::unordered_map<std::string, std::vector<projectdef::PlotRecord>> groups;
    for (const auto& [key, entry] : *state.plots) {
        auto owner = by_id.find(entry.sheet);
        if (owner == by_id.end()) continue;
        const SheetState& s = *owner->second;
        auto plot = projectdef::records::decode_plot_record(entry.spec);
        if (plot) {
            groups[s.name].push_back(std::move(*plot));
            continue;
        }
        // Dropping the plot would delete it from the file: the stored plot
        // under the same key stays instead, when there is one.
        bool kept = false;
        if (auto at = sheets.find(s.name)) {
            for (const projectdef::PlotRecord& stored : sheets.project.sheets[*at].plots) {
                if (plot_key(s.id, stored.id) == key) {
                    groups[s.name].push_back(stored);
                    kept = true;
                    break;
                }
            }
        }
        VX_LOG_WARN(kRebuildLog, "collab: undecodable plot on {}: {}{}", s.name, plot.error().message,
                    kept ? "; the stored plot is kept" : "; dropped");
    }
    std::unordered_set<std::string> live;
    for (const SheetState& s : state.sheets)
        if (!s.data_view()) live.insert(s.name);
    for (std::size_t i = 0; i < sheets.names.size(); ++i) {
        if (!live.contains(sheets.names[i])) continue;
        std::vector<projectdef::PlotRecord> group;
        if (auto g = groups.find(sheets.names[i]); g != groups.end()) {
            group = std::move(g->second);
            groups.erase(g);
        }
        std::stable_sort(group.begin(), group.end(),
                         [](const projectdef::PlotRecord& a, const projectdef::PlotRecord& b) { return a.id < b.id; });
        sheets.project.sheets[i].plots = std::move(group);
    }
}

// Step 5: each stored Paper goes to the session's Paper of the same id (the
// id the server wrote it under, else its name's own), under that Paper's
// name now: a Paper renamed or two that swapped names keep their own
// records, and a new Paper under a removed one's name starts a record of
// its own. Stored Papers no session Paper owns are dropped.
void replace_papers(const DocState& state, Project& project, const WrittenIds* written) {
    std::vector<bool> placed(state.papers.size(), false);
    std::vector<projectdef::PaperRecord> rebuilt;
    rebuilt.reserve(state.papers.size());
    for (projectdef::PaperRecord& t : project.papers) {
        const Uuid id = stored_id(written ? &written->papers : nullptr, t.name, paper_id_for_name);
        for (std::size_t i = 0; i < state.papers.size(); ++i) {
            if (placed[i] || !(state.papers[i].id == id)) continue;
            placed[i] = true;
            t.name = state.papers[i].name;
            rebuilt.push_back(std::move(t));
            break;
        }
    }
    for (std::size_t i = 0; i < state.papers.size(); ++i) {
        if (placed[i]) continue;
        const PaperEntry& q = state.papers[i];
        projectdef::PaperRecord t;
        t.name = q.name;
        t.folder = q.folder.value_or("");
        t.split_ratio = 0.5f;
        t.hidden = false;
        rebuilt.push_back(std::move(t));
    }
    project.papers = std::move(rebuilt);
}

// Step 6: resources, rebuilt only when a name or content differs.
void replace_resources(DocState& state, Project& project) {
    auto bytes_of = [](const projectdef::ResourceRecord& r) {
        return r.bytes ? std::string_view(*r.bytes) : std::string_view();
    };
    if (project.resources.size() == state.resources.size()) {
        bool same = true;
        for (std::size_t i = 0; i < state.resources.size() && same; ++i)
            same = project.resources[i].name == state.resources[i].name &&
                   bytes_of(project.resources[i]) == state.resources[i].content();
        if (same) return;
    }
    std::unordered_map<std::string, std::string> folders;
    for (const projectdef::ResourceRecord& r : project.resources) folders.insert_or_assign(r.name, r.folder);
    // A resource renamed in the session keeps its content, and the stored
    // resource it was is the one of that content whose name the session no
    // longer holds: it stays in that resource's folder instead of moving to
    // the top level, where a Paper's path into the folder would not find it.
    std::unordered_set<std::string> server_names;
    for (const ResourceEntry& s : state.resources) server_names.insert(s.name);
    std::vector<bool> renamed_away(project.resources.size(), false);
    for (std::size_t i = 0; i < project.resources.size(); ++i)
        renamed_away[i] = !server_names.contains(project.resources[i].name);
    auto folder_of_renamed = [&](const ResourceEntry& s) -> std::optional<std::string> {
        for (std::size_t i = 0; i < project.resources.size(); ++i) {
            if (!renamed_away[i] || bytes_of(project.resources[i]) != s.content()) continue;
            renamed_away[i] = false;
            return project.resources[i].folder;
        }
        return std::nullopt;
    };
    std::vector<projectdef::ResourceRecord> rebuilt;
    rebuilt.reserve(state.resources.size());
    for (ResourceEntry& s : state.resources) {
        projectdef::ResourceRecord r;
        if (auto f = folders.find(s.name); f != folders.end()) r.folder = f->second;
        else if (auto was = folder_of_renamed(s)) r.folder = std::move(*was);
        r.name = std::move(s.name);
        r.mime = std::move(s.mime);
        r.size = s.content().size();
        r.bytes = std::move(s.bytes);
        rebuilt.push_back(std::move(r));
    }
    project.resources = std::move(rebuilt);
}

// Steps 7 to 9: sheets and sheet tabs the state no longer names go, the
// tabs point at their sheets by name and follow the state's order.
void settle_sheets_and_tabs(const DocState& state, Sheets& sheets,
                            const std::unordered_set<std::string>& server_names) {
    Project& project = sheets.project;
    const std::optional<TabMeta> active =
        project.active_sheet < project.tabs.size() ? std::optional<TabMeta>(project.tabs[project.active_sheet])
                                                   : std::nullopt;

    std::vector<ProjectSheet> kept;
    std::vector<std::string> kept_names;
    for (std::size_t i = 0; i < project.sheets.size(); ++i) {
        if (!server_names.contains(sheets.names[i])) continue;
        kept.push_back(std::move(project.sheets[i]));
        kept_names.push_back(std::move(sheets.names[i]));
    }
    project.sheets = std::move(kept);
    sheets.names = std::move(kept_names);

    std::erase_if(project.tabs, [&](const TabMeta& t) { return is_sheet_tab(t) && !server_names.contains(t.name); });
    for (TabMeta& t : project.tabs) {
        if (!is_sheet_tab(t)) continue;
        if (auto at = sheets.find(t.name)) t.sheet_index = *at;
    }

    std::unordered_map<std::string, std::size_t> server_position;
    for (std::size_t i = 0; i < state.sheets.size(); ++i) server_position.insert_or_assign(state.sheets[i].name, i);
    auto position = [&](const TabMeta& t) {
        auto p = server_position.find(t.name);
        return p == server_position.end() ? std::numeric_limits<std::size_t>::max() : p->second;
    };
    std::vector<TabMeta> sheet_tabs;
    std::vector<std::size_t> slots;
    for (std::size_t i = 0; i < project.tabs.size(); ++i) {
        if (!is_sheet_tab(project.tabs[i])) continue;
        sheet_tabs.push_back(project.tabs[i]);
        slots.push_back(i);
    }
    std::stable_sort(sheet_tabs.begin(), sheet_tabs.end(),
                     [&](const TabMeta& a, const TabMeta& b) { return position(a) < position(b); });
    for (std::size_t i = 0; i < slots.size(); ++i) project.tabs[slots[i]] = std::move(sheet_tabs[i]);

    // The active tab stays the same tab where it is still there.
    project.active_sheet = 0;
    if (active) {
        for (std::size_t i = 0; i < project.tabs.size(); ++i) {
            if (project.tabs[i].name == active->name && project.tabs[i].kind == active->kind) {
                project.active_sheet = i;
                break;
            }
        }
    }
}

}  // namespace

void DocState::apply_to_project(DocState state, Project& project, const WrittenIds* written) {
    Sheets sheets{project, project_sheet_names(project), written};
    std::unordered_set<std::string> server_names;
    for (const SheetState& s : state.sheets) server_names.insert(s.name);

    rename_sheets(state, sheets, server_names);
    append_sheets(state, sheets);
    for (SheetState& s : state.sheets) {
        if (s.data_view()) continue;
        ProjectSheet& p = project.sheets[*sheets.find(s.name)];
        replace_cells(s, p);
        apply_meta(s, p);
    }
    replace_plots(state, sheets);
    replace_papers(state, project, written);
    replace_resources(state, project);
    settle_sheets_and_tabs(state, sheets, server_names);
}

}  // namespace collab
