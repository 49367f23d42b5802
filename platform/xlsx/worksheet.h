// One worksheet of a workbook: typed cells (numbers, booleans, strings,
// formatted blanks, formulas with their cached results) written at zero-based
// rows and columns in any order, a later write to a cell replacing the
// earlier one; its name and visibility; and the text of its part.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/result.h"
#include "platform/xlsx/error.h"
#include "platform/xlsx/format.h"

namespace xlsx {

class Workbook;

inline constexpr std::uint64_t kMaxRow = 1'048'575;    // zero-based
inline constexpr std::uint64_t kMaxCol = 16'383;       // zero-based
inline constexpr std::size_t kMaxStringLength = 32'767;  // characters

// A formula as stored in the worksheet: its text without "=" and the text of
// its last computed result, from which the stored result type is derived
// (a number, TRUE or FALSE, an error value, else a string), unless the
// result is known to be a text.
struct Formula {
    std::string text;
    std::optional<std::string> cached;
    bool cached_is_text = false;

    // The text handed on unchanged.
    static Formula unchanged(std::string_view text);
    // The text with the file format's future-function prefixes.
    static Formula with_future_prefixes(std::string_view text);
};

using WriteResult = platform::Result<void, XlsxError>;

// Zero-based, inclusive.
struct CellRect {
    std::uint64_t first_row = 0;
    std::uint64_t first_col = 0;
    std::uint64_t last_row = 0;
    std::uint64_t last_col = 0;
};

inline constexpr std::size_t kMaxNoteLength = 32'713;   // characters
inline constexpr std::size_t kMaxUrlLength = 2'080;     // characters
inline constexpr std::size_t kMaxTooltipLength = 255;   // characters
// A list rule's entries written out between its quotes; a longer list makes
// the spreadsheet program refuse the worksheet.
inline constexpr std::size_t kMaxValidationListLength = 255;  // characters

// A data validation: its type, its rule (an operator with one or two
// formulas; list and custom rules use formula1 alone) and its switches. The
// formulas are stored without "=". Prompts and error texts stay empty.
struct DataValidation {
    enum class Type : std::uint8_t { Whole, Decimal, Date, Time, TextLength, List, Custom };
    enum class Operator : std::uint8_t {
        Between, NotBetween, Equal, NotEqual, GreaterThan, GreaterThanOrEqual, LessThan, LessThanOrEqual
    };
    enum class ErrorStyle : std::uint8_t { Stop, Warning, Information };

    Type type = Type::Whole;
    Operator op = Operator::Between;
    std::string formula1;
    std::string formula2;  // between and not between only
    bool ignore_blank = true;
    bool show_dropdown = true;
    ErrorStyle error_style = ErrorStyle::Stop;
};

// A sparkline of one row or column of a worksheet, drawn in one cell.
struct Sparkline {
    enum class Type : std::uint8_t { Line, Column, WinLoss };

    std::string sheet;  // the worksheet the data range is on
    CellRect range;
    Type type = Type::Line;
    std::optional<std::uint32_t> series_color;    // 0xRRGGBB
    std::optional<std::uint32_t> negative_color;  // 0xRRGGBB
    bool high = false;
    bool low = false;
    bool first = false;
    bool last = false;
    bool negative = false;
    std::optional<double> axis_min;
    std::optional<double> axis_max;
};

// One conditional format of a cell range. Values and formulas are stored
// without "="; the text rules, blanks and errors derive their formula from
// the range's first cell.
struct ConditionalFormat {
    enum class Type : std::uint8_t {
        CellIs, ContainsText, NotContainsText, BeginsWith, EndsWith, Blanks, NoBlanks, Errors, Top10,
        AboveAverage, Duplicates, Uniques, ColorScale, DataBar, IconSet,
    };
    // A threshold: "min", "max", "num", "percent" or "percentile", with a
    // value for the last three; a data bar's ends also "autoMin" and
    // "autoMax" (the bar's own choice, written as "min" and "max" where
    // the older form has no such type).
    struct Threshold {
        std::string type = "min";
        std::optional<double> value;
    };

    Type type = Type::CellIs;
    std::string op;                     // CellIs: "greaterThan", "between", ...
    std::vector<std::string> values;    // CellIs: one, or two for (not) between
    std::string text;                   // the text rules
    std::uint32_t rank = 10;            // Top10: 1..1000, or 1..100 as a percent
    bool percent = false;
    bool bottom = false;
    bool above = true;                  // AboveAverage
    DifferentialFormat format;          // the rules with a look of their own
    // ColorScale: two or three thresholds, each with its colour; DataBar:
    // two thresholds and one colour.
    std::vector<Threshold> thresholds;
    std::vector<std::uint32_t> colors;  // 0xRRGGBB
    bool show_value = true;             // DataBar
    bool gradient = true;               // DataBar: a gradient fill, else solid; its border in its colour
    std::string icon_set = "3Arrows";   // IconSet: "3Arrows", "3TrafficLights1", "5Rating"
};

class Worksheet {
public:
    const std::string& name() const { return name_; }
    bool hidden() const { return hidden_; }
    // A hidden worksheet is neither selected nor the active one.
    void hide() { hidden_ = true; }

    WriteResult write_number(std::uint64_t row, std::uint64_t col, double value,
                             std::optional<FormatId> format = std::nullopt);
    WriteResult write_boolean(std::uint64_t row, std::uint64_t col, bool value,
                              std::optional<FormatId> format = std::nullopt);
    // An empty text writes nothing without a format and a blank with one.
    WriteResult write_string(std::uint64_t row, std::uint64_t col, std::string_view text,
                             std::optional<FormatId> format = std::nullopt);
    WriteResult write_blank(std::uint64_t row, std::uint64_t col, FormatId format);
    WriteResult write_formula(std::uint64_t row, std::uint64_t col, Formula formula,
                              std::optional<FormatId> format = std::nullopt);

    std::size_t cell_count() const { return cells_.size(); }

    // Layout. A column setting is its width in characters, its format and
    // whether it is hidden; a row setting its height in points (none: the
    // default height) and whether it is hidden.
    WriteResult set_column(std::uint64_t col, double width, std::optional<FormatId> format = std::nullopt);
    WriteResult hide_column(std::uint64_t col);
    // A height that is not finite or is negative is refused.
    WriteResult set_row_height(std::uint64_t row, double points);
    WriteResult hide_row(std::uint64_t row);
    void set_tab_color(std::uint32_t rgb) { tab_color_ = rgb; }
    WriteResult set_autofilter(const CellRect& range);
    // The rows above `row` and the columns left of `col` stay in view.
    WriteResult freeze_panes(std::uint64_t row, std::uint64_t col);

    // Annotations. A later note or link on the same cell replaces the
    // earlier one. A link leaves the cell as it was written: its target is
    // classified by its prefix ("http://", "https://", "ftp://", "ftps://",
    // "mailto:", "file://" outside the workbook, "internal:" or "#" a
    // location inside it), compared exactly.
    WriteResult write_note(std::uint64_t row, std::uint64_t col, std::string_view text);
    WriteResult write_link(std::uint64_t row, std::uint64_t col, std::string_view target,
                           std::optional<std::string_view> tooltip = std::nullopt);
    std::size_t note_count() const { return notes_.size(); }

    // A later validation over the same range replaces the earlier one.
    WriteResult add_data_validation(const CellRect& range, DataValidation validation);
    // Records the range as merged; the cells themselves are the caller's.
    // Refused: a single cell, and a range overlapping an earlier one.
    WriteResult merge_range(const CellRect& range);
    WriteResult add_sparkline(std::uint64_t row, std::uint64_t col, Sparkline sparkline);
    // Refused, keeping nothing: a range past the limits or reversed, a
    // Top10 rank outside 1..1000 (1..100 as a percent), a colour scale
    // without two or three thresholds with their colours, a data bar
    // without two thresholds. Formats are held by their range's A1 text and
    // take priorities in the order they were added.
    WriteResult add_conditional_format(const CellRect& range, ConditionalFormat format);
    std::size_t conditional_format_count() const { return conditional_count_; }

private:
    friend class Workbook;
    Worksheet(Workbook* book, std::string name) : book_(book), name_(std::move(name)) {}

    enum class CellType : std::uint8_t { Number, Bool, String, Blank, Formula };
    struct Cell {
        std::uint32_t row;
        std::uint16_t col;
        CellType type;
        std::uint32_t format;
        union {
            double number;
            std::uint32_t index;  // shared string or formula
            bool boolean;
        };
    };
    WriteResult check(std::uint64_t row, std::uint64_t col) const;
    void push(std::uint64_t row, std::uint64_t col, CellType type, std::optional<FormatId> format,
              Cell payload);
    // The worksheet part; `selected` marks the workbook's active sheet.
    // `comments_rel` is the relationship id of its notes' drawing (0: none);
    // the external links take the ids from `first_link_rel` on.
    std::string part_xml(bool selected, unsigned comments_rel = 0, unsigned first_link_rel = 1);
    // The parts that go with the worksheet: its relationships (empty when
    // it has none), its notes and their drawing. `number` is the
    // worksheet's position from 1.
    std::string rels_xml(unsigned number) const;
    std::string comments_xml() const;
    std::string vml_xml(unsigned number) const;
    bool has_rels() const { return !notes_.empty() || external_links() != 0; }
    std::size_t external_links() const;
    void append_features_head(std::string& out, bool selected) const;
    void append_features_tail(std::string& out, unsigned comments_rel, unsigned first_link_rel) const;

    struct ColumnSetting {
        double width = 8.43;
        std::optional<FormatId> format;
        bool hidden = false;
    };
    struct RowSetting {
        std::optional<double> height;
        bool hidden = false;
    };
    struct Link {
        std::string target;
        bool external = true;
        std::optional<std::string> tooltip;
    };
    using CellKey = std::pair<std::uint32_t, std::uint16_t>;

    Workbook* book_;
    std::string name_;
    bool hidden_ = false;
    std::vector<Cell> cells_;
    bool sorted_ = true;
    std::vector<Formula> formulas_;

    std::map<std::uint16_t, ColumnSetting> columns_;
    std::map<std::uint32_t, RowSetting> rows_;
    std::optional<std::uint32_t> tab_color_;
    std::optional<CellRect> autofilter_;
    std::optional<std::pair<std::uint32_t, std::uint16_t>> panes_;
    std::map<CellKey, std::string> notes_;
    std::map<CellKey, Link> links_;
    std::vector<std::pair<CellRect, DataValidation>> validations_;
    std::vector<CellRect> merges_;
    std::vector<std::pair<CellKey, Sparkline>> sparklines_;
    struct HeldConditional {
        CellRect range;
        ConditionalFormat format;
        std::uint32_t dxf = 0;  // the rules with a look of their own
        std::uint32_t priority = 0;
    };
    std::map<std::string, std::vector<HeldConditional>> conditionals_;
    std::size_t conditional_count_ = 0;
    void append_conditional_formats(std::string& out) const;
};

}  // namespace xlsx
