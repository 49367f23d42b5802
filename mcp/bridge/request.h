// The requests the assistant server sends to the application: 68 kinds,
// tag 0 to 67 (the executor's case index), each owning its typed fields,
// plus the one-shot reply sender every request carries. Fields are named
// after the tool arguments they come from; defaults are those the tool call
// dispatcher fills in, so on arrival every non-optional field holds a value.
// "sheet" is always the optional sheet to work on (absent: the active one).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "mcp/bridge/reply.h"
#include "mcp/cell_write.h"
#include "platform/json/value.h"

namespace mcp {

enum class OutputFormat : uint8_t { Json = 0, Markdown = 1, Csv = 2 };
enum class MergeMode : uint8_t { All = 0, Across = 1, Vertical = 2 };
enum class CorrelationMethod : uint8_t { Pearson = 0, Spearman = 1 };
enum class OutlierMethod : uint8_t { Iqr = 0, ZScore = 1 };  // interquartile-range fence, z-score
enum class ExportFormat : uint8_t { Csv = 0, Parquet = 1 };

struct BinEqualWidth {
    uint64_t buckets = 10;
    friend bool operator==(const BinEqualWidth&, const BinEqualWidth&) = default;
};
struct BinQuantile {
    uint64_t buckets = 10;
    friend bool operator==(const BinQuantile&, const BinQuantile&) = default;
};
struct BinEdges {
    std::vector<double> edges;  // as given, unchecked
    friend bool operator==(const BinEdges&, const BinEdges&) = default;
};
using BinStrategy = std::variant<BinEqualWidth, BinQuantile, BinEdges>;

using OptText = std::optional<std::string>;

struct BridgeRequest {
    struct WorkspaceListSheets {};
    struct WorkspaceCreateSheet {
        OptText name;  // trimmed, never empty; absent lets the application choose
        bool activate = true;
    };
    struct ResolveSheet {  // sent by no part of the server
        OptText sheet;
    };
    struct DataSchema {
        OptText sheet;
        uint64_t sample = 1000;
    };
    struct DataProfileSheet {
        uint64_t sample = 5000;
        uint64_t top_k = 3;
        OptText sheet;
    };
    struct DataProfileColumn {
        std::string column;
        uint64_t top_k = 10;
        OptText sheet;
    };
    struct DataQuickInfo {
        std::vector<std::string> columns;
        OptText sheet;
    };
    struct DataPreview {
        uint64_t n = 5;
        OptText sheet;
    };
    struct DataReadRange {
        std::string range;
        uint64_t offset = 0;
        OutputFormat format = OutputFormat::Markdown;
        OptText sheet;
        bool values = false;
    };
    struct DataGetCell {
        std::string cell;
        OptText sheet;
    };
    struct EditWriteCells {
        std::vector<CellWriteInput> cells;  // may be empty
        OptText sheet;
        std::vector<CellWriteReject> rejected;  // items of "cells" that are no record
    };
    struct DataEvaluateFormula {
        std::string formula;
        OptText sheet;
    };
    struct WorkspaceGetActiveContext {};
    struct SheetRunSql {  // sent by no part of the server
        std::string sheet;
    };
    struct EditInsertRows {
        uint64_t after_row = 0;
        uint64_t count = 1;  // at least 1
        OptText sheet;
    };
    struct EditDeleteRows {
        uint64_t row_start = 0;
        uint64_t row_end = 0;
        OptText sheet;
    };
    struct EditInsertCol {
        std::string after_col;  // column letters
        OptText sheet;
    };
    struct EditDeleteCols {
        std::string col_start;
        std::string col_end;
        OptText sheet;
    };
    struct TransformSort {
        std::string column;
        bool ascending = true;
        OptText sheet;
    };
    struct EditClearRange {
        std::string range;
        OptText sheet;
    };
    struct EditRenameColumn {
        std::string column;
        std::string new_name;
        OptText sheet;
    };
    struct EditSetColWidths {  // the one kind whose columns arrive as numbers
        uint64_t first_column = 0;  // zero-based, first <= last
        uint64_t last_column = 0;
        std::optional<float> width;  // pixels; absent means autofit
        OptText sheet;
    };
    struct EditMergeCells {
        std::string range;
        MergeMode mode = MergeMode::All;
        OptText sheet;
        bool center = true;
        bool force = false;
    };
    struct EditUnmergeCells {
        std::string range;
        OptText sheet;
    };
    struct EditFormatRange {
        std::string range;
        OptText sheet;
        json::Value arguments;  // the tool's whole arguments object
    };
    struct EditSetValidation {
        std::string range;
        OptText sheet;
        json::Value arguments;
    };
    struct EditClearValidation {
        std::string range;
        OptText sheet;
    };
    struct DataListValidations {
        OptText sheet;
    };
    struct PlotList {
        OptText sheet;
    };
    struct PlotCreate {
        std::string toml;
        OptText sheet;
    };
    struct PlotUpdate {
        uint64_t plot_id = 0;
        std::string toml;
        OptText sheet;
    };
    struct PlotExport {
        uint64_t plot_id = 0;
        std::optional<uint32_t> width;
        std::optional<uint32_t> height;
        OptText path;
        bool inline_svg = true;  // the tool's `inline`
        OptText sheet;
    };
    struct PlotRenderPreview {
        std::string toml;
        uint32_t width = 800;
        uint32_t height = 500;
        OptText sheet;
    };
    struct PlotSuggest {
        uint64_t limit = 5;
        OptText sheet;
    };
    struct PlotDelete {
        uint64_t plot_id = 0;
        OptText sheet;
    };
    struct PaperList {};
    struct PaperGetSource {
        std::string name;
    };
    struct PaperSetSource {
        std::string name;
        std::string source;
    };
    struct PaperCreate {
        OptText name;
        OptText source;
        OptText folder;
    };
    struct PaperRender {
        std::string name;
        std::string format = "png";
        std::optional<uint64_t> page;
        OptText path;
        bool inline_image = true;  // the tool's `inline`
    };
    struct PaperExport {
        std::string name;
        std::string format;
        std::string path;
    };
    struct ResourceList {};
    struct ResourceAdd {  // exactly one of path and content
        OptText path;
        OptText content;
        OptText name;
    };
    struct ResourceRename {
        std::string from;
        std::string to;
    };
    struct ResourceDelete {
        std::string name;
    };
    struct McpResourcesList {};
    struct McpResourceRead {
        std::string uri;
    };
    struct StatRunSql {
        std::string sql;
        std::vector<std::string> sheets;  // the tool's `sheet` already in front when given
        uint64_t limit = 5000;
        OutputFormat format = OutputFormat::Markdown;
    };
    struct StatSummary {
        std::vector<std::string> columns;
        OptText sheet;
    };
    struct StatCorrelate {
        std::vector<std::string> columns;
        CorrelationMethod method = CorrelationMethod::Pearson;
        OptText sheet;
    };
    struct StatRegress {
        std::string y;
        std::vector<std::string> xs;
        bool intercept = true;
        OptText sheet;
    };
    struct StatTest {
        std::string column_a;
        std::string column_b;
        OptText sheet;
    };
    struct StatOutliers {
        std::string column;
        OutlierMethod method = OutlierMethod::Iqr;
        double threshold = 1.5;  // 3.0 by default for the z-score
        OptText sheet;
    };
    struct TransformBin {
        std::string column;
        BinStrategy strategy = BinEqualWidth{10};
        OptText sheet;
    };
    struct WorkspaceDuplicateSheet {
        OptText new_name;  // trimmed, never empty
        OptText sheet;
    };
    struct WorkspaceDeleteSheet {
        std::string sheet;
    };
    struct WorkspaceRenameSheet {
        std::string sheet;
        std::string new_name;
    };
    struct WorkspaceImportFile {
        std::string path;
        OptText sheet_name;  // trimmed, never empty
    };
    struct WorkspaceExportSheet {
        std::string path;
        ExportFormat format = ExportFormat::Csv;
        OptText sheet;
    };
    struct TransformSql {
        std::vector<std::string> sources;
        std::string sql;
        OptText new_sheet_name;
        bool dry_run = false;
        std::string transform;  // the tool's name
        json::Value params;     // the arguments describing the transform
    };
    struct ConnectionsList {};
    struct ConnectionsListSchemas {
        std::string connection;
    };
    struct ConnectionsListTables {
        std::string connection;
        OptText glob;  // trimmed, never empty
    };
    struct ConnectionsRunSql {
        std::string connection;
        std::string sql;
        uint64_t limit = 5000;
        OutputFormat format = OutputFormat::Markdown;
        bool allow_writes = false;
    };
    struct ConnectionsMaterialize {
        std::string connection;
        std::string sql;
        OptText sheet_name;  // trimmed, never empty
        bool allow_writes = false;
    };
    struct ReportSnapshot {
        bool include_plots = true;
        OptText path;  // never empty
        OptText sheet;
    };
    struct ReportSaveMacro {
        std::string name;
        std::string js_body;
        OptText description;  // never empty
    };
    struct StatSurvival {
        std::string time_column;
        std::string event_column;
        OptText group_column;  // never empty
        OptText sheet;
    };

    // The alternative's index is the kind's tag.
    using Kind = std::variant<
        WorkspaceListSheets, WorkspaceCreateSheet, ResolveSheet, DataSchema, DataProfileSheet, DataProfileColumn,
        DataQuickInfo, DataPreview, DataReadRange, DataGetCell, EditWriteCells, DataEvaluateFormula,
        WorkspaceGetActiveContext, SheetRunSql, EditInsertRows, EditDeleteRows, EditInsertCol, EditDeleteCols,
        TransformSort, EditClearRange, EditRenameColumn, EditSetColWidths, EditMergeCells, EditUnmergeCells,
        EditFormatRange, EditSetValidation, EditClearValidation, DataListValidations, PlotList, PlotCreate,
        PlotUpdate, PlotExport, PlotRenderPreview, PlotSuggest, PlotDelete, PaperList, PaperGetSource,
        PaperSetSource, PaperCreate, PaperRender, PaperExport, ResourceList, ResourceAdd, ResourceRename,
        ResourceDelete, McpResourcesList, McpResourceRead, StatRunSql, StatSummary, StatCorrelate, StatRegress,
        StatTest, StatOutliers, TransformBin, WorkspaceDuplicateSheet, WorkspaceDeleteSheet, WorkspaceRenameSheet,
        WorkspaceImportFile, WorkspaceExportSheet, TransformSql, ConnectionsList, ConnectionsListSchemas,
        ConnectionsListTables, ConnectionsRunSql, ConnectionsMaterialize, ReportSnapshot, ReportSaveMacro,
        StatSurvival>;

    Kind kind;
    BridgeReplySender reply;

    uint8_t tag() const { return static_cast<uint8_t>(kind.index()); }
};

inline constexpr size_t kBridgeKinds = std::variant_size_v<BridgeRequest::Kind>;
static_assert(kBridgeKinds == 68);

// The kind's name ("WorkspaceListSheets" for tag 0); empty past the last tag.
std::string_view bridge_kind_name(size_t tag);

}  // namespace mcp
