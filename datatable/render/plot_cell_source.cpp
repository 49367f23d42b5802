// The sheet's cell source for embedded plots.
#include "datatable/render/plot_cell_source.h"

#include "datatable/data_table.h"
#include "datatable/model/cell_texts.h"
#include "datatable/render/cell_style.h"
#include "datatable/render/format.h"
#include "sheetcore/ascii.h"
#include "sheetcore/decimal_text.h"

#include <tbb/blocked_range.h>
#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <type_traits>

namespace datatable::render {

CellDatum CellDatum::from_text(std::string_view text) {
    if (text.empty()) return {};
    if (const std::optional<double> n = sheetcore::parse_decimal(text)) return {*n};
    if (sheetcore::ascii_iequals(text, "true")) return {true};
    if (sheetcore::ascii_iequals(text, "false")) return {false};
    return {std::string(text)};
}

namespace {

// A formula's value as a plot reads it: a finite number whole, never in the
// twelve digits the cell shows; a text as it stands (="007" is the text
// 007); anything else by the text it shows.
CellDatum value_datum(const sheetcore::Value& value, const sheetcore::StringTable& strings) {
    if (value.is_number() && std::isfinite(value.as_number())) return {value.as_number()};
    if (value.is_text()) {
        std::string text = value.display(strings);
        if (!text.empty()) return {std::move(text)};
        return {};
    }
    return CellDatum::from_text(value.display(strings));
}

// A typed text as a plot reads it, as formulas read it: in a cell formatted
// as text the text as it stands (007 is the text 007, not the number 7);
// elsewhere after a leading apostrophe the rest is a text ('007 is 007).
CellDatum typed_datum(std::string_view text, const TextFlags& flags, uint64_t row, uint64_t col) {
    if (literal_reads_as_text(flags, row, col, text)) return {std::string(text)};
    if (!text.empty() && text.front() == '\'') return {std::string(text.substr(1))};
    return CellDatum::from_text(text);
}

}  // namespace

std::optional<std::string> SheetCellSource::cell_text_at(uint64_t row, uint64_t col) const {
    const Cell cell{row, col};
    auto value_text = [&]() -> std::optional<std::string> {
        if (!cell_values) return std::nullopt;
        const auto it = cell_values->find(cell);
        if (it == cell_values->end()) return std::nullopt;
        static const sheetcore::StringTable kNoTexts;
        return it->second.display(strings ? *strings : kNoTexts);
    };
    // A pivot's block shows over empty cells, as the grid draws it.
    const auto pivot_text = [&]() -> std::optional<std::string> {
        std::optional<PivotCellShown> shown = pivot_cell_shown(pivots, row, col);
        if (!shown) return std::nullopt;
        return shown->number ? sheetcore::plain_number_text(*shown->number) : std::move(shown->text);
    };
    if (cell_texts) {
        if (const auto it = cell_texts->find(cell); it != cell_texts->end()) {
            if (!it->second.empty() && it->second.front() == '=') {
                if (std::optional<std::string> v = value_text()) return v;
            }
            if (it->second.empty())
                if (std::optional<std::string> shown = pivot_text()) return shown;
            return it->second;
        }
    }
    if (std::optional<std::string> v = value_text()) return v;
    if (std::optional<std::string> shown = pivot_text()) return shown;
    if (dataset) return dataset_cell_text(dataset.get(), row, col);
    return std::nullopt;
}

std::string SheetCellSource::other_sheet_text(std::string_view sheet, uint64_t row, uint64_t col) const {
    if (!other_sheets || !*other_sheets || row > UINT32_MAX || col > UINT32_MAX) return {};
    return (*other_sheets)(sheet, static_cast<uint32_t>(row), static_cast<uint32_t>(col));
}

CellDatum SheetCellSource::cell_datum(std::optional<std::string_view> sheet, uint64_t row, uint64_t col) const {
    if (sheet) {
        // Another sheet's cell as that sheet's own plots read it: a literal
        // of a cell formatted as text and a formula's text result are the
        // texts they are, typed input drops a leading apostrophe.
        if (other_sheet_cells && *other_sheet_cells && row <= UINT32_MAX && col <= UINT32_MAX) {
            OtherSheetCell cell = (*other_sheet_cells)(*sheet, static_cast<uint32_t>(row), static_cast<uint32_t>(col));
            if (cell.kind == OtherSheetCell::Kind::Input) return typed_datum(cell.text, TextFlags{}, row, col);
            if (cell.text.empty()) return {};
            return {std::move(cell.text)};
        }
        return CellDatum::from_text(other_sheet_text(*sheet, row, col));
    }
    // As cell_text_at, with a formula's number and a typed text as above.
    static const sheetcore::StringTable kNoTexts;
    const Cell cell{row, col};
    const sheetcore::Value* value = nullptr;
    if (cell_values)
        if (const auto it = cell_values->find(cell); it != cell_values->end()) value = &it->second;
    if (cell_texts)
        if (const auto it = cell_texts->find(cell); it != cell_texts->end()) {
            const std::string& typed = it->second;
            if (!typed.empty() && typed.front() == '=' && value) return value_datum(*value, strings ? *strings : kNoTexts);
            if (!typed.empty() && typed.front() != '=') return typed_datum(typed, TextFlags::of(format), row, col);
        }
    if (value && !(cell_texts && cell_texts->contains(cell))) return value_datum(*value, strings ? *strings : kNoTexts);
    const std::optional<std::string> text = cell_text_at(row, col);
    return text ? CellDatum::from_text(*text) : CellDatum{};
}

std::string SheetCellSource::cell_display_text(std::optional<std::string_view> sheet, uint64_t row,
                                               uint64_t col) const {
    if (sheet) {
        if (other_sheet_cells && *other_sheet_cells && row <= UINT32_MAX && col <= UINT32_MAX) {
            OtherSheetCell cell = (*other_sheet_cells)(*sheet, static_cast<uint32_t>(row), static_cast<uint32_t>(col));
            if (cell.kind == OtherSheetCell::Kind::Flagged) return std::move(cell.text);
        }
        const CellDatum d = CellDatum::from_text(other_sheet_text(*sheet, row, col));
        if (const double* n = std::get_if<double>(&d.data)) return sheetcore::plain_number_text(*n);
        if (const std::string* t = std::get_if<std::string>(&d.data)) return *t;
        if (const bool* b = std::get_if<bool>(&d.data)) return *b ? "TRUE" : "FALSE";
        return {};
    }
    const std::optional<std::string> text = cell_text_at(row, col);
    if (!text) return {};
    const uint16_t style_id = effective_style_id(format, row, col);
    const sheetcore::Style* style = format.style_sheet ? format.style_sheet->style(style_id) : nullptr;
    const uint16_t number_format = style ? style->number_format : 0;
    const sheetcore::SharedText code = format.style_sheet ? format.style_sheet->number_format(number_format)
                                                          : sheetcore::StyleSheet::number_format({}, 0);
    // A formula's number is formatted from its full value, as the grid
    // formats it, not from General's twelve digits.
    const Cell cell{row, col};
    if (cell_values && strings)
        if (const auto v = cell_values->find(cell); v != cell_values->end() && v->second.is_number()) {
            bool formula = true;
            if (cell_texts)
                if (const auto own = cell_texts->find(cell); own != cell_texts->end())
                    formula = !own->second.empty() && own->second.front() == '=';
            if (formula) return format_with_number_format(value_text_for_code(v->second, strings->texts(), *code), *code);
        }
    return format_with_number_format(*text, *code);
}

struct SheetCellSource::RowBand {
    // Held so that the entries below stay, and no other map takes their
    // place at the same address while the band is kept.
    std::shared_ptr<const CellTextMap> texts_map;
    std::shared_ptr<const CellValueMap> values_map;
    uint64_t first_row = 0;
    uint64_t last_row = 0;
    // In parts, one per task of the pass that found them, in no order.
    std::vector<std::vector<std::pair<Cell, const std::string*>>> texts;
    std::vector<std::vector<std::pair<Cell, const sheetcore::Value*>>> values;
};

std::shared_ptr<const SheetCellSource::RowBand> SheetCellSource::row_band(uint64_t first_row,
                                                                          uint64_t last_row) const {
    // A band holds at most this many cells (24 bytes each); a sheet with
    // more filled cells is passed over once per read.
    constexpr size_t kMaxBandCells = size_t{1} << 22;
    const auto covers = [&](const RowBand& band) {
        return band.texts_map == cell_texts && band.values_map == cell_values &&
               band.first_row <= first_row && last_row <= band.last_row;
    };
    {
        // Held only to look: the pass below runs tasks, and a task of
        // another read of this source on the same thread must not wait on it.
        std::lock_guard<std::mutex> lock(row_band_cache_->mutex);
        if (const std::shared_ptr<const RowBand>& band = row_band_cache_->band) return covers(*band) ? band : nullptr;
        if (row_band_cache_->tried) return nullptr;
        row_band_cache_->tried = true;
    }
    const size_t filled = (cell_texts ? cell_texts->size() : 0) + (cell_values ? cell_values->size() : 0);
    if (filled > kMaxBandCells) return nullptr;

    auto band = std::make_shared<RowBand>();
    band->texts_map = cell_texts;
    band->values_map = cell_values;
    band->first_row = first_row;
    band->last_row = last_row;
    const auto scan = [&](const auto& map, auto& parts) {
        using Part = typename std::decay_t<decltype(parts)>::value_type;
        tbb::enumerable_thread_specific<Part> found;
        tbb::parallel_for(tbb::blocked_range<size_t>(0, map.bucket_count(), 16),
                          [&](const tbb::blocked_range<size_t>& buckets) {
                              Part& part = found.local();
                              for (size_t b = buckets.begin(); b < buckets.end(); ++b) {
                                  for (auto it = map.begin(b); it != map.end(b); ++it) {
                                      if (it->first.row < first_row || it->first.row > last_row) continue;
                                      part.emplace_back(it->first, &it->second);
                                  }
                              }
                          });
        for (Part& part : found) parts.push_back(std::move(part));
    };
    if (cell_texts) scan(*cell_texts, band->texts);
    if (cell_values) scan(*cell_values, band->values);
    std::lock_guard<std::mutex> lock(row_band_cache_->mutex);
    row_band_cache_->band = band;
    return band;
}

namespace {

// A sink appending to a vector of cells.
class CellVectorSink final : public CellDataSink {
public:
    explicit CellVectorSink(std::vector<CellDatum>& out) : out_(out), at_(out.size()) {}
    void extend(size_t n) override { out_.resize(at_ + n); }
    void put(size_t i, CellDatum::Data&& data) override { out_[at_ + i].data = std::move(data); }

private:
    std::vector<CellDatum>& out_;
    size_t at_;
};

}  // namespace

std::optional<uint64_t> PlotCellSource::cell_data_to(std::optional<std::string_view> sheet, uint64_t first_row,
                                                     uint64_t last_row, uint64_t first_col, uint64_t last_col,
                                                     CellDataSink& out) const {
    std::vector<CellDatum> data;
    const std::optional<uint64_t> rows = cell_data(sheet, first_row, last_row, first_col, last_col, data);
    if (!rows) return std::nullopt;
    out.extend(data.size());
    for (size_t i = 0; i < data.size(); ++i) {
        if (!data[i].is_empty()) out.put(i, std::move(data[i].data));
    }
    return rows;
}

std::optional<uint64_t> SheetCellSource::cell_data(std::optional<std::string_view> sheet, uint64_t first_row,
                                                   uint64_t last_row, uint64_t first_col, uint64_t last_col,
                                                   std::vector<CellDatum>& out) const {
    CellVectorSink sink(out);
    return cell_data_to(sheet, first_row, last_row, first_col, last_col, sink);
}

std::optional<uint64_t> SheetCellSource::cell_data_to(std::optional<std::string_view> sheet, uint64_t first_row,
                                                      uint64_t last_row, uint64_t first_col, uint64_t last_col,
                                                      CellDataSink& out) const {
    // A data set's rows come cell by cell from its window, another sheet's
    // through the workbook's reader.
    if (sheet || dataset || last_row < first_row || last_col < first_col) return std::nullopt;
    constexpr uint64_t kMaxWidth = uint64_t{1} << 16;
    constexpr uint64_t kMaxRows = uint64_t{1} << 40;
    const uint64_t width = last_col - first_col + 1;
    if (width > kMaxWidth || last_row - first_row >= kMaxRows) return std::nullopt;
    // A pivot's cells are read one by one, as the pivot lays them out.
    for (const EmbeddedPivot& p : pivots)
        if (p.anchor_row <= last_row && first_row < p.anchor_row + p.output_rows && p.anchor_col <= last_col &&
            first_col < p.anchor_col + p.output_cols)
            return std::nullopt;
    // A pass over the maps pays off once the rectangle is a fair share of
    // them; a few cells of a large sheet are looked up one by one, and a
    // rectangle whose filled part would not fit a bounded layout likewise.
    const size_t filled = (cell_texts ? cell_texts->size() : 0) + (cell_values ? cell_values->size() : 0);
    if ((last_row - first_row + 1) * width * 4 < filled) return std::nullopt;
    // The layout holds about 100 bytes a cell until the caller has taken
    // the cells: up to 4M cells (a million rows of four columns) in bulk.
    constexpr uint64_t kMaxSlots = uint64_t{1} << 22;

    // Where each filled cell of the rectangle lies: picked from the row band
    // when it covers the rectangle's rows, else from one pass over each map,
    // its chunks walked in parallel (each chunk by one task, into that
    // task's own list).
    const auto in_rectangle = [&](const Cell& c) {
        return c.row >= first_row && c.row <= last_row && c.col >= first_col && c.col <= last_col;
    };
    const auto slot_of = [&](const Cell& c) { return (c.row - first_row) * width + (c.col - first_col); };
    struct Hits {
        std::vector<std::pair<uint64_t, const std::string*>> texts;
        std::vector<std::pair<uint64_t, const sheetcore::Value*>> values;
        uint64_t rows = 0;
    };
    tbb::enumerable_thread_specific<Hits> found;
    if (const std::shared_ptr<const RowBand> band = row_band(first_row, last_row)) {
        const auto pick = [&](const auto& parts, auto member) {
            tbb::parallel_for(tbb::blocked_range<size_t>(0, parts.size(), 1), [&](const tbb::blocked_range<size_t>& r) {
                Hits& hits = found.local();
                for (size_t p = r.begin(); p < r.end(); ++p) {
                    for (const auto& [cell, entry] : parts[p]) {
                        if (!in_rectangle(cell)) continue;
                        (hits.*member).emplace_back(slot_of(cell), entry);
                        hits.rows = std::max(hits.rows, cell.row - first_row + 1);
                    }
                }
            });
        };
        pick(band->texts, &Hits::texts);
        pick(band->values, &Hits::values);
    } else {
        const auto scan = [&](const auto& map, auto member) {
            tbb::parallel_for(tbb::blocked_range<size_t>(0, map.bucket_count(), 16),
                              [&](const tbb::blocked_range<size_t>& buckets) {
                                  Hits& hits = found.local();
                                  for (size_t b = buckets.begin(); b < buckets.end(); ++b) {
                                      for (auto it = map.begin(b); it != map.end(b); ++it) {
                                          if (!in_rectangle(it->first)) continue;
                                          (hits.*member).emplace_back(slot_of(it->first), &it->second);
                                          hits.rows = std::max(hits.rows, it->first.row - first_row + 1);
                                      }
                                  }
                              });
        };
        if (cell_texts) scan(*cell_texts, &Hits::texts);
        if (cell_values) scan(*cell_values, &Hits::values);
    }
    uint64_t rows = 0;
    for (const Hits& hits : found) rows = std::max(rows, hits.rows);

    if (rows * width > kMaxSlots) return std::nullopt;
    const size_t slots = static_cast<size_t>(rows * width);
    // A million rows' slots are cleared and filled side by side, so that
    // their pages are first touched by several threads rather than one.
    const auto text_at = std::make_unique_for_overwrite<const std::string*[]>(slots);
    const auto value_at = std::make_unique_for_overwrite<const sheetcore::Value*[]>(slots);
    tbb::parallel_for(tbb::blocked_range<size_t>(0, slots, size_t{1} << 16), [&](const tbb::blocked_range<size_t>& r) {
        std::fill(text_at.get() + r.begin(), text_at.get() + r.end(), nullptr);
        std::fill(value_at.get() + r.begin(), value_at.get() + r.end(), nullptr);
    });
    std::vector<const Hits*> lists;
    for (const Hits& hits : found) lists.push_back(&hits);
    // Each slot is one cell, found in one list at most.
    tbb::parallel_for(size_t{0}, lists.size(), [&](size_t k) {
        for (const auto& [slot, text] : lists[k]->texts) text_at[slot] = text;
        for (const auto& [slot, value] : lists[k]->values) value_at[slot] = value;
    });
    static const sheetcore::StringTable kNoTexts;
    const sheetcore::StringTable& result_texts = strings ? *strings : kNoTexts;
    // As cell_text_at: a formula shows its computed value while it has one,
    // an entered text shows as it is, a value alone shows its display.
    const TextFlags flags = TextFlags::of(format);
    out.extend(slots);
    tbb::parallel_for(tbb::blocked_range<size_t>(0, slots, 4096), [&](const tbb::blocked_range<size_t>& span) {
        for (size_t i = span.begin(); i < span.end(); ++i) {
            const std::string* text = text_at[i];
            const sheetcore::Value* value = value_at[i];
            if (text && (text->empty() || text->front() != '=' || !value)) {
                out.put(i, typed_datum(*text, flags, first_row + i / width, first_col + i % width).data);
            } else if (value) {
                out.put(i, value_datum(*value, result_texts).data);
            }
        }
    });
    return rows;
}

SheetCellSource sheet_cell_source(const DataTable& sheet) {
    SheetCellSource source;
    source.cell_texts = sheet.content.cell_texts;
    source.cell_values = sheet.content.cell_values;
    source.strings = sheet.content.formula_result_strings;
    source.dataset = sheet.data.dataset;
    source.format = sheet.format;
    source.other_sheets = sheet.recalc.sheet_reader;
    source.other_sheet_cells = sheet.recalc.sheet_cell_reader;
    source.pivots = sheet.view.embedded_pivots;
    return source;
}

std::shared_ptr<const PlotCellSource> plot_cell_source(const DataTable& sheet) {
    return std::make_shared<SheetCellSource>(sheet_cell_source(sheet));
}

}  // namespace datatable::render

