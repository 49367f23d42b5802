// Opening a file of the server section: its current content downloaded
// into a working copy under $TMPDIR/vantor-server/<doc_id>/<name>, which is
// then opened like any project; the document id, the sequence number the
// server reported for that content and the copy's path wait in
// `pending_server_doc` for the load of exactly that path, which attaches
// the document to the session.
//
// Both the id and the name come from the server, so each stands in the path
// only as one plain component; the folders are created owner-only and must
// be ours and not symbolic links, and the copy is never written through a
// link. Every failure reaches the user as one card.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/core/result.h"
#include "src/core/uuid.h"
#include "src/collab/server_listing.h"

namespace ui {
template <class T>
class Context;
}

namespace vantorix {

class VantorApp;

namespace collab_open {

// "x-base-seq" as a sequence number: an unsigned decimal that fits 64 bits,
// with an optional leading "+", every byte a tab or visible ASCII; 0 for
// anything else and for a missing header.
uint64_t parse_base_seq(std::optional<std::string_view> header);

// The copy's name: the listed name of the first file with that id, after
// its last "/" or "\"; "<doc_id>.vantor" for an id the listing lacks.
std::string local_file_name(const std::vector<ServerFile>& files, std::string_view doc_id);

// $TMPDIR (else /tmp) joined with "vantor-server".
std::filesystem::path copies_folder();

struct DownloadJob {
    std::string server;
    std::string url;
    std::string token;
    std::string doc_id;
    std::string file_name;
};

struct Downloaded {
    std::filesystem::path path;
    uint64_t base_seq = 0;
    // The renamed sheets' and Papers' ids ("x-sheet-ids", "x-paper-ids"):
    // the id of a name in the copy, then the id the server holds it under.
    std::vector<std::pair<Uuid, Uuid>> held_sheet_ids;
    std::vector<std::pair<Uuid, Uuid>> held_paper_ids;
};

// The pairs of an "x-sheet-ids" or "x-paper-ids" header; none for a
// missing one.
std::vector<std::pair<Uuid, Uuid>> parse_held_ids(std::optional<std::string_view> header);

// One GET of the blob with the token, no retry; the copy written. Errors:
// the HTTP client's text, "HTTP 404 Not Found", a name that is not one
// plain component, or the system's reason for a folder or file.
platform::Result<Downloaded> download_server_doc(const DownloadJob& job);

// Writes `bytes` as `file_name` in the document's folder under `root`,
// creating the folders 0700 (an existing one must be a folder of ours, not
// a link) and the file without following a link.
platform::Result<std::filesystem::path> write_server_copy(const std::filesystem::path& root, std::string_view doc_id,
                                                          std::string_view file_name, std::string_view bytes);

// "Failed to open server file: " and the reason.
std::string open_failure_card(std::string_view reason);

// What the window's session gives an open.
struct ServerAccess {
    std::string server;
    std::string token;
    std::vector<ServerFile> files;
};

// The project action's work for a signed-in window: the download in the
// background, then the copy opened with its record pending; a failure is
// one WARN line and one error card, and changes nothing else.
void open_server_file(VantorApp& app, const ServerAccess& access, std::string doc_id, ui::Context<VantorApp>& cx);

}  // namespace collab_open
}  // namespace vantorix
