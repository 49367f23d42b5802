/*
 * Turns stored JSON credentials into the ConnectionConfig variant and answers questions about a
 * finished one: its kind, its secret and its fingerprint. Parsing picks the variant by the "kind"
 * text and is lenient about single settings, which fall back to empty, none or a default; only
 * malformed JSON, a non-object or an unknown kind fails. The secret and the fingerprint each visit
 * the variant, so a new alternative does not compile until both visitors handle it.
 */
#include "warehouse/core/connection_config.h"

#include "platform/blake3/blake3.h"
#include "warehouse/core/utf8.h"

#include <nlohmann/json.hpp>

namespace warehouse {
namespace {

// An absent setting adds no bytes, so it hashes like a present but empty one.
void feed(platform::blake3::Hasher& h, const std::optional<std::string>& v) {
    if (v) h.update(*v);
}

}  // namespace

const char* backend_kind_name(BackendKind kind) {
    switch (kind) {
        case BackendKind::Postgres: return "Postgres";
        case BackendKind::Sqlite: return "Sqlite";
        case BackendKind::Snowflake: return "Snowflake";
        case BackendKind::BigQuery: return "BigQuery";
        case BackendKind::ClickHouse: return "ClickHouse";
    }
    // Reached only by a value outside the enumerators, such as a byte 9 cast to BackendKind.
    return "?";
}

// The variant's index is the kind's code, so the alternatives of ConnectionConfig must stay in the
// order of BackendKind: SnowflakeConfig at index 2 gives Snowflake = 2.
BackendKind config_kind(const ConnectionConfig& config) { return BackendKind(uint8_t(config.index())); }

// Returns a view, not a copy: `config` must outlive its use and stay unchanged meanwhile.
std::string_view connection_secret(const ConnectionConfig& config) {
    struct Visit {
        std::string_view operator()(const PostgresConfig& c) const { return c.password.view(); }
        std::string_view operator()(const SqliteConfig&) const { return {}; }
        std::string_view operator()(const SnowflakeConfig& c) const {
            if (auto* p = std::get_if<SnowflakePassword>(&c.auth)) return p->password.view();
            // std::get throws std::bad_variant_access if the auth holds neither of the two forms,
            // so a third form needs its own branch here.
            return std::get<SnowflakeKeyPair>(c.auth).private_key_pem.view();
        }
        std::string_view operator()(const BigQueryConfig& c) const { return c.service_account_json.view(); }
        std::string_view operator()(const ClickHouseConfig& c) const { return c.password.view(); }
    };
    return std::visit(Visit{}, config);
}

// Changing the tags, the order of the updates or the form of a setting changes the fingerprint of
// existing connections.
ConnectionFingerprint connection_fingerprint(const ConnectionConfig& config) {
    using namespace std::string_view_literals;
    platform::blake3::Hasher h;
    struct Visit {
        platform::blake3::Hasher& h;
        void operator()(const PostgresConfig& c) const {
            // The sv suffix keeps the trailing NUL as part of the tag (3 bytes for "pg\0"); a
            // plain C string would end before it.
            h.update("pg\0"sv).update(c.host);
            // Split by hand so that the bytes do not depend on the machine's byte order: 5432 is
            // 0x1538 and gives 0x38, 0x15.
            uint8_t port[2] = {uint8_t(c.port & 0xFF), uint8_t(c.port >> 8)};
            h.update(port, 2).update(c.database).update(c.user).update(ssl_mode_name(c.sslmode));
        }
        void operator()(const SqliteConfig& c) const { h.update("sqlite\0"sv).update(utf8_lossy(c.path)); }
        void operator()(const SnowflakeConfig& c) const {
            h.update("sf\0"sv).update(c.account).update(c.user);
            feed(h, c.warehouse);
            feed(h, c.database);
            feed(h, c.schema);
            feed(h, c.role);
        }
        void operator()(const BigQueryConfig& c) const { h.update("bq\0"sv).update(c.project_id); }
        void operator()(const ClickHouseConfig& c) const {
            h.update("ch\0"sv).update(c.url).update(c.user);
            feed(h, c.database);
        }
    };
    std::visit(Visit{h}, config);
    auto digest = h.digest();
    ConnectionFingerprint out;
    std::copy_n(digest.begin(), out.size(), out.begin());
    return out;
}

platform::Result<ConnectionConfig> parse_connection_credentials(std::string_view plaintext) {
    // Parsed without exceptions; the document's copy of the password is
    // wiped before it is released.
    nlohmann::json doc = nlohmann::json::parse(plaintext.begin(), plaintext.end(), nullptr, false);
    // Declared after `doc`, so it is destroyed first and wipes on every return path, the failing
    // ones included. It covers the strings directly inside the object, not nested ones.
    struct Wipe {
        nlohmann::json& doc;
        ~Wipe() {
            if (!doc.is_object()) return;
            for (auto& value : doc)
                if (value.is_string()) SecretText::wipe(value.get_ref<std::string&>());
        }
    } wipe{doc};
    // With exceptions off, a syntax error shows up only as a discarded value, so this check comes
    // before any use of the document.
    if (doc.is_discarded()) return platform::Err("parse_connection_credentials: credentials are not valid JSON");
    if (!doc.is_object()) return platform::Err("parse_connection_credentials: credentials are not a JSON object");
    // A missing key and a value of another type both read as empty. The result is an ordinary
    // string that nobody wipes, so secrets below are read through get_ref instead.
    auto text = [&](const char* key) -> std::string {
        auto it = doc.find(key);
        return it != doc.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    std::string kind = text("kind");
    if (kind == "postgres") {
        PostgresConfig pg;
        pg.host = text("host");
        pg.database = text("database");
        pg.user = text("user");
        if (auto it = doc.find("password"); it != doc.end() && it->is_string())
            pg.password = SecretText(it->get_ref<const std::string&>());
        // Negative numbers, fractions and quoted digits fail this test and leave 5432 in place; 0
        // passes.
        if (auto it = doc.find("port"); it != doc.end() && it->is_number_unsigned()) {
            // A number beyond 16 bits is not a port: keep the default.
            uint64_t p = it->get<uint64_t>();
            if (p <= 0xFFFF) pg.port = uint16_t(p);
        }
        pg.sslmode = parse_ssl_mode(text("sslmode"));
        return ConnectionConfig(std::move(pg));
    }
    if (kind == "sqlite") return ConnectionConfig(SqliteConfig{text("path")});
    if (kind == "clickhouse") {
        ClickHouseConfig ch;
        ch.url = text("url");
        ch.user = text("user");
        if (auto it = doc.find("password"); it != doc.end() && it->is_string())
            ch.password = SecretText(it->get_ref<const std::string&>());
        // An empty database is none: the server's default applies.
        if (std::string db = text("database"); !db.empty()) ch.database = std::move(db);
        return ConnectionConfig(std::move(ch));
    }
    // For settings where empty means not set: "role": "" gives none, just as a missing key does.
    auto optional_text = [&](const char* key) -> std::optional<std::string> {
        std::string v = text(key);
        if (v.empty()) return std::nullopt;
        return v;
    };
    if (kind == "snowflake") {
        SnowflakeConfig sf;
        sf.account = text("account");
        sf.user = text("user");
        // The presence of key text decides, even when it is empty; a "password" beside it is then
        // not read.
        if (auto it = doc.find("private_key_pem"); it != doc.end() && it->is_string()) {
            SnowflakeKeyPair pair;
            pair.private_key_pem = SecretText(it->get_ref<const std::string&>());
            pair.public_key_fingerprint = text("public_key_fingerprint");
            sf.auth = std::move(pair);
        } else {
            SnowflakePassword pw;
            if (auto p = doc.find("password"); p != doc.end() && p->is_string())
                pw.password = SecretText(p->get_ref<const std::string&>());
            sf.auth = std::move(pw);
        }
        sf.warehouse = optional_text("warehouse");
        sf.database = optional_text("database");
        sf.schema = optional_text("schema");
        sf.role = optional_text("role");
        return ConnectionConfig(std::move(sf));
    }
    if (kind == "bigquery") {
        BigQueryConfig bq;
        bq.project_id = text("project_id");
        if (auto it = doc.find("service_account_json"); it != doc.end() && it->is_string())
            bq.service_account_json = SecretText(it->get_ref<const std::string&>());
        return ConnectionConfig(std::move(bq));
    }
    // A missing or non-text "kind" ends here too, reported as "".
    return platform::Err("parse_connection_credentials: unsupported connection kind \"" + kind + "\"");
}

}  // namespace warehouse
