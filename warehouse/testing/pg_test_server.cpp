/*
 * Builds throwaway PostgreSQL clusters for tests and hands out connections to them.
 * start_pg_cluster runs initdb once, copies the resulting data folder for a plain, a TLS and an
 * untrusted-TLS server, and starts each through start_instance. stop_pg_cluster ends the servers
 * and deletes their shared root folder. The write and read functions pass a cluster between
 * processes as a key=value file, and pg_test_cluster picks such a file or starts its own servers,
 * once per process. The superuser helpers open a fresh connection to the plain server for each
 * call.
 */
#include "warehouse/testing/pg_test_server.h"

#include "platform/http/testing/test_certs.h"

#include <fcntl.h>
#include <libpq-fe.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>
#include <vector>

namespace warehouse::testing {
namespace {

namespace fs = std::filesystem;
using platform::Err;
using platform::Result;

std::string bin_dir() {
    // The order is the preference: with 15 and 17 both installed, 15 is used. A folder counts only
    // if it holds both postgres and initdb; an empty result means no usable version.
    for (const char* v : {"15", "16", "17", "14", "13"}) {
        std::string d = std::string("/usr/lib/postgresql/") + v + "/bin";
        if (fs::exists(d + "/postgres") && fs::exists(d + "/initdb")) return d;
    }
    return {};
}

bool running_as_root() { return geteuid() == 0; }

std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string tail(const std::string& s, size_t n = 2000) { return s.size() > n ? s.substr(s.size() - n) : s; }

using platform::http::testing::KeyCert;
using platform::http::testing::make_cert;

// ---- processes -----------------------------------------------------------

struct Owner {
    uid_t uid = 0;
    gid_t gid = 0;
};

// PostgreSQL refuses to run as root, so under root the files go to nobody, the same user that
// as_postgres_user switches to. The two must stay in step, or the server cannot open its own data
// folder.
Owner postgres_owner() {
    Owner o{geteuid(), getegid()};
    if (running_as_root()) {
        if (passwd* pw = getpwnam("nobody")) o = {pw->pw_uid, pw->pw_gid};
    }
    return o;
}

void chown_tree(const fs::path& p, Owner o) {
    // Without root the files already belong to the user who runs the server, and changing their
    // owner would not be permitted.
    if (!running_as_root()) return;
    (void)!chown(p.c_str(), o.uid, o.gid);
    if (fs::is_directory(p))
        for (auto& e : fs::recursive_directory_iterator(p)) (void)!lchown(e.path().c_str(), o.uid, o.gid);
}

// argv for running a server program, through runuser as root.
std::vector<std::string> as_postgres_user(std::vector<std::string> argv) {
    if (!running_as_root()) return argv;
    std::vector<std::string> out = {"/usr/sbin/runuser", "-u", "nobody", "--"};
    // postgres_unavailable_reason has already required one of the two paths to exist.
    if (!fs::exists(out[0])) out[0] = "/sbin/runuser";
    out.insert(out.end(), argv.begin(), argv.end());
    return out;
}

// Returns without waiting for the program to succeed: an exec failure shows up as the child's exit
// status 127. The log is opened before the fork with the caller's rights, so the server's user
// needs no write access to the root folder.
pid_t spawn(const std::vector<std::string>& argv, const std::string& log, bool die_with_parent) {
    // Filled before the fork, because a child forked from a process with several threads should
    // not allocate. The pointers lead into argv's strings, which therefore have to stay unchanged
    // until execv.
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    pid_t parent = getpid();
    pid_t pid = fork();
    if (pid == 0) {
        if (die_with_parent) {
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            // The parent may have died between fork and prctl, in which case the signal would
            // never come. The changed parent pid reveals that, so this check has to follow the
            // prctl call.
            if (getppid() != parent) _exit(127);
        } else {
            setsid();  // outlive the fixture program and its process group
        }
        // dup2 does not carry O_CLOEXEC over to the copy, so descriptors 0, 1 and 2 survive the
        // exec while the originals do not.
        dup2(in, 0);
        dup2(out, 1);
        dup2(out, 2);
        // Nothing else may stay open: a test runner waits for its pipes.
        for (int fd = 3; fd < 1024; ++fd) close(fd);
        execv(args[0], args.data());
        _exit(127);
    }
    ::close(out);
    ::close(in);
    return pid;
}

// True for a zombie too: it still answers signal 0 until its parent reaps it, though the program
// has ended.
bool is_gone(pid_t pid) {
    if (pid <= 0) return true;
    if (kill(pid, 0) != 0) return true;
    std::string stat = read_file(fs::path("/proc") / std::to_string(pid) / "stat");
    // The stat line reads "pid (name) state ...", and the name may itself contain parentheses, so
    // the last one is taken. In "42 (a) b) Z 1" that is the one after b, and two characters on
    // stands the state, Z.
    size_t close_paren = stat.rfind(')');
    return close_paren != std::string::npos && close_paren + 2 < stat.size() && stat[close_paren + 2] == 'Z';
}

// Binds port 0 so that the kernel picks a port, reads it back and releases it. Nothing reserves
// the port afterwards; start_instance tries again with another one if it is taken before the
// server binds it.
uint16_t free_port() {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    uint16_t port = ntohs(a.sin_port);
    close(s);
    return port;
}

Result<void> run_to_end(const std::vector<std::string>& argv, const std::string& log) {
    pid_t pid = spawn(argv, log, true);
    int status = 0;
    waitpid(pid, &status, 0);
    // Death by a signal counts as failure, like a nonzero exit. Under root the first four words
    // are the runuser prefix, so index 4 names the real program in the message.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return Err(fmt::format("{} failed: {}", argv[running_as_root() ? 4 : 0], tail(read_file(log))));
    return {};
}

Result<void> write_owned(const fs::path& p, const std::string& text, mode_t mode, Owner o) {
    int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0) return Err("write " + p.string() + ": " + std::strerror(errno));
    (void)!::write(fd, text.data(), text.size());
    // open applies the umask to the mode and ignores the mode for a file that already exists, so
    // it is set again here. PostgreSQL rejects a private key that others can access.
    fchmod(fd, mode);
    if (running_as_root()) (void)!fchown(fd, o.uid, o.gid);
    ::close(fd);
    return {};
}

// The durability settings are off because the data is disposable. With the logging collector off,
// the server's messages stay on stderr and land in the log that start_instance searches.
std::vector<std::string> server_argv(const PgInstance& inst, const std::string& bin, bool tls) {
    std::vector<std::string> argv = {bin + "/postgres", "-D", inst.data_dir, "-p", std::to_string(inst.port),
                                     "-k", inst.socket_dir,
                                     "-c", "listen_addresses=127.0.0.1", "-c", "fsync=off",
                                     "-c", "full_page_writes=off", "-c", "synchronous_commit=off",
                                     "-c", "shared_buffers=16MB", "-c", "max_connections=80",
                                     "-c", "log_min_messages=warning", "-c", "logging_collector=off"};
    if (tls) {
        // Relative names resolve against the data folder, where start_pg_cluster has put the
        // certificate and key before the start.
        for (const char* opt : {"ssl=on", "ssl_cert_file=server.crt", "ssl_key_file=server.key"}) {
            argv.push_back("-c");
            argv.push_back(opt);
        }
    }
    return argv;
}

// Starts the server and waits until it answers. Spawns from the calling
// thread, since a child's parent-death signal follows the spawning thread.
Result<void> start_instance(PgInstance& inst, const std::string& bin, const fs::path& root, const std::string& name,
                            bool tls, bool die_with_parent) {
    // Only a lost race for the port leads to another attempt; a different early exit or a timeout
    // ends the loop with the log's tail.
    for (int attempt = 0; attempt < 5; ++attempt) {
        inst.port = free_port();
        std::string log = (root / (name + ".log")).string();
        inst.child = spawn(as_postgres_user(server_argv(inst, bin, tls)), log, die_with_parent);
        std::string ping = fmt::format("host=127.0.0.1 port={} dbname=postgres user=postgres connect_timeout=2",
                                       inst.port);
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        bool up = false, died = false;
        while (std::chrono::steady_clock::now() < deadline) {
            // PQping needs no valid login. It reports OK once the server accepts connections, so a
            // server that is still starting up keeps the loop going.
            if (PQping(ping.c_str()) == PQPING_OK) {
                up = true;
                break;
            }
            int status;
            // Notices an early exit at once instead of waiting out the 30 seconds, and reaps the
            // child, so its pid must not be signalled afterwards.
            if (waitpid(inst.child, &status, WNOHANG) == inst.child) {
                died = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (up) {
            // The first line of postmaster.pid is the server's own pid, and atoi stops at the
            // line's end. It is kept apart from inst.child, which under root was launched as
            // runuser.
            std::string pidfile = read_file(fs::path(inst.data_dir) / "postmaster.pid");
            inst.postmaster = pid_t(std::atoi(pidfile.c_str()));
            return {};
        }
        std::string text = read_file(log);
        // The search relies on English server messages, which initdb's --locale=C provides.
        if (died && text.find("could not bind") != std::string::npos) continue;  // port taken meanwhile
        if (!died) kill(inst.child, SIGKILL);
        return Err(fmt::format("postgres ({}) did not start: {}", name, tail(text)));
    }
    return Err("postgres (" + name + ") found no free port");
}

void stop_instance(const PgInstance& inst) {
    pid_t target = inst.postmaster ? inst.postmaster : inst.child;
    // kill treats 0 as the caller's whole process group and -1 as every process it may signal, so
    // an unset or failed pid must not get past this line.
    if (target <= 0) return;
    kill(target, SIGINT);  // fast shutdown
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (std::chrono::steady_clock::now() < deadline) {
        // Reaps the child when this process started it. In another process, such as the fixture's
        // stop run, the call merely fails and is_gone alone decides.
        if (inst.child > 0) waitpid(inst.child, nullptr, WNOHANG);
        if (is_gone(target)) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!is_gone(target)) kill(target, SIGKILL);
    // A wrapper process can outlast the server it launched, so the child gets its own signal.
    if (inst.child > 0) {
        if (!is_gone(inst.child)) kill(inst.child, SIGTERM);
        waitpid(inst.child, nullptr, WNOHANG);
    }
}

// On success the caller owns the connection and must PQfinish it. A failed attempt also leaves an
// object to free, and its message is copied out first because PQfinish releases it.
Result<PGconn*> connect_super(const PgCluster& c, const std::string& database) {
    PGconn* conn = PQconnectdb(superuser_conninfo(c, database).c_str());
    if (PQstatus(conn) != CONNECTION_OK) {
        std::string e = PQerrorMessage(conn);
        PQfinish(conn);
        return Err(e);
    }
    return conn;
}

}  // namespace

std::string postgres_unavailable_reason() {
    if (bin_dir().empty()) return "PostgreSQL server binaries not found under /usr/lib/postgresql/*/bin (install the Debian package postgresql)";
    if (running_as_root() && !fs::exists("/usr/sbin/runuser") && !fs::exists("/sbin/runuser"))
        return "runuser is missing, so postgres cannot run as an unprivileged user";
    return {};
}

Result<PgCluster> start_pg_cluster(bool die_with_parent) {
    if (auto why = postgres_unavailable_reason(); !why.empty()) return Err(why);
    std::string bin = bin_dir();
    PgCluster c;
    const char* tmp = std::getenv("TMPDIR");
    std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/vx-pg-XXXXXX";
    if (!mkdtemp(tmpl.data())) return Err(std::string("mkdtemp: ") + std::strerror(errno));
    c.root = tmpl;
    chmod(c.root.c_str(), 0711);  // the server's user passes through
    fs::path root = c.root;
    Owner owner = postgres_owner();

    fs::path base = root / "base";
    fs::create_directory(base);
    chown_tree(base, owner);
    if (auto w = write_owned(root / "pwfile", c.superuser_password + "\n", 0600, owner); !w) return w.error();
    // TCP logins need the password, while connections through the Unix socket are trusted. The
    // copies made below inherit these rules, the superuser and its password.
    auto init = run_to_end(as_postgres_user({bin + "/initdb", "-D", base.string(), "-U", c.superuser,
                                             "--pwfile=" + (root / "pwfile").string(), "-A", "scram-sha-256",
                                             "--auth-local=trust", "-E", "UTF8", "--locale=C", "--no-sync",
                                             "--no-instructions"}),
                           (root / "initdb.log").string());
    fs::remove(root / "pwfile");
    if (!init) {
        // No server runs yet; the call is there to remove the root folder.
        stop_pg_cluster(c);
        return init.error();
    }

    auto ca = make_cert("vx-test-ca", nullptr, 1);
    auto server = make_cert("127.0.0.1", ca.get(), 2);
    auto other_ca = make_cert("vx-untrusted-ca", nullptr, 3);
    auto other_server = make_cert("127.0.0.1", other_ca.get(), 4);
    c.ca_pem = ca->cert_pem;
    std::ofstream(root / "ca.pem") << c.ca_pem;

    // One server to prepare; a null cert means it runs without TLS. The cert pointers are borrowed
    // from the objects above, which live until the function returns.
    struct Plan {
        PgInstance* inst;
        const char* name;
        const KeyCert* cert;
    } plans[] = {{&c.plain, "plain", nullptr}, {&c.tls, "tls", server.get()}, {&c.untrusted, "untrusted", other_server.get()}};
    for (auto& p : plans) {
        fs::path data = root / p.name;
        fs::copy(base, data, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
        // PostgreSQL refuses to start on a data folder that is open to other users.
        fs::permissions(data, fs::perms::owner_all, fs::perm_options::replace);
        fs::path sock = root / (std::string(p.name) + "-sock");
        fs::create_directory(sock);
        fs::permissions(sock, fs::perms::owner_all, fs::perm_options::replace);
        // Copies made by root belong to root, so ownership is handed over after copying and before
        // any server starts.
        chown_tree(data, owner);
        chown_tree(sock, owner);
        if (p.cert) {
            auto crt = write_owned(data / "server.crt", p.cert->cert_pem, 0644, owner);
            auto key = write_owned(data / "server.key", p.cert->key_pem, 0600, owner);
            if (!crt || !key) {
                stop_pg_cluster(c);
                return crt ? key.error() : crt.error();
            }
        }
        p.inst->data_dir = data.string();
        p.inst->socket_dir = sock.string();
    }
    fs::remove_all(base);
    for (auto& p : plans) {
        auto started = start_instance(*p.inst, bin, root, p.name, p.cert != nullptr, die_with_parent);
        if (!started) {
            stop_pg_cluster(c);
            return started.error();
        }
    }
    // superuser_exec connects to the plain server, so this role exists there and not on the two
    // TLS servers.
    auto role = superuser_exec(c, fmt::format("CREATE ROLE {} LOGIN CREATEDB PASSWORD '{}'", c.user, c.user_password));
    if (!role) {
        stop_pg_cluster(c);
        return role.error();
    }
    return c;
}

void stop_pg_cluster(const PgCluster& c) {
    // Each stop can wait 15 seconds for its server, so the three run side by side. The joins come
    // before the removal, so that no server is still being shut down while its files are deleted.
    std::vector<std::thread> stoppers;
    for (const PgInstance* i : {&c.plain, &c.tls, &c.untrusted}) stoppers.emplace_back([i] { stop_instance(*i); });
    for (auto& t : stoppers) t.join();
    std::error_code ec;
    if (!c.root.empty()) fs::remove_all(c.root, ec);
}

// User names and passwords are not recorded: the reader takes them from a fresh PgCluster, just as
// start_pg_cluster does.
Result<void> write_pg_cluster_file(const PgCluster& c, const std::string& path) {
    std::ofstream out(path);
    out << "root=" << c.root << "\n";
    auto inst = [&](const char* n, const PgInstance& i) {
        out << n << ".port=" << i.port << "\n" << n << ".socket=" << i.socket_dir << "\n"
            << n << ".data=" << i.data_dir << "\n" << n << ".postmaster=" << i.postmaster << "\n"
            << n << ".child=" << i.child << "\n";
    };
    inst("plain", c.plain);
    inst("tls", c.tls);
    inst("untrusted", c.untrusted);
    out << "ca=" << c.root << "/ca.pem\n";
    if (!out) return Err("write " + path);
    return {};
}

Result<PgCluster> read_pg_cluster_file(const std::string& path, std::string* unavailable) {
    std::ifstream in(path);
    if (!in) return Err("read " + path + ": " + std::strerror(errno));
    std::map<std::string, std::string> kv;
    for (std::string line; std::getline(in, line);) {
        // Splits at the first equals sign, so a value may contain more of them: "root=/tmp/a=b"
        // gives the value "/tmp/a=b".
        size_t eq = line.find('=');
        if (eq != std::string::npos) kv[line.substr(0, eq)] = line.substr(eq + 1);
    }
    // The fixture writes this key in place of a cluster when the servers cannot run here. The
    // caller must pass a non-null pointer; filling it is what tells "skip the tests" apart from a
    // broken file.
    if (kv.count("unavailable")) {
        *unavailable = kv["unavailable"];
        return Err(*unavailable);
    }
    PgCluster c;
    c.root = kv["root"];
    auto inst = [&](const std::string& n, PgInstance& i) {
        i.port = uint16_t(std::atoi(kv[n + ".port"].c_str()));
        i.socket_dir = kv[n + ".socket"];
        i.data_dir = kv[n + ".data"];
        i.postmaster = pid_t(std::atoi(kv[n + ".postmaster"].c_str()));
        i.child = pid_t(std::atoi(kv[n + ".child"].c_str()));
    };
    inst("plain", c.plain);
    inst("tls", c.tls);
    inst("untrusted", c.untrusted);
    c.ca_pem = read_file(kv["ca"]);
    // A missing key reads as an empty string and so as port 0. Since stopping a cluster deletes
    // ca.pem with the root folder, a leftover file that points there is rejected as well.
    if (c.plain.port == 0 || c.ca_pem.empty()) return Err(path + " does not describe running servers");
    return c;
}

// Returns the same cluster for the rest of the process, or null with a reason when the tests
// should be skipped. A servers file that cannot be used, or a failed start, aborts instead, so
// that a broken setup is not mistaken for a skip.
const PgCluster* pg_test_cluster(std::string* reason) {
    static std::once_flag once;
    static std::optional<PgCluster> cluster;
    static std::string why;
    std::call_once(once, [] {
        if (const char* file = std::getenv("VANTORIX_PG_SERVERS"); file && *file) {
            std::string unavailable;
            auto r = read_pg_cluster_file(file, &unavailable);
            if (r) cluster = std::move(*r);
            else if (!unavailable.empty()) why = unavailable;
            else {
                fmt::print(stderr, "PostgreSQL test servers: {}\n", r.message());
                std::abort();
            }
            // Servers from the file belong to the fixture, so no exit handler is registered for
            // them.
            return;
        }
        if (auto missing = postgres_unavailable_reason(); !missing.empty()) {
            why = missing;
            return;
        }
        auto r = start_pg_cluster(true);
        if (!r) {
            fmt::print(stderr, "PostgreSQL test servers did not start: {}\n", r.message());
            std::abort();
        }
        cluster = std::move(*r);
        // Registered after the static cluster was constructed, so the handler runs before its
        // destructor and still finds the value intact.
        std::atexit([] { stop_pg_cluster(*cluster); });
    });
    if (!cluster) {
        if (reason) *reason = why;
        return nullptr;
    }
    return &*cluster;
}

std::string superuser_conninfo(const PgCluster& c, const std::string& database) {
    return fmt::format("host=127.0.0.1 port={} dbname={} user={} password={} sslmode=disable", c.plain.port, database,
                       c.superuser, c.superuser_password);
}

Result<void> superuser_exec(const PgCluster& c, const std::string& sql, const std::string& database) {
    auto conn = connect_super(c, database);
    if (!conn) return conn.error();
    PGresult* r = PQexec(*conn, sql.c_str());
    // Status and message are read before PQclear frees the result. A null result is covered too,
    // since libpq reports it as a fatal error.
    ExecStatusType st = PQresultStatus(r);
    std::string err = PQresultErrorMessage(r);
    PQclear(r);
    PQfinish(*conn);
    // Both outcomes count as success, so a statement that returns rows can be run here and its
    // rows are dropped.
    if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) return Err(err);
    return {};
}

// Gives the first column of the first row as text; further rows and columns are ignored. SQL NULL
// comes back as an empty string, while a result without rows is an error.
Result<std::string> superuser_value(const PgCluster& c, const std::string& sql, const std::string& database) {
    auto conn = connect_super(c, database);
    if (!conn) return conn.error();
    PGresult* r = PQexec(*conn, sql.c_str());
    std::string out;
    bool ok = PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) > 0;
    std::string err = PQresultErrorMessage(r);
    if (ok) out = PQgetvalue(r, 0, 0);
    PQclear(r);
    PQfinish(*conn);
    if (!ok) return Err(err.empty() ? "no rows" : err);
    return out;
}

// The pid separates test processes that share the same servers, and the atomic counter separates
// calls and threads within one. In process 4321, prefix "t" gives "t_4321_0", then "t_4321_1".
std::string unique_name(const std::string& prefix) {
    static std::atomic<int> n{0};
    return fmt::format("{}_{}_{}", prefix, getpid(), n++);
}

}  // namespace warehouse::testing
