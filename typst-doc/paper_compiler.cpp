// The helper process and its frames, and the diagnostics' conversion.
#include "typst-doc/paper_compiler.h"

#include "typst-doc/ide/service.h"
#include "typst-doc/ide/syntax.h"

#include "datatable/dataset/temp_files.h"
#include "platform/blake3/blake3.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <set>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// POSIX leaves this declaration to the program. ensure_started() builds the helper's environment
// from it.
extern char** environ;

namespace typst_doc {

namespace fs = std::filesystem;
using nlohmann::json;

// Both paths are macros the build has to define; the other options keep the defaults of
// HelperOptions.
HelperOptions default_helper_options() {
    HelperOptions options;
    options.script = fs::path(VANTORIX_TYPST_HELPER_SCRIPT);
    options.module_dir = fs::path(VANTORIX_TYPST_MODULE_DIR);
    return options;
}

// One running helper and what lives exactly as long as it does, including its temporary folders.
struct PaperCompiler::Process {
    // Set back to 0 once the process has been reaped, so that stop() neither waits for nor signals
    // a number the system may have given to another process.
    pid_t pid = 0;
    // This side's end of the socket pair, used for both requests and replies.
    int fd = -1;
    // Workspace (empty) and font configuration folder of this helper.
    std::optional<datatable::TempDir> workspace;
    std::optional<datatable::TempDir> font_config;
    // Hashes of the files the helper holds: those of the last compile.
    std::set<std::string> files_held;
};

// One answer frame. The header is a discarded JSON value when its bytes did not parse, so callers
// test it before reading fields.
struct PaperCompiler::Reply {
    json header;
    std::string payload;
};

namespace {

// A send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a helper that is gone
// into an EPIPE error; without it SIGPIPE would by default end the whole process. The descriptor
// must be a socket.
bool write_all(int fd, const char* data, size_t size, std::string& error) {
    while (size > 0) {
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) continue;
            error = std::strerror(errno);
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Succeeds only with exactly `size` bytes; an end of stream before that is an error. Size 0
// returns true without touching the socket, which covers empty payloads.
bool read_all(int fd, char* data, size_t size, std::string& error) {
    while (size > 0) {
        const ssize_t n = ::recv(fd, data, size, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            error = std::strerror(errno);
            return false;
        }
        if (n == 0) {
            error = "the helper closed its pipe";
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Writes the low byte first whatever the machine's own order is: 300 in 4 bytes becomes 2C 01 00
// 00.
void put_le(char* out, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out[i] = static_cast<char>((value >> (8 * i)) & 0xff);
}

uint64_t get_le(const char* in, int bytes) {
    uint64_t value = 0;
    // The step through unsigned char matters: where char is signed, a byte of 0x80 or more would
    // otherwise extend its sign over the higher bytes.
    for (int i = 0; i < bytes; ++i) value |= static_cast<uint64_t>(static_cast<unsigned char>(in[i])) << (8 * i);
    return value;
}

// Two lowercase hex digits for each hash byte. The text goes into the JSON header and also serves
// as the key of files_held.
std::string hex_hash(std::string_view bytes) {
    static const char* kHex = "0123456789abcdef";
    std::string out;
    for (const uint8_t b : platform::blake3::hash(bytes)) {
        out += kHex[b >> 4];
        out += kHex[b & 15];
    }
    return out;
}

// Takes the raw status from waitpid(), not an exit code.
std::string exit_text(int status) {
    if (WIFEXITED(status)) return "exited with status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return "killed by signal " + std::to_string(WTERMSIG(status));
    return "ended";
}

// The bytes of the line break that starts at byte i, 0 when none does.
// The compiler counts lines as Typst does: a line feed, a carriage return
// (with a line feed after it, one break), a vertical tab, a form feed,
// U+0085, U+2028 and U+2029. A sheet text with a line separator pasted
// into it, once in the prelude, moved every later position by a line when
// only line feeds were counted here.
size_t line_break_at(std::string_view text, size_t i) {
    // `i` must be inside the text. A carriage return looks one byte ahead so that CR LF counts
    // once, with length 2.
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\r') return i + 1 < text.size() && text[i + 1] == '\n' ? 2 : 1;
    if (c == '\n' || c == 0x0B || c == 0x0C) return 1;
    const std::string_view rest = text.substr(i);
    if (rest.starts_with("\xC2\x85")) return 2;
    if (rest.starts_with("\xE2\x80\xA8") || rest.starts_with("\xE2\x80\xA9")) return 3;
    return 0;
}

// Zero-based line and code-point column of a byte offset.
HelperDiagnostic::Position position_of(std::string_view text, size_t offset) {
    HelperDiagnostic::Position pos;
    offset = std::min(offset, text.size());
    size_t i = 0;
    while (i < offset) {
        if (const size_t n = line_break_at(text, i); n > 0) {
            i += n;
            if (i > offset) break;  // inside a two-byte break: still its line
            ++pos.line;
            pos.character = 0;
            continue;
        }
        ++i;
        while (i < offset && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
        ++pos.character;
    }
    return pos;
}

// Whether the package named at byte `position` is the target of an import
// or include written there: a mention in a comment, in prose or in a data
// string is not something the compile needs.
bool imported_at(const ide::TypstSyntax& syntax, size_t position) {
    const ide::Leaf* leaf = syntax.leaf_at(position);
    // A string leaf starts at its opening quote, so the package has to follow directly after it. A
    // name further inside a longer string does not count.
    if (!leaf || leaf->kind != ide::LeafKind::Str || leaf->start + 1 != position) return false;
    const std::vector<ide::Leaf>& leaves = syntax.leaves();
    // Walks back over spaces and comments; the first other leaf decides, so only a string right
    // behind the keyword is an import target.
    for (size_t i = syntax.index_of(*leaf); i-- > 0;) {
        const ide::Leaf& before = leaves[i];
        if (before.kind == ide::LeafKind::Space || before.kind == ide::LeafKind::Comment) continue;
        const std::string_view word = syntax.leaf_text(before);
        return before.kind == ide::LeafKind::Keyword && (word == "import" || word == "include");
    }
    return false;
}

// A line past the end gives the size of the text, and a column past the end of its line stops at
// the line break. The result therefore lies within the text for any position.
size_t offset_of(std::string_view text, HelperDiagnostic::Position pos) {
    size_t i = 0;
    for (size_t line = 0; line < pos.line; ++line) {
        size_t n = 0;
        while (i < text.size() && (n = line_break_at(text, i)) == 0) ++i;
        if (i >= text.size()) return text.size();
        i += n;
    }
    for (size_t c = 0; c < pos.character && i < text.size() && line_break_at(text, i) == 0; ++c) {
        ++i;
        while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
    }
    return i;
}

// A missing or non-numeric field reads as 0 and does not throw, so one bad number costs no more
// than its own value.
float number(const json& o, const char* key) {
    const auto it = o.find(key);
    return it != o.end() && it->is_number() ? it->get<float>() : 0.f;
}

// The helper's page layout; anything malformed in it is left out.
std::vector<PageText> read_page_text(const json& layout) {
    std::vector<PageText> pages;
    if (!layout.is_array()) return pages;
    for (const json& p : layout) {
        PageText page;
        if (p.is_object() && p.contains("runs") && p["runs"].is_array())
            for (const json& r : p["runs"]) {
                if (!r.is_object() || !r.contains("text") || !r["text"].is_string()) continue;
                TextRun run{number(r, "x"), number(r, "y"), number(r, "w"), number(r, "h"),
                            r["text"].get<std::string>(), {}};
                // A glyph that is not a number becomes 0 and is not dropped, because byte_under()
                // compares the number of glyphs with the number of characters.
                if (r.contains("glyphs") && r["glyphs"].is_array())
                    for (const json& g : r["glyphs"]) run.glyphs.push_back(g.is_number() ? g.get<float>() : 0.f);
                page.runs.push_back(std::move(run));
            }
        if (p.is_object() && p.contains("links") && p["links"].is_array())
            for (const json& l : p["links"]) {
                if (!l.is_object() || !l.contains("url") || !l["url"].is_string()) continue;
                page.links.push_back({number(l, "x"), number(l, "y"), number(l, "w"), number(l, "h"),
                                      l["url"].get<std::string>()});
            }
        // Pushed even when the entry was malformed and the page stays empty, so that an index into
        // the result remains the page number.
        pages.push_back(std::move(page));
    }
    return pages;
}

// Positions stay as lines and columns here; to_diagnostics() turns those of the main text into
// byte offsets.
std::vector<HelperDiagnostic> read_diagnostics(const json& list, const std::string& main_path) {
    std::vector<HelperDiagnostic> out;
    if (!list.is_array()) return out;
    for (const json& d : list) {
        // The binding's severities: 1 error, 2 warning; 3 and 4 are hints
        // and traces, which a Paper does not carry.
        const int severity = d.value("severity", 1);
        if (severity != 1 && severity != 2) continue;
        HelperDiagnostic diag;
        diag.message = d.value("message", std::string());
        // The binding folds the hints into the message; a Paper keeps the
        // message alone.
        if (const size_t hints = diag.message.find(", hints: "); hints != std::string::npos)
            diag.message.resize(hints);
        diag.severity = severity == 1 ? Severity::Error : Severity::Warning;
        // Only a position in the main file itself can be mapped later. The path must match
        // exactly, and the diagnostic must not belong to a package.
        diag.in_main = d.value("path", std::string()) == main_path && d.value("package", std::string()).empty();
        const json& range = d["range"];
        if (range.is_object()) {
            auto pos = [](const json& p) {
                return HelperDiagnostic::Position{p.value("line", size_t{0}), p.value("character", size_t{0})};
            };
            diag.range = std::make_pair(pos(range["start"]), pos(range["end"]));
        }
        out.push_back(std::move(diag));
    }
    return out;
}

// Puts a failure of the helper in the form of a diagnostic, so run() reports it through the same
// error list as a compile error.
HelperDiagnostic stopped(const std::string& why) {
    HelperDiagnostic diag;
    diag.message = "Paper compiler stopped: " + why;
    return diag;
}

}  // namespace

// The storage is borrowed and has to outlive the compiler. With null, prepare_packages() does
// nothing and the helper's folders come from the environment.
PaperCompiler::PaperCompiler(HelperOptions options, const PaperPackageStorage* storage)
    : options_(std::move(options)), storage_(storage) {}

PaperCompiler::~PaperCompiler() {
    std::lock_guard lock(mutex_);
    stop();
}

HelperStats PaperCompiler::last_stats() const {
    std::lock_guard lock(mutex_);
    return stats_;
}

// 0 when no helper is running.
pid_t PaperCompiler::helper_pid() const {
    std::lock_guard lock(mutex_);
    return process_ ? process_->pid : 0;
}

// The caller holds mutex_. Does nothing without a helper, so it may be called again after a
// failure. The write side is shut down first to let the helper finish by itself, then the process
// is reaped, and the descriptor is closed last.
void PaperCompiler::stop() {
    if (!process_) return;
    if (process_->fd >= 0) {
        ::shutdown(process_->fd, SHUT_WR);  // the helper ends at the end of its input
    }
    if (process_->pid > 0) {
        int status = 0;
        bool reaped = false;
        // Polls for about two seconds, 200 times 10 ms, before the helper is killed.
        for (int i = 0; i < 200 && !reaped; ++i) {
            const pid_t r = ::waitpid(process_->pid, &status, WNOHANG);
            // An error other than EINTR means there is no such child left to wait for, so it
            // counts as reaped.
            if (r == process_->pid || (r < 0 && errno != EINTR)) reaped = true;
            else std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (!reaped) {
            ::kill(process_->pid, SIGKILL);
            // Waits again after the kill, since an unreaped child would remain as a zombie.
            while (::waitpid(process_->pid, &status, 0) < 0 && errno == EINTR) {
            }
        }
    }
    if (process_->fd >= 0) ::close(process_->fd);
    process_.reset();
}

// The caller holds mutex_. An existing process_ is taken as running without a check: a helper that
// died shows at the next exchange(), which stops it, and the call after that starts a new one. On
// false process_ is empty and `error` says why.
bool PaperCompiler::ensure_started(std::string& error) {
    if (process_) return true;
    auto proc = std::make_unique<Process>();
    auto workspace = datatable::TempDir::create("paper-world-");
    auto fonts = datatable::TempDir::create("paper-fonts-");
    if (!workspace || !fonts) {
        error = workspace ? fonts.message() : workspace.message();
        return false;
    }
    proc->workspace.emplace(std::move(*workspace));
    proc->font_config.emplace(std::move(*fonts));
    // A font configuration naming one empty folder: without it the binding
    // searches the system's fonts.
    const fs::path empty_fonts = proc->font_config->path() / "none";
    const fs::path conf = proc->font_config->path() / "fonts.conf";
    std::error_code ec;
    fs::create_directory(empty_fonts, ec);
    {
        std::ofstream out(conf);
        out << "<?xml version=\"1.0\"?>\n<fontconfig><dir>" << empty_fonts.string() << "</dir></fontconfig>\n";
        if (!out) {
            error = "cannot write the font configuration";
            return false;
        }
    }

    std::vector<std::string> env;
    // Entries dropped from the inherited environment so that the ones added below are the only
    // ones. NO_PROXY, FONTCONFIG_PATH and TYPST_FONT_PATHS are not set again; an inherited
    // NO_PROXY could exempt hosts from the proxy given below.
    static constexpr std::string_view kReplaced[] = {"HTTP_PROXY=", "HTTPS_PROXY=", "ALL_PROXY=", "NO_PROXY=",
                                                     "http_proxy=", "https_proxy=", "all_proxy=", "no_proxy=",
                                                     "FONTCONFIG_FILE=", "FONTCONFIG_PATH=", "XDG_DATA_HOME=",
                                                     "XDG_CACHE_HOME=", "TYPST_FONT_PATHS="};
    for (char** e = environ; e && *e; ++e) {
        const std::string_view entry(*e);
        bool replaced = false;
        for (const std::string_view prefix : kReplaced) replaced = replaced || entry.starts_with(prefix);
        if (!replaced) env.emplace_back(entry);
    }
    // Both spellings are set because programs differ in which one they read. The names already end
    // in "=", so the value is simply appended.
    for (const char* name : {"HTTP_PROXY=", "HTTPS_PROXY=", "ALL_PROXY=", "http_proxy=", "https_proxy=", "all_proxy="})
        env.push_back(name + options_.blocked_proxy);
    env.push_back("FONTCONFIG_FILE=" + conf.string());
    // The helper must look in the same folders that the storage fills, or it would not find the
    // packages prepared before the compile.
    const PackageStorageOptions folders = storage_ ? storage_->options() : package_options_from_environment();
    // Without a folder the helper gets an empty one, never the user's.
    env.push_back("XDG_DATA_HOME=" + (folders.data_home ? *folders.data_home : empty_fonts).string());
    env.push_back("XDG_CACHE_HOME=" + (folders.cache_home ? *folders.cache_home : empty_fonts).string());
    // These pointers lead into the strings of `env`, which must not grow or change until the spawn
    // is done.
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    int fds[2];
    // Close-on-exec keeps both ends out of other programs this process starts. A stray copy of the
    // helper's end would hide its death, as reading here would never reach the end of the stream.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
        error = std::string("socketpair: ") + std::strerror(errno);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // One socket becomes both standard input and standard output. The copies made by dup2 do not
    // carry the close-on-exec flag, so they stay open in the helper.
    posix_spawn_file_actions_adddup2(&actions, fds[1], 0);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    // Named strings, because argv needs writable pointers that stay valid through the spawn call.
    std::string node = options_.node.string(), script = options_.script.string(),
                modules = options_.module_dir.string(), root = proc->workspace->path().string();
    char* argv[] = {node.data(), script.data(), modules.data(), root.data(), nullptr};
    pid_t pid = 0;
    const int rc = ::posix_spawnp(&pid, node.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    // posix_spawnp() returns the error number itself, so strerror() gets rc and not errno.
    if (rc != 0) {
        ::close(fds[0]);
        error = "cannot start " + node + ": " + std::strerror(rc);
        return false;
    }
    proc->pid = pid;
    proc->fd = fds[0];
    // Handed over before the first frame is sent, so that stop() can clean up the process if the
    // start fails from here on.
    process_ = std::move(proc);

    // The fonts, once per helper.
    json header = {{"op", "init"}, {"fonts", json::array()}};
    std::string payload;
    // The header lists only the sizes. The blobs follow back to back in the same order, so sizes
    // 10 and 20 mean bytes 0 to 9 and 10 to 29 of the payload.
    for (const std::string_view blob : options_.font_blobs) {
        header["fonts"].push_back(blob.size());
        payload.append(blob);
    }
    const std::string text = header.dump();
    // A frame starts with 12 bytes: the length of the JSON in 4, then that of the payload in 8,
    // both little-endian. The JSON and the payload follow. Replies have the same form.
    std::string frame(12, '\0');
    put_le(frame.data(), text.size(), 4);
    put_le(frame.data() + 4, payload.size(), 8);
    frame += text;
    if (!write_all(process_->fd, frame.data(), frame.size(), error) ||
        !write_all(process_->fd, payload.data(), payload.size(), error)) {
        stop();
        return false;
    }
    char head[12];
    std::string reply;
    if (!read_all(process_->fd, head, 12, error)) {
        int status = 0;
        if (::waitpid(process_->pid, &status, 0) == process_->pid) {
            error += " (" + exit_text(status) + ")";
            // Already reaped here, so stop() must not wait for this number again.
            process_->pid = 0;
        }
        stop();
        return false;
    }
    // JSON and payload are read together and to the end; anything left over would be taken for the
    // head of the next reply.
    reply.resize(get_le(head, 4) + get_le(head + 4, 8));
    if (!read_all(process_->fd, reply.data(), reply.size(), error)) {
        stop();
        return false;
    }
    return true;
}

// Works through a queue that grows while it runs: the mentions in the main text, then those in the
// sources, then those in each package that was prepared. Failures go into `errors`, and run()
// gives up before starting a helper when there are any.
std::optional<std::string> PaperCompiler::prepare_packages(const PaperWorld& world,
                                                           std::vector<HelperDiagnostic>& errors) const {
    if (!storage_) return std::nullopt;
    // Where a package was named: the main text, another Paper of the
    // project, or a package that was prepared.
    enum class From { Main, Source, Package };
    struct Pending {
        FoundPackage found;
        From from;
    };
    std::vector<Pending> queue;
    for (const FoundPackage& f : find_package_refs(world.main_text())) queue.push_back({f, From::Main});
    for (const auto& [path, text] : world.sources()) {
        for (const FoundPackage& f : find_package_refs(text)) queue.push_back({f, From::Source});
    }
    // A package that cannot be had stops the compile only where the Paper
    // or a package it uses imports it. Another Paper's imports, and names
    // in comments, prose or sheet data, leave the compile to the compiler,
    // which fails on its own if it needs the package after all.
    std::optional<ide::TypstSyntax> main_syntax;
    const auto needed = [&](const Pending& item) {
        if (item.from == From::Package) return true;
        if (item.from == From::Source) return false;
        // The main text is parsed at the first failure that needs it, so a run in which each
        // package is found does not pay for it.
        if (!main_syntax) main_syntax.emplace(std::string(world.main_text()));
        return imported_at(*main_syntax, item.found.position);
    };
    // Each package is asked for once; its failure is reported at the first
    // mention that needs it.
    std::set<std::string> seen, reported;
    std::map<std::string, std::string> failures;
    for (size_t i = 0; i < queue.size(); ++i) {
        // A copy, not a reference: the push_back calls below may move the queue's storage.
        const Pending item = queue[i];
        const std::string key = item.found.package.text();
        if (seen.insert(key).second) {
            platform::Result<fs::path> folder = storage_->prepare(item.found.package);
            if (!folder) {
                failures.emplace(key, folder.message());
            } else {
                // The package's own imports, transitively.
                std::error_code ec;
                // An error while walking the folder ends the walk quietly, and the imports found
                // so far stay in the queue.
                for (fs::recursive_directory_iterator it(*folder, ec), end; !ec && it != end; it.increment(ec)) {
                    if (!it->is_regular_file(ec) || it->path().extension() != ".typ") continue;
                    std::ifstream in(it->path(), std::ios::binary);
                    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
                    for (const FoundPackage& f : find_package_refs(text)) queue.push_back({f, From::Package});
                }
            }
        }
        // Asked for each mention and not just the first: a package named in a comment and imported
        // further down is reported at the import. needed() comes last because it may parse the
        // main text.
        const auto failure = failures.find(key);
        if (failure == failures.end() || reported.count(key) || !needed(item)) continue;
        reported.insert(key);
        HelperDiagnostic diag;
        diag.message = failure->second;
        diag.in_main = item.from == From::Main;
        if (diag.in_main) {
            const std::string_view text = world.main_text();
            // The mention is as long as the package's text: "@preview/example:0.1.0" covers 22
            // bytes. The offsets become lines and columns because HelperDiagnostic holds those.
            diag.range = std::make_pair(position_of(text, item.found.position),
                                        position_of(text, item.found.position + key.size()));
        }
        errors.push_back(std::move(diag));
    }
    return std::nullopt;
}

// Sends one request and waits for its answer. The caller holds mutex_ and has a started helper,
// and payload_size must be the sum of the payload's sizes, as the helper counts on it. After false
// the helper is stopped and process_ is null, so callers must not touch it.
bool PaperCompiler::exchange(const std::string& header, const std::vector<const std::string*>& payload,
                             uint64_t payload_size, Reply& reply, std::string& error) {
    std::string frame(12, '\0');
    put_le(frame.data(), header.size(), 4);
    put_le(frame.data() + 4, payload_size, 8);
    frame += header;
    bool ok = write_all(process_->fd, frame.data(), frame.size(), error);
    // The first failure skips the remaining writes and the read, so `error` keeps its message.
    for (const std::string* bytes : payload) ok = ok && write_all(process_->fd, bytes->data(), bytes->size(), error);
    stats_.bytes_written = frame.size() + payload_size;

    char head[12];
    ok = ok && read_all(process_->fd, head, 12, error);
    std::string body;
    if (ok) {
        const uint64_t json_size = get_le(head, 4), payload_len = get_le(head + 4, 8);
        body.resize(json_size);
        reply.payload.resize(payload_len);
        ok = read_all(process_->fd, body.data(), body.size(), error) &&
             read_all(process_->fd, reply.payload.data(), reply.payload.size(), error);
    }
    if (!ok) {
        int status = 0;
        // Does not block: the exit status is added only if the helper has already ended. The pid
        // is then cleared so that stop() does not wait for it again.
        if (process_->pid > 0 && ::waitpid(process_->pid, &status, WNOHANG) == process_->pid) {
            error += " (" + exit_text(status) + ")";
            process_->pid = 0;
        }
        stop();
        return false;
    }
    // Parsed without exceptions. Broken JSON still returns true with a discarded header, which the
    // callers have to check.
    reply.header = json::parse(body, nullptr, false);
    return true;
}

// On a failure other than Unavailable and SyntaxErrors, `text` carries the message instead of the
// formatted source.
FormatOutput PaperCompiler::format(const std::string& text, int indent, int width) {
    std::lock_guard lock(mutex_);
    FormatOutput out;
    stats_ = {};
    std::error_code ec;
    // The formatter is an optional module; looking for its file first avoids starting a helper
    // that could not do the work.
    if (!fs::is_regular_file(options_.module_dir / "@typstyle" / "typstyle-wasm-bundler" / "typstyle_wasm_bg.wasm", ec)) {
        out.status = FormatStatus::Unavailable;
        return out;
    }
    std::string error;
    if (!ensure_started(error)) {
        out.text = "Paper compiler stopped: " + error;
        return out;
    }
    const json header = {{"op", "format"}, {"text", text}, {"indent", indent}, {"width", width}};
    Reply reply;
    // With the default handler dump() throws on invalid UTF-8. Here such bytes are replaced by
    // U+FFFD.
    if (!exchange(header.dump(-1, ' ', false, json::error_handler_t::replace), {}, 0, reply, error)) {
        out.text = "Paper compiler stopped: " + error;
        return out;
    }
    if (reply.header.is_discarded() || !reply.header.value("ok", false)) {
        out.text = reply.header.is_object() ? reply.header.value("error", std::string("bad reply")) : "bad reply";
        return out;
    }
    // The helper did answer but declined the text; `text` stays empty and the status alone tells
    // the caller.
    if (reply.header.contains("refused")) {
        out.status = FormatStatus::SyntaxErrors;
        return out;
    }
    const json& formatted = reply.header["formatted"];
    if (!formatted.is_string()) {
        out.text = "bad reply";
        return out;
    }
    out.status = FormatStatus::Formatted;
    out.text = formatted.get<std::string>();
    return out;
}

namespace {

// Document numbers are the process's, not a helper's: a number names the
// same document whichever helper is asked, and a restarted helper, which
// holds none, can never mistake one for another.
std::atomic<uint64_t> next_document{1};

}  // namespace

// The common path of compile(), export_pdf() and the second compile in page_text(). It does not
// lock, so callers must hold mutex_. The world is taken by value because it ends up inside the
// resulting paper.
CompileOutput PaperCompiler::run(PaperWorld world, Output output, std::string* pdf_out) {
    CompileOutput out;
    stats_ = {};
    prepare_packages(world, out.errors);
    // A missing package ends the run here, before a helper is started or asked.
    if (!out.errors.empty()) return out;

    std::string error;
    if (!ensure_started(error)) {
        out.errors.push_back(stopped(error));
        return out;
    }
    const char* kind = output == Output::Pdf ? "pdf" : output == Output::Text ? "text" : "pages";
    json header = {{"op", "compile"}, {"main", world.main_text()}, {"output", kind}, {"document", next_document++}};
    json sources = json::array();
    for (const auto& [path, text] : world.sources()) sources.push_back({path, text});
    header["sources"] = std::move(sources);
    json files = json::array();
    std::set<std::string> held;
    std::vector<const std::string*> payload;
    uint64_t payload_size = 0;
    for (const auto& [path, bytes] : world.files()) {
        std::string hash = hex_hash(*bytes);
        // Content counts as known if the helper kept it from the last compile or if it was already
        // added to this request. Two paths with the same new 10 bytes are listed with sizes 10 and
        // 0, and the bytes are sent once.
        const bool known = process_->files_held.count(hash) > 0 || held.count(hash) > 0;
        files.push_back({path, hash, known ? 0 : bytes->size()});
        if (!known && !bytes->empty()) {
            // Bare pointers into bytes that `world` keeps alive, so the world must last until the
            // exchange is over.
            payload.push_back(bytes.get());
            payload_size += bytes->size();
        }
        held.insert(std::move(hash));
    }
    header["files"] = std::move(files);
    Reply reply;
    if (!exchange(header.dump(-1, ' ', false, json::error_handler_t::replace), payload, payload_size, reply, error)) {
        out.errors.push_back(stopped(error));
        return out;
    }
    // Replaced and not merged: files that this compile did not name no longer count as held and
    // are sent again when they return. After a failed exchange there is no process_ to update.
    process_->files_held = std::move(held);
    if (reply.header.is_discarded() || !reply.header.value("ok", false)) {
        const std::string why = reply.header.is_object() ? reply.header.value("error", std::string("bad reply"))
                                                         : std::string("bad reply");
        // The helper answered but failed: its file set is unknown now.
        process_->files_held.clear();
        out.errors.push_back(stopped(why));
        return out;
    }
    // The main file's path as the helper sees it, below its workspace; diagnostics are matched
    // against it.
    const std::string main_path = (process_->workspace->path() / kMainPath).string();
    stats_.helper_compile_ms = reply.header.value("compile_ms", 0.0);
    out.errors = read_diagnostics(reply.header["errors"], main_path);
    out.warnings = read_diagnostics(reply.header["warnings"], main_path);
    // 0 stands for no document, which is why next_document starts at 1.
    const uint64_t document = reply.header.value("document", uint64_t{0});
    // Warnings alone do not stop a paper from being made; any error does.
    if (document != 0 && out.errors.empty()) {
        auto paper = std::make_shared<CompiledPaper>();
        paper->document = document;
        size_t at = 0;
        if (output == Output::Text) {
            paper->page_text = read_page_text(reply.header["layout"]);
            paper->has_page_text = true;
        }
        for (const json& size : reply.header["page_sizes"]) {
            // The payload holds the pages back to back: sizes 100 and 50 give bytes 0 to 99 and
            // 100 to 149. A size beyond the rest is cut to what is there, so `at` never passes the
            // end and substr() cannot throw.
            const size_t n = std::min(size.get<size_t>(), reply.payload.size() - at);
            paper->page_svgs.push_back(reply.payload.substr(at, n));
            at += n;
        }
        // Moved only now, since the request was built from it and its bytes had to stay alive
        // during the exchange.
        paper->world = std::move(world);
        out.paper = std::move(paper);
        if (pdf_out) *pdf_out = reply.payload.substr(0, reply.header.value("pdf_size", size_t{0}));
    }
    return out;
}

// Holds the lock for the whole compile, so calls from several threads take turns with the one
// helper.
CompileOutput PaperCompiler::compile(PaperWorld world) {
    std::lock_guard lock(mutex_);
    return run(std::move(world), Output::Pages, nullptr);
}

// Tries the cheapest way first: the text already in the paper, then the helper's document by its
// number, then a new compile of the paper's world. The paper itself is not changed;
// with_page_text() makes a copy that carries the result.
PageTextOutput PaperCompiler::page_text(const CompiledPaper& paper) {
    std::lock_guard lock(mutex_);
    PageTextOutput result;
    if (paper.has_page_text) {
        result.pages = paper.page_text;
        return result;
    }
    stats_ = {};
    std::string error;
    if (!ensure_started(error)) {
        result.error = "Paper compiler stopped: " + error;
        return result;
    }
    const json header = {{"op", "layout"}, {"document", paper.document}};
    Reply reply;
    // A helper that stopped meanwhile held nothing: the world is compiled
    // again in a new one, as for a document pushed out.
    if (exchange(header.dump(), {}, 0, reply, error)) {
        if (reply.header.is_object() && reply.header.value("ok", false) && reply.header.contains("layout")) {
            stats_.helper_compile_ms = reply.header.value("compile_ms", 0.0);
            result.pages = read_page_text(reply.header["layout"]);
            return result;
        }
        // Only an answer marked "missing" goes on to the new compile. Any other refusal is
        // returned as the error, because compiling again is meant for a document the helper does
        // not hold.
        if (!reply.header.is_object() || !reply.header.value("missing", false)) {
            result.error = reply.header.is_object() ? reply.header.value("error", std::string("bad reply")) : "bad reply";
            return result;
        }
    }
    // The helper no longer holds the document: its world again, for the
    // text alone.
    CompileOutput again = run(paper.world, Output::Text, nullptr);
    // Without a paper the first error explains why; the fixed sentence covers an empty error list.
    if (!again.paper) {
        result.error = again.errors.empty() ? std::string("the Paper did not compile again") : again.errors[0].message;
        return result;
    }
    result.pages = again.paper->page_text;
    return result;
}

// Returns a full copy and leaves the given paper as it was, so anyone still reading that one is
// not disturbed.
CompiledPaper with_page_text(const CompiledPaper& paper, std::vector<PageText> pages) {
    CompiledPaper out = paper;
    out.page_text = std::move(pages);
    out.has_page_text = true;
    return out;
}

PdfOutput PaperCompiler::export_pdf(std::string main_text,
                                    const std::vector<std::pair<std::string, std::string>>& sources,
                                    const std::vector<std::pair<std::string, SharedBytes>>& files) {
    PaperWorld world = PaperWorld::make(std::move(main_text), sources, files);
    // run() consumes the world, but to_diagnostics() needs its main text afterwards to turn lines
    // and columns into offsets.
    const PaperWorld copy = world;
    std::string pdf;
    // Taken after the world is built, so that work does not hold up other callers.
    std::lock_guard lock(mutex_);
    CompileOutput out = run(std::move(world), Output::Pdf, &pdf);
    PdfOutput result;
    if (out.paper) {
        result.pdf = std::move(pdf);
        return result;
    }
    result.diagnostics = to_diagnostics(copy, out.errors);
    return result;
}

// Needs the paper's page text. Without it the list of pages is empty and every point names
// nothing.
PreviewHit preview_jump(const CompiledPaper& paper, size_t page, float x_pt, float y_pt) {
    return locate_in_source(paper.world.main_text(), paper.page_text, page, x_pt, y_pt);
}

std::optional<PreviewSource> preview_definition(const CompiledPaper& paper, size_t page, float x_pt, float y_pt) {
    const PreviewHit hit = preview_jump(paper, page, x_pt, y_pt);
    // Only a place in the text can have a definition; a link or an empty hit gives none.
    const size_t* offset = std::get_if<size_t>(&hit);
    if (!offset) return std::nullopt;
    const auto range = ide::definition(ide::TypstSyntax(std::string(paper.world.main_text())), *offset);
    if (!range) return std::nullopt;
    return PreviewSource{range->first, range->second};
}

PreviewJump preview_source_range(const CompiledPaper& paper, size_t page, float x_pt, float y_pt) {
    return widen_preview_hit(paper.world.main_text(), preview_jump(paper, page, x_pt, y_pt));
}

// A link passes through unchanged and an empty hit stays empty. A byte offset is widened to the
// source range around it, for which the main text is parsed anew.
PreviewJump widen_preview_hit(std::string_view main_text, const PreviewHit& hit) {
    if (const PreviewUrl* url = std::get_if<PreviewUrl>(&hit)) return *url;
    const size_t* offset = std::get_if<size_t>(&hit);
    if (!offset) return std::monostate{};
    const auto [start, end] = ide::source_range_at(ide::TypstSyntax(std::string(main_text)), *offset);
    return PreviewSource{start, end};
}

// Gives one entry for each input, in the same order. Diagnostics from other files keep their
// message but get no range, as their lines do not belong to the main text.
std::vector<PaperDiagnostic> to_diagnostics(const PaperWorld& world, const std::vector<HelperDiagnostic>& list) {
    std::vector<PaperDiagnostic> out;
    out.reserve(list.size());
    for (const HelperDiagnostic& d : list) {
        PaperDiagnostic diag;
        diag.message = d.message;
        diag.severity = d.severity;
        if (d.in_main && d.range) {
            const size_t s = offset_of(world.main_text(), d.range->first);
            const size_t e = offset_of(world.main_text(), d.range->second);
            // Keeps the end from lying before the start if the helper sent a reversed range.
            diag.range = std::make_pair(s, std::max(s, e));
        }
        out.push_back(std::move(diag));
    }
    return out;
}

// Moves ranges from the compiled text, which begins with the prelude, to the text behind it. With
// a prelude of 100 bytes, 120 to 130 becomes 20 to 30, while 90 to 110 starts in the prelude and
// loses its range. The message is kept either way.
void shift_by_prelude(std::vector<PaperDiagnostic>& diagnostics, size_t prelude_length) {
    for (PaperDiagnostic& d : diagnostics) {
        if (!d.range) continue;
        const auto [s, e] = *d.range;
        if (s < prelude_length) {
            d.range.reset();
            continue;
        }
        // The test on the end keeps the unsigned subtraction from wrapping round to a huge offset.
        d.range = std::make_pair(s - prelude_length, e < prelude_length ? 0 : e - prelude_length);
    }
}

}  // namespace typst_doc
