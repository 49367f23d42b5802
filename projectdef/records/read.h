// Reading the sheet-metadata text back, record by record, from JSON text at
// a reader's place. The records are read by their field tables (see
// projectdef/metadata/record_read.h): objects with keys in any order,
// unknown keys skipped with their values, a repeated key refused, the first
// missing required key reported, or arrays of the values in declaration
// order. Every error ends with " at line L column C".
//
//   RecordText text(meta);
//   auto rules = decode_conditional_rules(text.source());
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/json/record.h"
#include "projectdef/model/conditional_rule.h"
#include "projectdef/model/sheet_records.h"

namespace projectdef::records {

// Arrays and objects nest at most this deep in one text, the sheet's own
// object counting as one; one level more is "recursion limit exceeded".
inline constexpr int kNestingBudget = 127;

// JSON text read under the budget: the text source of the record reader,
// except that the value of an unknown key is skipped with its nesting
// counted too, so that no part of the text nests deeper than the budget.
class BudgetedSource final : public json::Source {
public:
    explicit BudgetedSource(json::TextReader& reader) : inner_(reader) {}

    json::ParseResult<bool> read_bool() override { return inner_.read_bool(); }
    json::ParseResult<std::string> read_string(std::string_view expected = "a string") override {
        return inner_.read_string(expected);
    }
    json::ParseResult<json::Value> read_number(std::string_view expected) override { return inner_.read_number(expected); }
    json::ParseResult<json::Value> read_value() override { return inner_.read_value(); }
    json::ParseResult<json::Buffered> read_buffered() override { return inner_.read_buffered(); }
    json::ParseResult<bool> read_null() override { return inner_.read_null(); }
    json::ParseResult<Form> begin_record(std::string_view type_name) override { return inner_.begin_record(type_name); }
    json::ParseResult<void> begin_sequence(std::string_view expected) override { return inner_.begin_sequence(expected); }
    json::ParseResult<void> begin_map(std::string_view expected) override { return inner_.begin_map(expected); }
    json::ParseResult<VariantHead> begin_variant(std::span<const std::string_view> names) override {
        return inner_.begin_variant(names);
    }
    json::ParseResult<void> end_variant(bool bare, json::ParseResult<void> visited) override {
        return inner_.end_variant(bare, std::move(visited));
    }
    json::ParseResult<void> read_unit() override { return inner_.read_unit(); }
    json::ParseResult<Form> begin_struct_variant(std::string_view type_name) override {
        return inner_.begin_struct_variant(type_name);
    }
    json::ParseResult<std::optional<std::string_view>> next_key() override { return inner_.next_key(); }
    json::ParseResult<void> enter_member() override { return inner_.enter_member(); }
    json::ParseResult<void> skip_member() override;
    json::ParseResult<bool> next_element() override { return inner_.next_element(); }
    json::ParseResult<void> end(Form form, json::ParseResult<void> visited) override {
        return inner_.end(form, std::move(visited));
    }
    json::ParseError error_here(std::string reason) override { return inner_.error_here(std::move(reason)); }

private:
    json::TextSource inner_;
};

// One metadata text with its reader and the budget shared by every read
// on it.
class RecordText {
public:
    explicit RecordText(std::string_view text) : reader_(text, json::ReadOptions{kNestingBudget}), source_(reader_) {}
    RecordText(const RecordText&) = delete;
    RecordText& operator=(const RecordText&) = delete;

    json::TextReader& reader() { return reader_; }
    json::Source& source() { return source_; }
    // Only white space may follow.
    json::ParseResult<void> finish() { return reader_.finish(); }

private:
    json::TextReader reader_;
    BudgetedSource source_;
};

// One record at the reader's place.
json::ParseResult<CellStyleRecord> deserialize_cell_style(json::Source& in);
json::ParseResult<AxisStyleRecord> deserialize_axis_style(json::Source& in);
json::ParseResult<CellTypeFlagRecord> deserialize_cell_type_flag(json::Source& in);
json::ParseResult<AxisTypeFlagRecord> deserialize_axis_type_flag(json::Source& in);

// The value of one list key: an array ("a sequence" otherwise); the first
// element that fails fails the list.
json::ParseResult<std::vector<CellStyleRecord>> decode_cell_styles(json::Source& in);
json::ParseResult<std::vector<AxisStyleRecord>> decode_axis_styles(json::Source& in);
json::ParseResult<std::vector<CellTypeFlagRecord>> decode_cell_type_flags(json::Source& in);
json::ParseResult<std::vector<AxisTypeFlagRecord>> decode_axis_type_flags(json::Source& in);
json::ParseResult<std::vector<ConditionalRule>> decode_conditional_rules(json::Source& in);

// Merges: an array of `MergeRecord` (four indexes each).
json::ParseResult<std::vector<MergeRecord>> decode_merges(json::Source& in);
// null (no filter) or a `SheetFilterState` with its four members required.
json::ParseResult<std::optional<SheetFilterState>> decode_filter_state(json::Source& in);
// The filter's "columns" object: each key a column number in decimal inside
// the quotes and nothing else, each value a list of texts; a column given
// twice keeps its later list.
json::ParseResult<std::map<std::uint64_t, std::vector<std::string>>> decode_filter_columns(json::Source& in);

// Embedded pivots, read strictly: every key of a record is required except
// `panel_open` (false), the two source ends (none, null also none), a
// configuration's `layout` (tabular) and a filter's `active` (false).
json::ParseResult<std::vector<EmbeddedPivotRecord>> decode_embedded_pivots(json::Source& in);
json::ParseResult<PivotConfig> decode_pivot_config(json::Source& in);
json::ParseResult<std::vector<ValueField>> decode_value_fields(json::Source& in);
json::ParseResult<std::vector<PivotFilter>> decode_pivot_filters(json::Source& in);

// The workbook extras: every key optional, null for the colour and the
// autofilter meaning none.
json::ParseResult<ExcelSheetExtras> decode_excel_extras(json::Source& in);
json::ParseResult<std::vector<RowHeightRecord>> decode_row_heights(json::Source& in);
json::ParseResult<std::vector<HyperlinkRecord>> decode_hyperlinks(json::Source& in);
json::ParseResult<std::vector<DataValidationRecord>> decode_validations(json::Source& in);

// A whole floating-plot text: nine required values, the theme optional
// (absent or null), nothing but white space after it.
json::ParseResult<PlotRecord> decode_plot_record(std::string_view text);

// Parts of a rule.
json::ParseResult<Condition> decode_condition(json::Source& in);
json::ParseResult<RuleEffect> decode_rule_effect(json::Source& in);
json::ParseResult<ScaleStop> decode_scale_bound(json::Source& in);
json::ParseResult<std::vector<std::pair<ScaleStop, RuleColor>>> decode_color_stops(json::Source& in);

// Shared values: true or false ("a boolean"); four numbers as 32-bit
// floats ("an array of length 4"); null or a colour; four indexes ("a
// tuple of size 4"); 0 to 255 ("u8"); any number ("f64"); null ("unit").
json::ParseResult<bool> decode_bool(json::Source& in);
json::ParseResult<RgbaColor> decode_color(json::Source& in);
json::ParseResult<std::optional<RgbaColor>> decode_optional_color(json::Source& in);
json::ParseResult<CellRange> decode_range_tuple(json::Source& in);
json::ParseResult<std::uint8_t> decode_u8(json::Source& in);
json::ParseResult<double> decode_f64(json::Source& in);
json::ParseResult<void> decode_unit(json::Source& in);

// A variant's name as a JSON string ("variant identifier" otherwise), as
// the index of the name; another name is the unknown-variant error listing
// them all.
json::ParseResult<std::size_t> decode_condition_variant_name(json::Source& in);
json::ParseResult<std::size_t> decode_rule_effect_variant_name(json::Source& in);
json::ParseResult<std::size_t> decode_icon_set_variant_name(json::Source& in);

}  // namespace projectdef::records
