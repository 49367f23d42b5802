#include "plotdsl/builder/range_column.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <tbb/blocked_range.h>
#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_sort.h>

#include "plotdsl/draw/number_text.h"
#include "plotdsl/scale/plot_dates.h"
#include "sheetcore/ascii.h"
#include "sheetcore/dates.h"
#include "sheetcore/first_touch.h"
#include "sheetcore/text_space.h"
#include "sheetcore/value.h"

namespace plotdsl {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// A whole-column range is scanned at most to this row (zero-based), the
// last row of a workbook sheet.
constexpr std::uint64_t kLastScannedRow = 1048575;
// Cells reserved ahead for a bounded range, and read side by side at a
// time from a source that reads cell by cell.
constexpr std::uint64_t kReserveCells = std::uint64_t{1} << 24;
// From this many cells on, a bounded range of a source that reads cell by
// cell is read in parts of this many cells side by side.
constexpr std::size_t kCellsPerPart = std::size_t{1} << 13;
// A whole-column range ends once this many rows in a row are unfilled.
constexpr std::uint64_t kEmptyRowsToStop = 100;

// What a text cell reads as, in the order the tests are applied.
enum class TextKind : std::uint8_t {
    Blank,      // empty or an NA word
    Date,       // a plot date
    Decimal,    // a plain decimal literal
    Formatted,  // a number as people type it
    Word,       // anything else
    IsoDate,    // a plot date in the form YYYY-MM-DD
    Error,      // a cell's error value, such as #DIV/0! or #N/A
};

struct TextReading {
    TextKind kind = TextKind::Word;
    double value = kNaN;  // the day number or the number
};

// A percentage as the sheet shows one: a number as people type it followed
// by "%" (12.5%, -3%, (5%), 1,200%), read as its fraction (0.125).
std::optional<double> read_percentage(std::string_view text) {
    const std::string_view trimmed = sheetcore::trim(text);
    std::string number;
    if (trimmed.ends_with("%")) {
        number = trimmed.substr(0, trimmed.size() - 1);
    } else if (trimmed.ends_with("%)")) {
        number = std::string(trimmed.substr(0, trimmed.size() - 2)) + ")";
    } else {
        return std::nullopt;
    }
    const std::optional<double> v = parse_formatted_number(number);
    if (!v) return std::nullopt;
    return *v / 100;
}

TextReading read_text(std::string_view text) {
    // Never empty nor an NA word, and read first by parse_plot_date too.
    if (auto day = parse_iso_date(text)) return {TextKind::IsoDate, *day};
    if (text.empty() || is_na_word(text)) return {TextKind::Blank, kNaN};
    if (is_error_value(text)) return {TextKind::Error, kNaN};
    if (auto day = parse_plot_date(text)) return {TextKind::Date, *day};
    if (auto v = read_decimal_literal(text)) return {TextKind::Decimal, *v};
    if (auto v = parse_formatted_number(text)) return {TextKind::Formatted, *v};
    if (auto v = read_percentage(text)) return {TextKind::Formatted, *v};
    return {TextKind::Word, kNaN};
}

// One cell as read: its kind and, for a text, what it reads as. The text
// readings follow the kinds, so `tag >= Blank` is a text cell. An IsoDate
// text is not kept: its day number formats back to it.
enum class CellTag : std::uint8_t { Number, Bool, Empty, Blank, Date, Decimal, Formatted, Word, IsoDate, Error };

CellTag text_tag(TextKind kind) {
    return static_cast<CellTag>(static_cast<std::uint8_t>(CellTag::Blank) + static_cast<std::uint8_t>(kind));
}
bool is_text(CellTag tag) { return tag >= CellTag::Blank; }
// Whether the text is kept in the block's character buffer.
bool keeps_text(CellTag tag) { return is_text(tag) && tag != CellTag::IsoDate; }
bool is_date(CellTag tag) { return tag == CellTag::Date || tag == CellTag::IsoDate; }

const char* flag_text(double value) { return value != 0.0 ? "true" : "false"; }

// The text an IsoDate cell was read from: its day number as YYYY-MM-DD
// (the year has four digits, as parse_iso_date read it).
std::string iso_date_text(double day) {
    const sheetcore::CivilDate d =
        sheetcore::date_from_days(static_cast<std::int64_t>(day)).value_or(sheetcore::CivilDate{});
    const auto digit = [](std::uint32_t v) { return static_cast<char>('0' + v % 10); };
    const auto year = static_cast<std::uint32_t>(d.year);
    const char text[10] = {digit(year / 1000), digit(year / 100), digit(year / 10), digit(year), '-',
                           digit(d.month / 10), digit(d.month), '-', digit(d.day / 10), digit(d.day)};
    return std::string(text, sizeof text);
}

// The cells of a rectangle, row-major, each text read once so that header
// detection, type inference and conversion share the reading. A cell is a
// tag and a value (the number, the flag as 1 or 0, a text's day number or
// number, NaN otherwise), held column-wise so that a column of numbers is
// the value array itself. The texts of text cells are kept beside in one
// character buffer, in cell order, as they are (NA words included); the
// texts a number or flag displays are written only when a conversion asks
// for them.
struct CellBlock {
    std::uint64_t first_row = 0;
    std::uint64_t width = 0;
    std::vector<double> values;
    std::vector<CellTag> tags;
    std::string chars;
    // Where each text ends in `chars`; text k starts where text k - 1 ends.
    std::vector<std::size_t> text_ends;

    std::size_t size() const { return tags.size(); }
    std::size_t offset(std::uint64_t row) const { return static_cast<std::size_t>((row - first_row) * width); }

    // Room for `n` cells, its pages touched side by side.
    void reserve(std::size_t n) {
        sheetcore::reserve_touched(values, n);
        sheetcore::reserve_touched(tags, n);
    }

    std::string_view text(std::size_t k) const {
        const std::size_t begin = k == 0 ? 0 : text_ends[k - 1];
        return std::string_view(chars).substr(begin, text_ends[k] - begin);
    }

    void push(CellTag tag, double value) {
        tags.push_back(tag);
        values.push_back(value);
    }

    // Reads one cell into its tag and value; true when the block keeps its
    // text.
    static bool read_cell(const PlotCell& cell, CellTag& tag, double& value) {
        if (const double* v = cell.number()) {
            tag = CellTag::Number;
            value = *v;
        } else if (const std::string* t = cell.text()) {
            const TextReading reading = read_text(*t);
            tag = text_tag(reading.kind);
            value = reading.value;
            return keeps_text(tag);
        } else if (const bool* b = cell.boolean()) {
            tag = CellTag::Bool;
            value = *b ? 1.0 : 0.0;
        } else {
            tag = CellTag::Empty;
            value = kNaN;
        }
        return false;
    }

    // Appends one sheet row read cell by cell; true when some cell of it is
    // not Empty.
    bool append_row(const DataRef& range, const DataSource& source, std::optional<std::string_view> sheet,
                    std::uint64_t row) {
        bool filled = false;
        for (std::uint64_t col = range.start_col;; ++col) {
            const PlotCell cell = source.cell_value(sheet, row, col);
            CellTag tag;
            double value;
            if (read_cell(cell, tag, value)) {
                if (text_ends.capacity() == 0) text_ends.reserve(tags.capacity());
                chars += *cell.text();
                text_ends.push_back(chars.size());
            }
            push(tag, value);
            filled = filled || tag != CellTag::Empty;
            if (col == range.end_col) break;
        }
        return filled;
    }

    bool row_filled(std::uint64_t row) const {
        const std::size_t at = offset(row);
        for (std::size_t i = at; i < at + width; ++i) {
            if (tags[i] != CellTag::Empty) return true;
        }
        return false;
    }

    // Keeps the first `rows` rows; rows past the cells read are Empty, and
    // texts after the last kept cell stay unreferenced.
    void resize_rows(std::uint64_t rows) {
        tags.resize(static_cast<std::size_t>(rows * width), CellTag::Empty);
        values.resize(tags.size(), kNaN);
    }

    bool cell_is_data(std::size_t i) const {
        const CellTag tag = tags[i];
        return tag == CellTag::Number || (is_text(tag) && tag != CellTag::Word);
    }

    bool row_has_data(std::uint64_t row) const {
        const std::size_t at = offset(row);
        for (std::size_t i = at; i < at + width; ++i) {
            if (cell_is_data(i)) return true;
        }
        return false;
    }

    // The index of the first text at or after cell `from`.
    std::size_t texts_before(std::size_t from) const {
        return static_cast<std::size_t>(std::count_if(tags.begin(), tags.begin() + static_cast<std::ptrdiff_t>(from),
                                                      [](CellTag tag) { return keeps_text(tag); }));
    }

    // The cells from index `from` on as they are displayed: a number in its
    // shortest form, a flag "true" or "false", a text as it is (an NA word
    // missing with `na_missing`; an empty text stays empty), Empty missing.
    // Written in parts side by side, each part first told where its texts
    // begin, in room touched side by side.
    DataColumn::Texts displayed(std::size_t from, bool na_missing) const {
        DataColumn::Texts out = sheetcore::touched_vector<std::optional<std::string>>(size() - from);
        const std::size_t parts = (out.size() + kCellsPerPart - 1) / kCellsPerPart;
        const auto part_end = [&](std::size_t p) { return std::min(size(), from + (p + 1) * kCellsPerPart); };
        // The index of the first text of each part.
        std::vector<std::size_t> first_text(parts + 1, 0);
        first_text[0] = texts_before(from);
        tbb::parallel_for(std::size_t{0}, parts, [&](std::size_t p) {
            first_text[p + 1] = static_cast<std::size_t>(
                std::count_if(tags.begin() + static_cast<std::ptrdiff_t>(from + p * kCellsPerPart),
                              tags.begin() + static_cast<std::ptrdiff_t>(part_end(p)),
                              [](CellTag tag) { return keeps_text(tag); }));
        });
        for (std::size_t p = 0; p < parts; ++p) first_text[p + 1] += first_text[p];
        tbb::parallel_for(std::size_t{0}, parts, [&](std::size_t p) {
            std::size_t k = first_text[p];
            for (std::size_t i = from + p * kCellsPerPart, end = part_end(p); i < end; ++i) {
                const CellTag tag = tags[i];
                std::optional<std::string>& shown = out[i - from];
                switch (tag) {
                    case CellTag::Number: append_shortest(shown.emplace(), values[i]); break;
                    case CellTag::Bool: shown.emplace(flag_text(values[i])); break;
                    case CellTag::Empty: break;
                    case CellTag::IsoDate: shown.emplace(iso_date_text(values[i])); break;
                    default: {
                        const std::string_view t = text(k++);
                        if (na_missing && tag == CellTag::Blank && !t.empty()) break;
                        shown.emplace(t);
                        break;
                    }
                }
            }
        });
        return out;
    }

    bool row_all_text(std::uint64_t row) const {
        const std::size_t at = offset(row);
        for (std::size_t i = at; i < at + width; ++i) {
            if (!is_text(tags[i])) return false;
        }
        return true;
    }
};

// A bulk read's cells read into a block as the source puts them, possibly
// from several threads at once. The texts the block keeps are gathered with
// their places and join its texts in cell order once the read is done.
class BlockSink final : public PlotCellSink {
public:
    explicit BlockSink(CellBlock& block) : block_(block) {}

    void extend(std::size_t n) override {
        base_ = block_.size();
        // A range read in several goes grows its room geometrically.
        if (base_ + n > block_.tags.capacity()) block_.reserve(std::max(base_ + n, 2 * block_.tags.capacity()));
        block_.tags.resize(base_ + n, CellTag::Empty);
        block_.values.resize(block_.tags.size(), kNaN);
    }
    void put(std::size_t i, PlotCell::Storage&& value) override {
        PlotCell cell;
        cell.value = std::move(value);
        put_cell(i, std::move(cell));
    }
    // The same for a cell read here, without moving it into another.
    void put_cell(std::size_t i, PlotCell&& cell) {
        const std::size_t at = base_ + i;
        if (at >= block_.size()) return;
        if (CellBlock::read_cell(cell, block_.tags[at], block_.values[at])) {
            texts_.local().emplace_back(at, std::move(std::get<std::string>(cell.value)));
        }
    }

    void finish() {
        std::vector<std::pair<std::size_t, std::string>> texts;
        for (auto& part : texts_) {
            texts.insert(texts.end(), std::make_move_iterator(part.begin()), std::make_move_iterator(part.end()));
        }
        tbb::parallel_sort(texts.begin(), texts.end(),
                           [](const auto& a, const auto& b) { return a.first < b.first; });
        block_.text_ends.reserve(block_.text_ends.size() + texts.size());
        for (const auto& [at, text] : texts) {
            block_.chars += text;
            block_.text_ends.push_back(block_.chars.size());
        }
    }

private:
    CellBlock& block_;
    std::size_t base_ = 0;
    tbb::enumerable_thread_specific<std::vector<std::pair<std::size_t, std::string>>> texts_;
};

RangeColumn empty_result() { return RangeColumn{}; }

// Reads the `cells` cells of `range` from `first_row` on, row by row and left
// to right, one cell_value call each, into `sink` as a bulk read would put
// them: in parts side by side, at most kReserveCells cells at a time so that
// the block grows only as far as its cells are read.
void read_cells_side_by_side(const DataRef& range, const DataSource& source, std::optional<std::string_view> sheet,
                             std::uint64_t first_row, std::uint64_t cells, std::uint64_t width, BlockSink& sink) {
    for (std::uint64_t done = 0; done < cells;) {
        const auto n = static_cast<std::size_t>(std::min(cells - done, kReserveCells));
        sink.extend(n);
        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, n, kCellsPerPart),
                          [&](const tbb::blocked_range<std::size_t>& r) {
                              std::uint64_t row = first_row + (done + r.begin()) / width;
                              std::uint64_t col = range.start_col + (done + r.begin()) % width;
                              for (std::size_t i = r.begin(); i != r.end(); ++i) {
                                  PlotCell cell = source.cell_value(sheet, row, col);
                                  if (!cell.empty()) sink.put_cell(i, std::move(cell));
                                  if (col == range.end_col) {
                                      col = range.start_col;
                                      ++row;
                                  } else {
                                      ++col;
                                  }
                              }
                          });
        done += n;
    }
}

// The typed column and, when kept, display texts of the cells from index
// `from` on.
RangeColumn convert(CellBlock&& block, std::size_t from, RangeDisplay display) {
    const std::size_t n = block.size() - from;
    // One bit per tag that some cell has.
    std::uint32_t seen = 0;
    for (std::size_t i = from; i < block.size(); ++i) seen |= std::uint32_t{1} << static_cast<unsigned>(block.tags[i]);
    const auto any_of_tags = [&](std::initializer_list<CellTag> tags) {
        return std::any_of(tags.begin(), tags.end(),
                           [&](CellTag tag) { return (seen >> static_cast<unsigned>(tag) & 1) != 0; });
    };
    using T = CellTag;
    const bool all_dates = !any_of_tags({T::Number, T::Decimal, T::Formatted, T::Bool, T::Word});
    const bool all_numbers = !any_of_tags({T::Bool, T::Word, T::Date, T::IsoDate});
    const bool any_filled = (seen & ~(std::uint32_t{1} << static_cast<unsigned>(T::Empty))) != 0;
    const bool typed_as_date = all_dates && any_filled;
    const bool keep_display = display == RangeDisplay::Kept;

    RangeColumn out;
    if (typed_as_date) {
        // Only Empty cells and date or blank texts are left here. The days
        // are written in parts side by side, in room touched side by side.
        DataColumn::Dates days = sheetcore::touched_vector<std::optional<double>>(n);
        tbb::parallel_for(tbb::blocked_range<std::size_t>(from, block.size(), kCellsPerPart),
                          [&](const tbb::blocked_range<std::size_t>& r) {
                              for (std::size_t i = r.begin(); i != r.end(); ++i) {
                                  if (is_date(block.tags[i])) days[i - from] = block.values[i];
                              }
                          });
        out.column = DataColumn{std::move(days)};
    } else if (all_numbers) {
        // Numbers, blank texts (NaN), number texts and Empty cells (NaN):
        // the values as read, taken over once the display texts are made
        // from them.
        if (keep_display) out.display = block.displayed(from, true);
        if (from == 0) {
            out.column = number_column(std::move(block.values));
        } else {
            out.column = number_column(std::vector<double>(block.values.begin() + static_cast<std::ptrdiff_t>(from),
                                                           block.values.end()));
        }
        return out;
    } else {
        // Texts as they are (NA words stay text here), numbers and flags as
        // they are displayed, Empty missing.
        out.column = text_column(block.displayed(from, false));
    }
    // An NA word displays as missing; an empty text stays an empty text.
    if (keep_display) out.display = block.displayed(from, true);
    return out;
}

}  // namespace

bool is_error_value(std::string_view text) {
    // "#ERROR!" is shown for a failure without a kind of its own.
    return !text.empty() && text.front() == '#' &&
           (sheetcore::CellError::from_literal(text).has_value() || text == "#ERROR!");
}

bool is_na_word(std::string_view text) {
    for (std::string_view word : {"NA", "N/A", "NAN", "NULL", "NONE"}) {
        if (sheetcore::ascii_iequals(text, word)) return true;
    }
    return false;
}

std::optional<double> cell_text_number(std::string_view text) {
    const std::string_view trimmed = sheetcore::trim(text);
    if (auto v = read_decimal_literal(trimmed)) return v;
    if (auto v = parse_formatted_number(trimmed)) return v;
    return read_percentage(trimmed);
}

bool cell_is_data(const PlotCell& cell) {
    if (cell.number()) return true;
    const std::string* text = cell.text();
    return text && read_text(*text).kind != TextKind::Word;
}

bool row_has_data(std::span<const PlotCell> row) {
    return std::any_of(row.begin(), row.end(), [](const PlotCell& c) { return cell_is_data(c); });
}

DataRef ordered_corners(DataRef range) {
    if (range.end_col < range.start_col) std::swap(range.start_col, range.end_col);
    if (range.start_row && range.end_row && *range.end_row < *range.start_row) std::swap(range.start_row, range.end_row);
    return range;
}

RangeColumn read_range_column(const DataRef& written, const DataSource& source, bool header, RangeDisplay display,
                              RangeHeaders headers) {
    const DataRef range = ordered_corners(written);
    CellBlock block;
    // Cannot overflow to 0 in practice: a range of 2^64 columns is not read.
    block.width = range.end_col - range.start_col + 1;
    // The range's sheet as the source takes it, made once for all its cells.
    const std::optional<std::string_view> sheet = range.sheet;
    BlockSink sink(block);

    std::uint64_t first = 0;
    std::uint64_t last = 0;
    std::uint64_t start = 0;
    if (range.whole_columns()) {
        // Rows are read once: the scan keeps what it reads, then drops the
        // unfilled rows after the last filled one.
        std::optional<std::uint64_t> last_filled;
        std::uint64_t unfilled_run = 0;
        if (const std::optional<std::uint64_t> rows =
                source.read_cells(sheet, 0, kLastScannedRow, range.start_col, range.end_col, sink)) {
            sink.finish();
            // Only the kinds are looked at to find where the range ends. A
            // source that gave fewer cells than it claims rows is read as
            // far as its cells go.
            const std::uint64_t given = std::min<std::uint64_t>(*rows, block.size() / block.width);
            for (std::uint64_t row = 0; row < given; ++row) {
                if (block.row_filled(row)) {
                    last_filled = row;
                    unfilled_run = 0;
                } else if (++unfilled_run == kEmptyRowsToStop) {
                    break;
                }
            }
        } else {
            for (std::uint64_t row = 0; row <= kLastScannedRow; ++row) {
                if (block.append_row(range, source, sheet, row)) {
                    last_filled = row;
                    unfilled_run = 0;
                } else if (++unfilled_run == kEmptyRowsToStop) {
                    break;
                }
            }
        }
        if (!last_filled) return empty_result();
        block.resize_rows(*last_filled + 1);
        last = *last_filled;
        if (header) {
            start = std::min<std::uint64_t>(1, last);
        } else if (first >= last) {
            start = first;
        } else {
            std::uint64_t row = first;
            while (row <= last && !block.row_has_data(row)) ++row;
            if (row <= last) {
                start = row;
            } else {
                start = block.row_all_text(first) ? first + 1 : first;
            }
        }
    } else {
        first = *range.start_row;
        last = range.end_row.value_or(first);
        if (header) {
            // A row index stops below 2^64 - 1, so first + 1 cannot wrap.
            start = std::min(first + 1, last);
        } else {
            start = first;
        }
        if (start > last) return convert(std::move(block), 0, display);
        block.first_row = start;
        // Reserved up to a bound, so that a mistyped huge range grows its
        // buffer only as far as its cells are actually read.
        const std::uint64_t cells = (last - start + 1) * block.width;
        const bool counted = block.width != 0 && cells / block.width == last - start + 1;
        if (counted) block.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(cells, kReserveCells)));
        if (const std::optional<std::uint64_t> rows =
                source.read_cells(sheet, start, last, range.start_col, range.end_col, sink)) {
            sink.finish();
            block.resize_rows(std::min<std::uint64_t>(*rows, block.size() / block.width));
            block.resize_rows(last - start + 1);
        } else if (counted && cells >= 2 * kCellsPerPart) {
            read_cells_side_by_side(range, source, sheet, start, cells, block.width, sink);
            sink.finish();
        } else {
            for (std::uint64_t row = start;; ++row) {
                block.append_row(range, source, sheet, row);
                if (row == last) break;
            }
        }
        bool no_data_rows = false;
        if (!header && first < last && headers == RangeHeaders::Detected) {
            std::uint64_t row = first;
            while (row <= last && !block.row_has_data(row)) ++row;
            // No row with data: a bounded range keeps all its rows.
            if (row <= last) start = row;
            no_data_rows = row > last;
        }
        RangeColumn read = convert(std::move(block), block.offset(start), display);
        read.header_rows = header ? 0 : start - first;
        read.no_data_rows = no_data_rows;
        return read;
    }
    return convert(std::move(block), block.offset(start), display);
}

}  // namespace plotdsl
