// The command line, and the program's answers before any window: a bad
// argument, the server road of this build, and a machine without display.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "src/app/launch_options.h"
#include "src/app/startup.h"

namespace vantorix {
namespace {

using Args = std::vector<std::string>;

// Each row gives an argument list and the complete options it must produce, so a field set by
// mistake fails the row just as a missing one does.
TEST(LaunchOptions, ArgumentsMatchByWholeTextAndTakeTheNextArgument) {
    struct Case {
        Args args;
        LaunchOptions want;
    };
    // Starts from default options and lets a row change some fields, so each row spells out just
    // what differs from the defaults.
    auto opts = [](auto f) {
        LaunchOptions o;
        f(o);
        return o;
    };
    const Case cases[] = {
        {{}, {}},
        {{"--debug"}, opts([](LaunchOptions& o) { o.debug = true; })},
        {{"--server", "--debug"}, opts([](LaunchOptions& o) { o.server = o.debug = true; })},
        // A value is taken whatever it looks like, and is no option itself.
        {{"--server-bind", "--debug"}, opts([](LaunchOptions& o) { o.server_bind = "--debug"; })},
        {{"--server-home", "a", "--directory", "b"}, opts([](LaunchOptions& o) { o.server_home = "b"; })},
        {{"--directory", "b", "--server-home", "a"}, opts([](LaunchOptions& o) { o.server_home = "a"; })},
        {{"--server-http", "x", "--server-http", "y"}, opts([](LaunchOptions& o) { o.server_http = "y"; })},
        {{"--server-bind=0.0.0.0:9000", "--verbose", "file.vantor", "-d", "--DEBUG"}, {}},
        {{"--server-tls-cert", "c.pem", "--server-tls-key", "k.pem", "--server-token-file", "t.json"},
         opts([](LaunchOptions& o) {
             o.server_tls_cert = "c.pem";
             o.server_tls_key = "k.pem";
             o.server_token_file = "t.json";
         })},
        {{"--server-bind", ""}, opts([](LaunchOptions& o) { o.server_bind = ""; })},
    };
    for (const Case& c : cases) {
        // Brackets around each argument keep an empty one visible in a failure message, as
        // [--server-bind][].
        std::string shown;
        for (const auto& a : c.args) shown += "[" + a + "]";
        auto got = parse_launch_options(c.args);
        // Must stop the test here on failure, because the next line dereferences the result.
        ASSERT_TRUE(got) << shown << ": " << got.message();
        EXPECT_EQ(*got, c.want) << shown;
    }
}

// An option that takes a value and comes last is refused by name, also
// after an earlier value of its own: an empty field would let a server
// fall back to its defaults (all interfaces).
TEST(LaunchOptions, AnOptionWithoutItsValueIsAnError) {
    const struct {
        Args args;
        const char* message;
    } cases[] = {
        {{"--server", "--server-bind"}, "vantorix: option --server-bind needs a value"},
        {{"--server-bind", "1.2.3.4:5", "--server-bind"}, "vantorix: option --server-bind needs a value"},
        {{"--server-http"}, "vantorix: option --server-http needs a value"},
        {{"--debug", "--directory"}, "vantorix: option --directory needs a value"},
        {{"--server-token-file"}, "vantorix: option --server-token-file needs a value"},
        {{"--server-tls-key"}, "vantorix: option --server-tls-key needs a value"},
    };
    for (const auto& c : cases) {
        auto got = parse_launch_options(c.args);
        ASSERT_FALSE(got) << c.message;
        EXPECT_EQ(got.message(), c.message);
    }
}

// One object is changed step by step, so the order of the lines matters. The four states are:
// neither flag gives Warn, debug alone Info, both Debug, server alone Info.
TEST(LaunchOptions, LogLevelFollowsTheRoadAndDebug) {
    using platform::log::Level;
    LaunchOptions o;
    EXPECT_EQ(log_level_for(o), Level::Warn);
    o.debug = true;
    EXPECT_EQ(log_level_for(o), Level::Info);
    o.server = true;
    EXPECT_EQ(log_level_for(o), Level::Debug);
    o.debug = false;
    EXPECT_EQ(log_level_for(o), Level::Info);
}

TEST(LaunchOptions, ArgumentsMustBeUtf8) {
    // The byte 0xE9 announces a three-byte UTF-8 sequence, but the string ends right after it, so
    // the text is malformed. Writable arrays are used because argv holds char*, not const char*.
    char prog[] = "vantorix", good[] = "--debug", bad[] = "caf\xe9";
    char* ok_argv[] = {prog, good, nullptr};
    // The count leaves out the closing null pointer, and the result leaves out the program name:
    // two entries in, one text out.
    auto ok = arguments_as_text(2, ok_argv);
    ASSERT_TRUE(ok);
    EXPECT_EQ(*ok, Args{"--debug"});
    char* bad_argv[] = {prog, good, bad, nullptr};
    // One malformed argument fails the whole call, even with a good one before it.
    EXPECT_FALSE(arguments_as_text(3, bad_argv));
}

// Runs the program with exactly `env` as its environment.
CommandOutput run_program(const Args& args, const std::vector<std::string>& env, int& status) {
    // Index 0 is the end this process reads, index 1 the end the child writes. The checks are
    // EXPECT because ASSERT returns without a value, which a function with a result cannot do.
    int out[2], err[2];
    EXPECT_EQ(::pipe(out), 0);
    EXPECT_EQ(::pipe(err), 0);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_adddup2(&fa, err[1], 2);
    // The pointers refer to strings owned by args and env, which outlive the spawn call. Both
    // lists need a closing null pointer, since the call takes no lengths.
    std::vector<char*> argv{const_cast<char*>(VANTORIX_PROGRAM)};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    pid_t pid = 0;
    EXPECT_EQ(::posix_spawn(&pid, VANTORIX_PROGRAM, &fa, nullptr, argv.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy(&fa);
    ::close(out[1]);
    ::close(err[1]);
    CommandOutput r;
    char buf[4096];
    // A read returns 0 once no write end is open any more. That is why this process closed its own
    // copies first; with them open the loop would wait forever after the child had ended.
    for (ssize_t n; (n = ::read(err[0], buf, sizeof buf)) > 0;) r.err.append(buf, static_cast<size_t>(n));
    for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;) r.out.append(buf, static_cast<size_t>(n));
    ::close(out[0]);
    ::close(err[0]);
    int st = 0;
    ::waitpid(pid, &st, 0);
    // The exit code has meaning only after a normal exit. A child ended by a signal yields -1,
    // which no row expects.
    status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

TEST(Program, AnswersBeforeAnyWindow) {
    // Neither DISPLAY nor WAYLAND_DISPLAY is set, so the rows without --server end at the display
    // check, whatever desktop the tests run on.
    const std::vector<std::string> no_display = {"HOME=/nonexistent", "PATH=/usr/bin:/bin"};
    // The rows also fix which check comes first. With localhost:9000 and a certificate without its
    // key, the address is reported with status 101, not the missing key with status 2. A
    // --server-bind without a value ends the run before the server starts.
    struct Case {
        Args args;
        int status;
        std::string stderr_text;
    } cases[] = {
        {{"caf\xe9"}, 101, "vantorix: argument 1 is not valid UTF-8\n"},
        {{"--server", "--server-tls-cert", "/nonexistent/c.pem", "--server-tls-key", "/nonexistent/k.pem"}, 1,
         "collab server error: tls: cannot read certificate /nonexistent/c.pem: No such file or directory (os error 2)\n"},
        {{"--server-home", "/srv", "--server", "--debug", "--server-tls-cert", "/nonexistent/c.pem",
          "--server-tls-key", "/nonexistent/k.pem"},
         1, "collab server error: tls: cannot read certificate /nonexistent/c.pem: No such file or directory (os error 2)\n"},
        {{"--server-bind"}, 2, "vantorix: option --server-bind needs a value\n"},
        {{"--server", "--server-home", "/srv", "--server-bind"}, 2, "vantorix: option --server-bind needs a value\n"},
        {{"--server", "--server-tls-cert", "x"}, 2,
         "error: --server-tls-cert and --server-tls-key must be passed together (both PEM).\n"},
        {{"--server", "--server-bind", "localhost:9000", "--server-tls-cert", "x"}, 101,
         "invalid --server-bind address: parse_socket_address: localhost:9000: invalid IP address\n"},
        {{}, 1, "vantorix: no display found (set DISPLAY or WAYLAND_DISPLAY, or run under xvfb-run)\n"},
        {{"--verbose"}, 1, "vantorix: no display found (set DISPLAY or WAYLAND_DISPLAY, or run under xvfb-run)\n"},
    };
    for (const Case& c : cases) {
        int status = 0;
        const CommandOutput r = run_program(c.args, no_display, status);
        EXPECT_EQ(status, c.status) << c.stderr_text;
        // The server's start is logged first when it gets that far.
        std::string err = r.err;
        // Searching backwards from position 0 can match only at the start, so this asks whether
        // the text begins with a bracket.
        if (err.rfind("[", 0) == 0) {
            EXPECT_NE(err.find(" INFO  Vantorix] starting collab server: ws=0.0.0.0:8787 http=0.0.0.0:8788 home="),
                      std::string::npos);
            // Drops one line, so a second log line would fail the comparison below. If there were
            // no line end, npos + 1 wraps to 0 and the whole text stays.
            err = err.substr(err.find('\n') + 1);
        }
        EXPECT_EQ(err, c.stderr_text);
        EXPECT_EQ(r.out, "");
    }
}

}  // namespace
}  // namespace vantorix
