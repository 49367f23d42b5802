// The UI probe's records and its file.
#include "platform/ui/probe.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <vector>

#include <fmt/format.h>

#include "platform/core/log.h"
#include "platform/ui/window.h"

namespace ui {
namespace {

constexpr size_t kTextLimit = 80;

// The probe file, opened once for appending; -1 when the probe is off or
// the file cannot be opened.
int probe_fd() {
    static const int fd = [] {
        const char* path = std::getenv("VANTORIX_UI_PROBE");
        if (!path || !*path) return -1;
        int f = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (f < 0) VX_LOG_WARN("ui::probe", "cannot open the probe file {}", path);
        return f;
    }();
    return fd;
}

// At most `limit` bytes, never ending inside a UTF-8 sequence.
std::string_view cut_utf8(std::string_view s, size_t limit) {
    if (s.size() <= limit) return s;
    size_t n = limit;
    while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
    return s.substr(0, n);
}

}  // namespace

bool probe_enabled() {
    static const bool on = [] {
        const char* path = std::getenv("VANTORIX_UI_PROBE");
        return path && *path;
    }();
    return on;
}

std::string probe_record(uint64_t frame, int64_t monotonic_ms, const Window& window) {
    std::string out = fmt::format("frame {} ms {}\n", frame, monotonic_ms);
    std::vector<const std::string*> ids;
    ids.reserve(window.frame().ids.size());
    for (const auto& [id, _] : window.frame().ids) ids.push_back(&id);
    std::sort(ids.begin(), ids.end(), [](const std::string* a, const std::string* b) { return *a < *b; });
    for (const std::string* id : ids) {
        const Bounds& b = window.frame().ids.at(*id).bounds;
        out += fmt::format("{} {} {} {} {} ", *id, b.origin.x, b.origin.y, b.size.width, b.size.height);
        const std::string text = window.text(*id).value_or("");
        for (char c : cut_utf8(text, kTextLimit)) {
            if (c == '\n') out += "\\n";
            else out += c;
        }
        out += '\n';
    }
    out += fmt::format("frame-end {}\n", frame);
    return out;
}

void probe_presented(const Window& window) {
    const int fd = probe_fd();
    if (fd < 0) return;
    static uint64_t frames = 0;  // UI thread only
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count();
    const std::string record = probe_record(++frames, static_cast<int64_t>(ms), window);
    // One write per record; a reader still waits for its last line.
    size_t done = 0;
    while (done < record.size()) {
        ssize_t n = ::write(fd, record.data() + done, record.size() - done);
        if (n <= 0) return;
        done += static_cast<size_t>(n);
    }
}

}  // namespace ui
