#include "warehouse/backends/postgres/postgres_backend.h"

#include "platform/core/log.h"
#include "warehouse/backends/postgres/postgres_tls.h"

#include <fmt/format.h>

#include <string>
#include <utility>
#include <vector>

namespace warehouse::postgres {

using platform::runtime::Ready;
using platform::runtime::Runtime;

namespace {

// The library's connection settings: keyword and value pairs.
struct ClientSettings {
    std::vector<std::pair<std::string, std::string>> params;
    const SecretText* password = nullptr;

    void set(std::string key, std::string value) { params.emplace_back(std::move(key), std::move(value)); }
};

ClientSettings build_settings(const PostgresConfig& c) {
    ClientSettings s;
    s.set("host", c.host);
    s.set("port", std::to_string(c.port));
    s.set("dbname", c.database);
    s.set("user", c.user);
    s.set("application_name", "vantorix");
    // Text values are read as UTF-8, whatever the database's encoding.
    s.set("client_encoding", "UTF8");
    // GSS encryption is not one of the connection's TLS modes.
    s.set("gssencmode", "disable");
    s.password = &c.password;
    return s;
}

WarehouseError runtime_missing() {
    return WarehouseError::internal("postgres: operations must run on a worker of the shared runtime");
}

// How one connection attempt encrypts.
enum class Link : uint8_t {
    Plain,
    // TLS without looking at the certificate: protects against listening,
    // not against a server that pretends (the standard client's "prefer").
    Encrypted,
    // TLS with the chain and the host name verified against the roots.
    Verified,
};

// The library's words when the server answers the TLS request with no.
constexpr std::string_view kServerRefusesTls = "server does not support SSL";

// One connection attempt.
Task<WResult<PgConn>> connect_attempt(ClientSettings settings, Link link, std::string* library_text) {
    Runtime* rt = Runtime::current();
    if (!rt) co_return runtime_missing();
    const bool tls = link != Link::Plain;
    if (tls) {
        auto roots = postgres_roots_file();
        if (!roots) co_return roots.error();
        std::string folder = roots->substr(0, roots->rfind('/'));
        if (link == Link::Verified) {
            settings.set("sslmode", "verify-full");
            settings.set("sslrootcert", *roots);
        } else {
            // "require" verifies as soon as a root file exists: point the
            // library past the user's own.
            settings.set("sslmode", "require");
            settings.set("sslrootcert", folder + "/no-root-certificate");
        }
        // No client certificate is offered and no revocation list is read:
        // point the library's defaults at files that do not exist.
        settings.set("sslcert", folder + "/no-client-certificate");
        settings.set("sslkey", folder + "/no-client-key");
        settings.set("sslcrl", folder + "/no-revocation-list");
    } else {
        settings.set("sslmode", "disable");
    }
    std::vector<const char*> keys, values;
    for (const auto& [k, v] : settings.params) {
        keys.push_back(k.c_str());
        values.push_back(v.c_str());
    }
    keys.push_back("password");
    values.push_back(settings.password->c_str());
    keys.push_back(nullptr);
    values.push_back(nullptr);

    // Starting resolves the host name, which may block: on the blocking pool.
    auto start = [&keys, &values] { return PQconnectStartParams(keys.data(), values.data(), 0); };
    auto started = co_await rt->spawn_blocking(start);
    if (!started) co_return WarehouseError::internal("postgres connect: " + started.message());
    PgConn conn(*started);
    if (!conn) co_return WarehouseError::network("postgres connect: out of memory");
    PostgresPollingStatusType status = PQstatus(conn.get()) == CONNECTION_BAD ? PGRES_POLLING_FAILED
                                                                               : PGRES_POLLING_WRITING;
    while (status != PGRES_POLLING_OK && status != PGRES_POLLING_FAILED) {
        co_await rt->wait_fd(PQsocket(conn.get()), status == PGRES_POLLING_READING ? Ready::Read : Ready::Write);
        status = PQconnectPoll(conn.get());
    }
    if (status == PGRES_POLLING_FAILED) {
        *library_text = pg_error_text(PQerrorMessage(conn.get()));
        co_return postgres_connect_error(*library_text);
    }
    if (tls && !PQsslInUse(conn.get())) {
        // The library never encrypts Unix-domain sockets, even when asked to.
        *library_text = "TLS was required but the server connection is not encrypted";
        co_return postgres_connect_error(*library_text);
    }
    if (PQsetnonblocking(conn.get(), 1) != 0) {
        *library_text = pg_error_text(PQerrorMessage(conn.get()));
        co_return postgres_connect_error(*library_text);
    }
    co_return std::move(conn);
}

Task<WResult<PgConn>> connect_plaintext(ClientSettings settings, const PostgresConfig& c) {
    VX_LOG_DEBUG(kLogTarget, "[postgres] connect_plaintext: dialing {}:{}", c.host, c.port);
    std::string text;
    auto r = co_await connect_attempt(std::move(settings), Link::Plain, &text);
    if (!r) {
        VX_LOG_DEBUG(kLogTarget, "[postgres] connect_plaintext failed: {}", text.empty() ? r.error().message : text);
        co_return r;
    }
    VX_LOG_DEBUG(kLogTarget, "[postgres] connect_plaintext: handshake complete");
    co_return r;
}

// With `refused`, tells whether the server said no to TLS (and nothing
// else went wrong).
Task<WResult<PgConn>> connect_with_tls(ClientSettings settings, const PostgresConfig& c, bool* refused = nullptr) {
    if (c.sslmode == SslMode::Require || c.sslmode == SslMode::VerifyCa)
        VX_LOG_WARN(kLogTarget,
                    "postgres sslmode={} requested but OpenSSL always performs full verification; connection will be "
                    "rejected if the cert is invalid or the hostname does not match",
                    ssl_mode_name(c.sslmode));
    VX_LOG_DEBUG(kLogTarget, "[postgres] connect_with_tls: dialing {}:{} (sslmode={})", c.host, c.port,
                 ssl_mode_name(c.sslmode));
    std::string text;
    WResult<PgConn> r = WarehouseError::network("");
    if (!c.host.empty() && c.host[0] == '/') {
        text = "TLS is not possible over a Unix-domain socket (host " + c.host + ")";
        r = postgres_connect_error(text);
    } else {
        r = co_await connect_attempt(std::move(settings), c.sslmode == SslMode::Prefer ? Link::Encrypted : Link::Verified,
                                     &text);
        if (!r && refused) *refused = text.find(kServerRefusesTls) != std::string::npos;
    }
    if (!r) {
        VX_LOG_DEBUG(kLogTarget, "[postgres] connect_with_tls failed: {}", text.empty() ? r.error().message : text);
        co_return r;
    }
    VX_LOG_DEBUG(kLogTarget, "[postgres] connect_with_tls: handshake complete");
    co_return r;
}

}  // namespace

std::optional<bool> PostgresBackend::link_encrypted() const {
    const int v = link_encrypted_.load();
    if (v < 0) return std::nullopt;
    return v == 1;
}

std::string_view postgres_link_notice(std::optional<bool> encrypted) {
    if (encrypted && !*encrypted) return "Not encrypted: this server does not offer TLS";
    return {};
}

WarehouseError postgres_connect_error(std::string text) {
    if (text.find("authentication") != std::string::npos || text.find("password") != std::string::npos)
        return WarehouseError::auth(std::move(text));
    return WarehouseError::network(std::move(text));
}

Task<WResult<PgConn>> PostgresBackend::connect() const {
    const PostgresConfig& c = config_;
    VX_LOG_DEBUG(kLogTarget, "[postgres] connect: host={} port={} database={} user={} sslmode={} password_len={}",
                 c.host, c.port, c.database, c.user, ssl_mode_name(c.sslmode), c.password.size());
    ClientSettings settings = build_settings(c);
    if (read_only_) settings.set("options", "-c default_transaction_read_only=on");
    switch (c.sslmode) {
        case SslMode::Disable: {
            VX_LOG_DEBUG(kLogTarget, "[postgres] connect path: plaintext (sslmode=disable)");
            auto plain = co_await connect_plaintext(std::move(settings), c);
            if (plain) link_encrypted_.store(0);
            co_return plain;
        }
        case SslMode::Prefer: {
            VX_LOG_DEBUG(kLogTarget, "[postgres] connect path: try TLS first (sslmode=prefer)");
            bool refused = false;
            auto tls = co_await connect_with_tls(settings, c, &refused);
            if (tls) {
                VX_LOG_DEBUG(kLogTarget, "[postgres] TLS connect succeeded");
                link_encrypted_.store(1);
                co_return tls;
            }
            // Only a server that does not speak TLS (or a local socket,
            // which never carries it) gets plain text; any other failure of
            // the encrypted attempt is the answer.
            const bool local_socket = !c.host.empty() && c.host[0] == '/';
            if (!refused && !local_socket) co_return tls;
            VX_LOG_DEBUG(kLogTarget, "[postgres] TLS connect failed, falling back to plaintext: {}",
                         tls.error().display());
            auto plain = co_await connect_plaintext(std::move(settings), c);
            if (plain) {
                link_encrypted_.store(0);
                if (!local_socket)
                    VX_LOG_WARN(kLogTarget, "[postgres] {}:{} does not offer TLS: this connection is not encrypted",
                                c.host, c.port);
            }
            co_return plain;
        }
        case SslMode::Require:
        case SslMode::VerifyCa:
        case SslMode::VerifyFull:
            VX_LOG_DEBUG(kLogTarget, "[postgres] connect path: TLS required ({})", ssl_mode_name(c.sslmode));
            auto tls = co_await connect_with_tls(std::move(settings), c);
            if (tls) link_encrypted_.store(1);
            co_return tls;
    }
    co_return WarehouseError::internal("postgres connect: unknown TLS mode");
}

std::shared_ptr<const WarehouseBackend> PostgresBackend::read_only_session(std::shared_ptr<const WarehouseBackend>) const {
    auto session = std::make_shared<PostgresBackend>(config_);
    session->read_only_ = true;
    return session;
}

}  // namespace warehouse::postgres
