// The tool tables: for each forwarded tool, its arguments in reading order
// with their kinds and defaults, and the request kind they fill.
#include "mcp/dispatch/dispatcher.h"

#include <algorithm>
#include <array>
#include <functional>
#include <utility>

#include "mcp/a1.h"
#include "mcp/bridge/exchange.h"
#include "mcp/cell_write.h"
#include "mcp/dispatch/arguments.h"
#include "mcp/dispatch/local_tools.h"
#include "mcp/dispatch/transform_sql.h"
#include "platform/core/ascii.h"
#include "platform/json/record.h"
#include "platform/json/writer.h"
#include "sheetcore/text_space.h"

namespace mcp {
namespace {

using dispatch::ArgReader;
using R = BridgeRequest;
using Kind = BridgeRequest::Kind;

// ---------------------------------------------------------------------------
// Enumerated arguments

OutputFormat output_format(const ArgReader& a) {
    // A missing or non-text format becomes the empty text and so ends as Markdown. Case is dropped
    // first, so "JSON" gives Json. An unknown word such as "xml" is not a failure.
    const std::string f = platform::ascii_lowercase(a.text("format").value_or(""));
    if (f == "json") return OutputFormat::Json;
    if (f == "csv") return OutputFormat::Csv;
    return OutputFormat::Markdown;  // "md", "markdown" and everything else
}

ExportFormat export_format(const ArgReader& a, const std::string& path) {
    // An explicit csv or parquet wins over the path: format "csv" with "out.parquet" gives Csv.
    // Any other word is ignored without a failure, and the ending of the path decides.
    const std::string f = platform::ascii_lowercase(a.text("format").value_or(""));
    if (f == "csv") return ExportFormat::Csv;
    if (f == "parquet") return ExportFormat::Parquet;
    const std::string p = platform::ascii_lowercase(path);
    constexpr std::string_view kParquet = ".parquet";
    // The length test must come first. The sizes are unsigned, so for "a.csv" 5 - 8 would wrap to
    // a huge position and compare would throw. "Out.PARQUET" has 11 characters, is lowercased
    // above and matches from position 3.
    const bool parquet = p.size() >= kParquet.size() && p.compare(p.size() - kParquet.size(), kParquet.size(), kParquet) == 0;
    return parquet ? ExportFormat::Parquet : ExportFormat::Csv;
}

// ---------------------------------------------------------------------------
// Shapes several tools share

// Only the optional sheet.
template <class K>
Kind sheet_only(ArgReader& a) {
    K k;
    // The sheet is passed on exactly as written, neither trimmed nor checked: an empty text stays
    // a present, empty sheet, while a number reads as absent.
    k.sheet = a.text("sheet");
    return k;
}

// `range` (required) and the sheet.
template <class K>
Kind range_and_sheet(ArgReader& a) {
    K k;
    k.range = a.required_text("range");
    k.sheet = a.text("sheet");
    return k;
}

// As range_and_sheet, with the whole arguments object passed on for the
// application to read its own keys from.
template <class K>
Kind range_sheet_and_arguments(ArgReader& a) {
    K k;
    k.range = a.required_text("range");
    k.sheet = a.text("sheet");
    // Only range and sheet are checked at this point. A wrong kind under another key raises no
    // failure here and travels on inside the arguments.
    k.arguments = a.whole();
    return k;
}

// ---------------------------------------------------------------------------
// Workspace tools

Kind workspace_create_sheet(ArgReader& a) {
    // A new name is trimmed, so "  Q1 " becomes "Q1" and a blank one counts as not given. The
    // sheets that other tools refer to are read with text() and keep their spaces.
    return R::WorkspaceCreateSheet{a.trimmed_text("name"), a.flag("activate").value_or(true)};
}
Kind workspace_duplicate_sheet(ArgReader& a) {
    return R::WorkspaceDuplicateSheet{a.trimmed_text("new_name"), a.text("sheet")};
}
Kind workspace_delete_sheet(ArgReader& a) { return R::WorkspaceDeleteSheet{a.required_text("sheet")}; }
Kind workspace_rename_sheet(ArgReader& a) {
    R::WorkspaceRenameSheet k;
    // When both keys are missing, the failure names "sheet", because it is read first and the
    // reader keeps the first failure.
    k.sheet = a.required_text("sheet");
    k.new_name = a.required_text("new_name");
    return k;
}
Kind workspace_import_file(ArgReader& a) {
    R::WorkspaceImportFile k;
    k.path = a.required_text("path");
    k.sheet_name = a.trimmed_text("sheet_name");
    return k;
}
Kind workspace_export_sheet(ArgReader& a) {
    R::WorkspaceExportSheet k;
    k.path = a.required_text("path");
    // The path must be read before this, since its ending can decide the format. A missing path
    // arrives as the empty text and gives Csv here, but the recorded failure makes plan_tool_call
    // discard the request.
    k.format = export_format(a, k.path);
    k.sheet = a.text("sheet");
    return k;
}

// ---------------------------------------------------------------------------
// Data tools

Kind data_schema(ArgReader& a) {
    R::DataSchema k;
    // The default replaces only what is no count: 5.0, -5 and "5" all give 1000, while an explicit
    // 0 is kept as 0. The other count defaults in these planners work the same way.
    k.sample = a.count("sample").value_or(1000);
    k.sheet = a.text("sheet");
    return k;
}
Kind data_profile_sheet(ArgReader& a) {
    R::DataProfileSheet k;
    k.sample = a.count("sample").value_or(5000);
    k.top_k = a.count("top_k").value_or(3);
    k.sheet = a.text("sheet");
    return k;
}
Kind data_profile_column(ArgReader& a) {
    R::DataProfileColumn k;
    k.column = a.required_text("column");
    k.top_k = a.count("top_k").value_or(10);
    k.sheet = a.text("sheet");
    return k;
}
Kind data_quick_info(ArgReader& a) { return R::DataQuickInfo{a.text_list("columns"), a.text("sheet")}; }
Kind data_preview(ArgReader& a) { return R::DataPreview{a.count("n").value_or(5), a.text("sheet")}; }
Kind data_read_range(ArgReader& a) {
    R::DataReadRange k;
    k.range = a.required_text("range");
    k.offset = a.count("offset").value_or(0);
    k.format = output_format(a);
    k.sheet = a.text("sheet");
    k.values = a.flag("values").value_or(false);
    return k;
}
Kind data_get_cell(ArgReader& a) {
    R::DataGetCell k;
    k.cell = a.required_text("cell");
    k.sheet = a.text("sheet");
    return k;
}

// ---------------------------------------------------------------------------
// Edit tools

Kind edit_write_cells(ArgReader& a) {
    R::EditWriteCells k;
    // Only a missing or non-array "cells" fails the call. Bad items inside the array go along in
    // `rejected` beside the good ones, and an empty array gives a request with no cells and no
    // failure.
    if (const json::Array* cells = a.required_array("cells")) {
        CellWriteItems items = cell_write_inputs(*cells);
        k.cells = std::move(items.cells);
        k.rejected = std::move(items.rejected);
    }
    k.sheet = a.text("sheet");
    return k;
}
Kind edit_evaluate_formula(ArgReader& a) {
    R::DataEvaluateFormula k;
    k.formula = a.required_text("formula");
    k.sheet = a.text("sheet");
    return k;
}
Kind edit_insert_rows(ArgReader& a) {
    R::EditInsertRows k;
    k.after_row = a.count("after_row").value_or(0);
    // At least one row is inserted: a missing count gives 1 and an explicit 0 is raised to 1. The
    // explicit uint64_t makes both arguments of std::max the same type.
    k.count = std::max<uint64_t>(a.count("count").value_or(1), 1);
    k.sheet = a.text("sheet");
    return k;
}
Kind edit_delete_rows(ArgReader& a) {
    R::EditDeleteRows k;
    k.row_start = a.required_count("row_start");
    // Without a usable row_end the request covers one row: row_start 4 alone gives 4 to 4. This is
    // why row_start has to be read first.
    k.row_end = a.count("row_end").value_or(k.row_start);
    k.sheet = a.text("sheet");
    return k;
}
Kind edit_insert_col(ArgReader& a) {
    R::EditInsertCol k;
    k.after_col = a.required_text("after_col");
    k.sheet = a.text("sheet");
    return k;
}
Kind edit_delete_cols(ArgReader& a) {
    R::EditDeleteCols k;
    k.col_start = a.required_text("col_start");
    // As with rows, a single column is the default: col_start "C" alone gives "C" to "C". The
    // letters are not parsed here.
    k.col_end = a.text("col_end").value_or(k.col_start);
    k.sheet = a.text("sheet");
    return k;
}
Kind edit_rename_column(ArgReader& a) {
    R::EditRenameColumn k;
    k.column = a.required_text("column");
    k.new_name = a.required_text("new_name");
    k.sheet = a.text("sheet");
    return k;
}
Kind edit_set_col_widths(ArgReader& a) {
    R::EditSetColWidths k;
    const std::string cols = a.required_text("cols");
    // The helper returned the empty text if "cols" was missing, so there is nothing to parse. The
    // half-filled request is harmless because plan_tool_call looks at the failure before it uses
    // the request.
    if (a.failed()) return k;
    const size_t colon = cols.find(':');
    const std::string_view whole = cols;
    // "B:D" splits into "B" and "D", and a lone "C" serves as both ends. Only the first colon
    // splits, so "A:B:C" gives "A" and "B:C". The views point into `cols`, which must stay alive
    // and unchanged while they are used.
    const std::string_view first = colon == std::string::npos ? whole : whole.substr(0, colon);
    const std::string_view last = colon == std::string::npos ? whole : whole.substr(colon + 1);
    std::optional<uint64_t> columns[2];
    const std::string_view parts[2] = {sheetcore::trim(first), sheetcore::trim(last)};
    for (int i = 0; i < 2; ++i) {
        columns[i] = a1::col_from_letters(parts[i]);
        // Returning at the first bad part keeps the dereferences below valid, since both columns
        // then hold a value. Parts are trimmed beforehand, so "B : D" reads like "B:D", and the
        // message quotes the trimmed part.
        if (!columns[i]) {
            a.fail("Invalid column letter: '" + std::string(parts[i]) + "'");
            return k;
        }
    }
    // Equal ends pass, which is how a single column gets through. "D:B" is refused rather than
    // swapped.
    if (*columns[1] < *columns[0]) {
        a.fail("Backwards column range: '" + cols + "'");
        return k;
    }
    k.first_column = *columns[0];
    k.last_column = *columns[1];
    const json::Value* width = a.get("width");
    const bool has_width = width && width->is_number();
    const bool autofit = a.flag("autofit").value_or(false);
    // The two flags are equal exactly when both or neither were given, and both cases are refused.
    // Width 120 alone gives true and false and passes; so does autofit true alone. A width sent as
    // the text "120" is no number and counts as not given.
    if (has_width == autofit) {
        a.fail("Pass exactly one of `width` (pixels) or `autofit: true`");
        return k;
    }
    // With autofit the width is left as the request type initialises it; only an explicit number
    // is stored, narrowed to 32 bits.
    if (has_width) k.width = *json::read_f32(*width);
    k.sheet = a.text("sheet");
    return k;
}
Kind edit_merge_cells(ArgReader& a) {
    R::EditMergeCells k;
    k.range = a.required_text("range");
    // With no mode, or one that is not a text, the request type's own default stays. Case is
    // ignored and "horizontal" is another word for Across. The failure message quotes the mode as
    // the caller spelled it, not the lowercased copy.
    if (auto mode = a.text("mode")) {
        const std::string m = platform::ascii_lowercase(*mode);
        if (m == "all") k.mode = MergeMode::All;
        else if (m == "across" || m == "horizontal") k.mode = MergeMode::Across;
        else if (m == "vertical") k.mode = MergeMode::Vertical;
        else a.fail("Invalid mode: '" + *mode + "' (all|horizontal|vertical)");
    }
    k.sheet = a.text("sheet");
    k.center = a.flag("center").value_or(true);
    k.force = a.flag("force").value_or(false);
    return k;
}

// ---------------------------------------------------------------------------
// Plot tools

Kind plot_create(ArgReader& a) {
    R::PlotCreate k;
    k.toml = a.required_text("toml");
    k.sheet = a.text("sheet");
    return k;
}
Kind plot_update(ArgReader& a) {
    R::PlotUpdate k;
    k.plot_id = a.required_count("plot_id");
    k.toml = a.required_text("toml");
    k.sheet = a.text("sheet");
    return k;
}
Kind plot_export(ArgReader& a) {
    R::PlotExport k;
    k.plot_id = a.required_count("plot_id");
    const std::string format = platform::ascii_lowercase(a.text("format").value_or("svg"));
    // An absent format counts as svg and "SVG" passes after lowercasing. Any other word fails the
    // call, unlike in the data tools, where an unknown format falls back to Markdown.
    if (format != "svg")
        a.fail("plot_export: only 'svg' is currently supported; '" + format + "' is on the PR 5 follow-up.");
    // These stay optional, with no default set here. A negative, fractional or larger than 32-bit
    // size also reads as absent.
    k.width = a.small_count("width");
    k.height = a.small_count("height");
    k.path = a.text("path");
    k.inline_svg = a.flag("inline").value_or(true);
    k.sheet = a.text("sheet");
    return k;
}
Kind plot_render_preview(ArgReader& a) {
    R::PlotRenderPreview k;
    k.toml = a.required_text("toml");
    // An unusable size takes the default rather than failing: width 5000000000 does not fit 32
    // bits and so gives 800.
    k.width = a.small_count("width").value_or(800);
    k.height = a.small_count("height").value_or(500);
    k.sheet = a.text("sheet");
    return k;
}
Kind plot_suggest(ArgReader& a) { return R::PlotSuggest{a.count("limit").value_or(5), a.text("sheet")}; }
Kind plot_delete(ArgReader& a) {
    R::PlotDelete k;
    k.plot_id = a.required_count("plot_id");
    k.sheet = a.text("sheet");
    return k;
}

// ---------------------------------------------------------------------------
// Paper tools (no sheet argument; formats passed on unchecked)

Kind paper_get_source(ArgReader& a) { return R::PaperGetSource{a.required_text("name")}; }
Kind paper_set_source(ArgReader& a) {
    R::PaperSetSource k;
    k.name = a.required_text("name");
    k.source = a.required_text("source");
    return k;
}
Kind paper_create(ArgReader& a) { return R::PaperCreate{a.text("name"), a.text("source"), a.text("folder")}; }
Kind paper_render(ArgReader& a) {
    R::PaperRender k;
    k.name = a.required_text("name");
    // The text is neither lowercased nor compared with a list, so "PNG" is passed on as "PNG". The
    // page stays optional and 0 is passed on as 0.
    k.format = a.text("format").value_or("png");
    k.page = a.count("page");
    k.path = a.text("path");
    k.inline_image = a.flag("inline").value_or(true);
    return k;
}
Kind paper_export(ArgReader& a) {
    R::PaperExport k;
    k.name = a.required_text("name");
    k.format = a.required_text("format");
    k.path = a.required_text("path");
    return k;
}

// ---------------------------------------------------------------------------
// Resource tools

Kind resource_add(ArgReader& a) {
    R::ResourceAdd k;
    k.path = a.text("path");
    k.content = a.text("content");
    // The two are equal when both or neither are present, and both cases fail. Presence is what
    // counts: an empty content text is present, so it alone is enough, and together with a path it
    // is refused.
    if (k.path.has_value() == k.content.has_value()) a.fail("Provide exactly one of `path` or `content`");
    k.name = a.text("name");
    return k;
}
Kind resource_rename(ArgReader& a) {
    R::ResourceRename k;
    k.from = a.required_text("from");
    k.to = a.required_text("to");
    return k;
}
Kind resource_delete(ArgReader& a) { return R::ResourceDelete{a.required_text("name")}; }

// ---------------------------------------------------------------------------
// Statistics tools

Kind stat_run_sql(ArgReader& a) {
    R::StatRunSql k;
    k.sql = a.required_text("sql");
    k.sheets = a.text_list("sheets");
    // The single sheet is added at the end of the list unless it is there already: sheets ["A"]
    // with sheet "B" gives A, B, and with sheet "A" just A. The comparison is exact, so "a" would
    // be added beside "A".
    if (auto sheet = a.text("sheet"); sheet && std::find(k.sheets.begin(), k.sheets.end(), *sheet) == k.sheets.end())
        k.sheets.push_back(*sheet);
    k.limit = a.count("limit").value_or(5000);
    k.format = output_format(a);
    return k;
}
Kind stat_summary(ArgReader& a) { return R::StatSummary{a.text_list("columns"), a.text("sheet")}; }
Kind stat_correlate(ArgReader& a) {
    R::StatCorrelate k;
    k.columns = a.text_list("columns");
    const std::string m = platform::ascii_lowercase(a.text("method").value_or(""));
    // Anything but "spearman", in whatever case, gives Pearson, including a missing method or a
    // misspelled one; no failure is recorded.
    k.method = m == "spearman" ? CorrelationMethod::Spearman : CorrelationMethod::Pearson;
    k.sheet = a.text("sheet");
    return k;
}
Kind stat_regress(ArgReader& a) {
    R::StatRegress k;
    k.y = a.required_text("y");
    // The required read is there for its failure alone; the names are then read again as texts.
    // Elements of other kinds are dropped, so ["a", 3] gives just "a", and an empty array passes
    // with no names.
    if (a.required_array("xs")) k.xs = a.text_list("xs");
    k.intercept = a.flag("intercept").value_or(true);
    k.sheet = a.text("sheet");
    return k;
}
Kind stat_test(ArgReader& a) {
    R::StatTest k;
    k.column_a = a.required_text("column_a");
    k.column_b = a.required_text("column_b");
    k.sheet = a.text("sheet");
    return k;
}
Kind stat_outliers(ArgReader& a) {
    R::StatOutliers k;
    k.column = a.required_text("column");
    const std::string m = platform::ascii_lowercase(a.text("method").value_or(""));
    // The three spellings of the z-score are matched after lowercasing; any other word, or none,
    // gives Iqr.
    k.method = (m == "z" || m == "zscore" || m == "z_score") ? OutlierMethod::ZScore : OutlierMethod::Iqr;
    // The default depends on the method, so the method must be settled first: "z" without a
    // threshold gives 3.0, no method gives 1.5. A given number is used as it is, whatever its
    // sign.
    k.threshold = a.number("threshold").value_or(k.method == OutlierMethod::ZScore ? 3.0 : 1.5);
    k.sheet = a.text("sheet");
    return k;
}
Kind stat_survival(ArgReader& a) {
    R::StatSurvival k;
    k.time_column = a.required_text("time_column");
    k.event_column = a.required_text("event_column");
    // An empty text means no grouping, the same as leaving the key out. It is not trimmed, so a
    // single space is still passed on as a column name.
    k.group_column = a.non_empty_text("group_column");
    k.sheet = a.text("sheet");
    return k;
}

// ---------------------------------------------------------------------------
// Transform tools forwarded as their own kinds

Kind transform_sort(ArgReader& a) {
    R::TransformSort k;
    k.column = a.required_text("column");
    k.ascending = a.flag("ascending").value_or(true);
    k.sheet = a.text("sheet");
    return k;
}
Kind transform_bin(ArgReader& a) {
    R::TransformBin k;
    k.column = a.required_text("column");
    // The strategy is compared exactly, without lowercasing, so "Quantile" fails as unknown while
    // "quantile" passes. Only a missing or non-text strategy gives equal_width.
    const std::string strategy = a.text("strategy").value_or("equal_width");
    const uint64_t n = a.count("n").value_or(10);
    if (strategy == "equal_width") {
        k.strategy = BinEqualWidth{n};
    } else if (strategy == "quantile") {
        k.strategy = BinQuantile{n};
    } else if (strategy == "edges") {
        // The list read alone could not tell a missing array from an empty one, as both give no
        // numbers, so the kind is tested apart. Elements that are no numbers are dropped: [0, "x",
        // 10] gives 0 and 10. `n` is ignored for this strategy.
        if (!a.is_array("edges")) a.fail("edges required when strategy='edges'");
        k.strategy = BinEdges{a.number_list("edges")};
    } else {
        a.fail("Unknown bin strategy: " + strategy);
    }
    k.sheet = a.text("sheet");
    return k;
}

// ---------------------------------------------------------------------------
// Connection tools

Kind connections_list_schemas(ArgReader& a) { return R::ConnectionsListSchemas{a.required_text("connection")}; }
Kind connections_list_tables(ArgReader& a) {
    R::ConnectionsListTables k;
    k.connection = a.required_text("connection");
    // A blank glob counts as none, so the request never carries an empty pattern.
    k.glob = a.trimmed_text("glob");
    return k;
}
Kind connections_run_sql(ArgReader& a) {
    R::ConnectionsRunSql k;
    k.connection = a.required_text("connection");
    k.sql = a.required_text("sql");
    k.limit = a.count("limit").value_or(5000);
    k.format = output_format(a);
    // Writing has to be asked for with a JSON true. Leaving the key out, or sending the text
    // "true" or the number 1, leaves it false.
    k.allow_writes = a.flag("allow_writes").value_or(false);
    return k;
}
Kind connections_materialize(ArgReader& a) {
    R::ConnectionsMaterialize k;
    k.connection = a.required_text("connection");
    k.sql = a.required_text("sql");
    // A blank name is passed on as absent, not as an empty sheet name.
    k.sheet_name = a.trimmed_text("sheet_name");
    k.allow_writes = a.flag("allow_writes").value_or(false);
    return k;
}

// ---------------------------------------------------------------------------
// Report tools

Kind report_snapshot(ArgReader& a) {
    R::ReportSnapshot k;
    k.include_plots = a.flag("include_plots").value_or(true);
    // An empty path is treated like a missing one, so a present path has at least one character.
    k.path = a.non_empty_text("path");
    k.sheet = a.text("sheet");
    return k;
}
Kind report_save_macro(ArgReader& a) {
    R::ReportSaveMacro k;
    k.name = a.required_text("name");
    k.js_body = a.required_text("js_body");
    k.description = a.non_empty_text("description");
    return k;
}

// Gives tools without arguments the same signature as the others, so they fit the table. The
// reader is not touched, so extra keys are ignored and this planner cannot fail.
template <class K>
Kind no_arguments(ArgReader&) {
    return K{};
}

using Planner = Kind (*)(ArgReader&);
// One row of the table: the exact tool name and the function that fills its request from a reader.
// A planner reports trouble through the reader, not through its return value, so its caller must
// check the reader afterwards.
struct ForwardedTool {
    std::string_view name;
    Planner plan;
};

// Searched from the top, so with two rows of one name the first would win. Names that
// answer_local_tool or the SQL transforms take do not get this far. A new planner cannot be called
// by clients until it has a row here.
constexpr ForwardedTool kForwarded[] = {
    {"workspace_list_sheets", no_arguments<R::WorkspaceListSheets>},
    {"workspace_create_sheet", workspace_create_sheet},
    {"workspace_get_active_context", no_arguments<R::WorkspaceGetActiveContext>},
    {"workspace_duplicate_sheet", workspace_duplicate_sheet},
    {"workspace_delete_sheet", workspace_delete_sheet},
    {"workspace_rename_sheet", workspace_rename_sheet},
    {"workspace_import_file", workspace_import_file},
    {"workspace_export_sheet", workspace_export_sheet},
    {"data_schema", data_schema},
    {"data_profile_sheet", data_profile_sheet},
    {"data_profile_column", data_profile_column},
    {"data_quick_info", data_quick_info},
    {"data_preview", data_preview},
    {"data_read_range", data_read_range},
    {"data_get_cell", data_get_cell},
    {"data_list_validations", sheet_only<R::DataListValidations>},
    {"edit_write_cells", edit_write_cells},
    {"edit_evaluate_formula", edit_evaluate_formula},
    {"edit_insert_rows", edit_insert_rows},
    {"edit_delete_rows", edit_delete_rows},
    {"edit_insert_col", edit_insert_col},
    {"edit_delete_cols", edit_delete_cols},
    {"edit_clear_range", range_and_sheet<R::EditClearRange>},
    {"edit_rename_column", edit_rename_column},
    {"edit_set_col_widths", edit_set_col_widths},
    {"edit_merge_cells", edit_merge_cells},
    {"edit_unmerge_cells", range_and_sheet<R::EditUnmergeCells>},
    {"edit_format_range", range_sheet_and_arguments<R::EditFormatRange>},
    {"edit_set_validation", range_sheet_and_arguments<R::EditSetValidation>},
    {"edit_clear_validation", range_and_sheet<R::EditClearValidation>},
    {"plot_list", sheet_only<R::PlotList>},
    {"plot_create", plot_create},
    {"plot_update", plot_update},
    {"plot_export", plot_export},
    {"plot_render_preview", plot_render_preview},
    {"plot_suggest", plot_suggest},
    {"plot_delete", plot_delete},
    {"paper_list", no_arguments<R::PaperList>},
    {"paper_get_source", paper_get_source},
    {"paper_set_source", paper_set_source},
    {"paper_create", paper_create},
    {"paper_render", paper_render},
    {"paper_export", paper_export},
    {"resource_list", no_arguments<R::ResourceList>},
    {"resource_add", resource_add},
    {"resource_rename", resource_rename},
    {"resource_delete", resource_delete},
    {"stat_run_sql", stat_run_sql},
    {"stat_summary", stat_summary},
    {"stat_correlate", stat_correlate},
    {"stat_regress", stat_regress},
    {"stat_test", stat_test},
    {"stat_outliers", stat_outliers},
    {"stat_survival", stat_survival},
    {"transform_sort", transform_sort},
    {"transform_bin", transform_bin},
    {"connections_list", no_arguments<R::ConnectionsList>},
    {"connections_list_schemas", connections_list_schemas},
    {"connections_list_tables", connections_list_tables},
    {"connections_run_sql", connections_run_sql},
    {"connections_materialize", connections_materialize},
    {"report_snapshot", report_snapshot},
    {"report_save_macro", report_save_macro},
};

// A text reply is given as its bare characters; to_string would wrap it in quotes and escape its
// line breaks. Other values are written as JSON.
std::string compact_text(const json::Value& v) {
    if (v.is_string()) return v.as_string();
    return json::to_string(v);
}

}  // namespace

// Tries three sources in a fixed order: tools answered locally, SQL transforms, then the table.
// The plan holds either a finished result or a request to send; nothing is sent from here. Names
// match exactly, and one that no source knows is an error.
platform::Result<ToolPlan> plan_tool_call(std::string_view name, const json::Value& arguments) {
    // There are three outcomes. An empty optional means the name is not a local tool and the
    // search goes on; an error inside it ends the call with that message; a value inside it is the
    // finished result.
    if (auto local = answer_local_tool(name, arguments)) {
        if (!*local) return platform::Err(local->message());
        return ToolPlan(std::move(**local));
    }
    if (dispatch::is_sql_transform(name)) {
        ArgReader reader(arguments);
        Kind kind = dispatch::plan_transform_sql(name, reader);
        // Planners run to their end and return a request even after a failure, with placeholders
        // such as 0 or an empty text in it. This check keeps such a request from being sent, and
        // the same holds for the table below.
        if (reader.failed()) return platform::Err(reader.failure());
        return ToolPlan(std::move(kind));
    }
    for (const ForwardedTool& tool : kForwarded) {
        if (tool.name != name) continue;
        ArgReader reader(arguments);
        Kind kind = tool.plan(reader);
        if (reader.failed()) return platform::Err(reader.failure());
        return ToolPlan(std::move(kind));
    }
    return platform::Err("Unknown tool: " + std::string(name));
}

// The name and arguments are taken by value, so they live in the coroutine across the wait. The
// bridge is only a reference, so the caller must keep the sender alive until the call has
// finished.
boost::asio::awaitable<platform::Result<ToolResult>> mcp_call_tool(std::string name, json::Value arguments,
                                                                   const BridgeSender& bridge,
                                                                   std::chrono::nanoseconds reply_time_limit) {
    auto plan = plan_tool_call(name, arguments);
    if (!plan) co_return plan.error();
    // A locally answered tool ends here without touching the bridge, so it works even when the
    // channel is closed. Past this line the plan can only hold a request, which the std::get below
    // relies on.
    if (auto* answered = std::get_if<ToolResult>(&*plan)) co_return std::move(*answered);

    Exchange ex = co_await bridge_exchange(bridge, std::get<Kind>(std::move(*plan)), reply_time_limit);
    // Each status but Answered leaves the coroutine with an error, so the reply is dereferenced
    // only when there is one. A new status needs its own case, or it would fall through to that
    // dereference.
    switch (ex.status) {
        case ExchangeStatus::Closed: co_return platform::Err("Bridge channel closed");
        case ExchangeStatus::Dropped: co_return platform::Err("Bridge reply channel dropped");
        case ExchangeStatus::TimedOut: co_return platform::Err("Bridge reply timed out after 30 s");
        case ExchangeStatus::Answered: break;
    }
    const ReplyResult& reply = *ex.reply;
    // A refusal by the application is still a completed call: it comes back as a tool result
    // marked as an error, with the reply's message. Bad arguments and bridge trouble are returned
    // as the error side of the Result instead.
    if (!reply.ok()) co_return tool_error_result(reply.message());
    co_return tool_text_result(compact_text(*reply));
}

}  // namespace mcp
