// read_text_file: the whole file, checked to be UTF-8.
#include "platform/core/text_file.h"
#include "platform/core/file_bytes.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "platform/core/utf8.h"

namespace platform {

std::string os_error_text(int err) { return fmt::format("{} (os error {})", std::strerror(err), err); }

Result<std::string, IoError> read_text_file(const std::filesystem::path& path) {
    auto bytes = read_file_bytes(path);
    if (!bytes.ok()) return bytes;
    if (!utf8_valid(*bytes)) return IoError{"stream did not contain valid UTF-8"};
    return bytes;
}

namespace {

// The bytes of a large regular file of `size` bytes, or none when the file
// did not hold exactly that many (the caller then reads it as a stream).
// Fresh memory filled by one reader spends most of its time in page
// faults, so the buffer is reserved untouched, its pages made present in
// a few parallel parts, and the parts read in parallel.
std::optional<Result<std::string, IoError>> read_large_file(int fd, size_t size) {
    constexpr size_t kPage = 4096;
    constexpr size_t kParts = 4;
    std::string out;
    out.reserve(size);
    std::vector<std::thread> workers;
#ifdef MADV_POPULATE_WRITE
    {
        const uintptr_t first = (reinterpret_cast<uintptr_t>(out.data()) + kPage - 1) & ~(kPage - 1);
        const uintptr_t last = (reinterpret_cast<uintptr_t>(out.data()) + size) & ~(kPage - 1);
        const size_t step = ((last - first) / kParts + kPage - 1) & ~(kPage - 1);
        // Only a hint: on a kernel without it the pages fault in below.
        for (size_t i = 0; i < kParts && first + i * step < last; ++i) {
            const uintptr_t at = first + i * step;
            workers.emplace_back([at, n = std::min(step, last - at)] {
                (void)::madvise(reinterpret_cast<void*>(at), n, MADV_POPULATE_WRITE);
            });
        }
        for (std::thread& w : workers) w.join();
        workers.clear();
    }
#endif
    out.resize(size);
    const size_t step = (size / kParts + kPage - 1) & ~(kPage - 1);
    std::atomic<int> failure{0};
    std::atomic<bool> short_read{false};
    for (size_t i = 0; i < kParts && i * step < size; ++i) {
        workers.emplace_back([&, from = i * step] {
            const size_t to = std::min(size, from + step);
            for (size_t at = from; at < to;) {
                const ssize_t n = ::pread(fd, out.data() + at, to - at, static_cast<off_t>(at));
                if (n < 0 && errno == EINTR) continue;
                if (n < 0) {
                    failure = errno;
                    return;
                }
                if (n == 0) {
                    short_read = true;
                    return;
                }
                at += static_cast<size_t>(n);
            }
        });
    }
    for (std::thread& w : workers) w.join();
    if (failure) return Result<std::string, IoError>(IoError{os_error_text(failure)});
    char extra = 0;
    if (short_read || ::pread(fd, &extra, 1, static_cast<off_t>(size)) != 0) return std::nullopt;
    return Result<std::string, IoError>(std::move(out));
}

}  // namespace

Result<std::string, IoError> read_file_bytes(const std::filesystem::path& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return IoError{os_error_text(errno)};
    // From this size on the parallel read pays for its threads.
    constexpr size_t kLargeFile = size_t{64} << 20;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_size) >= kLargeFile) {
        auto large = read_large_file(fd, static_cast<size_t>(st.st_size));
        if (large) {
            ::close(fd);
            return std::move(*large);
        }
        // The file changed size while it was read: read it again as a stream.
        if (::lseek(fd, 0, SEEK_SET) != 0) {
            const int err = errno;
            ::close(fd);
            return IoError{os_error_text(err)};
        }
    }
    std::string out;
    char buf[65536];
    while (true) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int err = errno;
            ::close(fd);
            return IoError{os_error_text(err)};
        }
        if (n == 0) break;
        out.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return out;
}

}  // namespace platform
