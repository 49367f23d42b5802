// Scanning a Paper for live-data calls, resolving them and writing the
// prelude.
#include "src/papers/typst_embed.h"

#include "datatable/dataset/data_link.h"
#include "datatable/dataset/dataset.h"
#include "datatable/model/pivots.h"
#include "datatable/render/format.h"
#include "datatable/render/plot_cell_source.h"
#include "datatable/render/sparkline.h"
#include "platform/core/utf8.h"
#include "src/dialogs/modal_pivot.h"

#include <algorithm>
#include <map>
#include <optional>

namespace vantorix::typst_embed {

using typst_doc::PaperDiagnostic;
using typst_doc::Severity;
using typst_doc::typst_string_literal;

// Typst code put after the two tables it reads. Each function looks up its argument as written
// and, when the key is missing, draws a red note instead of stopping the compilation. Cell texts
// are inserted as string values, so markup characters in them show as plain text. The sheet
// function sets the first row in bold unless header is false, and the cell function shows the
// first cell of the first row.
const std::string_view kPreludeFunctions =
    "\n"
    "#let sheet(reference, header: true) = {\n"
    "  let rows = __vantor_sheets.at(reference, default: ())\n"
    "  if rows.len() == 0 {\n"
    "    text(fill: red)[#(\"sheet: no data for \" + reference)]\n"
    "  } else {\n"
    "    let ncols = rows.first().len()\n"
    "    let head = if header { rows.first().map(c => [*#c*]) } else { () }\n"
    "    let body = rows.slice(if header { 1 } else { 0 }).map(r => r.map(c => [#c])).flatten()\n"
    "    table(columns: ncols, ..head, ..body)\n"
    "  }\n"
    "}\n"
    "#let plot(name) = {\n"
    "  let svg = __vantor_plots.at(name, default: none)\n"
    "  if svg == none { text(fill: red)[#(\"plot: missing \" + name)] }\n"
    "  else { image(bytes(svg), format: \"svg\") }\n"
    "}\n"
    "#let cell(reference) = {\n"
    "  let rows = __vantor_sheets.at(reference, default: ())\n"
    "  if rows.len() == 0 or rows.first().len() == 0 {\n"
    "    text(fill: red)[#(\"cell: no data for \" + reference)]\n"
    "  } else {\n"
    "    [#rows.first().first()]\n"
    "  }\n"
    "}\n";

namespace {

// One call found in the Paper. The position is a byte offset, used for warnings; the text is the
// literal with its backslashes resolved, and serves both as the key in the prelude and as the
// reference to parse.
struct Reference {
    size_t position = 0;  // of the call's "#"
    std::string text;
};

// The characters that Unicode counts as white space, so that a no-break space pasted into a
// reference is trimmed like an ordinary one.
bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Returns a view into the same text, so the caller's string must outlive the result. Text made
// only of white space gives an empty view.
std::string_view trim_white(std::string_view s) {
    while (!s.empty()) {
        const auto [c, n] = platform::decode_utf8(s);
        if (!is_white_space(c)) break;
        s.remove_prefix(n);
    }
    while (!s.empty()) {
        // Finds the start of the last character by stepping back over UTF-8 continuation bytes.
        // For "A" and a no-break space, the bytes 41 C2 A0, it goes from A0 to C2, decodes there
        // and removes two bytes.
        size_t start = s.size() - 1;
        while (start > 0 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
        if (!is_white_space(platform::decode_utf8(s.substr(start)).first)) break;
        s.remove_suffix(s.size() - start);
    }
    return s;
}

// Takes off all quotes of that kind at either end, whether or not they are paired: ''Sales'
// becomes Sales. Quotes inside the name stay.
std::string_view strip(std::string_view s, char quote) {
    while (!s.empty() && s.front() == quote) s.remove_prefix(1);
    while (!s.empty() && s.back() == quote) s.remove_suffix(1);
    return s;
}

// Every `#name("...")` in text order; a backslash in the literal takes the
// next character as it is.
std::vector<Reference> scan(std::string_view text, std::string_view name) {
    // The parenthesis is part of the pattern, so "#sheets(" and a bare "#sheet" do not match.
    const std::string pattern = "#" + std::string(name) + "(";
    std::vector<Reference> out;
    // The search goes on right after the pattern, not after the literal, so a skipped or unclosed
    // call does not hide one that follows it.
    for (size_t at = text.find(pattern); at != std::string_view::npos; at = text.find(pattern, at + pattern.size())) {
        size_t i = at + pattern.size();
        while (i < text.size()) {
            const auto [c, n] = platform::decode_utf8(text.substr(i));
            if (!is_white_space(c)) break;
            i += n;
        }
        // Only a literal as first argument can be resolved before compiling. A call with a
        // variable or an expression is passed over here and left to the Typst function.
        if (i >= text.size() || text[i] != '"') continue;
        ++i;
        std::string literal;
        bool closed = false;
        while (i < text.size()) {
            const char c = text[i];
            if (c == '"') {
                closed = true;
                break;
            }
            if (c == '\\') {
                ++i;
                if (i >= text.size()) break;
            }
            const size_t n = platform::decode_utf8(text.substr(i)).second;
            // Copies the whole character, since it may be several bytes long.
            literal.append(text.substr(i, n));
            i += n;
        }
        // A literal that runs to the end of the text without a closing quote is not a call.
        if (closed) out.push_back({at, std::move(literal)});
    }
    return out;
}

std::optional<std::string> sheet_name_of(std::string_view reference) {
    // The last "!" divides name and range, so a sheet's name may contain one: "x!y!A1" belongs to
    // the sheet "x!y".
    const size_t bang = reference.rfind('!');
    if (bang == std::string_view::npos) return std::nullopt;
    // Trimmed on the outside, freed of its quotes, then trimmed again: " ' Sales ' " becomes
    // "Sales". A name that is empty after this counts as missing.
    const std::string_view name = trim_white(strip(strip(trim_white(reference.substr(0, bang)), '\''), '"'));
    if (name.empty()) return std::nullopt;
    return std::string(name);
}

// The first tab of that title decides: its sheet, or none.
const DataTable* find_sheet(const Workspace& workspace, std::string_view name) {
    for (const Pane& pane : workspace.panes) {
        for (const Tab& tab : pane.tabs) {
            // The title must match exactly, including case. Tabs are tried pane by pane, in their
            // order.
            if (tab.name != name) continue;
            const SheetHandle* sheet = tab.sheet();
            return sheet ? &sheet->read() : nullptr;
        }
    }
    return nullptr;
}

using Rows = std::vector<std::vector<std::string>>;

// What came out of one rectangle. When a failure is set there are no rows, and the caller must
// warn instead of storing an entry.
struct ReadRange {
    Rows rows;
    bool truncated = false;
    // A Data View whose rows could not be read: the reason, and no rows.
    std::optional<std::string> failure;
};

// The rectangle row by row under the cells' formats, stopping after the
// row that reaches kMaxCells; a row is cut at kMaxCells.
ReadRange read_range(const DataTable& sheet, const modal_pivot::SourceRange& r) {
    datatable::render::SheetCellSource source = datatable::render::sheet_cell_source(sheet);
    // The corners are expected in order, first before last, as the parser gives them; otherwise
    // the unsigned difference would wrap.
    const uint64_t width = r.col1 - r.col0 + 1;
    const uint64_t cols = std::min<uint64_t>(width, kMaxCells);
    const uint64_t rows_wanted = r.row1 - r.row0 + 1;
    // Rounds up, to match the loop below, which finishes the row that reaches the limit. With 7
    // columns this is (5000 + 6) / 7 = 715 rows, with 100 columns 50. No more rows than these are
    // asked of the source.
    const uint64_t rows_readable = std::min<uint64_t>(rows_wanted, (kMaxCells + cols - 1) / cols);
    // A Data View holds a window of its rows: the rectangle's rows come from
    // the source, the header row from its names. Its derived columns are
    // computed with those rows, as the grid's own window computes them.
    const datatable::DerivedColumns* derived =
        sheet.is_data_view() && sheet.data.derived_columns && !sheet.data.derived_columns->empty()
            ? sheet.data.derived_columns.get()
            : nullptr;
    std::map<uint64_t, std::vector<std::string>> derived_texts;  // by column, from first_data
    uint64_t first_data = 1;
    if (sheet.is_data_view()) {
        // A separate dataset for this read: it shares the lazy source and the names but gets its
        // own rows, so the window the grid is showing is left as it was.
        auto window = std::make_shared<datatable::Dataset>();
        window->lazy_source = sheet.data.dataset->lazy_source;
        window->column_names = sheet.data.dataset->column_names;
        // Sheet row 0 is the header, so data starts at row 1 even when the rectangle starts above
        // it.
        first_data = std::max<uint64_t>(r.row0, 1);
        const uint64_t last = r.row0 + rows_readable - 1;
        window->first_window_row = first_data;
        // False for a rectangle of only the header row, where last is 0 and first_data is 1. No
        // query is run then, and the names alone fill the row.
        if (last >= first_data && window->lazy_source) {
            std::vector<std::pair<uint64_t, std::string>> asked;
            // Only the derived columns inside the part that will be shown are computed.
            if (derived)
                for (const auto& [col, def] : *derived)
                    if (col >= r.col0 && col < r.col0 + cols) asked.emplace_back(col, def.sql);
            // The source counts its rows without the header, hence the minus one: for
            // A15001:B15002 it is asked for 2 rows from offset 14999.
            datatable::WindowLoad load =
                datatable::load_window(*window->lazy_source, first_data - 1, last - first_data + 1, asked);
            // A table of empty cells would pass for data the view does not
            // hold: the call shows its note and the warning tells why.
            ReadRange failed;
            // The first reason found is kept: the error of the rows, or else that of the first
            // derived column that failed.
            if (load.error) failed.failure = load.error->message;
            for (auto& [col, texts] : load.derived) {
                if (!failed.failure && !texts) failed.failure = texts.message();
                if (texts) derived_texts[col] = std::move(texts).value();
            }
            if (failed.failure) return failed;
            window->rows = std::move(load.rows);
        }
        // From here on the display texts are taken from the rows just read instead of the sheet's
        // own window.
        source.dataset = std::move(window);
    }
    // A pivot's block is drawn over cells that hold nothing of their own,
    // under the cells' number formats.
    const std::vector<datatable::EmbeddedPivot>& pivots = sheet.view.embedded_pivots;
    // True only for a cell with text of its own that is not empty. Such a cell wins over a derived
    // column and over a pivot.
    const auto own_text = [&](uint64_t row, uint64_t col) {
        const auto own = sheet.content.cell_texts->find(datatable::Cell{row, col});
        return own != sheet.content.cell_texts->end() && !own->second.empty();
    };
    // Applies the cell's number format, or "General" when it has none. A pivot's value first goes
    // through the pivot's own conversion for that format.
    const auto formatted = [&](uint64_t row, uint64_t col, const std::string& text,
                               const datatable::EmbeddedPivot* pivot = nullptr) {
        const sheetcore::Style style = sheet.cell_style(row, col);
        const sheetcore::SharedText code =
            sheet.format.style_sheet ? sheet.format.style_sheet->number_format(style.number_format) : nullptr;
        const std::string general = "General";
        const std::string& code_text = code ? *code : general;
        return datatable::render::format_with_number_format(
            pivot ? datatable::pivot_cell_formatted_input(*pivot, row, col, code_text, text) : text, code_text);
    };
    // The text of one cell as the Paper shows it: a derived column first, unless the cell has text
    // of its own, then the sheet's display text, and a pivot only where that is empty.
    const auto shown = [&](uint64_t row, uint64_t col) {
        // A derived column: its name over its computed texts, below what
        // the sheet holds of its own.
        if (derived && !own_text(row, col))
            if (const auto d = derived->find(col); d != derived->end()) {
                if (row == 0) return d->second.name;
                const auto texts = derived_texts.find(col);
                const uint64_t at = row - first_data;
                // Texts are stored from first_data on, so the index is the distance from there. A
                // column without texts or a row past those loaded gives an empty cell.
                if (texts == derived_texts.end() || row < first_data || at >= texts->second.size())
                    return std::string();
                return formatted(row, col, texts->second[at]);
            }
        std::string text = source.cell_display_text(std::nullopt, row, col);
        // A sparkline is drawn as a chart with no text.
        if (datatable::is_sparkline_payload(text) &&
            datatable::render::parse_sparkline_spec(text, ui::Hsla{}, ui::Hsla{}))
            return std::string();
        // An own formula with an empty result also stops here: its cell is not free for a pivot to
        // draw in.
        if (!text.empty() || pivots.empty() || own_text(row, col)) return text;
        for (const datatable::EmbeddedPivot& p : pivots)
            if (std::optional<std::string> drawn = datatable::pivot_cell_text(p, row, col))
                return formatted(row, col, *drawn, &p);
        return text;
    };
    ReadRange out;
    // Columns were cut off, which counts as truncation even if the rows all fit.
    out.truncated = width > cols;
    uint64_t cells = 0;
    for (uint64_t row = r.row0; row <= r.row1; ++row) {
        // Tested before a row is read, so the range is marked truncated only if a row is really
        // left over. A range of exactly 50 rows by 100 columns leaves at the end of its last row
        // and is not marked.
        if (cells >= kMaxCells) {
            out.truncated = true;
            break;
        }
        std::vector<std::string> texts;
        texts.reserve(cols);
        for (uint64_t c = 0; c < cols; ++c) texts.push_back(shown(row, r.col0 + c));
        cells += cols;
        out.rows.push_back(std::move(texts));
        if (row == r.row1) break;  // r.row1 may be the largest row
    }
    return out;
}

// Collects the entries and warnings of all calls, then writes the prelude in one go. The workspace
// and theme are borrowed and must outlive it. #sheet and #cell share one table, so the sheet calls
// have to be resolved first: a cell call can use a full table under the same key, but the single
// cell stored for a #cell would cut a #sheet of that reference down to one cell.
struct Builder {
    const Workspace& workspace;
    const PlotThemeSetting& plot_theme;
    Prelude result;
    std::vector<std::pair<std::string, Rows>> sheets;
    std::vector<std::pair<std::string, std::string>> plots;

    // Keys are compared as written. Since failed references are not stored, a repeated bad call is
    // tried again and warned about at its own place.
    bool has_sheet_entry(const std::string& key) const {
        return std::any_of(sheets.begin(), sheets.end(), [&](const auto& e) { return e.first == key; });
    }
    bool has_plot_entry(const std::string& key) const {
        return std::any_of(plots.begin(), plots.end(), [&](const auto& e) { return e.first == key; });
    }
    void referenced(const std::string& name) {
        auto& list = result.referenced_sheets;
        if (std::find(list.begin(), list.end(), name) == list.end()) list.push_back(name);
    }
    // The range covers just the name of the call, from its "#", in bytes of the Paper's text.
    void warn(const Reference& ref, size_t call_length, std::string message) {
        result.warnings.push_back(
            PaperDiagnostic{std::make_pair(ref.position, ref.position + call_length), std::move(message),
                            Severity::Warning});
    }

    // The texts of the three failures #sheet and #cell share.
    struct CallTexts {
        const char* name;         // "#sheet"
        const char* bad_range;    // "bad range " / "bad reference "
        size_t length;            // bytes of the call's name
    };
    static constexpr CallTexts kSheetCall{"#sheet", "bad range ", 6};
    static constexpr CallTexts kCellCall{"#cell", "bad reference ", 5};

    // The sheet and rectangle of a #sheet or #cell reference, or none
    // after its warning.
    const DataTable* locate(const Reference& ref, const CallTexts& call, modal_pivot::SourceRange& range) {
        const std::string prefix = std::string(call.name) + ": ";
        const std::optional<std::string> name = sheet_name_of(ref.text);
        if (!name) {
            warn(ref, call.length, prefix + "missing sheet name in " + platform::quoted_text(ref.text));
            return nullptr;
        }
        const std::optional<modal_pivot::SourceRange> parsed = modal_pivot::parse_source_range(ref.text);
        if (!parsed) {
            warn(ref, call.length, prefix + call.bad_range + platform::quoted_text(ref.text));
            return nullptr;
        }
        const DataTable* sheet = find_sheet(workspace, *name);
        if (!sheet) {
            warn(ref, call.length, prefix + "unknown sheet " + platform::quoted_text(*name));
            return nullptr;
        }
        // Listed before any cell is read, so a sheet whose rows then cannot be read still counts
        // as referenced.
        referenced(*name);
        range = *parsed;
        return sheet;
    }

    void resolve_sheet(const Reference& ref) {
        if (has_sheet_entry(ref.text)) return;
        modal_pivot::SourceRange range;
        const DataTable* sheet = locate(ref, kSheetCall, range);
        if (!sheet) return;
        ReadRange read = read_range(*sheet, range);
        if (read.failure)
            return warn(ref, 6, "#sheet: cannot read " + platform::quoted_text(ref.text) + ": " + *read.failure);
        // Stored even when truncated: the Paper shows the part that was read, and the warning
        // tells that it is not the whole.
        sheets.emplace_back(ref.text, std::move(read.rows));
        if (read.truncated)
            warn(ref, 6, "#sheet: range " + platform::quoted_text(ref.text) + " exceeds " +
                             std::to_string(kMaxCells) + " cells; truncated");
    }

    // Accepts a bare sheet name for its first plot, or a name, "!" and a number counted from 1.
    // Without a "!" the text is taken as the name just as it stands, with no trimming.
    void resolve_plot(const Reference& ref) {
        if (has_plot_entry(ref.text)) return;
        std::string name = ref.text;
        uint64_t nth = 0;  // after "!"; 0: the sheet's first plot
        if (const size_t bang = ref.text.rfind('!'); bang != std::string::npos) {
            name = std::string(trim_white(strip(trim_white(std::string_view(ref.text).substr(0, bang)), '\'')));
            std::string_view number = trim_white(std::string_view(ref.text).substr(bang + 1));
            if (!number.empty() && number.front() == '+') number.remove_prefix(1);
            uint64_t n = 0;
            // At most 18 digits, so the sum below stays under 10^18 and cannot overflow 64 bits.
            // An empty number is refused here, and zero after the loop.
            bool ok = !number.empty() && number.size() <= 18;
            for (const char c : number) {
                ok = ok && c >= '0' && c <= '9';
                if (ok) n = n * 10 + static_cast<uint64_t>(c - '0');
            }
            if (!ok || n == 0)
                return warn(ref, 5, "#plot: expected a plot number after '!' in " + platform::quoted_text(ref.text));
            nth = n;
        }
        const DataTable* sheet = find_sheet(workspace, name);
        if (!sheet) return warn(ref, 5, "#plot: unknown sheet " + platform::quoted_text(name));
        // Comes before the checks for plots, so a sheet that has none yet is still listed as
        // referenced.
        referenced(name);
        const std::vector<datatable::EmbeddedPlot>& placed = sheet->plots.list;
        if (nth == 0 && placed.empty())
            return warn(ref, 5, "#plot: no plot on sheet " + platform::quoted_text(name));
        // With no number nth is 0 and passes, the empty case having been caught above. Otherwise
        // plot N is found at index N - 1.
        if (nth > placed.size())
            return warn(ref, 5, "#plot: sheet " + platform::quoted_text(name) + " has no plot " + std::to_string(nth));
        const datatable::EmbeddedPlot& plot = placed[nth == 0 ? 0 : nth - 1];
        platform::Result<SizedSvg> svg = plot_svg(*sheet, plot.id, plot_theme);
        if (!svg) return warn(ref, 5, "#plot: render failed: " + svg.message());
        plots.emplace_back(ref.text, std::move(svg->svg));
    }

    void resolve_cell(const Reference& ref) {
        if (has_sheet_entry(ref.text)) return;
        modal_pivot::SourceRange range;
        const DataTable* sheet = locate(ref, kCellCall, range);
        if (!sheet) return;
        // Shrinks the range to its first cell, so B2:D4 reads only row 1, column 1, and the cell
        // limit cannot come into play.
        const modal_pivot::SourceRange corner{range.row0, range.col0, range.row0, range.col0};
        ReadRange read = read_range(*sheet, corner);
        if (read.failure)
            return warn(ref, 5, "#cell: cannot read " + platform::quoted_text(ref.text) + ": " + *read.failure);
        // Stored under the full reference, not under the corner, because the Typst function gets
        // the text the user wrote.
        sheets.emplace_back(ref.text, std::move(read.rows));
    }

    void write(size_t reference_count) {
        // Counts the calls found, not those that succeeded. With no calls the prelude stays empty;
        // with only failing ones the tables and functions are still needed.
        if (reference_count == 0) return;
        std::string& out = result.prelude;
        // An empty table is an empty dictionary, so that a lookup in it
        // gives the function's red note rather than a compiler error.
        if (sheets.empty()) {
            out += "#let __vantor_sheets = (:)\n";
        } else {
            out += "#let __vantor_sheets = (\n";
            for (const auto& [key, rows] : sheets) {
                out += "  ";
                out += typst_string_literal(key);
                out += ": (";
                for (const auto& row : rows) {
                    out += '(';
                    for (const std::string& cell : row) {
                        out += typst_string_literal(cell);
                        // The comma after the last cell is wanted: in Typst ("x", ) is an array of
                        // one, while ("x") is just the string. The rows end in a comma for the
                        // same reason.
                        out += ", ";
                    }
                    out += "), ";
                }
                out += "),\n";
            }
            out += ")\n";
        }
        if (plots.empty()) {
            out += "#let __vantor_plots = (:)\n";
        } else {
            out += "#let __vantor_plots = (\n";
            for (const auto& [key, svg] : plots) {
                out += "  ";
                out += typst_string_literal(key);
                out += ": ";
                out += typst_string_literal(svg);
                out += ",\n";
            }
            out += ")\n";
        }
        // Must follow both tables, since a Typst function can only use names defined before it.
        out += kPreludeFunctions;
        // Ends the prelude with a line break, so the Paper's text begins on a line of its own and
        // a heading at its start is still read as one.
        out += '\n';
    }
};

}  // namespace

// Gathers the sheet's revision and, for a lazily read dataset, the current sort and row filter.
// For other sheets those two keep their default values.
SheetLook sheet_look(const DataTable& sheet) {
    SheetLook look;
    look.revision = sheet.history.revision;
    if (const datatable::Dataset* d = sheet.data.dataset.get(); d && d->lazy_source) {
        look.sort = d->lazy_source->sort();
        look.row_filter = d->lazy_source->row_filter();
    }
    return look;
}

Prelude build_prelude(const Workspace& workspace, std::string_view paper_text, const PlotThemeSetting& plot_theme) {
    Builder b{workspace, plot_theme, {}, {}, {}};
    const std::vector<Reference> sheet_refs = scan(paper_text, "sheet");
    const std::vector<Reference> plot_refs = scan(paper_text, "plot");
    const std::vector<Reference> cell_refs = scan(paper_text, "cell");
    // Sheets before cells, because both fill the same table and the first entry for a key stays.
    // Warnings therefore come grouped by kind of call, in text order only within each group.
    for (const Reference& r : sheet_refs) b.resolve_sheet(r);
    for (const Reference& r : plot_refs) b.resolve_plot(r);
    for (const Reference& r : cell_refs) b.resolve_cell(r);
    b.write(sheet_refs.size() + plot_refs.size() + cell_refs.size());
    // The result is a member of a local object, which a plain return would copy, so it is moved
    // out.
    return std::move(b.result);
}

}  // namespace vantorix::typst_embed
