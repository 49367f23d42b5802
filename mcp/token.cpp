/*
 * Makes, keeps and replaces one secret token in a file. Loading opens the file, checks type, owner
 * and mode on the open descriptor, then the form of the text. When the file cannot be opened or a
 * check fails, it generates random bytes, encodes them and writes them through a temporary file;
 * regenerating takes that second path directly. A new token is returned only after it has been
 * written, so callers never get one that was not stored.
 */
#include "mcp/token.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "platform/core/log.h"
#include "platform/jwt/jwt.h"

namespace mcp {

namespace {

// 32 bytes are 256 bits at 6 bits a letter: 42 letters hold 252, the 43rd the last 4.
constexpr size_t kTokenLetters = 43;  // base64url of 32 bytes, unpadded
// Well above the 44 bytes of a valid file, so an overlong file is seen as too long instead of
// being cut to a valid length.
constexpr size_t kReadLimit = 256;

std::string failure(std::string_view what, const std::filesystem::path& file, int error) {
    return "server token: " + std::string(what) + " " + file.string() + ": " + std::strerror(error);
}

// Writes the token to a new file beside `file`, then renames it over:
// readers see the old token or the new one, never a part.
platform::Result<void> write_token(const std::filesystem::path& file, const std::string& token) {
    std::error_code ec;
    if (file.has_parent_path()) {
        std::filesystem::create_directories(file.parent_path(), ec);
        if (ec) return platform::Err("server token: cannot make the folder " + file.parent_path().string() + ": " + ec.message());
    }
    // In the same folder as the target, so the rename stays on one file system and can be atomic.
    const std::filesystem::path temp = file.string() + ".new";
    ::unlink(temp.c_str());
    // O_EXCL refuses a name that exists again, and the mode is given at creation, so there is no
    // moment at which others could open the file.
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return platform::Err(failure("cannot create", temp, errno));
    const std::string text = token + "\n";
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // Saved first, since close and unlink may change errno.
            const int e = errno;
            ::close(fd);
            ::unlink(temp.c_str());
            return platform::Err(failure("cannot write", temp, e));
        }
        done += static_cast<size_t>(n);
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        const int e = errno;
        ::unlink(temp.c_str());
        return platform::Err(failure("cannot write", temp, e));
    }
    // Comes after fsync, so the name is not switched to text that has yet to reach the disk.
    if (::rename(temp.c_str(), file.c_str()) != 0) {
        const int e = errno;
        ::unlink(temp.c_str());
        return platform::Err(failure("cannot replace", file, e));
    }
    return platform::Ok();
}

platform::Result<std::string> fresh_token_in(const std::filesystem::path& file) {
    auto token = new_server_token();
    if (!token) return token;
    if (auto written = write_token(file, *token); !written) return platform::Err(written.message());
    return token;
}

}  // namespace

platform::Result<std::string> new_server_token() {
    unsigned char bytes[kTokenBytes];
    size_t have = 0;
    // getrandom may return fewer bytes or be interrupted; the loop goes on from what it has.
    while (have < sizeof bytes) {
        const ssize_t n = ::getrandom(bytes + have, sizeof bytes - have, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return platform::Err(std::string("server token: no random bytes: ") + std::strerror(errno));
        have += static_cast<size_t>(n);
    }
    return platform::jwt::base64url(std::string_view(reinterpret_cast<const char*>(bytes), sizeof bytes));
}

bool well_formed_token(std::string_view text) {
    return text.size() == kTokenLetters && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
           });
}

platform::Result<std::string> load_or_create_token(const std::filesystem::path& file) {
    // O_NOFOLLOW makes a symbolic link fail here; the rename then replaces the link itself, not
    // its target.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        if (errno != ENOENT) VX_LOG_WARN("mcp", "[mcp] {}; a new token replaces it", failure("cannot open", file, errno));
        return fresh_token_in(file);
    }
    struct stat st {};
    std::string text;
    // Asked of the open descriptor, so the checks hold for the very file that is read below.
    bool usable = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid();
    if (usable && (st.st_mode & 077) != 0) {
        // Readable by others: the token may be known, so it is replaced.
        VX_LOG_WARN("mcp", "[mcp] server token: {} was readable by other users; a new token replaces it", file.string());
        usable = false;
    }
    if (usable) {
        char buf[kReadLimit];
        ssize_t n = 0;
        while ((n = ::read(fd, buf, sizeof buf)) > 0 && text.size() < kReadLimit) text.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    // Takes off one line feed, so 44 bytes become 43. A carriage return would stay and fail the
    // form check.
    if (!text.empty() && text.back() == '\n') text.pop_back();
    if (!usable || !well_formed_token(text)) return fresh_token_in(file);
    return text;
}

platform::Result<std::string> regenerate_token(const std::filesystem::path& file) { return fresh_token_in(file); }

}  // namespace mcp
