/*
 * Gives a request tag its printable name by direct lookup in a constant table, with a bounds check
 * in place of an error.
 */
#include "mcp/bridge/request.h"

#include <array>

namespace mcp {
namespace {

// Only the order ties these names to the alternatives of BridgeRequest::Kind, so a kind added in
// the middle needs its name at the same place, or later tags get a neighbour's name. Too many
// names fail to compile; too few do not, and leave empty views at the end.
constexpr std::array<std::string_view, kBridgeKinds> kNames = {
    "WorkspaceListSheets", "WorkspaceCreateSheet", "ResolveSheet", "DataSchema", "DataProfileSheet",
    "DataProfileColumn", "DataQuickInfo", "DataPreview", "DataReadRange", "DataGetCell", "EditWriteCells",
    "DataEvaluateFormula", "WorkspaceGetActiveContext", "SheetRunSql", "EditInsertRows", "EditDeleteRows",
    "EditInsertCol", "EditDeleteCols", "TransformSort", "EditClearRange", "EditRenameColumn", "EditSetColWidths",
    "EditMergeCells", "EditUnmergeCells", "EditFormatRange", "EditSetValidation", "EditClearValidation",
    "DataListValidations", "PlotList", "PlotCreate", "PlotUpdate", "PlotExport", "PlotRenderPreview",
    "PlotSuggest", "PlotDelete", "PaperList", "PaperGetSource", "PaperSetSource", "PaperCreate", "PaperRender",
    "PaperExport", "ResourceList", "ResourceAdd", "ResourceRename", "ResourceDelete", "McpResourcesList",
    "McpResourceRead", "StatRunSql", "StatSummary", "StatCorrelate", "StatRegress", "StatTest", "StatOutliers",
    "TransformBin", "WorkspaceDuplicateSheet", "WorkspaceDeleteSheet", "WorkspaceRenameSheet",
    "WorkspaceImportFile", "WorkspaceExportSheet", "TransformSql", "ConnectionsList", "ConnectionsListSchemas",
    "ConnectionsListTables", "ConnectionsRunSql", "ConnectionsMaterialize", "ReportSnapshot", "ReportSaveMacro",
    "StatSurvival",
};

}  // namespace

// The views point at string literals and never expire. Tag 67 gives "StatSurvival", 68 an empty
// view.
std::string_view bridge_kind_name(size_t tag) { return tag < kNames.size() ? kNames[tag] : std::string_view(); }

}  // namespace mcp
