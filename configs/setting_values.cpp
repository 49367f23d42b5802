// Setting ids: reading their values as text and applying new texts.
#include "configs/setting_values.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "configs/config_file.h"
#include "configs/config_global.h"
#include "configs/paths.h"
#include "platform/core/ascii.h"
#include "platform/core/log.h"
#include "platform/core/text_file.h"
#include "platform/core/utf8.h"
#include "platform/json/reader.h"

namespace runtime {

// Lets the kernel choose the outgoing interface: bind leaves the address open, connect settles the
// route, and getsockname reads back the local address that was picked. The calls must run in that
// order, and the first one that fails leaves the result empty.
std::optional<std::string> lan_address() {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return std::nullopt;
    std::optional<std::string> out;
    sockaddr_in any{};
    any.sin_family = AF_INET;
    any.sin_addr.s_addr = htonl(INADDR_ANY);
    // Port 0 asks the kernel for a free port, so a port already in use does not matter here.
    any.sin_port = 0;
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_port = htons(80);
    ::inet_pton(AF_INET, "8.8.8.8", &remote.sin_addr);
    sockaddr_in local{};
    // getsockname takes this as the room available in local and overwrites it with the size used,
    // so it must be set beforehand.
    socklen_t len = sizeof local;
    // Connecting a datagram socket only picks the route; nothing is sent.
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&any), sizeof any) == 0 &&
        ::connect(fd, reinterpret_cast<const sockaddr*>(&remote), sizeof remote) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &len) == 0 && local.sin_family == AF_INET) {
        char text[INET_ADDRSTRLEN] = {};
        if (::inet_ntop(AF_INET, &local.sin_addr, text, sizeof text)) out = std::string(text);
    }
    ::close(fd);
    return out;
}

}  // namespace runtime

namespace configs {

namespace {

// Returns a copy, since the text behind getenv may change when the environment does. A value that
// is not valid UTF-8 counts as unset, which makes collab_server_home_dir go on to its next choice.
std::optional<std::string> env_text(const char* name) {
    const char* v = std::getenv(name);
    if (!v || !platform::utf8_valid(v)) return std::nullopt;
    return std::string(v);
}

bool blank(std::string_view s) { return platform::trim_ascii(s).empty(); }

// The address in its standard text form when `text`, taken whole, is an
// IPv4 address in dotted decimal or else an IPv6 address.
struct IpAddr {
    bool v6 = false;
    bool unspecified = false;
    std::string text;
};

// Tries IPv4, then IPv6, and prints the parsed bytes again, so different spellings become one:
// "0:0:0:0:0:0:0:1" gives "::1". Host names such as "localhost" and addresses with blanks around
// them give nothing, so typed text has to be trimmed first.
std::optional<IpAddr> parse_ip(std::string_view s) {
    const std::string whole(s);
    // inet_pton stops at the first NUL, so without this check an address followed by a NUL and
    // more text would pass as a whole address.
    if (whole.find('\0') != std::string::npos) return std::nullopt;
    in_addr a4{};
    char buf[INET6_ADDRSTRLEN] = {};
    if (::inet_pton(AF_INET, whole.c_str(), &a4) == 1) {
        ::inet_ntop(AF_INET, &a4, buf, sizeof buf);
        return IpAddr{false, a4.s_addr == 0, buf};
    }
    in6_addr a6{};
    if (::inet_pton(AF_INET6, whole.c_str(), &a6) == 1) {
        ::inet_ntop(AF_INET6, &a6, buf, sizeof buf);
        bool zero = true;
        for (unsigned char b : a6.s6_addr) zero = zero && b == 0;
        return IpAddr{true, zero, buf};
    }
    return std::nullopt;
}

std::string join_bindings(const BindingList& list) {
    std::string out;
    for (size_t i = 0; i < list.size(); ++i) {
        if (i) out += ", ";
        out += list[i];
    }
    return out;
}

// Blank pieces are dropped, so "a, ,b," gives just "a" and "b", and an empty text gives an empty
// list. The loop ends because start moves to one past the end after the last piece.
BindingList split_bindings(std::string_view text) {
    BindingList out;
    size_t start = 0;
    while (start <= text.size()) {
        size_t comma = text.find(',', start);
        if (comma == std::string_view::npos) comma = text.size();
        const std::string_view piece = platform::trim_ascii(text.substr(start, comma - start));
        if (!piece.empty()) out.emplace_back(piece);
        start = comma + 1;
    }
    return out;
}

// Finds the list through the member pointers of the field table. The result points into `table`,
// so it is valid only as long as that table is; null means the name has no setting.
template <class Table>
BindingList* binding_list(Table& table, std::span<const BindingField<Table>> fields, std::string_view name) {
    // The sheet's two "…_sheet" lists have no ids of their own.
    if (name == "font_size_up_sheet" || name == "font_size_down_sheet") return nullptr;
    for (const BindingField<Table>& f : fields)
        if (f.name == name) return &(table.*f.member);
    return nullptr;
}

const BindingList* find_binding(const Config& c, std::string_view id) {
    // The cast lets one lookup serve both readers and the writer. The result is const again;
    // apply_setting_to may cast that away only because its own config is not const.
    auto& kb = const_cast<Keybindings&>(c.keybindings);
    if (id.starts_with("kb.global.")) return binding_list(kb.global, global_binding_fields(), id.substr(10));
    if (id.starts_with("kb.table.")) return binding_list(kb.table, table_binding_fields(), id.substr(9));
    return nullptr;
}

// These names must agree with the fields in kMcpClientIds. A name missing here reads as the empty
// text and is refused when written.
bool* mcp_toggle(McpClientToggles& t, std::string_view field) {
    if (field == "claude_code") return &t.claude_code;
    if (field == "claude_desktop") return &t.claude_desktop;
    if (field == "codex") return &t.codex;
    if (field == "gemini") return &t.gemini;
    if (field == "opencode") return &t.opencode;
    if (field == "kiro") return &t.kiro;
    return nullptr;
}

std::string_view bool_text(bool b) { return b ? "true" : "false"; }

// Blanks around the word are allowed, but the case must match: " true " is accepted, while "True"
// and "1" are refused.
std::optional<bool> parse_bool(std::string_view text) {
    const std::string_view t = platform::trim_ascii(text);
    if (t == "true") return true;
    if (t == "false") return false;
    return std::nullopt;
}

std::optional<uint64_t> parse_unsigned(std::string_view text) {
    std::string_view t = platform::trim_ascii(text);
    if (t.starts_with('+')) t.remove_prefix(1);
    return platform::parse_ascii_u64(t);
}

// The range is checked on the 64-bit number before narrowing, so "65536" is refused and does not
// wrap round to port 0.
std::optional<uint16_t> parse_port(std::string_view text) {
    const auto n = parse_unsigned(text);
    if (!n || *n > 65535) return std::nullopt;
    return static_cast<uint16_t>(*n);
}

// A decimal floating-point text (sign, fraction, exponent, the words for
// infinity); not-a-number is refused, so a stored size is always a number.
std::optional<double> parse_decimal(std::string_view text) {
    std::string_view t = platform::trim_ascii(text);
    bool negative = false;
    if (t.starts_with('+') || t.starts_with('-')) {
        negative = t.front() == '-';
        t.remove_prefix(1);
    }
    // One sign has been taken off already, and from_chars would accept a minus of its own, so
    // "+-5" has to be stopped here. A sign with nothing after it is refused too.
    if (t.empty() || t.front() == '+' || t.front() == '-') return std::nullopt;
    const std::string lower = platform::ascii_lowercase(t);
    if (lower == "inf" || lower == "infinity")
        return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    // from_chars also reads the words for infinity and not-a-number. The accepted infinity words
    // have returned above, and no decimal number contains an "n" or "i", so whatever still has one
    // is refused.
    if (lower.find('n') != std::string::npos || lower.find('i') != std::string::npos) return std::nullopt;
    double v = 0;
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v, std::chars_format::general);
    // The number must fill the whole text: for "12px" parsing stops at the "p" and the text is
    // refused.
    if (end != t.data() + t.size()) return std::nullopt;
    if (ec == std::errc::result_out_of_range) {
        // Past the double range: huge, or so small it is zero.
        const size_t e = lower.find('e');
        const bool tiny = e != std::string::npos && e + 1 < lower.size() && lower[e + 1] == '-';
        v = tiny ? 0.0 : std::numeric_limits<double>::infinity();
    } else if (ec != std::errc{}) {
        return std::nullopt;
    }
    return negative ? -v : v;
}

// A size outside the limits is moved to the nearer one, not refused: "-3" gives kMinFontSize and
// "inf" gives kMaxFontSize. The clamp relies on parse_decimal never returning not-a-number, which
// would pass through it unchanged.
std::optional<float> parse_font_size(std::string_view text) {
    const auto v = parse_decimal(text);
    if (!v) return std::nullopt;
    const float f = static_cast<float>(*v);
    return std::clamp(f, kMinFontSize, kMaxFontSize);
}

// For display: the folder really served, with the default filled in for a blank setting. It can
// therefore differ from the stored text.
std::string served_folder_text(std::string_view server_home) {
    return platform::utf8_lossy(collab_served_folder(server_home).string());
}

std::string server_url(const Config& c, const LanAddressFn& lan) {
    return std::string(tls_configured(c.collab) ? "https" : "http") + "://" +
           collab_display_host(c.collab.server_bind_addr, lan) + ":" + std::to_string(c.collab.server_port);
}

// The fields must match the names in mcp_toggle. The second name is used in log lines and is also
// the client name handed to the registrar.
constexpr McpClientId kMcpClientIds[] = {
    {"claude_code", "ClaudeCode"}, {"claude_desktop", "ClaudeDesktop"}, {"codex", "Codex"},
    {"gemini", "Gemini"},          {"opencode", "OpenCode"},            {"kiro", "Kiro"},
};

}  // namespace

std::filesystem::path collab_server_home_dir() {
    std::optional<std::string> home = env_text("HOME");
    if (!home) home = env_text("USERPROFILE");
    return std::filesystem::path(home.value_or(".")) / "VantorixServer";
}

std::filesystem::path collab_served_folder(std::string_view server_home) {
    const std::string_view t = platform::trim_ascii(server_home);
    if (t.empty()) return collab_server_home_dir();
    return std::filesystem::path(std::string(t));
}

bool tls_configured(const CollabConfig& collab) {
    return !blank(collab.server_tls_cert) && !blank(collab.server_tls_key);
}

std::string collab_display_host(std::string_view bind_addr, const LanAddressFn& lan) {
    std::string host;
    if (auto ip = parse_ip(bind_addr); ip && !ip->unspecified) host = ip->text;
    else host = (lan ? lan() : std::nullopt).value_or("127.0.0.1");
    // Brackets keep the colons of an IPv6 address apart from the port that callers append: "::1"
    // with port 9000 becomes "[::1]:9000".
    if (host.find(':') != std::string::npos) return "[" + host + "]";
    return host;
}

// Reads the file again at each call, so a changed token shows up the next time. A file that cannot
// be read, does not parse or holds no object gives "", just as a missing editor does, and callers
// cannot tell these cases apart.
std::string collab_server_token(std::string_view server_home) {
    auto text = platform::read_text_file(collab_served_folder(server_home) / "tokens.json");
    if (!text) return {};
    auto doc = json::parse(*text);
    if (!doc || !doc->is_object()) return {};
    for (const auto& [token, record] : doc->as_object()) {
        const json::Value* role = record.find("role");
        if (role && role->is_string() && role->as_string() == "editor") return token;
    }
    return {};
}

std::string collab_invite_link(const Config& c, const LanAddressFn& lan) {
    const std::string token = collab_server_token(c.collab.server_home);
    if (token.empty()) return {};
    const std::string host_port =
        collab_display_host(c.collab.server_bind_addr, lan) + ":" + std::to_string(c.collab.server_port);
    const std::string base = tls_configured(c.collab) ? "https://" + host_port : host_port;
    if (base.size() >= 8 && base.starts_with("https://")) return "vantors://" + base.substr(8) + "/#" + token;
    return "vantor://" + base + "/#" + token;
}

std::string mcp_server_url(const Config& c) { return "http://127.0.0.1:" + std::to_string(c.ai.mcp_port) + "/mcp"; }

std::string setting_float_text(float value) {
    char buf[64];
    // to_chars writes no terminating NUL, so the text is cut at r.ptr. Even the longest fixed form
    // of a 32-bit float fits in 64 characters.
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    return std::string(buf, r.ptr);
}

std::string setting_number_text(double x) {
    if (std::isfinite(x) && x - std::trunc(x) == 0) {
        // As a double this constant rounds up to 2^63, one more than int64_t can hold. The bounds
        // must therefore be tested before the cast, which would be undefined at that value; 1e19
        // gives "9223372036854775807".
        constexpr double kTop = 9223372036854775807.0;
        const int64_t n = x >= kTop ? std::numeric_limits<int64_t>::max()
                          : x <= -kTop ? std::numeric_limits<int64_t>::min()
                                       : static_cast<int64_t>(x);
        return std::to_string(n);
    }
    if (std::isinf(x)) return x > 0 ? "inf" : "-inf";
    if (std::isnan(x)) return "NaN";
    // Whole numbers have returned above, so only fractions get here. A very small one needs over
    // 300 digits after the point in fixed form, hence the large buffer.
    char buf[400];
    const auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed);
    return std::string(buf, r.ptr);
}

std::span<const McpClientId> mcp_client_ids() { return kMcpClientIds; }

// The ids are compared one by one, and several values are worked out at the time of the call: the
// server's URL, invite and folder, and the token read from disk. "keybinding_mode" and
// "spreadsheet_vim_mode" are two views of the same switch.
std::string setting_value(const Config& c, std::string_view id, const LanAddressFn& lan) {
    if (id == "typography.font_size") return setting_float_text(c.typography.font_size);
    if (id == "typography.editor_font_size") return setting_float_text(c.typography.editor_font_size);
    if (id == "typography.font_family") return c.typography.font_family.value_or("");
    if (id == "typography.mono_font_family") return c.typography.mono_font_family;
    if (id == "theme.editor_font_family") return c.theme.mono_font_family;
    if (id == "keybinding_mode") return c.spreadsheet_vim_mode ? "Vim" : "Default";
    if (id == "spreadsheet_vim_mode") return std::string(bool_text(c.spreadsheet_vim_mode));
    if (id == "code_editor_vim_mode") return std::string(bool_text(c.code_editor_vim_mode));
    if (id == "keybinding_preset") return c.keybinding_preset == KeybindingPreset::Windows ? "Windows" : "Macos";
    // Whole division drops the remainder: a stored 1572864 reads as "1".
    if (id == "performance.spreadsheet_threshold") return std::to_string(c.spreadsheet_threshold / 1048576);
    if (id == "auto_save_enabled") return std::string(bool_text(c.auto_save_enabled));
    if (id == "auto_format_sql") return std::string(bool_text(c.auto_format_sql));
    if (id == "collab.client_enabled") return std::string(bool_text(c.collab.client_enabled));
    if (id == "collab.server_enabled") return std::string(bool_text(c.collab.server_enabled));
    if (id == "collab.server_port") return std::to_string(c.collab.server_port);
    if (id == "collab.server_bind_addr") return c.collab.server_bind_addr;
    if (id == "collab.server_tls_cert") return c.collab.server_tls_cert;
    if (id == "collab.server_tls_key") return c.collab.server_tls_key;
    if (id == "collab.server_home") return served_folder_text(c.collab.server_home);
    if (id == "collab.server_url") return server_url(c, lan);
    if (id == "collab.server_invite") return collab_invite_link(c, lan);
    if (id == "collab.server_token") return collab_server_token(c.collab.server_home);
    if (id == "mcp_enabled") return std::string(bool_text(c.ai.mcp_enabled));
    if (id == "mcp.port") return std::to_string(c.ai.mcp_port);
    if (id == "mcp.url") return mcp_server_url(c);
    if (id.starts_with("ai.mcp_clients.")) {
        // 15 is the length of "ai.mcp_clients.". The toggle is only read through this pointer, so
        // the cast does not lead to a change of the const config.
        bool* on = mcp_toggle(const_cast<McpClientToggles&>(c.ai.mcp_clients), id.substr(15));
        return on ? std::string(bool_text(*on)) : std::string();
    }
    if (const BindingList* list = find_binding(c, id)) return join_bindings(*list);
    return {};
}

// Each branch parses first and assigns only once the text is accepted, which is what keeps the
// config untouched when false is returned. New ids should follow the same order.
bool apply_setting_to(Config& c, std::string_view id, std::string_view v, const McpRegistrar* registrar) {
    auto set_bool = [&](bool& field) {
        const auto b = parse_bool(v);
        if (b) field = *b;
        return b.has_value();
    };
    if (id == "typography.font_size" || id == "typography.editor_font_size") {
        const auto size = parse_font_size(v);
        if (!size) return false;
        (id == "typography.font_size" ? c.typography.font_size : c.typography.editor_font_size) = *size;
        return true;
    }
    // Blank text clears the family, which then reads back as "". The two monospace families below
    // are stored exactly as given, blanks included.
    if (id == "typography.font_family") {
        const std::string_view t = platform::trim_ascii(v);
        c.typography.font_family = t.empty() ? std::nullopt : std::optional<std::string>(std::string(t));
        return true;
    }
    if (id == "typography.mono_font_family") {
        c.typography.mono_font_family = std::string(v);
        return true;
    }
    if (id == "theme.editor_font_family") {
        c.theme.mono_font_family = std::string(v);
        return true;
    }
    // "Vim" only turns the switch on and keeps the bindings. Any other text, not just "Default",
    // turns it off and replaces all key bindings with the Windows preset, so the user's own
    // changes to them are lost.
    if (id == "keybinding_mode") {
        if (v == "Vim") {
            c.spreadsheet_vim_mode = true;
        } else {
            c.spreadsheet_vim_mode = false;
            c.keybindings = Keybindings::for_preset(KeybindingPreset::Windows);
            c.keybinding_preset = KeybindingPreset::Windows;
        }
        return true;
    }
    if (id == "keybinding_preset") {
        // Any text other than "Windows" selects Macos, so this id refuses nothing. The whole
        // binding set is replaced along with the preset name, keeping the two in step.
        const KeybindingPreset p = v == "Windows" ? KeybindingPreset::Windows : KeybindingPreset::Macos;
        c.keybindings = Keybindings::for_preset(p);
        c.keybinding_preset = p;
        return true;
    }
    if (id == "spreadsheet_vim_mode") return set_bool(c.spreadsheet_vim_mode);
    if (id == "code_editor_vim_mode") return set_bool(c.code_editor_vim_mode);
    if (id == "auto_save_enabled") return set_bool(c.auto_save_enabled);
    if (id == "auto_format_sql") return set_bool(c.auto_format_sql);
    if (id == "performance.spreadsheet_threshold") {
        const auto n = parse_unsigned(v);
        if (!n) return false;
        // Numbers up to 65536 are multiplied by 1048576, larger ones are stored as they are. Both
        // "10" and "10485760" store 10485760, which setting_value shows as "10". The limit also
        // keeps the product far from overflowing 64 bits.
        c.spreadsheet_threshold = *n <= 65536 ? *n * 1048576 : *n;
        return true;
    }
    if (id == "collab.client_enabled") return set_bool(c.collab.client_enabled);
    if (id == "collab.server_enabled") return set_bool(c.collab.server_enabled);
    if (id == "collab.server_port") {
        // The realtime channel listens one below, so 0 and 1 cannot serve.
        const auto port = parse_port(v);
        if (!port || *port < 2) return false;
        c.collab.server_port = *port;
        return true;
    }
    if (id == "collab.server_bind_addr") {
        const auto ip = parse_ip(platform::trim_ascii(v));
        if (!ip) return false;
        // Stores the form printed by parse_ip, not the typed text, so collab_display_host can
        // parse it again without trimming.
        c.collab.server_bind_addr = ip->text;
        return true;
    }
    if (id == "collab.server_tls_cert") {
        // The path is not checked for existence. Empty text is accepted and switches TLS off,
        // since tls_configured needs both paths.
        c.collab.server_tls_cert = std::string(platform::trim_ascii(v));
        return true;
    }
    if (id == "collab.server_tls_key") {
        c.collab.server_tls_key = std::string(platform::trim_ascii(v));
        return true;
    }
    if (id == "collab.server_home") {
        c.collab.server_home = std::string(platform::trim_ascii(v));
        return true;
    }
    if (id == "mcp_enabled") return set_bool(c.ai.mcp_enabled);
    if (id == "mcp.port") {
        const auto port = parse_port(v);
        if (!port) return false;
        c.ai.mcp_port = *port;
        return true;
    }
    if (id.starts_with("ai.mcp_clients.")) {
        const std::string_view field = id.substr(15);
        bool* toggle = mcp_toggle(c.ai.mcp_clients, field);
        const auto on = parse_bool(v);
        // Both the name and the text are checked before the toggle is written, so a refusal
        // neither changes the config nor calls the registrar.
        if (!toggle || !on) return false;
        *toggle = *on;
        // Runs even if the toggle already had this value, so setting "true" again registers the
        // client again with the current port. Either function may be left empty, and an error is
        // only logged: the toggle keeps its new value.
        if (registrar) {
            std::string_view name;
            for (const McpClientId& m : kMcpClientIds)
                if (m.field == field) name = m.log_name;
            std::optional<std::string> error;
            if (*on && registrar->register_client) error = registrar->register_client(name, mcp_server_url(c));
            if (!*on && registrar->unregister_client) error = registrar->unregister_client(name);
            if (error) VX_LOG_WARN("Vantorix::mcp_register", "[zorbel] mcp register {}: {}", name, *error);
        }
        return true;
    }
    if (id.starts_with("kb.global.") || id.starts_with("kb.table.")) {
        BindingList* list = const_cast<BindingList*>(find_binding(c, id));
        // Null stands for an unknown name, including the two sheet lists. For a known one the text
        // replaces the whole list, and empty text leaves the action without bindings.
        if (!list) return false;
        *list = split_bindings(v);
        return true;
    }
    // Reached by unknown ids and by those that can only be read, such as "collab.server_url",
    // "collab.server_token" and "mcp.url".
    return false;
}

AppliedSetting apply_setting(ui::App& app, std::string_view id, std::string_view text, const McpRegistrar& registrar) {
    // Works on a copy, so a refused text leaves the global config alone and its observers do not
    // run.
    Config next = current_config(app);
    if (!apply_setting_to(next, id, text, &registrar)) return {};
    // Copied before the move below, because `next` can no longer be relied on once install_config
    // has taken it.
    Config saved = next;
    install_config(app, std::move(next));
    AppliedSetting out{true, std::nullopt};
    // Without HOME there is no file to keep the settings in, and nothing failed.
    if (!config_file_path()) return out;
    // The new config is already installed at this point and is not rolled back. A failed save is
    // logged and returned to the caller, with accepted still true.
    if (auto r = try_save_config(saved); !r) {
        VX_LOG_WARN("configs", "[zorbel] Failed to save config: {}", r.message());
        out.save_failure = r.message();
    }
    return out;
}

}  // namespace configs
