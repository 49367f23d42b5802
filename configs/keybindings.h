// The configurable key-binding tables: for every command of the global
// table (16 commands) and of the sheet table (74 commands) an ordered list
// of binding strings ("cmd+shift+s"), the two presets they start from, and
// their JSON form under the settings key `keybindings`.
//
// The bindings the UI layer's keymap dispatches to named actions are a
// separate, fixed set; these tables serve the key handling of the grid, the
// formula bar and the tabs, and the labels in menus (binding.h).
#pragma once

#include <array>
#include <initializer_list>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/result.h"
#include "platform/json/record.h"
#include "platform/json/value.h"

namespace configs {

// The alternatives of one command; any of them triggers it and the first
// is the one menus show. Strings are kept exactly as written.
using BindingList = std::vector<std::string>;

// Stored "macos" and "windows".
enum class KeybindingPreset : uint8_t { Macos = 0, Windows = 1 };

std::string_view preset_name(KeybindingPreset preset);
platform::Result<KeybindingPreset> read_preset(const json::Value& v);

// Application-wide commands. Field order is the order of the file and of
// the positional form; the first twelve must be present in a stored table.
struct GlobalKeybindings {
    BindingList save, save_as, undo, redo, copy, cut, paste, new_tab, close_tab, next_tab, prev_tab,
        toggle_file_tree;
    BindingList open;
    BindingList new_;  // stored "new"
    BindingList next_pane, prev_pane;

    // The base table (the same in both presets).
    static GlobalKeybindings defaults();
    json::Value to_json() const;
    static platform::Result<GlobalKeybindings> deserialize(const json::Value& v);

    friend bool operator==(const GlobalKeybindings&, const GlobalKeybindings&) = default;
};

// Commands of the sheet grid; the first six must be present in a stored
// table.
struct TableKeybindings {
    BindingList select_all, delete_cell, insert_row, delete_row, insert_col, delete_col;
    BindingList fill_down, fill_right, fill_selection, select_row, select_col, insert_cells, delete_cells,
        insert_date, copy_above, repeat_last_action, cycle_ref_abs, begin_edit, scroll_to_active, insert_time,
        toggle_formula_view, find, find_replace;
    BindingList goto_;  // stored "goto"
    BindingList extend_selection_mode, add_to_selection_mode, goto_row_start, goto_sheet_start, goto_sheet_end,
        jump_right, jump_left, jump_up, jump_down, page_right, page_left, select_to_sheet_start,
        select_to_sheet_end, select_jump_right, select_jump_left, select_jump_up, select_jump_down,
        select_page_down, select_page_up;
    BindingList edit_newline, auto_sum, paste_special, insert_function, recalculate, recalculate_sheet, bold,
        italic, underline, strikethrough, format_cells, format_currency, format_percent, format_date,
        format_time, format_number, format_scientific, format_general, border_outline, border_remove,
        font_size_up, font_size_down, font_size_up_sheet, font_size_down_sheet, align_left, align_center,
        align_right, hide_rows, unhide_rows, hide_cols, unhide_cols;

    // The base table: the "macos" preset's lists.
    static TableKeybindings defaults();
    json::Value to_json() const;
    static platform::Result<TableKeybindings> deserialize(const json::Value& v);

    friend bool operator==(const TableKeybindings&, const TableKeybindings&) = default;
};

// One field of a table: its stored name, its member, whether a stored table
// must hold it, and its base list (also its value when a stored table
// leaves it out).
template <class Table>
struct BindingField {
    std::string_view name;
    BindingList Table::*member;
    bool required;
    std::initializer_list<const char*> base;
};

std::span<const BindingField<GlobalKeybindings>> global_binding_fields();
std::span<const BindingField<TableKeybindings>> table_binding_fields();

// The record under `keybindings`. The file's "report" and "editor" tables
// have no fields: they are checked for shape when read and written empty.
struct Keybindings {
    GlobalKeybindings global;
    TableKeybindings table;

    // The base tables, with four sheet lists replaced for Windows.
    static Keybindings for_preset(KeybindingPreset preset);
    json::Value to_json() const;
    static platform::Result<Keybindings> deserialize(const json::Value& v);

    friend bool operator==(const Keybindings&, const Keybindings&) = default;
};

// Reading the tables: a table starts as its base; `Keybindings` starts with
// both base tables (not a preset's).
std::span<const std::string_view> json_variants(const KeybindingPreset*);
const json::RecordDesc& json_record(const GlobalKeybindings*);
const json::RecordDesc& json_record(const TableKeybindings*);
const json::RecordDesc& json_record(const Keybindings*);
GlobalKeybindings json_initial(const GlobalKeybindings*);
TableKeybindings json_initial(const TableKeybindings*);
Keybindings json_initial(const Keybindings*);

}  // namespace configs
