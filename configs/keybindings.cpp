// The base tables, the Windows preset and the JSON form of the tables.
#include "configs/keybindings.h"

#include <array>

#include "platform/json/record.h"

namespace configs {
namespace {

// Holds one row per command with its stored name, member, required flag and base list, and derives
// the rest from these rows. base_table turns them into default tables, table_json writes a table
// by walking them, and binding_record_fields turns them into the records that the JSON reader
// follows. Reading starts from the json_initial value, so a field left out keeps its base list.
// Presets are the defaults with a few lists replaced. Adding a command means adding a member and a
// row here and raising the array's size; reading and writing then follow.
const std::array<BindingField<GlobalKeybindings>, 16> kGlobalFields = {{
    {"save", &GlobalKeybindings::save, true, {"cmd+s", "ctrl+s"}},
    {"save_as", &GlobalKeybindings::save_as, true, {"cmd+shift+s", "ctrl+shift+s"}},
    {"undo", &GlobalKeybindings::undo, true, {"cmd+z", "ctrl+z"}},
    {"redo", &GlobalKeybindings::redo, true, {"cmd+shift+z", "ctrl+shift+z", "cmd+y", "ctrl+y"}},
    {"copy", &GlobalKeybindings::copy, true, {"cmd+c", "ctrl+c"}},
    {"cut", &GlobalKeybindings::cut, true, {"cmd+x", "ctrl+x"}},
    {"paste", &GlobalKeybindings::paste, true, {"cmd+v", "ctrl+v"}},
    {"new_tab", &GlobalKeybindings::new_tab, true, {"cmd+n", "ctrl+n"}},
    {"close_tab", &GlobalKeybindings::close_tab, true, {"cmd+w", "ctrl+w", "ctrl+f4"}},
    {"next_tab", &GlobalKeybindings::next_tab, true, {"ctrl+page_down"}},
    {"prev_tab", &GlobalKeybindings::prev_tab, true, {"ctrl+page_up"}},
    {"toggle_file_tree", &GlobalKeybindings::toggle_file_tree, true, {"cmd+\\", "ctrl+\\", "cmd+t", "ctrl+t"}},
    {"open", &GlobalKeybindings::open, false, {"cmd+o", "ctrl+o"}},
    {"new", &GlobalKeybindings::new_, false, {"cmd+shift+n", "ctrl+shift+n"}},
    {"next_pane", &GlobalKeybindings::next_pane, false, {"ctrl+alt+right"}},
    {"prev_pane", &GlobalKeybindings::prev_pane, false, {"ctrl+alt+left"}},
}};

// The size must equal the number of rows: a larger one still compiles, but fills the rest with
// null member pointers that base_table would then apply. An empty base list, as for insert_row,
// means a command without a default binding; as the row is also required, a stored table must
// still hold the key. Bindings are not unique: "f4" stands under both repeat_last_action and
// cycle_ref_abs, and "ctrl+plus" under both insert_cells and font_size_up_sheet, so a binding
// alone does not identify one command.
const std::array<BindingField<TableKeybindings>, 74> kTableFields = {{
    {"select_all", &TableKeybindings::select_all, true, {"cmd+a", "ctrl+a"}},
    {"delete_cell", &TableKeybindings::delete_cell, true, {"backspace", "delete"}},
    {"insert_row", &TableKeybindings::insert_row, true, {}},
    {"delete_row", &TableKeybindings::delete_row, true, {}},
    {"insert_col", &TableKeybindings::insert_col, true, {}},
    {"delete_col", &TableKeybindings::delete_col, true, {}},
    {"fill_down", &TableKeybindings::fill_down, false, {"cmd+d", "ctrl+d"}},
    {"fill_right", &TableKeybindings::fill_right, false, {"cmd+r", "ctrl+r"}},
    {"fill_selection", &TableKeybindings::fill_selection, false, {"cmd+enter", "ctrl+enter"}},
    {"select_row", &TableKeybindings::select_row, false, {"shift+space"}},
    {"select_col", &TableKeybindings::select_col, false, {"ctrl+shift+space"}},
    {"insert_cells", &TableKeybindings::insert_cells, false, {"cmd+plus", "ctrl+plus"}},
    {"delete_cells", &TableKeybindings::delete_cells, false, {"cmd+-", "ctrl+-"}},
    {"insert_date", &TableKeybindings::insert_date, false, {"cmd+;", "ctrl+;"}},
    {"copy_above", &TableKeybindings::copy_above, false, {"cmd+'", "ctrl+'"}},
    {"repeat_last_action", &TableKeybindings::repeat_last_action, false, {"f4"}},
    {"cycle_ref_abs", &TableKeybindings::cycle_ref_abs, false, {"f4"}},
    {"begin_edit", &TableKeybindings::begin_edit, false, {"f2"}},
    {"scroll_to_active", &TableKeybindings::scroll_to_active, false, {"ctrl+backspace"}},
    {"insert_time", &TableKeybindings::insert_time, false, {"cmd+:", "ctrl+:"}},
    {"toggle_formula_view", &TableKeybindings::toggle_formula_view, false, {"ctrl+`"}},
    {"find", &TableKeybindings::find, false, {"cmd+f", "ctrl+f"}},
    {"find_replace", &TableKeybindings::find_replace, false, {"ctrl+h"}},
    {"goto", &TableKeybindings::goto_, false, {"ctrl+g", "f5"}},
    {"extend_selection_mode", &TableKeybindings::extend_selection_mode, false, {"f8"}},
    {"add_to_selection_mode", &TableKeybindings::add_to_selection_mode, false, {"shift+f8"}},
    {"goto_row_start", &TableKeybindings::goto_row_start, false, {"home"}},
    {"goto_sheet_start", &TableKeybindings::goto_sheet_start, false, {"ctrl+home"}},
    {"goto_sheet_end", &TableKeybindings::goto_sheet_end, false, {"ctrl+end"}},
    {"jump_right", &TableKeybindings::jump_right, false, {"ctrl+right"}},
    {"jump_left", &TableKeybindings::jump_left, false, {"ctrl+left"}},
    {"jump_up", &TableKeybindings::jump_up, false, {"ctrl+up"}},
    {"jump_down", &TableKeybindings::jump_down, false, {"ctrl+down"}},
    {"page_right", &TableKeybindings::page_right, false, {"alt+pagedown"}},
    {"page_left", &TableKeybindings::page_left, false, {"alt+pageup"}},
    {"select_to_sheet_start", &TableKeybindings::select_to_sheet_start, false, {"ctrl+shift+home"}},
    {"select_to_sheet_end", &TableKeybindings::select_to_sheet_end, false, {"ctrl+shift+end"}},
    {"select_jump_right", &TableKeybindings::select_jump_right, false, {"ctrl+shift+right"}},
    {"select_jump_left", &TableKeybindings::select_jump_left, false, {"ctrl+shift+left"}},
    {"select_jump_up", &TableKeybindings::select_jump_up, false, {"ctrl+shift+up"}},
    {"select_jump_down", &TableKeybindings::select_jump_down, false, {"ctrl+shift+down"}},
    {"select_page_down", &TableKeybindings::select_page_down, false, {"shift+pagedown"}},
    {"select_page_up", &TableKeybindings::select_page_up, false, {"shift+pageup"}},
    {"edit_newline", &TableKeybindings::edit_newline, false, {"ctrl+alt+enter"}},
    {"auto_sum", &TableKeybindings::auto_sum, false, {"ctrl+shift+t"}},
    {"paste_special", &TableKeybindings::paste_special, false, {"ctrl+alt+v"}},
    {"insert_function", &TableKeybindings::insert_function, false, {"shift+f3"}},
    {"recalculate", &TableKeybindings::recalculate, false, {"f9"}},
    {"recalculate_sheet", &TableKeybindings::recalculate_sheet, false, {"shift+f9"}},
    {"bold", &TableKeybindings::bold, false, {"cmd+b", "ctrl+b"}},
    {"italic", &TableKeybindings::italic, false, {"cmd+i", "ctrl+i"}},
    {"underline", &TableKeybindings::underline, false, {"cmd+u", "ctrl+u"}},
    {"strikethrough", &TableKeybindings::strikethrough, false, {"ctrl+shift+x"}},
    {"format_cells", &TableKeybindings::format_cells, false, {"ctrl+1"}},
    {"format_currency", &TableKeybindings::format_currency, false, {"ctrl+$"}},
    {"format_percent", &TableKeybindings::format_percent, false, {"ctrl+%"}},
    {"format_date", &TableKeybindings::format_date, false, {"ctrl+#"}},
    {"format_time", &TableKeybindings::format_time, false, {"ctrl+@"}},
    {"format_number", &TableKeybindings::format_number, false, {"ctrl+!"}},
    {"format_scientific", &TableKeybindings::format_scientific, false, {"ctrl+^"}},
    {"format_general", &TableKeybindings::format_general, false, {"ctrl+~"}},
    {"border_outline", &TableKeybindings::border_outline, false, {"ctrl+alt+0"}},
    {"border_remove", &TableKeybindings::border_remove, false, {"ctrl+alt+-"}},
    {"font_size_up", &TableKeybindings::font_size_up, false, {"ctrl+>"}},
    {"font_size_down", &TableKeybindings::font_size_down, false, {"ctrl+<"}},
    {"font_size_up_sheet", &TableKeybindings::font_size_up_sheet, false, {"cmd+=", "ctrl+=", "cmd+plus", "ctrl+plus"}},
    {"font_size_down_sheet", &TableKeybindings::font_size_down_sheet, false, {"cmd+-", "ctrl+-"}},
    {"align_left", &TableKeybindings::align_left, false, {"ctrl+l"}},
    {"align_center", &TableKeybindings::align_center, false, {"ctrl+e"}},
    {"align_right", &TableKeybindings::align_right, false, {"ctrl+shift+r"}},
    {"hide_rows", &TableKeybindings::hide_rows, false, {"ctrl+9"}},
    {"unhide_rows", &TableKeybindings::unhide_rows, false, {"ctrl+("}},
    {"hide_cols", &TableKeybindings::hide_cols, false, {"ctrl+0"}},
    {"unhide_cols", &TableKeybindings::unhide_cols, false, {"ctrl+)"}},
}};

// Indexed by the enum's value, so the order must follow KeybindingPreset: Macos is 0 and gives
// "macos", Windows is 1 and gives "windows". The same array serves as the list of variants for
// reading.
constexpr std::array<std::string_view, 2> kPresetNames = {"macos", "windows"};

template <class Table, size_t N>
Table base_table(const std::array<BindingField<Table>, N>& fields) {
    Table table;
    // The range constructor makes a std::string of every literal, so the table owns its lists and
    // can be edited without touching the rows. For example, next_tab gets one string,
    // "ctrl+page_down", and insert_row gets an empty list.
    for (const auto& f : fields) table.*f.member = BindingList(f.base.begin(), f.base.end());
    return table;
}

template <class Table, size_t N>
json::Value table_json(const Table& table, const std::array<BindingField<Table>, N>& fields) {
    json::Object o;
    o.reserve(N);
    // Every row is written, even one whose list is empty: insert_row without bindings becomes
    // "insert_row": []. Leaving empty lists out would drop required keys, and the written table
    // could not be read back.
    for (const auto& f : fields) {
        json::Array list;
        for (const std::string& b : table.*f.member) list.emplace_back(b);
        o.insert_or_assign(std::string(f.name), std::move(list));
    }
    return o;
}

// A table's record: every field a list of bindings; a required field must
// be given, the others keep their base list (the table starts as the base).
template <class Table>
json::ParseResult<void> read_binding_list(json::Source& in, void* table, const void* context) {
    // The context is the row's address stored by binding_record_fields. The casts from void* are
    // unchecked and hold only because that function pairs the row and this reader with the same
    // Table type.
    const auto& f = *static_cast<const BindingField<Table>*>(context);
    // The row's member pointer picks the list inside the table being built, so one function serves
    // all the commands of a table.
    return json::read_into(in, static_cast<Table*>(table)->*f.member);
}

// Turns the rows into reader descriptions, one for one. Each result keeps a pointer into `fields`,
// so the array passed in must outlive the record; the two namespace-scope tables do, a temporary
// would not.
template <class Table, size_t N>
std::array<json::FieldDesc, N> binding_record_fields(const std::array<BindingField<Table>, N>& fields) {
    std::array<json::FieldDesc, N> out;
    // For the global table, index 0 ("save") becomes Required and index 12 ("open") becomes
    // Defaulted.
    for (size_t i = 0; i < N; ++i)
        out[i] = {fields[i].name, fields[i].required ? json::Presence::Required : json::Presence::Defaulted,
                  &read_binding_list<Table>, &fields[i]};
    return out;
}

// "report" and "editor": records without fields, checked for shape only.
constexpr json::RecordDesc kReportRecord{"ReportKeybindings", {}};
// Kept apart from the report record although both are empty, so that each carries its own name.
constexpr json::RecordDesc kEditorRecord{"EditorKeybindings", {}};

// The target pointer is ignored because Keybindings has no member for these tables; the context
// says which empty record to check against.
json::ParseResult<void> read_empty_table(json::Source& in, void*, const void* context) {
    // The null target is acceptable since the record has no fields, and so no field reader that
    // would write through it.
    return json::read_record(in, *static_cast<const json::RecordDesc*>(context), nullptr);
}

// The last two entries are spelled out because json::field needs a member to bind to, and "report"
// and "editor" have none.
constexpr json::FieldDesc kKeybindingsFields[] = {
    json::field<&Keybindings::global>("global"),
    json::field<&Keybindings::table>("table"),
    {"report", json::Presence::Defaulted, &read_empty_table, &kReportRecord},
    {"editor", json::Presence::Defaulted, &read_empty_table, &kEditorRecord},
};
constexpr json::RecordDesc kKeybindingsRecord{"Keybindings", kKeybindingsFields};

}  // namespace

// The index is not checked, so `preset` must be one of the two enumerators.
std::string_view preset_name(KeybindingPreset preset) { return kPresetNames[static_cast<size_t>(preset)]; }

std::span<const std::string_view> json_variants(const KeybindingPreset*) { return kPresetNames; }

platform::Result<KeybindingPreset> read_preset(const json::Value& v) { return json::from_value<KeybindingPreset>(v); }

const json::RecordDesc& json_record(const GlobalKeybindings*) {
    // Must be static and come before `record`, which refers to these descriptions; a plain local
    // would be gone when the returned reference is used. Both are built once, on the first call.
    static const auto fields = binding_record_fields(kGlobalFields);
    static const json::RecordDesc record{"GlobalKeybindings", fields};
    return record;
}

const json::RecordDesc& json_record(const TableKeybindings*) {
    // Same scheme and same order of statics as for the global table; here the first six fields
    // come out as Required.
    static const auto fields = binding_record_fields(kTableFields);
    static const json::RecordDesc record{"TableKeybindings", fields};
    return record;
}

const json::RecordDesc& json_record(const Keybindings*) { return kKeybindingsRecord; }

// Supplies the starting value that Defaulted fields fall back on: a stored global table without
// "open" keeps "cmd+o" and "ctrl+o". Starting from an empty struct instead would leave that
// command without bindings.
GlobalKeybindings json_initial(const GlobalKeybindings*) { return GlobalKeybindings::defaults(); }
TableKeybindings json_initial(const TableKeybindings*) { return TableKeybindings::defaults(); }
// Covers a whole table being absent: if only "global" is stored, the sheet table is still the full
// base table.
Keybindings json_initial(const Keybindings*) { return {GlobalKeybindings::defaults(), TableKeybindings::defaults()}; }

// These spans view the namespace-scope arrays, so they stay valid while the program runs and copy
// nothing.
std::span<const BindingField<GlobalKeybindings>> global_binding_fields() { return kGlobalFields; }
std::span<const BindingField<TableKeybindings>> table_binding_fields() { return kTableFields; }

// Builds a fresh table on every call, which the caller may change freely.
GlobalKeybindings GlobalKeybindings::defaults() { return base_table(kGlobalFields); }
TableKeybindings TableKeybindings::defaults() { return base_table(kTableFields); }

json::Value GlobalKeybindings::to_json() const { return table_json(*this, kGlobalFields); }
json::Value TableKeybindings::to_json() const { return table_json(*this, kTableFields); }

// Fails when one of the required commands is absent, so a partial table has to hold at least those
// twelve keys.
platform::Result<GlobalKeybindings> GlobalKeybindings::deserialize(const json::Value& v) {
    return json::from_value<GlobalKeybindings>(v);
}

platform::Result<TableKeybindings> TableKeybindings::deserialize(const json::Value& v) {
    return json::from_value<TableKeybindings>(v);
}

Keybindings Keybindings::for_preset(KeybindingPreset preset) {
    Keybindings k{GlobalKeybindings::defaults(), TableKeybindings::defaults()};
    // Macos needs no branch, as the base tables already are that preset.
    if (preset == KeybindingPreset::Windows) {
        // Each assignment replaces the whole list and adds nothing to it: select_col ends up with
        // "ctrl+space" alone, and the base "ctrl+shift+space" no longer selects a column. The
        // global table stays as it is.
        k.table.select_col = {"ctrl+space"};
        k.table.edit_newline = {"alt+enter"};
        k.table.auto_sum = {"alt+equal"};
        k.table.strikethrough = {"ctrl+5"};
    }
    return k;
}

json::Value Keybindings::to_json() const {
    // The two tables without fields have no members to write from, so they always go out as empty
    // objects, which read_empty_table accepts again.
    return json::Object{
        {"global", global.to_json()},
        {"table", table.to_json()},
        {"report", json::Object{}},
        {"editor", json::Object{}},
    };
}

platform::Result<Keybindings> Keybindings::deserialize(const json::Value& v) {
    // Tables the value leaves out are the base tables, not a preset's.
    return json::from_value<Keybindings>(v);
}

}  // namespace configs
