// Reading and writing the token store, and the lookups over its table.
#include "collab-server/token_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <system_error>

#include <fmt/format.h>

#include "platform/core/atomic_write.h"
#include "platform/core/text_file.h"
#include "platform/core/uuid.h"
#include "platform/json/reader.h"
#include "platform/json/record.h"
#include "platform/json/writer.h"

namespace collab {

namespace {

// The role names accepted when the store is read. tokens_json writes role_name(), so the two must
// agree or a saved store will not load again.
constexpr std::array<std::string_view, 3> kRoleNames = {"viewer", "editor", "host"};

}  // namespace

// How the token store reads an identity. Kept to this file (static, found
// by argument lookup) so that no other reader of identities clashes with it.
static std::span<const std::string_view> json_variants(const Role*) { return kRoleNames; }

// All three fields are required when reading. tokens_json writes the same three keys by hand, so a
// field added here must be added there too.
static const json::RecordDesc& json_record(const Identity*) {
    static constexpr json::FieldDesc fields[] = {
        json::field<&Identity::user_id>("user_id", json::Presence::Required),
        json::field<&Identity::display_name>("display_name", json::Presence::Required),
        json::field<&Identity::role>("role", json::Presence::Required),
    };
    static constexpr json::RecordDesc desc{"Identity", fields};
    return desc;
}

namespace {

std::string path_text(const std::filesystem::path& path) { return path.string(); }

// Reads an object whose keys are tokens and whose values are identities. Entries collect in a
// local table that is moved to out only after the closing step succeeds, so a failure leaves out
// untouched.
json::ParseResult<void> read_identity_map(json::Source& in, IdentityMap& out) {
    if (auto r = in.begin_map("a map"); !r) return r;
    IdentityMap table;
    // The loop runs in a lambda so that its result, good or bad, passes through in.end below,
    // whichever step it stopped at.
    auto visited = [&]() -> json::ParseResult<void> {
        while (true) {
            auto key = in.next_key();
            if (!key) return key.error();
            if (!*key) return {};
            std::string token(**key);
            if (auto r = in.enter_member(); !r) return r;
            Identity identity;
            if (auto r = json::read_into(in, identity); !r) return r;
            // A token that appears twice in the file keeps its last identity.
            table.insert_or_assign(std::move(token), std::move(identity));
        }
    }();
    if (auto r = in.end(json::Source::Form::Object, std::move(visited)); !r) return r;
    out = std::move(table);
    return {};
}

std::string tokens_json(const IdentityMap& identities) {
    std::string text;
    json::Writer w(text, 2);
    w.begin_object();
    for (const auto& [token, identity] : identities) {
        w.key(token);
        w.begin_object();
        w.key("user_id");
        w.string(identity.user_id);
        w.key("display_name");
        w.string(identity.display_name);
        w.key("role");
        w.string(role_name(identity.role));
        w.end_object();
    }
    w.end_object();
    return text;
}

// Writes each byte as two lowercase digits, high half first: 0xA7 becomes "a7", so 16 bytes give
// 32 characters.
std::string hex32(const platform::UuidBytes& id) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(32);
    for (uint8_t b : id) {
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 15]);
    }
    return out;
}

}  // namespace

platform::Result<IdentityMap> parse_identities(const std::filesystem::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return platform::Err(fmt::format("{}: {}", path_text(path), platform::os_error_text(errno)));
    const unsigned mode = st.st_mode & 0777;
    // Any permission bit for group or others refuses the file before it is read: 0640 & 077 is
    // 040, so it fails and is reported as mode 640, while 0600 and 0400 pass.
    if ((mode & 077) != 0)
        return platform::Err(fmt::format("tokens file {} is group/world-accessible (mode {:o}); run `chmod 600`",
                                         path_text(path), mode));
    auto text = platform::read_text_file(path);
    if (!text) return platform::Err(fmt::format("{}: {}", path_text(path), text.error().message));
    json::TextReader reader(*text);
    json::TextSource source(reader);
    IdentityMap table;
    if (auto r = read_identity_map(source, table); !r) return platform::Err(r.error().message);
    if (auto r = reader.finish(); !r) return platform::Err(r.error().message);
    return table;
}

platform::Result<void> save_tokens(const std::filesystem::path& path, const IdentityMap& identities) {
    if (path.has_parent_path()) {
        // A failure here is not reported on its own; if the folder really is missing, opening the
        // temporary file below fails and gives the reason.
        std::error_code ignored;
        std::filesystem::create_directories(path.parent_path(), ignored);
    }
    const std::string text = tokens_json(identities);
    auto fail = [&](int err) {
        return platform::Err(fmt::format("{}: {}", path_text(path), platform::os_error_text(err)));
    };
    // The table goes to a new owner-only file next to the store, which then
    // replaces it: a write that fails half way (a full disk) leaves the old
    // store whole, and no moment shows the tokens to others.
    const std::filesystem::path target = platform::atomic_write_target(path);
    std::filesystem::path folder = target.parent_path();
    if (folder.empty()) folder = ".";
    // The process id keeps names of different processes apart, and the counter those of concurrent
    // saves within one process, as in ".tokens.json.4242-0.tmp".
    static std::atomic<unsigned> counter{0};
    std::filesystem::path temp;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        temp = folder / fmt::format(".{}.{}-{}.tmp", target.filename().string(), ::getpid(), counter++);
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        // Only a name already taken, perhaps by a leftover file, is worth another attempt with the
        // next counter value; any other error would simply repeat. O_EXCL ensures an existing file
        // is never opened and overwritten.
        if (fd < 0 && errno != EEXIST) return fail(errno);
    }
    if (fd < 0) return fail(EEXIST);
    // Takes the error number as an argument because close and unlink may change errno before the
    // message is built.
    auto abandon = [&](int err) {
        ::close(fd);
        ::unlink(temp.c_str());
        return fail(err);
    };
    // The umask can remove bits from the mode given to open, so the exact mode is set again here.
    if (::fchmod(fd, 0600) != 0) return abandon(errno);
    size_t written = 0;
    // write may accept only part of the data, so the loop continues from the count so far; an
    // interrupting signal is not an error.
    while (written < text.size()) {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            return abandon(errno);
        }
        written += static_cast<size_t>(n);
    }
    // The data must reach the disk before the rename; otherwise a crash could leave the store's
    // name on an incomplete file.
    if (::fsync(fd) != 0) return abandon(errno);
    // Does not go through abandon, which would close the same descriptor a second time.
    if (::close(fd) != 0) {
        const int err = errno;
        ::unlink(temp.c_str());
        return fail(err);
    }
    // The temporary file is in the target's own folder, so this stays within one file system,
    // where rename replaces the old store in a single step.
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        const int err = errno;
        ::unlink(temp.c_str());
        return fail(err);
    }
    return platform::Ok();
}

// Returns a pointer into identities, or null when nothing matches; it is valid only while that
// entry stays in the map. The loop has no early exit, so a match does not shorten the search.
const Identity* identity_for_token(const IdentityMap& identities, std::string_view token) {
    const Identity* found = nullptr;
    for (const auto& [stored, identity] : identities) {
        const size_t n = std::max(stored.size(), token.size());
        // The length difference and every byte difference fold into one
        // accumulator; no branch depends on where the texts differ.
        size_t diff = stored.size() ^ token.size();
        // Past its end the shorter text counts as zero bytes. The length difference in diff is
        // therefore essential: without it "ab" would equal "ab" followed by a zero byte.
        for (size_t i = 0; i < n; ++i) {
            const unsigned char a = i < stored.size() ? static_cast<unsigned char>(stored[i]) : 0;
            const unsigned char b = i < token.size() ? static_cast<unsigned char>(token[i]) : 0;
            diff |= static_cast<size_t>(a ^ b);
        }
        // Tokens are unique keys, so at most one entry takes this branch.
        const bool match = diff == 0;
        found = match ? &identity : found;
    }
    return found;
}

// Returns copies, so the result does not depend on the map afterwards. Equal names keep the map's
// order, and comparison is by byte, so "Zoe" sorts before "adam".
std::vector<std::pair<std::string, Identity>> identities_by_display_name(const IdentityMap& identities) {
    std::vector<std::pair<std::string, Identity>> pairs(identities.begin(), identities.end());
    std::stable_sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) {
        // std::string compares as unsigned bytes (char_traits<char>::lt).
        return a.second.display_name < b.second.display_name;
    });
    return pairs;
}

// Two version 4 UUIDs give 64 hex digits. Each has 6 fixed bits, leaving 122 random ones, or 244
// in total.
std::string new_bearer_token() { return hex32(platform::random_uuid_v4()) + hex32(platform::random_uuid_v4()); }

// Builds the table in memory only; the caller must pass it to save_tokens for the new token to
// outlast the process. The token exists only as the map key.
IdentityMap first_run_identities() {
    IdentityMap table;
    table.emplace(new_bearer_token(), Identity{platform::uuid_text(platform::random_uuid_v4()), "admin", Role::Editor});
    return table;
}

// Accepts only tabs and printable ASCII, then requires the exact prefix, case and single space
// included: "bearer x" gives null, and a second space would become part of the token.
const Identity* identity_for_authorization(const IdentityMap& identities, std::string_view value) {
    for (char c : value) {
        const auto b = static_cast<unsigned char>(c);
        if (b != '\t' && (b < 32 || b > 126)) return nullptr;
    }
    constexpr std::string_view kScheme = "Bearer ";
    if (!value.starts_with(kScheme)) return nullptr;
    return identity_for_token(identities, value.substr(kScheme.size()));
}

}  // namespace collab
