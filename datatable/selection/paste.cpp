// Pasting the clipboard into a sheet: telling our own current copy from
// anything else, the text paste with its five kinds of step, Paste Special,
// and the number texts a paste reads.
#include "datatable/selection/paste.h"

#include "datatable/data_table.h"
#include "datatable/editing/commit.h"
#include "datatable/editing/validation.h"
#include "datatable/history/block_anchors.h"
#include "datatable/selection/html_paste.h"
#include "formula/references.h"
#include "platform/core/log.h"
#include "sheetcore/text_space.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_invoke.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>
#include <tbb/task_group.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <limits>

namespace datatable {
namespace {

bool skipped_sign(char32_t c) {
    static constexpr std::array<char32_t, 21> kSkipped = {
        U' ',     U'$',     U'\u00A0', U'\u202F', U'\u00A2', U'\u00A3', U'\u00A5', U'\u0E3F', U'\u20A1', U'\u20A6', U'\u20A9',
        U'\u20AA', U'\u20AB', U'\u20AC', U'\u20B1', U'\u20B2', U'\u20B4', U'\u20B5', U'\u20B8', U'\u20B9', U'\u20BA'};
    if (c == U'\u20BD') return true;
    for (char32_t s : kSkipped) {
        if (s == c) return true;
    }
    return false;
}

bool all_digits(std::string_view s) {
    for (char c : s) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

}  // namespace

bool reads_as_double(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty() || text.front() == '+') return false;
    double v = 0;
    const auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // Out-of-range literals still are literals.
    if (ec != std::errc() && ec != std::errc::result_out_of_range) return false;
    if (p != text.data() + text.size()) return false;
    // from_chars also reads "nan(chars)"; only the plain words count.
    return text.find('(') == std::string_view::npos;
}

std::optional<std::string> normalize_numeric_text(std::string_view raw) {
    std::string_view text = sheetcore::trim(raw);
    if (text.empty() || reads_as_double(text)) return std::nullopt;
    bool negative = false;
    if (text.size() > 1 && text.front() == '(' && text.back() == ')') {
        negative = true;
        text = sheetcore::trim(text.substr(1, text.size() - 2));
        if (text.empty()) return std::nullopt;
    }
    std::string kept;
    for (std::size_t i = 0; i < text.size();) {
        const auto [c, n] = sheetcore::decode_utf8(text.substr(i));
        i += n;
        if ((c >= U'0' && c <= U'9') || c == U'.' || c == U',') {
            kept.push_back(static_cast<char>(c));
        } else if (c == U' ' || c == U'\u00A0' || c == U'\u202F') {
            // A space between two digits groups thousands, as a comma
            // does ("1 234"); elsewhere ("€ 12") it is dropped.
            std::size_t next = i;
            while (next < text.size()) {
                const auto [d, m] = sheetcore::decode_utf8(text.substr(next));
                if (d != U' ' && d != U'\u00A0' && d != U'\u202F') break;
                next += m;
            }
            const bool digit_after = next < text.size() && text[next] >= '0' && text[next] <= '9';
            if (!kept.empty() && kept.back() >= '0' && kept.back() <= '9' && digit_after) kept.push_back(' ');
            i = next;
        } else if (skipped_sign(c)) {
            continue;
        } else if (c == U'-' || c == U'\u2212') {
            if (!kept.empty() || negative) return std::nullopt;
            negative = true;
        } else {
            return std::nullopt;
        }
    }
    if (kept.empty()) return std::nullopt;
    const auto dot = kept.find('.');
    std::string_view whole = std::string_view(kept).substr(0, dot);
    const bool has_fraction = dot != std::string::npos;
    const std::string_view fraction = has_fraction ? std::string_view(kept).substr(dot + 1) : std::string_view{};

    std::string digits;
    // Thousands are grouped by commas or by spaces, one kind in a number;
    // "12 34" is two numbers, not 1234.
    const bool commas = whole.find(',') != std::string_view::npos;
    const bool spaces = whole.find(' ') != std::string_view::npos;
    if (commas && spaces) return std::nullopt;
    if (has_fraction && fraction.find(' ') != std::string_view::npos) return std::nullopt;
    if (commas || spaces) {
        const char separator = commas ? ',' : ' ';
        std::size_t groups = 0;
        std::size_t start = 0;
        while (true) {
            const auto comma = whole.find(separator, start);
            const std::string_view group = whole.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
            if (!all_digits(group)) return std::nullopt;
            if (groups == 0 ? (group.empty() || group.size() > 3) : group.size() != 3) return std::nullopt;
            digits += group;
            ++groups;
            if (comma == std::string_view::npos) break;
            start = comma + 1;
        }
        if (groups < 2) return std::nullopt;
    } else {
        if (!all_digits(whole)) return std::nullopt;
        if (whole.empty() && !has_fraction) return std::nullopt;
        digits = whole;
    }
    if (has_fraction && (fraction.empty() || !all_digits(fraction))) return std::nullopt;

    std::string out = negative ? "-" : "";
    out += digits.empty() ? "0" : digits;
    if (has_fraction) {
        out += '.';
        out += fraction;
    }
    if (!reads_as_double(out)) return std::nullopt;
    return out;
}

}  // namespace datatable

// --- splitting ----------------------------------------------------------------------

namespace datatable {

std::vector<std::vector<std::string>> split_clipboard_text(std::string_view text, bool quoted_fields) {
    std::vector<std::vector<std::string>> lines;
    if (text.empty()) return lines;
    std::vector<std::string> line;
    std::string field;
    std::size_t i = 0;
    const std::size_t n = text.size();
    bool field_start = true;
    while (i < n) {
        const char ch = text[i];
        if (quoted_fields && field_start && ch == '"') {
            // The closing quote: a quote not doubled.
            std::string inner;
            std::size_t j = i + 1;
            bool closed = false;
            while (j < n) {
                if (text[j] == '"') {
                    if (j + 1 < n && text[j + 1] == '"') {
                        inner.push_back('"');
                        j += 2;
                        continue;
                    }
                    closed = true;
                    break;
                }
                inner.push_back(text[j]);
                ++j;
            }
            if (closed) {
                field = std::move(inner);
                i = j + 1;
                field_start = false;
                continue;
            }
        }
        field_start = false;
        if (ch == '\t') {
            line.push_back(std::move(field));
            field.clear();
            field_start = true;
            ++i;
        } else if (ch == '\n' || (ch == '\r' && i + 1 < n && text[i + 1] == '\n')) {
            line.push_back(std::move(field));
            field.clear();
            lines.push_back(std::move(line));
            line.clear();
            field_start = true;
            i += ch == '\r' ? 2 : 1;
        } else {
            field.push_back(ch);
            ++i;
        }
    }
    // A final line feed starts no line.
    if (!field_start || !line.empty()) {
        line.push_back(std::move(field));
        lines.push_back(std::move(line));
    }
    return lines;
}

std::string_view without_leading_equals(std::string_view field) {
    if (!field.empty() && field.front() == '=') field.remove_prefix(1);
    return field;
}

std::string without_leading_equals_per_field(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    bool field_start = true;
    for (char ch : text) {
        if (!(field_start && ch == '=')) out.push_back(ch);
        field_start = ch == '\t' || ch == '\n';
    }
    return out;
}

// --- where the clipboard came from --------------------------------------------------

bool is_internal_paste(const DataTable& sheet, const ui::ClipboardItem& item) {
    if (!item.html || item.html->find(kClipboardMarker) == std::string::npos) return false;
    const ClipboardSnapshot& clip = sheet.clip;
    return clip.clipboard_copied && clip.copy_serial != 0 && clip.copy_serial == latest_copy_serial() &&
           clip.copied_text == item.text;
}

std::optional<ClipboardSetAside> paste_html(DataTable& sheet, const ui::ClipboardItem& item) {
    ClipboardSnapshot& clip = sheet.clip;
    clip.pending_row_heights.clear();
    clip.pending_col_widths.clear();
    if (is_internal_paste(sheet, item)) return std::nullopt;
    ClipboardSetAside aside;
    aside.clipboard_copied = std::exchange(clip.clipboard_copied, false);
    aside.clipboard_origin = clip.clipboard_origin;
    aside.clipboard_merges = std::exchange(clip.clipboard_merges, std::nullopt);
    aside.clipboard_styles = std::exchange(clip.clipboard_styles, std::nullopt);
    aside.clipboard_type_flags = std::exchange(clip.clipboard_type_flags, std::nullopt);
    if (item.html) {
        if (auto parsed = parse_html_table(*item.html)) {
            clip.clipboard_styles = std::move(parsed->styles);
            clip.clipboard_type_flags = std::move(parsed->type_flags);
            clip.pending_row_heights = std::move(parsed->row_heights);
            clip.pending_col_widths = std::move(parsed->col_widths);
        }
    }
    // This program's latest copy, made on another sheet: its formulas move
    // from the copy's first cell, as they do on the copy's own sheet.
    if (auto origin = latest_copy_origin(item)) {
        clip.clipboard_copied = true;
        clip.clipboard_origin = *origin;
    }
    return aside;
}

void restore_clipboard_styles(DataTable& sheet, std::optional<ClipboardSetAside> set_aside) {
    if (!set_aside) return;
    ClipboardSnapshot& clip = sheet.clip;
    clip.clipboard_copied = set_aside->clipboard_copied;
    clip.clipboard_origin = set_aside->clipboard_origin;
    clip.clipboard_merges = std::move(set_aside->clipboard_merges);
    clip.clipboard_styles = std::move(set_aside->clipboard_styles);
    clip.clipboard_type_flags = std::move(set_aside->clipboard_type_flags);
}

// --- the text paste -------------------------------------------------------------------

namespace {

constexpr const char* kPasteLog = "datatable::selection::paste";
constexpr uint64_t kLastIndex = std::numeric_limits<uint32_t>::max();

bool paste_is_formula_text(std::string_view text) { return text.size() > 1 && text.front() == '='; }

std::optional<double> read_double(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (!reads_as_double(text)) return std::nullopt;
    double v = 0;
    const auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || p != text.data() + text.size()) return std::nullopt;
    return v;
}

// A plain decimal "[-]digits[.digits]" divided by 100 by moving its point
// two places: "1.1" gives "0.011" and "33.3" gives "0.333", the number
// typed, where dividing the double would store 0.011000000000000001.
// Leading zeros of the whole part and trailing zeros of the fraction go;
// none for any other form (an exponent, inf, nan).
std::optional<std::string> hundredth_of_decimal(std::string_view t) {
    bool negative = false;
    if (!t.empty() && (t.front() == '-' || t.front() == '+')) {
        negative = t.front() == '-';
        t.remove_prefix(1);
    }
    const auto dot = t.find('.');
    const std::string_view whole = t.substr(0, dot);
    const std::string_view fraction = dot == std::string_view::npos ? std::string_view{} : t.substr(dot + 1);
    if ((whole.empty() && fraction.empty()) || !all_digits(whole) || !all_digits(fraction)) return std::nullopt;
    std::string digits = std::string(whole) + std::string(fraction);
    // The point now stands `point` digits from the left of `digits`.
    std::ptrdiff_t point = static_cast<std::ptrdiff_t>(whole.size()) - 2;
    if (point < 0) {
        digits.insert(0, static_cast<std::size_t>(-point), '0');
        point = 0;
    }
    std::string int_part = digits.substr(0, static_cast<std::size_t>(point));
    std::string frac_part = digits.substr(static_cast<std::size_t>(point));
    int_part.erase(0, std::min(int_part.find_first_not_of('0'), int_part.size()));
    if (int_part.empty()) int_part = "0";
    while (!frac_part.empty() && frac_part.back() == '0') frac_part.pop_back();
    const bool zero = int_part == "0" && frac_part.empty();
    std::string out = negative && !zero ? "-" : "";
    out += int_part;
    if (!frac_part.empty()) {
        out += '.';
        out += frac_part;
    }
    return out;
}

// A field under a "%" format: "12.5%" gives "0.125"; none when the field is
// no percentage.
std::optional<std::string> percent_text(std::string_view field) {
    std::string_view t = sheetcore::trim(field);
    if (t.empty() || t.back() != '%') return std::nullopt;
    t = sheetcore::trim(t.substr(0, t.size() - 1));
    std::optional<std::string> normal;
    std::optional<double> v = read_double(t);
    if (!v) {
        normal = normalize_numeric_text(t);
        if (normal) v = read_double(*normal);
    }
    if (!v) return std::nullopt;
    if (auto exact = hundredth_of_decimal(normal ? std::string_view(*normal) : t)) return exact;
    char buf[400];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, *v / 100.0, std::chars_format::fixed);
    if (ec != std::errc()) return std::nullopt;
    return std::string(buf, end);
}

// From this many pasted cells the text map and the cell store are written
// side by side, and what each cell needs for the recalculation is looked at
// in parallel slices.
constexpr std::size_t paste_kParallelCells = 16384;

// A style of another sheet's style sheet, built again in `target`: its
// font, fill, border and number format interned there. Font, fill and
// border id 0 stay 0 (the defaults); an id the source does not hold reads
// as 0 too.
platform::Result<uint16_t> reintern_style(sheetcore::StyleSheet& target, const sheetcore::StyleSheet* source,
                                          const sheetcore::Style& style) {
    sheetcore::Style out = style;
    out.font = 0;
    out.fill = 0;
    out.border = 0;
    if (const sheetcore::Font* f = source && style.font ? source->font(style.font) : nullptr) {
        auto id = target.intern_font(*f);
        if (!id) return id;
        out.font = *id;
    }
    if (const sheetcore::FillEntry* f = source && style.fill ? source->fill(style.fill) : nullptr) {
        auto id = target.intern_fill(*f);
        if (!id) return id;
        out.fill = *id;
    }
    if (const sheetcore::BorderEntry* b = source && style.border ? source->border(style.border) : nullptr) {
        auto id = target.intern_border(*b);
        if (!id) return id;
        out.border = *id;
    }
    const sheetcore::SharedText code =
        source ? source->number_format(style.number_format) : sheetcore::StyleSheet::number_format({}, 0);
    auto nf = target.intern_number_format(code);
    if (!nf) return nf;
    out.number_format = *nf;
    return target.intern(out);
}

void recalc_pasted(DataTable& sheet, const std::vector<Cell>& written);

}  // namespace

std::vector<Cell> DataTable::paste_text(std::string_view text, bool quoted_fields, bool own_texts) {
    clip.paste_notice.reset();
    if (edit.view_only) {
        edit.read_only_notice = true;
        host_->notify();
        return {};
    }
    if (!view.cursor) return {};
    // The block starts at the selection's top-left cell, whichever corner
    // the cursor was moved to while selecting.
    Cell at = *view.cursor;
    if (view.selection_anchor) {
        at.row = std::min(at.row, view.selection_anchor->row);
        at.col = std::min(at.col, view.selection_anchor->col);
    }
    std::vector<std::vector<std::string>> lines = split_clipboard_text(text, quoted_fields);
    // Our own copy ends in a line feed only when its last row is one empty
    // cell (its rows are joined, never ended, by line feeds): that cell
    // empties the cell it lands on, as the empty cells above it do.
    if ((clip.clipboard_copied || own_texts) && !text.empty() && text.back() == '\n') lines.emplace_back(1);
    // The copy's merged ranges fit the grid as it was before the paste (its
    // texts may make the grid longer).
    const uint64_t grid_rows_before = view.exact_extent ? row_count() : std::max<uint64_t>(row_count(), 100'000);

    // The block must stay inside 32-bit rows and columns, the limit of the
    // cell store and of a shared workbook's cell operations.
    uint64_t rows = lines.size();
    uint64_t cols = 0;
    for (const auto& line : lines) cols = std::max<uint64_t>(cols, line.size());
    if (clip.clipboard_styles && clip.clipboard_styles->width) {
        rows = std::max<uint64_t>(rows, clip.clipboard_styles->cells.size() / clip.clipboard_styles->width);
        cols = std::max<uint64_t>(cols, clip.clipboard_styles->width);
    }
    if ((rows && at.row + rows - 1 > kLastIndex) || (cols && at.col + cols - 1 > kLastIndex)) {
        clip.paste_notice = "paste_text: the pasted block reaches past row " + std::to_string(kLastIndex + 1) +
                            " or column " + std::to_string(kLastIndex + 1) + "; nothing was pasted";
        VX_LOG_DEBUG(kPasteLog, "{}", *clip.paste_notice);
        host_->notify();
        return {};
    }
    // A Data View keeps its data cells: one literal landing on one refuses
    // the whole paste.
    if (is_data_view()) {
        for (std::size_t i = 0; i < lines.size(); ++i) {
            for (std::size_t j = 0; j < lines[i].size(); ++j) {
                if (!paste_is_formula_text(lines[i][j]) && at.col + j < view.used_cols) {
                    edit.read_only_notice = true;
                    host_->notify();
                    return {};
                }
            }
        }
    }

    // The steps below (cells, merges, styles, sizes) are one paste: each
    // after the first is joined to the one before it, so that Undo and
    // Redo take them together.
    const std::size_t depth = history.undo_stack.size();

    const StyleGrid* grid = clip.clipboard_styles ? &*clip.clipboard_styles : nullptr;
    const bool shift = clip.clipboard_copied;
    const int64_t d_row = static_cast<int64_t>(at.row) - static_cast<int64_t>(clip.clipboard_origin.row);
    const int64_t d_col = static_cast<int64_t>(at.col) - static_cast<int64_t>(clip.clipboard_origin.col);

    // The formulas that draw a block are committed as typed, after the rest.
    std::vector<CellWrite> blocks;
    std::vector<CellWrite> pushed_aside;  // anchors of blocks a pasted text landed in
    std::vector<RandomDraw> random_draws;  // the random blocks the pasted texts land in, as drawn
    AnchorMap landed_in_blocks;           // each such cell with its block's anchor, for undo
    std::vector<CellUndoRecord> records;
    std::vector<Cell> written;
    std::size_t fields = 0;
    for (const auto& line : lines) fields += line.size();
    records.reserve(fields);
    written.reserve(fields);
    // The Style step's maps are built on a worker while the texts are
    // written: it reads only the sheet's style maps, style sheet and the
    // copy's grids, which nothing before that step changes, and builds its
    // own copies; the step is recorded in its place below.
    const bool styled = grid && grid->width;
    const sheetcore::SharedStyleSheet styles_before = format.style_sheet;
    sheetcore::SharedStyleSheet styles_after;
    std::shared_ptr<CellStyleMap> cell_styles;
    std::shared_ptr<CellFlagMap> cell_flags;
    std::vector<StyleUndoCell> style_cells;
    std::optional<std::string> style_notice;
    bool flags_changed = false;
    auto build_styles = [&] {
        styles_after = std::make_shared<sheetcore::StyleSheet>(styles_before ? *styles_before
                                                                             : sheetcore::StyleSheet());
        cell_styles = std::make_shared<CellStyleMap>(*format.cell_styles);
        cell_flags = std::make_shared<CellFlagMap>(*format.cell_type_flags);
        const FlagGrid* flags = clip.clipboard_type_flags ? &*clip.clipboard_type_flags : nullptr;
        // A copy holds few distinct styles: each is built again once.
        std::vector<std::pair<const sheetcore::Style*, uint16_t>> built;
        const std::size_t grid_rows = grid->cells.size() / grid->width;
        for (std::size_t i = 0; i < grid_rows; ++i) {
            for (std::size_t j = 0; j < grid->width; ++j) {
                const std::size_t k = i * grid->width + j;
                const Cell cell{at.row + i, at.col + j};
                auto own = cell_styles->find(cell);
                const uint16_t was = own == cell_styles->end() ? 0 : own->second;
                uint16_t now = 0;
                if (const auto& style = grid->cells[k]) {
                    now = was;
                    auto hit = std::find_if(built.begin(), built.end(), [&](const auto& b) {
                        return sheetcore::same_style(*b.first, *style);
                    });
                    if (hit != built.end()) {
                        now = hit->second;
                    } else if (auto id = reintern_style(*styles_after, grid->style_sheet.get(), *style)) {
                        now = *id;
                        if (built.size() < 64) built.emplace_back(&*style, now);
                    } else {
                        style_notice = id.message();
                    }
                }
                if (now == 0) {
                    if (own != cell_styles->end()) cell_styles->erase(own);
                } else if (own != cell_styles->end()) {
                    own->second = now;
                } else {
                    cell_styles->emplace(cell, now);
                }
                if (now != was) style_cells.push_back(StyleUndoCell{cell.row, cell.col, was, now});

                auto f = cell_flags->find(cell);
                const uint8_t flag = flags && j < flags->width && i * flags->width + j < flags->flags.size()
                                         ? flags->flags[i * flags->width + j]
                                         : 0;
                if (flag) {
                    if (f == cell_flags->end()) {
                        cell_flags->emplace(cell, flag);
                        flags_changed = true;
                    } else if (f->second != flag) {
                        f->second = flag;
                        flags_changed = true;
                    }
                } else if (f != cell_flags->end()) {
                    cell_flags->erase(f);
                    flags_changed = true;
                }
            }
        }
    };
    // Isolated, so that waiting here runs only this paste's own tasks.
    tbb::this_task_arena::isolate([&] {
        tbb::task_group style_build;
        if (styled) style_build.run(build_styles);
        // Each field is written once: one lookup of its cell in the text map
        // gives the text it replaces and takes the new one. One growth of the
        // text map for the whole block, not a rehash every few thousand cells.
        CellTextMap* texts = nullptr;
        if (fields) {
            texts = &texts_mut();
            texts->reserve(texts->size() + fields);
        }
        for (std::size_t i = 0; i < lines.size(); ++i) {
            for (std::size_t j = 0; j < lines[i].size(); ++j) {
                const std::string& field = lines[i][j];
                const Cell cell{at.row + i, at.col + j};
                sheetcore::SharedText code;
                if (grid && j < grid->width) {
                    const std::size_t k = i * grid->width + j;
                    if (k < grid->cells.size() && grid->cells[k]) {
                        code = grid->style_sheet ? grid->style_sheet->number_format(grid->cells[k]->number_format)
                                                 : sheetcore::StyleSheet::number_format({}, 0);
                        if (*code == "General") code.reset();
                    }
                }
                std::string out;
                if (paste_is_formula_text(field)) {
                    out = shift ? formula::shift_formula(field, d_row, d_col) : field;
                } else if (shift || own_texts || (code && *code == "@")) {
                    // A copy of ours holds the cells' own texts: "1,234"
                    // typed as a text lands as that text, not as 1234.
                    out = field;
                } else {
                    std::optional<std::string> percent;
                    if (code && !code->empty() && code->back() == '%') percent = percent_text(field);
                    if (percent) {
                        out = std::move(*percent);
                    } else if (auto normal = normalize_numeric_text(field)) {
                        out = std::move(*normal);
                    } else {
                        out = field;
                    }
                }
                if (paste_is_formula_text(out) && commits_as_block(out)) {
                    // Committed with their own recalculation: a block that
                    // failed keeps its error, which one more would overwrite.
                    blocks.push_back(CellWrite{cell, std::move(out)});
                    continue;
                }
                cover_text_extent(cell.row + 1, cell.col + 1);
                records.push_back(CellUndoRecord{cell.row, cell.col, std::nullopt, std::move(out)});
                written.push_back(cell);
            }
        }
        // A text that draws no block ends the block of the anchor it lands
        // on, as when typed there: the spilled cells are cleared, the cache
        // entry goes (a kept one would give the cell its first value again)
        // and what read the block evaluates again. A sheet without blocks
        // looks nothing up.
        // A text landing on another block's spilled cell leaves that block,
        // which is drawn again after the paste, as when typed. An empty
        // field leaves the cell in its block, which is drawn again over it;
        // the step names the block, so undoing it draws the block again
        // rather than putting its spilled text back as a typed one.
        if (!spill.formula_cache.empty() || !spill.spill_cells_by_anchor.empty()) {
            std::vector<std::pair<Cell, bool>> landing;
            landing.reserve(records.size());
            for (const CellUndoRecord& r : records) landing.emplace_back(Cell{r.row, r.col}, !r.text.empty());
            BlocksUnderWrites under = leave_blocks_under(landing);
            landed_in_blocks = std::move(under.landed);
            random_draws = std::move(under.draws);
            for (const Cell& anchor : under.pushed_aside)
                if (auto t = content.cell_texts->find(anchor); t != content.cell_texts->end() && commits_as_block(t->second))
                    pushed_aside.push_back(CellWrite{anchor, t->second});
        }
        // The text map and the cell store are written each in its own pass; a
        // large block writes them side by side. The map's pass fills in each
        // record's `previous`, the store's reads only `text`.
        auto write_map = [&] {
            for (CellUndoRecord& r : records) {
                auto [slot, fresh] = texts->try_emplace(Cell{r.row, r.col});
                if (!fresh) r.previous = std::move(slot->second);
                slot->second = r.text;
            }
        };
        auto write_store = [&] {
            for (const CellUndoRecord& r : records) {
                const Cell cell{r.row, r.col};
                if (r.text.empty()) clear_cell_store_text(cell);
                else store_text_in_cell_store(cell, r.text);
            }
        };
        if (records.size() >= paste_kParallelCells) {
            tbb::parallel_invoke(write_map, write_store);
        } else {
            write_map();
            write_store();
        }
        style_build.wait();
    });
    if (!records.empty()) {
        ++content.change_counter;
        ++content.render_generation;
        edit.modified = true;
        for (const CellUndoRecord& r : records) {
            if (!reporting()) break;
            collab.change_listener(*collab.collab_sheet_id, static_cast<uint32_t>(r.row),
                                   static_cast<uint32_t>(r.col), std::optional<std::string>(r.text));
        }
        // Values a rule would refuse when typed are kept and marked; a
        // formula or an empty field takes a mark away.
        if (!editing_state(*this).validation.rules->empty()) {
            std::vector<Cell> pasted;
            pasted.reserve(records.size());
            for (const CellUndoRecord& r : records) pasted.push_back(Cell{r.row, r.col});
            recheck_invalid_marks(*this, pasted);
        }
        // A block reaching past the sheet's last column widens the columns,
        // as a text typed there does: the jumps, Select All and a copy of
        // the whole sheet then reach the pasted cells.
        const bool widens = std::any_of(records.begin(), records.end(), [&](const CellUndoRecord& r) {
            return !r.text.empty() && r.col >= view.visible_cols.size();
        });
        if (widens) rebuild_visible_cols();
        HistoryEntry entry;
        entry.kind = HistoryKind::Cells;
        entry.cells = std::move(records);
        entry.spill_cells = std::move(landed_in_blocks);
        entry.random_draws = std::move(random_draws);
        record(std::move(entry));
    }
    // Merged ranges of the copy, where they fit the grid.
    if (clip.clipboard_merges && !clip.clipboard_merges->empty()) {
        const uint64_t last_row = std::max<uint64_t>(grid_rows_before, 1) - 1;
        const uint64_t last_col = !view.visible_cols.empty()
                                      ? view.visible_cols.back()
                                      : std::max<uint64_t>(std::max(col_count(), col_extent()), 1) - 1;
        auto before = format.merges;
        auto after = std::make_shared<sheetcore::MergeMap>(*before);
        for (const CopiedMerge& m : *clip.clipboard_merges) {
            if (m.row_span == 0 || m.col_span == 0) continue;
            const sheetcore::MergeRange range{at.row + m.row_index, at.col + m.col_offset, m.row_span, m.col_span};
            if (range.last_row() > last_row || range.last_col() > last_col) continue;
            const sheetcore::CellRect rect{range.row, range.col, range.last_row(), range.last_col()};
            for (const Cell& anchor : merges_intersecting(*after, rect)) after->remove(anchor.row, anchor.col);
            after->add(range);
        }
        mark_merge_readers(before.get(), after.get());
        format.merges = after;
        HistoryEntry entry;
        entry.kind = HistoryKind::Merge;
        entry.merges_sides = {before, std::move(after)};
        record(std::move(entry));
        ++content.render_generation;
    }

    // Styles, re-interned into this sheet's style sheet, and type flags: a
    // step only when some cell's style or flag changed, so that a paste of
    // plain cells over plain cells leaves its texts as the last step (the
    // one F4 repeats).
    if (styled && style_notice) edit.style_notice = std::move(style_notice);
    if (styled && (!style_cells.empty() || flags_changed)) {
        HistoryEntry entry;
        entry.kind = HistoryKind::Style;
        entry.style_cells = std::move(style_cells);
        entry.styles_before = styles_before;
        entry.styles_after = styles_after;
        entry.cell_styles_sides = {format.cell_styles, cell_styles};
        entry.row_styles_sides = {format.row_styles, format.row_styles};
        entry.col_styles_sides = {format.col_styles, format.col_styles};
        if (flags_changed) entry.cell_flags_sides = {format.cell_type_flags, cell_flags};
        format.style_sheet = std::move(styles_after);
        format.cell_styles = std::move(cell_styles);
        format.cell_type_flags = std::move(cell_flags);
        record(std::move(entry));
        ++content.render_generation;
        edit.meta_changed = true;
    }

    // Sizes another program's table brought, from the paste's first cell
    // on; they act once.
    const auto heights = std::exchange(clip.pending_row_heights, {});
    if (std::any_of(heights.begin(), heights.end(), [](const auto& h) { return h.has_value(); })) {
        HistoryEntry entry;
        entry.kind = HistoryKind::RowHeights;
        for (std::size_t i = 0; i < heights.size(); ++i) {
            if (!heights[i]) continue;
            const uint64_t row = at.row + i;
            if (row > kLastIndex) break;
            if (auto it = view.row_heights.find(row); it != view.row_heights.end()) entry.heights_before[row] = it->second;
            entry.heights_after[row] = *heights[i];
            view.row_heights[row] = *heights[i];
            entry.indexes.push_back(row);
        }
        rebuild_row_offsets();
        record(std::move(entry));
        edit.meta_changed = true;
    }
    const auto widths = std::exchange(clip.pending_col_widths, {});
    HistoryEntry width_entry;
    width_entry.kind = HistoryKind::ColWidths;
    for (std::size_t i = 0; i < widths.size(); ++i) {
        const uint64_t col = at.col + i;
        if (!widths[i] || col >= view.col_widths.size()) continue;
        width_entry.columns.push_back(col);
        width_entry.widths_before.push_back(view.col_widths[col]);
        width_entry.widths_after.push_back(*widths[i]);
        view.col_widths[col] = *widths[i];
    }
    if (!width_entry.columns.empty()) {
        record(std::move(width_entry));
        edit.meta_changed = true;
    }
    // An anchor pasted over in this paste takes its pasted text instead.
    for (const CellWrite& w : pushed_aside) {
        auto t = content.cell_texts->find(w.cell);
        if (t != content.cell_texts->end() && w.text && t->second == *w.text &&
            std::none_of(blocks.begin(), blocks.end(), [&](const CellWrite& b) { return b.cell == w.cell; }))
            blocks.push_back(w);
    }
    if (!blocks.empty()) {
        // Each block reads the other pasted cells as they compute.
        recalc_pasted(*this, written);
        commit_texts_as_typed(*this, blocks);
    }
    for (std::size_t i = depth + 1; i < history.undo_stack.size(); ++i) history.undo_stack[i].joined = true;
    edit.modified = true;
    return written;
}

// --- the actions ------------------------------------------------------------------------

namespace {

// The recalculation after a paste: every reader of the pasted block is
// marked at once, and only the cells that hold or held a formula, a value,
// a pending evaluation or a merged block's anchor go through the per-cell
// pass (a literal over a literal needs nothing of it), as an undo of a
// large Cells step does.
void recalc_pasted(DataTable& sheet, const std::vector<Cell>& written) {
    if (written.empty()) return;
    const CellTextMap& texts = *sheet.content.cell_texts;
    const CellValueMap& values = *sheet.content.cell_values;
    const bool merged = !sheet.format.merges->empty();
    // Only finds on maps nothing writes meanwhile, so a large block is
    // looked at in parallel slices; the cells keep the block's order.
    auto needs = [&](const Cell& c) {
        // A registered formula answers from the smaller graph map first.
        if (sheet.graph.precedents.count(c)) return true;
        if (auto t = texts.find(c); t != texts.end() && paste_is_formula_text(t->second)) return true;
        return values.count(c) || sheet.recalc.pending_recalc.count(c) ||
               sheet.recalc.pending_solver_goals.count(c) ||
               (merged && sheet.format.merges->merge_at(c.row, c.col));
    };
    std::vector<uint8_t> needed(written.size(), 0);
    if (written.size() >= paste_kParallelCells) {
        tbb::this_task_arena::isolate([&] {
            tbb::parallel_for(tbb::blocked_range<std::size_t>(0, written.size(), 4096),
                              [&](const tbb::blocked_range<std::size_t>& r) {
                                  for (std::size_t k = r.begin(); k != r.end(); ++k) needed[k] = needs(written[k]);
                              });
        });
    } else {
        for (std::size_t k = 0; k < written.size(); ++k) needed[k] = needs(written[k]);
    }
    uint64_t row0 = UINT64_MAX, col0 = UINT64_MAX, row1 = 0, col1 = 0;
    std::vector<Cell> cells;
    for (std::size_t k = 0; k < written.size(); ++k) {
        const Cell& c = written[k];
        row0 = std::min(row0, c.row);
        col0 = std::min(col0, c.col);
        row1 = std::max(row1, c.row);
        col1 = std::max(col1, c.col);
        if (needed[k]) cells.push_back(c);
    }
    sheet.mark_range_dependents(row0, col0, row1, col1);
    // Any pasted cell may be what a refused block waits for, not only the
    // ones that go to the recalculation.
    if (!sheet.spill.blocked_anchors.empty()) sheet.spill.freed_area.add(row0, col0, row1, col1);
    // The recalculation runs for what the marking left waiting.
    if (cells.empty()) cells.push_back(written.front());
    sheet.recalc_after_change(cells, false);
}

}  // namespace

void DataTable::paste() {
    // A paste ends the copy's marquee, from the keys and the menus alike.
    clear_copy_marquee();
    const auto item = host_->read_clipboard();
    if (!item || item->text.empty()) return;
    auto aside = paste_html(*this, *item);
    const std::vector<Cell> changed = paste_text(item->text, item->html.has_value());
    clip.pending_row_heights.clear();
    clip.pending_col_widths.clear();
    recalc_pasted(*this, changed);
    restore_clipboard_styles(*this, std::move(aside));
    host_->notify();
}

void DataTable::paste_special() {
    if (edit.view_only) {
        edit.read_only_notice = true;
        host_->notify();
        return;
    }
    clear_copy_marquee();
    const auto item = host_->read_clipboard();
    if (!item || item->text.empty()) return;
    std::string values;
    const bool internal = is_internal_paste(*this, *item);
    // This program's latest copy, made on another sheet, brings its values
    // as our own copy does.
    std::optional<CopiedValues> other = internal ? std::nullopt : latest_copy_values(*item);
    const std::vector<std::string>* copied = internal && clip.values_width ? &clip.clipboard_values
                                             : other && other->width      ? &other->values
                                                                          : nullptr;
    const uint64_t w = internal ? clip.values_width : other ? other->width : 0;
    if (copied) {
        // A copy of ours: each copied cell's value, not its formula.
        for (std::size_t k = 0; k < copied->size(); ++k) {
            if (k) values.push_back(k % w ? '\t' : '\n');
            append_clipboard_field(values, without_leading_equals((*copied)[k]));
        }
    } else {
        // Any other clipboard is its plain text alone: another program's
        // HTML brings no styles or sizes to a values paste, and every field
        // loses one leading "=", so no formula is made.
        values = without_leading_equals_per_field(item->text);
    }
    // Values only: the copy's styles, type flags and merged ranges stay
    // behind (the cells pasted over keep their own formats), and another
    // program's HTML brings none either. The plain item sets the snapshot
    // aside as a foreign paste does, without parsing any HTML.
    ui::ClipboardItem plain;
    plain.text = item->text;
    auto aside = paste_html(*this, plain);
    const std::vector<Cell> changed = paste_text(values, internal || copied != nullptr, copied != nullptr);
    clip.pending_row_heights.clear();
    clip.pending_col_widths.clear();
    recalc_pasted(*this, changed);
    restore_clipboard_styles(*this, std::move(aside));
    host_->notify();
}

}  // namespace datatable
