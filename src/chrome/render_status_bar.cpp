/*
 * Builds the window's footer row: three toggle buttons, an optional status message, a stretching
 * gap, then items about the active sheet, the cache folder and the project file. On each draw
 * render_status_bar reads the application state afresh and passes plain values to small helpers
 * that turn them into texts, tones and modes. The selection summary and the sheet's size are kept
 * in caches that live in the window between draws. Clicks go through weak handles, change the
 * state and lead to another draw, so the row holds no state of its own. An item with nothing to
 * report is left out.
 */
#include "src/chrome/render_status_bar.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <numbers>
#include <system_error>
#include <vector>

#include <fmt/format.h>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include "configs/config_global.h"
#include "datatable/keys/vim.h"
#include "icons/icon_name.h"
#include "platform/ui/animation.h"
#include "platform/widgets/button.h"
#include "sheetcore/color.h"
#include "src/bars/currency.h"
#include "src/collab/link_status.h"
#include "src/bars/selection_summary.h"
#include "src/core/uuid.h"
#include "warehouse/core/cache_dir.h"

namespace vantorix {

using ui::px;
using ui::rems;
using icons::IconName;

std::string format_byte_size(uint64_t bytes) {
    constexpr double kKb = 1024.0, kMb = kKb * 1024, kGb = kMb * 1024;
    const double b = static_cast<double>(bytes);
    if (b >= kGb) return fmt::format("{:.1f} GB", b / kGb);
    if (b >= kMb) return fmt::format("{:.1f} MB", b / kMb);
    if (b >= kKb) return fmt::format("{:.1f} KB", b / kKb);
    return fmt::format("{} B", bytes);
}

// Adds up the regular files lying directly in the folder, without descending into subfolders. A
// folder that is missing or cannot be opened gives 0, which render_status_bar treats as nothing to
// show.
uint64_t folder_entry_bytes(const std::filesystem::path& folder) {
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec);
    if (ec) return 0;
    uint64_t total = 0;
    for (const std::filesystem::directory_entry& entry : it) {
        // The status is taken without following links, so a link to a large file elsewhere fails
        // the regular-file test below and adds nothing.
        const std::filesystem::file_status st = entry.symlink_status(ec);
        if (ec) continue;
        // A link counts as itself; a folder as its own entry, not its files.
        if (std::filesystem::is_regular_file(st)) {
            // A file whose size cannot be read is left out of the sum; the error must be tested
            // first, because the value returned on failure is the largest uintmax_t.
            const uintmax_t size = entry.file_size(ec);
            if (!ec) total += size;
        }
    }
    return total;
}

// The order of the tests decides when several flags are set: a host who also has a session reads
// "you are hosting", and while starting neither of the others shows.
std::string sharing_label(const SharingState& s) {
    if (s.starting) return "Sharing \u2014 starting\u2026";
    if (s.hosting) return "Sharing \u2014 you are hosting";
    if (s.session) return "Sharing \u2014 connected";
    return "Sharing";
}

// Unlike the label, the tone puts the session first: a host whose own session is unreachable gets
// red, although the text still says hosting. Hosting and starting count only when there is no
// session.
SharingTone sharing_tone(const SharingState& s) {
    if (s.session) {
        switch (link_status(s.reachable, s.realtime).state) {
            case LinkState::Unreachable: return SharingTone::Red;
            case LinkState::Polling: return SharingTone::Amber;
            case LinkState::Realtime: return SharingTone::Accent;
        }
    }
    return s.hosting || s.starting ? SharingTone::Accent : SharingTone::Muted;
}

std::string_view vim_mode_name(VimMode mode) {
    switch (mode) {
    case VimMode::Normal: return "NORMAL";
    case VimMode::Insert: return "INSERT";
    case VimMode::Visual: return "VISUAL";
    case VimMode::VisualLine: return "V-LINE";
    case VimMode::VisualBlock: return "V-BLOCK";
    }
    // Reached only by a value outside the enum, which the integer casts in vim_mode_now do not
    // rule out.
    return "NORMAL";
}

// The grid and the code editors have separate settings. A focused grid wins when its setting is
// on; otherwise the editors' setting decides, and the first focused editor supplies the mode. With
// only the grid's setting on and the focus elsewhere there is no mode, and the footer drops the
// item.
std::optional<VimMode> footer_vim_mode(const VimSources& s) {
    if (s.spreadsheet_vim && s.grid_focused) return s.grid_mode;
    if (!s.code_editor_vim) return std::nullopt;
    if (s.sql_editor_focused) return s.sql_mode;
    if (s.plot_editor_focused) return s.plot_mode;
    if (s.tab_editor_focused) return s.tab_editor_mode;
    return std::nullopt;
}

std::string sheet_dims_tooltip(const datatable::SheetExtent& e) {
    if (e.data_view) {
        const std::string rows =
            (e.rows_estimated ? "about " : "") + format_thousands(e.data_rows) + " rows";
        if (e.source_path) return fmt::format("Dataset: {} \u00b7 {}", *e.source_path, rows);
        return fmt::format("Dataset \u00b7 {}", rows);
    }
    // `data_rows` is one past the last filled row, so 8 reads "last edited row 7", counted from
    // zero. An empty sheet stays at 0 because subtracting from an unsigned zero would wrap to a
    // huge number.
    return "Spreadsheet \u00b7 last edited row " + format_thousands(e.data_rows > 0 ? e.data_rows - 1 : 0);
}

// Gives a chip only when filtering is switched on and at least one column really filters; columns
// present in the map but inactive do not count.
std::optional<FilterChip> filter_chip(const datatable::DataTable& t) {
    if (!t.filter.filter_enabled) return std::nullopt;
    std::vector<uint64_t> cols;
    for (const auto& [col, f] : *t.filter.columns)
        if (f.active()) cols.push_back(col);
    if (cols.empty()) return std::nullopt;
    // Sorting makes the front the lowest column, which is the one a click on the chip opens, and
    // lists the tooltip's names in column order.
    std::sort(cols.begin(), cols.end());
    const auto name_of = [&](uint64_t col) -> std::string {
        if (t.is_data_view()) {
            // A data set brings its own column names; an index beyond them falls back to the
            // column letters.
            const std::vector<std::string>& names = t.data.dataset->column_names;
            return col < names.size() ? names[col] : sheetcore::column_letters(col);
        }
        // A plain sheet takes the name from the header row, or from row 0 when none is set. A
        // blank header cell falls back to the column letters, so the tooltip never has a gap.
        std::string text = t.cell_input_text(t.filter.header_row.value_or(0), col);
        return text.empty() ? sheetcore::column_letters(col) : text;
    };
    FilterChip chip{cols.front(), cols.size(), {}};
    // Names at most three columns and counts the rest: active columns 0, 2, 5 and 7 give the names
    // of 0, 2 and 5 followed by " +1 more".
    for (size_t i = 0; i < cols.size() && i < 3; ++i) chip.tooltip += (i ? ", " : "") + name_of(cols[i]);
    if (cols.size() >= 4) chip.tooltip += fmt::format(" +{} more", cols.size() - 3);
    return chip;
}

namespace {

using WeakApp = ui::WeakEntity<VantorApp>;

// Red and amber are fixed colours, the same under every theme, while the accent and muted tones
// follow the palette.
ui::Hsla tone_colour(SharingTone tone, const Palette& p) {
    switch (tone) {
    case SharingTone::Red: return ui::hsla(0.0f, 0.75f, 0.55f, 1.0f);
    case SharingTone::Amber: return ui::hsla(0.11f, 0.85f, 0.55f, 1.0f);
    case SharingTone::Accent: return p.theme.accent;
    case SharingTone::Muted: break;
    }
    return p.theme.text_muted;
}

// The divider that opens every item from the status message on.
ui::Div render_status_bar_separator(const Palette& p) {
    return std::move(ui::div().flex_row().padding_x(px(4)).child(ui::div().w(px(1)).h(px(14)).bg(p.theme.border_subtle)));
}

// An item right of the status message: separator, then its content.
ui::Div item(const char* id, const Palette& p) {
    // The separator is added as the first child here, so whatever a caller adds afterwards stands
    // to the right of it.
    ui::Div d = ui::div();
    d.id(id).flex_row().items_center().gap(px(6)).text_size(px(11)).text_color(p.theme.text_muted).child(render_status_bar_separator(p));
    return d;
}

ui::Div text_item(const char* id, const Palette& p, std::string text, std::optional<std::string> tip = std::nullopt) {
    ui::Div d = item(id, p);
    d.child(ui::div().whitespace_nowrap().child(std::move(text)));
    if (tip) d.tooltip(std::move(*tip));
    return d;
}

// The footer's three buttons: a centred child, hover colours, a tooltip.
ui::Div footer_button(const char* id, const Palette& p, const char* tip, ui::Hsla colour) {
    // Sets height, colours and centring but no width: the callers add a width or padding to suit
    // their content. The hover handler copies the palette since it runs after this call has
    // returned.
    ui::Div b = ui::div();
    b.id(id)
        .h(px(20))
        .flex_row()
        .items_center()
        .justify_center()
        .rounded(3)
        .cursor_pointer()
        .text_size(px(p.font_size))
        .text_color(colour)
        .hover([p](ui::StyleRefiner& r) { r.bg(p.theme.border_subtle).text_color(p.theme.text_primary); })
        .tooltip(tip);
    return b;
}

// An info message gets a still icon; any other message is taken as work in progress and gets the
// spinner.
ui::AnyElement status_inline(const StatusMessage& status, const Palette& p) {
    ui::Div d = item("status-inline", p);
    if (status.is_info) {
        d.child(ui::div().id("status-info-icon").size(px(11)).child(icons::icon(IconName::Info).size(px(11))));
    } else {
        // One clockwise turn a second, at constant speed.
        d.child(ui::AnimationElement("status-spinner", ui::Animation(std::chrono::seconds(1)).repeating(), [](float delta) {
                    // The fraction of the cycle becomes an angle: 0.25 gives a quarter turn, and 1
                    // gives a full turn, which looks the same as 0, so the repeat shows no jump.
                    return ui::div()
                        .id("status-spinner")
                        .size(px(11))
                        .child(ui::Rotated(delta * 2 * std::numbers::pi_v<float>, icons::icon(IconName::RefreshCcw).size(px(11)).into_any()).into_any())
                        .into_any();
                }).into_any());
    }
    d.child(ui::div().whitespace_nowrap().child(status.text));
    return std::move(d).into_any();
}

// Collects what sharing_label and sharing_tone need. Without a session the link fields and the
// count of others keep their defaults, which is why readers must check `session` first; hosting
// and starting are filled in either way.
SharingState sharing_state(const VantorApp& app) {
    SharingState s;
    if (const std::optional<CollabSession>& session = app.collab_client.collab_session) {
        s.session = true;
        s.realtime = session->realtime;
        s.reachable = session->reachable;
        s.others = other_participants(*session);
    }
    s.hosting = app.hosting.hosted_server.has_value();
    s.starting = app.hosting.hosting_starting;
    return s;
}

// The sheet's size, kept while its texts and data set stay the same. A
// sheet without a data set finds it from its texts chunk by chunk, each
// chunk's share kept: after an edit only the chunks the edit wrote are
// walked again.
struct ExtentCache {
    uint64_t sheet_id = 0, change_counter = 0, render_generation = 0;
    // Compared for identity only and never dereferenced, so they may outlast what they point to.
    const void *texts = nullptr, *dataset = nullptr;
    std::optional<datatable::SheetExtent> extent;
    // The texts the chunks' shares were walked from. Holding them keeps
    // their chunks: a writer copies a held chunk before it writes, so a
    // chunk of the sheet's texts whose first entry is the very entry of the
    // walked chunk is that chunk, unchanged.
    std::shared_ptr<const datatable::CellTextMap> walked;
    std::vector<std::pair<uint64_t, uint64_t>> chunk_extents;  // rows, columns

    // Returns the stored size while the sheet id, both counters and both pointers match, and works
    // it out again when any of them differs. There is room for one sheet, so switching sheets
    // replaces the entry. The reference is good until the next call.
    const datatable::SheetExtent& get(uint64_t id, const datatable::DataTable& t) {
        const bool same = extent && sheet_id == id && change_counter == t.content.change_counter &&
                          render_generation == t.content.render_generation && texts == t.content.cell_texts.get() &&
                          dataset == t.data.dataset.get();
        if (!same) {
            sheet_id = id;
            change_counter = t.content.change_counter;
            render_generation = t.content.render_generation;
            texts = t.content.cell_texts.get();
            dataset = t.data.dataset.get();
            if (t.data.dataset) {
                // A data set reports its own size, so the texts need not be held any longer. With
                // `walked` empty, the old shares in `chunk_extents` are not trusted: the next
                // sheet without a data set walks every chunk.
                walked.reset();
                extent = t.extent_info();
            } else {
                extent = texts_extent(t.content.cell_texts);
            }
        }
        return *extent;
    }

    // As DataTable::extent_info for a sheet without a data set: one past the
    // last row and column holding a non-empty text.
    datatable::SheetExtent texts_extent(const std::shared_ptr<const datatable::CellTextMap>& now) {
        constexpr size_t kChunks = datatable::CellTextMap::kChunks;
        // After the first call this changes nothing, so the shares of unchanged chunks carry over
        // from the previous walk.
        chunk_extents.resize(kChunks);
        std::vector<size_t> moved;
        for (size_t i = 0; i < kChunks; ++i) {
            const auto first = now->begin(i), last = now->end(i);
            bool kept = false;
            if (walked) {
                const auto before = walked->begin(i), before_end = walked->end(i);
                // An empty chunk is kept only if it was empty before; a filled one only if its
                // first entry has the same address as before. Comparing addresses rather than
                // contents makes the check cost the same however many texts a chunk holds.
                kept = (first == last) ? before == before_end : before != before_end && &*before == &*first;
            }
            if (!kept) moved.push_back(i);
        }
        // Finds one chunk's share: texts at row 4, column 1 and at row 0, column 6 give 5 rows and
        // 7 columns. It reads the shared map and writes only slot `i`, which lets different chunks
        // be walked at the same time; a version that wrote anything common would need a lock.
        const auto walk = [&](size_t i) {
            uint64_t rows = 0, cols = 0;
            for (auto it = now->begin(i), last = now->end(i); it != last; ++it) {
                // An entry may exist with an empty text; it must not stretch the sheet.
                if (it->second.empty()) continue;
                rows = std::max(rows, it->first.row + 1);
                cols = std::max(cols, it->first.col + 1);
            }
            chunk_extents[i] = {rows, cols};
        };
        // A sheet seen for the first time (an opened project's million
        // texts) is walked on several threads, each chunk its own slot; an
        // edit's few chunks on this one.
        if (moved.size() >= kParallelChunks) {
            // While waiting for the loop, this thread could otherwise pick up unrelated TBB tasks
            // and run them in the middle of a draw. Isolation limits it to the loop's own work.
            tbb::this_task_arena::isolate([&] {
                tbb::parallel_for(tbb::blocked_range<size_t>(0, moved.size(), 8), [&](const tbb::blocked_range<size_t>& r) {
                    for (size_t k = r.begin(); k != r.end(); ++k) walk(moved[k]);
                });
            });
        } else {
            for (const size_t i : moved) walk(i);
        }
        datatable::SheetExtent e;
        // The maximum is taken over every slot, kept or fresh, because an edit can also shrink the
        // sheet: if the chunk that reached 100 rows now reaches 10 and another reaches 50, the
        // result is 50.
        for (const auto& [rows, cols] : chunk_extents) {
            e.data_rows = std::max(e.data_rows, rows);
            e.columns = std::max(e.columns, cols);
        }
        // Set only once all slots are up to date, since the next call relies on `chunk_extents`
        // describing exactly these texts.
        walked = now;
        return e;
    }
    // With 63 changed chunks the calling thread does the work alone; from 64 on it is shared out.
    static constexpr size_t kParallelChunks = 64;
};

// Gathers settings, focus and modes into a VimSources and leaves the choice to footer_vim_mode. A
// part that does not exist, such as a sheet in the active tab, simply stays unfocused.
std::optional<VimMode> vim_mode_now(const VantorApp& app, ui::Window& window, const configs::Config& config) {
    VimSources s;
    s.spreadsheet_vim = config.spreadsheet_vim_mode;
    s.code_editor_vim = config.code_editor_vim_mode;
    if (const Tab* tab = app.workspace.active_tab())
        if (const SheetHandle* sheet = tab->sheet()) {
            const DataTable& t = sheet->read();
            const ui::FocusHandle& h = t.frame.focus_handle;
            // The handle is tested first because a sheet may not have one yet; such a sheet counts
            // as unfocused.
            s.grid_focused = h && h.id() == window.focused();
            // The cast goes by number, so the grid's mode enum and VimMode must list their modes
            // in the same order. The same holds for the SQL and plot casts below.
            s.grid_mode = static_cast<VimMode>(static_cast<uint8_t>(datatable::vim_mode_of(t)));
        }
    // The query editor counts only while the bar is open, even if a query tab exists.
    if (const QueryTab* query = app.sql.active_tab(); query && app.sql.bar_open) {
        s.sql_editor_focused = query->editor.read().focus_handle().is_focused(window);
        s.sql_mode = static_cast<VimMode>(static_cast<uint8_t>(app.sql.sql_vim.mode));
    }
    if (const std::optional<ui::Entity<widgets::CodeInput>>& source = app.plot_editor.source_input) {
        s.plot_editor_focused = source->read().focus_handle().is_focused(window);
        s.plot_mode = static_cast<VimMode>(static_cast<uint8_t>(app.plot_editor.plot_vim.mode));
    }
    return footer_vim_mode(s);
}

}  // namespace

ui::AnyElement render_status_bar(VantorApp& app, ui::Window& window, const WeakApp& self, const Palette& p,
                                 const std::optional<StatusMessage>& status) {
    ui::App& ui_app = window.app();
    // Falls back to the defaults when no configuration has been installed in the application, so
    // the footer can still be drawn.
    const configs::Config config = ui_app.has_global<configs::Config>() ? configs::current_config(ui_app)
                                                                         : configs::Config::defaults();
    ui::Div tree = footer_button("file-tree-toggle", p, "File Explorer",
                                 app.side_panels.show_file_tree ? p.theme.accent : p.theme.text_muted);
    tree.w(px(20)).child(icons::icon(IconName::FolderTree).size(px(14)));
    widgets::make_clickable(tree, window, "file-tree-toggle", [self](ui::Window&, ui::App& a) {
        self.update(a, [](VantorApp& s, ui::Context<VantorApp>& cx) {
            s.side_panels.show_file_tree = !s.side_panels.show_file_tree;
            cx.notify();
        });
    });

    const SharingState sharing = sharing_state(app);
    const ui::Hsla tone = tone_colour(sharing_tone(sharing), p);
    ui::Div share = footer_button("sharing-toggle", p, "", tone);
    // Replaces the empty tooltip given above with the current sharing label.
    share.tooltip(sharing_label(sharing)).padding_x(px(3)).gap(px(3)).child(icons::icon(IconName::Share2).size(px(13)));
    if (sharing.session && sharing.others > 0)
        share.child(ui::div().text_size(px(10)).child(std::to_string(sharing.others)));
    widgets::make_clickable(share, window, "sharing-toggle", [self](ui::Window&, ui::App& a) {
        self.update(a, [](VantorApp& s, ui::Context<VantorApp>& cx) {
            s.hosting.sharing_popover_open = !s.hosting.sharing_popover_open;
            cx.notify();
        });
    });

    ui::Div sql = footer_button("footer-db-btn", p, "SQL Bar", app.sql.bar_open ? p.theme.accent : p.theme.text_muted);
    sql.w(px(20)).child(icons::icon(IconName::DatabaseSearch).size(px(13)));
    widgets::make_clickable(sql, window, "footer-db-btn", [self](ui::Window& w, ui::App& a) {
        self.update(a, [&](VantorApp& s, ui::Context<VantorApp>& cx) {
            // The new value is worked out once, before `bar_open` is overwritten, because the
            // steps below all depend on it.
            const bool open = !s.sql.bar_open;
            s.sql.bar_open = open;
            // A height of zero or less means none has been chosen yet, so one is derived from the
            // window's height; a height already set is kept when the bar is opened again.
            if (open && s.sql.bar_height <= 0) s.sql.bar_height = default_sql_bar_height(w.viewport_size().height);
            // Opening makes sure of a query tab before set_sql_bar_open runs; closing skips this
            // step.
            if (open) s.ensure_query_tab(cx);
            s.set_sql_bar_open(open, cx);
        });
    });

    ui::Div footer = ui::div();
    footer.id("footer")
        .flex_row()
        .items_center()
        .w_full()
        .h(px(24))
        .flex_shrink_0()
        .bg(p.theme.bg_panel)
        .border_t(1)
        .border_color(p.theme.border_subtle)
        .padding_x(rems(0.5f))
        .child(std::move(tree))
        .child(std::move(share))
        .child(ui::div().flex_row().items_center().gap(rems(0.25f)).ml(rems(0.25f)).child(std::move(sql)));
    if (status) footer.child(status_inline(*status, p));
    // An empty child that takes all the spare width, pushing everything added after it to the
    // right end.
    footer.child(ui::div().flex_grow(1).flex_shrink(1).flex_basis(px(0)));

    if (const std::optional<VimMode> mode = vim_mode_now(app, window, config))
        footer.child(text_item("footer-vim-mode", p, std::string(vim_mode_name(*mode))));

    // With no active tab, or a tab without a sheet, all the sheet items are skipped, while the
    // cache and file sizes below can still appear.
    const Tab* tab = app.workspace.active_tab();
    if (const SheetHandle* sheet = tab ? tab->sheet() : nullptr) {
        const datatable::DataTable& t = sheet->read();
        if (std::optional<std::string> date = describe_cell_date(t, local_today()))
            footer.child(text_item("footer-date-info", p, std::move(*date)));
        // The window keeps this object under its key from one draw to the next; a local cache
        // would start empty each time and save nothing. The extent cache below works the same way.
        auto cache = window.keyed_state<SummaryCache>("footer-summary-cache", [] { return SummaryCache{}; });
        if (const std::optional<SelectionSummary>& summary = cache->get(sheet->id(), t))
            footer.child(text_item("footer-selection-summary", p, selection_summary_text(*summary)));
        auto extents = window.keyed_state<ExtentCache>("footer-extent-cache", [] { return ExtentCache{}; });
        const datatable::SheetExtent e = extents->get(sheet->id(), t);
        // An empty sheet shows neither its size nor its mode.
        if (e.data_rows > 0 && e.columns > 0) {
            // Until a Data View's rows are counted the row count is the
            // reader's estimate.
            footer.child(text_item("footer-sheet-dims", p,
                                   e.rows_estimated ? "about " + format_thousands(e.data_rows) + " rows \u00d7 " +
                                                          format_thousands(e.columns)
                                                    : format_thousands(e.data_rows) + " \u00d7 " +
                                                          format_thousands(e.columns),
                                   sheet_dims_tooltip(e)));
            if (e.data_view)
                footer.child(text_item("footer-sheet-mode", p, "Data View",
                                       "Data View mode \u00b7 DuckDB-backed; only pushdown aggregates correct"));
            else
                footer.child(text_item("footer-sheet-mode", p, "Spreadsheet",
                                       "Spreadsheet mode \u00b7 all rows in memory, every formula correct"));
        }
        if (std::optional<FilterChip> chip = filter_chip(t)) {
            ui::Div chip_el = ui::div();
            chip_el.id("footer-filter-pill-chip")
                .flex_row()
                .items_center()
                .gap(px(4))
                .padding_x(px(6))
                .h(px(18))
                .rounded(3)
                .cursor_pointer()
                .text_color(p.theme.accent)
                .hover([p](ui::StyleRefiner& r) { r.bg(p.theme.border_subtle); })
                .tooltip(chip->tooltip)
                .child(icons::icon(IconName::Funnel).size(px(11)))
                .child(ui::div().whitespace_nowrap().text_size(px(11)).child(fmt::format("Filter \u00b7 {} cols", chip->count)));
            // The click handler holds only a weak handle, so a footer still on screen does not
            // keep a closed sheet alive.
            const WeakSheet weak_sheet = sheet->downgrade();
            const uint64_t col = chip->first_col;
            widgets::make_clickable(chip_el, window, "footer-filter-pill-chip", [self, weak_sheet, col](ui::Window&, ui::App& a) {
                weak_sheet.update(a, [col](datatable::DataTable& st, ui::Context<datatable::DataTable>& scx) {
                    // Toggling only when the popup is not already on this column keeps a second
                    // click on the chip from toggling it again.
                    if (st.filter.filter_popup != col) st.toggle_filter_popup(col);
                    scx.notify();
                });
                // The footer and its surroundings belong to the application's own entity, so that
                // is notified as well as the sheet.
                self.update(a, [](VantorApp&, ui::Context<VantorApp>& cx) { cx.notify(); });
            });
            footer.child(std::move(item("footer-filter-pill", p).child(std::move(chip_el))));
        }
    }

    // The folder is found by the project's id and measured on disk at every draw. No folder, or
    // one whose files add up to 0, leaves the item out.
    if (const auto dir = warehouse::warehouse_cache_dir(uuid_text(app.project.project_id)))
        if (const uint64_t bytes = folder_entry_bytes(*dir); bytes > 0)
            footer.child(text_item("footer-cache-size", p, "Cache: " + format_byte_size(bytes)));
    // A project without a path has no file to measure. The size must not be used before `ec` is
    // checked, as a failed call returns the largest uintmax_t, which would pass the test for more
    // than zero.
    if (app.project.project_path) {
        std::error_code ec;
        const uintmax_t size = std::filesystem::file_size(*app.project.project_path, ec);
        if (!ec && size > 0)
            footer.child(text_item("footer-file-size", p, format_byte_size(size), *app.project.project_path));
    }
    return std::move(footer).into_any();
}

}  // namespace vantorix
