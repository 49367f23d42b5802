// The project tree's rows and the parsers of their ids.
#include "src/panes/file_tree.h"

#include <charconv>
#include <map>
#include <set>

namespace vantorix {

namespace {

using widgets::TreeItem;

// The parts are taken by value and moved in, so a caller can hand over a finished subtree with
// std::move and nothing is copied. Rows start collapsed unless asked otherwise.
TreeItem item(std::string id, std::string label, std::vector<TreeItem> children = {}, bool expanded = false) {
    TreeItem t;
    t.id = std::move(id);
    t.label = std::move(label);
    t.children = std::move(children);
    t.expanded = expanded;
    return t;
}

// The prefix brings its own dash: "table-" and 3 give "table-3".
std::string numbered(std::string_view prefix, size_t n) { return std::string(prefix) + std::to_string(n); }

// A sheet row's column children: the data set's columns with their types,
// as many as there are both names and types.
std::vector<TreeItem> column_rows(const std::string& row_id, const datatable::Dataset& ds) {
    std::vector<TreeItem> out;
    // Without a source path or column types the sheet's row stays a leaf.
    if (!ds.source_path || ds.column_types.empty()) return out;
    const std::vector<std::string>& names = ds.lazy_source ? ds.lazy_source->header_names() : ds.column_names;
    // The loop indexes both lists with the same j, so the shorter one sets the limit: three names
    // and two types give two rows.
    const size_t n = std::min(names.size(), ds.column_types.size());
    for (size_t j = 0; j < n; ++j)
        out.push_back(item(row_id + "-col-" + std::to_string(j), names[j] + ": " + ds.column_types[j]));
    return out;
}

// "a/b/c" gives "a/b"; a path without a slash gives the empty string, which stands for the
// section's top level.
std::string parent_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// The folders of one section from the project's folder records and the
// folders the rows name; subfolders come before the rows of each level.
std::vector<TreeItem> folder_tree(FolderKind kind, const std::vector<FolderRecord>& records,
                                  std::vector<std::pair<std::string, TreeItem>> entries) {
    const bool papers = kind == FolderKind::Papers;
    std::set<std::string> paths;
    // Adds a path together with all its ancestors, so "a/b/c" also adds "a" and "a/b". The walk
    // below reaches a folder only through its parent, so a missing ancestor would hide everything
    // under it. The `at > 0` test keeps a leading slash from adding an empty path.
    auto insert = [&](const std::string& path) {
        if (path.empty()) return;
        for (size_t at = path.find('/'); at != std::string::npos; at = path.find('/', at + 1))
            if (at > 0) paths.insert(path.substr(0, at));
        paths.insert(path);
    };
    for (const FolderRecord& r : records)
        if (r.for_papers == papers) insert(r.name);
    // A folder that only a tab names, without a record of its own, still gets a row; otherwise
    // that tab's row would have no place to hang.
    for (const auto& e : entries) insert(e.first);
    std::map<std::string, std::vector<TreeItem>> groups;
    // Rows that share a folder keep the order in which they came in, which is tab order.
    for (auto& e : entries) groups[e.first].push_back(std::move(e.second));
    std::map<std::string, std::vector<std::string>> subfolders;
    // The set hands out its paths sorted and without duplicates, so siblings come out in byte
    // order however the records are ordered.
    for (const std::string& p : paths) subfolders[parent_of(p)].push_back(p);

    // Builds the rows directly under `at`, recursing into each subfolder. A lambda cannot name
    // itself, so it receives itself as `self`.
    auto level = [&](auto& self, const std::string& at) -> std::vector<TreeItem> {
        std::vector<TreeItem> out;
        if (auto sub = subfolders.find(at); sub != subfolders.end())
            for (const std::string& p : sub->second)
                if (p != at) out.push_back(item(folder_tree_item_id(papers, p), folder_shown_name(p), self(self, p), true));
        // Moving the rows out is fine because each folder has one parent and is visited once. At
        // the top level `at` is empty, which picks up the rows that belong to no folder.
        if (auto g = groups.find(at); g != groups.end())
            for (TreeItem& t : g->second) out.push_back(std::move(t));
        return out;
    };
    return level(level, std::string());
}

// Each id carries the positions leading to its row: column 3 of table 2 in database 0 of
// connection 1 is "warehouse-col-1-0-2-3". These are positions in the lists as they are now, so an
// id kept across a change of the lists may name another row.
std::vector<TreeItem> connection_rows(const std::vector<WarehouseConnection>& connections) {
    std::vector<TreeItem> out;
    for (size_t i = 0; i < connections.size(); ++i) {
        const WarehouseConnection& c = connections[i];
        const std::string n = std::to_string(i);
        std::vector<TreeItem> dbs;
        // A schema that is cached but holds no databases gets the same placeholder child as one
        // that was never loaded.
        if (!c.cached_schema || c.cached_schema->databases.empty()) {
            dbs.push_back(item("warehouse-conn-" + n + "-empty", kSchemaNotLoaded));
        } else {
            const auto& databases = c.cached_schema->databases;
            for (size_t j = 0; j < databases.size(); ++j) {
                const std::string nj = n + "-" + std::to_string(j);
                std::vector<TreeItem> tables;
                for (size_t k = 0; k < databases[j].tables.size(); ++k) {
                    const TableSchema& t = databases[j].tables[k];
                    const std::string njk = nj + "-" + std::to_string(k);
                    std::vector<TreeItem> columns;
                    columns.reserve(t.columns.size());
                    for (size_t l = 0; l < t.columns.size(); ++l)
                        columns.push_back(item("warehouse-col-" + njk + "-" + std::to_string(l),
                                               t.columns[l].name + ": " + t.columns[l].data_type));
                    // The label is qualified when the table has a schema, as in "sales.orders",
                    // and is the bare name otherwise.
                    tables.push_back(item("warehouse-table-" + njk, t.schema.empty() ? t.name : t.schema + "." + t.name,
                                          std::move(columns)));
                }
                dbs.push_back(item("warehouse-schema-" + nj, databases[j].name, std::move(tables)));
            }
        }
        out.push_back(item("warehouse-conn-" + n, c.name, std::move(dbs)));
    }
    return out;
}

// The server's folders and files as a tree.
struct ServerNode {
    // Keyed by one path component, so folders sort by name and paths with a common beginning share
    // nodes. Files stay in the order they are added, and two may have the same name.
    std::map<std::string, ServerNode> folders;
    std::vector<std::pair<std::string, std::string>> files;  // name, id
};

// Splits on "/" and drops empty pieces: "/a//b/" gives "a" and "b", and both "" and "/" give
// nothing.
std::vector<std::string> components(std::string_view path) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        if (end > start) out.emplace_back(path.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

// `path` is empty for the root and starts with "/" at each level below it, as in "/a/b"; the
// folder ids and the match with the pending item both rely on that form.
std::vector<TreeItem> server_rows(const ServerNode& node, const std::string& path,
                                  const std::optional<PendingServerItem>& pending) {
    std::vector<TreeItem> out;
    if (pending) {
        // The pending item's parent comes without the leading slash, so one is added before
        // comparing: "a/b" becomes "/a/b". An empty parent stays empty and matches the root.
        const std::string parent = pending->parent_path.empty() ? std::string() : "/" + pending->parent_path;
        // The row being named comes ahead of the folders and files of its level, with an empty
        // label.
        if (parent == path) out.push_back(item(pending->folder ? "collab-new-folder" : "collab-new-file", ""));
    }
    for (const auto& [name, sub] : node.folders) {
        const std::string p = path + "/" + name;
        out.push_back(item("collab-folder:" + p, name, server_rows(sub, p, pending)));
    }
    for (const auto& [name, id] : node.files) out.push_back(item("collab-file:" + id, name));
    return out;
}

TreeItem server_item(const ServerListing& listing, const std::optional<PendingServerItem>& pending) {
    ServerNode root;
    for (const std::string& folder : listing.folders) {
        ServerNode* at = &root;
        // operator[] creates the nodes that are missing and returns those already there, so a
        // repeated folder adds nothing and "a/b" creates "a" on the way.
        for (const std::string& c : components(folder)) at = &at->folders[c];
    }
    for (const ServerListing::File& f : listing.files) {
        std::vector<std::string> parts = components(f.path);
        // A path without a name has nowhere to show.
        if (parts.empty()) continue;
        ServerNode* at = &root;
        // All components but the last are folders: "a/b/c" goes through "a" and "b" and leaves "c"
        // as the file's name. Folders that the listing names only through a file are created here
        // too.
        for (size_t i = 0; i + 1 < parts.size(); ++i) at = &at->folders[parts[i]];
        at->files.emplace_back(parts.back(), f.id);
    }
    std::string label = listing.server_label;
    // Decided by the files alone, so a server with folders but no files carries this note as well.
    if (listing.files.empty()) label += " (no files)";
    return item("collab-server-root", std::move(label), server_rows(root, std::string(), pending));
}

// substr shortens its count to what is there, so a string shorter than the prefix simply compares
// unequal.
bool starts_with(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

}  // namespace

// The prefixes given out here must stay among those parse_tab_row_id accepts, or the row can no
// longer be traced back to its tab.
std::optional<std::string> tab_row_id(const Tab& tab, size_t i) {
    return std::visit(
        [&](const auto& k) -> std::optional<std::string> {
            using K = std::decay_t<decltype(k)>;
            if constexpr (std::is_same_v<K, tab_kind::Sheet>) {
                // A lazily read data set gives "dataview-", all else "table-". The number is the
                // same either way, so a sheet's id changes with its data while its position does
                // not.
                const auto& ds = k.table.read().data.dataset;
                return numbered(ds && ds->lazy_source ? "dataview-" : "table-", i);
            } else if constexpr (std::is_same_v<K, tab_kind::Editor>) {
                return numbered("editor-", i);
            } else if constexpr (std::is_same_v<K, tab_kind::Errors>) {
                return numbered("error-log-", i);
            } else if constexpr (std::is_same_v<K, tab_kind::Paper>) {
                return numbered("typst-", i);
            } else {
                return std::nullopt;
            }
        },
        tab.kind);
}

std::vector<TreeItem> build_file_tree_items(const VantorApp& app) {
    std::vector<std::pair<std::string, TreeItem>> sheets, papers;
    std::vector<TreeItem> sheets_extra, papers_extra;
    size_t i = 0;
    for (const Pane& pane : app.workspace.panes)
        for (const Tab& tab : pane.tabs) {
            // Counted before the tab is known to have a row, since parse_tab_row_id counts through
            // every tab in the panes. Counting only the visible ones would shift all later ids
            // onto the wrong tabs.
            const size_t index = i++;
            std::optional<std::string> id = tab_row_id(tab, index);
            if (!id) continue;
            auto folder = app.folders.tab_folders.find(tab.id);
            // A tab without a folder entry gets the empty path and shows at the top of its
            // section.
            std::string path = folder == app.folders.tab_folders.end() ? std::string() : folder->second;
            TreeItem row = item(*id, tab.name);
            if (const SheetHandle* sheet = tab.sheet())
                if (const auto& ds = sheet->read().data.dataset) row.children = column_rows(*id, *ds);
            (tab.paper() ? papers : sheets).emplace_back(std::move(path), std::move(row));
        }
    // k is the position in closed_tabs, and the skipped licence tabs use up a number too, so
    // "hidden-k" can index that list directly.
    for (size_t k = 0; k < app.workspace.closed_tabs.size(); ++k) {
        const Tab& tab = app.workspace.closed_tabs[k];
        if (std::holds_alternative<tab_kind::Licenses>(tab.kind)) continue;
        (tab.paper() ? papers_extra : sheets_extra).push_back(item(numbered("hidden-", k), tab.name));
    }
    // Closed tabs do not go through folder_tree: they follow the section's folders and open tabs,
    // whatever folder they were in.
    std::vector<TreeItem> sheet_rows = folder_tree(FolderKind::Sheets, app.folders.folders, std::move(sheets));
    for (TreeItem& t : sheets_extra) sheet_rows.push_back(std::move(t));
    std::vector<TreeItem> paper_rows = folder_tree(FolderKind::Papers, app.folders.folders, std::move(papers));
    for (TreeItem& t : papers_extra) paper_rows.push_back(std::move(t));

    std::vector<TreeItem> resources;
    const auto& records = app.project.kept.resources;
    for (size_t k = 0; k < records.size(); ++k) resources.push_back(item(numbered("resource-", k), records[k].name));

    std::vector<TreeItem> macros;
    const auto& functions = app.macros.discovered;
    for (size_t k = 0; k < functions.size(); ++k) {
        std::string label = functions[k].name + "(";
        // Parameters are joined by commas, so a function f with a and b reads "f(a, b)" and one
        // without parameters "f()".
        for (size_t p = 0; p < functions[k].params.size(); ++p) label += (p ? ", " : "") + functions[k].params[p];
        macros.push_back(item(numbered("macro-fn-", k), label + ")"));
    }

    std::vector<TreeItem> folders;
    folders.push_back(item("folder-sheets", "Sheets", std::move(sheet_rows)));
    folders.push_back(item("folder-papers", "Papers", std::move(paper_rows)));
    folders.push_back(item("folder-resources", "Resources", std::move(resources)));
    folders.push_back(item("folder-connections", "Connections", connection_rows(app.sql.connections)));
    folders.push_back(item("folder-macros", "Macros", std::move(macros)));
    std::vector<TreeItem> top;
    top.push_back(item("root", app.project.project_name, std::move(folders), true));
    // Both are needed: a listing without a session, or a session whose listing has not been filled
    // in, shows no server.
    if (app.collab_client.collab_session && app.file_tree.server_listing)
        top.push_back(server_item(*app.file_tree.server_listing, app.file_tree.pending_item));
    return top;
}

std::optional<uint64_t> parse_row_number(std::string_view text) {
    // Only one plus is dropped; in "++5" the second one fails the digit test below. Leading zeros
    // pass, so "007" is 7.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    for (char c : text)
        if (c < '0' || c > '9') return std::nullopt;
    uint64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // With only digits left, this catches overflow: 18446744073709551616 is one past the 64-bit
    // range and gives none.
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<std::pair<size_t, size_t>> parse_tab_row_id(const std::vector<Pane>& panes, std::string_view id) {
    // The last dash is the one that counts, since "error-log-4" has a dash in its prefix. It also
    // turns away column rows: "table-3-col-1" leaves "table-3-col", which is no known prefix.
    const size_t dash = id.rfind('-');
    if (dash == std::string_view::npos) return std::nullopt;
    const std::string_view prefix = id.substr(0, dash);
    if (prefix != "table" && prefix != "typst" && prefix != "editor" && prefix != "dataview" && prefix != "error-log")
        return std::nullopt;
    std::optional<uint64_t> n = parse_row_number(id.substr(dash + 1));
    if (!n) return std::nullopt;
    uint64_t i = *n;
    // Walks the panes, taking off each one's tab count. With panes of 2 and 3 tabs, index 3 is
    // past the first pane, becomes 1 and gives pane 1, tab 1. The subtraction cannot wrap, because
    // i is at least the count when it is reached.
    for (size_t p = 0; p < panes.size(); ++p) {
        if (i < panes[p].tabs.size()) return std::make_pair(p, static_cast<size_t>(i));
        i -= panes[p].tabs.size();
    }
    return std::nullopt;
}

std::optional<std::pair<FolderKind, std::string>> parse_folder_row_id(std::string_view id) {
    if (id.size() <= 4 || !starts_with(id, "tdir:")) return std::nullopt;
    const std::string_view rest = id.substr(5);
    // The length is tested first so that rest[1] exists; "tdir:s:" passes and gives an empty path.
    if (rest.size() < 2 || rest[1] != ':') return std::nullopt;
    FolderKind kind;
    if (rest[0] == 's') kind = FolderKind::Sheets;
    else if (rest[0] == 'p') kind = FolderKind::Papers;
    else return std::nullopt;
    // Everything after the second colon is the path as it stands, further colons included.
    return std::make_pair(kind, std::string(rest.substr(2)));
}

std::optional<size_t> parse_connection_row_id(std::string_view id) {
    constexpr std::string_view prefix = "warehouse-conn-";
    if (!starts_with(id, prefix)) return std::nullopt;
    std::optional<uint64_t> n = parse_row_number(id.substr(prefix.size()));
    if (!n) return std::nullopt;
    // The index is not compared with any connection list here, so a caller has to check its range
    // before using it.
    return static_cast<size_t>(*n);
}

std::string file_tree_row_icon(std::string_view id, bool expanded) {
    if (id == "root") return "icons/folder-tree.svg";
    // Ids that hold free text, such as folder paths and server file ids, are settled before the
    // substring tests further down, which could otherwise match inside that text.
    if (id == "folder-sheets" || id == "folder-papers" || id == "folder-macros" || id == "folder-resources" ||
        id == "folder-connections" || id == "collab-new-folder" || starts_with(id, "tdir:") ||
        starts_with(id, "collab-folder:"))
        return expanded ? "icons/folder-open.svg" : "icons/folder.svg";
    if (id == "collab-server-root") return "icons/database.svg";
    if (starts_with(id, "collab-file:")) return "icons/sheet.svg";
    if (starts_with(id, "typst-")) return "icons/book-text.svg";
    if (id.find("-conn-") != std::string_view::npos) return "icons/database.svg";
    if (id.find("-schema-") != std::string_view::npos) return "icons/folder-tree.svg";
    // Matches warehouse tables only: an open sheet's "table-3" has no dash before "table" and
    // falls through to the last line.
    if (id.find("-table-") != std::string_view::npos) return "icons/grid-2x2.svg";
    // Has to come before the "dataview-" test, or the columns of a data view, such as
    // "dataview-2-col-0", would get the database icon.
    if (id.find("-col-") != std::string_view::npos) return "";
    if (starts_with(id, "resource-")) return "icons/image.svg";
    if (starts_with(id, "dataview-")) return "icons/database.svg";
    if (starts_with(id, "macro-")) return "icons/code.svg";
    // What is left are "table-", "editor-", "error-log-" and "hidden-" rows and the server file
    // being named; a closed paper therefore shows the sheet icon too.
    return "icons/sheet.svg";
}

}  // namespace vantorix
