// DataSource: the caller's view of the workbook through which a plot reads
// its cells (the sheet grid reads a sheet's cells, the mark thumbnails read
// sample data). The plot code never reaches a sheet any other way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace plotdsl {

// One cell's content. The variant index is the stored tag: Number 0, Text 1,
// Bool 2, Empty 3.
struct PlotCell {
    enum class Kind : std::uint8_t { Number = 0, Text = 1, Bool = 2, Empty = 3 };
    using Storage = std::variant<double, std::string, bool, std::monostate>;

    Storage value = std::monostate{};

    PlotCell() = default;
    PlotCell(double number) : value(number) {}
    PlotCell(std::string text) : value(std::move(text)) {}
    PlotCell(const char* text) : value(std::string(text)) {}
    PlotCell(bool flag) : value(flag) {}

    Kind kind() const { return static_cast<Kind>(value.index()); }
    bool empty() const { return kind() == Kind::Empty; }
    const double* number() const { return std::get_if<double>(&value); }
    const std::string* text() const { return std::get_if<std::string>(&value); }
    const bool* boolean() const { return std::get_if<bool>(&value); }

    friend bool operator==(const PlotCell&, const PlotCell&) = default;
};

// Where a bulk read puts its cells: room for `n` more cells, Empty, then
// each cell that is not Empty by its place among them. Each place is put
// at most once, possibly from several threads at once.
class PlotCellSink {
public:
    virtual ~PlotCellSink() = default;
    virtual void extend(std::size_t n) = 0;
    virtual void put(std::size_t i, PlotCell::Storage&& value) = 0;
};

// Rows and columns are zero-based. An absent sheet name means the sheet the
// plot belongs to; an empty one is passed on as it is, and what it denotes
// (like a sheet that does not exist) is the implementation's business.
// Implementations are only read, and only during a build, possibly from
// worker threads: a large bounded range of a source that reads cell by cell
// has its cells read side by side, so cell_value may be called from several
// threads at once.
class DataSource {
public:
    virtual ~DataSource() = default;
    // The cell's content; Empty for a cell that does not exist.
    virtual PlotCell cell_value(std::optional<std::string_view> sheet, std::uint64_t row,
                                std::uint64_t col) const = 0;
    // The cell as the sheet displays it; absent when there is no such cell.
    virtual std::optional<std::string> cell_text(std::optional<std::string_view> sheet,
                                                 std::uint64_t row, std::uint64_t col) const = 0;
    // The cells of rows first_row..last_row and columns first_col..last_col
    // in one read, row by row and left to right, each as cell_value gives it,
    // put into `out`. A source may stop after the last row that holds
    // anything in the rectangle: it returns the rows it gave, and every
    // later row reads Empty. None (the default) when the source reads cell
    // by cell only; the caller then calls cell_value.
    virtual std::optional<std::uint64_t> read_cells(std::optional<std::string_view> sheet, std::uint64_t first_row,
                                                    std::uint64_t last_row, std::uint64_t first_col,
                                                    std::uint64_t last_col, PlotCellSink& out) const {
        (void)sheet, (void)first_row, (void)last_row, (void)first_col, (void)last_col, (void)out;
        return std::nullopt;
    }
};

}  // namespace plotdsl
