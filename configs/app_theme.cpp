// The application theme document's record tables, its writer and the two
// built-in documents.
#include "configs/app_theme.h"

#include <cmath>

namespace configs {
namespace {

using json::FieldDesc;
using json::Presence;

// One colour key: its text member, or none for the list `formula_refs`.
struct ColorKey {
    std::string_view key;
    // A pointer to a member, so one table can serve both reading into and writing from whichever
    // `ThemeColors` is at hand.
    std::string ThemeColors::*text;
};

// The single source of the colour keys: the reader's field list and the writer both walk it, so a
// key added here is read and written alike. Its order is the order of writing and has to follow
// the struct's declaration. The size is spelled out: a surplus row fails to compile, but a missing
// one leaves an empty row at the end, with an empty key and a null member, which would be taken
// for a second `formula_refs`. Change the count together with the rows.
constexpr std::array<ColorKey, 38> kColorKeys = {{
    {"bg_app", &ThemeColors::bg_app},
    {"bg_panel", &ThemeColors::bg_panel},
    {"bg_tab", &ThemeColors::bg_tab},
    {"bg_tab_active", &ThemeColors::bg_tab_active},
    {"border_subtle", &ThemeColors::border_subtle},
    {"text_primary", &ThemeColors::text_primary},
    {"text_muted", &ThemeColors::text_muted},
    {"accent", &ThemeColors::accent},
    {"toolbar_bg", &ThemeColors::toolbar_bg},
    {"toolbar_text", &ThemeColors::toolbar_text},
    {"toolbar_border", &ThemeColors::toolbar_border},
    {"formula_bar_bg", &ThemeColors::formula_bar_bg},
    {"formula_bar_text", &ThemeColors::formula_bar_text},
    {"cell_bg", &ThemeColors::cell_bg},
    {"cell_text", &ThemeColors::cell_text},
    {"cell_alt_bg", &ThemeColors::cell_alt_bg},
    {"grid_line", &ThemeColors::grid_line},
    {"header_bg", &ThemeColors::header_bg},
    {"header_text", &ThemeColors::header_text},
    {"header_border", &ThemeColors::header_border},
    {"cursor_bg", &ThemeColors::cursor_bg},
    {"cursor_border", &ThemeColors::cursor_border},
    {"selection_bg", &ThemeColors::selection_bg},
    {"formula_keyword", &ThemeColors::formula_keyword},
    {"formula_operator", &ThemeColors::formula_operator},
    {"formula_literal", &ThemeColors::formula_literal},
    {"formula_ghost", &ThemeColors::formula_ghost},
    {"formula_refs", nullptr},
    {"autocomplete_bg", &ThemeColors::autocomplete_bg},
    {"autocomplete_border", &ThemeColors::autocomplete_border},
    {"autocomplete_sel_bg", &ThemeColors::autocomplete_sel_bg},
    {"autocomplete_text", &ThemeColors::autocomplete_text},
    {"autocomplete_hint", &ThemeColors::autocomplete_hint},
    {"editor_bg", &ThemeColors::editor_bg},
    {"editor_fg", &ThemeColors::editor_fg},
    {"console_request", &ThemeColors::console_request},
    {"console_response", &ThemeColors::console_response},
    {"console_error", &ThemeColors::console_error},
}};

// The one reader behind the 37 plain text keys. The two untyped pointers must be what
// `kColorFields` pairs it with: `record` a `ThemeColors`, `context` a row of `kColorKeys` whose
// `text` is not null, since a null member pointer must not be followed here. For the row "accent"
// it reads the next value into `accent`.
json::ParseResult<void> read_color_text(json::Source& in, void* record, const void* context) {
    const ColorKey& k = *static_cast<const ColorKey*>(context);
    return json::read_into(in, static_cast<ThemeColors*>(record)->*k.text);
}

// Built at compile time from the key table. Each descriptor keeps the address of its row, which is
// valid for the whole run because `kColorKeys` is a namespace-scope constant; a local copy of the
// table would not do.
constexpr auto kColorFields = [] {
    std::array<FieldDesc, kColorKeys.size()> out{};
    for (size_t i = 0; i < kColorKeys.size(); ++i) {
        // A null member marks `formula_refs`, a list and not a text, so it gets the typed field
        // descriptor in place of the shared text reader. Both kinds are required.
        out[i] = kColorKeys[i].text ? FieldDesc{kColorKeys[i].key, Presence::Required, &read_color_text, &kColorKeys[i]}
                                    : json::field<&ThemeColors::formula_refs>(kColorKeys[i].key, Presence::Required);
    }
    return out;
}();
constexpr json::RecordDesc kColorsRecord{"ThemeColors", kColorFields};

// A document may leave out each of these, and the member then stays none.
constexpr FieldDesc kTypographyFields[] = {
    json::field<&ThemeTypography::font_size>("font_size", Presence::Optional),
    json::field<&ThemeTypography::font_family>("font_family", Presence::Optional),
    json::field<&ThemeTypography::mono_font_family>("mono_font_family", Presence::Optional),
};
constexpr json::RecordDesc kTypographyRecord{"ThemeTypography", kTypographyFields};

// Only the name and the colours are marked as required. The built-in documents have neither
// "author" nor "typography", so both must stay omissible or those texts would no longer parse.
constexpr FieldDesc kDefinitionFields[] = {
    json::field<&ThemeDefinition::name>("name", Presence::Required),
    json::field<&ThemeDefinition::appearance>("appearance"),
    json::field<&ThemeDefinition::author>("author"),
    json::field<&ThemeDefinition::colors>("colors", Presence::Required),
    json::field<&ThemeDefinition::typography>("typography"),
};
constexpr json::RecordDesc kDefinitionRecord{"ThemeDefinition", kDefinitionFields};

// Read under the same rules as a theme file, so it has to give all 38 colour keys: a colour added
// to `kColorKeys` must be added to both built-in texts too.
constexpr std::string_view kDefaultDark = R"json({
  "name": "Default Dark",
  "appearance": "dark",
  "colors": {
    "bg_app": "#0d0d0d",
    "bg_panel": "#171717",
    "bg_tab": "#171717",
    "bg_tab_active": "#1f1f1f",
    "border_subtle": "#2e2e2e",
    "text_primary": "#e5e5e5",
    "text_muted": "#a0a0a0",
    "accent": "#4d9ef7",
    "toolbar_bg": "#171717",
    "toolbar_text": "#e5e5e5",
    "toolbar_border": "#2e2e2e",
    "formula_bar_bg": "#0d0d0d",
    "formula_bar_text": "#e5e5e5",
    "cell_bg": "#0d0d0d",
    "cell_text": "#e5e5e5",
    "cell_alt_bg": "#171717",
    "grid_line": "#2a2a2a",
    "header_bg": "#171717",
    "header_text": "#a0a0a0",
    "header_border": "#333333",
    "cursor_bg": "#4d9ef74d",
    "cursor_border": "#4d9ef7",
    "selection_bg": "#4d9ef755",
    "formula_keyword": "#c084fc",
    "formula_operator": "#67e8f9",
    "formula_literal": "#86efac",
    "formula_ghost": "#3d3d3d",
    "formula_refs": ["#22d3ee", "#86efac", "#fbbf24", "#f87171", "#c084fc", "#34d399"],
    "autocomplete_bg": "#171717",
    "autocomplete_border": "#2e2e2e",
    "autocomplete_sel_bg": "#4d9ef755",
    "autocomplete_text": "#e5e5e5",
    "autocomplete_hint": "#a0a0a0",
    "editor_bg": "#0d0d0d",
    "editor_fg": "#e5e5e5",
    "console_request": "#4d9ef7",
    "console_response": "#e5e5e5",
    "console_error": "#f87171"
  }
}
)json";

// The "plot" object gives chart colours that nothing reads: the document
// reader skips it like any unknown key.
constexpr std::string_view kDefaultLight = R"json({
  "name": "Default Light",
  "appearance": "light",
  "colors": {
    "bg_app": "#fafafa",
    "bg_panel": "#f1f1f1",
    "bg_tab": "#f1f1f1",
    "bg_tab_active": "#ffffff",
    "border_subtle": "#d0d0d0",
    "text_primary": "#000000",
    "text_muted": "#595959",
    "accent": "#1f6db5",
    "toolbar_bg": "#f1f1f1",
    "toolbar_text": "#000000",
    "toolbar_border": "#d0d0d0",
    "formula_bar_bg": "#ffffff",
    "formula_bar_text": "#000000",
    "cell_bg": "#ffffff",
    "cell_text": "#000000",
    "cell_alt_bg": "#f3f3f3",
    "grid_line": "#d0d0d0",
    "header_bg": "#ededed",
    "header_text": "#595959",
    "header_border": "#c8c8c8",
    "cursor_bg": "#1f6db540",
    "cursor_border": "#1f6db5",
    "selection_bg": "#9ec9ff66",
    "formula_keyword": "#1f6db5",
    "formula_operator": "#595959",
    "formula_literal": "#217346",
    "formula_ghost": "#b0b0b0",
    "formula_refs": ["#1f6db5", "#217346", "#c55a11", "#c00000", "#7030a0", "#007070"],
    "autocomplete_bg": "#ffffff",
    "autocomplete_border": "#d0d0d0",
    "autocomplete_sel_bg": "#9ec9ff66",
    "autocomplete_text": "#000000",
    "autocomplete_hint": "#595959",
    "editor_bg": "#ffffff",
    "editor_fg": "#000000",
    "console_request": "#1f6db5",
    "console_response": "#000000",
    "console_error": "#c00000"
  },
  "plot": {
    "background": "#ffffff",
    "text": "#1a1a1a",
    "axis": "#1a1a1a",
    "grid": "#e8e8e8",
    "series": ["#0072b2", "#d55e00", "#009e73", "#cc79a7", "#e69f00", "#56b4e9", "#f0e442", "#000000"]
  }
}
)json";

}  // namespace

// These overloads tie each struct to its record table. The pointer only selects the overload and
// is never read, so a null one will do. The returned references are to constants that live as long
// as the program.
const json::RecordDesc& json_record(const ThemeColors*) { return kColorsRecord; }
const json::RecordDesc& json_record(const ThemeTypography*) { return kTypographyRecord; }
const json::RecordDesc& json_record(const ThemeDefinition*) { return kDefinitionRecord; }

json::Value ThemeColors::serialize() const {
    json::Object o;
    o.reserve(kColorKeys.size());
    // Entries are inserted in table order, which gives the written order. A text is copied as it
    // stands, so an empty one is written as an empty string and not left out.
    for (const ColorKey& k : kColorKeys) {
        if (k.text) {
            o.insert_or_assign(std::string(k.key), this->*k.text);
            continue;
        }
        // Reached only for the row without a text member. An empty list is still written, as an
        // empty array, because the key is required on reading.
        json::Array refs;
        refs.reserve(formula_refs.size());
        for (const std::string& r : formula_refs) refs.emplace_back(r);
        o.insert_or_assign(std::string(k.key), std::move(refs));
    }
    return o;
}

json::Value ThemeTypography::serialize() const {
    // A size that is not finite has no JSON form; it comes back as none.
    return json::Object{
        {"font_size", font_size ? float_or_null(*font_size) : json::Value()},
        {"font_family", text_or_null(font_family)},
        {"mono_font_family", text_or_null(mono_font_family)},
    };
}

// The record tables above drive the reading, including the nested colours and typography, so a new
// key needs a table row and no code here.
platform::Result<ThemeDefinition, json::ParseError> ThemeDefinition::deserialize(std::string_view text) {
    return json::from_text<ThemeDefinition>(text);
}

// Uses the same record tables as the text form, so the two accept the same keys and differ in
// their error type.
platform::Result<ThemeDefinition> ThemeDefinition::from_json_value(const json::Value& v) {
    return json::from_value<ThemeDefinition>(v);
}

json::Value ThemeDefinition::serialize() const {
    json::Object o;
    // One slot for each of the five keys written below.
    o.reserve(5);
    o.insert_or_assign("name", name);
    // This helper adds the entry to the object itself, so its place between the name and the
    // author decides where the appearance stands in the output.
    write_appearance_entry(o, appearance);
    o.insert_or_assign("author", text_or_null(author));
    o.insert_or_assign("colors", colors.serialize());
    o.insert_or_assign("typography", typography.serialize());
    return o;
}

// The id is compared exactly, case included, and is not the document's "name": "default-dark"
// finds the text named "Default Dark", while the name itself finds nothing. The view is of a
// constant and stays valid for the whole run; the caller still has to parse it.
std::optional<std::string_view> builtin_app_theme_text(std::string_view id) {
    if (id == "default-dark") return kDefaultDark;
    if (id == "default-light") return kDefaultLight;
    return std::nullopt;
}

}  // namespace configs
