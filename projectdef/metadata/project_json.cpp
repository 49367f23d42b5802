/*
 * Builds the JSON tree of a project's metadata and prints it. The to_json overloads turn single
 * records into values, nested records through further overloads; metadata_document gathers them
 * into the root object, and metadata_document_text turns that into text. Keys, omitted members and
 * enum names have to agree with the field tables that read them back.
 */
#include "projectdef/metadata/project_json.h"

#include <cmath>

#include "platform/core/utf8.h"
#include "platform/json/writer.h"
#include "projectdef/metadata/sheet_json.h"
#include "projectdef/metadata/text_forms.h"

namespace projectdef {

namespace {

// A repeated key replaces the earlier value instead of standing in the object twice.
void add(json::Object& o, std::string key, json::Value v) { o.insert_or_assign(std::move(key), std::move(v)); }

// The spellings are the ones kBackendNames reads back. The return after the switch serves a value
// outside the enum.
const char* backend_name(BackendKind k) {
    switch (k) {
        case BackendKind::Postgres: return "postgres";
        case BackendKind::Sqlite: return "sqlite";
        case BackendKind::Snowflake: return "snowflake";
        case BackendKind::BigQuery: return "big_query";
        case BackendKind::ClickHouse: return "click_house";
    }
    return "postgres";
}

// Written as an array of 16 plain numbers, the form read_bytes16 takes, not as text.
json::Value fingerprint_json(const std::array<std::uint8_t, 16>& bytes) {
    json::Array out;
    for (std::uint8_t b : bytes) out.emplace_back(b);
    return out;
}

}  // namespace

json::Value to_json(const TabMeta& r) {
    return json::Object{{"name", r.name},
                        {"kind", r.kind == TabMetaKind::MacrosTab ? "macros" : "spreadsheet"},
                        {"sheet_index", r.sheet_index},
                        {"hidden", r.hidden},
                        {"folder", r.folder}};
}

// A trigger without data is a bare string; a scheduled one is an object keyed by its name, as in
// {"scheduled": {"cron": "0 * * * *"}}. The reader's trigger variants use the same names.
json::Value to_json(const MacroTrigger& t) {
    switch (t.kind) {
        case MacroTrigger::Manual: return "manual";
        case MacroTrigger::OnOpen: return "on_open";
        case MacroTrigger::Scheduled:
            return json::Object{{"scheduled", json::Object{{"cron", t.cron}}}};
    }
    return "manual";
}

json::Value to_json(const MacroRecord& r) {
    json::Object o;
    add(o, "name", r.name);
    // Left out when there is none, whereas the document's author and theme are written as null.
    if (r.description) add(o, "description", *r.description);
    add(o, "trigger", to_json(r.trigger));
    add(o, "enabled", r.enabled);
    add(o, "function", r.function);
    return o;
}

json::Value to_json(const WarehouseSchemaCache& r) {
    json::Array databases;
    for (const DatabaseSchema& db : r.databases) {
        json::Array tables;
        for (const TableSchema& t : db.tables) {
            json::Array columns;
            for (const ColumnSchema& c : t.columns) {
                columns.push_back(json::Object{{"name", c.name}, {"data_type", c.data_type}});
            }
            tables.push_back(json::Object{{"schema", t.schema}, {"name", t.name}, {"columns", std::move(columns)}});
        }
        databases.push_back(json::Object{{"name", db.name}, {"tables", std::move(tables)}});
    }
    // fetched_at stays in the object as null when the time is unknown; its reader goes through an
    // optional, so null comes back as no time.
    return json::Object{{"databases", std::move(databases)},
                        {"fetched_at", r.fetched_at ? json::Value(rfc3339_utc(*r.fetched_at)) : json::Value()}};
}

json::Value to_json(const WarehouseConnection& r) {
    json::Object o;
    add(o, "name", r.name);
    add(o, "id", r.id);
    add(o, "kind", backend_name(r.kind));
    // Encrypted bytes are in general not valid UTF-8, which a JSON string has to be, so they
    // travel as Base64.
    add(o, "credentials_encrypted", base64_encode(r.credentials_encrypted));
    add(o, "credentials_fingerprint", fingerprint_json(r.credentials_fingerprint));
    if (r.cached_schema) add(o, "cached_schema", to_json(*r.cached_schema));
    add(o, "created_at", rfc3339_utc(r.created_at));
    add(o, "updated_at", rfc3339_utc(r.updated_at));
    return o;
}

json::Value to_json(const QueryTabRecord& r) {
    json::Object o{{"id", r.id}, {"name", r.name}, {"sql", r.sql}};
    // The three members from here on are written only when set. Their reader marks them
    // Presence::Defaulted, so a missing key is no error, and pinned_local is never written as
    // false.
    if (r.connection_id) add(o, "connection_id", *r.connection_id);
    if (r.pinned_local) add(o, "pinned_local", true);
    if (r.result_sheet_name) add(o, "result_sheet_name", *r.result_sheet_name);
    return o;
}

json::Value to_json(const PaperRecord& r) {
    // A ratio that is not finite is written null; the reader takes it as 0.5.
    return json::Object{{"name", r.name},
                        {"source", r.source},
                        {"split_ratio", json::Value(r.split_ratio)},
                        {"hidden", r.hidden},
                        {"folder", r.folder}};
}

json::Value to_json(const ResourceRecord& r) {
    return json::Object{{"name", r.name}, {"folder", r.folder}, {"size", r.size}, {"mime", r.mime}};
}

json::Value to_json(const FolderRecord& r) { return json::Object{{"path", r.path}, {"paper", r.paper}}; }

// A pair without keys: the name first, then the formula, as json_read for DefinedName expects.
json::Value to_json(const DefinedName& r) { return json::Array{r.name, r.formula}; }

json::Value metadata_document(const Project& project, SheetRecords sheet_records,
                              const std::optional<std::array<std::uint8_t, 32>>& credential_key,
                              const std::vector<TabMeta>* tabs) {
    json::Object sheets;
    sheets.reserve(sheet_records.size());
    // Names and records are moved out of the by-value argument. Two records under one name leave
    // only the later one.
    for (auto& [name, record] : sheet_records) sheets.insert_or_assign(std::move(name), std::move(record));
    json::Object o;
    // 18 members that are always written, and the optional key as the nineteenth.
    o.reserve(19);
    add(o, "version", 5);
    add(o, "name", project.name);
    add(o, "author", project.author ? json::Value(*project.author) : json::Value());
    add(o, "created_at", project.created_at);
    add(o, "updated_at", project.updated_at);
    add(o, "active_sheet", project.active_sheet);
    add(o, "plot_theme_id", project.plot_theme_id ? json::Value(*project.plot_theme_id) : json::Value());
    add(o, "project_id", uuid_text(project.project_id));
    add(o, "connections", to_json_array(project.connections));
    add(o, "warehouse_query_counter", project.warehouse_query_counter);
    add(o, "query_tabs", to_json_array(project.query_tabs));
    add(o, "defined_names", to_json_array(project.defined_names));
    // The replacement list changes only what is written; the project's own tabs stay as they are.
    add(o, "tabs", to_json_array(tabs ? *tabs : project.tabs));
    add(o, "sheets", std::move(sheets));
    // The macros sit one level deeper than the other lists, under "records".
    add(o, "macros", json::Object{{"records", to_json_array(project.macros)}});
    add(o, "papers", to_json_array(project.papers));
    add(o, "resources", to_json_array(project.resources));
    add(o, "folders", to_json_array(project.folders));
    if (credential_key) {
        // A view of the key's raw bytes, made without a copy, because base64_encode works on
        // characters.
        std::string_view raw(reinterpret_cast<const char*>(credential_key->data()), credential_key->size());
        add(o, "embedded_credential_key", base64_encode(raw));
    }
    return o;
}

std::string metadata_document_text(const json::Value& document) {
    std::string out;
    out.reserve(128);
    json::Writer writer(out, 2);
    writer.value(document);
    // A text that came from a file in a legacy code page (a comment of an
    // older workbook) would make the whole part unreadable to the next
    // open; its bad bytes are written as U+FFFD instead. They stand only
    // inside strings, so the document stays the same JSON.
    if (!platform::utf8_valid(out)) out = platform::utf8_lossy(out);
    return out;
}

}  // namespace projectdef
