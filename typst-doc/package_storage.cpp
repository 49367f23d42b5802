// Package folders, the registry download and the archive unpacking.
#include "typst-doc/package_storage.h"

#include "typst-doc/paper_world.h"

#include <curl/curl.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <pwd.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace typst_doc {

namespace fs = std::filesystem;
using platform::Err;

// The numbers are printed without leading zeros, so a reference written as 01.2.3 names the folder
// 1.2.3.
std::string PackageRef::version() const {
    return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
}

std::string PackageRef::text() const { return "@" + ns + "/" + name + ":" + version(); }

namespace {

// Compares ASCII ranges directly, so the answer does not depend on the locale. Dots and slashes
// are excluded, which keeps a namespace or name read with it to one path component.
bool name_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

// Reads a decimal u32 at `i`; none without digits or on overflow.
std::optional<uint32_t> read_number(std::string_view text, size_t& i) {
    const size_t start = i;
    uint64_t value = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        // The limit is tested after each digit, so the value stays far below what 64 bits hold
        // however many digits follow.
        value = value * 10 + static_cast<uint64_t>(text[i] - '0');
        if (value > UINT32_MAX) return std::nullopt;
        ++i;
    }
    // On success the index is left on the first character after the digits, where the caller
    // expects a dot or the end of the reference.
    if (i == start) return std::nullopt;
    return static_cast<uint32_t>(value);
}

// An unset, empty or relative value counts as none, and package_options_from_environment then
// falls back to the home folder.
std::optional<fs::path> env_folder(const char* name) {
    const char* value = std::getenv(name);
    if (!value || !*value || value[0] != '/') return std::nullopt;
    return fs::path(value);
}

// HOME wins over the user database, which is asked only when the variable is unset or empty.
std::optional<fs::path> home_folder() {
    if (const char* home = std::getenv("HOME"); home && *home) return fs::path(home);
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir && *pw->pw_dir) return fs::path(pw->pw_dir);
    return std::nullopt;
}

// stat follows symbolic links, so a linked package folder counts as present and a dangling link as
// absent. Any other failure of stat also reads as absent.
bool exists_follow(const fs::path& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

}  // namespace

// Scans the raw text without parsing Typst, so references in comments and strings are found too.
// For "@preview/cetz:0.2.2" it yields the namespace preview, the name cetz, the numbers 0, 2 and
// 2, and the offset of the at sign. Repeated references are returned each time they occur.
std::vector<FoundPackage> find_package_refs(std::string_view text) {
    std::vector<FoundPackage> out;
    // The search resumes just after the previous at sign, not where parsing gave up, so in
    // "@a@b/c:1.0.0" the second at sign still gets its chance.
    for (size_t at = text.find('@'); at != std::string_view::npos; at = text.find('@', at + 1)) {
        size_t i = at + 1;
        const size_t ns_start = i;
        while (i < text.size() && name_char(text[i])) ++i;
        if (i == ns_start || i >= text.size() || text[i] != '/') continue;
        const std::string_view ns = text.substr(ns_start, i - ns_start);
        const size_t name_start = ++i;
        while (i < text.size() && name_char(text[i])) ++i;
        if (i == name_start || i >= text.size() || text[i] != ':') continue;
        const std::string_view name = text.substr(name_start, i - name_start);
        ++i;
        const auto major = read_number(text, i);
        if (!major || i >= text.size() || text[i] != '.') continue;
        ++i;
        const auto minor = read_number(text, i);
        if (!minor || i >= text.size() || text[i] != '.') continue;
        ++i;
        const auto patch = read_number(text, i);
        if (!patch) continue;
        out.push_back({PackageRef{std::string(ns), std::string(name), *major, *minor, *patch}, at});
    }
    return out;
}

std::optional<fs::path> PackageStorageOptions::local_folder() const {
    if (!data_home) return std::nullopt;
    return *data_home / "typst" / "packages";
}

std::optional<fs::path> PackageStorageOptions::cache_folder() const {
    if (!cache_home) return std::nullopt;
    return *cache_home / "typst" / "packages";
}

// Without a home folder and without the XDG variables both options stay empty. Packages are then
// neither looked up nor downloaded, and prepare answers that the package was not found.
PackageStorageOptions package_options_from_environment() {
    PackageStorageOptions options;
    const std::optional<fs::path> home = home_folder();
    options.data_home = env_folder("XDG_DATA_HOME");
    if (!options.data_home && home) options.data_home = *home / ".local" / "share";
    options.cache_home = env_folder("XDG_CACHE_HOME");
    if (!options.cache_home && home) options.cache_home = *home / ".cache";
    return options;
}

const PaperPackageStorage& default_package_storage() {
    // Built on the first call and kept for the life of the process, so later changes to the
    // environment have no effect. The language guarantees that concurrent first calls construct it
    // once.
    static const PaperPackageStorage storage(package_options_from_environment());
    return storage;
}

PaperPackageStorage::PaperPackageStorage(PackageStorageOptions options) : options_(std::move(options)) {}

namespace {

// Shared by the two curl callbacks during one transfer. The flag lets registry_fetch tell an abort
// over size from other write failures.
struct FetchState {
    std::string body;
    bool too_large = false;
};

size_t on_body(char* data, size_t size, size_t count, void* user) {
    auto* state = static_cast<FetchState*>(user);
    const size_t n = size * count;
    // Tested before appending, so the body never grows past the limit; a body of exactly
    // kMaxArchiveBytes is still accepted.
    if (state->body.size() + n > kMaxArchiveBytes) {
        state->too_large = true;
        return 0;  // aborts the transfer
    }
    state->body.append(data, n);
    return n;
}

// The announced length: reserved, up to kMaxReserve, before the body comes.
size_t on_header(char* data, size_t size, size_t count, void* user) {
    auto* state = static_cast<FetchState*>(user);
    const size_t n = size * count;
    std::string_view line(data, n);
    static constexpr std::string_view kName = "content-length:";
    if (line.size() > kName.size()) {
        // Header names are case-insensitive, so the line is lowered character by character against
        // the lower-case name.
        bool match = true;
        for (size_t i = 0; i < kName.size() && match; ++i)
            match = std::tolower(static_cast<unsigned char>(line[i])) == kName[i];
        if (match) {
            line.remove_prefix(kName.size());
            while (!line.empty() && (line.front() == ' ' || line.front() == '+')) line.remove_prefix(1);
            uint64_t length = 0;
            size_t i = 0;
            // Reading stops once the number reaches kMaxArchiveBytes, so a very long run of digits
            // ends early. The value only sizes the reservation; the real limit is kept in on_body.
            for (; i < line.size() && line[i] >= '0' && line[i] <= '9' && length < kMaxArchiveBytes; ++i)
                length = length * 10 + static_cast<uint64_t>(line[i] - '0');
            if (i > 0) state->body.reserve(static_cast<size_t>(std::min(length, kMaxReserve)));
        }
    }
    // curl takes any other count as a failure and aborts, so lines that are not of interest must
    // be reported as consumed too.
    return n;
}

}  // namespace

platform::Result<std::string> registry_fetch(const std::string& url, const PackageStorageOptions& options) {
    // Global setup must happen once before any handle is made, even when several threads fetch
    // their first package together.
    static std::once_flag curl_init;
    std::call_once(curl_init, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    CURL* curl = curl_easy_init();
    if (!curl) return Err("GET " + url + ": cannot create an HTTP client");
    FetchState state;
    char error[CURL_ERROR_SIZE] = {0};
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &state);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &state);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    // Keeps curl from using signals for its timeouts, which would be unsuitable in a process with
    // several threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, static_cast<long>(options.connect_timeout.count()));
    // A stall: under one byte a second for the whole stall limit.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>(options.stall_limit.count()));
    // Refuses a transfer whose announced length is too large before its body is read. A response
    // that announces no length is stopped by on_body instead.
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(kMaxArchiveBytes));
    const CURLcode rc = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(curl);
    // Comes before the general check because an abort by on_body reaches this point as an ordinary
    // write error.
    if (state.too_large || rc == CURLE_FILESIZE_EXCEEDED) return Err("package archive too large");
    if (rc != CURLE_OK) return Err("GET " + url + ": " + (error[0] ? error : curl_easy_strerror(rc)));
    // curl reports success for a completed transfer even when the server answers 404, so the
    // status needs its own test; otherwise the error page would be unpacked as an archive.
    if (status >= 400) return Err("GET " + url + ": HTTP status " + std::to_string(status));
    return std::move(state.body);
}

namespace {

// Tar numbers are octal text padded with spaces, zeros or NULs. Spaces are skipped, and a NUL or
// any other character ends the number: "0000644" gives 420, and a blank field gives 0.
uint64_t octal_field(const char* field, size_t size) {
    uint64_t value = 0;
    for (size_t i = 0; i < size && field[i]; ++i) {
        if (field[i] == ' ') continue;
        if (field[i] < '0' || field[i] > '7') break;
        value = value * 8 + static_cast<uint64_t>(field[i] - '0');
    }
    return value;
}

// A tar field filled to its last byte has no terminating NUL, so the length is bounded by the
// field size.
std::string cstr_field(const char* field, size_t size) { return std::string(field, strnlen(field, size)); }

// A relative path of plain components, or none: absolute paths and ".."
// anywhere are refused, not resolved.
std::optional<fs::path> safe_path(std::string_view name) {
    if (name.empty() || name.front() == '/') return std::nullopt;
    // The added slashes let one search catch the component at the start, in the middle or at the
    // end: "a/.." becomes "/a/../". A name such as "a..b" does not match.
    if (("/" + std::string(name) + "/").find("/../") != std::string::npos) return std::nullopt;
    const std::optional<std::string> path = virtual_path(name);
    if (!path) return std::nullopt;
    return fs::path(*path);
}

platform::Result<std::string> gunzip(std::string_view data) {
    z_stream z{};
    // Adding 16 to the window bits makes zlib expect a gzip header and trailer instead of its own
    // format.
    if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) return Err("cannot start the gzip decoder");
    std::string out;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    char buffer[1 << 16];
    int rc = Z_OK;
    // Each round decodes up to 64 KiB. The loop ends with the first gzip member, and bytes after
    // it are ignored.
    while (rc != Z_STREAM_END) {
        z.next_out = reinterpret_cast<Bytef*>(buffer);
        z.avail_out = sizeof buffer;
        rc = inflate(&z, Z_NO_FLUSH);
        // Input that is empty, or that runs out exactly when the buffer was full, ends here:
        // inflate can make no progress and returns Z_BUF_ERROR.
        if (rc != Z_OK && rc != Z_STREAM_END) {
            const std::string why = z.msg ? z.msg : "invalid gzip data";
            inflateEnd(&z);
            return Err(why);
        }
        out.append(buffer, sizeof buffer - z.avail_out);
        // Bounds the unpacked size, since a small archive can expand enormously. The test follows
        // each append, so the excess is at most one buffer.
        if (out.size() > 4 * kMaxArchiveBytes) {
            inflateEnd(&z);
            return Err("package archive too large");
        }
        // All input is used and the buffer still has room, so the decoder is waiting for bytes
        // that will not come.
        if (rc == Z_OK && z.avail_in == 0 && z.avail_out != 0) {
            inflateEnd(&z);
            return Err("unexpected end of gzip data");
        }
    }
    inflateEnd(&z);
    return out;
}

// A file left incomplete by an error is not removed here; prepare discards the whole temporary
// folder.
platform::Result<void> write_file(const fs::path& path, std::string_view bytes, uint64_t mode) {
    std::error_code ec;
    // An archive need not list a folder before the files in it, so the parents are made for each
    // file.
    fs::create_directories(path.parent_path(), ec);
    if (ec) return Err(path.string() + ": " + ec.message());
    // Any execute bit gives 0755 and anything else 0644, before the umask: 0700 becomes 0755 and
    // 0600 becomes 0644. A later entry of the same name replaces the earlier content, and a
    // symbolic link as the last component makes the open fail.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC,
                          (mode & 0111) ? 0755 : 0644);
    if (fd < 0) return Err(path.string() + ": " + std::strerror(errno));
    size_t off = 0;
    while (off < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + off, bytes.size() - off);
        if (n < 0) {
            if (errno == EINTR) continue;
            // The message is taken before close, which may change errno.
            const std::string why = std::strerror(errno);
            ::close(fd);
            return Err(path.string() + ": " + why);
        }
        // write may take fewer bytes than asked, so the loop goes on from where it stopped.
        off += static_cast<size_t>(n);
    }
    // Some file systems report a failed write only on close.
    if (::close(fd) != 0) return Err(path.string() + ": " + std::strerror(errno));
    return {};
}

}  // namespace

// Walks the archive in 512-byte blocks, a header followed by its padded data. Entries written
// before an error stay in the folder, so the caller has to discard it on failure.
platform::Result<void> unpack_tar_gz(std::string_view archive, const fs::path& folder) {
    platform::Result<std::string> tar = gunzip(archive);
    if (!tar) return tar.error();
    const std::string& t = *tar;
    // Carries a name from a long-name or pax entry to the entry that follows it.
    std::optional<std::string> long_name;
    size_t at = 0;
    while (at + 512 <= t.size()) {
        const char* h = t.data() + at;
        bool zero = true;
        for (int i = 0; i < 512 && zero; ++i) zero = h[i] == 0;
        if (zero) break;
        uint64_t checksum = 0;
        // The checksum covers the header with its own 8 bytes, 148 to 155, counted as spaces.
        for (int i = 0; i < 512; ++i) checksum += (i >= 148 && i < 156) ? ' ' : static_cast<unsigned char>(h[i]);
        if (checksum != octal_field(h + 148, 8)) return Err("invalid tar header");
        const uint64_t size = octal_field(h + 124, 12);
        const char type = h[156];
        const size_t data_at = at + 512;
        // The loop condition guarantees that data_at is within the text, so the subtraction cannot
        // wrap, whereas adding a huge size to data_at could.
        if (size > t.size() - data_at) return Err("truncated tar entry");
        const std::string_view data(t.data() + data_at, size);
        // Moves on before the entry is examined, so each continue below lands on the next header.
        // Data is padded to whole blocks: 513 bytes take up 1024.
        at = data_at + (size + 511) / 512 * 512;

        std::string name = cstr_field(h, 100);
        if (std::memcmp(h + 257, "ustar", 5) == 0) {
            const std::string prefix = cstr_field(h + 345, 155);
            if (!prefix.empty()) name = prefix + "/" + name;
        }
        if (type == 'L') {  // GNU long name of the next entry
            long_name = std::string(data.substr(0, strnlen(data.data(), data.size())));
            continue;
        }
        if (type == 'x') {  // pax header: only the path is used
            for (size_t i = 0; i < data.size();) {
                const size_t sp = data.find(' ', i);
                if (sp == std::string_view::npos) break;
                const uint64_t len = std::strtoull(std::string(data.substr(i, sp - i)).c_str(), nullptr, 10);
                if (len == 0 || i + len > data.size()) break;
                // A record is its length, a space, key=value and a newline, with the length
                // counting all of it. For "12 path=a/b" plus the newline, the space is at 2 and 12
                // - 2 - 2 = 8 characters remain: "path=a/b".
                const std::string_view record = data.substr(sp + 1, i + len - sp - 2);
                if (record.starts_with("path=")) long_name = std::string(record.substr(5));
                i += len;
            }
            continue;
        }
        if (type == 'g') continue;
        if (long_name) name = std::move(*long_name);
        // Cleared before the type is tested, so a skipped link uses up its long name and does not
        // pass it to the next file.
        long_name.reset();
        // Links, devices and fifos are never written.
        if (type != '0' && type != '\0' && type != '5' && type != '7') continue;
        const std::optional<fs::path> rel = safe_path(name);
        // A refused name drops that one entry, and unpacking goes on with the rest.
        if (!rel) continue;
        const fs::path target = folder / *rel;
        if (type == '5') {
            std::error_code ec;
            fs::create_directories(target, ec);
            if (ec) return Err(target.string() + ": " + ec.message());
            continue;
        }
        platform::Result<void> written = write_file(target, data, octal_field(h + 100, 8));
        if (!written) return written;
    }
    return {};
}

// Looks in the local folder, then the cache, then the registry, so a local copy hides a cached one
// of the same version. The result is a folder that existed when it was checked.
platform::Result<fs::path> PaperPackageStorage::prepare(const PackageRef& package) const {
    const std::string not_found = "package not found (searched for " + package.text() + ")";
    const fs::path rel = fs::path(package.ns) / package.name / package.version();
    if (const auto local = options_.local_folder(); local && exists_follow(*local / rel)) return *local / rel;
    const std::optional<fs::path> cache = options_.cache_folder();
    if (!cache) return Err(not_found);
    if (exists_follow(*cache / rel)) return *cache / rel;
    // Other namespaces have no download; they must already be in one of the two folders.
    if (package.ns != "preview") return Err(not_found);

    const std::string url = options_.registry_url + "/preview/" + package.name + "-" + package.version() + ".tar.gz";
    platform::Result<std::string> archive = registry_fetch(url, options_);
    if (!archive) return Err("failed to download package (" + archive.message() + ")");

    const fs::path base = *cache / package.ns / package.name;
    const fs::path final_dir = base / package.version();
    thread_local std::mt19937 rng{std::random_device{}()};
    // The temporary folder sits beside the final one, so the rename stays within one file system
    // and the package appears under its version complete or not at all. The random number keeps
    // concurrent downloads apart.
    const fs::path tmp = base / (".tmp-" + package.version() + "-" + std::to_string(static_cast<uint32_t>(rng())));
    std::error_code ec;
    fs::create_directories(tmp, ec);
    if (ec) return Err("failed to load package (failed to create temporary package directory: " + ec.message() + ")");
    auto cleanup = [&] {
        std::error_code ignored;
        fs::remove_all(tmp, ignored);
    };
    if (platform::Result<void> unpacked = unpack_tar_gz(*archive, tmp); !unpacked) {
        cleanup();
        return Err("failed to decompress package (" + unpacked.message() + ")");
    }
    fs::rename(tmp, final_dir, ec);
    // These two errors mean that another process or thread put the same version in place first.
    // Its copy is used and this one is dropped.
    if (ec && ec != std::errc::directory_not_empty && ec != std::errc::file_exists) {
        cleanup();
        return Err("failed to load package (failed to move downloaded package directory: " + ec.message() + ")");
    }
    // After a successful rename there is nothing left to remove; after a lost race this deletes
    // the spare copy.
    cleanup();
    if (exists_follow(final_dir)) return final_dir;
    return Err(not_found);
}

}  // namespace typst_doc
