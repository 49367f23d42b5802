/*
 * Collects cell writes in memory and renders them as the XML of one worksheet part. Each write
 * method checks its position first, then appends a small cell record through push; string text
 * goes to the workbook's shared table and formulas to a side list, with the record holding only an
 * index. Writes may come in any order, because push notes when the sequence stops ascending and
 * part_xml then sorts the records and drops overwritten ones. Rendering walks the sorted cells and
 * the row settings side by side, so rows come out in ascending order.
 */
#include "platform/xlsx/worksheet.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "platform/core/ascii.h"
#include "platform/xlsx/future_functions.h"
#include "platform/xlsx/workbook.h"
#include "platform/xlsx/xml_text.h"

namespace xlsx {

namespace {

// A cached result must equal one of these exactly, case included, to get the error type; "#n/a" is
// written as text instead.
constexpr std::string_view kErrorValues[] = {"#DIV/0!", "#N/A", "#NAME?", "#NULL!",
                                             "#NUM!",   "#REF!", "#VALUE!"};

// Accepts the text only when all of it parses to a finite number: "1e3" gives 1000, while "12abc",
// " 5", "inf" and empty text give none.
std::optional<double> read_number(std::string_view text) {
    double value = 0.0;
    auto res = std::from_chars(text.data(), text.data() + text.size(), value);
    if (res.ec != std::errc() || res.ptr != text.data() + text.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

// The cached result of a formula: its type attribute and value element.
void append_cached(std::string& out, const std::string& cached, bool is_text) {
    // The caller has an unfinished cell start tag, so every branch adds its type attribute, if it
    // needs one, and then the ">" that ends the tag. The flag is tested first so that a text
    // result such as "12" or "TRUE" stays text.
    if (is_text) {
        out += " t=\"str\"><v>";
        append_xml_text(out, cached);
        out += "</v>";
        return;
    }
    if (auto number = read_number(cached)) {
        out += "><v>";
        append_xml_number(out, *number);
        out += "</v>";
        return;
    }
    if (platform::ascii_iequals(cached, "TRUE") || platform::ascii_iequals(cached, "FALSE")) {
        out += " t=\"b\"><v>";
        out += platform::ascii_iequals(cached, "TRUE") ? '1' : '0';
        out += "</v>";
        return;
    }
    for (std::string_view e : kErrorValues) {
        if (cached == e) {
            out += " t=\"e\"><v>";
            out += e;
            out += "</v>";
            return;
        }
    }
    out += " t=\"str\"><v>";
    append_xml_text(out, cached);
    out += "</v>";
}

}  // namespace

// No cached result is set, so part_xml writes such a formula without a value element.
Formula Formula::unchanged(std::string_view text) { return Formula{std::string(text), std::nullopt}; }

Formula Formula::with_future_prefixes(std::string_view text) {
    return Formula{prefix_future_functions(text), std::nullopt};
}

// Takes 64-bit positions so that an oversized one is refused here, before push narrows it;
// otherwise column 65536 would wrap to 0.
WriteResult Worksheet::check(std::uint64_t row, std::uint64_t col) const {
    if (row > kMaxRow || col > kMaxCol) return XlsxError{XlsxErrorKind::RowColumnLimit, {}, {}};
    return {};
}

// Callers must have passed check, since the casts below do not test the range. A missing format
// becomes 0, which part_xml writes as no style attribute.
void Worksheet::push(std::uint64_t row, std::uint64_t col, CellType type,
                     std::optional<FormatId> format, Cell payload) {
    payload.row = static_cast<std::uint32_t>(row);
    payload.col = static_cast<std::uint16_t>(col);
    payload.type = type;
    payload.format = format.value_or(0);
    if (!cells_.empty()) {
        const Cell& last = cells_.back();
        // An equal position counts as out of order too, so that a repeated write to one cell
        // reaches the duplicate removal in part_xml.
        if (last.row > payload.row || (last.row == payload.row && last.col >= payload.col)) {
            sorted_ = false;
        }
    }
    cells_.push_back(payload);
}

WriteResult Worksheet::write_number(std::uint64_t row, std::uint64_t col, double value,
                                    std::optional<FormatId> format) {
    if (auto r = check(row, col); !r) return r;
    Cell c{};
    c.number = value;
    push(row, col, CellType::Number, format, c);
    return {};
}

WriteResult Worksheet::write_boolean(std::uint64_t row, std::uint64_t col, bool value,
                                     std::optional<FormatId> format) {
    if (auto r = check(row, col); !r) return r;
    Cell c{};
    c.boolean = value;
    push(row, col, CellType::Bool, format, c);
    return {};
}

WriteResult Worksheet::write_string(std::uint64_t row, std::uint64_t col, std::string_view text,
                                    std::optional<FormatId> format) {
    if (auto r = check(row, col); !r) return r;
    // UTF-8 text never has more characters than bytes, so the characters are counted only when the
    // byte size exceeds the limit.
    if (text.size() > kMaxStringLength && utf8_length(text) > kMaxStringLength) {
        return XlsxError{XlsxErrorKind::StringLength, {}, {}};
    }
    // Empty text without a format stores nothing, so an earlier write to the same cell stays in
    // force; with a format it becomes a blank cell and replaces that write.
    if (text.empty()) {
        if (!format) return {};
        return write_blank(row, col, *format);
    }
    Cell c{};
    c.index = book_->shared_string(text);
    push(row, col, CellType::String, format, c);
    return {};
}

WriteResult Worksheet::write_blank(std::uint64_t row, std::uint64_t col, FormatId format) {
    if (auto r = check(row, col); !r) return r;
    push(row, col, CellType::Blank, format, Cell{});
    return {};
}

WriteResult Worksheet::write_formula(std::uint64_t row, std::uint64_t col, Formula formula,
                                     std::optional<FormatId> format) {
    if (auto r = check(row, col); !r) return r;
    if (formula.cached && formula.cached->size() > kMaxStringLength &&
        utf8_length(*formula.cached) > kMaxStringLength) {
        return XlsxError{XlsxErrorKind::StringLength, {}, {}};
    }
    Cell c{};
    // The index is taken before the append, so it names the new entry. Entries of overwritten
    // cells stay in the list, which keeps the indexes of other cells valid.
    c.index = static_cast<std::uint32_t>(formulas_.size());
    formulas_.push_back(std::move(formula));
    push(row, col, CellType::Formula, format, c);
    return {};
}

// May reorder and shrink the stored cells, but leaves them sorted, so a repeated call skips that
// work unless later writes break the order.
std::string Worksheet::part_xml(bool selected, unsigned comments_rel, unsigned first_link_rel) {
    if (!sorted_) {
        // The sort must be stable: records of the same cell keep their write order, which the pass
        // below relies on to find the latest.
        std::stable_sort(cells_.begin(), cells_.end(), [](const Cell& a, const Cell& b) {
            return a.row != b.row ? a.row < b.row : a.col < b.col;
        });
        // A later write to the same cell wins.
        std::vector<Cell> unique;
        unique.reserve(cells_.size());
        for (const Cell& c : cells_) {
            if (!unique.empty() && unique.back().row == c.row && unique.back().col == c.col) {
                // Writes of B2=1, A1=2, B2=3 sort to A1=2, B2=1, B2=3; the last record replaces
                // the one before it, leaving A1=2, B2=3.
                unique.back() = c;
            } else {
                unique.push_back(c);
            }
        }
        cells_ = std::move(unique);
        sorted_ = true;
    }
    std::string out;
    out.reserve(512 + cells_.size() * 28);
    out +=
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">";
    if (tab_color_) {
        char rgb[16];
        // The mask keeps six hex digits after the opaque alpha "FF", so 0x00FF7F gives "FF00FF7F"
        // and always fits the buffer.
        std::snprintf(rgb, sizeof rgb, "FF%06X", static_cast<unsigned>(*tab_color_ & 0xFFFFFF));
        out += "<sheetPr><tabColor rgb=\"";
        out += rgb;
        out += "\"/></sheetPr>";
    }
    out += "<dimension ref=\"";
    if (cells_.empty()) {
        out += "A1";
    } else {
        // Sorting puts the first and last rows at the ends, but columns need a full scan: cells C2
        // and A5 give "A2:C5", and a lone B2 gives just "B2".
        std::uint16_t min_col = cells_.front().col, max_col = cells_.front().col;
        for (const Cell& c : cells_) {
            min_col = std::min(min_col, c.col);
            max_col = std::max(max_col, c.col);
        }
        append_cell_name(out, cells_.front().row, min_col);
        if (cells_.back().row != cells_.front().row || min_col != max_col) {
            out += ':';
            append_cell_name(out, cells_.back().row, max_col);
        }
    }
    out += "\"/>";
    append_features_head(out, selected);
    if (cells_.empty() && rows_.empty()) {
        out += "<sheetData/>";
    } else {
        out += "<sheetData>";
        std::uint32_t open_row = 0;
        bool row_open = false;
        char digits[16];
        // One cursor moves through the row settings alongside the cells, which relies on both
        // being in ascending row order.
        auto next_setting = rows_.begin();
        // A row's element with its height and hidden flag; `empty` closes it.
        auto row_element = [&](std::uint32_t row, const RowSetting* setting, bool empty) {
            out += "<row r=\"";
            auto res = std::to_chars(digits, digits + sizeof digits, static_cast<std::uint64_t>(row) + 1);
            out.append(digits, res.ptr);
            out += '"';
            if (setting != nullptr && setting->height) {
                out += " ht=\"";
                append_xml_number(out, *setting->height);
                out += "\" customHeight=\"1\"";
            }
            if (setting != nullptr && setting->hidden) out += " hidden=\"1\"";
            out += empty ? "/>" : ">";
        };
        // Writes the rows that have settings but no cells. With settings on zero-based rows 0, 2
        // and 5 and cells only in row 2, row 0 is written before the cells, row 2 takes its
        // setting on its open tag, and row 5 follows after the loop.
        auto rows_before = [&](std::uint64_t row) {
            while (next_setting != rows_.end() && next_setting->first < row) {
                row_element(next_setting->first, &next_setting->second, true);
                ++next_setting;
            }
        };
        for (const Cell& c : cells_) {
            if (!row_open || c.row != open_row) {
                if (row_open) out += "</row>";
                rows_before(c.row);
                const RowSetting* setting = nullptr;
                if (next_setting != rows_.end() && next_setting->first == c.row) {
                    setting = &next_setting->second;
                    // Moving past the setting used here keeps its row from being written a second
                    // time as an empty one.
                    ++next_setting;
                }
                row_element(c.row, setting, false);
                open_row = c.row;
                row_open = true;
            }
            out += "<c r=\"";
            append_cell_name(out, c.row, c.col);
            out += '"';
            if (c.format != 0) {
                out += " s=\"";
                auto res = std::to_chars(digits, digits + sizeof digits, c.format);
                out.append(digits, res.ptr);
                out += '"';
            }
            switch (c.type) {
                case CellType::Number:
                    out += "><v>";
                    append_xml_number(out, c.number);
                    out += "</v></c>";
                    break;
                case CellType::Bool:
                    out += c.boolean ? " t=\"b\"><v>1</v></c>" : " t=\"b\"><v>0</v></c>";
                    break;
                case CellType::String: {
                    out += " t=\"s\"><v>";
                    auto res = std::to_chars(digits, digits + sizeof digits, c.index);
                    out.append(digits, res.ptr);
                    out += "</v></c>";
                    break;
                }
                case CellType::Blank: out += "/>"; break;
                case CellType::Formula: {
                    const Formula& f = formulas_[c.index];
                    if (f.cached) {
                        // The type attribute precedes the children.
                        std::string tail;
                        append_cached(tail, *f.cached, f.cached_is_text);
                        // The formula element must go between the start tag and the value, so the
                        // cached output is split at its first ">". Only the type attribute can
                        // precede that, so a ">" in the cached text cannot mislead the search. For
                        // TRUE, the type "b" goes before the formula and the value 1 after it; for
                        // a number the first piece is just ">".
                        std::size_t close = tail.find('>');
                        out.append(tail, 0, close + 1);
                        out += "<f>";
                        append_xml_text(out, f.text);
                        out += "</f>";
                        out.append(tail, close + 1);
                    } else {
                        out += "><f>";
                        append_xml_text(out, f.text);
                        out += "</f>";
                    }
                    out += "</c>";
                    break;
                }
            }
        }
        if (row_open) out += "</row>";
        // The bound is one past the last row, so a setting on kMaxRow itself is included. With no
        // cells at all, this call writes every row setting.
        rows_before(std::uint64_t(kMaxRow) + 1);
        out += "</sheetData>";
    }
    append_features_tail(out, comments_rel, first_link_rel);
    out += "</worksheet>";
    return out;
}

}  // namespace xlsx
