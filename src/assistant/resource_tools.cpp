/*
 * Answers requests to list, add, rename and delete the resources kept in the project. The records
 * are read here directly, but changes go through the app's own methods, followed by a notify.
 * Requests refer to a resource by name, which is turned into a list index just before use, because
 * an index holds only until the list changes. The error replies are returned before notify is
 * called.
 */
#include "src/assistant/resource_tools.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "platform/core/utf8.h"
#include "projectdef/metadata/text_forms.h"
#include "src/app/app_state.h"

namespace vantorix {

namespace {

using R = mcp::BridgeRequest;
using mcp::ReplyResult;
using platform::Err;

// Refers to the live project list, not a copy, so elements taken from it should be fetched again
// after a change.
const std::vector<projectdef::ResourceRecord>& records(const VantorApp& app) { return app.project.kept.resources; }

// Names are compared exactly, case included, and the first match wins.
std::optional<size_t> resource_index(const VantorApp& app, const std::string& name) {
    const auto& list = records(app);
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].name == name) return i;
    return std::nullopt;
}

platform::Result<std::string> read_whole_file(const std::string& path) {
    // A folder opens as a stream that reads as empty: it is no file.
    std::error_code ec;
    // The error_code form does not throw. A missing path counts as no folder here and is reported
    // by the failed open below.
    if (std::filesystem::is_directory(path, ec)) return Err(std::strerror(EISDIR));
    std::ifstream in(path, std::ios::binary);
    if (!in) return Err(std::strerror(errno));
    std::ostringstream s;
    // An empty file inserts no characters, which sets the fail state of `s`; its text is still the
    // right, empty content, so that state must not be read as an error.
    s << in.rdbuf();
    if (in.bad()) return Err(std::strerror(errno));
    return s.str();
}

}  // namespace

ReplyResult run_sheet_tool(VantorApp& app, R::ResourceList&, ui::Context<VantorApp>&) {
    json::Array entries;
    for (const projectdef::ResourceRecord& r : records(app))
        entries.emplace_back(json::Object{{"name", r.name},
                                          {"folder", r.folder},
                                          {"size", r.size},
                                          {"mime", r.mime},
                                          {"typst_path", r.typst_path()}});
    return json::Value(json::Object{{"resources", std::move(entries)}});
}

ReplyResult run_sheet_tool(VantorApp& app, R::ResourceAdd& k, ui::Context<VantorApp>& cx) {
    std::string bytes, name;
    if (k.path) {
        auto read = read_whole_file(*k.path);
        if (!read) return Err("Cannot read " + *k.path + ": " + read.message());
        bytes = std::move(*read);
        const std::string own = std::filesystem::path(*k.path).filename().string();
        // An explicit name comes first, then the file's own: "/data/logo.png" gives "logo.png". A
        // file name that is not valid UTF-8 could not stand in the JSON reply, so "resource"
        // replaces it.
        name = k.name.value_or(!own.empty() && platform::utf8_valid(own) ? own : "resource");
    } else if (k.content) {
        auto decoded = projectdef::base64_decode(*k.content);
        if (!decoded) return Err("Invalid base64: " + decoded.message());
        if (!k.name) return Err("`name` is required with `content`");
        bytes = std::move(*decoded);
        name = *k.name;
    } else {
        return Err("Provide exactly one of `path` or `content`");
    }
    // Taken before the bytes are moved into the app, after which `bytes` no longer tells the size.
    const uint64_t size = bytes.size();
    // The lookup and the reply use the name the app returns, not the one asked for, so the caller
    // learns what to pass to later requests.
    const std::string stored = app.add_resource(name, std::move(bytes), cx);
    std::string typst_path;
    if (auto at = resource_index(app, stored)) typst_path = records(app)[*at].typst_path();
    cx.notify();
    return json::Value(json::Object{{"name", stored}, {"size", size}, {"typst_path", typst_path}});
}

ReplyResult run_sheet_tool(VantorApp& app, R::ResourceRename& k, ui::Context<VantorApp>& cx) {
    auto at = resource_index(app, k.from);
    if (!at) return Err("No resource named " + k.from);
    // A blank name, "." or ".." would be the folder itself or its parent in
    // a Paper's path: the rename refuses it, which is told, not taken for
    // success under the old name.
    if (!app.rename_resource(*at, k.to, cx)) return Err("resource_rename: '" + k.to + "' cannot name a resource");
    // Read after the rename, so the reply carries the name and path the record now has, not the
    // requested text.
    const projectdef::ResourceRecord& r = records(app).at(*at);
    cx.notify();
    return json::Value(json::Object{{"name", r.name}, {"typst_path", r.typst_path()}});
}

ReplyResult run_sheet_tool(VantorApp& app, R::ResourceDelete& k, ui::Context<VantorApp>& cx) {
    auto at = resource_index(app, k.name);
    if (!at) return Err("No resource named " + k.name);
    app.delete_resource(*at, cx);
    cx.notify();
    // The record is gone by now, so the reply repeats the name from the request.
    return json::Value(json::Object{{"deleted", k.name}});
}

}  // namespace vantorix
