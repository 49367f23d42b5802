/*
 * Downloads a server document into a working copy and opens that copy as a project.
 * open_server_file gathers all the download needs into a DownloadJob, runs download_server_doc in
 * the background and comes back to the window with the result. The download checks the names,
 * fetches the blob, reads the sequence number and the held ids from the reply's headers and leaves
 * the file to write_server_copy. The window's project is touched only after all of that succeeded:
 * first the pending record is stored, then the path is opened.
 */
#include "src/collab/server_open.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "collab-protocol/message_fields.h"
#include "platform/core/log.h"
#include "platform/http/client.h"
#include "src/app/app_state.h"
#include "src/collab/collab_tls.h"
#include "src/collab/edit_journal.h"

namespace vantorix::collab_open {

namespace fs = std::filesystem;

namespace {

constexpr const char* kServerOpenLog = "Vantorix::modal_connect";

std::string os_reason(int err) { return std::strerror(err); }

// One level of the copies' folders: created owner-only, or already there as
// a folder of ours that is no link.
platform::Result<void> own_folder(const fs::path& dir) {
    // Creating first and looking only on EEXIST leaves no gap between a check and the creation.
    // mkdir makes a single level, so the parent has to exist: write_server_copy calls this for the
    // root before the document's folder.
    if (::mkdir(dir.c_str(), 0700) == 0) return platform::Ok();
    const int err = errno;
    if (err != EEXIST) return platform::Err("cannot create " + dir.string() + ": " + os_reason(err));
    struct stat st{};
    // lstat describes a link itself; stat would follow it and report the kind and owner of its
    // target, and the link test below could never match.
    if (::lstat(dir.c_str(), &st) != 0) return platform::Err("cannot look at " + dir.string() + ": " + os_reason(errno));
    if (S_ISLNK(st.st_mode)) return platform::Err(dir.string() + " is a symbolic link");
    if (!S_ISDIR(st.st_mode)) return platform::Err(dir.string() + " is not a folder");
    if (st.st_uid != ::getuid()) return platform::Err(dir.string() + " belongs to another user");
    return platform::Ok();
}

}  // namespace

uint64_t parse_base_seq(std::optional<std::string_view> header) {
    if (!header) return 0;
    std::string_view v = *header;
    for (const char c : v) {
        const auto u = static_cast<unsigned char>(c);
        if (u != '\t' && (u < 0x20 || u > 0x7e)) return 0;
    }
    // One sign at most is dropped: "+12" gives 12, while "+" leaves nothing and "++12" stops at
    // the second sign, so both give 0.
    if (!v.empty() && v.front() == '+') v.remove_prefix(1);
    if (v.empty()) return 0;
    uint64_t n = 0;
    for (const char c : v) {
        if (c < '0' || c > '9') return 0;
        const uint64_t d = static_cast<uint64_t>(c - '0');
        // Tests before multiplying, as the unsigned product would wrap silently. With n at
        // 1844674407370955161 a next digit 5 still passes and gives the 64-bit maximum; for a 6
        // the bound falls to 1844674407370955160 and the value is refused.
        if (n > (std::numeric_limits<uint64_t>::max() - d) / 10) return 0;
        n = n * 10 + d;
    }
    return n;
}

std::vector<std::pair<Uuid, Uuid>> parse_held_ids(std::optional<std::string_view> header) {
    std::vector<std::pair<Uuid, Uuid>> out;
    if (!header) return out;
    for (const auto& [named, held] : collab::read_held_ids(*header)) out.emplace_back(named.bytes, held.bytes);
    return out;
}

std::string local_file_name(const std::vector<ServerFile>& files, std::string_view doc_id) {
    for (const ServerFile& f : files) {
        if (f.doc_id != doc_id) continue;
        // Either slash ends a folder part, so "a/b\c.vantor" gives "c.vantor"; a name that ends in
        // a slash gives an empty string.
        const auto cut = f.name.find_last_of("/\\");
        return cut == std::string::npos ? f.name : f.name.substr(cut + 1);
    }
    return std::string(doc_id) + ".vantor";
}

fs::path copies_folder() {
    const char* tmp = std::getenv("TMPDIR");
    return fs::path(tmp && *tmp ? tmp : "/tmp") / "vantor-server";
}

platform::Result<fs::path> write_server_copy(const fs::path& root, std::string_view doc_id, std::string_view file_name,
                                             std::string_view bytes) {
    // Both names are checked before any folder is made, so a refused name leaves nothing on disk.
    if (!collab_journal::is_single_component(doc_id))
        return platform::Err("the server's document id \"" + std::string(doc_id) + "\" is not a plain file name");
    if (!collab_journal::is_single_component(file_name))
        return platform::Err("the server's file name \"" + std::string(file_name) + "\" is not a plain file name");
    if (auto r = own_folder(root); !r) return platform::Err(r.message());
    const fs::path dir = root / std::string(doc_id);
    if (auto r = own_folder(dir); !r) return platform::Err(r.message());
    const fs::path path = dir / std::string(file_name);
    // O_NOFOLLOW covers only the last component of the path; the two folders above it are covered
    // by own_folder. O_TRUNC replaces an earlier copy of the same document and name, and the mode
    // 0600 applies only when the file is created here.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return platform::Err("cannot write " + path.string() + ": " + os_reason(errno));
    size_t done = 0;
    while (done < bytes.size()) {
        // write may take fewer bytes than offered, so `done` moves on by what it took and the rest
        // is offered again. A call interrupted by a signal is simply repeated.
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // Saved first because close may overwrite errno.
            const int err = errno;
            ::close(fd);
            return platform::Err("cannot write " + path.string() + ": " + os_reason(err));
        }
        done += static_cast<size_t>(n);
    }
    // Some file systems report a failed write only at close, so its result decides too whether the
    // copy counts as written.
    if (::close(fd) != 0) return platform::Err("cannot write " + path.string() + ": " + os_reason(errno));
    return path;
}

platform::Result<Downloaded> download_server_doc(const DownloadJob& job) {
    // A name that cannot stand in the path is refused before anything is
    // fetched or written.
    for (std::string_view part : {std::string_view(job.doc_id), std::string_view(job.file_name)})
        if (!collab_journal::is_single_component(part))
            return platform::Err("the server's name \"" + std::string(part) + "\" is not a plain file name");
    auto built = collab_tls::http_client(job.server);
    if (!built) return platform::Err(built.message());
    auto reply = built->client->get(job.url, {"Authorization: Bearer " + job.token});
    if (!reply) return platform::Err(reply.message());
    const int status = static_cast<int>(reply->status);
    if (status < 200 || status > 299) return platform::Err("HTTP " + platform::http::status_text(status));
    Downloaded out;
    out.base_seq = parse_base_seq(reply->header("x-base-seq"));
    out.held_sheet_ids = parse_held_ids(reply->header(collab::kHeldSheetIdsHeader));
    out.held_paper_ids = parse_held_ids(reply->header(collab::kHeldPaperIdsHeader));
    auto written = write_server_copy(copies_folder(), job.doc_id, job.file_name, reply->body);
    if (!written) return platform::Err(written.message());
    out.path = std::move(*written);
    return out;
}

std::string open_failure_card(std::string_view reason) { return "Failed to open server file: " + std::string(reason); }

void open_server_file(VantorApp& app, const ServerAccess& access, std::string doc_id, ui::Context<VantorApp>& cx) {
    const std::string base =
        access.server.rfind("https://", 0) == 0 ? access.server : "http://" + access.server;
    DownloadJob job{access.server, base + "/files/" + doc_id + "/blob", access.token, doc_id,
                    local_file_name(access.files, doc_id)};
    VX_LOG_INFO(kServerOpenLog, "collab: opening server doc {}", doc_id);
    (void)app;
    auto download = cx.background().spawn([job = std::move(job)] { return download_server_doc(job); });
    cx.spawn([download = std::move(download), doc_id = std::move(doc_id)](WeakApp self,
                                                                         ui::App& ui_app) mutable -> ui::Task<void> {
        platform::Result<Downloaded> done = co_await std::move(download);
        // Logged outside the update, so the line does not depend on the window still being there.
        if (!done) VX_LOG_WARN(kServerOpenLog, "collab: failed to open server doc: {}", done.message());
        self.update(ui_app, [&](VantorApp& s, ui::Context<VantorApp>& scx) {
            if (!done) {
                s.notify(NotificationKind::Error, open_failure_card(done.message()), std::nullopt, scx);
                return;
            }
            // Stored before the open below, because the load of this path looks for the record.
            // The id lists are moved out, but the path is copied since the open still needs it.
            s.project.pending_server_doc =
                PendingServerDoc{doc_id, done->base_seq, done->path, std::move(done->held_sheet_ids),
                                 std::move(done->held_paper_ids)};
            s.open_project_at_path(done->path, std::nullopt, scx);
        });
    }).detach();
}

}  // namespace vantorix::collab_open
