// Body rows kept between frames (see row_reuse.h).
#include "datatable/render/row_reuse.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "platform/ui/kept.h"

namespace datatable::grid_frame {

namespace {

std::atomic<bool> g_enabled{true};

// Whether the edited cell lies in a merged range, whose editor and block
// reach over other rows.
bool edited_cell_merged(const CellContext& c) {
    return c.edit_cell && c.format.merges && c.format.merges->is_merged(c.edit_cell->row, c.edit_cell->col);
}

// A key is the bytes of what it holds, compared whole.
struct KeyWriter {
    std::string out;
    template <class T>
    void pod(const T& v) {
        static_assert(std::is_trivially_copyable_v<T>);
        out.append(reinterpret_cast<const char*>(&v), sizeof(T));
    }
    void ptr(const void* p) { pod(p); }
    void str(const std::string& s) {
        pod(s.size());
        out.append(s);
    }
    void colour(const ui::Hsla& c) {
        pod(c.h);
        pod(c.s);
        pod(c.l);
        pod(c.a);
    }
    template <class T>
    void opt(const std::optional<T>& v) {
        pod(v.has_value());
        if (v) pod(*v);
    }
};

void write_colours(KeyWriter& k, const Colors& c) {
    for (const ui::Hsla* h : {&c.header_bg, &c.header_text, &c.header_border, &c.grid_line, &c.selection_bg,
                              &c.cursor_bg, &c.cell_alt_bg, &c.bg_panel, &c.border_subtle, &c.text_primary,
                              &c.text_muted, &c.accent, &c.cell_text, &c.cell_bg, &c.console_error, &c.bg_app,
                              &c.cursor_border, &c.formula_ghost, &c.formula_keyword, &c.formula_operator,
                              &c.formula_literal, &c.autocomplete_bg, &c.autocomplete_border,
                              &c.autocomplete_sel_bg, &c.autocomplete_text, &c.autocomplete_hint})
        k.colour(*h);
    k.pod(c.formula_refs.size());
    for (const ui::Hsla& h : c.formula_refs) k.colour(h);
}

}  // namespace

// What one sheet keeps: the frame key its rows were built under and the
// rows of the last two frames by display position. The reuse record holds
// it, so it has that record's linkage rather than this file's alone.
struct KeptSheetRows {
    std::weak_ptr<FrameStats> owner;
    std::string frame_key;
    // The shared maps and tables the key names by address, held so that
    // no other can take their address while the rows are kept.
    std::vector<std::shared_ptr<const void>> held;
    uint64_t frame = 0;
    // A row keeps its layout and paint while the list offers it the same
    // size (ui::KeptSubtree); its key is the row's.
    struct Row {
        std::shared_ptr<ui::KeptSubtree> subtree;
        uint64_t used = 0;
    };
    std::unordered_map<uint64_t, Row> rows;
};

namespace {


// The kept rows of each sheet drawn on this thread. The row list of the
// frame that drew them holds them; they go with the last frame that does.
thread_local std::unordered_map<const FrameStats*, std::weak_ptr<KeptSheetRows>> t_sheets;

}  // namespace

class RowReuse;

namespace {
void write_row_content(KeyWriter& k, const RowReuse& reuse, const CellContext& cells, uint64_t data_row);
}  // namespace

class RowReuse {
public:
    std::shared_ptr<KeptSheetRows> sheet;
    // A plain sheet's row shows the selection and the cursor only through
    // its own cells and header: the columns the selection covers on the
    // row and the cursor's column when it is on the row. Those go into each
    // row's key rather than the frame's, so that a selection that moves
    // rebuilds only the rows whose part of it changed. A data set's rows
    // read the view themselves and keep the selection in the frame's key.
    bool selection_per_row = false;
    std::optional<formula::CellRange> selection;
    std::optional<Cell> cursor;
    // The open in-cell editor's cell: its row is built every frame and
    // kept for none.
    std::optional<Cell> edit_cell;
    // A plain sheet's row key holds the texts and values of the row's
    // cells in `read_cols`, read from the maps the row is built from (not
    // held here: a write after the frame changes them in place).
    bool content_per_row = false;
    std::vector<uint64_t> read_cols;
};

namespace {

// A computed value by kind and payload; a text value by its text, which
// does not depend on the string table's ids.
void write_value(KeyWriter& k, const sheetcore::Value& v, const sheetcore::StringTable& strings) {
    using Kind = sheetcore::Value::Kind;
    k.pod(v.tag());
    switch (v.kind()) {
        case Kind::Blank: break;
        case Kind::Number: k.pod(v.as_number()); break;
        case Kind::Bool: k.pod(v.as_bool()); break;
        case Kind::Error: k.pod(v.as_error().code()); break;
        case Kind::Text: k.str(v.display(strings)); break;
        case Kind::Formula: k.pod(v.formula_id()); break;
        case Kind::Date: k.pod(v.date_days()); break;
        case Kind::Time: k.pod(v.time_ms()); break;
        case Kind::Timestamp: k.pod(v.timestamp_seconds()); break;
        case Kind::Duration: k.pod(v.duration_seconds()); break;
    }
}

// The typed text and the computed value of each cell the row builds, in
// column order; absent entries count too.
void write_row_content(KeyWriter& k, const RowReuse& reuse, const CellContext& cells, uint64_t data_row) {
    const CellTextMap& texts = *cells.texts;
    const CellValueMap& values = *cells.values;
    for (uint64_t col : reuse.read_cols) {
        const Cell cell{data_row, col};
        const auto t = texts.find(cell);
        k.pod(t != texts.end());
        if (t != texts.end()) k.str(t->second);
        const auto v = values.find(cell);
        k.pod(v != values.end());
        if (v != values.end()) write_value(k, v->second, *cells.strings);
    }
}

}  // namespace

void set_row_reuse_enabled(bool on) { g_enabled = on; }
bool row_reuse_enabled() { return g_enabled; }

size_t kept_row_count() {
    size_t n = 0;
    for (const auto& [_, w] : t_sheets)
        if (const auto s = w.lock()) n += s->rows.size();
    return n;
}

std::shared_ptr<RowReuse> begin_row_reuse(const FrameContext& fx, const CellContent& content,
                                          const std::shared_ptr<FrameStats>& owner, bool plain_frame) {
    std::erase_if(t_sheets, [](const auto& e) {
        const auto s = e.second.lock();
        return !s || s->owner.expired();
    });
    const CellContext& c = fx.cells;
    // The in-cell editor shows in its own row of a plain sheet (a text
    // spreading over its neighbours stops at it there too); a data set's
    // rows read the editor themselves.
    const bool editor_in_row = c.edit_cell && !fx.with_dataset && !edited_cell_merged(c);
    const bool reusable = g_enabled && owner && plain_frame && (!c.edit_cell || editor_in_row) && !c.search_hits &&
                          c.pivots.empty() && !c.conditional && !c.dimmed;
    if (!reusable) {
        if (owner) t_sheets.erase(owner.get());
        return nullptr;
    }
    KeyWriter k;
    // What the cells hold. A plain sheet's row reads the texts and values
    // of its own cells only (a text spreads over its row, a merged block
    // over rows is drawn outside them), so those go into each row's key and
    // an edit rebuilds the rows it wrote. A data set's rows keep the
    // content's generations and maps in the frame's key.
    const bool selection_per_row = !fx.with_dataset;
    const bool content_per_row = selection_per_row;
    if (!content_per_row) {
        k.pod(content.change_counter);
        k.pod(content.render_generation);
        k.pod(content.values_generation);
        k.ptr(c.texts.get());
        k.ptr(c.values.get());
        k.ptr(c.strings.get());
    }
    std::vector<std::shared_ptr<const void>> held;
    auto hold = [&](const std::shared_ptr<const void>& p) {
        k.ptr(p.get());
        held.push_back(p);
    };
    hold(c.spill_keys);
    hold(c.format.cell_styles);
    hold(c.format.row_styles);
    hold(c.format.col_styles);
    hold(c.format.cell_type_flags);
    hold(c.format.row_type_flags);
    hold(c.format.col_type_flags);
    hold(c.format.style_sheet);
    hold(c.format.merges);
    k.pod(c.format.pending_merge.has_value());
    if (c.format.pending_merge) {
        k.pod(c.format.pending_merge->mode);
        k.pod(c.format.pending_merge->center);
    }
    hold(c.links);
    // A data set's window and derived columns are replaced, never changed,
    // when rows land or a column is defined.
    k.pod(fx.with_dataset);
    hold(c.dataset);
    hold(c.derived);
    k.pod(c.filter.filter_enabled);
    k.opt(c.filter.header_row);
    k.opt(c.filter.data_end_row);
    hold(c.filter.filter_cols);
    hold(c.filter.columns);
    k.opt(c.filter.filter_popup);
    k.str(c.filter.filter_popup_query);
    k.pod(c.formula_view);
    // The frame's look and place.
    k.pod(fx.sheet.id());
    k.pod(fx.focus.id());
    write_colours(k, fx.colors);
    k.pod(fx.font_size);
    k.str(fx.font_family);
    k.str(fx.editor_family);
    k.pod(fx.row_height);
    k.pod(fx.frozen_rows);
    k.pod(fx.rem);
    k.pod(fx.window_size.width);
    k.pod(fx.window_size.height);
    k.pod(fx.header_bottom);
    k.pod(fx.text);
    if (!selection_per_row) {
        k.pod(fx.selection.has_value());
        if (fx.selection) {
            k.pod(fx.selection->row0);
            k.pod(fx.selection->col0);
            k.pod(fx.selection->row1);
            k.pod(fx.selection->col1);
        }
        k.pod(fx.cursor.has_value());
        if (fx.cursor) {
            k.pod(fx.cursor->row);
            k.pod(fx.cursor->col);
        }
    }
    k.pod(fx.whole_rows_selected);
    k.pod(fx.whole_cols_selected);
    hold(fx.labels);
    k.pod(fx.cols.widths.size());
    for (float w : fx.cols.widths) k.pod(w);
    k.pod(fx.cols.tail);
    k.pod(fx.cols.frozen);
    k.pod(fx.cols.frozen_width);
    k.pod(fx.cols.total_width);
    k.pod(fx.cols.row_header);
    k.pod(fx.visible_cols.runs().size());
    for (const ColumnList::Run& run : fx.visible_cols.runs()) {
        k.pod(run.first);
        k.pod(run.count);
    }
    k.pod(fx.span.first);
    k.pod(fx.span.last);
    k.pod(fx.span.first_offset);

    std::shared_ptr<KeptSheetRows> rows = t_sheets[owner.get()].lock();
    if (!rows || rows->owner.lock() != owner || rows->frame_key != k.out) {
        rows = std::make_shared<KeptSheetRows>();
        rows->owner = owner;
        rows->frame_key = std::move(k.out);
        rows->held = std::move(held);
        t_sheets[owner.get()] = rows;
    }
    ++rows->frame;
    // Rows neither of the last two frames drew are let go.
    const uint64_t oldest = rows->frame > 2 ? rows->frame - 2 : 0;
    std::erase_if(rows->rows, [oldest](const auto& r) { return r.second.used < oldest; });
    auto reuse = std::make_shared<RowReuse>();
    reuse->sheet = rows;
    reuse->selection_per_row = selection_per_row;
    if (selection_per_row) {
        reuse->selection = fx.selection;
        reuse->cursor = fx.cursor;
    }
    reuse->edit_cell = c.edit_cell;
    if (content_per_row) {
        reuse->content_per_row = true;
        // The columns a row builds: the frozen ones, then those in view.
        const uint64_t end = fx.span.end(fx.cols.count());
        for (uint64_t p = 0; p < fx.cols.frozen; ++p) reuse->read_cols.push_back(fx.col_at(p));
        for (uint64_t p = std::max(fx.span.first, fx.cols.frozen); p < end; ++p) reuse->read_cols.push_back(fx.col_at(p));
    }
    return reuse;
}

namespace detail {

std::string row_key(const RowReuse& reuse, const CellContext& cells, uint64_t view_row, uint64_t data_row,
                    float height, std::optional<uint64_t> upper_row) {
    KeyWriter k;
    k.out.reserve(72);
    k.pod(view_row);
    k.pod(data_row);
    k.pod(height);
    k.opt(upper_row);
    if (reuse.selection_per_row) {
        const std::optional<formula::CellRange>& sel = reuse.selection;
        const bool on_row = sel && sel->row0 <= data_row && data_row <= sel->row1;
        k.pod(on_row);
        if (on_row) {
            k.pod(sel->col0);
            k.pod(sel->col1);
        }
        const bool cursor_on_row = reuse.cursor && reuse.cursor->row == data_row;
        k.pod(cursor_on_row);
        if (cursor_on_row) k.pod(reuse.cursor->col);
    }
    if (reuse.content_per_row) write_row_content(k, reuse, cells, data_row);
    return std::move(k.out);
}

bool built_every_frame(const RowReuse& reuse, uint64_t data_row) {
    return reuse.edit_cell && reuse.edit_cell->row == data_row;
}

ui::AnyElement kept_row(RowReuse& reuse, uint64_t view_row, const std::string& key) {
    KeptSheetRows& s = *reuse.sheet;
    const auto it = s.rows.find(view_row);
    if (it == s.rows.end() || it->second.subtree->key() != key) return nullptr;
    it->second.used = s.frame;
    return ui::kept(it->second.subtree);
}

ui::AnyElement keep_row(RowReuse& reuse, uint64_t view_row, std::string key, ui::AnyElement built) {
    KeptSheetRows& s = *reuse.sheet;
    auto subtree = std::make_shared<ui::KeptSubtree>(std::move(key), std::move(built));
    s.rows[view_row] = KeptSheetRows::Row{subtree, s.frame};
    return ui::kept(std::move(subtree));
}

}  // namespace detail

}  // namespace datatable::grid_frame
