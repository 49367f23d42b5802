// The tab menu's mode toggle: a sheet goes from Spreadsheet mode (its data
// in memory) to a Data View over a private Parquet file, or back.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "src/app_state.h"

namespace vantorix {

namespace {

using platform::Err;

// Switches an open sheet between rows held in memory and a Parquet file read through a lazy
// source. toggle_sheet_mode drives it: it checks the tab, gives a sheet without a dataset one
// built from its cells, takes the direction from whether that dataset has a lazy source, converts,
// and loads the result once the conversion has succeeded. DataViewFile owns the file on disk and
// removes it when its last shared_ptr goes; sql.temp_data_view_files holds those pointers by tab
// id.
constexpr uint64_t kSpreadsheetRowCap = 1'000'000;

// Writes the data rows of an in-memory set to `file` as Parquet and opens
// it as a Data View.
platform::Result<datatable::Dataset> convert_to_data_view(const datatable::Dataset& in, const DataViewFile& file) {
    auto db = platform::duck::Database::open();
    if (!db) return Err("Table creation failed: " + db.message());
    auto con = platform::duck::Connection::open(*db);
    if (!con) return Err("Table creation failed: " + con.message());
    const size_t columns = in.column_names.size();
    // Each column is VARCHAR, so the cells reach the file as the text they hold, with no type
    // guessed.
    std::string create = "CREATE TABLE data_rw (";
    for (size_t c = 0; c < columns; ++c) {
        if (in.column_names[c].find('\0') != std::string::npos)
            return Err("Table creation failed: a column name holds a NUL byte");
        create += (c ? ", " : "") + platform::duck::quote_identifier(in.column_names[c]) + " VARCHAR";
    }
    create += ")";
    if (auto made = con->execute(create); !made) return Err("Table creation failed: " + made.message());

    duckdb_appender appender = nullptr;
    // A failed create can still leave an appender that holds the error text, so the text is copied
    // into a string before the destroy frees it.
    if (duckdb_appender_create(con->raw(), nullptr, "data_rw", &appender) != DuckDBSuccess) {
        std::string e = appender ? duckdb_appender_error(appender) : "unknown error";
        duckdb_appender_destroy(&appender);
        return Err("Appender failed: " + e);
    }
    std::string failure;
    // Row 0 is the header, already used through column_names, so the data starts at 1.
    for (size_t r = 1; r < in.rows.size() && failure.empty(); ++r) {
        const auto& row = in.rows[r];
        // The table has a fixed width, so a short or long row stops the conversion: with 5
        // columns, a row of 4 cells is reported by its index and nothing is copied out.
        if (row.size() != columns) {
            failure = fmt::format("Cannot convert to DataView: row {} has {} cells, expected {}.", r, row.size(), columns);
            break;
        }
        // The length is passed along, so a cell with a NUL byte is not cut there, and an empty
        // cell goes in as an empty string, not as NULL.
        for (const std::string& cell : row) duckdb_append_varchar_length(appender, cell.data(), cell.size());
        if (duckdb_appender_end_row(appender) != DuckDBSuccess) failure = "Appender failed: " + std::string(duckdb_appender_error(appender));
    }
    // Closing flushes the rows still buffered, so a failure may show only here, and COPY below
    // needs the complete table. The destroy after it runs on success and failure alike.
    if (failure.empty() && duckdb_appender_close(appender) != DuckDBSuccess)
        failure = "Appender failed: " + std::string(duckdb_appender_error(appender));
    duckdb_appender_destroy(&appender);
    if (!failure.empty()) return Err(failure);

    const std::string path = datatable::path_to_utf8(file.path());
    if (auto copied = con->execute("COPY data_rw TO " + platform::duck::quote_literal(path) + " (FORMAT PARQUET)"); !copied)
        return Err("Failed to write temp parquet: " + copied.message());
    // DuckDB writes the file anew with the default mode; the folder is the
    // user's own (0700), and the file is made the user's alone as well.
    if (::chmod(file.path().c_str(), 0600) != 0)
        return Err(fmt::format("Failed to write temp parquet: {}: {}", path, std::strerror(errno)));
    // Threshold 0: the file always opens as a Data View.
    auto view = datatable::load_file(file.path(), 0);
    if (!view) return Err("DESCRIBE failed: " + view.message());
    // The sheet keeps its own name, whatever name the load took for the temporary file.
    view->name = in.name;
    return std::move(*view);
}

// A set that is already in memory comes back as a copy. One marked as a Data View but without a
// lazy source has nothing to read rows from and is an error.
platform::Result<datatable::Dataset> convert_to_spreadsheet(const datatable::Dataset& in) {
    if (!in.data_view && !in.lazy_source) return in;
    if (!in.lazy_source) return Err("DataView sheet has no LazySource \u2014 cannot convert.");
    const uint64_t rows = in.lazy_source->total_data_rows();
    // Checked before any row is fetched, so a refused sheet costs no memory. Exactly 1,000,000
    // rows still pass; 1,000,001 do not.
    if (rows > kSpreadsheetRowCap)
        return Err(fmt::format("Sheet has {} rows; loading into memory is capped at {} for safety. Filter the data "
                               "first or keep DataView mode.",
                               rows, kSpreadsheetRowCap));
    auto all = in.lazy_source->fetch_all_rows();
    if (!all) return Err(all.message());
    datatable::Dataset out = datatable::Dataset::from_rows(in.name, in.lazy_source->header_names(), std::move(*all));
    out.column_widths = in.column_widths;
    return out;
}

// The sheet's widths for `columns` columns: its own, then `extra` where it
// has none, then 80 px.
std::vector<float> widths_for(std::vector<float> own, const std::vector<float>& extra, size_t columns) {
    // The next index to fill is own.size(), so extra is read by column position, not from its
    // start: own {100}, extra {50, 60} and 3 columns give {100, 60, 80}.
    if (own.size() > columns) own.resize(columns);
    while (own.size() < columns) own.push_back(own.size() < extra.size() ? extra[own.size()] : 80.0f);
    return own;
}

}  // namespace

// Reserves the file by creating it empty and closing it; convert_to_data_view fills it later under
// the same path. Window 7 and tab 12 give zorbel-7-12.parquet.
platform::Result<std::shared_ptr<DataViewFile>> DataViewFile::create(uint64_t window_id, uint64_t tab_id) {
    auto dir = datatable::private_temp_dir();
    if (!dir) return Err(dir.message());
    const std::filesystem::path path = *dir / fmt::format("zorbel-{}-{}.parquet", window_id, tab_id);
    // Exclusive and never through a link: a file of that name that is left
    // over belongs to someone else's run and is not ours to overwrite.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return Err(fmt::format("Failed to write temp parquet: {}: {}", path.string(), std::strerror(errno)));
    ::close(fd);
    // An object owns the path only once the open has succeeded, so the destructor never removes a
    // leftover file that was refused above.
    return std::shared_ptr<DataViewFile>(new DataViewFile(path));
}

// The error_code form keeps a failed removal from throwing out of the destructor.
DataViewFile::~DataViewFile() {
    std::error_code ec;
    std::filesystem::remove(path_, ec);
}

// Drops the list's reference; the file itself goes once no other shared_ptr holds it. A tab
// without an entry is left alone.
void VantorApp::release_data_view_file(uint64_t tab_id) {
    auto& files = sql.temp_data_view_files;
    files.erase(std::remove_if(files.begin(), files.end(), [&](const auto& f) { return f.first == tab_id; }), files.end());
}

void VantorApp::toggle_sheet_mode(size_t pane, size_t index, uint64_t tab_id, ui::Context<VantorApp>& cx) {
    tab_context_menu.reset();
    // The menu's indices act only while they still name the tab it showed.
    if (pane >= workspace.panes.size() || index >= workspace.panes[pane].tabs.size() ||
        workspace.panes[pane].tabs[index].id != tab_id) {
        cx.notify();
        return;
    }
    const Tab& tab = workspace.panes[pane].tabs[index];
    if (!tab.sheet()) {
        notify(NotificationKind::Warning, "Mode toggle is only supported for spreadsheet tabs.", std::nullopt, cx);
        return;
    }
    // The handle and the name are copied, so the steps below do not lean on the reference into the
    // pane's tab list.
    const SheetHandle sheet = *tab.sheet();
    const std::string name = tab.name;
    ui::App& app = cx.app();

    if (!sheet.read().data.dataset) {
        const datatable::SheetExtent extent = sheet.read().extent_info();
        if (extent.data_rows == 0 || extent.columns == 0) {
            notify(NotificationKind::Warning,
                   "Can't convert to Data View \u2014 this sheet is empty. Add some data (or import a file) and try "
                   "again.",
                   std::nullopt, cx);
            return;
        }
        const DataTable& t = sheet.read();
        std::vector<std::string> header;
        // The cells carry no header, so the column labels serve as names and the first grid row
        // stays data.
        for (uint64_t c = 0; c < extent.columns; ++c) header.push_back(datatable::column_label(c));
        std::vector<datatable::TextRow> rows;
        for (uint64_t r = 0; r < extent.data_rows; ++r) {
            datatable::TextRow row;
            // Each row gets exactly extent.columns cells, which the width check in
            // convert_to_data_view relies on.
            for (uint64_t c = 0; c < extent.columns; ++c) row.push_back(t.cell_input_text(r, c));
            rows.push_back(std::move(row));
        }
        auto built = std::make_shared<datatable::Dataset>(datatable::Dataset::from_rows(name, header, std::move(rows)));
        built->column_widths = widths_for(t.view.col_widths, {}, extent.columns);
        // Row heights are copied before the load and put back after it; the offsets are rebuilt
        // last because they follow from the heights.
        const auto heights = t.view.row_heights;
        sheet.update(app, [&](DataTable& s, ui::Context<DataTable>&) {
            s.load_dataset(built);
            s.view.row_heights = heights;
            s.rebuild_row_offsets();
        });
    }
    // Read again, since the block above may just have loaded a dataset. That one stays in the
    // sheet even if the conversion below fails. The shared_ptr keeps the old data alive while the
    // new set replaces it.
    const std::shared_ptr<const datatable::Dataset> before = sheet.read().data.dataset;
    if (!before) {
        notify(NotificationKind::Warning, "Sheet has no dataset.", std::nullopt, cx);
        return;
    }
    const bool leaving = before->lazy_source != nullptr;
    std::shared_ptr<DataViewFile> file;
    // A placeholder; each branch below assigns it.
    platform::Result<datatable::Dataset> converted = Err("");
    if (leaving) {
        converted = convert_to_spreadsheet(*before);
    } else {
        auto made = DataViewFile::create(cx.entity_id(), tab_id);
        if (!made) converted = Err(made.message());
        else {
            // Until the end only this local pointer owns the file, so a failed conversion removes
            // it on return.
            file = *made;
            converted = convert_to_data_view(*before, *file);
        }
    }
    if (!converted) {
        // The kind matters beyond its look: notify logs an Error and gives it no timer, while a
        // Warning times out.
        notify(leaving ? NotificationKind::Warning : NotificationKind::Error, converted.message(), std::nullopt, cx);
        return;
    }

    auto next = std::make_shared<datatable::Dataset>(std::move(*converted));
    const DataTable& t = sheet.read();
    // The widths now on screen win over those the conversion brought.
    next->column_widths = widths_for(t.view.col_widths, next->column_widths, next->column_names.size());
    const auto heights = t.view.row_heights;
    sheet.update(app, [&](DataTable& s, ui::Context<DataTable>&) {
        s.load_dataset(next);
        s.view.row_heights = heights;
        s.rebuild_row_offsets();
    });
    // The sheet's unsaved-edits mark stays as the new data set left it, and
    // the project counts as changed: the mode is saved with it.
    project.dirty = true;

    if (leaving) {
        // Released only after the sheet has loaded its in-memory rows and no longer reads from the
        // file.
        release_data_view_file(tab_id);
        // The lock covers the drop of the tab's view and ends with this branch, before the
        // registries are rebuilt.
        std::lock_guard<std::mutex> lock(query_conn->mutex);
        drop_sheet_view(*query_conn, sql.sheet_views, tab_id);
    } else {
        // Any older entry goes first, so a tab has at most one file in the list.
        release_data_view_file(tab_id);
        sql.temp_data_view_files.emplace_back(tab_id, std::move(file));
    }
    sync_fx_bars(cx);
    rebuild_sheet_registries(false, cx);
    refresh_file_tree(cx);
    notify(NotificationKind::Success, fmt::format("'{}' is now in {} mode.", name, leaving ? "Spreadsheet" : "DataView"),
           std::nullopt, cx);
    cx.notify();
}

}  // namespace vantorix
