// The document state of an opened project.
#include <algorithm>
#include <limits>
#include <utility>

#include <fmt/format.h>

#include "collab-protocol/doc_state.h"
#include "collab-protocol/doc_op.h"
#include "collab-server/project_names.h"
#include "platform/core/log.h"
#include "projectdef/records/sheet_meta.h"
#include "projectdef/records/writer.h"

namespace collab {

namespace {

constexpr const char* kLogTarget = "collab_server::doc_state";
constexpr std::uint64_t kMax32 = std::numeric_limits<std::uint32_t>::max();

std::uint32_t saturate32(std::uint64_t v) { return static_cast<std::uint32_t>(std::min(v, kMax32)); }

SheetState server_sheet(projectdef::ProjectSheet& p, std::string name) {
    SheetState s;
    s.id = sheet_id_for_name(name);
    s.name = std::move(name);
    s.kind = sheet_is_data_backed(p) ? SheetKind::DataView : SheetKind::Grid;

    std::uint64_t max_row = 0;
    std::uint64_t max_col = 0;
    for (const projectdef::CellEdit& e : p.cell_edits) {
        // Saturating: a record at the last 64-bit row still counts.
        max_row = std::max(max_row, e.row == UINT64_MAX ? e.row : e.row + 1);
        max_col = std::max(max_col, e.col == UINT64_MAX ? e.col : e.col + 1);
    }
    s.rows = saturate32(std::max<std::uint64_t>(p.rows.size(), max_row));
    s.cols = saturate32(std::max<std::uint64_t>(p.column_names.size(), max_col));
    if (s.data_view()) {
        s.rows = std::max<std::uint32_t>(s.rows, 1);
        s.cols = std::max<std::uint32_t>(s.cols, 1);
    } else {
        s.rows = std::max<std::uint32_t>(s.rows, 100000);
        s.cols = std::max<std::uint32_t>(s.cols, 256);
    }

    // The cells as a window holds them and as a CellSet carries them: a
    // text that begins with "=" (a grid text, which holds no formula, or an
    // edit marked as a text) after an apostrophe, as a user types it; bare,
    // every window would take it for a formula, and so would the next open
    // of the saved file.
    const auto typed_text = [](std::string&& text) { return text.front() == '=' ? "'" + text : std::move(text); };
    CellStore& cells = s.cells.write();
    for (std::size_t r = 0; r < p.rows.size() && r <= kMax32; ++r) {
        auto& row = p.rows[r];
        for (std::size_t c = 0; c < row.size() && c <= kMax32; ++c) {
            if (row[c].empty()) continue;
            cells.insert_or_assign(CellKey{static_cast<std::uint32_t>(r), static_cast<std::uint32_t>(c)},
                                   typed_text(std::move(row[c])));
        }
    }
    std::size_t beyond = 0;
    for (projectdef::CellEdit& e : p.cell_edits) {
        // Held as 32-bit positions: a record past them would alias another
        // cell, so it stays out and the rebuild keeps it as stored.
        if (e.row > kMax32 || e.col > kMax32) {
            ++beyond;
            continue;
        }
        const CellKey key{static_cast<std::uint32_t>(e.row), static_cast<std::uint32_t>(e.col)};
        if (e.value.empty()) cells.erase(key);
        else if (e.value_type == projectdef::CellValueType::Text) cells.insert_or_assign(key, typed_text(std::move(e.value)));
        else cells.insert_or_assign(key, std::move(e.value));
    }
    if (beyond > 0) {
        VX_LOG_WARN(kLogTarget, "collab: sheet {} has {} cell record(s) past row or column 4294967295; kept as stored",
                    s.name, beyond);
    }

    if (!s.data_view()) s.meta = projectdef::records::encode_sheet_meta(p);
    return s;
}

}  // namespace

std::vector<std::string> project_sheet_names(const projectdef::Project& project) {
    std::vector<std::string> names(project.sheets.size());
    std::vector<bool> named(project.sheets.size(), false);
    for (const projectdef::TabMeta& tab : project.tabs) {
        if (tab.kind != projectdef::TabMetaKind::SheetTab || tab.sheet_index >= names.size()) continue;
        if (named[tab.sheet_index]) continue;
        names[tab.sheet_index] = tab.name;
        named[tab.sheet_index] = true;
    }
    return names;
}

Uuid plot_key(const Uuid& sheet, std::uint64_t plot_id) { return floating_plot_id(sheet, plot_id); }

bool sheet_is_data_backed(const projectdef::ProjectSheet& sheet) {
    return sheet.query_sql.has_value() || sheet.query_source_sheet.has_value() || sheet.parquet_data.has_value();
}

std::string encode_plot_record(const projectdef::PlotRecord& plot) {
    using namespace projectdef::records;
    std::string out;
    out.reserve(128 + plot.source.size());
    ObjectWriter w(out);
    append_u64(w.key("id"), plot.id);
    append_text(w.key("source"), plot.source);
    append_u64(w.key("anchor_row"), plot.anchor_row);
    append_u64(w.key("anchor_col"), plot.anchor_col);
    // A float that is not finite has no number the reader takes.
    append_f32(w.key("offset_x"), finite_or(plot.offset_x));
    append_f32(w.key("offset_y"), finite_or(plot.offset_y));
    append_f32(w.key("width_px"), finite_or(plot.width_px));
    append_f32(w.key("height_px"), finite_or(plot.height_px));
    append_u64(w.key("z_order"), plot.z_order);
    if (plot.theme_id) append_text(w.key("theme_id"), *plot.theme_id);
    w.close();
    return out;
}

DocState DocState::from_project(projectdef::Project project) {
    DocState state;
    const std::vector<std::string> names = project_sheet_names(project);
    state.sheets.reserve(project.sheets.size());
    for (std::size_t i = 0; i < project.sheets.size(); ++i) {
        projectdef::ProjectSheet& p = project.sheets[i];
        SheetState s = server_sheet(p, names[i]);
        for (const projectdef::PlotRecord& plot : p.plots)
            state.plots.write().insert_or_assign(plot_key(s.id, plot.id), SheetObjectEntry{s.id, encode_plot_record(plot)});
        state.sheets.push_back(std::move(s));
    }
    state.papers.reserve(project.papers.size());
    for (projectdef::PaperRecord& paper : project.papers) {
        PaperEntry q;
        q.id = paper_id_for_name(paper.name);
        q.name = std::move(paper.name);
        if (!paper.folder.empty()) q.folder = std::move(paper.folder);
        state.papers.push_back(std::move(q));
    }
    state.resources.reserve(project.resources.size());
    for (projectdef::ResourceRecord& r : project.resources) {
        ResourceEntry s;
        s.name = std::move(r.name);
        s.mime = std::move(r.mime);
        if (r.bytes) s.bytes = r.bytes;
        state.resources.push_back(std::move(s));
    }
    return state;
}

}  // namespace collab
