// Assistant registrations: the `vantorix` entry in each assistant's own
// configuration file.
#include "src/assistant/mcp_register.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>

#include <cstdlib>
#include <string>
#include <system_error>

#include "platform/core/atomic_write.h"
#include "platform/core/log.h"
#include "platform/core/text_file.h"
#include "platform/json/reader.h"
#include "platform/json/writer.h"
#include "src/assistant/app_acp.h"

namespace vantorix {

std::string_view mcp_client_name(McpClientKind kind) {
    switch (kind) {
        case McpClientKind::ClaudeCode: return "ClaudeCode";
        case McpClientKind::ClaudeDesktop: return "ClaudeDesktop";
        case McpClientKind::Codex: return "Codex";
        case McpClientKind::Gemini: return "Gemini";
        case McpClientKind::OpenCode: return "OpenCode";
        case McpClientKind::Kiro: return "Kiro";
    }
    return "?";
}

namespace mcp_register {

namespace fs = std::filesystem;
using platform::Err;
using platform::Ok;

namespace {

constexpr std::string_view kEntry = "vantorix";
// The environment variable through which mcp-remote gets the value of the
// Authorization header.
constexpr std::string_view kAuthorizationVariable = "VANTORIX_MCP_AUTHORIZATION";

std::string_view servers_key(McpClientKind kind) { return kind == McpClientKind::OpenCode ? "mcp" : "mcpServers"; }

json::Object json_entry(McpClientKind kind, std::string_view url, std::string_view token) {
    const std::string bearer = "Bearer " + std::string(token);
    auto headers = [&] { return json::Object{{"Authorization", bearer}}; };
    switch (kind) {
        case McpClientKind::ClaudeCode:
        case McpClientKind::ClaudeDesktop: {
            json::Array args{"mcp-remote", std::string(url), "--allow-http"};
            json::Object entry{{"command", "npx"}};
            if (!token.empty()) {
                // The bridge's arguments are its command line, which every
                // local user can list; the token reaches it through its
                // environment, which only its owner can read, and the bridge
                // puts the variable into the header.
                args.emplace_back("--header");
                args.emplace_back("Authorization:${" + std::string(kAuthorizationVariable) + "}");
                entry.insert_or_assign("args", std::move(args));
                entry.insert_or_assign("env", json::Object{{std::string(kAuthorizationVariable), bearer}});
                return entry;
            }
            entry.insert_or_assign("args", std::move(args));
            return entry;
        }
        case McpClientKind::OpenCode: {
            json::Object o{{"type", "remote"}, {"url", std::string(url)}, {"enabled", true}};
            if (!token.empty()) o.insert_or_assign("headers", headers());
            return o;
        }
        case McpClientKind::Gemini:
        case McpClientKind::Kiro:
        case McpClientKind::Codex: {
            json::Object o{{"url", std::string(url)}};
            if (!token.empty()) o.insert_or_assign("headers", headers());
            return o;
        }
    }
    return {};
}

// Members compared as a set: the order of an object's members does not
// count, at any depth.
bool same_json(const json::Value& a, const json::Value& b) {
    if (a.is_object() && b.is_object()) {
        const json::Object& x = a.as_object();
        const json::Object& y = b.as_object();
        if (x.size() != y.size()) return false;
        for (const auto& [k, v] : x) {
            const json::Value* w = y.find(k);
            if (!w || !same_json(v, *w)) return false;
        }
        return true;
    }
    if (a.is_array() && b.is_array()) {
        const json::Array& x = a.as_array();
        const json::Array& y = b.as_array();
        if (x.size() != y.size()) return false;
        for (size_t i = 0; i < x.size(); ++i)
            if (!same_json(x[i], y[i])) return false;
        return true;
    }
    return a == b;
}

bool file_exists(const fs::path& p) {
    std::error_code ec;
    return fs::exists(p, ec);
}

platform::Result<void> make_parent(const fs::path& path) {
    const fs::path parent = path.parent_path();
    if (parent.empty()) return Ok();
    std::error_code ec;
    // 0777 before the umask, as mkdir -p.
    fs::create_directories(parent, ec);
    if (ec) return Err("mkdir " + parent.string() + ": " + ec.message());
    return Ok();
}

platform::Result<void> write_bytes(const fs::path& path, std::string_view bytes, mode_t mode) {
    if (auto made = make_parent(path); !made) return made;
    if (auto done = platform::write_file_atomic(path, bytes, mode); !done)
        return Err("write " + path.string() + ": " + done.message());
    return Ok();
}

platform::Result<void> register_codex(const fs::path& path, std::string_view url, std::string_view token, mode_t mode) {
    auto doc = read_toml_file(path);
    if (!doc) return Err(doc.message());
    if (doc->top_level_kind("mcp_servers") == TomlDocument::Kind::Other)
        return Err(path.string() + ": `mcp_servers` is not a table");
    std::vector<std::pair<std::string, std::string>> keys{{"url", TomlDocument::quote(url)}};
    if (!token.empty())
        keys.emplace_back("http_headers", "{ Authorization = " + TomlDocument::quote("Bearer " + std::string(token)) + " }");
    doc->set_subtable("mcp_servers", kEntry, keys);
    return write_toml_file(path, *doc, mode);
}

platform::Result<void> register_json(McpClientKind kind, const fs::path& path, std::string_view url, std::string_view token,
                                     mode_t mode) {
    auto doc = read_json_file(path);
    if (!doc) return Err(doc.message());
    if (!doc->is_object()) return Err(path.string() + ": top-level JSON is not an object");
    json::Object& top = doc->as_object();
    const std::string_view key = servers_key(kind);
    json::Value* servers = top.find(key);
    if (!servers) servers = &top.insert_or_assign(std::string(key), json::Object{});
    if (!servers->is_object()) return Err(path.string() + ": `" + std::string(key) + "` is not a JSON object");
    json::Value entry = json_entry(kind, url, token);
    json::Object& list = servers->as_object();
    if (const json::Value* old = list.find(kEntry); old && same_json(*old, entry)) return Ok();
    list.insert_or_assign(std::string(kEntry), std::move(entry));
    return write_json_file(path, *doc, mode);
}

// The member `key` removed, the last member taking its place.
bool remove_member(json::Object& o, std::string_view key) {
    if (!o.contains(key)) return false;
    json::Object out;
    const size_t n = o.size();
    const json::Object::Entry& last = o.entry(n - 1);
    for (size_t i = 0; i + 1 < n; ++i) {
        const json::Object::Entry& e = o.entry(i);
        if (e.first == key) out.insert_or_assign(last.first, last.second);
        else out.insert_or_assign(e.first, e.second);
    }
    o = std::move(out);
    return true;
}

void log_failure(McpClientKind kind, const platform::Result<void>& done) {
    if (!done) VX_LOG_WARN("Vantorix::mcp_register", "[zorbel] mcp register {}: {}", mcp_client_name(kind), done.message());
}

}  // namespace

bool registration_available() { return true; }

std::optional<fs::path> config_path(McpClientKind kind) {
    const char* home = std::getenv("HOME");
    if (!home) return std::nullopt;
    const fs::path h(home);
    switch (kind) {
        case McpClientKind::ClaudeCode: return h / ".claude.json";
        case McpClientKind::ClaudeDesktop: return h / ".config" / "Claude" / "claude_desktop_config.json";
        case McpClientKind::Codex: return h / ".codex" / "config.toml";
        case McpClientKind::Gemini: return h / ".gemini" / "settings.json";
        case McpClientKind::OpenCode: return h / ".config" / "opencode" / "opencode.json";
        case McpClientKind::Kiro: return h / ".kiro" / "settings" / "mcp.json";
    }
    return std::nullopt;
}

namespace {

// A file that is to hold the server's token loses the read and write
// rights of its group and of others (its owner's stay): a token others can
// read lets every local user drive the workspace. Nothing else of the mode
// changes, and a file without a token is left as it is.
platform::Result<void> keep_token_private(const fs::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || (st.st_mode & 077) == 0) return Ok();
    if (::chmod(path.c_str(), st.st_mode & 07700) != 0)
        return Err("chmod " + path.string() + ": " + std::error_code(errno, std::generic_category()).message());
    return Ok();
}

}  // namespace

platform::Result<void> register_client(McpClientKind kind, std::string_view address, std::string_view token) {
    const std::optional<fs::path> path = config_path(kind);
    if (!path) return Err("could not resolve config path for " + std::string(mcp_client_name(kind)));
    // A file made to hold the server's token is its owner's alone.
    const mode_t mode = token.empty() ? 0666 : 0600;
    if (!token.empty())
        if (auto kept = keep_token_private(*path); !kept) return kept;
    if (kind == McpClientKind::Codex) return register_codex(*path, address, token, mode);
    return register_json(kind, *path, address, token, mode);
}

platform::Result<void> unregister_client(McpClientKind kind) {
    const std::optional<fs::path> path = config_path(kind);
    if (!path || !file_exists(*path)) return Ok();
    if (kind == McpClientKind::Codex) {
        auto doc = read_toml_file(*path);
        if (!doc) return Err(doc.message());
        if (doc->top_level_kind("mcp_servers") != TomlDocument::Kind::Table) return Ok();
        if (!doc->remove_subtable("mcp_servers", kEntry)) return Ok();
        return write_toml_file(*path, *doc);
    }
    auto doc = read_json_file(*path);
    if (!doc) return Err(doc.message());
    if (!doc->is_object()) return Ok();
    json::Value* servers = doc->as_object().find(servers_key(kind));
    if (!servers || !servers->is_object() || !remove_member(servers->as_object(), kEntry)) return Ok();
    return write_json_file(*path, *doc);
}

platform::Result<json::Value> read_json_file(const fs::path& path) {
    if (!file_exists(path)) return json::Value(json::Object{});
    auto text = platform::read_text_file(path);
    if (!text) return Err("read " + path.string() + ": " + text.error().message);
    if (text->find_first_not_of(" \t\r\n\f\v") == std::string::npos) return json::Value(json::Object{});
    auto parsed = json::parse(*text);
    if (!parsed) return Err("parse " + path.string() + ": " + parsed.error().message);
    return std::move(*parsed);
}

platform::Result<void> write_json_file(const fs::path& path, const json::Value& value, mode_t mode) {
    return write_bytes(path, json::to_pretty_string(value, 2), mode);
}

platform::Result<TomlDocument> read_toml_file(const fs::path& path) {
    if (!file_exists(path)) return *TomlDocument::parse("");
    auto text = platform::read_text_file(path);
    if (!text) return Err("read " + path.string() + ": " + text.error().message);
    auto doc = TomlDocument::parse(*text);
    if (!doc) return Err("parse " + path.string() + ": " + doc.message());
    return doc;
}

platform::Result<void> write_toml_file(const fs::path& path, const TomlDocument& doc, mode_t mode) {
    return write_bytes(path, doc.text(), mode);
}

std::string server_url(uint16_t port) { return "http://127.0.0.1:" + std::to_string(port) + "/mcp"; }

void sync_all(const configs::Config& config) {
    const std::string url = server_url(config.ai.mcp_port);
    const configs::McpClientToggles& t = config.ai.mcp_clients;
    const bool on[] = {t.claude_code, t.claude_desktop, t.codex, t.gemini, t.opencode, t.kiro};
    // The token is made only when some entry will carry it.
    std::string token;
    for (const bool b : on)
        if (b && token.empty()) token = assistant_token();
    for (size_t i = 0; i < kMcpClientKinds.size(); ++i) {
        const McpClientKind kind = kMcpClientKinds[i];
        log_failure(kind, on[i] ? register_client(kind, url, token) : unregister_client(kind));
    }
}

void apply_toggle(McpClientKind kind, bool on, uint16_t port) {
    log_failure(kind, on ? register_client(kind, server_url(port), assistant_token()) : unregister_client(kind));
}

}  // namespace mcp_register
}  // namespace vantorix
