#include "src/collab/edit_journal.h"

#include <openssl/evp.h>

#include <cstdlib>
#include <system_error>

#include "collab-protocol/op_writers.h"
#include "platform/core/file_bytes.h"
#include "platform/core/log.h"
#include "platform/core/utf8.h"

namespace vantorix::collab_journal {

namespace fs = std::filesystem;

fs::path collab_home() {
    if (const char* home = std::getenv("HOME")) return fs::path(home);
    if (const char* profile = std::getenv("USERPROFILE")) return fs::path(profile);
    return fs::path(".");
}

bool is_single_component(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    return name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

std::string server_key(std::string_view server) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_Digest(server.data(), server.size(), digest, &size, EVP_sha256(), nullptr);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (unsigned i = 0; i < 8 && i < size; ++i) {
        out += kHex[digest[i] >> 4];
        out += kHex[digest[i] & 15];
    }
    return out;
}

std::optional<fs::path> journal_path(std::string_view server, std::string_view doc_id) {
    if (!is_single_component(doc_id)) return std::nullopt;
    return collab_home() / ".config" / "vantorix" / "collab-journal" / server_key(server) /
           (std::string(doc_id) + ".json");
}

std::string journal_text(std::span<const DocOp> ops) {
    std::string out;
    collab::JsonArrayWriter array(out);
    for (const DocOp& op : ops) op.serialize_json(array);
    array.close();
    return out;
}

Replay read_journal(const fs::path& path) {
    Replay replay;
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(path, ec))) return replay;
    auto bytes = platform::read_file_bytes(path);
    if (bytes && platform::utf8_valid(*bytes)) {
        auto ops = collab::read_op_journal(*bytes);
        if (ops) {
            replay.ops = std::move(*ops);
            return replay;
        }
    }
    // Kept for the user to look at; the next write would replace it.
    fs::path bad = path;
    bad += ".bad";
    fs::rename(path, bad, ec);
    if (ec) {
        VX_LOG_WARN("Vantorix::modal_connect", "collab: cannot set the unreadable journal {} aside: {}", path.string(),
                    ec.message());
        return replay;
    }
    replay.set_aside = std::move(bad);
    return replay;
}

std::string set_aside_card_text(const fs::path& bad) {
    return "Offline edits from your last session could not be read; the journal was kept as " + bad.string() + ".";
}

std::string merged_card_text(std::size_t n) {
    return "Merged " + std::to_string(n) + " offline edit(s) from your last session.";
}

}  // namespace vantorix::collab_journal
