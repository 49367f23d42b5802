/*
 * Creates, deletes and uploads files and folders on a collaboration server over HTTP, and prepares
 * the names and contents those requests need. A typed name becomes a checked path, a title becomes
 * an empty project, and the workers send the result. The workers share `send`, which fails only
 * when no HTTP status came back; judging the status is left to them. For an upload,
 * `upload_temp_path` provides a private place, and once the copy has been written there,
 * `upload_worker` reads, sends and removes it.
 */
#include "src/collab/server_files.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "src/collab/collab_tls.h"
#include "src/collab/modal_connect.h"
#include "src/collab/server_listing.h"
#include "platform/core/utf8.h"
#include "platform/core/uuid.h"
#include "platform/http/client.h"
#include "projectdef/xlsx/write.h"
#include "ui-components/text_helpers.h"

namespace vantorix {
namespace {

constexpr std::string_view kViewOnly = "you have view-only access on this server";

// The white space a typed name loses at both ends: ASCII's and Unicode's
// wider spaces (no-break, en, em, thin, hair, narrow no-break, ideographic ...).
constexpr std::string_view kSpaces[] = {" ", "\t", "\n", "\r", "\f", "\v", "\u0085", "\u00a0", "\u1680",
                                        "\u2000", "\u2001", "\u2002", "\u2003", "\u2004", "\u2005", "\u2006",
                                        "\u2007", "\u2008", "\u2009", "\u200a", "\u2028", "\u2029", "\u202f",
                                        "\u205f", "\u3000"};

// Passes repeat until one removes nothing, because taking off one kind of space can uncover a kind
// tried earlier. For a no-break space, a plain space and "x", the first pass removes the no-break
// space and the second the plain one. The result is a view into the caller's text.
std::string_view trimmed(std::string_view s) {
    for (bool again = true; again;) {
        again = false;
        for (std::string_view space : kSpaces) {
            while (s.starts_with(space)) s.remove_prefix(space.size()), again = true;
            while (s.ends_with(space)) s.remove_suffix(space.size()), again = true;
        }
    }
    return s;
}

std::string http_failure(long status) { return "server returned HTTP " + platform::http::status_text(static_cast<int>(status)); }

// One request with the session's two headers; the status, or the client's text.
platform::Result<long> send(const ServerRequest& at, std::string_view method, const std::string& route,
                            std::optional<std::string_view> body = std::nullopt) {
    // An error means that no client could be built or no reply arrived. A reply with 403 or 500
    // still counts as a result here, so callers must test the status with `success`. The reply's
    // body is dropped.
    auto built = collab_tls::http_client(at.server);
    if (!built) return platform::Err(built.message());
    auto reply = built->client->request(method, server_base_url(at.server) + route, bearer_headers(at.token, at.peer_id),
                                        body);
    if (!reply) return platform::Err(reply.message());
    return reply->status;
}

std::string path_query(const std::string& path) { return "?path=" + platform::http::percent_encode(path); }

bool success(long status) { return status >= 200 && status <= 299; }

}  // namespace

// The name is trimmed, then checked, then completed; the parent is joined on unchecked. A blank
// name gives neither path nor message, so the caller can tell "nothing typed" from a bad name.
// With parent "Team", a typed " Plan " as a File becomes "Team/Plan.vantor"; "Plan.vantor" gives
// the same path, without a second ending.
ServerEntryName server_entry_path(std::string_view parent, std::string_view typed, ServerEntryKind kind) {
    const std::string_view name = trimmed(typed);
    if (name.empty()) return {};
    if (name.find('/') != std::string_view::npos || name.find('\\') != std::string_view::npos)
        return {std::nullopt, "Names can't contain slashes."};
    // This also turns away a bare ".vantor", which would be a file without a name.
    if (name.front() == '.') return {std::nullopt, "Names can't start with a dot."};
    if (kind == ServerEntryKind::Folder && name.ends_with(".vantor"))
        return {std::nullopt, "Folder names can't end in .vantor."};
    std::string full(name);
    if (kind == ServerEntryKind::File && !full.ends_with(".vantor")) full += ".vantor";
    if (!parent.empty()) full = std::string(parent) + "/" + full;
    return {std::move(full), {}};
}

// Takes what follows the last slash and strips the seven-character ending as often as it occurs:
// "Team/Plan.vantor.vantor" gives "Plan".
std::string server_file_title(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    while (name.ends_with(".vantor")) name.remove_suffix(7);
    return std::string(name);
}

projectdef::Project new_server_file_project(std::string_view title) {
    projectdef::Project p;
    p.name = std::string(title);
    p.created_at = ui_components::today_utc();
    p.updated_at = p.created_at;
    p.active_sheet = 0;
    p.project_id = platform::random_uuid_v4();
    projectdef::ProjectSheet sheet;
    // Makes 26 names to match the 26 widths below; change both together.
    for (char c = 'A'; c <= 'Z'; ++c) sheet.column_names.emplace_back(1, c);
    sheet.col_widths.assign(26, 80.0f);
    p.sheets = {std::move(sheet)};
    p.tabs = {projectdef::TabMeta{"Sheet 1", projectdef::TabMetaKind::SheetTab, 0, false, ""}};
    return p;
}

// `stem` drops the last extension, so "Budget.xlsx" becomes "Budget.vantor". A project without a
// path, or with a name that isn't valid UTF-8, falls back to the fixed name.
std::string upload_remote_name(const std::optional<std::filesystem::path>& project_path) {
    if (project_path) {
        const std::string stem = project_path->stem().string();
        if (!stem.empty() && platform::utf8_valid(stem)) return stem + ".vantor";
    }
    return "Untitled.vantor";
}

// Calling this already creates the folder, so a path that is never handed to `upload_worker`
// leaves that folder behind. An unset or empty TMPDIR means /tmp.
std::filesystem::path upload_temp_path() {
    const char* tmp = std::getenv("TMPDIR");
    const std::filesystem::path base = tmp && *tmp ? std::filesystem::path(tmp) : std::filesystem::path("/tmp");
    const std::string name = "vantor-upload-" + platform::uuid_text(platform::random_uuid_v4()) + ".vantor";
    // The copy holds the project in the clear, even when its own file is
    // encrypted: it goes into a folder only we can enter (mkdtemp makes it
    // 0700). Without one the path names no folder, so the write fails.
    std::string folder = (base / "vantor-upload-XXXXXX").string();
    if (::mkdtemp(folder.data()) == nullptr) return base / "vantor-upload-unavailable" / name;
    return std::filesystem::path(folder) / name;
}

namespace {

// Removes the upload's copy and its private folder, however the upload ends.
struct UploadCopy {
    // A reference, not a copy: the path must outlive this object.
    const std::filesystem::path& path;
    ~UploadCopy() {
        std::error_code ignored;
        // The file goes first, since the folder can be removed only once it is empty. The
        // error_code overloads keep a failed removal from throwing out of the destructor.
        std::filesystem::remove(path, ignored);
        // The prefix test spares the parent of a copy that wasn't put into a folder of its own.
        if (path.parent_path().filename().string().rfind("vantor-upload-", 0) == 0)
            std::filesystem::remove(path.parent_path(), ignored);  // only when empty
    }
};

}  // namespace

platform::Result<void> create_folder_worker(const ServerRequest& at, const std::string& path) {
    auto status = send(at, "POST", "/folders/create" + path_query(path), std::string_view());
    if (!status) return platform::Err(status.message());
    if (success(*status)) return platform::Ok();
    switch (*status) {
        case 400: return platform::Err("the server rejected the folder name");
        case 403: return platform::Err(std::string(kViewOnly));
        case 404:
            return platform::Err(
                "the server is running an older version without folder support \u2014 update and restart it");
        case 409: return platform::Err("a folder or file with this name already exists");
        default: return platform::Err(http_failure(*status));
    }
}

// `title` ends up inside the new project while `path` names the file on the server; keeping the
// two in step is up to the caller.
platform::Result<void> create_file_worker(const ServerRequest& at, const std::string& title, const std::string& path) {
    auto bytes = projectdef::xlsx_write(new_server_file_project(title), std::nullopt);
    if (!bytes) return platform::Err(bytes.message());
    auto status = send(at, "POST", "/files/create" + path_query(path), *bytes);
    if (!status) return platform::Err(status.message());
    if (success(*status)) return platform::Ok();
    if (*status == 403) return platform::Err(std::string(kViewOnly));
    if (*status == 409) return platform::Err("a file with this name already exists on the server");
    return platform::Err(http_failure(*status));
}

platform::Result<void> delete_folder_worker(const ServerRequest& at, const std::string& path) {
    auto status = send(at, "DELETE", "/folders" + path_query(path));
    if (!status) return platform::Err(status.message());
    if (success(*status)) return platform::Ok();
    if (*status == 403) return platform::Err(std::string(kViewOnly));
    if (*status == 404)
        return platform::Err(
            "the folder no longer exists on the server (or the server is running an older version without folder "
            "support)");
    return platform::Err(http_failure(*status));
}

// Gives no reason: a request that never got through and a refusal by the server both come back as
// false.
bool delete_file_worker(const ServerRequest& at, const std::string& doc_id) {
    auto status = send(at, "DELETE", "/files/" + doc_id);
    return status && success(*status);
}

platform::Result<void> upload_worker(const ServerRequest& at, const std::filesystem::path& temp_path,
                                     const std::string& name) {
    // Declared before the first return, so the copy is removed on failure as well as on success; a
    // retry needs a newly written copy.
    const UploadCopy copy{temp_path};
    std::ifstream in(temp_path, std::ios::binary);
    if (!in) return platform::Err(std::strerror(errno));
    std::stringstream read;
    read << in.rdbuf();
    if (in.bad()) return platform::Err(std::strerror(errno));
    in.close();
    const std::string bytes = read.str();
    // The server reads no more than this; a bigger project would only be
    // refused after it was sent whole.
    if (bytes.size() > kServerBodyLimit) return platform::Err(std::string(kUploadTooLarge));
    auto status = send(at, "POST", "/files/create" + path_query(name), bytes);
    if (!status) return platform::Err(status.message());
    if (success(*status)) return platform::Ok();
    switch (*status) {
        case 403: return platform::Err(std::string(kViewOnly));
        case 409: return platform::Err("A file with this name (or the same document id) already exists on the server.");
        // Same text as the size check before sending, so the user reads one message whichever side
        // refuses the project.
        case 413: return platform::Err(std::string(kUploadTooLarge));
        default: return platform::Err(http_failure(*status));
    }
}

}  // namespace vantorix
