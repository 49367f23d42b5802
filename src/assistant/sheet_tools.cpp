#include "src/assistant/sheet_tools.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <utility>

#include <duckdb.h>

#include "configs/config_global.h"
#include "datatable/dataset/dataset.h"
#include "datatable/dataset/duck_exec.h"
#include "datatable/editing/commit.h"
#include "datatable/model/cell_texts.h"
#include "platform/core/ascii.h"
#include "platform/core/atomic_write.h"
#include "platform/core/utf8.h"
#include "projectdef/open.h"
#include "projectdef/sheet/sheet_record.h"
#include "sheetcore/text_space.h"
#include "src/app/app_state.h"
#include "src/assistant/sheet_sql.h"
#include "src/assistant/tool_records.h"
#include "src/assistant/tool_sheet.h"
#include "src/assistant/transform_tools.h"

namespace vantorix {

namespace {

using R = mcp::BridgeRequest;
using mcp::ReplyResult;
using platform::Err;

std::string sheet_tools_duck_text(const char* e) { return e ? e : "unknown error"; }

bool loaded_from_data(const VantorApp& app, const std::string& tab_name) {
    for (const Pane& pane : app.workspace.panes)
        for (const Tab& tab : pane.tabs)
            if (tab.name == tab_name && tab.sheet()) return tab.sheet()->read().data.dataset != nullptr;
    return false;
}

// The rows of a sheet that are data: a sheet loaded from data shows its
// column names in its first row, which is no data row.
std::vector<std::vector<std::string>> data_rows(const VantorApp& app, const ToolSheetData& sheet) {
    std::vector<std::vector<std::string>> rows = sheet.rows;
    if (loaded_from_data(app, sheet.sheet) && !rows.empty()) rows.erase(rows.begin());
    return rows;
}

// The names an export writes over the data rows: a sheet loaded from data
// shows its file's names in its first row (a column without one keeps the
// sheet's name for it); a sheet typed by hand writes its column names.
std::vector<std::string> export_column_names(const VantorApp& app, const ToolSheetData& sheet) {
    std::vector<std::string> columns = sheet.column_names;
    if (!loaded_from_data(app, sheet.sheet) || sheet.rows.empty()) return columns;
    const std::vector<std::string>& header = sheet.rows.front();
    for (size_t c = 0; c < columns.size() && c < header.size(); ++c)
        if (!header[c].empty()) columns[c] = header[c];
    return columns;
}

std::string csv_text(const std::vector<std::string>& columns, const std::vector<std::vector<std::string>>& rows) {
    std::string out;
    auto line = [&](auto cell_at) {
        // A lone empty field is written as "": a blank line is no row to a
        // CSV reader, which skips it.
        if (columns.size() == 1 && cell_at(0).empty()) {
            out += "\"\"\n";
            return;
        }
        for (size_t c = 0; c < columns.size(); ++c) {
            if (c) out += ',';
            out += csv_quote_field(cell_at(c));
        }
        out += '\n';
    };
    static const std::string kEmpty;
    line([&](size_t c) -> const std::string& { return columns[c]; });
    for (const auto& row : rows) line([&](size_t c) -> const std::string& { return c < row.size() ? row[c] : kEmpty; });
    return out;
}

// A name beside the target no other export of this process uses.
std::filesystem::path temporary_beside(const std::filesystem::path& target) {
    static std::atomic<uint64_t> counter{0};
    return target.parent_path() / ("." + target.filename().string() + ".export-" + std::to_string(::getpid()) + "-" +
                                   std::to_string(counter.fetch_add(1)));
}

std::string sql_path_literal(const std::string& path) {
    std::string out = "'";
    for (char c : path) {
        if (c == '\'') out += '\'';
        out += c;
    }
    return out + "'";
}

platform::Result<void> write_parquet(const std::filesystem::path& file, const std::vector<std::string>& names,
                                     const std::vector<std::vector<std::string>>& rows) {
    const std::vector<std::string> columns = table_column_names(names);
    auto session = datatable::duck_exec::Session::open_in_memory();
    if (!session) return Err("DuckDB init failed: " + session.message());
    duckdb_connection con = session->connection();
    std::string definitions;
    for (const std::string& c : columns) {
        if (!definitions.empty()) definitions += ", ";
        definitions += "\"";
        for (char ch : c) definitions += ch == '"' ? std::string("\"\"") : std::string(1, ch);
        definitions += "\" VARCHAR";
    }
    constexpr const char* kTable = "__zorbel_export";
    if (auto made = datatable::duck_exec::run_batch(con, std::string("CREATE TABLE ") + kTable + " (" + definitions + ")");
        !made)
        return Err("CREATE TABLE failed: " + made.message());
    duckdb_appender appender = nullptr;
    if (duckdb_appender_create(con, nullptr, kTable, &appender) != DuckDBSuccess) {
        std::string message = "Appender failed: " + sheet_tools_duck_text(duckdb_appender_error(appender));
        duckdb_appender_destroy(&appender);
        return Err(std::move(message));
    }
    auto fail = [&](std::string_view what) {
        std::string message = std::string(what) + sheet_tools_duck_text(duckdb_appender_error(appender));
        duckdb_appender_destroy(&appender);
        return Err(std::move(message));
    };
    static const std::string kEmpty;
    for (const auto& row : rows) {
        for (size_t c = 0; c < columns.size(); ++c) {
            const std::string& text = c < row.size() ? row[c] : kEmpty;
            if (duckdb_append_varchar_length(appender, text.data(), text.size()) != DuckDBSuccess)
                return fail("Appender row failed: ");
        }
        if (duckdb_appender_end_row(appender) != DuckDBSuccess) return fail("Appender row failed: ");
    }
    if (duckdb_appender_flush(appender) != DuckDBSuccess) return fail("Appender flush failed: ");
    duckdb_appender_destroy(&appender);
    if (auto copied = datatable::duck_exec::run_batch(
            con, std::string("COPY ") + kTable + " TO " + sql_path_literal(file.string()) + " (FORMAT PARQUET)");
        !copied)
        return Err("COPY TO PARQUET failed: " + copied.message());
    return {};
}

}  // namespace

std::string csv_quote_field(std::string_view text) {
    if (text.find_first_of(",\"\n\r") == std::string_view::npos) return std::string(text);
    std::string out = "\"";
    for (char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

platform::Result<void> export_rows_to_file(const std::filesystem::path& path, const std::vector<std::string>& columns,
                                           const std::vector<std::vector<std::string>>& rows,
                                           mcp::ExportFormat format) {
    if (format == mcp::ExportFormat::Csv) {
        if (auto written = platform::write_file_atomic(path, csv_text(columns, rows)); !written)
            return Err("Failed to create '" + path.string() + "': " + written.message());
        return {};
    }
    // DuckDB writes the whole file beside the target, which it then replaces.
    const std::filesystem::path target = platform::atomic_write_target(path);
    const std::filesystem::path temporary = temporary_beside(target);
    auto written = write_parquet(temporary, columns, rows);
    std::error_code ignored;
    if (!written) {
        std::filesystem::remove(temporary, ignored);
        return written;
    }
    struct stat old {};
    if (::stat(target.c_str(), &old) == 0) ::chmod(temporary.c_str(), old.st_mode & 07777);
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        const std::string cause = std::strerror(errno);
        std::filesystem::remove(temporary, ignored);
        return Err("COPY TO PARQUET failed: cannot replace '" + path.string() + "': " + cause);
    }
    return {};
}

ReplyResult run_sheet_tool(VantorApp& app, R::WorkspaceDuplicateSheet& k, ui::Context<VantorApp>& cx) {
    auto sheet = read_tool_sheet_columns(app, cx.app(), k.sheet, std::numeric_limits<uint64_t>::max(),
                                         FormulaText::Entered);
    if (!sheet) return Err(sheet.message());
    const std::string name = unique_exact_tab_name(app.workspace, k.new_name.value_or(sheet->sheet + " (copy)"));
    if (loaded_from_data(app, sheet->sheet)) {
        // The copy's first row shows the names the source's first row shows.
        // A formula typed over the data is typed again into the copy, where
        // it computes, instead of standing there as its text.
        std::vector<std::pair<datatable::Cell, std::string>> formulas;
        for (uint64_t r = 1; r < sheet->rows.size(); ++r)
            for (uint64_t c = 0; c < sheet->rows[r].size(); ++c)
                if (std::string& text = sheet->rows[r][c]; text.size() > 1 && text.front() == '=') {
                    formulas.emplace_back(datatable::Cell{r, c}, std::move(text));
                    text.clear();
                }
        std::vector<std::vector<std::string>> rows = data_rows(app, *sheet);
        app.create_rows_sheet(name, export_column_names(app, *sheet), std::move(rows), cx);
        if (std::optional<SheetHandle> copy = app.active_sheet(); copy && !formulas.empty()) {
            copy->update(cx.app(), [&](DataTable& t, ui::Context<DataTable>&) {
                for (auto& [cell, text] : formulas) (void)datatable::enter_cell_text(t, cell.row, cell.col, std::move(text));
            });
            rebuild_formulas_update(*copy, cx.app());
        }
    } else {
        // A sheet typed by hand is typed again into the copy, formulas as
        // formulas, under the source's column names (a renamed header is
        // the name SQL and the tools know that column by).
        SheetHandle copy = app.append_sheet_tab(name, cx);
        copy.update(cx.app(), [&](DataTable& t, ui::Context<DataTable>&) {
            for (uint64_t r = 0; r < sheet->rows.size(); ++r)
                for (uint64_t c = 0; c < sheet->rows[r].size(); ++c)
                    if (!sheet->rows[r][c].empty()) (void)datatable::enter_cell_text(t, r, c, sheet->rows[r][c]);
            std::vector<std::string>& names = t.view.column_names;
            for (uint64_t c = names.size(); c < sheet->column_names.size(); ++c)
                names.push_back(datatable::column_label(c));
            for (uint64_t c = 0; c < sheet->column_names.size(); ++c) names[c] = sheet->column_names[c];
            t.edit.meta_changed = true;
        });
        rebuild_formulas_update(copy, cx.app());
        Pane& pane = app.workspace.panes[app.workspace.active_pane];
        pane.active = pane.tabs.size() - 1;
        app.project.dirty = true;
        app.sync_fx_bars(cx);
        app.rebuild_sheet_registries(false, cx);
        app.refresh_file_tree(cx);
    }
    cx.notify();
    return json::Value(json::Object{{"name", name}, {"from", sheet->sheet}});
}

ReplyResult run_sheet_tool(VantorApp& app, R::WorkspaceDeleteSheet& k, ui::Context<VantorApp>& cx) {
    auto at = tool_tab_position(app.workspace, k.sheet);
    if (!at) return Err("Sheet '" + k.sheet + "' not found");
    app.close_tab(at->pane, at->index, cx);
    cx.notify();
    return json::Value(json::Object{{"deleted", k.sheet}});
}

ReplyResult run_sheet_tool(VantorApp& app, R::WorkspaceRenameSheet& k, ui::Context<VantorApp>& cx) {
    // A tab without a name could not be told apart in the tab bar, nor be
    // named by formulas; the window's own rename refuses it too.
    if (sheetcore::trim(k.new_name).empty()) return Err("workspace_rename_sheet: the new name is blank");
    const std::string name = unique_exact_tab_name(app.workspace, k.new_name);
    auto at = tool_tab_position(app.workspace, k.sheet);
    if (!at) return Err("Sheet '" + k.sheet + "' not found");
    const Tab& tab = app.workspace.panes[at->pane].tabs[at->index];
    const std::string old_name = tab.name;
    const bool paper = tab.paper() != nullptr;
    app.apply_tab_rename(tab.id, old_name, name, cx);
    if (paper) app.follow_paper_rename(old_name, name);
    // The name is saved with the project: closing it unsaved would lose the
    // rename, as a rename in the tab bar would be lost.
    app.project.dirty = true;
    cx.notify();
    return json::Value(json::Object{{"renamed_from", k.sheet}, {"renamed_to", name}});
}

namespace {

bool ends_with_ascii(std::string_view text, std::string_view ending) {
    return text.size() >= ending.size() && text.compare(text.size() - ending.size(), ending.size(), ending) == 0;
}

// The name an imported file's tab takes without one asked for.
std::string imported_tab_name(const std::string& path) {
    const std::string stem = std::filesystem::path(path).stem().string();
    return !stem.empty() && platform::utf8_valid(stem) ? stem : "Imported";
}

// A tab an import appended: saved as it stands, active in its pane, and
// known to the formula bars, the sheet registries and the file tree.
void show_imported_tab(VantorApp& app, const SheetHandle& sheet, ui::Context<VantorApp>& cx) {
    app.project.saved_change_counters[sheet.id()] = sheet.read().save_mark();
    Pane& pane = app.workspace.panes[app.workspace.active_pane];
    pane.active = pane.tabs.size() - 1;
    app.sync_fx_bars(cx);
    app.rebuild_sheet_registries(false, cx);
    app.refresh_file_tree(cx);
    cx.notify();
}

// A workbook or project file opens as one sheet: its first worksheet, as
// opening the file as a project would show that sheet.
ReplyResult import_workbook(VantorApp& app, R::WorkspaceImportFile& k, ui::Context<VantorApp>& cx) {
    auto project = projectdef::project_open(k.path, std::nullopt);
    if (!project) return Err("Failed to load '" + k.path + "': " + project.message());
    const projectdef::ProjectSheet* record = nullptr;
    for (const projectdef::TabMeta& meta : project->tabs)
        if (!record && meta.kind == projectdef::TabMetaKind::SheetTab && meta.sheet_index < project->sheets.size())
            record = &project->sheets[meta.sheet_index];
    if (!record) return Err("Failed to load '" + k.path + "': the file holds no sheet");
    const std::string name = unique_exact_tab_name(app.workspace, k.sheet_name.value_or(imported_tab_name(k.path)));
    const bool foreign = ends_with_ascii(platform::ascii_lowercase(k.path), ".xlsx");
    SheetHandle sheet = app.append_sheet_tab(name, cx);
    sheet.update(cx.app(), [&](DataTable& t, ui::Context<DataTable>&) {
        projectdef::restore_sheet(t, *record, projectdef::RestoreOptions{name, foreign});
        t.edit.modified = false;
    });
    show_imported_tab(app, sheet, cx);
    // The grid's first row is the header row; a sheet of a data set counts
    // its records under it.
    const DataTable& t = sheet.read();
    const uint64_t total = t.data.dataset ? t.data.dataset->total_rows : record->rows.size();
    const uint64_t cols = t.data.dataset ? t.data.dataset->column_names.size()
                                         : (record->rows.empty() ? 0 : record->rows.front().size());
    json::Object out;
    out["name"] = name;
    out["path"] = k.path;
    out["rows"] = total > 0 ? total - 1 : 0;
    out["cols"] = total > 0 ? cols : 0;
    return json::Value(std::move(out));
}

}  // namespace

ReplyResult run_sheet_tool(VantorApp& app, R::WorkspaceImportFile& k, ui::Context<VantorApp>& cx) {
    const std::string lowered = platform::ascii_lowercase(k.path);
    bool accepted = false;
    for (std::string_view ending : {".csv", ".parquet", ".jsonl", ".ndjson", ".json", ".xlsx", ".vantor"})
        accepted = accepted || (lowered.size() >= ending.size() &&
                                lowered.compare(lowered.size() - ending.size(), ending.size(), ending) == 0);
    if (!accepted)
        return Err("Unsupported file extension for '" + k.path +
                   "' \u2014 expected .csv, .parquet, .jsonl, .ndjson, .json, .xlsx, or .vantor");
    if (ends_with_ascii(lowered, ".xlsx") || ends_with_ascii(lowered, ".vantor")) return import_workbook(app, k, cx);
    uint64_t threshold = configs::Config::defaults().spreadsheet_threshold;
    if (cx.app().has_global<configs::Config>()) threshold = configs::current_config(cx.app()).spreadsheet_threshold;
    auto loaded = datatable::load_file(k.path, threshold);
    if (!loaded) return Err("Failed to load '" + k.path + "': " + loaded.message());
    std::string wanted;
    if (k.sheet_name) {
        wanted = *k.sheet_name;
    } else if (!loaded->name.empty() && loaded->name != std::filesystem::path(k.path).filename().string()) {
        // A name of the data's own, not merely the file's.
        wanted = loaded->name;
    } else {
        wanted = imported_tab_name(k.path);
    }
    const std::string name = unique_exact_tab_name(app.workspace, wanted);
    const uint64_t total = loaded->total_rows;
    const uint64_t cols = total == 0 ? 0 : (loaded->rows.empty() ? loaded->column_names.size() : loaded->rows[0].size());
    auto dataset = std::make_shared<const datatable::Dataset>(std::move(*loaded));
    SheetHandle sheet = app.append_sheet_tab(name, cx);
    sheet.update(cx.app(), [&](DataTable& t, ui::Context<DataTable>&) { t.load_dataset(dataset); });
    show_imported_tab(app, sheet, cx);
    json::Object out;
    out["name"] = name;
    out["path"] = k.path;
    out["rows"] = total > 0 ? total - 1 : 0;
    out["cols"] = static_cast<uint64_t>(cols);
    return json::Value(std::move(out));
}

ReplyResult run_sheet_tool(VantorApp& app, R::WorkspaceExportSheet& k, ui::Context<VantorApp>& cx) {
    // Formulas are written as entered, as saving the project as CSV writes
    // them.
    auto sheet = read_tool_sheet_columns(app, cx.app(), k.sheet, std::numeric_limits<uint64_t>::max(),
                                         FormulaText::Entered);
    if (!sheet) return Err(sheet.message());
    const std::vector<std::vector<std::string>> rows = data_rows(app, *sheet);
    if (auto written = export_rows_to_file(k.path, export_column_names(app, *sheet), rows, k.format); !written)
        return Err(written.message());
    json::Object out;
    out["exported"] = sheet->sheet;
    out["path"] = k.path;
    out["format"] = k.format == mcp::ExportFormat::Parquet ? "parquet" : "csv";
    out["rows"] = static_cast<uint64_t>(rows.size());
    return json::Value(std::move(out));
}

}  // namespace vantorix
