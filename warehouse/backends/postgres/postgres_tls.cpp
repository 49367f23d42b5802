/*
 * Writes a set of PEM root certificates to a private temporary folder once per process and hands
 * out the path. All state sits in one RootsState behind a mutex: postgres_roots_file picks the
 * replacement if one was set, else the compiled-in set, and keeps the outcome for later callers. A
 * replacement therefore has to be set before the first request for the path. An exit handler
 * removes the folder.
 */
#include "warehouse/backends/postgres/postgres_tls.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>

// Generated at build time from the ca-certificates bundle.
extern const char kVantorixPostgresRoots[];
extern const size_t kVantorixPostgresRootsSize;

namespace warehouse::postgres {
namespace {

struct RootsState {
    std::mutex mutex;
    std::optional<std::string> replacement;
    // Holds the outcome of the one attempt, an error included: after a failed write each later
    // call returns the same error.
    std::optional<WResult<std::string>> written;
    std::string folder;
};

RootsState& state() {
    static RootsState s;
    return s;
}

void remove_roots_folder() {
    auto& s = state();
    std::error_code ec;
    if (!s.folder.empty()) std::filesystem::remove_all(s.folder, ec);
}

// Runs with the state's mutex held by postgres_roots_file, since it sets `folder`.
WResult<std::string> write_roots(std::string_view pem) {
    const char* tmp = std::getenv("TMPDIR");
    std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/vantorix-pg-roots-XXXXXX";
    // mkdtemp replaces the six X's in place, so from here on `tmpl` is the real folder name.
    if (!mkdtemp(tmpl.data()))  // mode 0700
        return WarehouseError::internal("postgres TLS roots: create " + tmpl + ": " + std::strerror(errno));
    state().folder = tmpl;
    // The state was constructed before this registration, so at exit the handler runs before the
    // state is destroyed.
    std::atexit(remove_roots_folder);
    std::string path = tmpl + "/roots.pem";
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return WarehouseError::internal("postgres TLS roots: create " + path + ": " + std::strerror(errno));
    size_t done = 0;
    while (done < pem.size()) {
        // A write may take only part of the data; `done` carries the next one on from there.
        ssize_t n = ::write(fd, pem.data() + done, pem.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // Saved first because close may overwrite errno.
            int err = errno;
            ::close(fd);
            return WarehouseError::internal("postgres TLS roots: write " + path + ": " + std::strerror(err));
        }
        done += size_t(n);
    }
    ::close(fd);
    return path;
}

}  // namespace

WResult<std::string> postgres_roots_file() {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    if (!s.written) {
        std::string_view pem = s.replacement ? std::string_view(*s.replacement)
                                             : std::string_view(kVantorixPostgresRoots, kVantorixPostgresRootsSize);
        s.written = write_roots(pem);
    }
    return *s.written;
}

bool replace_postgres_trust_roots(std::string pem) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    if (s.written) return false;
    s.replacement = std::move(pem);
    return true;
}

std::string_view compiled_in_roots_pem() { return std::string_view(kVantorixPostgresRoots, kVantorixPostgresRootsSize); }

size_t compiled_in_root_count() {
    std::string_view pem(kVantorixPostgresRoots, kVantorixPostgresRootsSize);
    size_t n = 0;
    // Stepping one past each match makes the next search find the following marker.
    for (size_t at = 0; (at = pem.find("-----BEGIN CERTIFICATE-----", at)) != std::string_view::npos; ++at) ++n;
    return n;
}

}  // namespace warehouse::postgres
