/*
 * Writes a sheet's metadata as one JSON object and copies the same fifteen entries between a live
 * sheet and a free-standing SheetMetaSpec. Both encoders run through one template, so a sheet and
 * a spec taken from it give the same text. The copying functions mirror each other, and an entry
 * left out of either would be lost in a round trip. A small path helper for resources stands apart
 * from this.
 */
#include "projectdef/records/sheet_meta.h"

#include "projectdef/records/entries.h"

namespace projectdef::records {

namespace {

// The fifteen entries in their fixed order, from either holder of them.
template <class Meta>
std::string write_meta(const Meta& m) {
    // The template relies on both holders using the same member names. The writer appends to out
    // by reference, so out must outlive it, and the reserved 128 bytes are a starting size, not a
    // limit.
    std::string out;
    out.reserve(128);
    ObjectWriter w(out);
    write_cell_styles_entry(w, m.cell_styles);
    write_axis_styles_entry(w, "row_styles", m.row_styles);
    write_axis_styles_entry(w, "col_styles", m.col_styles);
    write_cell_type_flags_entry(w, m.cell_type_flags);
    write_axis_type_flags_entry(w, "row_type_flags", m.row_type_flags);
    write_axis_type_flags_entry(w, "col_type_flags", m.col_type_flags);
    write_merges_entry(w, m.merges);
    write_conditional_rules_entry(w, m.conditional_rules);
    write_col_widths_entry(w, m.col_widths);
    append_u64(w.key("frozen_rows"), m.frozen_rows);
    append_u64(w.key("frozen_cols"), m.frozen_cols);
    write_index_list_entry(w, "hidden_rows", m.hidden_rows);
    write_filter_state_entry(w, m.filter_state);
    write_embedded_pivots_entry(w, m.embedded_pivots);
    write_excel_entry(w, m.excel);
    // The object has to be closed before out is returned, or the text would be incomplete.
    w.close();
    return out;
}

}  // namespace

SheetMetaSpec SheetMetaSpec::of(const ProjectSheet& sheet) {
    SheetMetaSpec m;
    m.cell_styles = sheet.cell_styles;
    m.row_styles = sheet.row_styles;
    m.col_styles = sheet.col_styles;
    m.cell_type_flags = sheet.cell_type_flags;
    m.row_type_flags = sheet.row_type_flags;
    m.col_type_flags = sheet.col_type_flags;
    m.merges = sheet.merges;
    m.conditional_rules = sheet.conditional_rules;
    m.col_widths = sheet.col_widths;
    m.frozen_rows = sheet.frozen_rows;
    m.frozen_cols = sheet.frozen_cols;
    m.hidden_rows = sheet.hidden_rows;
    m.filter_state = sheet.filter_state;
    m.embedded_pivots = sheet.embedded_pivots;
    m.excel = sheet.excel;
    return m;
}

std::string SheetMetaSpec::serialize_json() const { return write_meta(*this); }

// Encodes straight from the sheet, sparing the copy of every list that going through
// SheetMetaSpec::of would cost.
std::string encode_sheet_meta(const ProjectSheet& sheet) { return write_meta(sheet); }

// Replaces, never merges: an entry that is empty in meta empties the one in the sheet. Sheet
// members outside these fifteen are left alone.
void apply_sheet_meta(const SheetMetaSpec& meta, ProjectSheet& sheet) {
    sheet.cell_styles = meta.cell_styles;
    sheet.row_styles = meta.row_styles;
    sheet.col_styles = meta.col_styles;
    sheet.cell_type_flags = meta.cell_type_flags;
    sheet.row_type_flags = meta.row_type_flags;
    sheet.col_type_flags = meta.col_type_flags;
    sheet.merges = meta.merges;
    sheet.conditional_rules = meta.conditional_rules;
    sheet.col_widths = meta.col_widths;
    sheet.frozen_rows = meta.frozen_rows;
    sheet.frozen_cols = meta.frozen_cols;
    sheet.hidden_rows = meta.hidden_rows;
    sheet.filter_state = meta.filter_state;
    sheet.embedded_pivots = meta.embedded_pivots;
    sheet.excel = meta.excel;
}

}  // namespace projectdef::records

namespace projectdef {

// An empty folder is handled apart to avoid a double slash: "a.png" gives "/Resources/a.png", and
// with folder "img" it gives "/Resources/img/a.png".
std::string ResourceRecord::typst_path() const {
    if (folder.empty()) return "/Resources/" + name;
    return "/Resources/" + folder + "/" + name;
}

}  // namespace projectdef
