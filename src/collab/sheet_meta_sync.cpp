// Sheet metadata documents and floating plots: fingerprint, texts, and
// installing what peers send.
#include "src/collab/sheet_meta_sync.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

#include "datatable/editing/validation.h"
#include "datatable/history/peer_changes.h"
#include "datatable/model/plot_records.h"
#include "platform/core/log.h"
#include "projectdef/records/entries.h"
#include "projectdef/records/read.h"
#include "projectdef/records/writer.h"
#include "src/app/app_state.h"

namespace vantorix {

namespace {

constexpr const char* kSheetMetaSyncLog = "vantorix::modal_connect";

constexpr uint64_t rotl(uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

struct SipState {
    uint64_t v0, v1, v2, v3;
    void round() {
        v0 += v1;
        v1 = rotl(v1, 13);
        v1 ^= v0;
        v0 = rotl(v0, 32);
        v2 += v3;
        v3 = rotl(v3, 16);
        v3 ^= v2;
        v0 += v3;
        v3 = rotl(v3, 21);
        v3 ^= v0;
        v2 += v1;
        v1 = rotl(v1, 17);
        v1 ^= v2;
        v2 = rotl(v2, 32);
    }
};

uint64_t load_le(const uint8_t* p, size_t n) {
    uint64_t v = 0;
    for (size_t i = 0; i < n; ++i) v |= static_cast<uint64_t>(p[i]) << (8 * i);
    return v;
}

// One fingerprint entry's bytes, hashed when the entry is complete.
class Entry {
public:
    explicit Entry(std::string& buffer) : buf_(buffer) {}
    Entry& tag(uint8_t t) {
        buf_.clear();
        buf_.push_back(static_cast<char>(t));
        return *this;
    }
    Entry& u64(uint64_t v) {
        for (int i = 0; i < 8; ++i) buf_.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
        return *this;
    }
    Entry& u32(uint32_t v) {
        for (int i = 0; i < 4; ++i) buf_.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
        return *this;
    }
    Entry& u16(uint16_t v) {
        buf_.push_back(static_cast<char>(v & 0xff));
        buf_.push_back(static_cast<char>(v >> 8));
        return *this;
    }
    Entry& byte(uint8_t v) {
        buf_.push_back(static_cast<char>(v));
        return *this;
    }
    Entry& text(std::string_view s) {
        buf_.append(s);
        buf_.push_back(static_cast<char>(0xff));
        return *this;
    }
    Entry& opt_u64(const std::optional<uint64_t>& v) {
        if (!v) return u64(0);
        return u64(1).u64(*v);
    }
    Entry& opt_text(const std::optional<std::string>& v) {
        if (!v) return u64(0);
        return u64(1).text(*v);
    }
    uint64_t hash() const {
        return siphash13({reinterpret_cast<const uint8_t*>(buf_.data()), buf_.size()});
    }

private:
    std::string& buf_;
};

std::string conditional_rules_text(const DataTable& sheet) {
    std::string out;
    projectdef::records::serialize_json(out, *sheet.conditional.conditional_rules);
    return out;
}

std::string validations_text(const DataTable& sheet) {
    std::string out;
    projectdef::records::serialize_json(out, *datatable::editing_state(sheet).validation.rules);
    return out;
}

// The name of the first tab that shows `sheet`; empty when none does.
std::string tab_name_of(const VantorApp& app, const SheetHandle& sheet) {
    for (const Pane& pane : app.workspace.panes)
        for (const Tab& tab : pane.tabs)
            if (const SheetHandle* s = tab.sheet(); s && *s == sheet) return tab.name;
    return {};
}

}  // namespace

uint64_t siphash(int c, int d, uint64_t k0, uint64_t k1, std::span<const uint8_t> bytes) {
    SipState s{k0 ^ 0x736f6d6570736575ULL, k1 ^ 0x646f72616e646f6dULL, k0 ^ 0x6c7967656e657261ULL,
               k1 ^ 0x7465646279746573ULL};
    const size_t n = bytes.size();
    const size_t whole = n - n % 8;
    for (size_t i = 0; i < whole; i += 8) {
        const uint64_t m = load_le(bytes.data() + i, 8);
        s.v3 ^= m;
        for (int r = 0; r < c; ++r) s.round();
        s.v0 ^= m;
    }
    const uint64_t last = (static_cast<uint64_t>(n & 0xff) << 56) | load_le(bytes.data() + whole, n - whole);
    s.v3 ^= last;
    for (int r = 0; r < c; ++r) s.round();
    s.v0 ^= last;
    s.v2 ^= 0xff;
    for (int r = 0; r < d; ++r) s.round();
    return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

collab::CellRange whole_sheet_range() {
    constexpr uint32_t kMax = std::numeric_limits<uint32_t>::max();
    collab::CellRange r;
    r.row0 = 0;
    r.col0 = 0;
    r.row1 = kMax;
    r.col1 = kMax;
    return r;
}

bool is_whole_sheet_range(const collab::CellRange& r) {
    constexpr uint32_t kMax = std::numeric_limits<uint32_t>::max();
    return r.row0 == 0 && r.col0 == 0 && r.row1 == kMax && r.col1 == kMax;
}

uint64_t sheet_meta_fingerprint(const DataTable& sheet) {
    std::string buffer;
    buffer.reserve(64);
    Entry e(buffer);
    uint64_t fp = 0;
    const datatable::SheetFormat& format = sheet.format;
    for (const auto& [cell, id] : *format.cell_styles) fp ^= e.tag(0).u64(cell.row).u64(cell.col).u16(id).hash();
    for (const auto& [row, id] : *format.row_styles) fp ^= e.tag(1).u64(row).u16(id).hash();
    for (const auto& [col, id] : *format.col_styles) fp ^= e.tag(2).u64(col).u16(id).hash();
    for (const auto& [cell, flags] : *format.cell_type_flags)
        fp ^= e.tag(3).u64(cell.row).u64(cell.col).byte(flags).hash();
    for (const auto& [row, flags] : *format.row_type_flags) fp ^= e.tag(4).u64(row).byte(flags).hash();
    for (const auto& [col, flags] : *format.col_type_flags) fp ^= e.tag(5).u64(col).byte(flags).hash();
    for (const sheetcore::MergeRange& m : format.merges->ranges())
        fp ^= e.tag(6).u64(m.row).u64(m.col).u64(m.row_span).u64(m.col_span).hash();
    const datatable::SheetView& view = sheet.view;
    fp ^= e.tag(7).u64(view.frozen_rows).u64(view.frozen_cols).hash();
    for (size_t i = 0; i < view.col_widths.size(); ++i)
        fp ^= e.tag(8).u64(i).u32(std::bit_cast<uint32_t>(view.col_widths[i])).hash();
    for (uint64_t row : view.hidden_rows) fp ^= e.tag(9).u64(row).hash();
    fp ^= e.tag(10).text(conditional_rules_text(sheet)).hash();
    const datatable::SheetAutoFilter& filter = sheet.filter;
    fp ^= e.tag(11).byte(filter.filter_enabled ? 1 : 0).opt_u64(filter.header_row).opt_u64(filter.data_end_row).hash();
    for (uint64_t col : *filter.filter_cols) fp ^= e.tag(12).u64(col).hash();
    for (const auto& [col, column] : *filter.columns) {
        if (!column.chosen) continue;
        // A set of texts is already in ascending byte order.
        e.tag(13).u64(col).u64(1).u64(column.chosen->size());
        for (const std::string& v : *column.chosen) e.text(v);
        fp ^= e.hash();
    }
    for (const datatable::EmbeddedPivot& p : view.embedded_pivots) {
        const std::string config = projectdef::records::serialize_json(projectdef::pivot_config_record(p.config));
        fp ^= e.tag(14)
                  .text(p.id)
                  .u64(p.anchor_row)
                  .u64(p.anchor_col)
                  .text(p.source_sheet)
                  .text(config)
                  .byte(p.panel_open ? 1 : 0)
                  .hash();
    }
    fp ^= e.tag(15).text(validations_text(sheet)).hash();
    for (const auto& [cell, link] : *sheet.links.hyperlinks)
        fp ^= e.tag(16).u64(cell.row).u64(cell.col).text(link.target).opt_text(link.tooltip).hash();
    return fp;
}

std::string sheet_meta_document(const DataTable& sheet, const projectdef::CollectOptions& options) {
    return projectdef::sheet_meta_spec(sheet, options).serialize_json();
}

std::string plot_record_text(const datatable::EmbeddedPlot& p) {
    namespace rec = projectdef::records;
    std::string out;
    out.reserve(96 + p.source.size());
    rec::ObjectWriter w(out);
    rec::append_u64(w.key("id"), p.id);
    rec::append_text(w.key("source"), p.source);
    rec::append_u64(w.key("anchor_row"), p.anchor_row);
    rec::append_u64(w.key("anchor_col"), p.anchor_col);
    rec::append_f32(w.key("offset_x"), p.offset_x);
    rec::append_f32(w.key("offset_y"), p.offset_y);
    rec::append_f32(w.key("width_px"), p.width);
    rec::append_f32(w.key("height_px"), p.height);
    rec::append_u64(w.key("z_order"), p.z_order);
    if (p.theme_id) rec::append_text(w.key("theme_id"), *p.theme_id);
    w.close();
    return out;
}

void apply_remote_sheet_meta(VantorApp& app, const std::vector<SharedSheet>& index, const collab::doc_op::StyleApply& op,
                             ui::Context<VantorApp>& cx) {
    const SharedSheet* shared = find_shared_sheet(index, op.sheet.bytes);
    if (!shared) return;
    auto meta = projectdef::records::decode_sheet_meta(op.style_patch);
    if (!meta) {
        VX_LOG_WARN(kSheetMetaSyncLog, "collab: undecodable sheet meta: {}", meta.message());
        return;
    }
    const std::string name = tab_name_of(app, shared->table);
    uint64_t fingerprint = 0;
    shared->table.update(cx.app(), [&](DataTable& t, ui::Context<DataTable>&) {
        const std::string before = sheet_meta_document(t, {});
        const uint64_t fingerprint_before = sheet_meta_fingerprint(t);
        projectdef::install_sheet_meta(t, *meta, name);
        fingerprint = sheet_meta_fingerprint(t);
        // Undo and Redo take back only this window's own edits: a step that
        // puts the metadata back whole would take the peer's change back
        // with them. The documents name styles by what they are; the
        // fingerprints by id, which a fresh style sheet may number anew
        // under the steps' own style sheets.
        if (fingerprint != fingerprint_before || sheet_meta_document(t, {}) != before)
            datatable::drop_steps_over_peer_meta(t);
    });
    if (app.collab_client.collab_session) app.collab_client.collab_session->synced_meta[shared->id] = fingerprint;
    for (const projectdef::EmbeddedPivotRecord& pivot : meta->embedded_pivots)
        if (!pivot.source_sheet.empty()) app.refresh_pivot(shared->table, pivot.id, pivot.source_sheet, cx);
}

namespace {

// A peer's record for `number` on the sheet, while this window holds a plot
// of that number that no peer has seen: two programs numbered a new chart
// alike. This window's plot takes a fresh number, and so a shared id of its
// own, which the next sync sends; the peer's chart then takes the number.
// The writes of the old id still on their way reach the server after the
// peer's record and replace it there; when the last comes back
// (`remember_stale_plot_write`) the next sync sends the peer's record again.
void yield_plot_number(VantorApp& app, const SharedSheet& shared, uint64_t number, ui::Context<VantorApp>& cx) {
    CollabLink* link = app.collab.link.get();
    if (!link) return;
    const Uuid own = collab::floating_plot_id(shared.id, number).bytes;
    if (link->plot_known(own)) return;
    std::optional<uint64_t> fresh;
    shared.table.update(cx.app(), [&](DataTable& t, ui::Context<DataTable>& scx) {
        fresh = datatable::renumber_plot(t, number);
        if (fresh) scx.notify();
    });
    if (!fresh) return;
    link->disown_plot_writes(own);
    // The plot editor follows the plot it shows.
    auto& open = app.plot_editor.active_plot;
    if (open && open->second == number && open->first < app.workspace.panes.size()) {
        const auto& tabs = app.workspace.panes[open->first].tabs;
        const auto shows_sheet = [&](const Tab& tab) { return tab.sheet() && *tab.sheet() == shared.table; };
        if (std::any_of(tabs.begin(), tabs.end(), shows_sheet)) open->second = *fresh;
    }
    VX_LOG_INFO(kSheetMetaSyncLog, "collab: a peer's new plot took number {}; this window's new plot is now {}", number,
                *fresh);
}

}  // namespace

void remember_stale_plot_write(VantorApp& app, const collab::doc_op::PlotSet& op) {
    if (!app.collab_client.collab_session) return;
    auto& synced = app.collab_client.collab_session->synced_plots;
    if (op.spec) synced[op.plot.bytes] = {op.sheet.bytes, *op.spec};
    else synced.erase(op.plot.bytes);
}

void apply_remote_plot(VantorApp& app, const std::vector<SharedSheet>& index, const collab::doc_op::PlotSet& op,
                       ui::Context<VantorApp>& cx) {
    const SharedSheet* shared = find_shared_sheet(index, op.sheet.bytes);
    if (!shared) return;
    if (!op.spec) {
        for (const datatable::EmbeddedPlot& p : shared->table.read().plots.list)
            if (collab::floating_plot_id(shared->id, p.id) == op.plot) {
                yield_plot_number(app, *shared, p.id, cx);
                break;
            }
        if (app.collab.link) app.collab.link->note_known_plot(op.plot.bytes);
        shared->table.update(cx.app(), [&](DataTable& t, ui::Context<DataTable>& scx) {
            const Uuid sheet_id = shared->id;
            std::erase_if(t.plots.list, [&](const datatable::EmbeddedPlot& p) {
                return collab::floating_plot_id(sheet_id, p.id) == op.plot;
            });
            t.edit.modified = true;
            scx.notify();
        });
        if (app.collab_client.collab_session) app.collab_client.collab_session->synced_plots.erase(op.plot.bytes);
        return;
    }
    auto record = projectdef::records::decode_plot_record(*op.spec);
    if (!record) {
        VX_LOG_WARN(kSheetMetaSyncLog, "collab: undecodable plot spec: {}", record.message());
        return;
    }
    // Every client names a plot by its sheet and number: a record whose
    // number names another plot than the one it is sent for would be kept
    // under both, and the next sync would remove the plot it was sent for
    // from the server and send this one as a new chart of this window.
    if (collab::floating_plot_id(shared->id, record->id) != op.plot) {
        VX_LOG_WARN(kSheetMetaSyncLog, "collab: refused PlotSet {} for sheet {}: its record is plot {} of another id",
                    uuid_text(op.plot.bytes), uuid_text(shared->id), record->id);
        return;
    }
    datatable::EmbeddedPlot plot;
    plot.id = record->id;
    plot.source = record->source;
    plot.anchor_row = record->anchor_row;
    plot.anchor_col = record->anchor_col;
    plot.offset_x = record->offset_x;
    plot.offset_y = record->offset_y;
    plot.width = record->width_px;
    plot.height = record->height_px;
    plot.z_order = record->z_order;
    plot.theme_id = record->theme_id;
    if (shared->table.read().plots.find(plot.id)) yield_plot_number(app, *shared, plot.id, cx);
    if (app.collab.link) app.collab.link->note_known_plot(op.plot.bytes);
    bool needs_refresh = false;
    bool text_changed = false;
    shared->table.update(cx.app(), [&](DataTable& t, ui::Context<DataTable>& scx) {
        const uint64_t id = plot.id;
        const datatable::EmbeddedPlot* held = t.plots.find(id);
        text_changed = held && held->source != plot.source;
        datatable::upsert_plot_record(t, std::move(plot));
        t.plots.render_cache.erase(id);
        // The sheet's plot refresh draws its plots with the window's theme;
        // a sheet that had none gets it from the window below.
        if (t.recalc.refresh_plots) t.recalc.refresh_plots(t);
        else needs_refresh = true;
        scx.notify();
    });
    if (needs_refresh) app.apply_plot_theme(cx);
    // The editor open on this plot takes the peer's text, so that its next
    // builder or Source edit builds on it instead of writing the old plot
    // back. A move or resize leaves the editor's state alone.
    if (text_changed) app.follow_replaced_plot_text(record->id, cx);
    if (app.collab_client.collab_session) app.collab_client.collab_session->synced_plots[op.plot.bytes] = {shared->id, *op.spec};
}

}  // namespace vantorix
