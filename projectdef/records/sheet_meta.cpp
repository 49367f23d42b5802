#include "projectdef/records/sheet_meta.h"

#include "projectdef/records/entries.h"

namespace projectdef::records {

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

std::string SheetMetaSpec::serialize_json() const {
    std::string out;
    ObjectWriter w(out);
    write_cell_styles_entry(w, cell_styles);
    write_axis_styles_entry(w, "row_styles", row_styles);
    write_axis_styles_entry(w, "col_styles", col_styles);
    write_cell_type_flags_entry(w, cell_type_flags);
    write_axis_type_flags_entry(w, "row_type_flags", row_type_flags);
    write_axis_type_flags_entry(w, "col_type_flags", col_type_flags);
    write_merges_entry(w, merges);
    write_conditional_rules_entry(w, conditional_rules);
    write_col_widths_entry(w, col_widths);
    append_u64(w.key("frozen_rows"), frozen_rows);
    append_u64(w.key("frozen_cols"), frozen_cols);
    write_index_list_entry(w, "hidden_rows", hidden_rows);
    write_filter_state_entry(w, filter_state);
    write_embedded_pivots_entry(w, embedded_pivots);
    write_excel_entry(w, excel);
    w.close();
    return out;
}

}  // namespace projectdef::records
