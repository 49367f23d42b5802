#include "src/collab/edit_journal.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <mutex>
#include <system_error>

#include "collab-protocol/op_writers.h"
#include "platform/core/atomic_write.h"
#include "platform/core/file_bytes.h"
#include "platform/core/log.h"
#include "platform/core/utf8.h"
#include "platform/json/reader.h"

namespace vantorix::collab_journal {

namespace fs = std::filesystem;

// How many names an unreadable journal may be set aside under.
constexpr int kSetAsideNames = 1000;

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

namespace {

// `text` without a character its end cuts into: a lead byte of two to four
// bytes followed by fewer continuation bytes than it needs.
std::string_view without_cut_character(std::string_view text) {
    for (std::size_t back = 1; back <= 3 && back <= text.size(); ++back) {
        const auto b = static_cast<unsigned char>(text[text.size() - back]);
        if ((b & 0xC0) == 0x80) continue;  // a continuation byte
        const std::size_t needs = b >= 0xF0 && b <= 0xF4   ? 4
                                  : b >= 0xE0 && b <= 0xEF ? 3
                                  : b >= 0xC2 && b <= 0xDF ? 2
                                                           : 0;
        if (needs > back) text.remove_suffix(back);
        break;
    }
    return text;
}

// A journal whose text stops before its list closes: the operations that
// stand whole before the end, in order, possibly none. Nothing when the
// text is not the beginning of a journal: another value, an element that
// does not read as an operation, a bad separator, or a list that closes.
std::optional<std::vector<DocOp>> read_cut_journal(std::string_view text) {
    json::TextReader in(text);
    if (in.peek() != '[') return std::nullopt;
    if (!in.begin_array()) return std::nullopt;
    std::vector<DocOp> ops;
    for (;;) {
        if (!in.peek()) return ops;
        const std::size_t start = in.offset();
        if (auto skipped = in.skip_value(); !skipped) {
            // Ran out of text inside the element: the cut.
            if (skipped.error().reason.starts_with("EOF while parsing") || in.offset() >= text.size()) return ops;
            return std::nullopt;
        }
        json::TextReader element(text.substr(start, in.offset() - start));
        auto op = DocOp::deserialize(element);
        if (!op || !element.finish()) return std::nullopt;
        ops.push_back(std::move(*op));
        const auto next = in.peek();
        if (!next) return ops;
        if (*next != ',') return std::nullopt;
        in.bump();
    }
}

}  // namespace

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
    // A write cut short (a full disk, a crash, a copy taken midway) leaves
    // the beginning of the list, maybe inside a character: the operations
    // that stand whole are the user's first edits, in order, and go to the
    // server; the file is set aside all the same.
    if (bytes) {
        const std::string_view text = without_cut_character(*bytes);
        if (platform::utf8_valid(text))
            if (auto ops = read_cut_journal(text)) {
                replay.ops = std::move(*ops);
                replay.cut = true;
            }
    }
    // Kept for the user to look at; the next write would replace it. A
    // journal set aside before keeps its name: this one takes the first of
    // "<name>.bad", "<name>.bad.2", ... that nothing holds, moved by a hard
    // link so that a file appearing meanwhile is not replaced either.
    fs::path bad;
    bool moved = false;
    for (int n = 1; n <= kSetAsideNames && !moved; ++n) {
        bad = path;
        bad += n == 1 ? std::string(".bad") : ".bad." + std::to_string(n);
        ec.clear();
        fs::create_hard_link(path, bad, ec);
        if (!ec) {
            moved = true;
            fs::remove(path, ec);
            if (ec)
                VX_LOG_WARN("Vantorix::modal_connect", "collab: the unreadable journal {} is also kept as {}: {}",
                            path.string(), bad.string(), ec.message());
            ec.clear();
        } else if (ec != std::errc::file_exists) {
            // A file system without hard links: renamed when the name is free.
            std::error_code seen;
            if (fs::exists(fs::symlink_status(bad, seen))) continue;
            ec.clear();
            fs::rename(path, bad, ec);
            moved = !ec;
            if (ec) break;
        }
    }
    if (!moved && !ec) ec = std::make_error_code(std::errc::file_exists);
    if (!moved) {
        VX_LOG_WARN("Vantorix::modal_connect", "collab: cannot set the unreadable journal {} aside: {}", path.string(),
                    ec.message());
        // Left in place, it would be read again at the next open: what it
        // held would go out twice.
        replay.ops.clear();
        replay.cut = false;
        return replay;
    }
    replay.set_aside = std::move(bad);
    return replay;
}

namespace {

struct Owner {
    std::uint64_t id = 0;
    bool running = true;
    std::vector<DocOp> ops;
};

// Every journal path a writer of this process has claimed, with its owners
// in the order they came; one lock over the lists and the file writes.
struct Book {
    std::mutex mutex;
    std::uint64_t next_owner = 0;
    std::map<fs::path, std::vector<Owner>> files;

    std::uint64_t add(const fs::path& path, std::vector<DocOp> ops) {
        const std::uint64_t id = ++next_owner;
        files[path].push_back(Owner{id, true, std::move(ops)});
        return id;
    }
    // The lists of ended owners, in order, taken out of the book.
    std::vector<DocOp> take_left(const fs::path& path) {
        std::vector<DocOp> out;
        auto it = files.find(path);
        if (it == files.end()) return out;
        std::vector<Owner> kept;
        for (Owner& o : it->second) {
            if (o.running) {
                kept.push_back(std::move(o));
                continue;
            }
            for (DocOp& op : o.ops) out.push_back(std::move(op));
        }
        it->second = std::move(kept);
        return out;
    }
    bool any_running(const fs::path& path) const {
        auto it = files.find(path);
        if (it == files.end()) return false;
        for (const Owner& o : it->second)
            if (o.running) return true;
        return false;
    }
};

Book& book() {
    static Book* const b = new Book();  // outlives every sender thread
    return *b;
}

}  // namespace

Claim claim_journal(const fs::path& path) {
    Book& b = book();
    std::lock_guard lock(b.mutex);
    Claim claim;
    if (b.any_running(path)) {
        claim.replay.ops = b.take_left(path);
    } else {
        // The ended owners' lists are what the file holds.
        (void)b.take_left(path);
        claim.replay = read_journal(path);
    }
    claim.owner = b.add(path, claim.replay.ops);
    return claim;
}

std::uint64_t join_journal(const fs::path& path, std::vector<DocOp> ops) {
    Book& b = book();
    std::lock_guard lock(b.mutex);
    (void)b.take_left(path);
    return b.add(path, std::move(ops));
}

std::optional<std::string> write_journal_list(const fs::path& path, std::uint64_t owner, std::vector<DocOp> ops) {
    Book& b = book();
    std::lock_guard lock(b.mutex);
    std::vector<Owner>& owners = b.files[path];
    bool found = false;
    for (Owner& o : owners)
        if (o.id == owner) {
            o.ops = std::move(ops);
            found = true;
        }
    if (!found) owners.push_back(Owner{owner, true, std::move(ops)});
    std::vector<DocOp> all;
    for (const Owner& o : owners) all.insert(all.end(), o.ops.begin(), o.ops.end());
    if (all.empty()) {
        std::error_code ec;
        fs::remove(path, ec);
        return std::nullopt;
    }
    if (auto w = platform::write_file_atomic(path, journal_text(all), 0600); !w) return w.message();
    return std::nullopt;
}

void leave_journal(const fs::path& path, std::uint64_t owner) {
    Book& b = book();
    std::lock_guard lock(b.mutex);
    auto it = b.files.find(path);
    if (it == b.files.end()) return;
    std::vector<Owner>& owners = it->second;
    for (auto o = owners.begin(); o != owners.end(); ++o)
        if (o->id == owner) {
            if (o->ops.empty()) owners.erase(o);
            else o->running = false;
            break;
        }
    if (owners.empty()) b.files.erase(it);
}

std::size_t left_count(const fs::path& path) {
    Book& b = book();
    std::lock_guard lock(b.mutex);
    auto it = b.files.find(path);
    if (it == b.files.end()) return 0;
    std::size_t n = 0;
    for (const Owner& o : it->second)
        if (!o.running) n += o.ops.size();
    return n;
}

std::string left_card_text(std::size_t n) {
    return "Offline edits: " + std::to_string(n) +
           " edit(s) made in a window you closed have not reached the server; they are sent the next time you "
           "open this document.";
}

std::string set_aside_card_text(const fs::path& bad, bool cut) {
    if (cut)
        return "Offline edits from your last session were cut off; those before the cut were merged, and the journal "
               "was kept as " +
               bad.string() + ".";
    return "Offline edits from your last session could not be read; the journal was kept as " + bad.string() + ".";
}

std::string merged_card_text(std::size_t n) {
    return "Merged " + std::to_string(n) + " offline edit(s) from your last session.";
}

}  // namespace vantorix::collab_journal
