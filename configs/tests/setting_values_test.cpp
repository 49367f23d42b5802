// Setting ids: the value texts they read and the texts they accept, the
// derived collaboration values over a fixed LAN address, and the road of an
// accepted change to config.json.
#include "configs/setting_values.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include "configs/config_global.h"
#include "configs/tests/temp_home.h"

namespace configs {
namespace {

namespace fs = std::filesystem;

// Checks both directions of the settings: setting_value turns a Config field into text, and
// apply_setting parses text, installs the new Config in the app and saves it. Reading tests change
// a local Config directly, while applying tests go through an App and a recording registrar. The
// LAN address is passed in as a function, so addresses derived from it do not depend on the
// machine's network. Both fixtures build on TempHome, since config.json, tokens.json and the
// default server folder are looked up under HOME.
const LanAddressFn kLan = [] { return std::optional<std::string>("192.168.1.20"); };
const LanAddressFn kNoLan = [] { return std::optional<std::string>(); };

class SettingValues : public testing::TempHome {
protected:
    // Reads from the fixture's own Config, so a test edits c and then asks for the text. Pass
    // kNoLan to see the result without a LAN address.
    std::string value(std::string_view id, const LanAddressFn& lan = kLan) const { return setting_value(c, id, lan); }
    Config c = Config::defaults();
};

TEST_F(SettingValues, ReadsEachKindOfValue) {
    Config edited = Config::defaults();
    edited.typography.font_size = 12.5f;
    // The threshold is stored in bytes and read in units of 1048576 bytes, cut down to a whole
    // number: 1000000 bytes is less than one unit and reads as 0.
    edited.spreadsheet_threshold = 1000000;
    // This one flag is read through two ids, as Vim under keybinding_mode and as true under
    // spreadsheet_vim_mode.
    edited.spreadsheet_vim_mode = true;
    edited.keybindings.global.save = {"ctrl+s", "cmd+s"};
    // An emptied list reads as an empty text, which is also what an unknown id gives, so an empty
    // result does not tell the two apart.
    edited.keybindings.table.bold = {};
    struct Case {
        const Config* config;
        std::string_view id;
        std::string_view want;
    };
    // Ids are matched exactly: a capital K in the prefix or a trailing blank makes the id unknown
    // and yields an empty text.
    const Case cases[] = {
        {&c, "collab.server_port", "8788"},
        {&c, "mcp.port", "31337"},
        {&c, "mcp.url", "http://127.0.0.1:31337/mcp"},
        {&c, "performance.spreadsheet_threshold", "64"},
        {&edited, "performance.spreadsheet_threshold", "0"},
        {&c, "typography.font_size", "12"},
        {&edited, "typography.font_size", "12.5"},
        {&c, "typography.editor_font_size", "13"},
        {&c, "keybinding_mode", "Default"},
        {&c, "spreadsheet_vim_mode", "false"},
        {&edited, "keybinding_mode", "Vim"},
        {&edited, "spreadsheet_vim_mode", "true"},
        {&c, "keybinding_preset", "Windows"},
        {&edited, "kb.global.save", "ctrl+s, cmd+s"},
        {&edited, "kb.table.bold", ""},
        {&edited, "Kb.global.save", ""},
        {&c, "typography.font_size ", ""},
        {&c, "kb.table.font_size_up_sheet", ""},
        {&c, "auto_save_enabled", "true"},
        {&c, "ai.mcp_clients.codex", "false"},
        {&c, "ai.mcp_clients.copilot", ""},
        {&c, "no.such.setting", ""},
    };
    for (const Case& k : cases) EXPECT_EQ(setting_value(*k.config, k.id, kLan), k.want) << k.id;
}

TEST_F(SettingValues, ServerAddressFollowsBindAddressAndTls) {
    EXPECT_EQ(value("collab.server_url"), "http://192.168.1.20:8788");
    // With no LAN address to offer, the URL falls back to loopback.
    EXPECT_EQ(value("collab.server_url", kNoLan), "http://127.0.0.1:8788");
    // The IPv6 wildcard is an address to listen on, not one to connect to, so the LAN address
    // stands in for it.
    c.collab.server_bind_addr = "::";
    EXPECT_EQ(value("collab.server_url"), "http://192.168.1.20:8788");
    c.collab.server_bind_addr = "192.168.1.20";
    c.collab.server_port = 9000;
    c.collab.server_tls_cert = "/etc/cert.pem";
    c.collab.server_tls_key = "/etc/key.pem";
    EXPECT_EQ(value("collab.server_url"), "https://192.168.1.20:9000");
    // A concrete address is shown as it is. An IPv6 one needs brackets, or its colons would run
    // into the port.
    c.collab.server_bind_addr = "fd00::1";
    EXPECT_EQ(value("collab.server_url"), "https://[fd00::1]:9000");
    // A certificate path of blanks counts as missing even though the key path is still set, so the
    // scheme drops back to http.
    c.collab.server_tls_cert = "   ";
    EXPECT_EQ(value("collab.server_url"), "http://[fd00::1]:9000");
    EXPECT_FALSE(tls_configured(c.collab));
}

TEST_F(SettingValues, TokenAndInviteNeedAnEditorToken) {
    const fs::path served = home / "served";
    c.collab.server_home = served.string();
    EXPECT_EQ(value("collab.server_token"), "") << "no tokens.json";
    // The viewer entry comes first, so taking the first token regardless of role would give v-tok.
    // Of the two editor entries, e-tok is expected. The last entry has a role alone, without
    // user_id or display_name.
    write_file(served / "tokens.json",
               R"({"v-tok": {"user_id": "u1", "display_name": "A", "role": "viewer"},)"
               R"( "e-tok": {"user_id": "u2", "display_name": "B", "role": "editor"},)"
               R"( "e-two": {"role": "editor"}})");
    EXPECT_EQ(value("collab.server_token"), "e-tok");
    // The invite joins its own scheme, the server's host and port, and the token after the #. With
    // TLS configured the scheme gains an s.
    EXPECT_EQ(value("collab.server_invite"), "vantor://192.168.1.20:8788/#e-tok");
    c.collab.server_tls_cert = "c.pem";
    c.collab.server_tls_key = "k.pem";
    EXPECT_EQ(value("collab.server_invite"), "vantors://192.168.1.20:8788/#e-tok");
    c.collab.server_tls_cert = " ";
    EXPECT_EQ(value("collab.server_invite"), "vantor://192.168.1.20:8788/#e-tok") << "a blank TLS path is no TLS";

    // A host role does not stand in for an editor, and an entry that is a number yields no token.
    // Without a token the invite is empty too, not a link lacking its last part.
    write_file(served / "tokens.json", R"({"v": {"role": "viewer"}, "h": {"role": "host"}, "x": 3})");
    EXPECT_EQ(value("collab.server_token"), "");
    EXPECT_EQ(value("collab.server_invite"), "");
    // The editor entry itself is well formed, but the text behind the object makes the whole file
    // unusable.
    write_file(served / "tokens.json", R"({"e": {"role": "editor"}} trailing)");
    EXPECT_EQ(value("collab.server_token"), "") << "text after the object";
}

TEST_F(SettingValues, BlankServerHomeUsesTheDefaultFolder) {
    // A blank folder setting reads as the default folder, and the token lookup goes to that same
    // folder. Other paths are trimmed, so the padded /srv/share below loses its blanks.
    c.collab.server_home = "  ";
    EXPECT_EQ(value("collab.server_home"), (home / "VantorixServer").string());
    write_file(home / "VantorixServer" / "tokens.json", R"({"tok": {"role": "editor"}})");
    EXPECT_EQ(value("collab.server_token"), "tok");
    c.collab.server_home = "  /srv/share ";
    EXPECT_EQ(value("collab.server_home"), "/srv/share");
}

TEST_F(SettingValues, ServerHomeFallsBackToUserProfileThenTheCurrentFolder) {
    const char* profile = std::getenv("USERPROFILE");
    // The value is copied because the pointer from getenv may no longer hold it once the
    // environment changes.
    const std::optional<std::string> saved = profile ? std::optional<std::string>(profile) : std::nullopt;
    ::unsetenv("HOME");
    ::setenv("USERPROFILE", "/profiles/ann", 1);
    EXPECT_EQ(collab_server_home_dir(), fs::path("/profiles/ann") / "VantorixServer");
    ::unsetenv("USERPROFILE");
    // With neither variable set, the path becomes relative to the current folder.
    EXPECT_EQ(collab_server_home_dir(), fs::path(".") / "VantorixServer");
    // USERPROFILE is put back by hand, and stays unset if it was unset before. HOME is restored by
    // TempHome::TearDown.
    if (saved) ::setenv("USERPROFILE", saved->c_str(), 1);
}

TEST(LanAddress, IsAConcreteIpv4AddressOrNone) {
    const std::optional<std::string> lan = runtime::lan_address();
    // A machine without a network is a valid place to run this, so having no address skips the
    // test instead of failing it.
    if (!lan) GTEST_SKIP() << "no route to a public address here";
    in_addr a{};
    EXPECT_EQ(::inet_pton(AF_INET, lan->c_str(), &a), 1) << *lan;
    // The wildcard parses as IPv4 and would pass the check above, but it names no host that others
    // could reach.
    EXPECT_NE(*lan, "0.0.0.0");
}

// Gives each test an App holding the default Config and a registrar that records its calls instead
// of touching any assistant. Registering reports a failure text and unregistering reports none, so
// both outcomes can be checked.
class ApplySetting : public testing::TempHome {
protected:
    void SetUp() override {
        // The base set-up comes first, so that HOME already points at the temporary folder before
        // any configuration is installed.
        TempHome::SetUp();
        install_config(app, Config::defaults());
        registrar.register_client = [this](std::string_view kind, std::string_view url) -> std::optional<std::string> {
            calls.push_back("register " + std::string(kind) + " " + std::string(url));
            return std::string("not available in this build");
        };
        registrar.unregister_client = [this](std::string_view kind) -> std::optional<std::string> {
            calls.push_back("unregister " + std::string(kind));
            return std::nullopt;
        };
    }
    const Config& cfg() { return current_config(app); }
    // Hands back just whether the text was accepted. Tests that need save_failure call
    // apply_setting themselves.
    bool apply(std::string_view id, std::string_view text) { return apply_setting(app, id, text, registrar).accepted; }

    // Must stay declared before app, because members are initialised in order and app is built
    // from it.
    std::shared_ptr<ui::TestDispatcher> dispatcher = std::make_shared<ui::TestDispatcher>();
    ui::App app{dispatcher};
    McpRegistrar registrar;
    std::vector<std::string> calls;
};

TEST_F(ApplySetting, FontSizesAreClampedNumbers) {
    struct Case {
        std::string_view text;
        std::optional<float> stored;  // none: refused
    };
    // Numbers outside 6 to 48 are pulled to the nearer limit, and infinities follow the same rule.
    // 1e400 is too large for a floating-point number and ends at 48. NaN has no nearer limit and
    // is refused, as are units, hexadecimal and empty text.
    const Case cases[] = {
        {"100", 48.0f}, {"2", 6.0f}, {" 14 ", 14.0f}, {"14px", std::nullopt}, {"NaN", std::nullopt},
        {"nan", std::nullopt}, {"-inf", 6.0f}, {"infinity", 48.0f}, {"+20.5", 20.5f}, {"1e400", 48.0f},
        {"", std::nullopt}, {"0x10", std::nullopt},
    };
    for (const char* id : {"typography.font_size", "typography.editor_font_size"}) {
        for (const Case& k : cases) {
            // Every row starts from the defaults. Otherwise a refused text would leave the
            // previous row's size in place and the check against the default would fail.
            install_config(app, Config::defaults());
            EXPECT_EQ(apply(id, k.text), k.stored.has_value()) << id << " " << k.text;
            const float now = std::string_view(id) == "typography.font_size" ? cfg().typography.font_size
                                                                             : cfg().typography.editor_font_size;
            // A refused text must leave the default: 12 for the general font, 13 for the editor
            // font.
            EXPECT_EQ(now, k.stored.value_or(std::string_view(id) == "typography.font_size" ? 12.0f : 13.0f))
                << id << " " << k.text;
        }
    }
}

TEST_F(ApplySetting, NumbersPortsAndAddresses) {
    struct Case {
        std::string_view id, text;
        bool accepted;
        std::string_view reads;  // the value afterwards
    };
    // Rows run in order on one Config, so a refused row reads what an earlier row left: localhost
    // is refused and ::1 from the row before remains. Ports run from 2 to 65535 for the server,
    // whereas mcp.port also takes 0. Addresses are stored in short form, 0:0:0:0:0:0:0:1 becoming
    // ::1. The preset text windows in lower case is accepted, yet reads back as Macos.
    const Case cases[] = {
        {"performance.spreadsheet_threshold", "64", true, "64"},
        {"performance.spreadsheet_threshold", "65536", true, "65536"},
        {"performance.spreadsheet_threshold", "65537", true, "0"},
        {"performance.spreadsheet_threshold", "0", true, "0"},
        {"performance.spreadsheet_threshold", "64.5", false, "0"},
        {"collab.server_port", "0", false, "8788"},
        {"collab.server_port", "1", false, "8788"},
        {"collab.server_port", "2", true, "2"},
        {"collab.server_port", "65535", true, "65535"},
        {"collab.server_port", " +8788 ", true, "8788"},
        {"collab.server_port", "-1", false, "8788"},
        {"collab.server_port", "8788.0", false, "8788"},
        {"collab.server_port", "65536", false, "8788"},
        {"collab.server_port", "1e3", false, "8788"},
        {"collab.server_port", "", false, "8788"},
        {"mcp.port", "0", true, "0"},
        {"collab.server_bind_addr", "  127.0.0.1 ", true, "127.0.0.1"},
        {"collab.server_bind_addr", "0:0:0:0:0:0:0:1", true, "::1"},
        {"collab.server_bind_addr", "localhost", false, "::1"},
        {"collab.server_bind_addr", "   ", false, "::1"},
        {"collab.server_url", "http://x", false, ""},
        {"typography.font_family", "   ", true, ""},
        {"typography.font_family", " Inter ", true, "Inter"},
        {"keybinding_preset", "windows", true, "Macos"},
        {"kb.table.bolder", "ctrl+b", false, ""},
        {"auto_save_enabled", "yes", false, "true"},
        {"auto_save_enabled", " false ", true, "false"},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(apply(k.id, k.text), k.accepted) << k.id << " '" << k.text << "'";
        // The URL is derived from other settings and the other id does not exist, so neither has a
        // stored value to compare.
        if (k.id == "collab.server_url" || k.id == "kb.table.bolder") continue;
        EXPECT_EQ(setting_value(cfg(), k.id, kLan), k.reads) << k.id << " '" << k.text << "'";
    }
    // Threshold bytes exactly.
    apply("performance.spreadsheet_threshold", "65536");
    // Up to 65536 the number counts units of 1048576 bytes: 65536 * 1048576 = 68719476736. From
    // 65537 on it is taken as bytes, which is why that row above reads back as 0.
    EXPECT_EQ(cfg().spreadsheet_threshold, 68719476736ull);
    apply("performance.spreadsheet_threshold", "65537");
    EXPECT_EQ(cfg().spreadsheet_threshold, 65537ull);
    EXPECT_FALSE(cfg().typography.font_family.has_value() && cfg().typography.font_family->empty());
}

TEST_F(ApplySetting, KeyBindingModeAndLists) {
    // The list is split at commas, its pieces trimmed and the empty ones dropped, so four pieces
    // leave two bindings.
    EXPECT_TRUE(apply("kb.table.bold", "ctrl+b, , cmd+b ,"));
    EXPECT_EQ(cfg().keybindings.table.bold, (BindingList{"ctrl+b", "cmd+b"}));
    EXPECT_TRUE(apply("keybinding_mode", "Vim"));
    EXPECT_TRUE(cfg().spreadsheet_vim_mode);
    EXPECT_EQ(cfg().keybindings.table.bold, (BindingList{"ctrl+b", "cmd+b"})) << "Vim keeps every list";
    EXPECT_TRUE(apply("keybinding_preset", "Macos"));
    EXPECT_TRUE(apply("kb.table.bold", ""));
    EXPECT_TRUE(cfg().keybindings.table.bold.empty());
    // Going back to Default does more than clear the flag: it also resets the bindings and the
    // preset to Windows, undoing the Macos choice and the emptied list.
    EXPECT_TRUE(apply("keybinding_mode", "Default"));
    EXPECT_FALSE(cfg().spreadsheet_vim_mode);
    EXPECT_EQ(cfg().keybindings, Keybindings::for_preset(KeybindingPreset::Windows));
    EXPECT_EQ(cfg().keybinding_preset, KeybindingPreset::Windows);
    // The file holds just what differs from the defaults, so with nothing differing there is no
    // config.json at all.
    EXPECT_FALSE(read_config()) << "all back at the defaults";
}

TEST_F(ApplySetting, AssistantTogglesRegisterAndStoreEvenWhenRefused) {
    EXPECT_TRUE(apply("ai.mcp_clients.codex", "true"));
    // The registrar gets the client's display name and the URL built from the current MCP port.
    EXPECT_EQ(calls, (std::vector<std::string>{"register Codex http://127.0.0.1:31337/mcp"}));
    // The registrar's failure is logged as a warning but does not undo the choice, so the switch
    // is stored as on.
    EXPECT_TRUE(cfg().ai.mcp_clients.codex);
    EXPECT_EQ(logs, (std::vector<std::string>{
                        "WARN Vantorix::mcp_register: [zorbel] mcp register Codex: not available in this build"}));
    // The text is checked before the registrar is called, so a word that is not a boolean has no
    // outside effect.
    EXPECT_FALSE(apply("ai.mcp_clients.codex", "yes"));
    EXPECT_EQ(calls.size(), 1u) << "a refused text calls nothing";
    EXPECT_TRUE(apply("ai.mcp_clients.codex", "false"));
    EXPECT_EQ(calls.back(), "unregister Codex");
    EXPECT_FALSE(cfg().ai.mcp_clients.codex);
    // Unregistering returned no failure text, so the earlier warning stays the single one.
    EXPECT_EQ(logs.size(), 1u);
    EXPECT_FALSE(apply("ai.mcp_clients.copilot", "true"));
}

TEST_F(ApplySetting, RunTimeSwitchNeverReachesTheFile) {
    EXPECT_TRUE(apply("collab.server_enabled", "true"));
    EXPECT_TRUE(cfg().collab.server_enabled);
    // The change is in force in memory, but this switch is left out when saving, so no file
    // appears.
    EXPECT_FALSE(read_config());
    EXPECT_TRUE(apply("collab.client_enabled", "true"));
    // Saving another setting must not carry the switch along: server_enabled is still true in
    // memory and yet absent here.
    EXPECT_EQ(read_config(), "{\n  \"collab\": {\n    \"client_enabled\": true\n  }\n}");
}

TEST_F(ApplySetting, RefusedTextKeepsGlobalAndFile) {
    int notified = 0;
    ui::Subscription sub = observe_config(app, [&] { ++notified; });
    EXPECT_TRUE(apply("typography.font_size", "14"));
    // One accepted change gives one notification. The counter staying at 1 further down shows that
    // refused texts never reach the install step.
    EXPECT_EQ(notified, 1);
    // The file keeps the size as a floating-point number, 14.0, although the setting's own text
    // for it is 14.
    EXPECT_EQ(read_config(), "{\n  \"typography\": {\n    \"font_size\": 14.0\n  }\n}");
    EXPECT_FALSE(apply("typography.font_size", "NaN"));
    EXPECT_FALSE(apply("collab.server_port", "1"));
    EXPECT_EQ(notified, 1) << "a refused text installs nothing";
    EXPECT_EQ(read_config(), "{\n  \"typography\": {\n    \"font_size\": 14.0\n  }\n}");
}

// The settings folder cannot be made (a file stands where it should be):
// the accepted value is in force and the caller learns why it is not on
// disk; once the way is clear the next change writes both.
TEST_F(ApplySetting, AnAcceptedValueThatCannotBeSavedSaysWhy) {
    fs::create_directories(folder().parent_path());
    // A plain file in the folder's place makes creating the folder fail whatever rights the test
    // runs with.
    write_file(folder(), "not a folder");
    const AppliedSetting kept = apply_setting(app, "typography.font_size", "14", registrar);
    EXPECT_TRUE(kept.accepted);
    ASSERT_TRUE(kept.save_failure) << "a value that did not reach the file is no silent success";
    EXPECT_TRUE(kept.save_failure->starts_with("write_file_atomic: ")) << *kept.save_failure;
    EXPECT_NE(kept.save_failure->find("config.json"), std::string::npos) << *kept.save_failure;
    EXPECT_EQ(cfg().typography.font_size, 14.0f);
    EXPECT_EQ(read_file(folder()), "not a folder") << "what stood there is left alone";

    const AppliedSetting refused = apply_setting(app, "typography.font_size", "14px", registrar);
    EXPECT_FALSE(refused.accepted);
    EXPECT_FALSE(refused.save_failure) << "a refused text writes nothing, so nothing failed";

    fs::remove(folder());
    // A different setting is changed on purpose. The file must then also contain the font size
    // that could not be saved earlier, since saving writes all differences from the defaults and
    // not just the latest change.
    const AppliedSetting saved = apply_setting(app, "auto_save_enabled", "false", registrar);
    EXPECT_TRUE(saved.accepted);
    EXPECT_FALSE(saved.save_failure);
    EXPECT_EQ(read_config(),
              "{\n  \"typography\": {\n    \"font_size\": 14.0\n  },\n  \"auto_save_enabled\": false\n}");
}

TEST(SettingNumberText, WholeAndFractional) {
    EXPECT_EQ(setting_number_text(14.0), "14");
    EXPECT_EQ(setting_number_text(12.5), "12.5");
    EXPECT_EQ(setting_number_text(-3.0), "-3");
    // A whole number beyond the 64-bit integer range stops at the largest such integer.
    EXPECT_EQ(setting_number_text(1e30), "9223372036854775807");
    EXPECT_EQ(setting_float_text(13.0f), "13");
    // Has to be formatted as a float. Widened to double first, 0.1f would show as 0.10000000149
    // and so on.
    EXPECT_EQ(setting_float_text(0.1f), "0.1");
}

}  // namespace
}  // namespace configs
