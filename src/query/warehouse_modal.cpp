// The connection dialog's text forms and the stored connections' actions:
// Reconnect, Edit, Delete, the dialog's Save, its file picker, and the back
// ends of a loaded project's connections.
#include "src/query/warehouse_modal.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <random>

#include "configs/config_global.h"
#include "platform/core/log.h"
#include "platform/core/utf8.h"
#include "projectdef/keyring/secret_service.h"
#include "sheetcore/dates.h"
#include "src/app/app_state.h"
#include "src/query/data_files.h"
#include "src/query/warehouse_runtime.h"
#include "warehouse/core/backend.h"
#include "warehouse/core/redact.h"
#include "warehouse/dispatch/warehouse_runtime.h"

namespace vantorix {

namespace {

constexpr const char* kWarehouseModalLog = "Vantorix::warehouse_modal";

// These are the characters a URL may carry unescaped. The ranges are spelled out in ASCII, so the
// locale has no say, and bytes of 0x80 and above fail the test, so UTF-8 text is escaped byte by
// byte.
bool unreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

// The delimiters ":", "@", "/", "?" and "%" itself are escaped too, so an encoded part cannot be
// taken for URL structure, and percent_decode gives back the same bytes. "p@ss" becomes "p%40ss".
std::string percent_encode(std::string_view s) {
    std::string out;
    // The bytes are read as unsigned because a negative char would be formatted with a minus sign
    // instead of as two hex digits.
    for (unsigned char c : s) {
        if (unreserved(c)) out += char(c);
        else out += fmt::format("%{:02X}", c);
    }
    return out;
}

// Returns -1 for a character that is no hex digit; percent_decode uses the same value for a digit
// that is not there.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// `what` names the URL part for the error text. The text itself is never quoted there, since it
// may be a password. A "+" stays a "+"; only "%" sequences are decoded.
platform::Result<std::string> percent_decode(std::string_view s, std::string_view what) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '%') {
            out += s[i];
            continue;
        }
        // The length is checked before each read, so an escape cut off by the end of the text
        // ("%4") counts as a bad digit and is refused rather than read past the view.
        const int hi = i + 1 < s.size() ? hex_value(s[i + 1]) : -1;
        const int lo = i + 2 < s.size() ? hex_value(s[i + 2]) : -1;
        if (hi < 0 || lo < 0) return platform::Err(fmt::format("parse_postgres_url: bad escape in the {}", what));
        // For "%40", hi is 4 and lo is 0, which gives 64, the "@".
        out += char(hi * 16 + lo);
        // The loop's own ++i passes the percent sign, and these two pass its digits.
        i += 2;
    }
    return out;
}

// Only `s` is folded to lower case, and only its ASCII letters, so `prefix` must be given in lower
// case or it cannot match.
bool istarts_with(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        char a = s[i];
        if (a >= 'A' && a <= 'Z') a = char(a + 32);
        if (a != prefix[i]) return false;
    }
    return true;
}

std::string trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\n' || s.front() == '\r')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r')) s.remove_suffix(1);
    return std::string(s);
}

const char* ssl_mode_text(warehouse::SslMode m) {
    switch (m) {
        case warehouse::SslMode::Disable: return "disable";
        case warehouse::SslMode::Prefer: return "prefer";
        case warehouse::SslMode::Require: return "require";
        case warehouse::SslMode::VerifyCa: return "verify-ca";
        case warehouse::SslMode::VerifyFull: return "verify-full";
    }
    // Reached only by a value outside the enumerators; the switch has no default, so a compiler
    // can still warn about a mode added later.
    return "prefer";
}

// Looks up with find and not operator[], so a missing field adds no entry. Missing and empty
// fields therefore read the same to the callers, which test for empty text.
std::string value_of(const std::map<std::string, std::string>& values, const char* key) {
    auto it = values.find(key);
    return it == values.end() ? std::string() : it->second;
}

// Wipes every text of a credentials document before it is released.
void wipe_json(nlohmann::json& doc) {
    // A document that failed to parse, or whose top level is not an object, passes through
    // untouched, so callers need not check before wiping.
    if (!doc.is_object()) return;
    // get_ref reaches the string held inside the document; get would hand out a copy, and the wipe
    // would clear that copy instead. The walk covers the top level, which is where
    // connection_plaintext puts its values.
    for (auto& v : doc)
        if (v.is_string()) platform::SecretText::wipe(v.get_ref<std::string&>());
}

}  // namespace

// The fields that are secret as a whole. "postgres_url" is not among them because only a part of
// it is; code that clears inputs has to name it as well, as close_connection_dialog does.
bool is_secret_field(std::string_view key) {
    return key == "password" || key == "snowflake_jwt_pem" || key == "bigquery_sa_json";
}

namespace {

// Where the password of a PostgreSQL URL stands, read as parse_postgres_url
// reads it (blanks around the URL passed over): its offset and length, none
// when the URL has no password part.
std::optional<std::pair<size_t, size_t>> url_password_span(std::string_view url) {
    // Leading blanks are counted rather than trimmed away, because the offset returned is into the
    // text as the caller holds it.
    size_t lead = 0;
    while (lead < url.size() && (url[lead] == ' ' || url[lead] == '\t' || url[lead] == '\n' || url[lead] == '\r')) ++lead;
    std::string_view rest = url.substr(lead);
    size_t scheme = 0;
    // 13 and 11 are the lengths of the two prefixes, "://" included.
    if (istarts_with(rest, "postgresql://")) scheme = 13;
    else if (istarts_with(rest, "postgres://")) scheme = 11;
    else return std::nullopt;
    rest = rest.substr(scheme);
    // The query goes first, so that an "@" in a parameter is not taken for the end of the user
    // info. Without a "?" the find gives npos and the whole rest stays.
    rest = rest.substr(0, rest.find('?'));
    const size_t at = rest.rfind('@');
    if (at == std::string_view::npos) return std::nullopt;
    // The first colon before the last "@" splits user from password; a later colon before that "@"
    // counts as part of the password.
    const size_t colon = rest.substr(0, at).find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    return std::pair{lead + scheme + colon + 1, at - colon - 1};
}

}  // namespace

// The text to show in place of a stored URL. The mask has a fixed text, so it does not give away
// the password's length.
std::string masked_postgres_url(std::string_view url) {
    const auto span = url_password_span(url);
    // A URL without a password, or with an empty one as in "ann:@db", is shown as it is, so the
    // form does not suggest a password that is not there.
    if (!span || span->second == 0) return std::string(url);
    std::string out(url);
    out.replace(span->first, span->second, kMaskedUrlPassword);
    return out;
}

std::string unmasked_postgres_url(std::string_view shown, std::string_view stored) {
    const auto mask = url_password_span(shown);
    const auto real = url_password_span(stored);
    // The password part must equal the mask exactly. Once the user types anything else there, the
    // shown text is taken as the new URL, and so it is when either URL has no password part.
    if (!mask || !real || shown.substr(mask->first, mask->second) != kMaskedUrlPassword) return std::string(shown);
    std::string out(shown);
    // The stored password is copied in the form it has in the URL, escapes included; encoding it
    // again here would turn "%40" into "%2540".
    out.replace(mask->first, mask->second, stored.substr(real->first, real->second));
    return out;
}

std::string format_postgres_url(const warehouse::PostgresConfig& c) {
    return "postgres://" + percent_encode(c.user) + ":" + percent_encode(c.password.view()) + "@" + c.host + ":" +
           std::to_string(c.port) + "/" + percent_encode(c.database);
}

// Splits from the outside in: scheme, query, path, user info, then host and port. A port, password
// or sslmode the URL leaves out keeps the default of PostgresConfig. The caller trims blanks
// beforehand, and the error texts name the failing part without quoting the URL.
platform::Result<warehouse::PostgresConfig> parse_postgres_url(std::string_view url) {
    std::string_view rest;
    if (istarts_with(url, "postgresql://")) rest = url.substr(13);
    else if (istarts_with(url, "postgres://")) rest = url.substr(11);
    else return platform::Err("parse_postgres_url: the URL must begin with postgres:// or postgresql://");
    warehouse::PostgresConfig out;
    std::string_view query;
    // The query begins at the first "?", wherever it stands, so a "?" in the password has to be
    // written as "%3F".
    if (size_t q = rest.find('?'); q != std::string_view::npos) {
        query = rest.substr(q + 1);
        rest = rest.substr(0, q);
    }
    // The user info ends at the last "@", so a raw "@" in a password still
    // reads; "/" and ":" in it need escaping.
    std::string_view authority = rest, path;
    const size_t at = rest.rfind('@');
    // The search for the path starts at the "@", so a slash in the user info is not taken for the
    // start of the database name. Without user info it starts at the beginning.
    const size_t slash = rest.find('/', at == std::string_view::npos ? 0 : at);
    if (slash != std::string_view::npos) {
        authority = rest.substr(0, slash);
        path = rest.substr(slash + 1);
    }
    std::string_view hostport = authority;
    if (at != std::string_view::npos && at < authority.size()) {
        const std::string_view userinfo = authority.substr(0, at);
        hostport = authority.substr(at + 1);
        const size_t colon = userinfo.find(':');
        // Without a colon the substr takes the whole user info as the user.
        auto user = percent_decode(userinfo.substr(0, colon), "user");
        if (!user) return platform::Err(user.message());
        out.user = std::move(*user);
        if (colon != std::string_view::npos) {
            auto password = percent_decode(userinfo.substr(colon + 1), "password");
            if (!password) return platform::Err(password.message());
            out.password = platform::SecretText(*password);
            // The SecretText was made from this string, which still holds the decoded password, so
            // it is wiped as well.
            platform::SecretText::wipe(*password);
        }
    }
    std::string_view host = hostport, port;
    // An IPv6 address has colons of its own and so stands in brackets: "[::1]:5433" gives host
    // "::1" and port "5433". After the closing bracket only a colon or the end may follow.
    if (!hostport.empty() && hostport.front() == '[') {
        const size_t close = hostport.find(']');
        if (close == std::string_view::npos) return platform::Err("parse_postgres_url: unclosed [ in the host");
        host = hostport.substr(1, close - 1);
        if (close + 1 < hostport.size()) {
            if (hostport[close + 1] != ':') return platform::Err("parse_postgres_url: bad host");
            port = hostport.substr(close + 2);
        }
    } else if (size_t colon = hostport.rfind(':'); colon != std::string_view::npos) {
        host = hostport.substr(0, colon);
        port = hostport.substr(colon + 1);
    }
    if (host.empty()) return platform::Err("parse_postgres_url: the URL names no host");
    out.host = std::string(host);
    // "db:" with nothing after the colon is accepted and keeps the default port, like a URL with
    // no colon.
    if (!port.empty()) {
        unsigned long value = 0;
        for (char ch : port) {
            if (ch < '0' || ch > '9') return platform::Err("parse_postgres_url: the port is not a number");
            value = value * 10 + unsigned(ch - '0');
            // Checked after each digit, so the value gets no higher than 65535 * 10 + 9 before the
            // return, and a long run of digits cannot overflow it.
            if (value > 65535) return platform::Err("parse_postgres_url: the port is out of range");
        }
        out.port = uint16_t(value);
    }
    // A URL without a path, or with a bare "/", gives an empty database name and not an error.
    auto database = percent_decode(path, "database");
    if (!database) return platform::Err(database.message());
    out.database = std::move(*database);
    while (!query.empty()) {
        const size_t amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        // Without another "&" the query becomes empty, which ends the loop.
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        const size_t eq = pair.find('=');
        const std::string_view name = pair.substr(0, eq);
        // The length test turns the prefix match into a whole-word match that ignores case. Other
        // parameters are skipped without an error, and if sslmode stands there twice the last one
        // wins.
        if (name.size() == 7 && istarts_with(name, "sslmode"))
            out.sslmode = warehouse::parse_ssl_mode(eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1));
    }
    return out;
}

// Writes the JSON that is sealed as the connection's credentials; dialog_settings hands the same
// text to parse_connection_credentials, so the key names are a stored format. The result holds
// secrets in clear text and the caller must wipe it. Errors begin with "Save connection: ", which
// dialog_settings replaces for other operations.
platform::Result<std::string> connection_plaintext(projectdef::BackendKind kind,
                                                   const std::map<std::string, std::string>& values) {
    using K = projectdef::BackendKind;
    nlohmann::json doc = nlohmann::json::object();
    switch (kind) {
        case K::Postgres: {
            const std::string typed = value_of(values, "postgres_url");
            auto pg = parse_postgres_url(trimmed(typed));
            if (!pg) return platform::Err("Save connection: " + pg.message());
            doc["kind"] = "postgres";
            doc["host"] = pg->host;
            doc["port"] = pg->port;
            doc["database"] = pg->database;
            doc["user"] = pg->user;
            doc["password"] = std::string(pg->password.view());
            doc["sslmode"] = ssl_mode_text(pg->sslmode);
            // The URL is kept as typed, beside the parts read from it, so that edit_connection can
            // show the user the same text again, including query parameters that the parser skips.
            doc["_postgres_input_url"] = typed;
            break;
        }
        case K::Sqlite: {
            const std::string path = value_of(values, "sqlite_path");
            // Trimming serves only to find an empty field. The path is stored as entered, since
            // blanks may belong to a file name.
            if (trimmed(path).empty()) return platform::Err("Save connection: choose the SQLite database file");
            doc["kind"] = "sqlite";
            doc["path"] = path;
            break;
        }
        case K::Snowflake: {
            doc["kind"] = "snowflake";
            doc["account"] = trimmed(value_of(values, "snowflake_account"));
            doc["user"] = trimmed(value_of(values, "user"));
            if (doc["account"].get_ref<const std::string&>().empty())
                return platform::Err("Save connection: the Snowflake account is required");
            const std::string pem = value_of(values, "snowflake_jwt_pem");
            // A private key wins over a password: the document carries one or the other, never
            // both, and connection_form_values fills the matching fields when the connection is
            // edited.
            if (!trimmed(pem).empty()) {
                doc["private_key_pem"] = pem;
                doc["public_key_fingerprint"] = trimmed(value_of(values, "snowflake_jwt_fp"));
            } else {
                doc["password"] = value_of(values, "password");
            }
            // Each pair is the JSON key and the form field it comes from. A blank field leaves its
            // key out instead of storing an empty string, so it reads back as not set.
            for (auto [key, field] : {std::pair{"warehouse", "snowflake_warehouse"}, std::pair{"database", "database"},
                                      std::pair{"schema", "snowflake_schema"}, std::pair{"role", "snowflake_role"}})
                if (std::string v = trimmed(value_of(values, field)); !v.empty()) doc[key] = v;
            break;
        }
        case K::BigQuery: {
            const std::string key = value_of(values, "bigquery_sa_json");
            // With exceptions switched off, bad JSON comes back as a discarded value, which the
            // next test turns into an error that does not quote the key.
            nlohmann::json sa = nlohmann::json::parse(key, nullptr, false);
            if (sa.is_discarded() || !sa.is_object())
                return platform::Err("Save connection: the service-account key is not a JSON object");
            auto project = sa.find("project_id");
            std::string project_id = project != sa.end() && project->is_string() ? project->get<std::string>() : "";
            // The project id was copied out just before, because this wipe clears the strings of
            // `sa`, the id among them. It runs ahead of the check so that both outcomes clear the
            // parsed key.
            wipe_json(sa);
            if (project_id.empty()) return platform::Err("Save connection: the service-account key has no project_id");
            doc["kind"] = "bigquery";
            doc["project_id"] = project_id;
            // The key goes in as one string, exactly as pasted, and not as a nested object.
            doc["service_account_json"] = key;
            break;
        }
        case K::ClickHouse: {
            doc["kind"] = "clickhouse";
            doc["url"] = trimmed(value_of(values, "clickhouse_url"));
            if (doc["url"].get_ref<const std::string&>().empty())
                return platform::Err("Save connection: the ClickHouse URL is required");
            doc["user"] = value_of(values, "user");
            doc["password"] = value_of(values, "password");
            if (std::string db = trimmed(value_of(values, "database")); !db.empty()) doc["database"] = db;
            break;
        }
    }
    // dump writes its own copy of the values, so the document's strings can be wiped afterwards
    // without touching the result.
    std::string out = doc.dump();
    wipe_json(doc);
    return out;
}

// The reverse of connection_plaintext, from parsed settings back to form fields. Optional settings
// that are not set get no entry, which value_of reads as empty. The map holds secrets in clear
// text; close_connection_dialog wipes it.
std::map<std::string, std::string> connection_form_values(const std::string& name,
                                                          const warehouse::ConnectionConfig& config,
                                                          const std::optional<std::string>& typed_postgres_url) {
    std::map<std::string, std::string> v;
    v["name"] = name;
    if (const auto* pg = std::get_if<warehouse::PostgresConfig>(&config)) {
        // The URL as the user typed it is preferred. One is built from the parts only when the
        // stored document has no typed text.
        v["postgres_url"] = typed_postgres_url ? *typed_postgres_url : format_postgres_url(*pg);
    } else if (const auto* lite = std::get_if<warehouse::SqliteConfig>(&config)) {
        v["sqlite_path"] = platform::utf8_lossy(lite->path);
    } else if (const auto* sf = std::get_if<warehouse::SnowflakeConfig>(&config)) {
        v["snowflake_account"] = sf->account;
        v["user"] = sf->user;
        if (sf->warehouse) v["snowflake_warehouse"] = *sf->warehouse;
        if (sf->database) v["database"] = *sf->database;
        if (sf->schema) v["snowflake_schema"] = *sf->schema;
        if (sf->role) v["snowflake_role"] = *sf->role;
        if (const auto* pw = std::get_if<warehouse::SnowflakePassword>(&sf->auth)) {
            v["password"] = std::string(pw->password.view());
        } else {
            // std::get throws if the variant holds another alternative, so a third way to sign in
            // to Snowflake needs its own branch here.
            const auto& pair = std::get<warehouse::SnowflakeKeyPair>(sf->auth);
            v["snowflake_jwt_pem"] = std::string(pair.private_key_pem.view());
            v["snowflake_jwt_fp"] = pair.public_key_fingerprint;
        }
    } else if (const auto* bq = std::get_if<warehouse::BigQueryConfig>(&config)) {
        v["bigquery_sa_json"] = std::string(bq->service_account_json.view());
    } else if (const auto* ch = std::get_if<warehouse::ClickHouseConfig>(&config)) {
        v["clickhouse_url"] = ch->url;
        v["user"] = ch->user;
        v["password"] = std::string(ch->password.view());
        if (ch->database) v["database"] = *ch->database;
    }
    return v;
}

// A store set as a global of the app wins; a global that holds a null store counts as none.
std::shared_ptr<projectdef::SecretStore> credential_secret_store(ui::App& app) {
    if (app.has_global<SecretStoreGlobal>() && app.global<SecretStoreGlobal>().store)
        return app.global<SecretStoreGlobal>().store;
    // Made on the first call that needs it and then shared for the rest of the process.
    static const std::shared_ptr<projectdef::SecretStore> desktop = std::make_shared<projectdef::SecretServiceStore>();
    return desktop;
}

// Connections are handled one by one: one that fails at any step gets a line in `unopened`, and
// the loop goes on, so a single bad blob does not cost the project its other connections. The
// results are matched to connections by id, not by position.
LoadedBackends open_connection_backends(const std::vector<projectdef::WarehouseConnection>& connections,
                                        const projectdef::ProjectId& project,
                                        const std::optional<projectdef::CredentialKey>& embedded,
                                        projectdef::SecretStore& store, std::string fallback_passphrase) {
    LoadedBackends out;
    // Returning before the opener is made means that a project without connections does not
    // involve the secret store at all.
    if (connections.empty()) return out;
    projectdef::CredentialOpener opener(store, project, embedded, std::move(fallback_passphrase));
    for (const projectdef::WarehouseConnection& c : connections) {
        auto opened = opener.open(c.credentials_encrypted);
        if (!opened) {
            VX_LOG_WARN(kWarehouseModalLog, "warehouse: failed to decrypt {}: {}", c.name, opened.message());
            out.unopened.push_back(fmt::format("{}: its credentials did not open ({})", c.name, opened.message()));
            continue;
        }
        // The first key that opens a blob is reported to the caller. It has to be taken here,
        // before wipe_key clears the opened one below.
        if (!out.opening_key) out.opening_key = opened->key;
        auto config = warehouse::parse_connection_credentials(opened->plaintext);
        // Plaintext and key are wiped before the parse result is looked at, so the failing path
        // clears them too.
        platform::SecretText::wipe(opened->plaintext);
        projectdef::wipe_key(opened->key);
        if (!config) {
            VX_LOG_WARN(kWarehouseModalLog, "warehouse: failed to parse credentials for {}: {}", c.name, config.message());
            // The reader's text may quote what it read: the card does not.
            out.unopened.push_back(fmt::format("{}: its credentials are not in a form this version reads", c.name));
            continue;
        }
        auto backend = warehouse::build_warehouse_backend(*config);
        if (!backend) {
            VX_LOG_WARN(kWarehouseModalLog, "warehouse: failed to build backend for {}: {}", c.name, backend.error().message);
            out.unopened.push_back(fmt::format("{}: {}", c.name, backend.error().message));
            continue;
        }
        out.backends.emplace_back(c.id, std::move(*backend));
    }
    // Read after the loop, when the opener has tried all the blobs.
    out.store_error = opener.store_error();
    return out;
}

// ---- the actions on stored connections

namespace {

// The first connection carrying the id of the one at `position`.
WarehouseConnection* connection_at(std::vector<WarehouseConnection>& list, size_t position) {
    if (position >= list.size()) return nullptr;
    const uint64_t id = list[position].id;
    for (WarehouseConnection& c : list)
        if (c.id == id) return &c;
    return nullptr;
}

// The current time in whole seconds. If the calendar conversion gives no value, the stamp is a
// default UtcDateTime instead of an error.
projectdef::UtcDateTime now_utc() {
    const int64_t s =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    return sheetcore::datetime_from_seconds(s).value_or(projectdef::UtcDateTime{});
}

}  // namespace

void VantorApp::reconnect_connection(size_t position, ui::Context<VantorApp>& cx) {
    WarehouseConnection* c = connection_at(sql.connections, position);
    if (position >= sql.connections.size()) return;
    // Id and name are copied before the refresh is started, so nothing after it relies on the list
    // staying as it is.
    const uint64_t id = sql.connections[position].id;
    const std::string name = c ? c->name : std::string();
    refresh_warehouse_schema(id, cx);
    notify(NotificationKind::Info, "Reconnecting to '" + name + "'\u2026", std::nullopt, cx);
}

// Opens the stored blob and fills the form from it. The dialog state is replaced only after
// decrypting and parsing have both worked; a failure shows a notice and leaves the dialog and the
// project's key as they were.
void VantorApp::edit_connection(size_t position, ui::Context<VantorApp>& cx) {
    WarehouseConnection* c = connection_at(sql.connections, position);
    if (!c) return;
    // Stays empty when the app has no configuration global.
    std::string passphrase;
    if (cx.app().has_global<configs::Config>())
        passphrase = configs::current_config(cx.app()).credential_fallback_passphrase;
    auto store = credential_secret_store(cx.app());
    auto opened = projectdef::open_project_credentials(c->credentials_encrypted, project.project_id,
                                                       project.credential_key, *store, passphrase);
    if (!opened) {
        notify(NotificationKind::Error, "Decrypt failed: " + opened.message(), std::nullopt, cx);
        return;
    }
    auto config = warehouse::parse_connection_credentials(opened->plaintext);
    if (!config) {
        platform::SecretText::wipe(opened->plaintext);
        notify(NotificationKind::Error, "Failed to parse stored credentials: " + config.message(), std::nullopt, cx);
        return;
    }
    // ConnectionConfig has no place for the typed URL, so the plaintext is read a second time as
    // plain JSON to find it. For other kinds of connection, which do not store that key, `typed`
    // stays empty.
    std::optional<std::string> typed;
    {
        nlohmann::json doc = nlohmann::json::parse(opened->plaintext, nullptr, false);
        if (doc.is_object())
            if (auto it = doc.find("_postgres_input_url"); it != doc.end() && it->is_string()) typed = it->get<std::string>();
        wipe_json(doc);
    }
    WarehouseModalState next;
    next.target = WarehouseModalState::Target::Edit;
    // The dialog remembers the id and not the position, because the list may change while it is
    // open; save_connection_dialog finds the record by this id.
    next.editing_id = c->id;
    next.values = connection_form_values(c->name, *config, typed);
    next.page = WarehouseModalState::Page::Form;
    next.kind = c->kind;
    sql.modal = std::move(next);
    // A project whose blobs did not open when it was read (the secret store
    // did not answer then) holds no key: the key that opened this one
    // becomes the project's, as on opening, so that saving the dialog seals
    // with it and the save does not file a fresh key over the one the other
    // connections are sealed with.
    if (!project.credential_key) project.credential_key = opened->key;
    // The plaintext and the parsed settings go now; the form holds what the
    // user will see.
    platform::SecretText::wipe(opened->plaintext);
    // Must come after the project has taken its key above, or the project would be left with the
    // wiped one.
    projectdef::wipe_key(opened->key);
    // The form holds its own copy of the URL by now, so wiping this one leaves the form intact.
    if (typed) platform::SecretText::wipe(*typed);
    cx.notify();
}

void VantorApp::delete_connection(size_t position, ui::Context<VantorApp>& cx) {
    if (position >= sql.connections.size()) return;
    // Kept apart from the list, because the clean-up below still needs the id once the record is
    // erased.
    const uint64_t id = sql.connections[position].id;
    std::optional<std::string> removed;
    for (auto it = sql.connections.begin(); it != sql.connections.end(); ++it)
        if (it->id == id) {
            // The name is copied for the notice before the erase destroys the record. The break
            // matters as well: the erase leaves `it` invalid.
            removed = it->name;
            platform::SecretText::wipe(it->credentials_encrypted);
            sql.connections.erase(it);
            break;
        }
    // Query tabs refer to a connection by its id, so pins and last targets that name this one are
    // dropped. The routing outcome is cleared in each tab, whatever its target was.
    const QueryTarget gone = QueryTarget::connection(id);
    for (QueryTab& q : sql.query_tabs) {
        if (q.pinned_target == gone) q.pinned_target.reset();
        if (q.last_target == gone) q.last_target.reset();
        q.routing_outcome.reset();
    }
    sql.routing_memo.reset();
    query.warehouse_tasks.schema_refreshes.erase(id);
    if (cx.app().has_global<ArcWarehouseRuntime>()) {
        if (const ArcWarehouseRuntime& registry = cx.app().global<ArcWarehouseRuntime>()) registry->uninstall(id);
    } else {
        warehouse_backends()->uninstall(id);
    }
    refresh_file_tree(cx);
    // The project file keeps its connections: the deletion is unsaved work.
    if (removed) project.dirty = true;
    if (removed) notify(NotificationKind::Info, "Deleted connection '" + *removed + "'", std::nullopt, cx);
    cx.notify();
}

void VantorApp::open_new_connection_dialog(ui::Context<VantorApp>& cx) {
    sql.warehouse_picker_open = false;
    WarehouseModalState next;
    next.target = WarehouseModalState::Target::New;
    sql.modal = std::move(next);
    cx.notify();
}

// Used both to dismiss the dialog and as the last step of a save. The secrets are cleared before
// the state is replaced, since replacing it alone would release their memory with the text still
// in it.
void VantorApp::close_connection_dialog(ui::Context<VantorApp>& cx) {
    // The input widgets hold their own text apart from `values`, so the secret ones are emptied
    // here; the URL counts because it may contain a password.
    for (auto& [key, input] : sql.modal.inputs)
        if (is_secret_field(key) || key == "postgres_url")
            input.update(cx.app(), [](widgets::TextInput& t, ui::Context<widgets::TextInput>& tcx) { t.set_text("", tcx); });
    // All values are wiped, not just the secret ones.
    for (auto& [key, value] : sql.modal.values) platform::SecretText::wipe(value);
    sql.modal = WarehouseModalState{};
    cx.notify();
}

namespace {

// What the inputs show wins over the values they were filled with; a stored
// URL's password the form shows masked stays the stored one.
void read_dialog_inputs(WarehouseModalState& m) {
    for (auto& [key, input] : m.inputs) {
        std::string shown = input.read().text();
        // Has to happen before the entry in `values` is overwritten, since that entry supplies the
        // real password. Afterwards it holds the full URL again, so the dialog can be read
        // repeatedly, say for a test and then a save, while the input still shows the mask.
        if (key == "postgres_url") shown = unmasked_postgres_url(shown, value_of(m.values, "postgres_url"));
        m.values[key] = std::move(shown);
    }
}

// The form's settings, read into their plaintext, their configuration and
// a back end; the errors begin with `operation`'s name.
struct DialogSettings {
    // In clear text: whoever receives the settings must wipe this once it is used. The failing
    // paths of dialog_settings wipe it themselves.
    std::string plaintext;
    std::optional<warehouse::ConnectionConfig> config;
    warehouse::BackendRef backend;
};
// Test and Save both come through here, so a test tries the same settings a save would store.
// Nothing is stored or installed at this point.
platform::Result<DialogSettings> dialog_settings(const WarehouseModalState& m, std::string_view operation) {
    auto plaintext = connection_plaintext(m.kind, m.values);
    if (!plaintext) {
        std::string message = plaintext.message();
        constexpr std::string_view save = "Save connection: ";
        // "Save connection: choose the SQLite database file" becomes "Test connection: choose the
        // SQLite database file" when a test asked.
        if (message.rfind(save, 0) == 0) message = std::string(operation) + ": " + message.substr(save.size());
        return platform::Err(std::move(message));
    }
    DialogSettings out;
    out.plaintext = std::move(*plaintext);
    auto config = warehouse::parse_connection_credentials(out.plaintext);
    if (!config) {
        platform::SecretText::wipe(out.plaintext);
        return platform::Err(std::string(operation) + ": " + config.message());
    }
    auto backend = warehouse::build_warehouse_backend(*config);
    if (!backend) {
        platform::SecretText::wipe(out.plaintext);
        return platform::Err(std::string(operation) + ": " + backend.error().message);
    }
    out.config = std::move(*config);
    out.backend = std::move(*backend);
    return out;
}

}  // namespace

// Starts the test on the warehouse runtime and returns at once; a second task waits for the answer
// and writes it into the dialog. Neither the stored connections nor the installed back ends are
// touched.
void VantorApp::test_connection_dialog(ui::Context<VantorApp>& cx) {
    WarehouseModalState& m = sql.modal;
    if (!m.open()) return;
    read_dialog_inputs(m);
    // The outcome of an earlier test or save is cleared first, so it cannot stand beside the new
    // one.
    m.status.reset();
    m.error.reset();
    auto settings = dialog_settings(m, "Test connection");
    if (!settings) {
        m.testing = false;
        m.error = settings.message();
        cx.notify();
        return;
    }
    // The test needs only the back end and the parsed configuration, so the plaintext goes right
    // away.
    platform::SecretText::wipe(settings->plaintext);
    // One counter serves the whole process and begins at round 1, so a number is not reused when
    // the dialog is closed and opened again.
    static std::atomic<uint64_t> rounds{0};
    const uint64_t round = ++rounds;
    m.testing = true;
    m.test_round = round;
    const ArcWarehouseRuntime& registry =
        cx.app().has_global<ArcWarehouseRuntime>() && cx.app().global<ArcWarehouseRuntime>()
            ? cx.app().global<ArcWarehouseRuntime>()
            : warehouse_backends();
    // The answer: none when the warehouse took the settings, else why not,
    // without the connection's secret.
    auto [tx, rx] = ui::oneshot<std::optional<std::string>>();
    // The job captures nothing and takes all it needs as parameters, which the coroutine keeps by
    // value. Captures would live in the lambda object, which is gone when this function returns,
    // while the test may still be running.
    auto job = [](warehouse::BackendRef backend, warehouse::ConnectionConfig config,
                  ui::OneshotSender<std::optional<std::string>> tx) -> platform::runtime::Task<void> {
        auto tested = co_await backend->test();
        if (tested) tx.send(std::optional<std::string>());
        else tx.send(std::optional<std::string>(
                 warehouse::redact_connection_secret(std::move(tested.error()), config).message));
    };
    registry->runtime().spawn(job(std::move(settings->backend), std::move(*settings->config), std::move(tx)));
    auto answer = std::make_shared<ui::OneshotReceiver<std::optional<std::string>>>(std::move(rx));
    cx.spawn([answer, round](WeakApp self, ui::App& app) -> ui::Task<void> {
          // Two layers: an empty outer optional means the sender went away without answering, an
          // empty inner one means success, and a text inside is the error.
          std::optional<std::optional<std::string>> got = co_await std::move(*answer);
          self.update(app, [&](VantorApp& s, ui::Context<VantorApp>& scx) {
              WarehouseModalState& now = s.sql.modal;
              // An answer is dropped if the dialog was closed meanwhile, if no test is pending any
              // more, or if a newer test has begun: when rounds 4 and 5 both run, only the answer
              // of 5 is shown.
              if (!now.open() || !now.testing || now.test_round != round) return;
              now.testing = false;
              if (!got) now.error = "Test connection: the test ended without an answer";
              else if (*got) now.error = "Test connection: " + **got;
              else now.status = "Test connection: connected";
              scx.notify();
          });
      }).detach();
    cx.notify();
}

// The steps that can fail (name, settings, sealing) come before the connection list is touched, so
// a failed save leaves the list as it was and keeps the dialog open with the error.
void VantorApp::save_connection_dialog(ui::Context<VantorApp>& cx) {
    WarehouseModalState& m = sql.modal;
    if (!m.open()) return;
    read_dialog_inputs(m);
    const std::string name = trimmed(value_of(m.values, "name"));
    auto fail = [&](std::string message) {
        m.status.reset();
        m.error = std::move(message);
        cx.notify();
    };
    if (name.empty()) return fail("Save connection: the connection needs a name");
    auto settings = dialog_settings(m, "Save connection");
    if (!settings) return fail(settings.message());
    std::string* plaintext = &settings->plaintext;
    std::optional<warehouse::ConnectionConfig>& config = settings->config;
    warehouse::BackendRef* backend = &settings->backend;
    // A project without a key takes the one the secret store keeps for its
    // id (a copy of this project, or one whose connections did not open
    // when it was read, is sealed with it), else a new one; the save files
    // it in the secret store (or embeds it under the project's password).
    // Sealing under a new key while another is stored would file the new
    // one over it and leave the connections sealed with the old one closed.
    if (!project.credential_key) {
        auto stored = credential_secret_store(cx.app())->load_credential_key(project.project_id);
        if (stored && *stored) project.credential_key = **stored;
        else project.credential_key = projectdef::new_credential_key();
        // The project has its own copy now, so the key as loaded is cleared.
        if (stored && *stored) projectdef::wipe_key(**stored);
    }
    auto sealed = projectdef::seal_credentials_blob(*plaintext, *project.credential_key);
    // Wiped before the result is checked, so a failed seal does not leave the plaintext behind.
    platform::SecretText::wipe(*plaintext);
    if (!sealed) return fail("Save connection: " + sealed.message());

    WarehouseConnection* record = nullptr;
    if (m.target == WarehouseModalState::Target::Edit)
        for (WarehouseConnection& c : sql.connections)
            if (c.id == m.editing_id) record = &c;
    // Reached for a new connection, and also when the edited one was deleted while its dialog was
    // open: the settings are then saved as a new connection under a new id.
    if (!record) {
        std::random_device rd;
        std::mt19937_64 gen((uint64_t(rd()) << 32) ^ rd());
        uint64_t id = 0;
        auto taken = [&](uint64_t v) {
            for (const WarehouseConnection& c : sql.connections)
                if (c.id == v) return true;
            return false;
        };
        // The shift drops the top bit, so the id also fits a signed 64-bit integer. Zero and ids
        // already in the list are drawn again, since the rest of the code finds connections by id
        // alone.
        do id = gen() >> 1;
        while (id == 0 || taken(id));
        WarehouseConnection fresh;
        fresh.id = id;
        fresh.created_at = now_utc();
        sql.connections.push_back(std::move(fresh));
        // The pointer is taken after push_back, which may move the whole vector. Nothing further
        // may be added to the list while `record` is in use.
        record = &sql.connections.back();
    }
    record->name = name;
    record->kind = m.kind;
    // The old blob is wiped in place before the new one replaces it.
    if (!record->credentials_encrypted.empty()) platform::SecretText::wipe(record->credentials_encrypted);
    record->credentials_encrypted = std::move(*sealed);
    // The schema read with the same settings (a new name or password alone)
    // stays until the refresh below brings a newer one, so that a refresh
    // that fails (offline) does not take the connection's tables away;
    // other settings may reach other tables, and drop it.
    const warehouse::ConnectionFingerprint fingerprint = warehouse::connection_fingerprint(*config);
    if (record->credentials_fingerprint != fingerprint) record->cached_schema.reset();
    record->credentials_fingerprint = fingerprint;
    record->updated_at = now_utc();
    const uint64_t id = record->id;

    const ArcWarehouseRuntime& registry =
        cx.app().has_global<ArcWarehouseRuntime>() && cx.app().global<ArcWarehouseRuntime>()
            ? cx.app().global<ArcWarehouseRuntime>()
            : warehouse_backends();
    // Installed before the refresh below, which is given only the id. An edited connection keeps
    // its id and so gets its new back end under the same one.
    registry->install_backend(id, std::move(*backend));
    // `m` refers to the state this call resets, so nothing may be read from the form after it;
    // name and kind are already in the record.
    close_connection_dialog(cx);
    sql.routing_memo.reset();
    project.dirty = true;
    refresh_file_tree(cx);
    refresh_warehouse_schema(id, cx);
    cx.notify();
}

// Opens the file picker and returns without waiting. The chosen path is left in
// `pending_sqlite_path` and not written into the input here. Without a desktop global the call
// does nothing.
void VantorApp::pick_sqlite_path(ui::Context<VantorApp>& cx) {
    ui::Desktop* desktop = cx.app().has_global<DesktopGlobal>() ? cx.app().global<DesktopGlobal>().desktop : nullptr;
    if (!desktop) return;
    ui::FileDialogOptions options;
    options.title = "Choose SQLite database";
    options.multiple = false;
    options.directory = false;
    auto answer = std::make_shared<ui::OneshotReceiver<std::vector<std::string>>>(ui::open_file_dialog(*desktop, options));
    cx.spawn([answer](WeakApp self, ui::App& app) -> ui::Task<void> {
          std::optional<std::vector<std::string>> chosen = co_await std::move(*answer);
          // A cancel, an empty answer or a closed channel changes nothing.
          if (!chosen || chosen->empty()) co_return;
          // The picker allows a single choice, so the first entry is the answer. A file name need
          // not be valid UTF-8, hence the conversion before it is used as text.
          std::string path = platform::utf8_lossy(chosen->front());
          self.update(app, [&](VantorApp& s, ui::Context<VantorApp>& scx) {
              // A dialog closed meanwhile drops the path.
              if (s.sql.modal.open()) s.sql.modal.pending_sqlite_path = std::move(path);
              scx.notify();
          });
      }).detach();
}

}  // namespace vantorix
