// The selection's format consensus.
#include "ui-components/format_bar/consensus.h"

#include <cctype>
#include <unordered_map>

#include "datatable/data_table.h"
#include "datatable/selection/selection.h"
#include "sheetcore/numfmt.h"
#include "sheetcore/numfmt_ast.h"
#include "sheetcore/vertical_align.h"
#include "sheetcore/text_space.h"

namespace ui_components {

bool is_currency_code(std::string_view code) {
    if (code.empty()) return false;
    return code.front() == '$' || code.find("#,##0.00") != std::string_view::npos ||
           (code.find('[') != std::string_view::npos && code.find("#,##0") != std::string_view::npos);
}

uint64_t code_decimals(std::string_view code) {
    const size_t dot = code.find('.');
    if (dot == std::string_view::npos) return 0;
    uint64_t n = 0;
    for (size_t i = dot + 1; i < code.size() && (code[i] == '0' || code[i] == '#'); ++i) ++n;
    return n;
}

namespace {

bool is_general(std::string_view code) {
    if (code.empty()) return true;
    if (code.size() != 7) return false;
    static constexpr std::string_view kGeneral = "general";
    for (size_t i = 0; i < 7; ++i)
        if (std::tolower(static_cast<unsigned char>(code[i])) != kGeneral[i]) return false;
    return true;
}

// What a number-format code contributes to the flags, worked out once per
// code id within one computation.
struct CodeKinds {
    bool currency = false;
    bool colored = false;
    bool percent = false;
    bool date = false;
};

CodeKinds kinds_of(std::string_view code) {
    CodeKinds k;
    k.currency = is_currency_code(code);
    k.colored = k.currency && (code.find("[Red]") != std::string_view::npos ||
                               code.find("[Green]") != std::string_view::npos);
    k.percent = !code.empty() && code.back() == '%';
    // The named formats ("@FoldChange", "@CV") are names, not codes: the d
    // and h of a name are no day and hour.
    if (code.size() > 1 && code[0] == '@' && std::isalpha(static_cast<unsigned char>(code[1]))) return k;
    // A letter shown as itself ("0.0\h", hours as a unit) is no date part.
    const sheetcore::FormatClass cls =
        sheetcore::classify_format_tokens(sheetcore::numfmt_ast::parse(sheetcore::numfmt_ast::with_escapes_quoted(code)));
    k.date = cls == sheetcore::FormatClass::Date || cls == sheetcore::FormatClass::Time ||
             cls == sheetcore::FormatClass::DateTime || cls == sheetcore::FormatClass::Elapsed;
    return k;
}

// The cells' own style ids over the selection, when laid out densely, and
// which of the selection's rows hold a cell with a style of its own.
struct CellStyleLookup {
    bool dense = false;
    std::vector<uint32_t> own;  // row-major over the selection; UINT32_MAX: none
    // False: unknown, every row is walked cell by cell.
    bool rows_known = false;
    std::vector<bool> row_has_own;  // by row within the selection; empty: none
};

// The decimals a cell under "General" shows: of its typed number, or of the
// value a formula shows (never those of its source).
uint64_t general_decimals(const datatable::DataTable& sheet, uint64_t r, uint64_t c) {
    std::string shown = sheet.cell_input_text(r, c);
    if (!shown.empty() && shown.front() == '=') shown = sheet.stored_value_text(r, c);
    return sheetcore::typed_decimal_places(shown);
}

}  // namespace

FormatConsensus compute_format_consensus(const datatable::DataTable& sheet) {
    FormatConsensus out;
    const sheetcore::StyleSheet* styles = sheet.format.style_sheet.get();
    auto font_of = [&](const sheetcore::Style& st) -> const sheetcore::Font* {
        return styles ? styles->font(st.font) : nullptr;
    };
    const std::optional<sheetcore::CellRect> rect =
        datatable::grown_selection_rect(sheet.view, *sheet.format.merges);
    if (!rect) {
        const sheetcore::Style st = sheet.cell_style(0, 0);
        const sheetcore::Font* f = font_of(st);
        out.font_size = f ? f->size : 12.0f;
        out.vertical_align = st.vertical_align;
        return out;
    }

    bool bold = true, italic = true, underline = true, strike = true;
    bool currency = true, colored = true, percent = true, date = true;
    bool h_shared = true, v_shared = true;
    static const sheetcore::Style kDefault;
    const datatable::SheetFormat& fmt = sheet.format;
    // The flags are AND-ed, the alignments compared with the first cell's
    // and the text colour taken from the first cell that has one: each of
    // these needs a style only where it first occurs in reading order, so
    // every distinct id is looked at once.
    const size_t style_count = styles ? styles->styles().size() : 0;
    std::vector<bool> seen(style_count + 1, false);
    std::unordered_map<uint16_t, CodeKinds> kinds;
    uint8_t h_align = 4, v_align = 0xFF;  // unset
    bool first = true;
    auto visit_new = [&](uint16_t id, uint64_t r, uint64_t c) {
        const sheetcore::Style* own = styles ? styles->style(id) : nullptr;
        const sheetcore::Style& st = own ? *own : kDefault;
        const sheetcore::Font* f = font_of(st);
        bold = bold && f && f->bold;
        italic = italic && f && f->italic;
        underline = underline && f && f->underline;
        strike = strike && f && f->strikethrough;
        if (first) {
            h_align = st.align;
            v_align = st.vertical_align;
        } else {
            if (st.align != h_align) h_shared = false;
            if (st.vertical_align != v_align) v_shared = false;
        }
        if (!out.text_color && f && f->color) out.text_color = f->color;
        auto it = kinds.find(st.number_format);
        if (it == kinds.end()) {
            const sheetcore::SharedText code =
                styles ? styles->number_format(st.number_format) : sheetcore::SharedText();
            it = kinds.emplace(st.number_format, kinds_of(code ? std::string_view(*code) : "General")).first;
        }
        currency = currency && it->second.currency;
        colored = colored && it->second.colored;
        percent = percent && it->second.percent;
        date = date && it->second.date;
        if (first) {
            if (f) {
                if (f->family) out.font_family = *f->family;
                out.font_size = f->size;
            }
            if (styles)
                if (const sheetcore::FillEntry* fill = styles->fill(st.fill)) out.fill_color = fill->color;
            const sheetcore::SharedText code = styles ? styles->number_format(st.number_format) : sheetcore::SharedText();
            const std::string_view text = code ? std::string_view(*code) : std::string_view("General");
            if (is_general(text)) {
                out.decimals = general_decimals(sheet, r, c);
            } else {
                out.decimals = code_decimals(text);
            }
            first = false;
        }
    };
    // One rectangle of the selection, in reading order; the main rectangle
    // is walked first, so its top-left cell gives the family, size, fill
    // and decimals, and the ranges added with Ctrl join the flags and
    // alignments.
    auto walk = [&](const sheetcore::CellRect* rect) {
        const uint64_t rows = rect->row1 - rect->row0 + 1, cols = rect->col1 - rect->col0 + 1;

        // The style id of each cell as effective_style_id resolves it (the
        // cell's own, else its column's, else its row's). The cells' own ids
        // are laid out once into a dense grid when the selection is not huge
        // and the map not much larger than it, so the visit below reads an
        // array instead of hashing every cell; otherwise each cell is looked up.
        constexpr uint64_t kDenseCells = uint64_t{1} << 22;
        constexpr uint32_t kNoOwn = UINT32_MAX;
        const CellStyleLookup lookup = [&] {
            CellStyleLookup l;
            const size_t styled = fmt.cell_styles->size();
            if (styled == 0) {
                l.rows_known = true;
                return l;
            }
            // Many more styled cells than selected ones: each cell is looked up.
            if (styled > 4 * rows * cols) return l;
            l.rows_known = true;
            l.row_has_own.assign(rows, false);
            l.dense = cols <= kDenseCells && rows <= kDenseCells / cols;
            if (l.dense) l.own.assign(rows * cols, kNoOwn);
            for (const auto& [cell, id] : *fmt.cell_styles)
                if (cell.row >= rect->row0 && cell.row <= rect->row1 && cell.col >= rect->col0 && cell.col <= rect->col1) {
                    if (l.dense) l.own[(cell.row - rect->row0) * cols + (cell.col - rect->col0)] = id;
                    l.row_has_own[cell.row - rect->row0] = true;
                }
            return l;
        }();
        std::vector<std::optional<uint16_t>> col_ids;
        for (uint64_t c = rect->col0; c <= rect->col1 && col_ids.size() < 4096; ++c) {
            const auto it = fmt.col_styles->find(c);
            col_ids.push_back(it != fmt.col_styles->end() ? std::optional<uint16_t>(it->second) : std::nullopt);
        }
        // The row's id, looked up once per row when first needed.
        std::optional<uint16_t> row_id;
        uint64_t row_id_of = UINT64_MAX;
        auto inherited_id = [&](uint64_t r, uint64_t c) -> uint16_t {
            const size_t k = c - rect->col0;
            if (k < col_ids.size()) {
                if (col_ids[k]) return *col_ids[k];
            } else if (const auto it = fmt.col_styles->find(c); it != fmt.col_styles->end()) {
                return it->second;
            }
            if (row_id_of != r) {
                const auto it = fmt.row_styles->find(r);
                row_id = it != fmt.row_styles->end() ? std::optional<uint16_t>(it->second) : std::nullopt;
                row_id_of = r;
            }
            return row_id.value_or(0);
        };

        // A row without cells of their own styles holds its columns' ids and
        // its row's: once one such row with the same row id has been walked,
        // every id of another one has been seen and it can be passed over
        // whole. Indexed by the row id + 1 (0: the row has none).
        std::vector<bool> walked_row_ids(lookup.rows_known ? size_t{UINT16_MAX} + 2 : 0, false);
        for (uint64_t r = rect->row0; r <= rect->row1; ++r) {
            size_t row_key = 0;
            const bool plain_row =
                lookup.rows_known && (lookup.row_has_own.empty() || !lookup.row_has_own[r - rect->row0]);
            if (plain_row) {
                const auto it = fmt.row_styles->empty() ? fmt.row_styles->end() : fmt.row_styles->find(r);
                row_id = it != fmt.row_styles->end() ? std::optional<uint16_t>(it->second) : std::nullopt;
                row_id_of = r;
                row_key = row_id ? size_t{*row_id} + 1 : 0;
                if (walked_row_ids[row_key]) continue;
                walked_row_ids[row_key] = true;
            }
            const uint32_t* own_row = lookup.dense ? lookup.own.data() + (r - rect->row0) * cols : nullptr;
            for (uint64_t c = rect->col0; c <= rect->col1; ++c) {
                uint16_t id;
                if (own_row) {
                    const uint32_t v = own_row[c - rect->col0];
                    id = v != kNoOwn ? static_cast<uint16_t>(v) : inherited_id(r, c);
                } else if (const auto it = fmt.cell_styles->empty() ? fmt.cell_styles->end()
                                                                    : fmt.cell_styles->find(datatable::Cell{r, c});
                           it != fmt.cell_styles->end()) {
                    id = it->second;
                } else {
                    id = inherited_id(r, c);
                }
                // Ids beyond the style sheet read as the default style, id 0.
                if (id > style_count) id = 0;
                if (seen[id]) continue;
                seen[id] = true;
                visit_new(id, r, c);
            }
        }
    };
    walk(&*rect);
    const std::vector<sheetcore::CellRect> parts = datatable::formatted_selection_rects(sheet.view, *sheet.format.merges);
    // The last part is the main rectangle itself.
    for (size_t i = 0; i + 1 < parts.size(); ++i) walk(&parts[i]);
    out.bold = bold;
    out.italic = italic;
    out.underline = underline;
    out.strikethrough = strike;
    out.currency = currency;
    out.colored_currency = colored;
    out.percent = percent;
    out.date = date;
    out.horizontal_align = h_shared && h_align != 4 ? h_align : 0;
    out.vertical_align = v_shared && v_align != 0xFF ? v_align : sheetcore::kVerticalNotSet;
    return out;
}

namespace {

// Whether the decimals of a selection with this top-left cell come from
// the cell's content: its number format is "General".
bool top_left_is_general(const datatable::DataTable& sheet, uint64_t r, uint64_t c) {
    const sheetcore::StyleSheet* styles = sheet.format.style_sheet.get();
    const sheetcore::SharedText code = styles ? styles->number_format(sheet.cell_style(r, c).number_format) : nullptr;
    return is_general(code ? std::string_view(*code) : std::string_view("General"));
}

}  // namespace

const FormatConsensus& ConsensusCache::get(const datatable::DataTable& sheet) {
    Key k;
    k.sheet = &sheet;
    k.cursor = sheet.view.cursor;
    k.anchor = sheet.view.selection_anchor;
    k.extra_ranges = sheet.view.extra_ranges;
    k.cell_styles = sheet.format.cell_styles;
    k.row_styles = sheet.format.row_styles;
    k.col_styles = sheet.format.col_styles;
    k.style_sheet = sheet.format.style_sheet;
    k.merges = sheet.format.merges;
    k.cell_texts = sheet.content.cell_texts;
    k.change_counter = sheet.content.change_counter;
    k.values_generation = sheet.content.values_generation;
    if (!key_ || !(*key_ == k)) {
        // The content is read only for the top-left cell's decimals under
        // "General": when nothing else moved, only they are read again.
        const bool content_only = key_ && key_->sheet == k.sheet && key_->cursor == k.cursor &&
                                  key_->anchor == k.anchor && key_->extra_ranges == k.extra_ranges &&
                                  key_->cell_styles == k.cell_styles &&
                                  key_->row_styles == k.row_styles && key_->col_styles == k.col_styles &&
                                  key_->style_sheet == k.style_sheet && key_->merges == k.merges;
        if (content_only) {
            const std::optional<sheetcore::CellRect> rect =
                datatable::grown_selection_rect(sheet.view, *sheet.format.merges);
            if (rect && top_left_is_general(sheet, rect->row0, rect->col0))
                value_.decimals = general_decimals(sheet, rect->row0, rect->col0);
        } else {
            value_ = compute_format_consensus(sheet);
        }
        key_ = std::move(k);
    }
    return value_;
}

}  // namespace ui_components
