// Logger level, configuration, desktop colour scheme and registrations.
#include "src/app/startup.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "configs/config_file.h"
#include "platform/core/ascii.h"
#include "platform/core/utf8.h"
#include "src/assistant/app_acp.h"
#include "src/assistant/mcp_register.h"

// Passed to posix_spawnp below, so the child runs with this process's environment.
extern char** environ;

namespace vantorix {

// The server logs one step more than the desktop app for the same flag: Debug against Info with
// it, Info against Warn without.
platform::log::Level log_level_for(const LaunchOptions& o) {
    using platform::log::Level;
    if (o.server) return o.debug ? Level::Debug : Level::Info;
    return o.debug ? Level::Info : Level::Warn;
}

// Blocks until the child has ended and its output is read. `ran` stays false when a pipe, the
// spawn or the wait fails, so callers check it before exited_ok.
CommandOutput run_captured(const std::string& program, const std::vector<std::string>& args) {
    CommandOutput result;
    int out_pipe[2], err_pipe[2];
    // Close-on-exec keeps the pipe ends themselves out of the child; the copies made by dup2 below
    // do not carry the flag and stay open as its stdout and stderr.
    if (::pipe2(out_pipe, O_CLOEXEC) != 0) return result;
    if (::pipe2(err_pipe, O_CLOEXEC) != 0) {
        ::close(out_pipe[0]);
        ::close(out_pipe[1]);
        return result;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err_pipe[1], STDERR_FILENO);
    // Input comes from /dev/null, so a child that reads it gets end of file at once instead of
    // waiting on the terminal.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // The pointers borrow from program and args, which outlive the call. The list starts with the
    // program's own name and must end with a null.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    // Searches PATH for a bare name, and returns the error number itself instead of setting errno.
    const int spawned = ::posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    // The parent's write ends are closed next: while one stayed open, the reads below would never
    // see end of file.
    posix_spawn_file_actions_destroy(&actions);
    ::close(out_pipe[1]);
    ::close(err_pipe[1]);
    if (spawned != 0) {
        ::close(out_pipe[0]);
        ::close(err_pipe[0]);
        return result;
    }
    // Both pipes at once, so a child that fills one cannot block on it.
    pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int open_fds = 2;
    while (open_fds > 0) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            // A closed pipe may report POLLHUP without POLLIN, and reading it is what yields the 0
            // that ends this stream.
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buf[4096];
            const ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                sinks[i]->append(buf, static_cast<size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                ::close(fds[i].fd);
                // poll skips negative descriptors, and the cleanup after the loop does too, so
                // nothing is closed twice.
                fds[i].fd = -1;
                --open_fds;
            }
        }
    }
    // Finds something to close only when poll failed and broke out of the loop early.
    for (pollfd& f : fds)
        if (f.fd >= 0) ::close(f.fd);
    int status = 0;
    pid_t waited;
    do waited = ::waitpid(pid, &status, 0);
    while (waited < 0 && errno == EINTR);
    if (waited != pid) return result;
    result.ran = true;
    // A child killed by a signal has no exit code, so WIFEXITED is tested first and such an end
    // counts as not ok.
    result.exited_ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return result;
}

// Takes the answer as printed, quotes and newline included: "'prefer-dark'\n" is trimmed to
// prefer-dark and gives Dark. Anything without "dark" in it, in either case, gives Light, as does
// an answer that is empty once trimmed.
ColorScheme color_scheme_from_answer(std::string_view output) {
    const std::string text = platform::utf8_lossy(output);
    std::string_view s = text;
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    while (!s.empty() && s.front() == '\'') s.remove_prefix(1);
    while (!s.empty() && s.back() == '\'') s.remove_suffix(1);
    if (s.empty()) return ColorScheme::Light;
    std::string lower(s);
    for (char& c : lower) c = platform::ascii_lower(c);
    return lower.find("dark") != std::string::npos ? ColorScheme::Dark : ColorScheme::Light;
}

// Dark is the fallback when the setting cannot be read, because the command did not run or exited
// with an error. A successful but empty answer counts as light.
bool desktop_prefers_dark() {
    const CommandOutput answer = run_captured("gsettings", {"get", "org.gnome.desktop.interface", "color-scheme"});
    if (!answer.ran || !answer.exited_ok) return true;
    return color_scheme_from_answer(answer.out) != ColorScheme::Light;
}

// The desktop is asked only when the configuration came from a file; otherwise no process is
// started and the loaded theme stands. The loader's problem is handed on to the caller.
StartupConfig load_startup_config() {
    configs::LoadedConfig loaded = configs::load_config_with_source();
    // Resolves the app theme of that mode, then the plot theme again.
    if (loaded.from_file) loaded.config.apply_system_theme(desktop_prefers_dark());
    return {std::move(loaded.config), std::move(loaded.problem)};
}

configs::Config startup_config() { return load_startup_config().config; }

std::string assistant_server_address(const configs::Config& config) {
    return mcp_register::server_url(config.ai.mcp_port);
}

void sync_assistant_registrations(const configs::Config& config) { mcp_register::sync_all(config); }

}  // namespace vantorix
