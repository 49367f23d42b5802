// The connection dialog's state and the text forms behind it: the fourteen
// field keys, PostgreSQL URLs that read back as written (user, password and
// database percent-encoded), the plaintext credentials a Save seals, the
// form values an Edit fills from them, and the back ends a loaded project's
// sealed connections open into (off the UI thread).
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/result.h"
#include "platform/ui/app.h"
#include "platform/widgets/text_input.h"
#include "projectdef/credentials.h"
#include "projectdef/model/project_records.h"
#include "warehouse/core/connection_config.h"

namespace warehouse {
// As in warehouse/core/backend.h, which brings the runtime's Asio headers
// with it; the back ends themselves are only handed on from here.
class WarehouseBackend;
using BackendRef = std::shared_ptr<const WarehouseBackend>;
}  // namespace warehouse

namespace vantorix {

inline constexpr std::array<const char*, 14> kConnectionFieldKeys = {
    "name",           "postgres_url", "sqlite_path",      "snowflake_account", "snowflake_jwt_pem",
    "snowflake_warehouse", "snowflake_role", "clickhouse_url", "user",       "password",
    "database",       "snowflake_schema", "snowflake_jwt_fp", "bigquery_sa_json"};

// The inputs that hold secrets, masked like the project-password dialog's:
// the passwords, Snowflake's private key and BigQuery's service-account key
// (it carries a private key too).
bool is_secret_field(std::string_view key);

// A stored PostgreSQL URL as the Edit form shows it: the password in its
// user info replaced by `kMaskedUrlPassword`, the rest as written. A URL
// without a password comes back unchanged.
inline constexpr std::string_view kMaskedUrlPassword = "\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022";
std::string masked_postgres_url(std::string_view url);
// The URL a Save reads from the form: when the password of `shown` is still
// the mask, the password of `stored` in its place, else `shown` as it is.
std::string unmasked_postgres_url(std::string_view shown, std::string_view stored);

struct WarehouseModalState {
    enum class Target : uint8_t { Closed, New, Edit };
    enum class Page : uint8_t { KindChooser, Form };
    Target target = Target::Closed;
    uint64_t editing_id = 0;  // Edit
    std::optional<std::string> error;
    // The answer of the last Test that reached the warehouse.
    std::optional<std::string> status;
    // A Test on its way; the answer of an older one (or one for a dialog
    // closed or opened again since) is dropped.
    bool testing = false;
    uint64_t test_round = 0;
    // A path the file chooser gave, taken by the next render.
    std::optional<std::string> pending_sqlite_path;
    std::map<std::string, std::string> values;
    // One input per field key, made by the renderer when first shown.
    std::map<std::string, ui::Entity<widgets::TextInput>> inputs;
    Page page = Page::KindChooser;
    projectdef::BackendKind kind = projectdef::BackendKind::Postgres;

    bool open() const { return target != Target::Closed; }
};

// "postgres://" user ":" password "@" host ":" port "/" database, the user,
// password and database percent-encoded (every byte but A–Z a–z 0–9 - . _ ~);
// the TLS mode is not written.
std::string format_postgres_url(const warehouse::PostgresConfig& config);
// Reads "postgres://" or "postgresql://" URLs: user and password (decoded),
// host (an IPv6 address in brackets), port (5432 when absent), database
// (decoded), and an "sslmode" query parameter (name in any ASCII case).
platform::Result<warehouse::PostgresConfig> parse_postgres_url(std::string_view url);

// The plaintext credentials of a form of `kind` (one JSON object with
// "kind"); PostgreSQL keeps the URL as typed under "_postgres_input_url".
// Errors begin "Save connection: ".
platform::Result<std::string> connection_plaintext(projectdef::BackendKind kind,
                                                   const std::map<std::string, std::string>& values);
// The form values of a stored connection: "name", then those of its kind.
std::map<std::string, std::string> connection_form_values(const std::string& name,
                                                          const warehouse::ConnectionConfig& config,
                                                          const std::optional<std::string>& typed_postgres_url);

// The secret store the window's credentials use; tests install their own.
struct SecretStoreGlobal {
    std::shared_ptr<projectdef::SecretStore> store;
};
std::shared_ptr<projectdef::SecretStore> credential_secret_store(ui::App& app);

// The back ends of a loaded project's connections, built where the project
// was read: each blob opened (the key that opened the first is tried first
// for the rest), parsed and built; failures are logged and skipped.
struct LoadedBackends {
    std::vector<std::pair<uint64_t, warehouse::BackendRef>> backends;
    // The key that opened the first blob.
    std::optional<projectdef::CredentialKey> opening_key;
    // One line per connection left without a back end: its name and why
    // ("orders: its credentials did not open (...)"), never a secret.
    std::vector<std::string> unopened;
    // The secret store's error when it was asked and did not answer.
    std::optional<std::string> store_error;
};
LoadedBackends open_connection_backends(const std::vector<projectdef::WarehouseConnection>& connections,
                                        const projectdef::ProjectId& project,
                                        const std::optional<projectdef::CredentialKey>& embedded,
                                        projectdef::SecretStore& store, std::string fallback_passphrase);

}  // namespace vantorix
