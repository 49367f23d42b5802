// The sheet reader of the assistant's computing tools: a sheet named by a
// tool (or the active tab) read as its title, column names and every row of
// cell texts as entered, and one of its columns read as numbers. A Data
// View's rows come from its relation, never blanks outside the window it
// keeps in memory.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/result.h"
#include "src/assistant/tool_records.h"

namespace vantorix {

class VantorApp;

struct ToolSheetData {
    // The tab's own title, in its own case.
    std::string sheet;
    std::vector<std::string> column_names;
    // Row 0 first (a loaded sheet's header row), one text per column.
    TextRows rows;
    // Row 0 holds the column names of a sheet loaded from data, no values.
    bool header_row = false;
};

// The highest row or column index a cell can have: the cell store
// addresses rows and columns by 32 bits.
inline constexpr uint64_t kStorableLimit = 0xFFFF'FFFFull;

// The rows a sheet reads as: its used rows, or one past its highest stored
// text, whichever is more; none without columns.
uint64_t sheet_row_total(const DataTable& sheet);

// A Data View's derived columns (formulas typed right of its data, which
// DuckDB computes for every record) are columns the grid shows past the
// sheet's own column count: the count a reading tool takes, at least
// col_count().
uint64_t tool_col_count(const DataTable& sheet);
// The columns the grid lists: past the sheet's own columns to the last one
// holding a text (a cell written at AC1 of a typed sheet of 26 columns
// shows there), a Data View's derived columns included.
uint64_t listed_col_count(const DataTable& sheet);

// The derived columns within grid columns [c0, c0 + ncols), each with its
// texts for grid rows [first, first + count): row 0 its name, a data row
// its value computed from the relation in the order the sheet shows. None
// on a sheet without derived columns; a query DuckDB refuses fails with
// its message.
struct DerivedColumnTexts {
    uint64_t col = 0;
    std::vector<std::string> texts;
};
platform::Result<std::vector<DerivedColumnTexts>> derived_column_texts(const DataTable& sheet, uint64_t first,
                                                                       uint64_t count, uint64_t c0, uint64_t ncols);

// What a formula cell reads as for a tool: the value it computed, as the
// grid shows it (a spilled cell its value, a formula still without one the
// empty text), for the tools that compute, query and report; or the formula
// as entered, for a copy that computes again.
enum class FormulaText : uint8_t { Value, Entered };

// Every row of a sheet as cell texts, at most `max_rows` of them: the stored
// text, else the data set's, a formula cell as `formulas` says. A Data
// View's data rows are read from its relation in the order the sheet shows;
// a relation that cannot be read fails with DuckDB's message.
platform::Result<TextRows> tool_sheet_rows(const DataTable& sheet,
                                           uint64_t max_rows = std::numeric_limits<uint64_t>::max(),
                                           FormulaText formulas = FormulaText::Value);

// The names a tool knows a sheet's columns by: a sheet loaded from data
// shows its file's column names in its first row, above letters, and each
// column takes the text that row shows; a column whose text there is empty,
// or names an earlier column already (ASCII case aside, as SQL reads
// names), keeps the sheet's own name, as does every column of a sheet
// without data.
std::vector<std::string> tool_column_names(const DataTable& sheet);

// Where a tab stands in the window: its pane, and its place among the
// pane's tabs.
struct TabPosition {
    size_t pane = 0;
    size_t index = 0;
};

// A sheet's columns widened to the texts typed right of them: a sheet loaded
// from data has the data set's columns, yet its cells past them take texts
// (a column of formulas beside the data). Each such column is named by its
// first row's text on a sheet loaded from data (as the data's columns are),
// else by its letters, and every row gets its texts, a formula as
// `formulas` says.
void add_typed_columns(const DataTable& sheet, std::vector<std::string>& names, TextRows& rows,
                       FormulaText formulas = FormulaText::Value);

// The tab a tool names: the first tab, in pane then tab order, whose title
// is the name byte for byte, else the first whose title equals it with
// ASCII letters compared without regard to case. Tools keep titles unique
// byte for byte only, so "SALES" may stand beside "Sales": a tool naming
// one of them exactly reaches that one, never the other. `counts` (none:
// every tab) says which tabs are looked at.
std::optional<TabPosition> tool_tab_position(const Workspace& ws, std::string_view name,
                                             bool (*counts)(const Tab&) = nullptr);
const Tab* tool_tab_named(const Workspace& ws, std::string_view name, bool (*counts)(const Tab&) = nullptr);

// The sheet tab a tool names, found as `tool_tab_named` finds it; without a
// name the active pane's active tab. The tab bearing the name decides: a
// Paper hides a later sheet of the same name. Fails with "Sheet '{}' not found" (the name as passed),
// "No active Table sheet", or, for a Data View whose relation cannot be
// read, "Sheet '{}': its Data View data cannot be read: {}".
platform::Result<ToolSheetData> read_tool_sheet_columns(const VantorApp& app, ui::App& ui_app,
                                                        const std::optional<std::string>& name,
                                                        uint64_t max_rows = std::numeric_limits<uint64_t>::max(),
                                                        FormulaText formulas = FormulaText::Value);

// The position of a column reference among a sheet's header names: the
// first name equal to it with ASCII letters compared without regard to
// case, else the position its column letters name (even past the last
// header). Fails with "Column '{}' not found".
platform::Result<uint64_t> resolve_column_reference(std::string_view reference,
                                                    const std::vector<std::string>& column_names);

// One value per row of `rows`: the cell's number after trimming, NaN where it
// is empty, no number, or the row is short. A column is found by its name
// (ASCII case-insensitive) before by its letters. Fails with
// "Column '{}' not found".
platform::Result<std::vector<double>> tool_column_values(const std::vector<std::string>& column_names,
                                                         const TextRows& rows, const std::string& column);
// The same over a sheet as `read_tool_sheet_columns` read it: its header
// row, when it has one, is a row without a value, whatever its name reads
// like (a column named 2020 is no 2020 in its own data).
platform::Result<std::vector<double>> tool_column_values(const ToolSheetData& sheet, const std::string& column);

}  // namespace vantorix
