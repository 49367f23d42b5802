/*
 * Turns the in-memory records of one sheet into JSON values, from single colours and ranges up to
 * the whole sheet object. Small helpers shape numbers, lists, optionals and tagged variants. The
 * to_json overloads build records from them and nest one another, and sheet_object gathers the
 * results under its fixed keys. An absent value is either a null under its key or a missing key,
 * and each record settles which. The functions only read their arguments and share no state, so
 * they can be called in any order. What is written here has to stay readable by the declarations
 * in record_read.h.
 */
#include "projectdef/metadata/sheet_json.h"

#include <cmath>

#include "projectdef/metadata/text_forms.h"
#include "projectdef/records/entries.h"
#include "projectdef/xlsx/sheet_layout.h"

namespace projectdef {

namespace {

using records::aggregation_name;
using records::color_is_zero;
using records::condition_name;

// A float the readers refuse as null is written as `fallback` instead, as
// the sheet-metadata text writes it.
json::Value finite_or(double v, double fallback) { return records::finite_or(v, fallback); }

// An empty list gives an empty array, never null, so the key that holds it keeps a list value.
json::Value u64_array(const std::vector<std::uint64_t>& list) {
    json::Array out;
    out.reserve(list.size());
    for (std::uint64_t v : list) out.emplace_back(v);
    return out;
}

json::Value text_array(const std::vector<std::string>& list) {
    json::Array out;
    out.reserve(list.size());
    for (const auto& s : list) out.emplace_back(s);
    return out;
}

// For keys that stay in the object when there is no value: an empty optional becomes null. Records
// that drop the key instead test the optional themselves and don't come through here. T has to be
// something json::Value can be built from directly, which rules out the record structs.
template <class T>
json::Value optional_or_null(const std::optional<T>& v) {
    if (!v) return nullptr;
    return json::Value(*v);
}

// Adding a key a second time replaces its value, so an object built through here never carries the
// same key twice. The order of the calls is the order the keys are meant to have, so moving a call
// moves the key.
void sheet_json_add(json::Object& o, std::string key, json::Value v) { o.insert_or_assign(std::move(key), std::move(v)); }

// The style keys from "bold" to "locked".
void add_style_head(json::Object& o, const StyleFields& s) {
    sheet_json_add(o, "bold", s.bold);
    sheet_json_add(o, "italic", s.italic);
    sheet_json_add(o, "underline", s.underline);
    // Written only when set, unlike bold, italic and underline, which are there even when false. A
    // missing key therefore stands for false.
    if (s.strikethrough) sheet_json_add(o, "strikethrough", true);
    sheet_json_add(o, "font_size", finite_or(s.font_size, 0.0));
    if (s.font_color) sheet_json_add(o, "font_color", color_json(*s.font_color));
    if (s.font_family) sheet_json_add(o, "font_family", *s.font_family);
    if (s.fill_color) sheet_json_add(o, "fill_color", color_json(*s.fill_color));
    sheet_json_add(o, "align", s.align);
    sheet_json_add(o, "vertical_align", s.vertical_align);
    sheet_json_add(o, "wrap_text", s.wrap_text);
    sheet_json_add(o, "shrink_to_fit", s.shrink_to_fit);
    sheet_json_add(o, "locked", s.locked);
}

// Kept apart from add_style_head because the callers put number_format, and for cells the comment,
// between "locked" and the borders.
void add_borders(json::Object& o, const StyleFields& s) {
    sheet_json_add(o, "border_top", s.border_top);
    sheet_json_add(o, "border_bottom", s.border_bottom);
    sheet_json_add(o, "border_left", s.border_left);
    sheet_json_add(o, "border_right", s.border_right);
}

// The form for a variant that carries data: an object whose one key is the variant's name. A name
// "Percent" with payload 10 gives {"Percent": 10}. Variants without data are written as the bare
// name and don't use this.
json::Value tagged(const char* name, json::Value payload) {
    json::Object o;
    sheet_json_add(o, name, std::move(payload));
    return o;
}

}  // namespace

namespace {

// One body for the two colour types, which need only have members r, g, b and a. The result has
// exactly four numbers in that order, since the colour readers refuse any other length. A
// component that is not finite becomes 0.0 rather than shortening the array or turning into null.
template <class Color>
json::Value four_components_json(const Color& c) {
    return json::Array{finite_or(c.r, 0.0), finite_or(c.g, 0.0), finite_or(c.b, 0.0), finite_or(c.a, 0.0)};
}

}  // namespace

json::Value color_json(const RgbaColor& c) { return four_components_json(c); }
json::Value color_json(const RuleColor& c) { return four_components_json(c); }

// Each row comes before its column, first corner and then second: row0 2, col0 0, row1 5, col1 3
// gives [2, 0, 5, 3]. The reader goes by position alone, so swapping two entries would move the
// range without an error.
json::Value range_json(const CellRange& r) { return json::Array{r.row0, r.col0, r.row1, r.col1}; }

// The switch has no default label, so a compiler that checks enum switches can point out an
// enumerator added without a name. The returned pointers are string literals, and callers need not
// copy or free them.
const char* cell_value_type_name(CellValueType t) {
    switch (t) {
        case CellValueType::Number: return "number";
        case CellValueType::Bool: return "bool";
        case CellValueType::Text: return "text";
        case CellValueType::Formula: return "formula";
        case CellValueType::Error: return "error";
    }
    // Reached only by a value outside the five enumerators, which is then written as text.
    return "text";
}

json::Value to_json(const CellStyleRecord& r) {
    json::Object o;
    sheet_json_add(o, "row", r.row);
    sheet_json_add(o, "col", r.col);
    add_style_head(o, r);
    if (r.comment) sheet_json_add(o, "comment", *r.comment);
    if (r.number_format) sheet_json_add(o, "number_format", *r.number_format);
    add_borders(o, r);
    // An all-zero border colour is left out of a cell's record. Axis styles below write theirs in
    // every case, so the two forms differ for the same style.
    if (!color_is_zero(r.border_color)) sheet_json_add(o, "border_color", color_json(r.border_color));
    return o;
}

json::Value to_json(const AxisStyleRecord& r) {
    json::Object o;
    sheet_json_add(o, "index", r.index);
    add_style_head(o, r);
    if (r.number_format) sheet_json_add(o, "number_format", *r.number_format);
    add_borders(o, r);
    sheet_json_add(o, "border_color", color_json(r.border_color));
    return o;
}

json::Value to_json(const CellTypeFlagRecord& r) {
    return json::Object{{"row", r.row}, {"col", r.col}, {"flags", r.flags}};
}

json::Value to_json(const AxisTypeFlagRecord& r) { return json::Object{{"index", r.index}, {"flags", r.flags}}; }

// The cached value and its type are tested separately, so a record may carry either key without
// the other. This form serves both the sparkline formulas and the overflow cells of the sheet
// object.
json::Value to_json(const CellEdit& r) {
    json::Object o{{"row", r.row}, {"col", r.col}, {"value", r.value}};
    if (r.cached_value) sheet_json_add(o, "cached_value", *r.cached_value);
    if (r.value_type) sheet_json_add(o, "value_type", cell_value_type_name(*r.value_type));
    return o;
}

// Offsets and sizes that are not finite are written as 0.0, which keeps the plot's record readable
// at the cost of that one measure. Without a theme the key is left out, not null.
json::Value to_json(const PlotRecord& r) {
    json::Object o{{"id", r.id},
                   {"source", r.source},
                   {"anchor_row", r.anchor_row},
                   {"anchor_col", r.anchor_col},
                   {"offset_x", finite_or(r.offset_x, 0.0)},
                   {"offset_y", finite_or(r.offset_y, 0.0)},
                   {"width_px", finite_or(r.width_px, 0.0)},
                   {"height_px", finite_or(r.height_px, 0.0)},
                   {"z_order", r.z_order}};
    if (r.theme_id) sheet_json_add(o, "theme_id", *r.theme_id);
    return o;
}

// The nested lists are built first and then moved into the object, so `values` and `filters` must
// not be used after that. The object is filled key by key to keep the order fixed.
json::Value to_json(const PivotConfig& r) {
    json::Array values;
    for (const ValueField& v : r.value_fields) {
        values.push_back(json::Object{{"source_col", v.source_col},
                                      {"aggregation", aggregation_name(v.aggregation)},
                                      {"display_name", v.display_name}});
    }
    json::Array filters;
    for (const PivotFilter& f : r.filters) {
        filters.push_back(json::Object{{"field", f.field}, {"include", text_array(f.include)}, {"active", f.active}});
    }
    json::Object o;
    sheet_json_add(o, "source_sheet", r.source_sheet);
    sheet_json_add(o, "row_fields", text_array(r.row_fields));
    sheet_json_add(o, "col_fields", text_array(r.col_fields));
    sheet_json_add(o, "value_fields", std::move(values));
    sheet_json_add(o, "filters", std::move(filters));
    sheet_json_add(o, "show_row_totals", r.show_row_totals);
    sheet_json_add(o, "show_col_totals", r.show_col_totals);
    sheet_json_add(o, "source_row_start", r.source_row_start);
    sheet_json_add(o, "source_col_start", r.source_col_start);
    // The two ends are optional while the starts are not: an unset end is written as null and its
    // key stays.
    sheet_json_add(o, "source_row_end", optional_or_null(r.source_row_end));
    sheet_json_add(o, "source_col_end", optional_or_null(r.source_col_end));
    // Every layout other than Tabular comes out as "compact", so a layout added to the enum needs
    // its own case here or it is silently saved as compact.
    sheet_json_add(o, "layout", r.layout == PivotLayout::Tabular ? "tabular" : "compact");
    return o;
}

json::Value to_json(const EmbeddedPivotRecord& r) {
    return json::Object{{"id", r.id},
                        {"anchor_row", r.anchor_row},
                        {"anchor_col", r.anchor_col},
                        {"source_sheet", r.source_sheet},
                        {"config", to_json(r.config)},
                        {"panel_open", r.panel_open}};
}

json::Value to_json(const MergeRecord& r) {
    return json::Object{{"row", r.row}, {"col", r.col}, {"row_span", r.row_span}, {"col_span", r.col_span}};
}

json::Value to_json(const ArrayBlockRecord& r) {
    return json::Object{{"row", r.row}, {"col", r.col}, {"rows", r.rows}, {"cols", r.cols}};
}

json::Value to_json(const DerivedColumnRecord& r) {
    return json::Object{{"col", r.col}, {"name", r.name}, {"formula", r.formula}};
}

json::Value to_json(const DataViewRecord& r) {
    return json::Object{{"sort_column", optional_or_null(r.sort_column)},
                        {"sort_ascending", r.sort_ascending},
                        {"sort_numbers_first", r.sort_numbers_first},
                        {"derived_columns", to_json_array(r.derived_columns)}};
}

// JSON keys are text, so each column number becomes a plain decimal key: column 2 with the texts
// "a" and "b" gives {"2": ["a", "b"]}. std::to_string adds no leading zeros or fraction, which
// matters because the reader refuses keys such as "02" or "2.0".
json::Value to_json(const SheetFilterState& r) {
    json::Object columns;
    for (const auto& [col, texts] : r.columns) sheet_json_add(columns, std::to_string(col), text_array(texts));
    return json::Object{{"header_row", r.header_row},
                        {"data_end_row", r.data_end_row},
                        {"filter_cols", u64_array(r.filter_cols)},
                        {"columns", std::move(columns)}};
}

// The fingerprint is written as a list of byte values from 0 to 255, not as text, and its reader
// wants exactly 16 of them. The run time goes out as RFC 3339 text.
json::Value to_json(const QueryOrigin& r) {
    json::Array fingerprint;
    for (std::uint8_t b : r.credentials_fingerprint) fingerprint.emplace_back(b);
    return json::Object{{"connection_id", r.connection_id},
                        {"sql", r.sql},
                        {"ran_at", rfc3339_utc(r.ran_at)},
                        {"credentials_fingerprint", std::move(fingerprint)}};
}

// Min and Max carry no data and are bare names. Percentile and Percent take `amount`, while Number
// takes `number`, so the field that counts depends on the kind. A Percentile stop with amount 50
// gives {"Percentile": 50}.
json::Value to_json(const ScaleStop& s) {
    switch (s.kind) {
        case ScaleStop::Min: return "Min";
        case ScaleStop::Max: return "Max";
        case ScaleStop::Percentile: return tagged("Percentile", s.amount);
        case ScaleStop::Percent: return tagged("Percent", s.amount);
        case ScaleStop::Number: return tagged("Number", finite_or(s.number, 0.0));
    }
    return "Min";
}

// The kind decides which fields are written: one number, a pair of bounds, a text, or a count with
// its percent flag. Fields that don't belong to the kind are dropped, so stale values left in them
// never reach the document.
json::Value to_json(const Condition& c) {
    const char* name = condition_name(c.kind);
    switch (c.kind) {
        case Condition::GreaterThan:
        case Condition::GreaterOrEqual:
        case Condition::LessThan:
        case Condition::LessOrEqual:
        case Condition::EqualToNumber:
        case Condition::NotEqualToNumber: return tagged(name, finite_or(c.value, 0.0));
        case Condition::Between:
        case Condition::NotBetween:
            // The bounds go out as an object with named keys, because the reader takes a struct
            // variant's data from a parsed value only in that form. With lo 1 and hi 10 the
            // payload is {"lo": 1, "hi": 10}; the array [1, 10] would be accepted only when
            // reading from text.
            return tagged(name, json::Object{{"lo", finite_or(c.lo, 0.0)}, {"hi", finite_or(c.hi, 0.0)}});
        case Condition::TextEquals:
        case Condition::TextNotEquals:
        case Condition::TextContains:
        case Condition::TextNotContains:
        case Condition::TextStartsWith:
        case Condition::TextEndsWith: return tagged(name, c.text);
        case Condition::TopN:
        case Condition::BottomN: return tagged(name, json::Object{{"n", c.n}, {"percent", c.percent}});
        // Kinds without data are just their name. A new kind that does carry data also lands here
        // until it gets a case, and its data would be lost without any error.
        default: return name;
    }
}

// std::visit needs a call operator that accepts each alternative of the variant, so an effect type
// added without one normally fails to compile instead of being skipped.
json::Value to_json(const RuleEffect& e) {
    struct Visitor {
        json::Value operator()(const SolidEffect& s) const {
            json::Object o;
            // Here an unset colour is an explicit null, whereas the cell and axis styles leave the
            // key out.
            sheet_json_add(o, "fill", s.fill ? color_json(*s.fill) : json::Value());
            sheet_json_add(o, "font_color", s.font_color ? color_json(*s.font_color) : json::Value());
            sheet_json_add(o, "bold", s.bold);
            sheet_json_add(o, "italic", s.italic);
            return tagged("Solid", std::move(o));
        }
        json::Value operator()(const ColorScaleEffect& s) const {
            json::Array stops;
            // A stop is a pair written as a two-element array, the point first and the colour
            // second, such as ["Min", [1.0, 0.0, 0.0, 1.0]]. The order of the stops is kept.
            for (const auto& [point, color] : s.stops) stops.push_back(json::Array{to_json(point), color_json(color)});
            return tagged("ColorScale", json::Object{{"stops", std::move(stops)}});
        }
        json::Value operator()(const DataBarEffect& d) const {
            json::Object o;
            sheet_json_add(o, "color", color_json(d.color));
            sheet_json_add(o, "min", to_json(d.min));
            sheet_json_add(o, "max", to_json(d.max));
            sheet_json_add(o, "gradient", d.gradient);
            sheet_json_add(o, "show_value", d.show_value);
            return tagged("DataBar", std::move(o));
        }
        json::Value operator()(const IconSetEffect& i) const {
            return tagged("IconSet", records::icon_set_name(i.style));
        }
    };
    return std::visit(Visitor{}, e);
}

json::Value to_json(const ConditionalRule& r) {
    json::Object o;
    sheet_json_add(o, "id", r.id);
    sheet_json_add(o, "range", range_json(r.range));
    sheet_json_add(o, "condition", to_json(r.condition));
    sheet_json_add(o, "effect", to_json(r.effect));
    // Both flags are written even when false. The reader starts a rule with the two set to true,
    // so leaving out a false one would bring a disabled rule back enabled.
    sheet_json_add(o, "stop_if_true", r.stop_if_true);
    sheet_json_add(o, "enabled", r.enabled);
    return o;
}

json::Value to_json(const DataValidationRecord& r) {
    json::Object o;
    // An id of 0 counts as having none, and the key is left out.
    if (r.id != 0) sheet_json_add(o, "id", r.id);
    sheet_json_add(o, "range", range_json(r.range));
    sheet_json_add(o, "kind", r.kind);
    if (r.operator_) sheet_json_add(o, "operator", *r.operator_);
    if (r.formula1) sheet_json_add(o, "formula1", *r.formula1);
    if (r.formula2) sheet_json_add(o, "formula2", *r.formula2);
    sheet_json_add(o, "allow_blank", r.allow_blank);
    // Only a true flag is written, while allow_blank just above is there with either value.
    if (r.hide_dropdown) sheet_json_add(o, "hide_dropdown", true);
    if (r.error_style) sheet_json_add(o, "error_style", *r.error_style);
    return o;
}

json::Value to_json(const HyperlinkRecord& r) {
    json::Object o{{"row", r.row}, {"col", r.col}, {"target", r.target}};
    if (r.tooltip) sheet_json_add(o, "tooltip", *r.tooltip);
    return o;
}

// Every key here is optional, so a sheet without extras gives an empty object. Each list is left
// out when empty instead of being written as [].
json::Value to_json(const ExcelSheetExtras& r) {
    json::Object o;
    json::Array heights;
    for (const RowHeightRecord& h : r.row_heights) {
        // A height the reader could not take would cost it every extra.
        if (!std::isfinite(h.points)) continue;
        heights.push_back(json::Object{{"row", h.row}, {"points", json::Value(h.points)}});
    }
    // Tests the filtered list, not the record's own: if all the heights were skipped as not
    // finite, the key is left out too.
    if (!heights.empty()) sheet_json_add(o, "row_heights", std::move(heights));
    if (!r.hidden_cols.empty()) sheet_json_add(o, "hidden_cols", u64_array(r.hidden_cols));
    if (r.tab_color) sheet_json_add(o, "tab_color", color_json(*r.tab_color));
    if (r.autofilter) sheet_json_add(o, "autofilter", range_json(*r.autofilter));
    if (!r.hyperlinks.empty()) sheet_json_add(o, "hyperlinks", to_json_array(r.hyperlinks));
    if (!r.validations.empty()) sheet_json_add(o, "validations", to_json_array(r.validations));
    return o;
}

// Assembles the whole object from the sheet, plus two lists of cells that the caller passes in
// separately. Values that may be missing among the fixed keys are written as null, so those keys
// are there for every sheet. The keys after "sparkline_formulas" appear only when their condition
// holds.
json::Value sheet_object(const ProjectSheet& sheet, const std::vector<CellEdit>& sparkline_formulas,
                         const std::vector<CellEdit>& overflow_cells) {
    json::Array widths;
    widths.reserve(sheet.col_widths.size());
    // A width that is not finite is replaced, not skipped: the list goes by position, so leaving
    // one out would shift the widths of all later columns.
    for (float w : sheet.col_widths) widths.push_back(finite_or(w, 80.0));
    json::Object o;
    // Room for the keys written for every sheet. Up to four conditional ones can follow, and the
    // object then grows past this.
    o.reserve(28);
    sheet_json_add(o, "kind", "spreadsheet");
    // Worked out from the sheet by has_custom_column_names. It is separate from "first_row_names"
    // at the end and from the "header_row" inside the filter state.
    sheet_json_add(o, "header_row", has_custom_column_names(sheet));
    sheet_json_add(o, "first_visible_row", sheet.first_visible_row);
    sheet_json_add(o, "h_scroll", finite_or(sheet.h_scroll, 0.0));
    sheet_json_add(o, "frozen_rows", sheet.frozen_rows);
    sheet_json_add(o, "frozen_cols", sheet.frozen_cols);
    sheet_json_add(o, "col_widths", std::move(widths));
    sheet_json_add(o, "cursor_row", optional_or_null(sheet.cursor_row));
    sheet_json_add(o, "cursor_col", optional_or_null(sheet.cursor_col));
    sheet_json_add(o, "visible_rows", u64_array(sheet.visible_rows));
    sheet_json_add(o, "visible_cols", u64_array(sheet.visible_cols));
    sheet_json_add(o, "hidden_rows", u64_array(sheet.hidden_rows));
    sheet_json_add(o, "plots", to_json_array(sheet.plots));
    sheet_json_add(o, "query_sql", optional_or_null(sheet.query_sql));
    sheet_json_add(o, "query_source_sheet", optional_or_null(sheet.query_source_sheet));
    sheet_json_add(o, "cell_styles", to_json_array(sheet.cell_styles));
    sheet_json_add(o, "row_styles", to_json_array(sheet.row_styles));
    sheet_json_add(o, "col_styles", to_json_array(sheet.col_styles));
    sheet_json_add(o, "cell_type_flags", to_json_array(sheet.cell_type_flags));
    sheet_json_add(o, "row_type_flags", to_json_array(sheet.row_type_flags));
    sheet_json_add(o, "col_type_flags", to_json_array(sheet.col_type_flags));
    sheet_json_add(o, "embedded_pivots", to_json_array(sheet.embedded_pivots));
    sheet_json_add(o, "merges", to_json_array(sheet.merges));
    // optional_or_null can't serve here, because it builds a json::Value straight from what the
    // optional holds and a record has to go through to_json first. The key stays, with null, when
    // there is no filter; the query origin works the same way.
    sheet_json_add(o, "filter_state", sheet.filter_state ? to_json(*sheet.filter_state) : json::Value());
    sheet_json_add(o, "query_origin", sheet.query_origin ? to_json(*sheet.query_origin) : json::Value());
    sheet_json_add(o, "conditional_rules", to_json_array(sheet.conditional_rules));
    sheet_json_add(o, "excel", to_json(sheet.excel));
    sheet_json_add(o, "sparkline_formulas", to_json_array(sparkline_formulas));
    // Same record form as the sparkline formulas but under its own key. On reading, both lists are
    // appended to the one vector the caller gives.
    if (!overflow_cells.empty()) sheet_json_add(o, "overflow_cells", to_json_array(overflow_cells));
    // A list that is not whole would read back as whole: it is left out.
    if (sheet.array_blocks_complete) sheet_json_add(o, "array_blocks", to_json_array(sheet.array_blocks));
    // Only a Data View with a sort or derived columns has it; a reader that
    // does not know the key skips it and opens the data as it was written.
    if (sheet.data_view) sheet_json_add(o, "data_view", to_json(*sheet.data_view));
    // Only where it holds; a reader that does not know the key reads the
    // first row as cells, as it always did.
    if (sheet.first_row_names) sheet_json_add(o, "first_row_names", true);
    return o;
}

}  // namespace projectdef
