#include "plotdsl/builder/range_column.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <tbb/parallel_for.h>

#include "plotdsl/draw/number_text.h"
#include "plotdsl/scale/plot_dates.h"
#include "sheetcore/ascii.h"
#include "sheetcore/dates.h"

namespace plotdsl {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// A whole-column range is scanned at most to this row (zero-based), the
// last row of a workbook sheet.
constexpr std::uint64_t kLastScannedRow = 1048575;
// Cells reserved ahead for a bounded range.
constexpr std::uint64_t kReserveCells = std::uint64_t{1} << 24;
// A whole-column range ends once this many rows in a row are unfilled.
constexpr std::uint64_t kEmptyRowsToStop = 100;
// The cells of a bulk read are read in parts of this many, side by side
// from this many cells on.
constexpr std::size_t kCellsPerPart = std::size_t{1} << 14;
constexpr std::size_t kCellsReadApartFrom = std::size_t{1} << 16;

// What a text cell reads as, in the order the tests are applied.
enum class TextKind : std::uint8_t {
    Blank,      // empty or an NA word
    Date,       // a plot date
    Decimal,    // a plain decimal literal
    Formatted,  // a number as people type it
    Word,       // anything else
    IsoDate,    // a plot date in the form YYYY-MM-DD
};

struct TextReading {
    TextKind kind = TextKind::Word;
    double value = kNaN;  // the day number or the number
};

TextReading read_text(std::string_view text) {
    // Never empty nor an NA word, and read first by parse_plot_date too.
    if (auto day = parse_iso_date(text)) return {TextKind::IsoDate, *day};
    if (text.empty() || is_na_word(text)) return {TextKind::Blank, kNaN};
    if (auto day = parse_plot_date(text)) return {TextKind::Date, *day};
    if (auto v = read_decimal_literal(text)) return {TextKind::Decimal, *v};
    if (auto v = parse_formatted_number(text)) return {TextKind::Formatted, *v};
    return {TextKind::Word, kNaN};
}

// One cell as read: its kind and, for a text, what it reads as. The text
// readings follow the kinds, so `tag >= Blank` is a text cell. An IsoDate
// text is not kept: its day number formats back to it.
enum class CellTag : std::uint8_t { Number, Bool, Empty, Blank, Date, Decimal, Formatted, Word, IsoDate };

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

// The cells of a range as read_range_column takes them, each exactly once:
// from one bulk read of the rows it asked for when the source reads in bulk,
// else one cell_value call per cell.
class RangeCellReader {
public:
    RangeCellReader(const DataRef& range, const DataSource& source, std::uint64_t width)
        : range_(range), sheet_(range.sheet), source_(source), width_(width) {}

    // Reads rows first..last in bulk if the source can.
    void load(std::uint64_t first, std::uint64_t last) {
        if (std::optional<std::uint64_t> rows =
                source_.read_cells(sheet_, first, last, range_.start_col, range_.end_col, cells_)) {
            bulk_ = true;
            first_row_ = first;
            // A source that appended fewer cells than it claims rows is
            // read as far as its cells go.
            rows_ = std::min<std::uint64_t>(*rows, cells_.size() / width_);
        }
    }

    // Whether the rows loaded came in one bulk read, and how many rows of it
    // the source gave (every later row reads Empty).
    bool bulk() const { return bulk_; }
    std::uint64_t bulk_rows() const { return rows_; }
    // Whether loaded row `row` (counted from the first loaded) holds a cell
    // that is not Empty.
    bool bulk_row_filled(std::uint64_t row) const {
        if (row >= rows_) return false;
        const auto at = static_cast<std::size_t>(row * width_);
        return std::any_of(cells_.begin() + static_cast<std::ptrdiff_t>(at),
                           cells_.begin() + static_cast<std::ptrdiff_t>(at + width_),
                           [](const PlotCell& cell) { return !cell.empty(); });
    }
    // The cells of the first `rows` loaded rows, which the source gave.
    std::span<const PlotCell> bulk_cells(std::uint64_t rows) const {
        return std::span<const PlotCell>(cells_).first(static_cast<std::size_t>(std::min(rows, rows_) * width_));
    }

    PlotCell take(std::uint64_t row, std::uint64_t col) {
        if (!bulk_) return source_.cell_value(sheet_, row, col);
        if (row < first_row_ || row - first_row_ >= rows_) return {};
        return std::move(cells_[static_cast<std::size_t>((row - first_row_) * width_ + (col - range_.start_col))]);
    }

private:
    const DataRef& range_;
    // The range's sheet as the source takes it, made once for all its cells.
    std::optional<std::string_view> sheet_;
    const DataSource& source_;
    std::uint64_t width_;
    bool bulk_ = false;
    std::uint64_t first_row_ = 0;
    std::uint64_t rows_ = 0;
    std::vector<PlotCell> cells_;
};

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

    void reserve(std::size_t n) {
        values.reserve(n);
        tags.reserve(n);
    }

    std::string_view text(std::size_t k) const {
        const std::size_t begin = k == 0 ? 0 : text_ends[k - 1];
        return std::string_view(chars).substr(begin, text_ends[k] - begin);
    }

    void push(CellTag tag, double value) {
        tags.push_back(tag);
        values.push_back(value);
    }

    // Reads one cell into its tag and value; a text it keeps goes to the end
    // of `kept`, and where it ends there to `ends`.
    static void read_cell(const PlotCell& cell, CellTag& tag, double& value, std::string& kept,
                          std::vector<std::size_t>& ends) {
        if (const double* v = cell.number()) {
            tag = CellTag::Number;
            value = *v;
        } else if (const std::string* t = cell.text()) {
            const TextReading reading = read_text(*t);
            tag = text_tag(reading.kind);
            value = reading.value;
            if (keeps_text(tag)) {
                kept += *t;
                ends.push_back(kept.size());
            }
        } else if (const bool* b = cell.boolean()) {
            tag = CellTag::Bool;
            value = *b ? 1.0 : 0.0;
        } else {
            tag = CellTag::Empty;
            value = kNaN;
        }
    }

    // Appends one sheet row; true when some cell of it is not Empty.
    bool append_row(const DataRef& range, RangeCellReader& source, std::uint64_t row) {
        bool filled = false;
        for (std::uint64_t col = range.start_col;; ++col) {
            const PlotCell cell = source.take(row, col);
            if (cell.text() && text_ends.capacity() == 0) text_ends.reserve(tags.capacity());
            CellTag tag;
            double value;
            read_cell(cell, tag, value, chars, text_ends);
            push(tag, value);
            filled = filled || tag != CellTag::Empty;
            if (col == range.end_col) break;
        }
        return filled;
    }

    // Appends cells a bulk read gave, then `empty` Empty ones. Many cells are
    // read in parts side by side, each part keeping its texts apart until
    // they join the block's in order.
    void append_cells(std::span<const PlotCell> cells, std::size_t empty) {
        const std::size_t base = size();
        tags.resize(base + cells.size());
        values.resize(tags.size());
        const std::size_t parts = (cells.size() + kCellsPerPart - 1) / kCellsPerPart;
        std::vector<std::string> part_chars(parts);
        std::vector<std::vector<std::size_t>> part_ends(parts);
        const auto read_part = [&](std::size_t p) {
            const std::size_t end = std::min(cells.size(), (p + 1) * kCellsPerPart);
            for (std::size_t i = p * kCellsPerPart; i < end; ++i) {
                read_cell(cells[i], tags[base + i], values[base + i], part_chars[p], part_ends[p]);
            }
        };
        if (cells.size() < kCellsReadApartFrom) {
            for (std::size_t p = 0; p < parts; ++p) read_part(p);
        } else {
            tbb::parallel_for(std::size_t{0}, parts, read_part);
        }
        for (std::size_t p = 0; p < parts; ++p) {
            const std::size_t offset = chars.size();
            chars += part_chars[p];
            for (std::size_t end : part_ends[p]) text_ends.push_back(offset + end);
        }
        tags.resize(size() + empty, CellTag::Empty);
        values.resize(tags.size(), kNaN);
    }

    // Texts after the last kept cell stay unreferenced.
    void truncate_rows(std::uint64_t rows) {
        tags.resize(static_cast<std::size_t>(rows * width));
        values.resize(tags.size());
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
    DataColumn::Texts displayed(std::size_t from, bool na_missing) const {
        DataColumn::Texts out(size() - from);
        std::size_t k = texts_before(from);
        for (std::size_t i = from; i < size(); ++i) {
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

RangeColumn empty_result() { return RangeColumn{}; }

// The typed column and, when kept, display texts of the cells from index
// `from` on.
RangeColumn convert(CellBlock&& block, std::size_t from, RangeDisplay display) {
    const std::size_t n = block.size() - from;
    bool all_dates = true;
    bool all_numbers = true;
    bool any_filled = false;
    for (std::size_t i = from; i < block.size(); ++i) {
        switch (block.tags[i]) {
            case CellTag::Number:
            case CellTag::Decimal:
            case CellTag::Formatted: all_dates = false; break;
            case CellTag::Bool:
            case CellTag::Word:
                all_dates = false;
                all_numbers = false;
                break;
            case CellTag::Date:
            case CellTag::IsoDate: all_numbers = false; break;
            case CellTag::Empty:
            case CellTag::Blank: break;
        }
        any_filled = any_filled || block.tags[i] != CellTag::Empty;
    }
    const bool typed_as_date = all_dates && any_filled;
    const bool keep_display = display == RangeDisplay::Kept;

    RangeColumn out;
    if (typed_as_date) {
        // Only Empty cells and date or blank texts are left here.
        DataColumn::Dates days;
        days.reserve(n);
        for (std::size_t i = from; i < block.size(); ++i) {
            days.push_back(is_date(block.tags[i]) ? std::optional<double>(block.values[i]) : std::nullopt);
        }
        out.column = DataColumn{std::move(days)};
    } else if (all_numbers) {
        // Numbers, blank texts (NaN), number texts and Empty cells (NaN):
        // the values as read.
        if (from == 0 && !keep_display) {
            out.column = number_column(std::move(block.values));
            return out;
        }
        out.column = number_column(std::vector<double>(block.values.begin() + static_cast<std::ptrdiff_t>(from),
                                                       block.values.end()));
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

bool is_na_word(std::string_view text) {
    for (std::string_view word : {"NA", "N/A", "NAN", "NULL", "NONE"}) {
        if (sheetcore::ascii_iequals(text, word)) return true;
    }
    return false;
}

bool cell_is_data(const PlotCell& cell) {
    if (cell.number()) return true;
    const std::string* text = cell.text();
    return text && read_text(*text).kind != TextKind::Word;
}

bool row_has_data(std::span<const PlotCell> row) {
    return std::any_of(row.begin(), row.end(), [](const PlotCell& c) { return cell_is_data(c); });
}

RangeColumn read_range_column(const DataRef& range, const DataSource& source, bool header, RangeDisplay display) {
    if (range.end_col < range.start_col) return empty_result();
    CellBlock block;
    // Cannot overflow to 0 in practice: a range of 2^64 columns is not read.
    block.width = range.end_col - range.start_col + 1;
    RangeCellReader reader(range, source, block.width);

    std::uint64_t first = 0;
    std::uint64_t last = 0;
    std::uint64_t start = 0;
    if (range.whole_columns()) {
        // Rows are read once: the scan keeps what it reads, then drops the
        // unfilled rows after the last filled one.
        std::optional<std::uint64_t> last_filled;
        std::uint64_t unfilled_run = 0;
        reader.load(0, kLastScannedRow);
        if (reader.bulk()) {
            // Only the kinds are looked at to find where the range ends; the
            // rows up to its last filled one are then read together.
            for (std::uint64_t row = 0; row < reader.bulk_rows(); ++row) {
                if (reader.bulk_row_filled(row)) {
                    last_filled = row;
                    unfilled_run = 0;
                } else if (++unfilled_run == kEmptyRowsToStop) {
                    break;
                }
            }
            if (last_filled) block.append_cells(reader.bulk_cells(*last_filled + 1), 0);
        } else {
            for (std::uint64_t row = 0; row <= kLastScannedRow; ++row) {
                if (block.append_row(range, reader, row)) {
                    last_filled = row;
                    unfilled_run = 0;
                } else if (++unfilled_run == kEmptyRowsToStop) {
                    break;
                }
            }
        }
        if (!last_filled) return empty_result();
        block.truncate_rows(*last_filled + 1);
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
        if (block.width != 0 && cells / block.width == last - start + 1) {
            block.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(cells, kReserveCells)));
        }
        reader.load(start, last);
        if (reader.bulk()) {
            const std::uint64_t rows = last - start + 1;
            const std::span<const PlotCell> given = reader.bulk_cells(rows);
            block.append_cells(given, static_cast<std::size_t>((rows - given.size() / block.width) * block.width));
        } else {
            for (std::uint64_t row = start;; ++row) {
                block.append_row(range, reader, row);
                if (row == last) break;
            }
        }
        if (!header && first < last) {
            std::uint64_t row = first;
            while (row <= last && !block.row_has_data(row)) ++row;
            // No row with data: a bounded range keeps all its rows.
            if (row <= last) start = row;
        }
    }
    return convert(std::move(block), block.offset(start), display);
}

}  // namespace plotdsl
