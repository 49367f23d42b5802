/*
 * Answers by name what one sheet asks of the others: a cell's text and kind, the used rows,
 * whether the tab exists, and its data source. snapshot_sheet gathers what a look-up needs from a
 * sheet, and install_sheet_registries puts closures over a list of such snapshots into a sheet's
 * recalc state. The look-ups resolve names through find_entry, so they agree on how a name matches
 * and which duplicate wins. The closures share ownership of the list they read, so it lives as
 * long as any of them does.
 */
#include "src/app/sheet_registries.h"

#include "datatable/recalc/eval_snapshot.h"

#include <algorithm>
#include <cmath>

namespace vantorix {

namespace {

char fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Scans in order and stops at the first match, so of two tabs named "Data" and "DATA" the earlier
// one answers. The pointer leads into the vector and holds only while that vector lives unchanged;
// null means no such name.
template <class Entry>
const Entry* find_entry(const std::vector<Entry>& entries, std::string_view name) {
    for (const Entry& e : entries)
        if (sheet_names_match(e.name, name)) return &e;
    return nullptr;
}

}  // namespace

bool sheet_names_match(std::string_view a, std::string_view b) {
    // Besides being a quick way out, equal lengths keep b[i] in range in the loop below.
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (fold(a[i]) != fold(b[i])) return false;
    return true;
}

datatable::OtherSheetCell lookup_sheet_cell(const std::vector<SheetSnapshot>& entries, std::string_view name,
                                            uint64_t row, uint64_t col) {
    using Kind = datatable::OtherSheetCell::Kind;
    const SheetSnapshot* e = find_entry(entries, name);
    // A tab of that name does not exist (or no longer does): the reference
    // is broken, never an empty cell that reads as 0.
    if (e == nullptr) return {"#REF!", Kind::Input};
    // Read in place: no shared handle is copied on this hot path.
    const datatable::Cell cell{row, col};
    // Kept for the whole look-up: the typed text decides what kind a computed text is, whether a
    // pivot may show through, and what is read when neither answers. Null means no stored text,
    // which differs from a stored empty one.
    const std::string* typed = nullptr;
    if (e->texts) {
        const auto t = e->texts->find(cell);
        if (t != e->texts->end()) typed = &t->second;
    }
    const datatable::TextFlags& flags = e->text_flags;
    // The flag is worked out before the text is moved into the result, since it reads that text.
    // The per-cell question comes last, asked only when the sheet has flagged cells and the text
    // is one the flag matters for.
    auto literal = [&](std::string text) {
        const bool flagged = flags.any && datatable::reads_as_flagged_text(text) && flags.text_at(row, col);
        return datatable::OtherSheetCell{std::move(text), flagged ? Kind::Flagged : Kind::Input};
    };
    // Both are needed, because a text value is shown through the string table. Without either, the
    // look-up goes on to the layers below.
    if (e->values && e->strings) {
        const auto v = e->values->find(cell);
        if (v != e->values->end()) {
            // A number or a date-time reads whole, never in the twelve
            // digits a cell shows.
            if (!v->second.is_text()) return {datatable::general_text_of(v->second), Kind::Input};
            std::string text = v->second.display(*e->strings);
            // A text value of a typed literal reads as that literal; any
            // other (a formula's result, a spilled cell) as the text it is.
            if (typed != nullptr && !typed->empty() && typed->front() != '=') return literal(std::move(text));
            return {std::move(text), Kind::Result};
        }
    }
    // A pivot's block shows over empty cells only, as the grid draws it.
    if (typed == nullptr || typed->empty())
        if (std::optional<datatable::PivotCellShown> shown = datatable::pivot_cell_shown(e->pivots, row, col)) {
            if (shown->number) return {datatable::general_text_of(sheetcore::Value::number(*shown->number)), Kind::Input};
            return {std::move(shown->text), Kind::Result};
        }
    // A stored empty text ends the search here too, so the data set's text is read only for a cell
    // with no stored text at all.
    if (typed != nullptr) return literal(*typed);
    return literal(datatable::dataset_cell_text(e->dataset.get(), row, col));
}

std::string lookup_sheet_cell_text(const std::vector<SheetSnapshot>& entries, std::string_view name, uint64_t row,
                                   uint64_t col) {
    return lookup_sheet_cell(entries, name, row, col).text;
}

std::shared_ptr<datatable::LazySource> lookup_sheet_source(const std::vector<SourceSnapshot>& entries,
                                                          std::string_view name) {
    const SourceSnapshot* e = find_entry(entries, name);
    return e == nullptr ? nullptr : e->source;
}

uint64_t lookup_sheet_rows(const std::vector<SheetSnapshot>& entries, std::string_view name) {
    const SheetSnapshot* e = find_entry(entries, name);
    return e == nullptr ? 0 : e->used_rows;
}

// The maps and the data set are shared by pointer, while the pivots are copied into the snapshot.
SheetSnapshot snapshot_sheet(std::string name, const datatable::DataTable& sheet) {
    SheetSnapshot s;
    s.name = std::move(name);
    s.texts = sheet.content.cell_texts;
    s.values = sheet.content.cell_values;
    s.strings = sheet.content.formula_result_strings;
    s.dataset = sheet.data.dataset;
    s.text_flags = datatable::TextFlags::of(sheet.format);
    // The first source present sets the count: the data set's total, else the recorded extent,
    // else a walk over all the texts. Rows count from 0, so a last text in row 6 gives 7 used
    // rows, and a sheet with none of these stays at 0.
    if (s.dataset) {
        s.used_rows = s.dataset->total_rows;
    } else if (sheet.content.text_rows_extent) {
        s.used_rows = *sheet.content.text_rows_extent;
    } else if (s.texts) {
        for (const auto& [cell, text] : *s.texts) s.used_rows = std::max(s.used_rows, cell.row + 1);
    }
    s.pivots = sheet.view.embedded_pivots;
    // A block can only raise the count: anchored at row 10 with 5 output rows it fills rows 10 to
    // 14, so at least 15 rows are used.
    for (const datatable::EmbeddedPivot& p : s.pivots) s.used_rows = std::max(s.used_rows, p.anchor_row + p.output_rows);
    return s;
}

void install_sheet_registries(datatable::DataTable& sheet, const SheetRegistries& registries) {
    std::shared_ptr<const std::vector<SheetSnapshot>> sheets = registries.sheets;
    std::shared_ptr<const std::vector<SourceSnapshot>> sources = registries.sources;
    // The closures dereference their list without a check, so a missing one becomes an empty one.
    // Every name is then unknown: "#REF!" for a cell, 0 rows, no source.
    if (!sheets) sheets = std::make_shared<const std::vector<SheetSnapshot>>();
    if (!sources) sources = std::make_shared<const std::vector<SourceSnapshot>>();
    sheet.recalc.sheet_reader = std::make_shared<const datatable::OtherSheetReader>(
        [sheets](std::string_view name, uint32_t row, uint32_t col) {
            return lookup_sheet_cell_text(*sheets, name, row, col);
        });
    sheet.recalc.sheet_cell_reader = std::make_shared<const datatable::OtherSheetCellReader>(
        [sheets](std::string_view name, uint32_t row, uint32_t col) {
            return lookup_sheet_cell(*sheets, name, row, col);
        });
    sheet.recalc.other_sheet_rows = [sheets](std::string_view name) { return lookup_sheet_rows(*sheets, name); };
    sheet.recalc.other_sheet_exists = [sheets](std::string_view name) { return find_entry(*sheets, name) != nullptr; };
    sheet.recalc.sheet_source_lookup = std::make_shared<const datatable::SheetSourceLookup>(
        [sources](std::string_view name) { return lookup_sheet_source(*sources, name); });
}

}  // namespace vantorix
