// The project's resources: adding files (from memory or from a path),
// renaming, deleting, their names and types, and handing the list to the
// Papers, the tree and the session after every change.
#include "src/project/app_resources.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>

#include <fmt/format.h>

#include "platform/core/log.h"
#include "platform/core/utf8.h"
#include "src/app/app_state.h"
#include "typst-doc/ide/paper_language.h"

namespace vantorix {

// The fold to lower case works on a copy and touches only A to Z, so the lookup does not depend on
// the locale: "PNG" finds "image/png". The keys of kTypes must stay lower case, or the exact
// comparison would miss them.
std::string resource_mime_type(std::string_view extension) {
    std::string ext(extension);
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    static constexpr std::pair<std::string_view, std::string_view> kTypes[] = {
        {"md", "text/markdown"},   {"png", "image/png"},         {"jpg", "image/jpeg"},     {"jpeg", "image/jpeg"},
        {"gif", "image/gif"},      {"webp", "image/webp"},       {"svg", "image/svg+xml"},  {"bmp", "image/bmp"},
        {"tif", "image/tiff"},     {"tiff", "image/tiff"},       {"ico", "image/x-icon"},   {"pdf", "application/pdf"},
        {"txt", "text/plain"},     {"htm", "text/html"},         {"html", "text/html"},     {"xml", "text/xml"},
        {"yml", "application/yaml"}, {"yaml", "application/yaml"}, {"toml", "application/toml"}, {"ttf", "font/ttf"},
        {"otf", "font/otf"},       {"woff", "font/woff"},        {"woff2", "font/woff2"},
    };
    for (const auto& [e, type] : kTypes)
        if (ext == e) return std::string(type);
    return "";
}

// A leading dot counts here, unlike in project_path_extension: ".png" gives "png". "a.tar.gz"
// gives "gz", and "a." gives "" just as a name without a dot does.
std::string resource_extension(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    return dot == std::string_view::npos ? std::string() : std::string(name.substr(dot + 1));
}

// Only a whole name of "." or ".." is refused. "../a" becomes "..-a" and is kept, since without
// its slash it is a single path component.
std::optional<std::string> sanitize_resource_name(std::string_view name) {
    std::string out(name);
    for (char& c : out)
        if (c == '/') c = '-';
    // Such a name would be the folder itself or its parent in the package
    // and in a Paper's path.
    if (out.empty() || out == "." || out == "..") return std::nullopt;
    return out;
}

// `except` is an index into `records`, not a name: a rename passes its own record so that it does
// not collide with itself. Names are compared byte for byte, so "a.png" and "A.png" can stand side
// by side.
std::string unique_resource_name(const std::string& name, const std::vector<projectdef::ResourceRecord>& records,
                                 std::optional<std::size_t> except) {
    auto taken = [&](const std::string& candidate) {
        for (std::size_t i = 0; i < records.size(); ++i)
            if ((!except || *except != i) && records[i].name == candidate) return true;
        return false;
    };
    if (!taken(name)) return name;
    std::string stem = name, suffix;
    const std::size_t dot = name.rfind('.');
    // The number goes before the last dot, so a taken "plot.png" becomes "plot 2.png" and keeps
    // its type. A dot at the start opens no suffix: ".env" becomes ".env 2".
    if (dot != std::string::npos && dot != 0) {
        stem = name.substr(0, dot);
        suffix = name.substr(dot);
    }
    // The loop ends because the list is finite, so some number is free. An existing number is not
    // parsed: a taken "plot 2.png" is tried next as "plot 2 2.png".
    for (std::uint64_t n = 2;; ++n) {
        std::string candidate = fmt::format("{} {}{}", stem, n, suffix);
        if (!taken(candidate)) return candidate;
    }
}

namespace {

// False while a peer's change is being applied. add_resource asks this only for its warning; the
// send_doc_op calls here are made without asking.
bool session_gate_open(const VantorApp& app) {
    return !app.collab.applying_remote && app.collab.in_session && app.collab.document_id.has_value();
}

}  // namespace

// Returns the name the record really got, which can differ from the one asked for: an unusable
// name falls back to "resource", and a taken one gets a number. Callers that refer to the resource
// later need the returned name.
std::string VantorApp::add_resource(const std::string& name, std::string bytes, ui::Context<VantorApp>& cx) {
    auto& records = project.kept.resources;
    const std::string clean = sanitize_resource_name(name).value_or("resource");
    const std::string final_name = unique_resource_name(clean, records);
    projectdef::ResourceRecord record;
    record.name = final_name;
    record.mime = resource_mime_type(resource_extension(final_name));
    // The size has to be read before the next statement moves the bytes away.
    record.size = bytes.size();
    record.bytes = std::make_shared<const std::string>(std::move(bytes));
    const std::string path = record.typst_path();
    // The limit itself still syncs: exactly 3145728 bytes are sent, one more is not. Above it the
    // record is still added locally, and the warning appears only when a session is open.
    if (record.size > kResourceLiveSyncLimit) {
        if (session_gate_open(*this))
            notify(NotificationKind::Warning,
                   fmt::format("{} is too large to sync live \u2014 peers will receive it when they next open the document",
                               final_name),
                   std::nullopt, cx);
    } else {
        // Sent before the push_back below, which moves the record and would leave its type and
        // bytes empty here.
        send_doc_op(doc_op::ResourceSet{final_name, record.mime, *record.bytes});
    }
    const std::uint64_t size = record.size;
    records.push_back(std::move(record));
    // The size in the warning is a whole-number division: 30000000 bytes show as 28 MB. `size` and
    // `path` were copied out earlier because the record has been moved by now.
    if (size <= kResourceLargeFileNotice)
        notify(NotificationKind::Success, fmt::format("Added {} to Resources \u2014 reference it as {}", final_name, path),
               std::nullopt, cx);
    else
        notify(NotificationKind::Warning,
               fmt::format("Added {} to Resources ({} MB \u2014 embedded in the project file)", final_name,
                           size / 1048576),
               std::nullopt, cx);
    propagate_resource_change(cx);
    return final_name;
}

// False means only that the name cannot be used. An index past the end or an unchanged name
// returns true without sending an operation or marking the project dirty.
bool VantorApp::rename_resource(std::size_t index, const std::string& name, ui::Context<VantorApp>& cx) {
    const std::optional<std::string> clean = sanitize_resource_name(name);
    if (!clean) return false;
    auto& records = project.kept.resources;
    if (index >= records.size() || *clean == records[index].name) return true;
    const std::string final_name = unique_resource_name(*clean, records, index);
    // The operation identifies the record by its old name, so it must be built before the next
    // line overwrites that name.
    send_doc_op(doc_op::ResourceRename{records[index].name, final_name});
    records[index].name = final_name;
    // The type follows the new extension, not the content: renaming "a.png" to "a.txt" makes it
    // "text/plain", and an unknown extension leaves it empty.
    records[index].mime = resource_mime_type(resource_extension(final_name));
    propagate_resource_change(cx);
    return true;
}

// The menu is closed first, even for an index that is no longer in the list; that case still needs
// the redraw request. A successful erase moves each later resource down by one, so indices held
// elsewhere go stale.
void VantorApp::delete_resource(std::size_t index, ui::Context<VantorApp>& cx) {
    file_tree.resource_menu.reset();
    auto& records = project.kept.resources;
    if (index >= records.size()) {
        cx.notify();
        return;
    }
    // A copy, because the erase destroys the record that owns the name, and both the operation and
    // the message need it afterwards.
    const std::string name = records[index].name;
    records.erase(records.begin() + static_cast<std::ptrdiff_t>(index));
    send_doc_op(doc_op::ResourceRemove{name});
    notify(NotificationKind::Info, "Deleted resource " + name, std::nullopt, cx);
    propagate_resource_change(cx);
}

// Consumers are held weakly, so this list does not keep a closed one alive. Expired entries are
// dropped on each broadcast, and the lock keeps a state alive while it receives the files.
void VantorApp::broadcast_resource_files() {
    const auto files = resource_files();
    std::erase_if(papers.resource_consumers, [](const std::weak_ptr<typst_doc::ide::PaperLspState>& w) { return w.expired(); });
    for (const std::weak_ptr<typst_doc::ide::PaperLspState>& weak : papers.resource_consumers)
        if (auto state = weak.lock()) state->set_files(files);
}

void VantorApp::refresh_open_papers(ui::Context<VantorApp>& cx) {
    for (const Pane& pane : workspace.panes)
        for (const Tab& tab : pane.tabs)
            if (const ui::Entity<TypstTab>* paper = tab.paper()) schedule_paper_refresh(*paper, cx);
}

void VantorApp::propagate_resource_change(ui::Context<VantorApp>& cx) {
    broadcast_resource_files();
    // dirty_since is set only on the change from clean to dirty, so it marks the start of the
    // unsaved stretch; further edits do not push it forward.
    if (!project.dirty) {
        project.dirty = true;
        project.dirty_since = cx.app().dispatcher().now();
        cx.notify();
    }
    refresh_file_tree(cx);
    refresh_open_papers(cx);
    cx.notify();
}

// The file is read on a background task, and the list is changed only in the continuation, through
// add_resource. A failed read becomes an error notification and adds nothing.
void VantorApp::add_resource_from_path(const std::filesystem::path& path, ui::Context<VantorApp>& cx) {
    struct Read {
        std::string bytes;
        std::string error;
        bool ok = false;
    };
    // Shared by the worker and the continuation. The worker writes it, and the continuation reads
    // it only after awaiting the job, so it needs no lock.
    auto read = std::make_shared<Read>();
    auto job = std::make_shared<ui::Task<void>>(cx.background().spawn([read, path] {
        std::error_code ec;
        // Checked first because opening a directory as a stream can succeed on POSIX and fail only
        // on reading. A missing path is not a directory and falls through to the open below, which
        // reports it.
        if (std::filesystem::is_directory(path, ec)) {
            read->error = std::strerror(EISDIR);
            return;
        }
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            read->error = std::strerror(errno ? errno : ENOENT);
            return;
        }
        read->bytes.assign(std::istreambuf_iterator<char>(in), {});
        if (in.bad()) {
            read->error = std::strerror(EIO);
            return;
        }
        read->ok = true;
    }));
    cx.spawn([read, job, path](WeakApp self, ui::App& app) -> ui::Task<void> {
          co_await std::move(*job);
          self.update(app, [&](VantorApp& s, ui::Context<VantorApp>& scx) {
              if (!read->ok) {
                  s.notify(NotificationKind::Error, fmt::format("Could not read {}: {}", path.string(), read->error),
                           std::nullopt, scx);
                  return;
              }
              std::string name = path.filename().string();
              // File names on POSIX are plain bytes and need not be UTF-8. The fallback has no
              // extension, so such a resource gets an empty type.
              if (name.empty() || name == "." || name == ".." || !platform::utf8_valid(name)) name = "resource";
              s.add_resource(name, std::move(read->bytes), scx);
          });
      }).detach();
}

}  // namespace vantorix
