// Live sheet data in Papers: the calls #sheet("Sheet!A1:C10"), #plot("Sheet!2")
// and #cell("Sheet!B2") found in a Paper's text are resolved against the open
// sheets into a prelude of Typst text (two data tables and the three
// functions reading them) that the compile puts in front of the Paper.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "datatable/dataset/dataset.h"
#include "src/core/tabs.h"
#include "src/plots/plot_render.h"
#include "typst-doc/paper_world.h"

namespace vantorix::typst_embed {

// A #sheet reference yields at most the rows that bring it to this many
// cells (the row reaching it is kept whole), and a row is cut at it.
inline constexpr size_t kMaxCells = 5000;

struct Prelude {
    // Empty only when the text has no reference at all.
    std::string prelude;
    // Every sheet a reference found, once, in the order first found.
    std::vector<std::string> referenced_sheets;
    // Warnings at the calls, in the Paper's own byte positions.
    std::vector<typst_doc::PaperDiagnostic> warnings;
};

// Reads the sheets of the workspace's panes (closed tabs are not searched);
// runs on the UI thread. A Data View sheet's rectangle is fetched from its
// source with its derived columns (their names in the header row, their
// values computed for the rows read); rows that fail to read give no entry
// and a warning at the call ("#sheet: cannot read …" / "#cell: cannot
// read …" with the reason). Plots are drawn afresh with `plot_theme` (a
// plot's own theme over it) at their size on the sheet.
Prelude build_prelude(const Workspace& workspace, std::string_view paper_text, const PlotThemeSetting& plot_theme);

// What a range read from a sheet depends on besides its cells' texts: the
// sheet's history revision (a recorded step that leaves the texts alone,
// such as a number format, still changes what a cell shows) and, for a
// Data View, the order and the row filter that choose the rows it holds.
// A Paper drawing from the sheet is refreshed when it changes.
struct SheetLook {
    uint64_t revision = 0;
    std::optional<datatable::SortSpec> sort;
    std::optional<std::string> row_filter;
    friend bool operator==(const SheetLook&, const SheetLook&) = default;
};
SheetLook sheet_look(const DataTable& sheet);

// The three functions that follow the data tables, byte for byte.
extern const std::string_view kPreludeFunctions;

}  // namespace vantorix::typst_embed
