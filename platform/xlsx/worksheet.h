// One worksheet of a workbook: typed cells (numbers, booleans, strings,
// formatted blanks, formulas with their cached results) written at zero-based
// rows and columns in any order, a later write to a cell replacing the
// earlier one; its name and visibility; and the text of its part.
#pragma once

#include <cstdint>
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
// (a number, TRUE or FALSE, an error value, else a string).
struct Formula {
    std::string text;
    std::optional<std::string> cached;

    // The text handed on unchanged.
    static Formula unchanged(std::string_view text);
    // The text with the file format's future-function prefixes.
    static Formula with_future_prefixes(std::string_view text);
};

using WriteResult = platform::Result<void, XlsxError>;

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
    std::string part_xml(bool selected);

    Workbook* book_;
    std::string name_;
    bool hidden_ = false;
    std::vector<Cell> cells_;
    bool sorted_ = true;
    std::vector<Formula> formulas_;
};

}  // namespace xlsx
