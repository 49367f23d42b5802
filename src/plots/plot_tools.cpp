// The assistant's plot tools on the plots of a sheet: list, create, update,
// export, preview, suggest and delete. Column names in an assistant's plot
// text become the columns' ranges before it is stored or drawn; create and
// update draw the plot twice (into the sheet's render cache, and at
// 800 × 500 for the reply) and say when the drawing holds no data.
#include <algorithm>
#include <string>
#include <variant>

#include <fmt/format.h>

#include "mcp/bridge/request.h"
#include "platform/core/atomic_write.h"
#include "src/app/app_state.h"
#include "src/assistant/plot_header_names.h"
#include "src/assistant/plot_suggest.h"
#include "src/assistant/tool_records.h"
#include "src/assistant/tool_sheet.h"
#include "src/plots/plot_render.h"

namespace vantorix {

namespace {

using mcp::ReplyResult;
using R = mcp::BridgeRequest;

// A new plot's box: at A1, 700 × 450 px.
constexpr float kNewPlotWidth = 700;
// Both sizes are copied into each created plot as its starting box.
constexpr float kNewPlotHeight = 450;
// The reply's own drawing of a created or updated plot.
constexpr uint32_t kReplyWidth = 800;
// An export that names only one of width and height takes the other from this pair as well.
constexpr uint32_t kReplyHeight = 500;

// One text serves two judgements: stored plots are judged by their cached drawing, a preview by
// the plot it has just built.
constexpr std::string_view kNoDataWarning =
    "Plot rendered with no data \u2014 check that aesthetic mappings reference real column headers from the sheet "
    "or valid A1 ranges (e.g. `x = \"A2:A102\"`).";

// Reads the flag from the cache entry of the plot, so it means something only after
// render_embedded_plot has run for that id. A plot without an entry counts as having data and
// brings no warning.
bool cached_no_data(const DataTable& t, uint64_t id) {
    auto it = t.plots.render_cache.find(id);
    return it != t.plots.render_cache.end() && it->second.no_data;
}

// The sheet keeps its plots drawn after recalculations.
void ensure_plot_refresh(DataTable& t, const std::shared_ptr<const PlotThemeSetting>& theme) {
    // A refresh that is already installed stays as it is, so repeated creates and updates on one
    // sheet install it once, and the theme passed here counts only for that first time.
    if (!t.recalc.refresh_plots) t.recalc.refresh_plots = embedded_plot_refresh(theme);
}

// {"plot_id", "message", "svg" (null when the reply's drawing fails),
// "warning" only when the cached drawing holds no data}.
json::Value stored_plot_reply(const DataTable& t, uint64_t id, std::string_view message,
                              const PlotThemeSetting& theme) {
    json::Object out;
    out["plot_id"] = id;
    out["message"] = message;
    // This drawing is separate from the cached one and is not stored on the sheet, which is const
    // here. The plot has already been stored and drawn once by now, so a failure at the reply's
    // size only leaves "svg" null and does not fail the tool.
    auto svg = render_plot_svg(t, id, kReplyWidth, kReplyHeight, theme);
    out["svg"] = svg ? json::Value(std::move(*svg)) : json::Value();
    if (cached_no_data(t, id)) out["warning"] = kNoDataWarning;
    return out;
}

}  // namespace

// Dispatches on the kind of the request and sends one reply on each path, either through answer or
// through fail. Both return nothing, so a branch can leave with "return fail(...)"; a new branch
// must keep to one reply and return after a failure. The kinds that work on an existing sheet
// share the lookup, the theme and the view-only check before they part.
void VantorApp::execute_plot_request(mcp::BridgeRequest& request, ui::Context<VantorApp>& cx) {
    ui::App& app = cx.app();
    auto answer = [&](ReplyResult result) { request.reply.send(std::move(result)); };
    auto fail = [&](std::string message) { answer(platform::Err(std::move(message))); };
    // The kind is chosen at compile time with if constexpr, so a branch may use fields such as
    // toml or plot_id that the other kinds do not have.
    std::visit(
        [&](auto& k) {
            using K = std::decay_t<decltype(k)>;
            if constexpr (std::is_same_v<K, R::PlotSuggest>) {
                // Asks for one row beyond the scan, because the first row may be dropped below as
                // the row of names; a full scan of values is then still left.
                auto data = read_tool_sheet_columns(*this, app, k.sheet, kSuggestRowScan + 1);
                // The reader's own message is passed on only when the request named a sheet;
                // without a name the reply is the general one about a sheet not found.
                if (!data) return fail(k.sheet ? data.message() : plain_sheet_not_found_message(k.sheet));
                // A sheet loaded from data shows its column names in row 0:
                // that row names the columns and is no value of them.
                if (auto sheet = find_tool_sheet(k.sheet); sheet && sheet->read().data.dataset && !data->rows.empty())
                    data->rows.erase(data->rows.begin());
                // A limit of 0 is raised to 1, so the request always asks for at least one
                // suggestion.
                std::vector<json::Value> list =
                    tool_plot_suggest(data->sheet, data->column_names, data->rows, std::max<uint64_t>(k.limit, 1));
                json::Array suggestions;
                for (json::Value& s : list) suggestions.push_back(std::move(s));
                answer(json::Value(json::Object{{"sheet", data->sheet}, {"suggestions", std::move(suggestions)}}));
            } else if constexpr (std::is_same_v<K, R::PlotList> || std::is_same_v<K, R::PlotCreate> ||
                                 std::is_same_v<K, R::PlotUpdate> || std::is_same_v<K, R::PlotExport> ||
                                 std::is_same_v<K, R::PlotRenderPreview> || std::is_same_v<K, R::PlotDelete>) {
                auto sheet = find_tool_sheet(k.sheet);
                if (!sheet) return fail(plain_sheet_not_found_message(k.sheet));
                const std::shared_ptr<const PlotThemeSetting> theme = plot_theme_setting(app);
                // A sheet the user may only view keeps its plots as they
                // are: a plot stored there could never be saved, so the
                // tool refuses, as every other tool that changes a sheet
                // does, and the window shows its view-only notice.
                constexpr bool kChangesSheet =
                    std::is_same_v<K, R::PlotCreate> || std::is_same_v<K, R::PlotUpdate> || std::is_same_v<K, R::PlotDelete>;
                // The check comes before any branch touches the sheet, so a refused request leaves
                // plots, cache and modified mark untouched. Listing, exporting and previewing pass
                // it, since they only read.
                if (kChangesSheet && sheet->read().edit.view_only) {
                    sheet->update(app, [](DataTable& t, ui::Context<DataTable>&) { t.edit.view_only_notice = true; });
                    cx.notify();
                    return fail(view_only_refusal(std::is_same_v<K, R::PlotCreate>   ? "plot_create"
                                                  : std::is_same_v<K, R::PlotUpdate> ? "plot_update"
                                                                                     : "plot_delete"));
                }

                if constexpr (std::is_same_v<K, R::PlotList>) {
                    answer(json::Value(plot_entries(sheet->read().plots.list)));
                } else if constexpr (std::is_same_v<K, R::PlotCreate>) {
                    // Names are turned into ranges against the sheet as it stands now. The plot
                    // stores the resulting ranges, not the names the assistant wrote.
                    const std::string text = resolve_plot_header_names(sheet->read(), k.toml);
                    // The id is taken outside the update because the drawing, the error path and
                    // the reply all refer to the same plot by it.
                    const uint64_t id = datatable::next_plot_id();
                    // Storing and drawing are two steps: render_embedded_plot is given only the
                    // id, so the plot has to be in the list before it is called.
                    sheet->update(app, [&](DataTable& t, ui::Context<DataTable>&) {
                        datatable::EmbeddedPlot plot;
                        plot.source = text;
                        plot.id = id;
                        plot.width = kNewPlotWidth;
                        plot.height = kNewPlotHeight;
                        t.plots.list.push_back(std::move(plot));
                        t.edit.modified = true;
                        ensure_plot_refresh(t, theme);
                    });
                    std::optional<std::string> error;
                    sheet->update(app, [&](DataTable& t, ui::Context<DataTable>& scx) {
                        error = render_embedded_plot(t, id, *theme);
                        scx.notify();
                    });
                    // Marked before the error is looked at, because a plot that could not be drawn
                    // is still a change to the project.
                    project.dirty = true;
                    cx.notify();
                    // The plot stays on the sheet: a corrected plot_update
                    // can mend it.
                    if (error) return fail("Plot created but render failed: " + *error);
                    answer(stored_plot_reply(sheet->read(), id, "Plot created successfully.", *theme));
                } else if constexpr (std::is_same_v<K, R::PlotUpdate>) {
                    // An unknown id is refused before the text is resolved or anything is
                    // replaced, so a wrong plot_id leaves the sheet as it was.
                    if (!sheet->read().plots.find(k.plot_id))
                        return fail(fmt::format("Plot {} not found on this sheet", k.plot_id));
                    const std::string text = resolve_plot_header_names(sheet->read(), k.toml);
                    sheet->update(app, [&](DataTable& t, ui::Context<DataTable>&) {
                        replace_plot_source(t, k.plot_id, text);
                        ensure_plot_refresh(t, theme);
                    });
                    std::optional<std::string> error;
                    sheet->update(app, [&](DataTable& t, ui::Context<DataTable>& scx) {
                        error = render_embedded_plot(t, k.plot_id, *theme);
                        scx.notify();
                    });
                    project.dirty = true;
                    // Runs whether or not the drawing succeeded, since the stored text has been
                    // replaced in both cases.
                    follow_replaced_plot_text(k.plot_id, cx);
                    cx.notify();
                    if (error) return fail("Plot updated but render failed: " + *error);
                    answer(stored_plot_reply(sheet->read(), k.plot_id, "Plot updated successfully.", *theme));
                } else if constexpr (std::is_same_v<K, R::PlotExport>) {
                    const DataTable& t = sheet->read();
                    // True only when the request gives neither size. One given size is enough to
                    // ask for a fresh drawing: a width of 1200 alone is drawn at 1200 × 500.
                    const bool from_cache = !k.width && !k.height;
                    std::string svg;
                    uint32_t width = 0, height = 0;
                    auto cached = t.plots.render_cache.find(k.plot_id);
                    // A cached drawing is used only while its plot is still in the list and the
                    // entry holds a picture without an error; otherwise the branches below draw
                    // the plot anew.
                    if (from_cache && t.plots.find(k.plot_id) && cached != t.plots.render_cache.end() &&
                        cached->second.svg && !cached->second.error) {
                        // The drawing the card shows, byte for byte.
                        svg = *cached->second.svg;
                        width = cached->second.width;
                        height = cached->second.height;
                    } else if (from_cache) {
                        // Without a requested size plot_svg settles the size itself, and the reply
                        // reports the size it returns.
                        auto drawn = plot_svg(t, k.plot_id, *theme);
                        if (!drawn) return fail(drawn.message());
                        svg = std::move(drawn->svg);
                        width = drawn->width;
                        height = drawn->height;
                    } else {
                        width = k.width.value_or(kReplyWidth);
                        height = k.height.value_or(kReplyHeight);
                        auto drawn = render_plot_svg(t, k.plot_id, width, height, *theme);
                        if (!drawn) return fail(drawn.message());
                        svg = std::move(*drawn);
                    }
                    json::Object out;
                    out["plot_id"] = k.plot_id;
                    out["format"] = "svg";
                    out["width"] = uint64_t{width};
                    out["height"] = uint64_t{height};
                    // Counted here, before the text may be moved into the reply at the end of the
                    // branch.
                    out["byte_size"] = static_cast<uint64_t>(svg.size());
                    out["from_cache"] = from_cache;
                    if (k.path) {
                        // Never half-replaces the file: a failed write keeps
                        // the old picture.
                        if (auto written = platform::write_file_atomic(*k.path, svg); !written)
                            return fail("Failed to write '" + *k.path + "': " + written.message());
                        out["path"] = *k.path;
                    }
                    if (k.inline_svg) out["svg"] = std::move(svg);
                    answer(json::Value(std::move(out)));
                } else if constexpr (std::is_same_v<K, R::PlotRenderPreview>) {
                    const std::string text = resolve_plot_header_names(sheet->read(), k.toml);
                    // Draws from the text alone: no plot is added, no cache entry is made and
                    // nothing is marked modified, which is why a preview also works on a view-only
                    // sheet.
                    auto preview = tool_plot_render_preview(sheet->read(), text, k.width, k.height, *theme);
                    if (!preview) return fail(preview.message());
                    json::Object out;
                    out["format"] = "svg";
                    out["width"] = uint64_t{k.width};
                    out["height"] = uint64_t{k.height};
                    // Has to be read before the next line moves the text out.
                    out["byte_size"] = static_cast<uint64_t>(preview->svg.size());
                    out["svg"] = std::move(preview->svg);
                    // A preview has no id and no cache entry, so the warning is judged from the
                    // built plot itself.
                    if (plot_no_data_warning(preview->built)) out["warning"] = kNoDataWarning;
                    answer(json::Value(std::move(out)));
                } else if constexpr (std::is_same_v<K, R::PlotDelete>) {
                    bool removed = false;
                    sheet->update(app, [&](DataTable& t, ui::Context<DataTable>& scx) {
                        // The count of erased plots tells a real deletion from an unknown id, and
                        // the reply depends on it after the update has ended.
                        removed = std::erase_if(t.plots.list, [&](const datatable::EmbeddedPlot& p) {
                                      return p.id == k.plot_id;
                                  }) > 0;
                        // The cached drawing goes even when no plot matched, so no picture stays
                        // behind under this id; the sheet counts as modified only when a plot was
                        // really removed.
                        t.plots.render_cache.erase(k.plot_id);
                        if (removed) t.edit.modified = true;
                        scx.notify();
                    });
                    if (!removed) return fail(fmt::format("Plot {} not found", k.plot_id));
                    // The editor of the deleted plot would take edits that
                    // reach no plot: it closes with its plot.
                    if (plot_editor.active_plot && plot_editor.active_plot->second == k.plot_id) {
                        if (side_panels.plot_editor.open) close_plot_editor(cx);
                        plot_editor.active_plot.reset();
                    }
                    cx.notify();
                    answer(json::Value(json::Object{{"deleted", k.plot_id}}));
                }
            } else {
                // Reached by the request kinds that belong to other tools; they still get a reply,
                // so the caller is not left waiting.
                fail(std::string(mcp::bridge_kind_name(request.tag())) + " is no plot tool");
            }
        },
        request.kind);
}

// Draws a stored plot at the caller's size in the theme the app has now. The sheet is const, so
// neither the plot nor its cached drawing changes. The local shared pointer keeps the theme alive
// until the drawing is done.
platform::Result<std::string> VantorApp::tool_plot_svg(const DataTable& sheet, uint64_t plot_id, uint32_t width,
                                                      uint32_t height, ui::App& app) const {
    const std::shared_ptr<const PlotThemeSetting> setting = plot_theme_setting(app);
    return render_plot_svg(sheet, plot_id, width, height, *setting);
}

}  // namespace vantorix
