// BM_StartToFirstFrame: the real program from its start to its first frame
// on screen, beside the UI layer's gallery (the smallest live window the
// layer opens) as the peer: each is spawned 10 times, alternately, on one
// X display, each run with a fresh HOME, until the UI probe reports its
// first presented frame. Reported: the medians in milliseconds, their ratio
// (program / gallery; the target is at most 1.5), and the median time from
// Ctrl+Q to the program's exit (an unchanged window quits without asking).
//
// Without DISPLAY the benchmark starts its own Xvfb (1280 × 800 × 24).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// POSIX leaves this declaration to the program. Display hands the whole environment to Xvfb, while
// the measured programs get a short list built for each run.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// On Linux the steady clock is the system-wide monotonic clock, so these values can be compared
// with the time a child process writes to its probe file.
double now_ms() {
    return std::chrono::duration<double, std::milli>(Clock::now().time_since_epoch()).count();
}

// Starts a child without waiting for it and returns its pid, or -1 on failure. The program is
// looked up on this process's PATH, not on the one in env. Descriptors other than 1 and 2 are
// inherited, which the Xvfb start relies on.
pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, bool quiet = true) {
    std::vector<char*> a, e;
    // The pointers borrow from argv and env, which outlive the call. Both arrays must end in a
    // null pointer.
    for (const auto& s : argv) a.push_back(const_cast<char*>(s.c_str()));
    a.push_back(nullptr);
    for (const auto& s : env) e.push_back(const_cast<char*>(s.c_str()));
    e.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    if (quiet) {
        posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    }
    pid_t pid = -1;
    // posix_spawnp returns an error number instead of setting errno, so anything but 0 is a
    // failure.
    if (posix_spawnp(&pid, a[0], &fa, nullptr, a.data(), e.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&fa);
    return pid;
}

// Blocks until the child has ended. A child killed by a signal gives -1.
int run(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
    pid_t pid = spawn(argv, env);
    int st = 0;
    if (pid > 0) waitpid(pid, &st, 0);
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

// The monotonic time of the probe's first frame, once it is written.
std::optional<double> first_frame_ms(const fs::path& probe, double deadline_ms) {
    while (now_ms() < deadline_ms) {
        std::ifstream in(probe);
        std::string word;
        long long n = 0, t = 0;
        // A file that is absent or still lacks one of the four fields fails the read and is opened
        // again on the next pass. Only the last number is used.
        if (in >> word >> n >> word >> t) return static_cast<double>(t);
        // The pause delays only the moment the frame is noticed, since the reported time comes
        // from the file.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return std::nullopt;
}

// Takes a copy, so the caller's order stays. An even count averages the middle two: 1, 2, 4, 10
// gives 3. No samples give 0.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// An X display for the children: DISPLAY, or an Xvfb started here.
struct Display {
    // Stays empty when no display could be had, which the benchmark tests before it starts
    // anything.
    std::string name;
    // Above 0 only for a server started here, so the destructor leaves a display named by DISPLAY
    // alone.
    pid_t xvfb = -1;
    Display() {
        if (const char* d = std::getenv("DISPLAY"); d && *d) {
            name = d;
            return;
        }
        int fds[2];
        if (pipe(fds) != 0) return;
        const std::string fd = std::to_string(fds[1]);
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) env.emplace_back(*e);
        // With -displayfd the server picks a free display number itself and writes it to the pipe.
        xvfb = spawn({"Xvfb", "-displayfd", fd, "-screen", "0", "1280x800x24", "-nolisten", "tcp"}, env);
        // The parent's write end has to be closed before the read. Otherwise a server that exits
        // without writing would never produce end of file, and the read would hang.
        close(fds[1]);
        char buf[32] = {};
        const ssize_t got = read(fds[0], buf, sizeof buf - 1);
        close(fds[0]);
        // The server's "99" and newline become ":99".
        if (got > 0) name = ":" + std::string(buf, static_cast<size_t>(got - (buf[got - 1] == '\n')));
    }
    ~Display() {
        if (xvfb > 0) {
            kill(xvfb, SIGTERM);
            waitpid(xvfb, nullptr, 0);
        }
    }
};

void BM_StartToFirstFrame(benchmark::State& state) {
    Display display;
    if (display.name.empty()) {
        state.SkipWithError("no X display (set DISPLAY or install Xvfb)");
        return;
    }
    const fs::path work = fs::temp_directory_path() / ("vx-start-bench-" + std::to_string(getpid()));
    fs::create_directories(work / "bin");
    {
        // This directory comes first on the children's PATH, so a child that looks up gsettings
        // there gets this fixed answer instead of the desktop's setting.
        std::ofstream(work / "bin" / "gsettings") << "#!/bin/sh\necho \"'default'\"\n";
        fs::permissions(work / "bin" / "gsettings", fs::perms::owner_all);
    }
    fs::create_directories(work / "runtime");
    fs::permissions(work / "runtime", fs::perms::owner_all);
    const std::string path = (work / "bin").string() + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin");

    std::vector<double> program_ms, gallery_ms, quit_ms;
    int failures = 0;
    for (auto _ : state) {
        for (int round = 0; round < 10; ++round) {
            // Taking turns within a round spreads a slow drift of the machine over both programs.
            for (const bool is_program : {true, false}) {
                const fs::path home = work / ("home-" + std::to_string(round) + (is_program ? "-p" : "-g"));
                const fs::path probe = home.string() + ".probe";
                fs::remove_all(home);
                fs::create_directories(home);
                // A probe file left from before would be read as this run's first frame.
                fs::remove(probe);
                const std::vector<std::string> env = {"HOME=" + home.string(), "PATH=" + path, "DISPLAY=" + display.name,
                                                      "VANTORIX_UI_PROBE=" + probe.string(),
                                                      "XDG_RUNTIME_DIR=" + (work / "runtime").string()};
                // Taken before the spawn, so process creation is part of the measured start.
                const double start = now_ms();
                const pid_t pid = spawn({is_program ? VANTORIX_PROGRAM : GALLERY_PROGRAM}, env);
                const auto frame = pid > 0 ? first_frame_ms(probe, start + 30'000) : std::nullopt;
                if (!frame) ++failures;
                else (is_program ? program_ms : gallery_ms).push_back(*frame - start);
                // Without a child there is nothing to stop, and kill with a pid of -1 would signal
                // every process this user may signal.
                if (pid <= 0) continue;
                if (is_program && frame) {
                    // Ctrl+Q to the focused window, then the wait for the exit.
                    run({"xdotool", "search", "--sync", "--name", "^Vantorix$", "windowfocus", "--sync"}, env);
                    // Read before xdotool starts, so the quit time includes sending the key.
                    const double asked = now_ms();
                    run({"xdotool", "key", "ctrl+q"}, env);
                    int st = 0;
                    // Polls for at least five seconds in steps of about 1 ms. A nonzero result
                    // means that the child has been reaped.
                    for (int i = 0; i < 5000 && waitpid(pid, &st, WNOHANG) == 0; ++i)
                        std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    // Signal 0 only tests whether the process exists. A child reaped above is
                    // gone, so success means it is still running and counts as a failed run.
                    if (kill(pid, 0) == 0) {
                        ++failures;
                        kill(pid, SIGKILL);
                        waitpid(pid, nullptr, 0);
                    } else {
                        quit_ms.push_back(now_ms() - asked);
                    }
                } else {
                    // The gallery ends here, as does a program that showed no frame. Waiting for
                    // it keeps it from overlapping the next start.
                    kill(pid, SIGTERM);
                    waitpid(pid, nullptr, 0);
                }
            }
        }
        // Manual timing takes seconds, hence the division. The one iteration holds all ten rounds
        // and reports the program's median.
        state.SetIterationTime(median(program_ms) / 1000.0);
    }
    fs::remove_all(work);
    const double p = median(program_ms), g = median(gallery_ms);
    state.counters["vantorix_ms"] = p;
    state.counters["ui_gallery_ms"] = g;
    // The gallery's median is 0 when none of its runs showed a frame, and the ratio is then given
    // as 0.
    state.counters["ratio"] = g > 0 ? p / g : 0;
    state.counters["quit_ms"] = median(quit_ms);
    state.counters["failed_runs"] = failures;
}
BENCHMARK(BM_StartToFirstFrame)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
