/*
 * Turns the metadata records of a sheet into JSON text appended to a string the caller owns. Entry
 * functions write a key and hand the string it returns to a value writer, which goes down through
 * the array, four-number and tagged helpers to the append functions of the record writer. The text
 * grows strictly from left to right, so the order of calls is the order of keys, and a nested
 * object has to be closed before its parent goes on. No state is kept between calls apart from
 * constant name tables.
 */
#include "projectdef/records/entries.h"

#include <cmath>
#include <variant>

namespace projectdef::records {

namespace {

// Stands in for a column width that is NaN or infinite.
constexpr float kEntriesDefaultColumnWidth = 80.0f;

// JSON has no form for NaN or infinity, so the value goes through finite_or before it is appended.
// Callers that need a fallback other than zero call finite_or themselves, as the column widths do.
void write_f32(std::string& out, float v) { append_f32(out, finite_or(v)); }
void write_f64(std::string& out, double v) { append_f64(out, finite_or(v)); }

// Writes a list in its own order, with the comma placed before each item but the first: 3 and 7
// give "[3,7]", an empty list gives "[]". write_one must append exactly one JSON value, since
// nothing here checks what it wrote.
template <class T, class WriteOne>
void write_array(std::string& out, const std::vector<T>& items, WriteOne&& write_one) {
    out += '[';
    bool first = true;
    for (const T& item : items) {
        if (!first) out += ',';
        first = false;
        write_one(out, item);
    }
    out += ']';
}

// "[a,b,c,d]".
template <class T, class WriteOne>
void write_four(std::string& out, T a, T b, T c, T d, WriteOne write_one) {
    out += '[';
    write_one(out, a);
    out += ',';
    write_one(out, b);
    out += ',';
    write_one(out, c);
    out += ',';
    write_one(out, d);
    out += ']';
}

void write_texts(std::string& out, const std::vector<std::string>& texts) {
    write_array(out, texts, [](std::string& o, const std::string& s) { append_text(o, s); });
}

void write_indexes(std::string& out, const std::vector<std::uint64_t>& list) {
    write_array(out, list, [](std::string& o, std::uint64_t v) { append_u64(o, v); });
}

// key() returns the string the value belongs in, so the value must be appended straight after it,
// before the next key is asked for. The two helpers below work the same way.
void u64_entry(ObjectWriter& w, std::string_view key, std::uint64_t v) { append_u64(w.key(key), v); }
void bool_entry(ObjectWriter& w, std::string_view key, bool v) { append_bool(w.key(key), v); }
void text_entry(ObjectWriter& w, std::string_view key, std::string_view v) { append_text(w.key(key), v); }

// The style keys from "bold" to "locked".
void write_style_head(ObjectWriter& w, const StyleFields& s) {
    bool_entry(w, "bold", s.bold);
    bool_entry(w, "italic", s.italic);
    bool_entry(w, "underline", s.underline);
    // Written just when set, unlike the three flags above, which are written as false too. A style
    // without it has no such key at all.
    if (s.strikethrough) bool_entry(w, "strikethrough", true);
    write_f32(w.key("font_size"), s.font_size);
    // The optional members here and in the tail leave out the key when absent, where the solid
    // rule effect writes null for an absent colour.
    if (s.font_color) write_color(w.key("font_color"), *s.font_color);
    if (s.font_family) text_entry(w, "font_family", *s.font_family);
    if (s.fill_color) write_color(w.key("fill_color"), *s.fill_color);
    text_entry(w, "align", s.align);
    text_entry(w, "vertical_align", s.vertical_align);
    bool_entry(w, "wrap_text", s.wrap_text);
    bool_entry(w, "shrink_to_fit", s.shrink_to_fit);
    bool_entry(w, "locked", s.locked);
}

// From "number_format" to "border_right".
void write_style_tail(ObjectWriter& w, const StyleFields& s) {
    if (s.number_format) text_entry(w, "number_format", *s.number_format);
    text_entry(w, "border_top", s.border_top);
    text_entry(w, "border_bottom", s.border_bottom);
    text_entry(w, "border_left", s.border_left);
    text_entry(w, "border_right", s.border_right);
}

// The style keys are split into head and tail because a cell's comment has its place between
// "locked" and "number_format". Joining the two halves would move that key and change the wire
// form.
void write_cell_style(std::string& out, const CellStyleRecord& r) {
    ObjectWriter w(out);
    u64_entry(w, "row", r.row);
    u64_entry(w, "col", r.col);
    write_style_head(w, r);
    if (r.comment) text_entry(w, "comment", *r.comment);
    write_style_tail(w, r);
    // An all-zero border colour is left out here, while a row or column style writes it whatever
    // its value.
    if (!color_is_zero(r.border_color)) write_color(w.key("border_color"), r.border_color);
    w.close();
}

// Takes the same head and tail as a cell style, with one index in place of row and column. The
// record's comment has no key here, so the tail follows the head directly.
void write_axis_style(std::string& out, const AxisStyleRecord& r) {
    ObjectWriter w(out);
    u64_entry(w, "index", r.index);
    write_style_head(w, r);
    write_style_tail(w, r);
    write_color(w.key("border_color"), r.border_color);
    w.close();
}

// {"Name": then the payload the caller writes, then "}".
void open_tagged(std::string& out, std::string_view name) {
    // Leaves the object open: the caller appends one value and then the closing brace. Percent
    // with 50 becomes {"Percent":50} in this way.
    out += '{';
    append_text(out, name);
    out += ':';
}

void write_rule(std::string& out, const ConditionalRule& r) {
    ObjectWriter w(out);
    u64_entry(w, "id", r.id);
    write_range(w.key("range"), r.range);
    write_condition(w.key("condition"), r.condition);
    write_rule_effect(w.key("effect"), r.effect);
    bool_entry(w, "stop_if_true", r.stop_if_true);
    bool_entry(w, "enabled", r.enabled);
    w.close();
}

void write_validation(std::string& out, const DataValidationRecord& r) {
    ObjectWriter w(out);
    // An id of 0 counts as no id and leaves the key out; a conditional rule, by contrast, writes
    // its id even when it is 0.
    if (r.id != 0) u64_entry(w, "id", r.id);
    write_range(w.key("range"), r.range);
    text_entry(w, "kind", r.kind);
    // The member's trailing underscore is there because operator is a C++ keyword; the key is
    // written without it.
    if (r.operator_) text_entry(w, "operator", *r.operator_);
    if (r.formula1) text_entry(w, "formula1", *r.formula1);
    if (r.formula2) text_entry(w, "formula2", *r.formula2);
    bool_entry(w, "allow_blank", r.allow_blank);
    // Present just when true, whereas allow_blank above is written for both values.
    if (r.hide_dropdown) bool_entry(w, "hide_dropdown", true);
    if (r.error_style) text_entry(w, "error_style", *r.error_style);
    w.close();
}

}  // namespace

// ---------------------------------------------------------------------------
// Names

const char* aggregation_name(Aggregation a) {
    switch (a) {
        case Aggregation::Sum: return "sum";
        case Aggregation::Count: return "count";
        case Aggregation::CountDistinct: return "count_distinct";
        case Aggregation::Average: return "average";
        case Aggregation::Min: return "min";
        case Aggregation::Max: return "max";
        case Aggregation::StdDev: return "std_dev";
    }
    // Reached for a value that matches no enumerator, such as one cast from a number; it is then
    // named like Sum.
    return "sum";
}

const char* condition_name(Condition::Kind kind) {
    // Indexed by the enumerator's number, so the names must stand in the declaration order of
    // Condition::Kind: 0 gives "GreaterThan", 17 "TopN", 22 "Unique". A kind added or moved in the
    // enum needs the same change here. These texts are also the tags write_condition puts on the
    // wire.
    static constexpr const char* kConditionNames[] = {
        "GreaterThan", "GreaterOrEqual", "LessThan", "LessOrEqual", "EqualToNumber", "NotEqualToNumber",
        "Between", "NotBetween", "TextEquals", "TextNotEquals", "TextContains", "TextNotContains",
        "TextStartsWith", "TextEndsWith", "IsBlank", "IsNotBlank", "IsError", "TopN", "BottomN",
        "AboveAverage", "BelowAverage", "Duplicate", "Unique",
    };
    return kConditionNames[static_cast<int>(kind)];
}

const char* icon_set_name(IconSetKind kind) {
    // Indexed by number like the condition names, so the order must follow IconSetKind.
    static constexpr const char* kNames[] = {"ThreeArrows", "ThreeTrafficLights", "FiveRating"};
    return kNames[static_cast<int>(kind)];
}

// Alpha counts as well: opaque black (0, 0, 0, 1) is not zero and gets written, while (0, 0, 0, 0)
// is.
bool color_is_zero(const RgbaColor& c) { return c.r == 0.0f && c.g == 0.0f && c.b == 0.0f && c.a == 0.0f; }

// ---------------------------------------------------------------------------
// Values

void write_color(std::string& out, const RgbaColor& c) { write_four(out, c.r, c.g, c.b, c.a, &write_f32); }
void write_color(std::string& out, const RuleColor& c) { write_four(out, c.r, c.g, c.b, c.a, &write_f32); }

// The start corner comes first, row before column: rows 2 to 5 of columns 0 to 3 give [2,0,5,3].
void write_range(std::string& out, const CellRange& r) { write_four(out, r.row0, r.col0, r.row1, r.col1, &append_u64); }

// A bound without an amount is a bare string, one with an amount is an object with a single key:
// "Min", but {"Percentile":50}.
void write_scale_bound(std::string& out, const ScaleStop& s) {
    switch (s.kind) {
        // Min and Max return at once, because the brace after the switch closes just what
        // open_tagged opened.
        case ScaleStop::Min: out += "\"Min\""; return;
        case ScaleStop::Max: out += "\"Max\""; return;
        case ScaleStop::Percentile: open_tagged(out, "Percentile"); append_u64(out, s.amount); break;
        case ScaleStop::Percent: open_tagged(out, "Percent"); append_u64(out, s.amount); break;
        // Number is the one bound that carries a double, and a value that is not finite is
        // replaced; the two above are whole numbers.
        case ScaleStop::Number: open_tagged(out, "Number"); write_f64(out, s.number); break;
    }
    out += '}';
}

// The shape of the value depends on the kind: a number or text under the kind's name, an object
// for two operands, or the bare name when there is none. The top 10 items give
// {"TopN":{"n":10,"percent":false}}, a blank test gives "IsBlank". Each case that opens a tag has
// to leave by break, so that the brace at the end is written.
void write_condition(std::string& out, const Condition& c) {
    const char* name = condition_name(c.kind);
    switch (c.kind) {
        case Condition::GreaterThan:
        case Condition::GreaterOrEqual:
        case Condition::LessThan:
        case Condition::LessOrEqual:
        case Condition::EqualToNumber:
        case Condition::NotEqualToNumber:
            open_tagged(out, name);
            write_f64(out, c.value);
            break;
        case Condition::Between:
        case Condition::NotBetween: {
            open_tagged(out, name);
            ObjectWriter w(out);
            write_f64(w.key("lo"), c.lo);
            write_f64(w.key("hi"), c.hi);
            // Closes the inner object; the tag's own brace comes after the switch.
            w.close();
            break;
        }
        case Condition::TextEquals:
        case Condition::TextNotEquals:
        case Condition::TextContains:
        case Condition::TextNotContains:
        case Condition::TextStartsWith:
        case Condition::TextEndsWith:
            open_tagged(out, name);
            append_text(out, c.text);
            break;
        case Condition::TopN:
        case Condition::BottomN: {
            open_tagged(out, name);
            ObjectWriter w(out);
            u64_entry(w, "n", c.n);
            bool_entry(w, "percent", c.percent);
            w.close();
            break;
        }
        // Takes the kinds without an operand: blank, error, average, duplicate and unique tests. A
        // new kind that carries an operand needs its own case, or it would land here and its
        // operand would be dropped without notice. The return skips the closing brace, as no tag
        // was opened.
        default: append_text(out, name); return;
    }
    out += '}';
}

void write_rule_effect(std::string& out, const RuleEffect& e) {
    // One overload for each effect type. Each opens its tag and writes one value, and the shared
    // brace after std::visit closes it. An alternative added to the variant without an overload
    // here does not compile.
    struct Visitor {
        std::string& out;
        void operator()(const SolidEffect& s) const {
            open_tagged(out, "Solid");
            ObjectWriter w(out);
            // An absent colour is written as null, so both keys are present in each solid effect.
            write_optional_color_entry(w, "fill", s.fill);
            write_optional_color_entry(w, "font_color", s.font_color);
            bool_entry(w, "bold", s.bold);
            bool_entry(w, "italic", s.italic);
            w.close();
        }
        void operator()(const ColorScaleEffect& s) const {
            open_tagged(out, "ColorScale");
            ObjectWriter w(out);
            // A stop is an array of two, the bound and then its colour, as in ["Min",[r,g,b,a]].
            // The stops keep the order of the list; nothing is sorted here.
            write_array(w.key("stops"), s.stops, [](std::string& o, const std::pair<ScaleStop, RuleColor>& stop) {
                o += '[';
                write_scale_bound(o, stop.first);
                o += ',';
                write_color(o, stop.second);
                o += ']';
            });
            w.close();
        }
        void operator()(const DataBarEffect& d) const {
            open_tagged(out, "DataBar");
            ObjectWriter w(out);
            write_color(w.key("color"), d.color);
            write_scale_bound(w.key("min"), d.min);
            write_scale_bound(w.key("max"), d.max);
            bool_entry(w, "gradient", d.gradient);
            bool_entry(w, "show_value", d.show_value);
            w.close();
        }
        void operator()(const IconSetEffect& i) const {
            open_tagged(out, "IconSet");
            // The payload is the set's name as a plain string, with no inner object:
            // {"IconSet":"ThreeArrows"}.
            append_text(out, icon_set_name(i.style));
        }
    };
    std::visit(Visitor{out}, e);
    out += '}';
}

void serialize_json(std::string& out, const PivotConfig& r) {
    ObjectWriter w(out);
    text_entry(w, "source_sheet", r.source_sheet);
    write_texts(w.key("row_fields"), r.row_fields);
    write_texts(w.key("col_fields"), r.col_fields);
    write_array(w.key("value_fields"), r.value_fields, [](std::string& o, const ValueField& v) {
        ObjectWriter f(o);
        text_entry(f, "source_col", v.source_col);
        // The aggregation travels as its name, not its number, so reordering the enum leaves the
        // text the same.
        text_entry(f, "aggregation", aggregation_name(v.aggregation));
        text_entry(f, "display_name", v.display_name);
        f.close();
    });
    write_array(w.key("filters"), r.filters, [](std::string& o, const PivotFilter& p) {
        ObjectWriter f(o);
        text_entry(f, "field", p.field);
        write_texts(f.key("include"), p.include);
        bool_entry(f, "active", p.active);
        f.close();
    });
    bool_entry(w, "show_row_totals", r.show_row_totals);
    bool_entry(w, "show_col_totals", r.show_col_totals);
    u64_entry(w, "source_row_start", r.source_row_start);
    u64_entry(w, "source_col_start", r.source_col_start);
    // An absent end is written as null and keeps its key, while the two start positions above are
    // plain numbers.
    write_optional_index_entry(w, "source_row_end", r.source_row_end);
    write_optional_index_entry(w, "source_col_end", r.source_col_end);
    write_layout_entry(w, r.layout);
    w.close();
}

std::string serialize_json(const PivotConfig& config) {
    std::string out;
    out.reserve(128);
    serialize_json(out, config);
    return out;
}

// Rules go out in list order, each through write_rule; an empty list gives "[]".
void serialize_json(std::string& out, const std::vector<ConditionalRule>& rules) { write_array(out, rules, &write_rule); }

void serialize_json(std::string& out, const std::vector<DataValidationRecord>& validations) {
    write_array(out, validations, &write_validation);
}

// ---------------------------------------------------------------------------
// Entries

void write_index_list_entry(ObjectWriter& w, std::string_view key, const std::vector<std::uint64_t>& list) {
    write_indexes(w.key(key), list);
}

// The widths are stored by position alone, so one that is not finite cannot be skipped without
// shifting those after it. It is replaced by the default width: 64, NaN, 90 go out as 64, 80, 90.
void write_col_widths_entry(ObjectWriter& w, const std::vector<float>& widths) {
    write_array(w.key("col_widths"), widths,
                [](std::string& o, float v) { append_f32(o, finite_or(v, kEntriesDefaultColumnWidth)); });
}

namespace {

// Shared by both colour types; the overload of write_color is picked by the type of Color.
template <class Color>
void write_optional_color(ObjectWriter& w, std::string_view key, const std::optional<Color>& color) {
    // The key is already in the text at this point, so a value must follow in either case; hence
    // null for an absent colour.
    std::string& out = w.key(key);
    if (color) write_color(out, *color);
    else out += "null";
}

}  // namespace

void write_optional_color_entry(ObjectWriter& w, std::string_view key, const std::optional<RgbaColor>& color) {
    write_optional_color(w, key, color);
}
void write_optional_color_entry(ObjectWriter& w, std::string_view key, const std::optional<RuleColor>& color) {
    write_optional_color(w, key, color);
}

void write_optional_index_entry(ObjectWriter& w, std::string_view key, const std::optional<std::uint64_t>& v) {
    std::string& out = w.key(key);
    if (v) append_u64(out, *v);
    else out += "null";
}

// The eight-bit flags are widened to 64 bits and written as a decimal number, so 5 gives 5 and not
// a character.
void write_flags_entry(ObjectWriter& w, std::uint8_t flags) { u64_entry(w, "flags", flags); }

void write_layout_entry(ObjectWriter& w, PivotLayout layout) {
    // Anything but Tabular is written as "compact", so a further layout would need its own name
    // here.
    text_entry(w, "layout", layout == PivotLayout::Tabular ? "tabular" : "compact");
}

void write_cell_styles_entry(ObjectWriter& w, const std::vector<CellStyleRecord>& styles) {
    write_array(w.key("cell_styles"), styles, &write_cell_style);
}

void write_axis_styles_entry(ObjectWriter& w, std::string_view key, const std::vector<AxisStyleRecord>& styles) {
    write_array(w.key(key), styles, &write_axis_style);
}

void write_cell_type_flags_entry(ObjectWriter& w, const std::vector<CellTypeFlagRecord>& flags) {
    write_array(w.key("cell_type_flags"), flags, [](std::string& o, const CellTypeFlagRecord& r) {
        ObjectWriter f(o);
        u64_entry(f, "row", r.row);
        u64_entry(f, "col", r.col);
        write_flags_entry(f, r.flags);
        f.close();
    });
}

void write_axis_type_flags_entry(ObjectWriter& w, std::string_view key, const std::vector<AxisTypeFlagRecord>& flags) {
    write_array(w.key(key), flags, [](std::string& o, const AxisTypeFlagRecord& r) {
        ObjectWriter f(o);
        u64_entry(f, "index", r.index);
        write_flags_entry(f, r.flags);
        f.close();
    });
}

void write_merges_entry(ObjectWriter& w, const std::vector<MergeRecord>& merges) {
    write_array(w.key("merges"), merges, [](std::string& o, const MergeRecord& m) {
        ObjectWriter f(o);
        u64_entry(f, "row", m.row);
        u64_entry(f, "col", m.col);
        u64_entry(f, "row_span", m.row_span);
        u64_entry(f, "col_span", m.col_span);
        f.close();
    });
}

void write_conditional_rules_entry(ObjectWriter& w, const std::vector<ConditionalRule>& rules) {
    serialize_json(w.key("conditional_rules"), rules);
}

void write_filter_state_entry(ObjectWriter& w, const std::optional<SheetFilterState>& state) {
    std::string& out = w.key("filter_state");
    // The key is out already, so a sheet without a filter still needs a value, and the return
    // keeps an object from being opened after the null.
    if (!state) {
        out += "null";
        return;
    }
    ObjectWriter f(out);
    u64_entry(f, "header_row", state->header_row);
    u64_entry(f, "data_end_row", state->data_end_row);
    write_index_list_entry(f, "filter_cols", state->filter_cols);
    std::string& columns_out = f.key("columns");
    // An empty map takes the separate form for an object without keys. The choice is made before
    // the first key, from the same map the loop below walks.
    ObjectWriter columns =
        state->columns.empty() ? ObjectWriter::empty(columns_out) : ObjectWriter(columns_out);
    // JSON keys are strings, so the column number is written as decimal text: column 2 with the
    // texts a and b gives "2":["a","b"].
    for (const auto& [col, texts] : state->columns) write_texts(columns.key(std::to_string(col)), texts);
    // Must come before f.close(), because both objects are written into the same string and the
    // inner brace goes first.
    columns.close();
    f.close();
}

void write_embedded_pivots_entry(ObjectWriter& w, const std::vector<EmbeddedPivotRecord>& pivots) {
    write_array(w.key("embedded_pivots"), pivots, [](std::string& o, const EmbeddedPivotRecord& p) {
        ObjectWriter f(o);
        text_entry(f, "id", p.id);
        u64_entry(f, "anchor_row", p.anchor_row);
        u64_entry(f, "anchor_col", p.anchor_col);
        text_entry(f, "source_sheet", p.source_sheet);
        // Goes through the same writer as a configuration sent on its own, so the two forms have
        // the same keys and order.
        serialize_json(f.key("config"), p.config);
        bool_entry(f, "panel_open", p.panel_open);
        f.close();
    });
}

void write_excel_entry(ObjectWriter& w, const ExcelSheetExtras& r) {
    std::string& out = w.key("excel");
    // A height that is not finite is left out, as the project file leaves
    // it out: the reader would refuse the whole extras object for it.
    std::vector<RowHeightRecord> heights;
    // Room for the case in which all heights are kept.
    heights.reserve(r.row_heights.size());
    for (const RowHeightRecord& h : r.row_heights)
        if (std::isfinite(h.points)) heights.push_back(h);
    // Must name the same conditions as the writes below: a member added there but not here could
    // be written into an object begun as empty. It tests the filtered heights, so a sheet whose
    // only extra is a NaN height gives "{}".
    const bool any = !heights.empty() || !r.hidden_cols.empty() || r.tab_color || r.autofilter ||
                     !r.hyperlinks.empty() || !r.validations.empty();
    ObjectWriter f = any ? ObjectWriter(out) : ObjectWriter::empty(out);
    if (!heights.empty()) {
        write_array(f.key("row_heights"), heights, [](std::string& o, const RowHeightRecord& h) {
            ObjectWriter e(o);
            u64_entry(e, "row", h.row);
            // The heights were filtered above, so the replacement for values that are not finite
            // does not come into play here.
            write_f32(e.key("points"), h.points);
            e.close();
        });
    }
    if (!r.hidden_cols.empty()) write_index_list_entry(f, "hidden_cols", r.hidden_cols);
    // From here on each member is tested on its own and leaves no key when absent; a tab colour of
    // all zeros is still written, since just its presence counts.
    if (r.tab_color) write_color(f.key("tab_color"), *r.tab_color);
    if (r.autofilter) write_range(f.key("autofilter"), *r.autofilter);
    if (!r.hyperlinks.empty()) {
        write_array(f.key("hyperlinks"), r.hyperlinks, [](std::string& o, const HyperlinkRecord& h) {
            ObjectWriter e(o);
            u64_entry(e, "row", h.row);
            u64_entry(e, "col", h.col);
            text_entry(e, "target", h.target);
            if (h.tooltip) text_entry(e, "tooltip", *h.tooltip);
            e.close();
        });
    }
    if (!r.validations.empty()) serialize_json(f.key("validations"), r.validations);
    f.close();
}

}  // namespace projectdef::records
