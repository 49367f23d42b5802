#include "projectdef/xlsx/write.h"

#include <algorithm>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "platform/core/log.h"
#include "platform/xlsx/workbook.h"
#include "platform/xlsx/xml_text.h"
#include "projectdef/metadata/cell_text.h"
#include "projectdef/metadata/project_json.h"
#include "projectdef/metadata/sheet_json.h"
#include "projectdef/xlsx/cell_formats.h"
#include "projectdef/xlsx/cell_value.h"
#include "projectdef/xlsx/formula_text.h"
#include "projectdef/xlsx/package_parts.h"
#include "projectdef/xlsx/sheet_features.h"
#include "projectdef/xlsx/sheet_layout.h"
#include "projectdef/xlsx/sheet_names.h"
#include "sheetcore/color.h"

namespace projectdef {

namespace {

constexpr const char* kWriteLog = "projectdef::xlsx::write";

using Cell = std::pair<std::uint64_t, std::uint64_t>;


platform::Error writer_error(std::string_view prefix, const xlsx::XlsxError& e) {
    return platform::Err(std::string(prefix) + xlsx::xlsx_error_text(e));
}

// Writes one sheet's cells into its worksheet and collects its sparkline
// formulas.
class SheetWriter {
public:
    SheetWriter(const ProjectSheet& sheet, xlsx::Workbook& book, xlsx::Worksheet& ws, WorkbookAudience audience,
                std::string_view tab_name, const SheetRenames& renames)
        : sheet_(sheet), book_(book), ws_(ws), formats_(sheet, book), layout_(sheet_layout(sheet)),
          audience_(audience), tab_name_(tab_name), renames_(renames) {
        // By position, the later of two edits of one cell winning. Edits
        // mostly come sorted already, and the walk looks them up in order.
        edits_.reserve(sheet.cell_edits.size());
        for (std::size_t i = 0; i < sheet.cell_edits.size(); ++i) {
            const CellEdit& e = sheet.cell_edits[i];
            edits_.emplace_back(Cell{e.row, e.col}, i);
        }
        auto by_cell = [](const auto& a, const auto& b) { return a.first < b.first; };
        if (!std::is_sorted(edits_.begin(), edits_.end(), by_cell))
            std::stable_sort(edits_.begin(), edits_.end(), by_cell);
        std::size_t kept = 0;
        for (std::size_t i = 0; i < edits_.size(); ++i) {
            if (kept > 0 && edits_[kept - 1].first == edits_[i].first)
                edits_[kept - 1] = edits_[i];
            else
                edits_[kept++] = edits_[i];
        }
        edits_.resize(kept);
        // Every column is walked: the cells past the worksheet's go to the
        // metadata of a project file, or are named for a workbook of other
        // programs.
        layout_.col_count = layout_.source_cols;
    }

    platform::Result<void> run() {
        if (layout_.header_offset == 1) {
            for (std::uint64_t c = 0; c < layout_.col_count && c <= xlsx::kMaxCol; ++c) {
                std::string_view name;
                if (c < sheet_.column_names.size()) name = sheet_.column_names[c];
                if (auto r = ws_.write_string(0, c, name); !r) return writer_error("xlsx write error: ", r.error());
            }
        }
        if (auto r = walk(); !r) return r;
        write_sheet_features(sheet_, layout_, formats_, book_, ws_, tab_name_,
                             [this](std::uint64_t r, std::uint64_t c) { return has_text(r, c); }, renames_);
        return {};
    }

    std::vector<CellEdit> take_sparkline_formulas() { return std::move(sparklines_); }
    std::vector<CellEdit> take_overflow_cells() { return std::move(overflow_); }
    // The cells a workbook for other programs left out, by name ("ACOG2").
    const std::vector<std::string>& left_out() const { return left_out_; }

private:
    // Visits every cell that holds a text or a format, row by row, columns
    // ascending: the grid's non-empty texts, edited cells, styled cells, and
    // every column of a row that has a row style (its empty cells become
    // formatted blanks).
    platform::Result<void> walk() {
        std::vector<Cell> extra;
        extra.reserve(edits_.size() + formats_.styled_cells().size());
        for (const auto& [cell, index] : edits_) extra.push_back(cell);
        for (const Cell& cell : formats_.styled_cells()) extra.push_back(cell);
        std::sort(extra.begin(), extra.end());
        extra.erase(std::unique(extra.begin(), extra.end()), extra.end());
        std::vector<std::uint64_t> later_rows;
        for (const Cell& c : extra) later_rows.push_back(c.first);
        for (const auto& [row, format] : formats_.row_formats()) later_rows.push_back(row);
        std::sort(later_rows.begin(), later_rows.end());
        later_rows.erase(std::unique(later_rows.begin(), later_rows.end()), later_rows.end());

        std::size_t next_extra = 0;
        auto visit_row = [&](std::uint64_t r) -> platform::Result<void> {
            while (next_extra < extra.size() && extra[next_extra].first < r) ++next_extra;
            const std::vector<std::string>* grid = r < sheet_.rows.size() ? &sheet_.rows[r] : nullptr;
            const CellFormat* row_format = formats_.row_format(r);
            if (row_format != nullptr) {
                for (std::uint64_t c = 0; c < layout_.col_count; ++c) {
                    if (auto res = visit(r, c, row_format); !res) return res;
                }
                return {};
            }
            std::uint64_t grid_cols = grid ? std::min<std::uint64_t>(grid->size(), layout_.col_count) : 0;
            std::uint64_t c = 0;
            for (;;) {
                while (c < grid_cols && (*grid)[c].empty()) ++c;
                std::uint64_t from_extra = UINT64_MAX;
                if (next_extra < extra.size() && extra[next_extra].first == r) {
                    from_extra = extra[next_extra].second;
                }
                std::uint64_t at = std::min(c < grid_cols ? c : UINT64_MAX, from_extra);
                if (at == UINT64_MAX || at >= layout_.col_count) break;
                if (auto res = visit(r, at, nullptr); !res) return res;
                if (at == from_extra) ++next_extra;
                if (c == at) ++c;
            }
            return {};
        };
        for (std::uint64_t r = 0; r < sheet_.rows.size(); ++r) {
            if (auto res = visit_row(r); !res) return res;
        }
        for (std::uint64_t r : later_rows) {
            if (r < sheet_.rows.size() || r >= layout_.row_count) continue;
            if (auto res = visit_row(r); !res) return res;
        }
        return {};
    }

    // A cell the worksheet cannot hold: a project file keeps it in the
    // metadata, a workbook for other programs leaves it out and names it.
    static bool past_worksheet(const xlsx::XlsxError& e) {
        return e.kind == xlsx::XlsxErrorKind::RowColumnLimit || e.kind == xlsx::XlsxErrorKind::StringLength;
    }
    platform::Result<void> beyond_worksheet(std::uint64_t r, std::uint64_t c) {
        const std::string* text = nullptr;
        std::optional<std::string> cached;
        std::optional<CellValueType> type;
        if (const CellEdit* found = edit_at(r, c)) {
            const CellEdit& edit = *found;
            text = &edit.value;
            cached = edit.cached_value;
            type = edit.value_type;
        } else if (r < sheet_.rows.size() && c < sheet_.rows[r].size()) {
            text = &sheet_.rows[r][c];
        }
        if (text == nullptr || text->empty()) return {};  // a formatted blank: the metadata has its style
        if (audience_ == WorkbookAudience::OtherPrograms) {
            left_out_.push_back(sheetcore::column_letters(c) + std::to_string(r + 1));
            return {};
        }
        overflow_.push_back(CellEdit{r, c, *text, std::move(cached), type});
        return {};
    }

    platform::Result<void> visit(std::uint64_t r, std::uint64_t c, const CellFormat* row_format) {
        auto written = write_cell(r, c, row_format);
        if (written) return {};
        if (!written.error().past_worksheet) return platform::Err(written.error().text);
        return beyond_worksheet(r, c);
    }

    // A writer failure, and whether it is only that the cell is past what
    // the worksheet holds.
    struct CellFailure {
        std::string text;
        bool past_worksheet = false;
    };
    static CellFailure failure(std::string_view prefix, const xlsx::XlsxError& e) {
        return CellFailure{std::string(prefix) + xlsx::xlsx_error_text(e), past_worksheet(e)};
    }

    platform::Result<void, CellFailure> write_cell(std::uint64_t r, std::uint64_t c, const CellFormat* row_format) {
        static const std::string kEmpty;
        const std::string& grid =
            r < sheet_.rows.size() && c < sheet_.rows[r].size() ? sheet_.rows[r][c] : kEmpty;
        const std::string* text = &grid;
        std::optional<std::string> cached;
        std::optional<CellValueType> type;
        bool cached_is_text = false;
        std::optional<CachedSerial> cached_serial;
        if (const CellEdit* e = edit_at(r, c)) {
            text = &e->value;
            cached = e->cached_value;
            type = e->value_type;
            cached_is_text = cached && e->cached_is_text;
            if (cached) cached_serial = e->cached_serial;
        }
        if (!cached && !grid.empty() && grid != *text) cached = grid;
        const CellFormat* cell_format = formats_.cell_format(r, c);
        if (text->empty() && cell_format == nullptr && row_format == nullptr) return {};
        const std::uint64_t R = r + layout_.header_offset;

        // An edit marked as a text is never a formula, whatever it begins with.
        const bool formula = !(type && *type == CellValueType::Text);
        if (formula && is_sparkline_formula(*text)) {
            sparklines_.push_back(CellEdit{r, c, *text, std::nullopt, std::nullopt});
            if (auto native = worksheet_sparkline(*text, layout_.header_offset, ws_.name())) {
                if (auto res = ws_.add_sparkline(R, c, std::move(*native)); !res) {
                    warn_left_out(tab_name_, "xlsx sparkline error: ", res.error());
                }
            }
            if (cell_format != nullptr) {
                if (auto res = ws_.write_blank(R, c, cell_format->id); !res) {
                    return failure("xlsx write error: ", res.error());
                }
            }
            return {};
        }
        if (formula && !text->empty() && text->front() == '=') {
            // References name the sheets as the workbook does; the reader
            // gives them their tab names again.
            xlsx::Formula written = worksheet_formula(rename_sheets_in_formula(*text, renames_));
            // The cached result is optional: a workbook for other programs
            // keeps a formula whose result is past the string limit and
            // leaves the reader to compute it. A project file keeps the cell
            // whole in the metadata instead.
            if (audience_ == WorkbookAudience::OtherPrograms && cached &&
                cached->size() > xlsx::kMaxStringLength && xlsx::utf8_length(*cached) > xlsx::kMaxStringLength) {
                cached.reset();
            }
            written.cached_is_text = cached_is_text && cached;
            std::optional<xlsx::FormatId> fmt;
            if (cell_format != nullptr) fmt = cell_format->id;
            // A date or time result is stored as its serial, shown by the
            // cell's own date format or else by a built-in one (the sheet
            // shows a date under any number format).
            if (cached_serial && cached) {
                cached = exact_number_text(cached_serial->serial);
                if (cell_format == nullptr || !cell_format->has_number_format || !cell_format->number_format_is_date) {
                    fmt = book_.with_number_format_id(fmt.value_or(0), cached_serial->format_id);
                }
            }
            written.cached = std::move(cached);
            if (auto res = ws_.write_formula(R, c, std::move(written), fmt); !res) {
                return failure("xlsx formula write error: ", res.error());
            }
            return {};
        }
        const bool text_cell = formats_.is_text_cell(r, c);
        const CellFormat* format = cell_format != nullptr ? cell_format : row_format;
        // A text typed after an apostrophe: the apostrophe marks it as a
        // text and is no part of it, so the workbook holds the text with the
        // format's quote prefix (another program shows it as typed, and the
        // reader puts the apostrophe back). In a text cell an apostrophe is
        // the text's own, and so is a lone apostrophe (no text to mark).
        if (!text_cell && formula && text->size() > 1 && text->front() == '\'') {
            const xlsx::FormatId quoted = book_.with_quote_prefix(format != nullptr ? format->id : 0);
            if (auto res = ws_.write_string(R, c, std::string_view(*text).substr(1), quoted); !res) {
                return failure("xlsx write error: ", res.error());
            }
            return {};
        }
        CellKind kind = text_cell ? CellKind::text() : classify_cell_text(*text, type);
        if (auto res = write_value(R, c, *text, kind, format); !res) {
            return failure("xlsx write error: ", res.error());
        }
        return {};
    }

    xlsx::WriteResult write_value(std::uint64_t R, std::uint64_t q, const std::string& text, CellKind kind,
                                  const CellFormat* format) {
        std::optional<xlsx::FormatId> fmt;
        if (format != nullptr) fmt = format->id;
        const bool own_number_format = format != nullptr && format->has_number_format;
        const bool date_format = own_number_format && format->number_format_is_date;
        switch (kind.kind) {
            case CellKind::Bool:
                if (R > xlsx::kMaxRow || q > xlsx::kMaxCol) {
                    return xlsx::XlsxError{xlsx::XlsxErrorKind::RowColumnLimit, {}, {}};
                }
                return ws_.write_boolean(R, q, kind.boolean, fmt);
            case CellKind::Number:
                if (!reads_back(text, kind.number, date_format)) break;
                return ws_.write_number(R, q, kind.number, fmt);
            case CellKind::Serial:
                if (own_number_format) {
                    // The record's own number format wins; it must show a
                    // date for the text to come back.
                    if (!reads_back(text, kind.number, date_format)) break;
                    return ws_.write_number(R, q, kind.number, fmt);
                }
                return ws_.write_number(R, q, kind.number, book_.with_number_format_id(fmt.value_or(0), kind.format_id));
            case CellKind::Text: break;
        }
        return ws_.write_string(R, q, text, fmt);
    }

    // The cell step wrote a text at the data cell.
    bool has_text(std::uint64_t r, std::uint64_t c) const {
        if (const CellEdit* e = edit_at(r, c)) return !e->value.empty();
        return r < sheet_.rows.size() && c < sheet_.rows[r].size() && !sheet_.rows[r][c].empty();
    }

    const ProjectSheet& sheet_;
    xlsx::Workbook& book_;
    xlsx::Worksheet& ws_;
    SheetFormats formats_;
    SheetLayout layout_;
    WorkbookAudience audience_;
    std::string_view tab_name_;
    const SheetRenames& renames_;
    // The edit of a cell, if any: the next one after the last found when the
    // cells come in order, else a search.
    const CellEdit* edit_at(std::uint64_t r, std::uint64_t c) const {
        const Cell at{r, c};
        const std::size_t n = edits_.size();
        auto first_not_before = [&](std::size_t i) {
            return i <= n && (i == n || edits_[i].first >= at) && (i == 0 || edits_[i - 1].first < at);
        };
        std::size_t i = edit_cursor_;
        if (!first_not_before(i)) {
            if (first_not_before(i + 1)) {
                ++i;
            } else {
                i = static_cast<std::size_t>(std::lower_bound(edits_.begin(), edits_.end(), at,
                                                              [](const auto& e, const Cell& k) { return e.first < k; }) -
                                             edits_.begin());
            }
        }
        edit_cursor_ = i;
        if (i < edits_.size() && edits_[i].first == at) return &sheet_.cell_edits[edits_[i].second];
        return nullptr;
    }

    std::vector<std::pair<Cell, std::size_t>> edits_;  // by cell, one per cell
    mutable std::size_t edit_cursor_ = 0;
    std::vector<CellEdit> sparklines_;
    std::vector<CellEdit> overflow_;
    std::vector<std::string> left_out_;
};

// "ACOG2, B3 and 12 more" for a warning.
std::string cell_names_text(const std::vector<std::string>& names) {
    constexpr std::size_t kShown = 10;
    std::string out;
    for (std::size_t i = 0; i < names.size() && i < kShown; ++i) out += (i ? ", " : "") + names[i];
    if (names.size() > kShown) out += fmt::format(" and {} more", names.size() - kShown);
    return out;
}

}  // namespace

namespace {

// A defined name as the workbook holds it: its sheet scope and the sheets
// its formula reads under their worksheets' names.
std::pair<std::string, std::string> worksheet_defined_name(const DefinedName& n, const SheetRenames& renames) {
    if (renames.empty()) return {n.name, n.formula};
    const bool bare = n.formula.empty() || n.formula.front() != '=';
    std::string formula = rename_sheets_in_formula(bare ? "=" + n.formula : n.formula, renames);
    if (bare) formula.erase(0, 1);
    std::string name = n.name;
    if (const std::size_t bang = name.rfind('!'); bang != std::string::npos) {
        // The scope reads as the qualifier of a reference would.
        const std::string renamed = rename_sheets_in_formula("=" + name.substr(0, bang) + "!A1", renames);
        if (renamed.ends_with("!A1")) name = renamed.substr(1, renamed.size() - 4) + name.substr(bang);
    }
    return {std::move(name), std::move(formula)};
}

}  // namespace

platform::Result<std::string> xlsx_write(const Project& project, const std::optional<CredentialKey>& credential_key,
                                         WorkbookAudience audience, std::vector<std::string>* left_out) {
    xlsx::Workbook book;
    book.add_default_content_type("json", "application/json");
    book.add_default_content_type("js", "application/javascript");
    book.add_default_content_type("parquet", "application/vnd.apache.parquet");

    const std::vector<std::string> names = worksheet_names(project.tabs);
    SheetRenames renames;
    for (std::size_t i = 0; i < project.tabs.size(); ++i)
        if (project.tabs[i].kind == TabMetaKind::SheetTab && project.tabs[i].name != names[i])
            renames.emplace_back(project.tabs[i].name, names[i]);
    const bool any_visible = std::any_of(project.tabs.begin(), project.tabs.end(), [](const TabMeta& t) {
        return t.kind == TabMetaKind::SheetTab && !t.hidden;
    });

    SheetRecords sheet_records;
    SheetData sheet_data;
    // Worksheets go in tab order, and the reader numbers sheets by
    // worksheet: each sheet tab is written pointing at its worksheet, so a
    // tab order that differs from the sheet order reopens the same way.
    std::vector<TabMeta> written_tabs = project.tabs;
    for (std::size_t i = 0; i < project.tabs.size(); ++i) {
        const TabMeta& tab = project.tabs[i];
        if (tab.kind != TabMetaKind::SheetTab) continue;
        if (tab.sheet_index >= project.sheets.size()) {
            return platform::Err(fmt::format("Tab '{}' references missing sheet index {}", tab.name, tab.sheet_index));
        }
        const ProjectSheet& sheet = project.sheets[tab.sheet_index];
        std::size_t position = book.worksheet_count();
        written_tabs[i].sheet_index = position;
        xlsx::Worksheet& ws = book.add_worksheet();
        if (auto r = book.set_name(ws, names[i]); !r) return writer_error("Worksheet name error: ", r.error());
        // A workbook needs one visible worksheet.
        if (tab.hidden && any_visible) ws.hide();

        SheetWriter writer(sheet, book, ws, audience, tab.name, renames);
        if (auto r = writer.run(); !r) return r.error();
        if (!writer.left_out().empty()) {
            std::string warning = fmt::format("sheet '{}': {} cell(s) past the worksheet's limits were left out: {}",
                                              tab.name, writer.left_out().size(), cell_names_text(writer.left_out()));
            VX_LOG_WARN(kWriteLog, "xlsx export: {}", warning);
            if (left_out) left_out->push_back(std::move(warning));
        }
        sheet_records.emplace_back(names[i],
                                   sheet_object(sheet, writer.take_sparkline_formulas(), writer.take_overflow_cells()));
        if (sheet.parquet_data) sheet_data.emplace_back(position, *sheet.parquet_data);
    }

    for (const DefinedName& n : project.defined_names) {
        const auto [name, formula] = worksheet_defined_name(n, renames);
        if (auto r = book.define_name(name, formula); !r) {
            VX_LOG_WARN(kWriteLog, "xlsx: skipping defined name {}: {}", n.name, xlsx::xlsx_error_text(r.error()));
        }
    }
    declare_resource_content_types(book, project.resources);
    // Stored, not deflated: the package is opened again at once and every
    // part is deflated there.
    auto workbook = book.save(xlsx::ZipMethod::Store);
    if (!workbook) return writer_error("xlsx serialise error: ", workbook.error());

    json::Value document = metadata_document(project, std::move(sheet_records), credential_key, &written_tabs);
    std::string metadata = metadata_document_text(document);
    std::string_view macros = project.macros_js ? std::string_view(*project.macros_js) : std::string_view();
    return write_package_parts(std::move(workbook).value(), metadata, macros, sheet_data, project.resources,
                               build_pivot_part_specs(project));
}

}  // namespace projectdef
