// config.json: the defaults' JSON form, saving the differences, loading
// merged over the defaults, and the two save faults (a failed write, a bad
// file replaced by the first save).
#include "configs/config_file.h"

#include <gtest/gtest.h>

#include <functional>

#include "configs/tests/temp_home.h"
#include "platform/core/tests/file_permissions.h"
#include "platform/json/writer.h"

namespace configs {
namespace {

using testing::TempHome;
namespace fs = std::filesystem;

// TEST_F names a suite after its fixture class, so this empty subclass gives the tests a suite of
// their own while keeping the helpers of TempHome.
class ConfigFile : public TempHome {};

// Lists the top-level keys in stored order, each followed by a space, so an expected string has to
// end with a space too. Nested keys are not listed.
std::string keys_of(const json::Value& v) {
    std::string out;
    for (const auto& [k, _] : v.as_object()) out += k + " ";
    return out;
}

TEST_F(ConfigFile, DefaultsSerialiseToSixteenKeysInOrder) {
    const json::Value v = Config::defaults().serialize();
    // The order matters beyond this test: a saved file lists its differences in the same order,
    // whatever order they were set or loaded in.
    EXPECT_EQ(keys_of(v),
              "plot_theme_id theme_overrides system_dark_theme system_light_theme allow_builtin_override keybindings "
              "keybinding_preset typography ai collab code_editor_vim_mode spreadsheet_vim_mode spreadsheet_threshold "
              "auto_format_sql auto_save_enabled custom_themes ");
    // The sizes have to be written as 12.0 and 13.0. The comparison made on saving treats 12 and
    // 12.0 as different, so a default written as an integer would show up as a change.
    EXPECT_EQ(json::to_string(*v.find("typography")),
              R"({"font_size":12.0,"font_family":"Inter","mono_font_family":"Source Code Pro","editor_font_size":13.0})");
    EXPECT_EQ(json::to_string(*v.find("spreadsheet_threshold")), "67108864");
    EXPECT_EQ(json::to_string(*v.find("ai")),
              R"({"mcp_enabled":false,"mcp_port":31337,"mcp_clients":{"claude_code":false,"claude_desktop":false,)"
              R"("codex":false,"gemini":false,"opencode":false,"kiro":false},"mcp_max_connections":64})");
    // The `server_enabled` member of the settings has no key here, so switching it on makes no
    // difference that a save could write.
    EXPECT_EQ(json::to_string(*v.find("collab")),
              R"({"client_enabled":false,"server_port":8788,"server_bind_addr":"0.0.0.0","server_tls_cert":"",)"
              R"("server_tls_key":"","server_home":""})");
    EXPECT_EQ(json::to_string(*v.find("keybinding_preset")), "\"windows\"");
    EXPECT_EQ(json::to_string(*v.find("theme_overrides")), "{}");
    EXPECT_EQ(json::to_string(*v.find("custom_themes")),
              R"({"app":[],"plot":[],"plot_frames":[],"plot_palettes":[],"plot_typography":[]})");
}

TEST_F(ConfigFile, DefaultsResolveBothThemesAndLeaveOptionalKeysOut) {
    // `theme` and `plot_theme` are resolved from the chosen ids and are not among the serialised
    // keys, so they have to be checked on the struct itself.
    const Config d = Config::defaults();
    EXPECT_TRUE(d.theme == default_resolved_theme());
    EXPECT_TRUE(d.plot_theme == builtin_vantor_light_theme());
    const json::Value v = d.serialize();
    // A null pointer from `find` means the key is absent, which is not the same as a key holding
    // JSON null. Unset optional settings have to be absent here.
    for (const char* key :
         {"plot_frame_id", "plot_palette_id", "plot_typography_id", "currency_locale", "open_budget_bytes",
          "open_budget_cells"})
        EXPECT_EQ(v.find(key), nullptr) << key;
    EXPECT_EQ(json::to_string(*v.find("typography")->find("font_size")), "12.0");
    EXPECT_EQ(json::to_string(*v.find("typography")->find("editor_font_size")), "13.0");
    EXPECT_TRUE(logs.empty());

    // Built anew at every call: theme files written since show.
    json::Value dark = builtin_app_theme("default-dark")->serialize();
    // Changes one colour of the built-in document and stores it under the built-in's own id. The
    // file then takes the place of the built-in when the defaults resolve their theme.
    dark.as_object()["colors"].as_object()["bg_app"] = "#102030";
    write_file(folder() / "themes" / "app" / "default-dark.json", json::to_pretty_string(dark));
    write_file(folder() / "themes" / "plots" / "vantor_light.json",
               R"({"name": "Mine", "frame": "frame_vantor", "palette": "palette_vantor_dark", "typography": "type_vantor"})");
    const Config changed = Config::defaults();
    EXPECT_EQ(changed.theme.bg_app, *parse_theme_color("#102030"));
    // The light theme's file names a dark palette, and the resolved appearance follows the palette
    // rather than the id "vantor_light".
    EXPECT_EQ(changed.plot_theme.appearance, Appearance::Dark);
    EXPECT_EQ(changed.plot_theme.bg, *parse_theme_color("#0e0e0e"));
    EXPECT_TRUE(logs.empty());
}

TEST_F(ConfigFile, FileWithOneSettingLeavesEveryOtherAtItsDefault) {
    write_config(R"({"auto_save_enabled": false})");
    // Starts from the defaults and changes one member, so that comparing the whole struct also
    // catches any other setting that moved.
    Config expected = Config::defaults();
    expected.auto_save_enabled = false;
    EXPECT_TRUE(load_config() == expected);
    EXPECT_TRUE(logs.empty());
}

TEST_F(ConfigFile, SaveAtDefaultsDeletesTheFile) {
    write_config(R"({"auto_save_enabled": false})");
    // With no difference left to write, the save removes the file that is there instead of leaving
    // the old setting or an empty object behind.
    save_config(Config::defaults());
    EXPECT_FALSE(read_config());
    Config loaded = load_config();
    EXPECT_TRUE(loaded == Config::defaults());
    EXPECT_TRUE(logs.empty());
}

TEST_F(ConfigFile, SaveWritesOnlyTheDifferences) {
    // `change` is applied to fresh defaults and `file` is the exact text expected, or none when no
    // file may exist. A float is written widened to a double: 14.0 stays "14.0", but 14.1 becomes
    // 14.100000381469727. A member reset to none is written as null when its default has a value,
    // since leaving it out would bring the default back at the next load.
    struct Case {
        const char* what;
        std::function<void(Config&)> change;
        std::optional<std::string> file;
    } cases[] = {
        {"font size 14.0", [](Config& c) { c.typography.font_size = 14.0f; },
         "{\n  \"typography\": {\n    \"font_size\": 14.0\n  }\n}"},
        {"font size 14.1", [](Config& c) { c.typography.font_size = 14.1f; },
         "{\n  \"typography\": {\n    \"font_size\": 14.100000381469727\n  }\n}"},
        {"no interface font", [](Config& c) { c.typography.font_family.reset(); },
         "{\n  \"typography\": {\n    \"font_family\": null\n  }\n}"},
        {"frame id", [](Config& c) { c.plot_frame_id = "frame_x"; }, "{\n  \"plot_frame_id\": \"frame_x\"\n}"},
        {"frame id among its neighbours",
         [](Config& c) {
             c.plot_theme_id = "vantor_dark";
             // The defaults have no such key, yet it is written between its neighbours and not at
             // the end: the place comes from the serialised settings.
             c.plot_frame_id = "f";
             c.theme_overrides = json::Object{{"colors", json::Object{{"accent", "#ff0000"}}}};
         },
         "{\n  \"plot_theme_id\": \"vantor_dark\",\n  \"plot_frame_id\": \"f\",\n  \"theme_overrides\": {\n"
         "    \"colors\": {\n      \"accent\": \"#ff0000\"\n    }\n  }\n}"},
        {"empty currency locale", [](Config& c) { c.currency_locale = ""; }, "{\n  \"currency_locale\": \"\"\n}"},
        {"an open budget", [](Config& c) {
             // 1u << 30 is 1073741824, the number expected in the file.
             c.open_budget_bytes = 1u << 30;
             c.open_budget_cells = 5'000'000;
         },
         "{\n  \"open_budget_bytes\": 1073741824,\n  \"open_budget_cells\": 5000000\n}"},
        {"a credential fallback passphrase",
         [](Config& c) { c.credential_fallback_passphrase = "amber-river-stone-lamp"; },
         "{\n  \"credential_fallback_passphrase\": \"amber-river-stone-lamp\"\n}"},
        {"one sheet binding", [](Config& c) { c.keybindings.table.bold = {"ctrl+shift+b"}; },
         "{\n  \"keybindings\": {\n    \"table\": {\n      \"bold\": [\n        \"ctrl+shift+b\"\n      ]\n    }\n  }\n}"},
        {"macos preset",
         [](Config& c) {
             // The preset and the bindings are separate members, so both are set. The file then
             // holds the preset's name and just the four sheet bindings in which this preset
             // departs from the default one.
             c.keybinding_preset = KeybindingPreset::Macos;
             c.keybindings = Keybindings::for_preset(KeybindingPreset::Macos);
         },
         "{\n  \"keybindings\": {\n    \"table\": {\n"
         "      \"select_col\": [\n        \"ctrl+shift+space\"\n      ],\n"
         "      \"edit_newline\": [\n        \"ctrl+alt+enter\"\n      ],\n"
         "      \"auto_sum\": [\n        \"ctrl+shift+t\"\n      ],\n"
         "      \"strikethrough\": [\n        \"ctrl+shift+x\"\n      ]\n    }\n  },\n"
         "  \"keybinding_preset\": \"macos\"\n}"},
        {"hosted server switched on", [](Config& c) { c.collab.server_enabled = true; }, std::nullopt},
        {"port and threshold", [](Config& c) {
             // One change is nested and one is at the top: the file gets a `collab` object holding
             // the port alone, without the members left at their defaults.
             c.collab.server_port = 9000;
             c.spreadsheet_threshold = 1;
         },
         "{\n  \"collab\": {\n    \"server_port\": 9000\n  },\n  \"spreadsheet_threshold\": 1\n}"},
    };
    for (const Case& c : cases) {
        Config config = Config::defaults();
        c.change(config);
        // The cases share one home folder, so each save meets the file of the case before. The
        // hosted server case follows the preset case, and its missing file shows that the earlier
        // one was removed.
        save_config(config);
        EXPECT_EQ(read_config(), c.file) << c.what;
    }
}

TEST_F(ConfigFile, IntegerFontSizeLoadsAsFloatAndIsSavedAsFloat) {
    write_config(R"({"typography": {"font_size": 15}})");
    Config c = load_config();
    EXPECT_EQ(c.typography.font_size, 15.0f);
    Config expected = Config::defaults();
    expected.typography.font_size = 15.0f;
    EXPECT_TRUE(c == expected);
    // The file said 15, and the save turns it into 15.0 because the setting is held as a float.
    save_config(c);
    EXPECT_EQ(read_config(), "{\n  \"typography\": {\n    \"font_size\": 15.0\n  }\n}");
    EXPECT_TRUE(logs.empty());
}

TEST_F(ConfigFile, FontSizesFromTheFileAreClamped) {
    // One value lies below the range and one above it: 0 is raised to 6 and 100000 is lowered to
    // 48, without the file being refused.
    write_config(R"({"typography": {"font_size": 0, "editor_font_size": 100000}})");
    Config c = load_config();
    EXPECT_EQ(c.typography.font_size, 6.0f);
    EXPECT_EQ(c.typography.editor_font_size, 48.0f);
}

TEST_F(ConfigFile, BadFilesFallBackToDefaultsWithOneWarning) {
    const std::string path = config_path().string();
    // The texts fail at three stages: reading the bytes, parsing the JSON, and reading the merged
    // result as settings. One bad member drops the whole file, so `auto_save_enabled` in the first
    // case is lost too. "null" parses, but as it is no object it replaces all the defaults in the
    // merge and is then refused.
    struct Case {
        std::string text;
        std::string warning;
    } cases[] = {
        {R"({"ai": {"mcp_port": "8080"}, "auto_save_enabled": false})",
         "WARN configs: [zorbel] Failed to deserialize merged config: invalid type: string \"8080\", expected u16. "
         "Using defaults."},
        {"\xEF\xBB\xBF{}",
         "WARN configs: [zorbel] Failed to parse config " + path + ": expected value at line 1 column 1. Using defaults."},
        {"{\n  \"auto_save_enabled\": false,\n}",
         "WARN configs: [zorbel] Failed to parse config " + path + ": trailing comma at line 3 column 1. Using defaults."},
        {"", "WARN configs: [zorbel] Failed to parse config " + path +
                 ": EOF while parsing a value at line 1 column 0. Using defaults."},
        {"null",
         "WARN configs: [zorbel] Failed to deserialize merged config: invalid type: null, expected struct Config. "
         "Using defaults."},
        {"\"text\"",
         "WARN configs: [zorbel] Failed to deserialize merged config: invalid type: string \"text\", expected struct "
         "Config. Using defaults."},
        {"{\"a\": \"\xFF\"}",
         "WARN configs: [zorbel] Failed to read config " + path + ": stream did not contain valid UTF-8. Using defaults."},
    };
    for (const Case& c : cases) {
        // Clearing the log makes the count of one below hold for this case alone.
        logs.clear();
        write_config(c.text);
        Config loaded = load_config();
        EXPECT_TRUE(loaded == Config::defaults()) << c.text;
        ASSERT_EQ(logs.size(), 1u) << c.text;
        EXPECT_EQ(logs[0], c.warning);
        // Loading must not touch the bad file: the user's text is set aside by a later save, not
        // by the load.
        EXPECT_EQ(read_config(), c.text) << "the file stays until the next save";
    }
}

// A file whose settings are not in force says why, for the start-up to
// tell the user; a missing file or one that reads has nothing to say.
TEST_F(ConfigFile, ALoadThatDropsTheFileSaysWhy) {
    const std::string path = config_path().string();
    // The reason is the one in the log warning, without the log prefix and the closing "Using
    // defaults.". The port case uses 70000, which is above 65535, the largest u16.
    struct Case {
        std::optional<std::string> text;  // none: no file
        std::optional<std::string> problem;
    } cases[] = {
        {std::nullopt, std::nullopt},
        {R"({"auto_save_enabled": false})", std::nullopt},
        {"", "Failed to parse config " + path + ": EOF while parsing a value at line 1 column 0"},
        {R"({"ai": {"mcp_port": 70000}})",
         "Failed to read the settings in " + path + ": invalid value: integer `70000`, expected u16"},
        {"{\"a\": \"\xFF\"}", "Failed to read config " + path + ": stream did not contain valid UTF-8"},
    };
    for (const Case& c : cases) {
        // Removes the file of the previous case so that a case without text really has none;
        // removing a file that is not there is no error.
        std::filesystem::remove(config_path());
        if (c.text) write_config(*c.text);
        const LoadedConfig loaded = load_config_with_source();
        EXPECT_EQ(loaded.problem, c.problem) << c.text.value_or("(no file)");
    }
}

TEST_F(ConfigFile, FolderInPlaceOfTheFileGivesTheReadWarning) {
    // A folder where the file should be exists but cannot be read as one, so this is the read
    // warning and not the silent case of a missing file.
    std::filesystem::create_directories(config_path());
    Config loaded = load_config();
    EXPECT_TRUE(loaded == Config::defaults());
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0], "WARN configs: [zorbel] Failed to read config " + config_path().string() +
                           ": Is a directory (os error 21). Using defaults.");
}

TEST_F(ConfigFile, EmptyArrayGivesTheDefaultsPositionally) {
    // An array is no object, so it replaces the defaults in the merge. It is then read by
    // position, and each absent element takes its default. The theme documents differ: there "[]"
    // is refused.
    write_config("[]");
    EXPECT_TRUE(load_config() == Config::defaults());
    EXPECT_TRUE(logs.empty());
}

TEST_F(ConfigFile, UnknownKeysAreIgnoredAndDroppedAtTheNextSave) {
    write_config(R"({"collab": {"server_port": 9000, "color": "red"}, "future_setting": [1, 2]})");
    Config c = load_config();
    EXPECT_EQ(c.collab.server_port, 9000);
    EXPECT_TRUE(logs.empty());
    // The save starts from the settings in memory, which have no place for unknown keys, so
    // "color" and "future_setting" do not reach the new file.
    save_config(c);
    EXPECT_EQ(read_config(), "{\n  \"collab\": {\n    \"server_port\": 9000\n  }\n}");
}

TEST_F(ConfigFile, MergeKeepsEveryOtherSettingAtItsDefault) {
    write_config(R"({"keybindings": {"table": {"bold": ["ctrl+shift+b"]}}, "theme_overrides": {"x": 1}})");
    Config c = load_config();
    Config expected = Config::defaults();
    expected.keybindings.table.bold = {"ctrl+shift+b"};
    expected.theme_overrides = json::Object{{"x", 1}};
    EXPECT_TRUE(c.keybindings == expected.keybindings);
    EXPECT_TRUE(c.theme_overrides == expected.theme_overrides);
    save_config(c);
    // The loaded file had `keybindings` first, but the new one follows the order of the serialised
    // settings. The array of `bold` was replaced as a whole, and the other bindings are not
    // written.
    EXPECT_EQ(read_config(),
              "{\n  \"theme_overrides\": {\n    \"x\": 1\n  },\n  \"keybindings\": {\n    \"table\": {\n"
              "      \"bold\": [\n        \"ctrl+shift+b\"\n      ]\n    }\n  }\n}");
}

TEST_F(ConfigFile, WithoutHomeNothingIsReadOrWritten) {
    ::unsetenv("HOME");
    EXPECT_TRUE(load_config() == Config::defaults());
    Config c = Config::defaults();
    c.auto_save_enabled = false;
    // `save_config` stays silent without a home folder, as the empty log below shows;
    // `try_save_config` reports the same case as an error.
    save_config(c);
    EXPECT_FALSE(std::filesystem::exists(config_path()));
    EXPECT_TRUE(logs.empty());
}

TEST_F(ConfigFile, FailedWriteLeavesTheOldFileIntact) {
    write_config(R"({"auto_save_enabled": false})");
    Config c = load_config();
    // Ends the test if the file was not read, as the failed save below would then prove nothing.
    ASSERT_FALSE(c.auto_save_enabled);
    c.code_editor_vim_mode = true;
    // The folder can be listed but not written, so no new file can be created in it. The save has
    // to fail before it touches the existing one.
    std::filesystem::permissions(folder(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    {
        // The block keeps the guard in force just for the save; the checks that follow run outside
        // it.
        platform::testing::ObeyFilePermissions obey;
        save_config(c);
    }
    EXPECT_EQ(read_config(), R"({"auto_save_enabled": false})");
    // One entry, config.json itself, shows that the failed save left no temporary file in the
    // folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder()), {}), 1);
    ASSERT_EQ(logs.size(), 1u);
    // `rfind` with position 0 tests for a prefix; the rest of the message is a path that changes
    // from run to run.
    EXPECT_EQ(logs[0].rfind("WARN configs: [zorbel] Failed to save config: write_file_atomic: cannot create ", 0), 0u)
        << logs[0];
}

TEST_F(ConfigFile, BadFileIsKeptAsBackupByTheFirstSave) {
    const std::string bad = R"({"auto_save_enabled": false, "ai": {"mcp_port": "8080"}})";
    write_config(bad);
    Config c = load_config();
    c.typography.font_size = 14.0f;
    // The load failed, so the settings are the defaults plus the new size. The save first sets the
    // bad file aside and then writes that one difference; `auto_save_enabled` from the bad file
    // survives in the backup only.
    save_config(c);
    EXPECT_EQ(read_file(folder() / "config.json.bak"), bad);
    EXPECT_EQ(read_config(), "{\n  \"typography\": {\n    \"font_size\": 14.0\n  }\n}");

    // Only once: later saves leave the backup alone.
    c.typography.font_size = 16.0f;
    // The file in place is now a good one written by the save above, so there is nothing more to
    // set aside.
    save_config(c);
    EXPECT_EQ(read_file(folder() / "config.json.bak"), bad);
    EXPECT_EQ(read_config(), "{\n  \"typography\": {\n    \"font_size\": 16.0\n  }\n}");
}

// A second bad file, after the first was kept, is kept beside it: neither
// copy of the user's settings is written over.
TEST_F(ConfigFile, ASecondBadFileIsKeptBesideTheFirst) {
    // The three files fail for different reasons, a wrong type, a trailing comma and broken JSON,
    // and their contents differ so that the backups can be told apart.
    const std::string first = R"({"auto_save_enabled": false, "typography": {"font_size": "big"}})";
    const std::string second = R"({"code_editor_vim_mode": true,})";
    const std::string third = "{ broken";
    const std::string* files[] = {&first, &second, &third};
    for (const std::string* bad : files) {
        write_config(*bad);
        Config c = load_config();
        EXPECT_EQ(c.auto_save_enabled, Config::defaults().auto_save_enabled);
        // Flipping a setting makes each save write a file, which the next round then overwrites
        // with the next bad text.
        c.auto_format_sql = !c.auto_format_sql;
        save_config(c);
    }
    EXPECT_EQ(read_file(folder() / "config.json.bak"), first);
    EXPECT_EQ(read_file(folder() / "config.json.bak.1"), second);
    EXPECT_EQ(read_file(folder() / "config.json.bak.2"), third);
    EXPECT_EQ(read_config(), R"({
  "auto_format_sql": )" + std::string(Config::defaults().auto_format_sql ? "false" : "true") + "\n}");
}

TEST_F(ConfigFile, BadFileIsKeptEvenWhenTheFirstSaveIsAtDefaults) {
    write_config("{ broken");
    Config c = load_config();
    // Nothing differs from the defaults, so the save removes config.json. The bad text has to be
    // set aside before that, or it would be gone.
    save_config(c);
    EXPECT_FALSE(read_config());
    EXPECT_EQ(read_file(folder() / "config.json.bak"), "{ broken");
}

// A config.json that links to a file kept elsewhere (a folder of dotfiles)
// stays that link: saves write the file it names, a save at the defaults
// empties that file instead of removing the link, and a bad file is copied
// aside rather than the link moved away.
TEST_F(ConfigFile, LinkedConfigStaysALinkThroughEverySave) {
    const fs::path kept = home / "dotfiles" / "vantorix.json";
    write_file(kept, R"({"collab": {"server_port": 9000}})");
    // The folder has to exist before a link can be made in it. The link is config.json and `kept`
    // is its target.
    fs::create_directories(folder());
    fs::create_symlink(kept, config_path());

    Config c = load_config();
    ASSERT_EQ(c.collab.server_port, 9000);
    c.auto_format_sql = false;
    save_config(c);
    // Renaming a new file over config.json itself would turn the link into a plain file and leave
    // `kept` with its old text.
    EXPECT_TRUE(fs::is_symlink(config_path()));
    EXPECT_EQ(read_file(kept), "{\n  \"collab\": {\n    \"server_port\": 9000\n  },\n  \"auto_format_sql\": false\n}");

    save_config(Config::defaults());
    ASSERT_TRUE(fs::is_symlink(config_path())) << "the link is kept";
    // "{}" loads as an object without settings, so the defaults are in force just as if there were
    // no file.
    EXPECT_EQ(read_file(kept), "{}");
    EXPECT_EQ(load_config().collab.server_port, Config::defaults().collab.server_port);

    write_file(kept, "{ broken");
    c = load_config();
    c.auto_save_enabled = false;
    save_config(c);
    ASSERT_TRUE(fs::is_symlink(config_path()));
    // Moving config.json aside would have made the backup a link to `kept`, whose text the save
    // replaces. A plain file keeps the broken text.
    EXPECT_FALSE(fs::is_symlink(folder() / "config.json.bak"));
    EXPECT_EQ(read_file(folder() / "config.json.bak"), "{ broken");
    EXPECT_EQ(read_file(kept), "{\n  \"auto_save_enabled\": false\n}");
    // The one warning comes from loading the broken text; the saves and the other two loads add
    // none.
    EXPECT_TRUE(logs.size() == 1 && logs[0].find("Failed to parse config") != std::string::npos) << logs.size();
}

TEST_F(ConfigFile, GoodLoadMakesNoBackup) {
    write_config(R"({"auto_save_enabled": false})");
    Config c = load_config();
    c.auto_format_sql = false;
    save_config(c);
    // A backup belongs to a file that failed to load; after a good load the save replaces the file
    // without a copy.
    EXPECT_FALSE(read_file(folder() / "config.json.bak"));
}

TEST(ConfigMerge, ObjectsMergeOtherValuesReplace) {
    // `b` is replaced and `c` kept, because both sides hold an object under "a". The empty list
    // replaces the old one instead of being joined to it, and null is stored as a value and does
    // not delete a key.
    json::Value base = json::Object{{"a", json::Object{{"b", 1}, {"c", 2}}}, {"list", json::Array{json::Value(1)}}};
    json::Value overlay = json::Object{{"a", json::Object{{"b", 5}}}, {"list", json::Array{}}, {"d", nullptr}};
    EXPECT_EQ(json::to_string(merge_json(base, overlay)), R"({"a":{"b":5,"c":2},"list":[],"d":null})");
    // If either side is no object there is nothing to merge, and the overlay is taken as it
    // stands.
    EXPECT_EQ(json::to_string(merge_json(base, json::Value(3))), "3");
    EXPECT_EQ(json::to_string(merge_json(json::Value(3), overlay)), json::to_string(overlay));
}

TEST(ConfigDiff, IntegersNeverEqualFloats) {
    json::Value defaults = json::Object{{"n", 15}, {"o", json::Object{{"k", 1.0}}}, {"same", "x"}};
    json::Value current = json::Object{{"n", 15.0}, {"o", json::Object{{"k", 1.0}}}, {"same", "x"}, {"new", true}};
    // 15 and 15.0 count as a change because their JSON types differ. The nested object is equal
    // and is left out entirely, not written as an empty object.
    EXPECT_EQ(json::to_string(diff_from_defaults(defaults, current)), R"({"n":15.0,"new":true})");
    EXPECT_EQ(json::to_string(diff_from_defaults(current, current)), "{}");
}

// The checked save answers why nothing was written, and writes no log of
// its own; a save that works answers nothing.
TEST_F(ConfigFile, TrySaveConfigAnswersItsFailure) {
    Config changed = Config::defaults();
    changed.system_dark_theme = "nord";
    auto ok = try_save_config(changed);
    EXPECT_TRUE(ok);
    EXPECT_NE(read_config().value_or("").find("\"system_dark_theme\": \"nord\""), std::string::npos);

    std::filesystem::remove(folder() / "config.json");
    // A folder that is not empty now stands at the path of the file. A file cannot be renamed over
    // it and it cannot be removed as a file would be, so both ways a save can end are blocked.
    std::filesystem::create_directories(folder() / "config.json" / "in-the-way");
    auto blocked = try_save_config(changed);
    ASSERT_FALSE(blocked);
    EXPECT_EQ(blocked.message().rfind("write_file_atomic: cannot rename over ", 0), 0u) << blocked.message();
    auto not_removed = try_save_config(Config::defaults());
    ASSERT_FALSE(not_removed) << "nothing differs, but the folder in the way cannot be removed";
    EXPECT_EQ(not_removed.message().rfind("save_config: cannot remove ", 0), 0u) << not_removed.message();
    EXPECT_TRUE(logs.empty());

    ::unsetenv("HOME");
    auto homeless = try_save_config(changed);
    ASSERT_FALSE(homeless);
    EXPECT_EQ(homeless.message(), "save_config: HOME is not set");
}

}  // namespace
}  // namespace configs
