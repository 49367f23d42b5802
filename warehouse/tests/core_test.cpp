#include "platform/blake3/blake3.h"
#include "warehouse/backends/postgres/postgres_tls.h"
#include "warehouse/core/cache_dir.h"
#include "warehouse/core/connection_config.h"
#include "warehouse/core/error.h"
#include "warehouse/core/redact.h"
#include "warehouse/core/ssl_mode.h"
#include "warehouse/core/time_text.h"
#include "warehouse/core/utf8.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <optional>
#include <random>
#include <string>

namespace warehouse {
namespace {

using namespace std::string_literals;

TEST(WarehouseError, TextFormShowsTheKindInDebugNotation) {
    struct Case {
        WarehouseError e;
        std::string text;
    } cases[] = {
        {cancelled_error(), "Cancelled: Cancelled"},
        {WarehouseError::internal("no platform cache directory"), "Internal: no platform cache directory"},
        {WarehouseError::auth("password authentication failed"), "Auth: password authentication failed"},
        {WarehouseError::network("could not connect"), "Network: could not connect"},
        {WarehouseError::sql("relation \"t\" does not exist", "42P01"),
         "Sql { sqlstate: Some(\"42P01\") }: relation \"t\" does not exist"},
        {WarehouseError::sql("bind failed"), "Sql { sqlstate: None }: bind failed"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.e.display(), c.text);
}

TEST(SslMode, ParseIsLenientAndDefaultsToPrefer) {
    struct Case {
        const char* text;
        SslMode mode;
    } cases[] = {
        {"", SslMode::Prefer},          {"DISABLE", SslMode::Disable},   {"disable", SslMode::Disable},
        {"VERIFY-FULL", SslMode::VerifyFull}, {"verifyfull", SslMode::VerifyFull}, {"verify_full", SslMode::VerifyFull},
        {"verify_ca", SslMode::VerifyCa}, {"VerifyCA", SslMode::VerifyCa}, {"verify-ca", SslMode::VerifyCa},
        {"Require", SslMode::Require},  {"prefer", SslMode::Prefer},     {"allow", SslMode::Prefer},
        {"require ", SslMode::Prefer},  {"verify full", SslMode::Prefer}, {" disable", SslMode::Prefer},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_ssl_mode(c.text), c.mode) << '"' << c.text << '"';
    EXPECT_STREQ(ssl_mode_name(SslMode::VerifyCa), "VerifyCa");
}

class EnvGuard {
public:
    explicit EnvGuard(const char* name) : name_(name) {
        if (const char* v = std::getenv(name)) old_ = v;
    }
    ~EnvGuard() {
        if (old_) setenv(name_, old_->c_str(), 1);
        else unsetenv(name_);
    }
    void set(const char* v) { v ? setenv(name_, v, 1) : unsetenv(name_); }

private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(WarehouseCacheDir, FollowsXdgWhenAbsoluteElseTheHomeFolder) {
    EnvGuard xdg("XDG_CACHE_HOME"), home("HOME");
    const std::string key = "0f8e2c4a-1b2c-4d5e-8f90-123456789abc";

    home.set("/home/u");
    xdg.set(nullptr);
    EXPECT_EQ(warehouse_cache_dir(key)->string(), "/home/u/.cache/vantorix/" + key + "/vantorix");

    xdg.set("relative/cache");
    EXPECT_EQ(warehouse_cache_dir(key)->string(), "/home/u/.cache/vantorix/" + key + "/vantorix");

    xdg.set("/var/cache/x");
    EXPECT_EQ(warehouse_cache_dir(key)->string(), "/var/cache/x/vantorix/" + key + "/vantorix");

    // An empty HOME falls back to the user database.
    xdg.set(nullptr);
    home.set("");
    auto r = warehouse_cache_dir(key);
    ASSERT_TRUE(r.ok());
    EXPECT_NE(r->string().rfind("/.cache/vantorix/" + key + "/vantorix"), std::string::npos);
    EXPECT_EQ(r->string().front(), '/');
}

PostgresConfig pg(std::string host, uint16_t port, std::string db, std::string user, std::string password,
                  SslMode mode = SslMode::Prefer) {
    PostgresConfig c;
    c.host = std::move(host);
    c.port = port;
    c.database = std::move(db);
    c.user = std::move(user);
    c.password = SecretText(password);
    c.sslmode = mode;
    return c;
}

TEST(ConnectionFingerprint, PostgresFieldsAreFedBackToBackWithoutThePassword) {
    auto base = connection_fingerprint(pg("db.example", 5432, "ab", "c", "pw1"));
    // The exact byte sequence: tag, host, port 0x38 0x15, database, user, mode name.
    std::string bytes = "pg\0"s + "db.example" + "\x38\x15"s + "ab" + "c" + "Prefer";
    auto digest = platform::blake3::hash(bytes);
    EXPECT_TRUE(std::equal(base.begin(), base.end(), digest.begin()));

    EXPECT_EQ(base, connection_fingerprint(pg("db.example", 5432, "a", "bc", "pw1")));
    EXPECT_EQ(base, connection_fingerprint(pg("db.example", 5432, "ab", "c", "another password")));
    EXPECT_NE(base, connection_fingerprint(pg("db.example2", 5432, "ab", "c", "pw1")));
    EXPECT_NE(base, connection_fingerprint(pg("db.example", 5433, "ab", "c", "pw1")));
    EXPECT_NE(base, connection_fingerprint(pg("db.example", 5432, "ab", "d", "pw1")));
    EXPECT_NE(base, connection_fingerprint(pg("db.example", 5432, "ab", "c", "pw1", SslMode::Require)));
}

TEST(ConnectionFingerprint, OtherKindsTagTheirFieldsAndSkipTheirSecrets) {
    SnowflakeConfig a;
    a.account = "acct";
    a.user = "me";
    a.auth = SnowflakePassword{SecretText("s1")};
    SnowflakeConfig b = a;
    b.warehouse = "";
    b.auth = SnowflakeKeyPair{SecretText("-----BEGIN PRIVATE KEY-----"), "SHA256:x"};
    EXPECT_EQ(connection_fingerprint(a), connection_fingerprint(b));
    b.warehouse = "wh";
    EXPECT_NE(connection_fingerprint(a), connection_fingerprint(b));

    // An invalid UTF-8 byte in a SQLite path enters as U+FFFD.
    auto bad = connection_fingerprint(SqliteConfig{"/data/x\xff.db"});
    auto digest = platform::blake3::hash("sqlite\0"s + "/data/x\xEF\xBF\xBD.db");
    EXPECT_TRUE(std::equal(bad.begin(), bad.end(), digest.begin()));

    ClickHouseConfig ch{"https://ch:8443", "default", SecretText("k"), std::nullopt};
    ClickHouseConfig ch2{"https://ch:8443", "default", SecretText("other"), std::string()};
    EXPECT_EQ(connection_fingerprint(ch), connection_fingerprint(ch2));
    EXPECT_NE(connection_fingerprint(ch), connection_fingerprint(BigQueryConfig{"https://ch:8443default", SecretText("{}")}));
}

TEST(RedactConnectionSecrets, ReplacesEveryOccurrenceAndKeepsTheKind) {
    auto cfg = ConnectionConfig(pg("h", 1, "d", "u", "hunter2"));
    auto e = redact_connection_secret(
        WarehouseError::sql("invalid input \"hunter2\" near hunter2hunter2x", "22P02"), cfg);
    EXPECT_EQ(e.message, "invalid input \"***REDACTED***\" near ***REDACTED******REDACTED***x");
    EXPECT_EQ(e.sqlstate, "22P02");
    EXPECT_EQ(e.kind, WarehouseErrorKind::Sql);

    auto empty = ConnectionConfig(pg("h", 1, "d", "u", ""));
    EXPECT_EQ(redact_connection_secret(WarehouseError::network("x"), empty).message, "x");
    EXPECT_EQ(redact_connection_secret(WarehouseError::network("aaaa"), ConnectionConfig(pg("h", 1, "d", "u", "aa")))
                  .message,
              "***REDACTED******REDACTED***");
    EXPECT_EQ(redact_connection_secret(WarehouseError::network("k"), ConnectionConfig(SqliteConfig{"k"})).message, "k");
}

TEST(ParseConnectionCredentials, PostgresKeysWithTheirDefaults) {
    auto full = parse_connection_credentials(
        R"({"kind":"postgres","host":"db","port":6543,"database":"shop","user":"ann","password":"pw",)"
        R"("sslmode":"VERIFY-FULL","_postgres_input_url":"postgres://ann:pw@db:6543/shop"})");
    ASSERT_TRUE(full.ok()) << full.message();
    const auto& p = std::get<PostgresConfig>(*full);
    EXPECT_EQ(p.host, "db");
    EXPECT_EQ(p.port, 6543);
    EXPECT_EQ(p.database, "shop");
    EXPECT_EQ(p.user, "ann");
    EXPECT_EQ(p.password.view(), "pw");
    EXPECT_EQ(p.sslmode, SslMode::VerifyFull);

    struct Case {
        const char* json;
        uint16_t port;
        SslMode mode;
    } cases[] = {
        {R"({"kind":"postgres"})", 5432, SslMode::Prefer},
        {R"({"kind":"postgres","port":"6000","sslmode":5})", 5432, SslMode::Prefer},
        {R"({"kind":"postgres","port":-1})", 5432, SslMode::Prefer},
        {R"({"kind":"postgres","port":70000})", 5432, SslMode::Prefer},
        {R"({"kind":"postgres","port":5433.0,"sslmode":"disable"})", 5432, SslMode::Disable},
        {R"({"kind":"postgres","port":0,"host":7})", 0, SslMode::Prefer},
    };
    for (const auto& c : cases) {
        auto r = parse_connection_credentials(c.json);
        ASSERT_TRUE(r.ok()) << c.json;
        const auto& q = std::get<PostgresConfig>(*r);
        EXPECT_EQ(q.port, c.port) << c.json;
        EXPECT_EQ(q.sslmode, c.mode) << c.json;
        EXPECT_EQ(q.host, "") << c.json;
        EXPECT_TRUE(q.password.empty());
    }

    EXPECT_EQ(parse_connection_credentials("{").message(), "parse_connection_credentials: credentials are not valid JSON");
    EXPECT_EQ(parse_connection_credentials("[1]").message(),
              "parse_connection_credentials: credentials are not a JSON object");
    EXPECT_EQ(parse_connection_credentials(R"({"kind":"oracle"})").message(),
              "parse_connection_credentials: unsupported connection kind \"oracle\"");
}

TEST(Utf8, LossyConversionReplacesEachMaximalIllFormedSubsequence) {
    const std::string r = "\xEF\xBF\xBD";
    struct Case {
        std::string in, out;
        bool valid;
    } cases[] = {
        {"plain", "plain", true},
        {"na\xC3\xAFve \xF0\x9F\x98\x80", "na\xC3\xAFve \xF0\x9F\x98\x80", true},
        {"a\xF0\x90\x80" "b", "a" + r + "b", false},      // a truncated 4-byte sequence is one
        {"\xC3\x28", r + "(", false},
        {"\xED\xA0\x80", r + r + r, false},            // a surrogate is three
        {"\xC0\xAF", r + r, false},                    // an overlong form
        {"\xF4\x90\x80\x80", r + r + r + r, false},  // beyond U+10FFFF
        {"end\xE2\x82", "end" + r, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(utf8_lossy(c.in), c.out) << c.in;
        EXPECT_EQ(is_valid_utf8(c.in), c.valid) << c.in;
    }
}

TEST(PostgresTrustRoots, TheSystemBundleIsCompiledIn) {
    size_t n = postgres::compiled_in_root_count();
    EXPECT_GT(n, 100u);
    std::ifstream bundle("/etc/ssl/certs/ca-certificates.crt");
    if (!bundle) return;
    std::stringstream text;
    text << bundle.rdbuf();
    size_t in_file = 0;
    for (size_t at = 0; (at = text.str().find("-----BEGIN CERTIFICATE-----", at)) != std::string::npos; ++at) ++in_file;
    EXPECT_EQ(n, in_file);
}

TEST(SecretText, CopiesOwnTheirBytes) {
    SecretText a("s3cret");
    SecretText b = a;
    a = SecretText("other");
    EXPECT_EQ(b.view(), "s3cret");
    EXPECT_STREQ(b.c_str(), "s3cret");
    SecretText moved = std::move(b);
    EXPECT_EQ(moved.size(), 6u);
    EXPECT_TRUE(b.empty());
    EXPECT_STREQ(SecretText().c_str(), "");
}

// Seconds written with an exponent read as the same digits written with
// the point moved: fixed cases at the edges, then random ones.
TEST(DecimalSeconds, AnExponentMovesThePointOverTheDigits) {
    struct Case {
        const char* text;
        std::optional<std::pair<int64_t, int64_t>> read;
    };
    const std::vector<Case> cases = {
        {"1.7067020965E9", {{1706702096, 500000000}}},
        {"1.706702096123456789E9", {{1706702096, 123456789}}},
        {"1.7067020961234567891E9", {{1706702096, 123456789}}},  // twenty digits: beyond nanoseconds
        {"17067020965e-1", {{1706702096, 500000000}}},
        {"1.5E+0", {{1, 500000000}}},
        {"-1.5E0", {{-2, 500000000}}},
        {"1.5e-3", {{0, 1500000}}},
        {"2.5E-10", {{0, 0}}},
        {"9.99999999999999E14", {{999999999999999, 0}}},
        {"1E15", std::nullopt},  // sixteen digits of whole seconds
        {"1.0E15", std::nullopt},
        {"1E9", {{1000000000, 0}}},
        {"1.E9", std::nullopt},
        {".5E1", std::nullopt},
        {"1.5E", std::nullopt},
        {"1.5E+", std::nullopt},
        {"1.5E9x", std::nullopt},
        {"1.5E1.0", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto t = parse_decimal_seconds(c.text);
        ASSERT_EQ(t.has_value(), c.read.has_value());
        if (t) EXPECT_EQ(std::make_pair(t->seconds, t->nanos), *c.read);
    }

    std::mt19937 random(20270101);
    for (int i = 0; i < 20000; ++i) {
        const int length = 1 + int(random() % 22);
        std::string digits;
        for (int k = 0; k < length; ++k) digits += char('0' + random() % 10);
        const int whole = 1 + int(random() % length);
        const int exponent = int(random() % 31) - 15;
        std::string with_exponent = digits.substr(0, size_t(whole));
        if (whole < length) with_exponent += "." + digits.substr(size_t(whole));
        with_exponent += (random() % 2 ? "E" : "e") + std::to_string(exponent);
        // The same number with its point moved by hand.
        const int point = whole + exponent;
        std::string plain;
        if (point <= 0) plain = "0." + std::string(size_t(-point), '0') + digits;
        else if (point >= length) plain = digits + std::string(size_t(point - length), '0');
        else plain = digits.substr(0, size_t(point)) + "." + digits.substr(size_t(point));
        SCOPED_TRACE(with_exponent + " as " + plain);
        auto a = parse_decimal_seconds(with_exponent);
        auto b = parse_decimal_seconds(plain);
        ASSERT_EQ(a.has_value(), b.has_value());
        if (a) {
            EXPECT_EQ(a->seconds, b->seconds);
            EXPECT_EQ(a->nanos, b->nanos);
        }
        auto negative = parse_decimal_seconds("-" + with_exponent);
        auto negative_plain = parse_decimal_seconds("-" + plain);
        ASSERT_EQ(negative.has_value(), negative_plain.has_value());
        if (negative) {
            EXPECT_EQ(negative->seconds, negative_plain->seconds);
            EXPECT_EQ(negative->nanos, negative_plain->nanos);
        }
    }
}

}  // namespace
}  // namespace warehouse
