// A DataSource over cells set by A1 address, for the layer data tests: each
// cell has a value and, optionally, the text the sheet displays for it.
// Every lookup is counted, on the one thread that reads the small ranges
// these tests read.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <tuple>

#include "plotdsl/data/data_source.h"
#include "plotdsl/model/data_ref.h"

namespace plotdsl::testing {

class SheetSource : public DataSource {
public:
    // No sheet: the plot's own sheet.
    using Sheet = std::optional<std::string>;
    SheetSource& set(const std::string& address, PlotCell value, const Sheet& sheet = std::nullopt) {
        const CellAddress a = *parse_cell_address(address);
        cells_[{sheet, *a.row, a.col}] = std::move(value);
        return *this;
    }
    SheetSource& set_text(const std::string& address, const std::string& shown, const Sheet& sheet = std::nullopt) {
        const CellAddress a = *parse_cell_address(address);
        texts_[{sheet, *a.row, a.col}] = shown;
        return *this;
    }
    // The column's cells from `first_row` (one-based) down, one per value.
    template <class... Values>
    SheetSource& column(const std::string& letters, std::uint64_t first_row, Values... values) {
        std::uint64_t row = first_row;
        (set(letters + std::to_string(row++), PlotCell(values)), ...);
        return *this;
    }

    PlotCell cell_value(std::optional<std::string_view> sheet, std::uint64_t row,
                        std::uint64_t col) const override {
        ++value_reads;
        auto it = cells_.find({sheet_key(sheet), row, col});
        return it == cells_.end() ? PlotCell{} : it->second;
    }
    std::optional<std::string> cell_text(std::optional<std::string_view> sheet, std::uint64_t row,
                                         std::uint64_t col) const override {
        ++text_reads;
        auto it = texts_.find({sheet_key(sheet), row, col});
        if (it == texts_.end()) return std::nullopt;
        return it->second;
    }

    mutable std::uint64_t value_reads = 0;
    mutable std::uint64_t text_reads = 0;

private:
    using Key = std::tuple<Sheet, std::uint64_t, std::uint64_t>;
    static Sheet sheet_key(std::optional<std::string_view> sheet) {
        if (!sheet) return std::nullopt;
        return std::string(*sheet);
    }
    std::map<Key, PlotCell> cells_;
    std::map<Key, std::string> texts_;
};

}  // namespace plotdsl::testing
