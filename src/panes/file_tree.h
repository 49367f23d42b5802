// The project tree's rows: built from the window's state as a whole on every
// rebuild, with ids that name what each row stands for, and the parsers that
// turn a row id back into a tab or a folder. The panel that draws them and
// what presses, drags and drops on rows do are render_file_tree.h.
//
// Ids: "root" (the project) holds "folder-sheets", "folder-papers",
// "folder-resources", "folder-connections" and "folder-macros". Tabs are
// numbered over all panes in pane and tab order (i), also the tabs without
// a row (the macros editor, the licence notices): "table-i" or "dataview-i"
// (with "<row>-col-j" per data-set column), "editor-i", "error-log-i",
// "typst-i". Project folders are "tdir:s:<path>" / "tdir:p:<path>"; closed
// tabs "hidden-k", resources "resource-k", macro functions "macro-fn-k".
// Connections: "warehouse-conn-i" (or its "-empty" placeholder),
// "warehouse-schema-i-j", "warehouse-table-i-j-k", "warehouse-col-i-j-k-l".
// A shared document's server: "collab-server-root", "collab-folder:/a/b",
// "collab-file:<file id>", and "collab-new-folder" / "collab-new-file" for
// the item being named.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/widgets/tree.h"
#include "src/app/app_state.h"

namespace vantorix {

// The label of a connection without a cached schema.
inline constexpr const char* kSchemaNotLoaded = "(schema not loaded \u2014 pick this connection in the SQL bar)";

// The top-level items: the project, then the collaboration server while the
// window takes part in a shared document. Reads only.
std::vector<widgets::TreeItem> build_file_tree_items(const VantorApp& app);

// The row id of a tab at window-wide index `i`; none for the tabs without a
// row (the macros editor, the licence notices).
std::optional<std::string> tab_row_id(const Tab& tab, size_t i);

// An optional "+" and at least one digit, nothing else, within 64 bits.
std::optional<uint64_t> parse_row_number(std::string_view text);

// A tab row's id ("table-", "dataview-", "editor-", "error-log-" or "typst-"
// and a window-wide tab index) as (pane, index); none for any other id and
// for an index past the last tab.
std::optional<std::pair<size_t, size_t>> parse_tab_row_id(const std::vector<Pane>& panes, std::string_view id);

// "tdir:s:<path>" or "tdir:p:<path>" as its section and path (maybe empty).
// The sections' own rows ("folder-sheets", "folder-papers") are not parsed
// here.
std::optional<std::pair<FolderKind, std::string>> parse_folder_row_id(std::string_view id);

// "warehouse-conn-<i>" exactly: the connection row's index (its placeholder
// and the schema rows below it give none).
std::optional<size_t> parse_connection_row_id(std::string_view id);

// The icon asset of a row (empty: none). Folders, the root and the server's
// rows are told by their ids first, so a folder named "x-conn-y" still
// shows a folder.
std::string file_tree_row_icon(std::string_view id, bool expanded);

}  // namespace vantorix
