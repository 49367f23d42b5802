/*
 * Opens real connections to three test servers, one without TLS, one whose certificate the test CA
 * vouches for and one whose certificate it does not, and checks how each SSL mode ends. A test
 * first obtains the servers, which also installs the test CA as trust root or skips the test, then
 * builds a backend from a config and drives its coroutine to the end on the shared runtime.
 * Outcomes are read from the error kind, from libpq's own view of the link and from captured log
 * lines. A log capture has to exist before the connect whose lines it checks.
 */
#include "warehouse/tests/pg_support.h"

namespace warehouse::pgtest {
namespace {

using postgres::PostgresBackend;

// Keeps only success or the error; the connection itself is a local of the coroutine and ends with
// it. Callers may pass a temporary backend, because block_on finishes the coroutine within the
// same full expression, while the reference is still valid.
WResult<void> connect_only(const PostgresBackend& be) {
    return runtime().block_on([](const PostgresBackend& be) -> platform::runtime::Task<WResult<void>> {
        auto conn = co_await be.connect();
        if (!conn) co_return conn.error();
        co_return WResult<void>();
    }(be));
}

// Asks libpq about the live connection instead of the backend's own record, so tests can compare
// the two. A false value means connected in plain text; a failed connect comes back as an error.
WResult<bool> connect_uses_tls(const PostgresBackend& be) {
    return runtime().block_on([](const PostgresBackend& be) -> platform::runtime::Task<WResult<bool>> {
        auto conn = co_await be.connect();
        if (!conn) co_return conn.error();
        co_return PQsslInUse(conn->get()) == 1;
    }(be));
}

// Each row gives the server, the mode, whether the connect succeeds and whether it is encrypted.
// For example, the untrusted server with Prefer gives true and true, but with Require false and
// false. The last column is not read when the connect is expected to fail; the error must then be
// Network.
TEST(PostgresConnect, EveryTlsModeAgainstThePlainAndTheTlsServers) {
    VX_REQUIRE_PG(pg);
    struct Case {
        const char* server;
        SslMode mode;
        bool connects;
        bool tls;
    } cases[] = {
        {"plain", SslMode::Disable, true, false},     {"plain", SslMode::Prefer, true, false},
        {"plain", SslMode::Require, false, false},    {"plain", SslMode::VerifyFull, false, false},
        {"tls", SslMode::Disable, true, false},       {"tls", SslMode::Prefer, true, true},
        {"tls", SslMode::Require, true, true},        {"tls", SslMode::VerifyCa, true, true},
        {"tls", SslMode::VerifyFull, true, true},     {"untrusted", SslMode::Prefer, true, true},
        {"untrusted", SslMode::Require, false, false}, {"untrusted", SslMode::VerifyFull, false, false},
    };
    for (const auto& c : cases) {
        std::string server = c.server;
        // A name other than "plain" or "tls" selects the untrusted server, so a misspelt row would
        // run against that one.
        uint16_t port = server == "plain" ? pg->plain.port : server == "tls" ? pg->tls.port : pg->untrusted.port;
        PostgresBackend be(config(*pg, port, c.mode));
        auto r = connect_uses_tls(be);
        SCOPED_TRACE(server + " " + ssl_mode_name(c.mode));
        // A mismatch here ends the whole test, so later rows do not run; the trace above names the
        // server and mode.
        ASSERT_EQ(r.ok(), c.connects) << (r.ok() ? "" : r.error().display());
        if (r.ok()) EXPECT_EQ(*r, c.tls);
        else EXPECT_EQ(r.error().kind, WarehouseErrorKind::Network) << r.error().display();
    }
}

// Prefer encrypts without looking at the certificate, as the standard
// client does: an untrusted one never sends the link back to plain text.
TEST(PostgresConnect, PreferEncryptsAgainstAnUntrustedCertificate) {
    VX_REQUIRE_PG(pg);
    LogCapture logs;
    PostgresBackend be(config(*pg, pg->untrusted.port, SslMode::Prefer));
    // This checks that the optional is empty before the first connect. An optional holding false
    // would convert to true and fail here.
    EXPECT_FALSE(be.link_encrypted());
    auto r = connect_uses_tls(be);
    ASSERT_TRUE(r.ok()) << r.error().display();
    EXPECT_TRUE(*r);
    EXPECT_EQ(be.link_encrypted(), std::optional<bool>(true));
    EXPECT_EQ(postgres::postgres_link_notice(be.link_encrypted()), "");
    EXPECT_TRUE(logs.has(Level::Debug, kPg, "[postgres] TLS connect succeeded"));
    for (const std::string& line : logs.messages(Level::Debug, kPg))
        EXPECT_EQ(line.find("falling back to plaintext"), std::string::npos) << line;
    EXPECT_TRUE(logs.messages(Level::Warn, kPg).empty());
}

// Only a server that refuses TLS gets plain text under Prefer, and the
// link says so.
TEST(PostgresConnect, PreferAgainstAPlainServerConnectsPlainAndSaysSo) {
    VX_REQUIRE_PG(pg);
    LogCapture logs;
    PostgresBackend be(config(*pg, pg->plain.port, SslMode::Prefer));
    auto r = connect_uses_tls(be);
    ASSERT_TRUE(r.ok()) << r.error().display();
    EXPECT_FALSE(*r);
    EXPECT_EQ(be.link_encrypted(), std::optional<bool>(false));
    EXPECT_EQ(postgres::postgres_link_notice(be.link_encrypted()), "Not encrypted: this server does not offer TLS");
    // Comparing the whole list requires exactly one warning, not merely that this one is among
    // them.
    EXPECT_EQ(logs.messages(Level::Warn, kPg),
              std::vector<std::string>{fmt::format(
                  "[postgres] 127.0.0.1:{} does not offer TLS: this connection is not encrypted", pg->plain.port)});
    EXPECT_TRUE(logs.has_prefix(Level::Debug, kPg, "[postgres] TLS connect failed, falling back to plaintext: Network: "));
}

// A failure of the encrypted attempt other than a refusal is the answer:
// a wrong password is never tried again over plain text.
TEST(PostgresConnect, PreferDoesNotRetryPlainAfterOtherFailures) {
    VX_REQUIRE_PG(pg);
    // Prefer accepts this server's certificate, so the encrypted attempt gets as far as the login
    // and the password is what fails.
    auto cfg = config(*pg, pg->untrusted.port, SslMode::Prefer);
    cfg.password = SecretText("not the password");
    LogCapture logs;
    auto r = connect_only(PostgresBackend(cfg));
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().kind, WarehouseErrorKind::Auth) << r.error().display();
    // The error kind alone could not rule out a second attempt, since a plain retry with the same
    // wrong password could also end in Auth. The log has to show it.
    for (const std::string& line : logs.messages(Level::Debug, kPg))
        EXPECT_EQ(line.find("connect_plaintext"), std::string::npos) << line;
}

TEST(PostgresConnect, PreferUsesTlsWhenTheCertificateIsTrusted) {
    VX_REQUIRE_PG(pg);
    LogCapture logs;
    PostgresBackend be(config(*pg, pg->tls.port, SslMode::Prefer));
    auto r = connect_uses_tls(be);
    ASSERT_TRUE(r.ok()) << r.error().display();
    EXPECT_TRUE(*r);
    EXPECT_TRUE(logs.has(Level::Debug, kPg, "[postgres] TLS connect succeeded"));
    EXPECT_TRUE(logs.has(Level::Debug, kPg, "[postgres] connect_with_tls: handshake complete"));
}

// Both servers must give the same kind for different reasons: one offers no TLS, the other
// presents a certificate that does not verify.
TEST(PostgresConnect, RequireFailsWithNetworkAfterTheWarning) {
    VX_REQUIRE_PG(pg);
    for (uint16_t port : {pg->plain.port, pg->untrusted.port}) {
        for (SslMode mode : {SslMode::Require, SslMode::VerifyCa}) {
            // A new capture for each of the four combinations keeps the exact list comparison
            // valid; a shared one would gather the warnings of earlier rounds.
            LogCapture logs;
            PostgresBackend be(config(*pg, port, mode));
            auto r = connect_only(be);
            ASSERT_FALSE(r.ok());
            EXPECT_EQ(r.error().kind, WarehouseErrorKind::Network) << r.error().display();
            EXPECT_EQ(logs.messages(Level::Warn, kPg),
                      std::vector<std::string>{fmt::format(
                          "postgres sslmode={} requested but OpenSSL always performs full verification; connection "
                          "will be rejected if the cert is invalid or the hostname does not match",
                          ssl_mode_name(mode))});
            EXPECT_TRUE(logs.has(Level::Debug, kPg,
                                 fmt::format("[postgres] connect path: TLS required ({})", ssl_mode_name(mode))));
        }
    }
    // VerifyFull already asks for the full verification the warning describes, so it fails without
    // one.
    LogCapture quiet;
    PostgresBackend full(config(*pg, pg->plain.port, SslMode::VerifyFull));
    EXPECT_FALSE(connect_only(full).ok());
    EXPECT_TRUE(quiet.messages(Level::Warn, kPg).empty());
}

TEST(PostgresConnect, WrongPasswordIsAuthAndUnknownHostIsNetwork) {
    VX_REQUIRE_PG(pg);
    auto cfg = config(*pg, pg->plain.port, SslMode::Disable);
    cfg.password = SecretText("not the password");
    auto r = connect_only(PostgresBackend(cfg));
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().kind, WarehouseErrorKind::Auth) << r.error().display();
    EXPECT_NE(r.error().message.find("password authentication failed"), std::string::npos);

    // The .invalid domain is reserved and does not resolve, so the connect fails at name lookup
    // and the port plays no part.
    auto unknown = config(*pg, 5432, SslMode::Disable);
    unknown.host = "no-such-host.invalid";
    auto u = connect_only(PostgresBackend(unknown));
    ASSERT_FALSE(u.ok());
    EXPECT_EQ(u.error().kind, WarehouseErrorKind::Network) << u.error().display();

    // The kind follows the library's text: a database named after a password.
    auto odd = config(*pg, pg->plain.port, SslMode::Disable, "no_password_db");
    // The login details are correct and only the database is absent. The server's message quotes
    // its name, which contains "password", and that is enough for Auth.
    auto o = connect_only(PostgresBackend(odd));
    ASSERT_FALSE(o.ok());
    EXPECT_EQ(o.error().kind, WarehouseErrorKind::Auth) << o.error().display();
}

TEST(PostgresConnect, SocketFolderHostFallsBackUnderPreferAndFailsWhenTlsIsRequired) {
    VX_REQUIRE_PG(pg);
    auto cfg = config(*pg, pg->plain.port, SslMode::Prefer);
    // libpq takes a host that starts with a slash as a Unix socket folder and uses the port to
    // pick the socket file, so the port must still match the server. TLS is not available over
    // such sockets.
    cfg.host = pg->plain.socket_dir;
    LogCapture logs;
    auto r = connect_uses_tls(PostgresBackend(cfg));
    ASSERT_TRUE(r.ok()) << r.error().display();
    EXPECT_FALSE(*r);
    EXPECT_TRUE(logs.has_prefix(Level::Debug, kPg, "[postgres] TLS connect failed, falling back to plaintext: Network: "));
    // The first backend was a temporary and is already gone, so this change affects only the next
    // one.
    cfg.sslmode = SslMode::VerifyFull;
    auto f = connect_only(PostgresBackend(cfg));
    ASSERT_FALSE(f.ok());
    EXPECT_EQ(f.error().kind, WarehouseErrorKind::Network);
}

TEST(PostgresConnect, ApplicationNameIsSentAndTestRunsSelectOne) {
    VX_REQUIRE_PG(pg);
    auto be = plain_backend(*pg);
    auto t = runtime().block_on(be->test());
    EXPECT_TRUE(t.ok()) << t.error().display();
    auto name = runtime().block_on([](const PostgresBackend& be) -> platform::runtime::Task<WResult<std::string>> {
        auto conn = co_await be.connect();
        if (!conn) co_return conn.error();
        // The value is what the server reported back, which shows that the name arrived. The text
        // belongs to the connection, so it is copied before the coroutine ends and closes it.
        co_return std::string(PQparameterStatus(conn->get(), "application_name"));
    }(*be));
    ASSERT_TRUE(name.ok());
    EXPECT_EQ(*name, "vantorix");

    auto bad = config(*pg, pg->plain.port, SslMode::Disable);
    bad.user = pg->user;
    bad.password = SecretText("wrong");
    // A failed login must come out of test() with its Auth kind intact, just as it does from a
    // direct connect.
    auto t2 = runtime().block_on(PostgresBackend(bad).test());
    ASSERT_FALSE(t2.ok());
    EXPECT_EQ(t2.error().kind, WarehouseErrorKind::Auth);
}

}  // namespace
}  // namespace warehouse::pgtest
