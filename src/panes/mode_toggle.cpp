// The tab menu's mode toggle: a sheet goes from Spreadsheet mode (its data
// in memory) to a Data View over a private Parquet file, or back.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "src/app/app_state.h"
#include "src/core/open_cell_edit.h"

namespace vantorix {

using platform::Err;

platform::Result<std::shared_ptr<DataViewFile>> DataViewFile::create(uint64_t window_id, uint64_t tab_id) {
    auto dir = datatable::private_temp_dir();
    if (!dir) return Err(dir.message());
    // Window and tab ids start over in every process: the process id keeps
    // two running copies of the program (or two test processes) apart.
    const std::filesystem::path path =
        *dir / fmt::format("zorbel-{}-{}-{}.parquet", window_id, tab_id, static_cast<long>(::getpid()));
    // Exclusive and never through a link: a file of that name that is left
    // over belongs to someone else's run and is not ours to overwrite.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return Err(fmt::format("Failed to write temp parquet: {}: {}", path.string(), std::strerror(errno)));
    ::close(fd);
    return std::shared_ptr<DataViewFile>(new DataViewFile(path));
}

DataViewFile::~DataViewFile() {
    std::error_code ec;
    std::filesystem::remove(path_, ec);
}

void VantorApp::release_data_view_file(uint64_t tab_id) {
    auto& files = sql.temp_data_view_files;
    files.erase(std::remove_if(files.begin(), files.end(), [&](const auto& f) { return f.first == tab_id; }), files.end());
}

void VantorApp::toggle_sheet_mode(size_t pane, size_t index, uint64_t tab_id, ui::Context<VantorApp>& cx) {
    panes.tab_context_menu.reset();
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
    const SheetHandle sheet = *tab.sheet();
    const std::string name = tab.name;
    ui::App& app = cx.app();

    // A cell still being typed is part of the sheet the user converts. A
    // value the cell refuses keeps its editor open, with the refusal shown,
    // and the sheet stays as it is.
    if (commit_open_cell_edit(sheet, app)) {
        cx.notify();
        return;
    }

    if (!sheet.read().data.dataset) {
        const datatable::SheetExtent extent = sheet.read().extent_info();
        if (extent.data_rows == 0 || extent.columns == 0) {
            notify(NotificationKind::Warning,
                   "Can't convert to Data View \u2014 this sheet is empty. Add some data (or import a file) and try "
                   "again.",
                   std::nullopt, cx);
            return;
        }
    }
    const bool leaving = sheet.read().is_data_view();
    // The sheet converts itself: what was typed over its data set and beside
    // it is folded in, and the sheet as it was stays one undo step away. Its
    // Data View snapshot lives as long as the data set does, its undo step
    // included, and goes with the sheet.
    datatable::ModeSwitchOptions options;
    options.name = name;
    options.lettered_columns = true;
    options.keep_layout = true;
    std::optional<std::string> failed;
    sheet.update(app, [&](DataTable& s, ui::Context<DataTable>&) { failed = s.switch_mode(options); });
    if (failed) {
        notify(leaving ? NotificationKind::Warning : NotificationKind::Error, *failed, std::nullopt, cx);
        return;
    }
    // The mode is saved with the project.
    project.dirty = true;

    if (leaving) {
        std::lock_guard<std::mutex> lock(query.query_conn->mutex);
        drop_sheet_view(*query.query_conn, sql.sheet_views, tab_id);
    }
    release_data_view_file(tab_id);
    sync_fx_bars(cx);
    rebuild_sheet_registries(false, cx);
    refresh_file_tree(cx);
    notify(NotificationKind::Success, fmt::format("'{}' is now in {} mode.", name, leaving ? "Spreadsheet" : "DataView"),
           std::nullopt, cx);
    cx.notify();
}

}  // namespace vantorix
