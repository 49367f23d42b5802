// The key-binding tables: presets, base lists, reading stored tables and
// what a save writes of them.
#include "configs/keybindings.h"

#include <gtest/gtest.h>

#include "configs/config_file.h"
#include "configs/tests/json_doc.h"
#include "configs/tests/temp_home.h"
#include "platform/json/reader.h"
#include "platform/json/writer.h"

namespace configs {
namespace {

using testing::doc;

// Pins the default key lists and the rules for reading stored ones. The first tests walk the field
// tables by member pointer and by entry index, so a moved or renamed field that they name shows up
// there. The reading tests hand parsed text from doc() to deserialize, where a table may be an
// object or a positional array, and compare the resulting lists or the exact message. The last
// tests go through a settings file, which has to be written before load_config and saved before
// read_config can show the new text.
TEST(Keybindings, PresetsDifferInExactlyFourSheetLists) {
    const Keybindings win = Keybindings::for_preset(KeybindingPreset::Windows);
    const Keybindings mac = Keybindings::for_preset(KeybindingPreset::Macos);
    EXPECT_TRUE(win.global == mac.global);
    EXPECT_TRUE(mac.table == TableKeybindings::defaults());
    std::string differing;
    // Each differing field adds its name and its Windows list in field order, followed by a space.
    // One comparison then fails on a fifth difference, a lost one, a changed list or a changed
    // order.
    for (const auto& f : table_binding_fields()) {
        if (win.table.*f.member == mac.table.*f.member) continue;
        differing += std::string(f.name) + "=" + json::to_string(*win.table.to_json().find(f.name)) + " ";
    }
    EXPECT_EQ(differing,
              R"(select_col=["ctrl+space"] edit_newline=["alt+enter"] auto_sum=["alt+equal"] strikethrough=["ctrl+5"] )");
}

TEST(Keybindings, TablesHaveTheirFieldsInOrder) {
    // A wrong size stops the test before the entry indexes below are used. They count from 0, so
    // 73 is the last of the 74 table fields.
    ASSERT_EQ(global_binding_fields().size(), 16u);
    ASSERT_EQ(table_binding_fields().size(), 74u);
    const json::Value g = GlobalKeybindings::defaults().to_json();
    EXPECT_EQ(g.as_object().entry(0).first, "save");
    EXPECT_EQ(g.as_object().entry(13).first, "new");
    EXPECT_EQ(json::to_string(*g.find("toggle_file_tree")), R"(["cmd+\\","ctrl+\\","cmd+t","ctrl+t"])");
    EXPECT_EQ(json::to_string(*g.find("next_tab")), R"(["ctrl+page_down"])");
    const json::Value t = TableKeybindings::defaults().to_json();
    EXPECT_EQ(t.as_object().entry(23).first, "goto");
    EXPECT_EQ(t.as_object().entry(73).first, "unhide_cols");
    EXPECT_EQ(json::to_string(*t.find("insert_row")), "[]");
    EXPECT_EQ(json::to_string(*t.find("toggle_formula_view")), R"(["ctrl+`"])");
    EXPECT_EQ(json::to_string(*t.find("font_size_up_sheet")), R"(["cmd+=","ctrl+=","cmd+plus","ctrl+plus"])");
    EXPECT_EQ(json::to_string(*t.find("select_page_down")), R"(["shift+pagedown"])");
    const json::Value k = Keybindings::for_preset(KeybindingPreset::Windows).to_json();
    EXPECT_EQ(json::to_string(*k.find("report")), "{}");
    EXPECT_EQ(json::to_string(*k.find("editor")), "{}");
    EXPECT_EQ(k.as_object().entry(3).first, "editor");
}

TEST(Keybindings, ReadingStoredTables) {
    struct Case {
        const char* text;
        std::string outcome;  // "ok" or the message
    } cases[] = {
        {R"({"table": [["a"], ["b"], [], [], [], []]})", "ok"},
        {R"({"table": [["a"], ["b"], [], [], []]})", "invalid length 5, expected struct TableKeybindings with 74 elements"},
        {R"({"global": {"save_as": [], "undo": [], "redo": [], "copy": [], "cut": [], "paste": [], "new_tab": [],
             "close_tab": [], "next_tab": [], "prev_tab": [], "toggle_file_tree": []}})",
         "missing field `save`"},
        {R"({"table": {"select_all": [], "delete_cell": [], "delete_row": [], "insert_col": [], "delete_col": []}})",
         "missing field `insert_row`"},
        // Elements are read before the length is checked.
        {R"([{}, {}, {}, {}, {}])", "missing field `save`"},
        {R"({"global": [[], [], [], [], [], [], [], [], [], [], [], [], [], [], [], [], []]})",
         "invalid length 17, expected fewer elements in array"},
        {R"({"global": [[1]]})", "invalid type: integer `1`, expected a string"},
        {R"({"report": [1]})", "invalid length 1, expected fewer elements in array"},
        {R"({"report": {"x": 1}, "editor": [], "whatever": 5})", "ok"},
    };
    // The table cases show where the required part ends: six positional lists read, five give
    // "invalid length 5". As an object the same rule names the first absent key, so five keys
    // without `insert_row` report that one. Unknown keys are skipped, but an array with too many
    // elements is refused, even for `report`.
    for (const Case& c : cases) {
        auto r = Keybindings::deserialize(doc(c.text));
        EXPECT_EQ(r ? std::string("ok") : r.message(), c.outcome) << c.text;
    }
}

TEST(Keybindings, MissingFieldsTakeTheirBaseLists) {
    // Six lists are the shortest positional table that reads. The other 68 fields are filled from
    // TableKeybindings::defaults(), which equals the macOS table.
    auto six = Keybindings::deserialize(doc(R"({"table": [["a"], ["b"], [], [], [], []]})"));
    ASSERT_TRUE(six);
    EXPECT_EQ(six->table.select_all, BindingList{"a"});
    EXPECT_EQ(six->table.fill_down, (BindingList{"cmd+d", "ctrl+d"}));
    EXPECT_EQ(six->table.select_col, BindingList{"ctrl+shift+space"});  // the base list, not the Windows one
    EXPECT_TRUE(six->global == GlobalKeybindings::defaults());

    // Twelve of the 16 global keys are given, and `open` is among the four left out, so it takes
    // its base list. An empty list counts as given and is not replaced.
    auto global = GlobalKeybindings::deserialize(doc(
        R"({"save": ["f1"], "save_as": [], "undo": [], "redo": [], "copy": [], "cut": [], "paste": [], "new_tab": [],
            "close_tab": [], "next_tab": [], "prev_tab": [], "toggle_file_tree": [], "unknown": 1})"));
    ASSERT_TRUE(global) << global.message();
    EXPECT_EQ(global->open, (BindingList{"cmd+o", "ctrl+o"}));
    EXPECT_EQ(global->save, BindingList{"f1"});

    const Keybindings win = Keybindings::for_preset(KeybindingPreset::Windows);
    auto positional = Keybindings::deserialize(json::Array{win.global.to_json(), win.table.to_json()});
    ASSERT_TRUE(positional);
    EXPECT_TRUE(*positional == win);
    // All five elements are readable here, so the length itself is reported. In the case with five
    // empty objects above, the first element fails before that.
    auto five = Keybindings::deserialize(
        json::Array{win.global.to_json(), win.table.to_json(), json::Object{}, json::Object{}, json::Object{}});
    EXPECT_EQ(five.message(), "invalid length 5, expected fewer elements in array");

    auto empty = Keybindings::deserialize(doc("[]"));
    ASSERT_TRUE(empty);
    EXPECT_TRUE(*empty == Keybindings::for_preset(KeybindingPreset::Macos));

    // Strings are kept exactly as written.
    auto kept = Keybindings::deserialize(doc(R"({"table": {"select_all": [" Ctrl + A "], "delete_cell": [],
        "insert_row": [], "delete_row": [], "insert_col": [], "delete_col": []}})"));
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->table.select_all, BindingList{" Ctrl + A "});
}

class KeybindingsInFile : public testing::TempHome {};

TEST_F(KeybindingsInFile, FileWithoutTablesGetsTheWindowsTablesWhateverItsPreset) {
    // The stored preset does not choose the lists: it reads back as Macos while `select_col` is
    // the Windows "ctrl+space", not the base "ctrl+shift+space".
    write_config(R"({"keybinding_preset": "macos"})");
    Config c = load_config();
    EXPECT_EQ(c.keybinding_preset, KeybindingPreset::Macos);
    EXPECT_EQ(c.keybindings.table.select_col, BindingList{"ctrl+space"});
    EXPECT_EQ(c.keybindings.table.auto_sum, BindingList{"alt+equal"});
}

TEST_F(KeybindingsInFile, HandWrittenUnknownKeyDisappearsAtTheNextSave) {
    write_config(R"({"keybindings": {"global": {"launch_rockets": ["ctrl+r"], "save": ["f12"]}}})");
    Config c = load_config();
    // A file may hold a single global key without a log entry, although
    // GlobalKeybindings::deserialize by itself would ask for the other required ones.
    EXPECT_TRUE(logs.empty());
    EXPECT_EQ(c.keybindings.global.save, BindingList{"f12"});
    save_config(c);
    // The exact text shows that the save writes the changed `save` list and none of the lists that
    // were filled in at loading.
    EXPECT_EQ(read_config(),
              "{\n  \"keybindings\": {\n    \"global\": {\n      \"save\": [\n        \"f12\"\n      ]\n    }\n  }\n}");
}

}  // namespace
}  // namespace configs
