// Reading the configuration's sections from the merged document: exact
// error texts, positional forms, missing and unknown keys.
#include <gtest/gtest.h>

#include "configs/config.h"
#include "configs/config_file.h"
#include "configs/tests/temp_home.h"
#include "platform/json/reader.h"

namespace configs {
namespace {

// The record read from `file_text` merged over the defaults, as start-up
// reads it.
platform::Result<Config> read_merged(std::string_view file_text) {
    // A text that does not parse marks the test as failed but lets it run on, so the conditional
    // below passes a null value instead of reading from the failed result.
    auto overlay = json::parse(file_text);
    EXPECT_TRUE(overlay) << file_text;
    // Keys the text leaves out come from the defaults, while an array or null in the text takes
    // the place of the default section. That is how the positional and null cases reach the
    // reader.
    return Config::deserialize(merge_json(Config::defaults().serialize(), overlay ? *overlay : json::Value()));
}

// Merging keeps the key order of the defaults, not of the file: with mono_font_family null written
// ahead of font_size true, font_size is still the one reported. Reordering the fields that
// serialize() writes would change which error these cases see. The array cases also depend on
// field counts, as a fifth element is one too many for ai.
TEST(ConfigReader, ErrorMessages) {
    struct Case {
        const char* file;
        const char* message;
    } cases[] = {
        {R"({"typography": {"font_size": true}})", "invalid type: boolean `true`, expected f32"},
        {R"({"ai": {"mcp_port": 70000}})", "invalid value: integer `70000`, expected u16"},
        {R"({"collab": {"server_port": -1}})", "invalid value: integer `-1`, expected u16"},
        {R"({"ai": {"mcp_port": 8080.0}})", "invalid type: floating point `8080.0`, expected u16"},
        {R"({"ai": {"mcp_enabled": 1}})", "invalid type: integer `1`, expected a boolean"},
        {R"({"typography": {"mono_font_family": null}})", "invalid type: null, expected a string"},
        {R"({"keybinding_preset": "linux"})", "unknown variant `linux`, expected `macos` or `windows`"},
        {R"({"keybinding_preset": {}})", "invalid value: map, expected map with a single key"},
        {R"({"keybinding_preset": {"macos": 1}})", "invalid type: integer `1`, expected unit"},
        {R"({"keybinding_preset": 2})", "invalid type: integer `2`, expected string or map"},
        {R"({"collab": null})", "invalid type: null, expected struct CollabConfig"},
        {R"({"ai": [true, 4000, {}, 64, false]})", "invalid length 5, expected fewer elements in array"},
        {R"({"ai": [true, 4000, {}, false]})", "invalid type: boolean `false`, expected u16"},
        {R"({"ai": {"mcp_max_connections": 70000}})", "invalid value: integer `70000`, expected u16"},
        {R"({"ai": {"mcp_clients": {"codex": "yes"}}})", "invalid type: string \"yes\", expected a boolean"},
        {R"({"spreadsheet_threshold": -1})", "invalid value: integer `-1`, expected u64"},
        {R"({"spreadsheet_threshold": 1.5})", "invalid type: floating point `1.5`, expected u64"},
        {R"({"plot_frame_id": 3})", "invalid type: integer `3`, expected a string"},
        {R"({"keybindings": {"editor": [1]}})", "invalid length 1, expected fewer elements in array"},
        {R"({"keybindings": {"report": "x"}})", "invalid type: string \"x\", expected struct ReportKeybindings"},
        {R"({"keybindings": {"table": []}})", "invalid length 0, expected struct TableKeybindings with 74 elements"},
        {R"({"keybindings": {"global": {"save": "ctrl+s"}}})", "invalid type: string \"ctrl+s\", expected a sequence"},
        {R"({"keybindings": 7})", "invalid type: integer `7`, expected struct Keybindings"},
        // The first wrong value in the merged document's order is the one named.
        {R"({"typography": {"mono_font_family": null, "font_size": true}})", "invalid type: boolean `true`, expected f32"},
        {R"({"collab": null, "typography": 5})", "invalid type: integer `5`, expected struct Typography"},
        {R"({"custom_themes": {"plot": null}})", "invalid type: null, expected a sequence"},
    };
    for (const Case& c : cases) {
        auto r = read_merged(c.file);
        ASSERT_FALSE(r) << c.file;
        EXPECT_EQ(r.message(), c.message) << c.file;
    }
}

// A short array fills fields from the front, and those past its end take their defaults: [true,
// 4000] sets mcp_enabled and mcp_port and leaves mcp_clients equal to a default McpClientToggles.
TEST(ConfigReader, SectionsReadByKeyOrPosition) {
    auto ai = read_merged(R"({"ai": [true, 4000]})");
    ASSERT_TRUE(ai) << ai.message();
    EXPECT_TRUE(ai->ai.mcp_enabled);
    EXPECT_EQ(ai->ai.mcp_port, 4000);
    EXPECT_TRUE(ai->ai.mcp_clients == McpClientToggles{});

    // A variant without data may also be written as a one-key map whose value is null; the error
    // cases refuse {} and {"macos": 1}.
    auto mac = read_merged(R"({"keybinding_preset": {"macos": null}})");
    ASSERT_TRUE(mac);
    EXPECT_EQ(mac->keybinding_preset, KeybindingPreset::Macos);

    auto ignored = read_merged(R"({"typography": {"size": 3, "font_size": 14}, "ai": {"mcp_clients": {"cursor": true}}})");
    ASSERT_TRUE(ignored);
    EXPECT_EQ(ignored->typography.font_size, 14.0f);
    EXPECT_EQ(ignored->typography.font_family, "Inter");
    EXPECT_EQ(ignored->typography.mono_font_family, "Source Code Pro");
    EXPECT_EQ(ignored->typography.editor_font_size, 13.0f);
    EXPECT_TRUE(ignored->ai.mcp_clients == McpClientToggles{});

    auto report = read_merged(R"({"keybindings": {"report": {"anything": [1, 2]}, "editor": []}})");
    EXPECT_TRUE(report) << report.message();
}

// Null is a real setting for font_family, unlike for mono_font_family. It has to be written as an
// explicit null, because a document without the key would get "Inter" back from the merge.
TEST(ConfigReader, NoInterfaceFontRoundTripsAsNull) {
    auto c = read_merged(R"({"typography": {"font_family": null}})");
    ASSERT_TRUE(c);
    EXPECT_EQ(c->typography.font_family, std::nullopt);
    EXPECT_TRUE(c->serialize().find("typography")->find("font_family")->is_null());
}

TEST(ConfigReader, HostedServerSwitchIsNeverRead) {
    auto c = read_merged(R"({"collab": {"server_enabled": true, "client_enabled": true}})");
    ASSERT_TRUE(c);
    EXPECT_FALSE(c->collab.server_enabled);
    EXPECT_TRUE(c->collab.client_enabled);
    // The first element is true, but by position too it does not turn the hosted server on; the
    // sixth and last lands in server_home.
    auto positional = read_merged(R"({"collab": [true, 1, "a", "b", "c", "d"]})");
    ASSERT_TRUE(positional) << positional.message();
    EXPECT_FALSE(positional->collab.server_enabled);
    EXPECT_EQ(positional->collab.server_home, "d");
}

TEST(ConfigReader, PositionalRecordOfTwentyThreeFields) {
    // An array replaces the merged defaults whole, so the fields after the eighth get their values
    // from the reader itself, with the keybindings following the Windows preset.
    auto c = read_merged(R"(["vantor_dark", "f", null, null, {}, "d", "l", false])");
    ASSERT_TRUE(c) << c.message();
    EXPECT_EQ(c->plot_theme_id, "vantor_dark");
    EXPECT_EQ(c->plot_frame_id, "f");
    EXPECT_FALSE(c->allow_builtin_override);
    EXPECT_TRUE(c->keybindings == Keybindings::for_preset(KeybindingPreset::Windows));
    json::Array all;
    const json::Value defaults = Config::defaults().serialize();
    for (const auto& [key, value] : defaults.as_object()) all.push_back(value);
    // serialize() leaves out seven absent fields, so its 16 values need seven fillers to line up
    // by position. The order of the inserts matters: index 18 already counts the three ids added
    // here. The sum is 16 + 3 + 1 + 2 + 1 = 23.
    all.insert(all.begin() + 1, 3, json::Value());  // the three absent part ids
    all.insert(all.begin() + 18, json::Value());    // no currency locale
    all.insert(all.end(), 2, json::Value());         // no open budget
    all.push_back("");                               // no fallback passphrase
    ASSERT_EQ(all.size(), 23u);
    auto full = Config::deserialize(all);
    ASSERT_TRUE(full) << full.message();
    EXPECT_TRUE(*full == Config::deserialize(json::Object{}).value());
    all.push_back(json::Value());
    EXPECT_EQ(Config::deserialize(all).message(), "invalid length 24, expected fewer elements in array");
    // The open budget is read as it is written.
    all.pop_back();
    // Index 20 is the first of the two budget slots; index 21 stays null and reads as no cell
    // budget.
    all[20] = json::Value(std::uint64_t{1} << 30);
    auto budget = Config::deserialize(all);
    ASSERT_TRUE(budget) << budget.message();
    EXPECT_EQ(budget->open_budget_bytes, std::uint64_t{1} << 30);
    EXPECT_FALSE(budget->open_budget_cells);
}

// A suite of its own is needed because GoogleTest does not let plain TEST and fixture-based TEST_F
// share a suite name.
class ConfigReaderFromFile : public testing::TempHome {};

TEST_F(ConfigReaderFromFile, ASectionFailureDiscardsEverySetting) {
    write_config(R"({"auto_save_enabled": false, "keybindings": {"table": {"bold": ["x"]}}, "collab": null})");
    Config c = load_config();
    // The whole record is compared, so nothing read from the file may survive the failure, not
    // even the valid auto_save_enabled.
    EXPECT_TRUE(c == Config::defaults());
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0],
              "WARN configs: [zorbel] Failed to deserialize merged config: invalid type: null, expected struct "
              "CollabConfig. Using defaults.");
}

}  // namespace
}  // namespace configs
