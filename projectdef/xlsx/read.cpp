#include "projectdef/xlsx/read.h"

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "formula/references.h"
#include "platform/core/log.h"
#include "platform/core/utf8.h"
#include "platform/ole2/cfb.h"
#include "platform/json/buffered.h"
#include "platform/json/reader.h"
#include "platform/json/record.h"
#include "projectdef/metadata/cell_text.h"
#include "projectdef/metadata/record_read.h"
#include "projectdef/metadata/text_forms.h"
#include "projectdef/xlsx/pivot_read.h"
#include "projectdef/xlsx/formula_text.h"
#include "projectdef/xlsx/read_cells.h"
#include "projectdef/xlsx/read_features.h"
#include "projectdef/xlsx/read_package.h"

namespace projectdef {
namespace {

constexpr const char* kReadLog = "projectdef::xlsx::read";
constexpr std::string_view kReadMetadataPart = "customXml/metadata.json";
constexpr std::string_view kReadMacrosPart = "customXml/macros.js";
constexpr std::string_view kReadResourcesFolder = "customXml/resources/";

// What the metadata document gives beyond the members it fills directly.
// The document is kept as its text gave it (a record that repeats a key
// fails, as the record rules say), and only as long as the sheets need it.
struct PackageMetadata {
    bool project_id_read = false;
    json::Buffered document;
    const json::Buffered* tabs = nullptr;    // the "tabs" array, read after the sheets
    const json::Buffered* sheets = nullptr;  // the "sheets" object, entries by worksheet name
};

// A JSON number held as a non-negative integer (no fraction, exponent or
// minus sign).
std::optional<std::uint64_t> unsigned_value(const json::Value& v) {
    if (!v.is_integer() || v.is_negative()) return std::nullopt;
    return v.as_u64();
}

std::optional<std::uint64_t> unsigned_value(const json::Buffered* b) {
    if (b == nullptr || b->kind() != json::Buffered::Kind::Scalar) return std::nullopt;
    return unsigned_value(b->value());
}

std::optional<std::string> read_string_value(const json::Buffered* b) {
    if (b == nullptr || !b->is_string()) return std::nullopt;
    return b->value().as_string();
}

const json::Buffered* member(const json::Buffered* object, std::string_view key) {
    return object ? find_member(*object, key) : nullptr;
}

// A project-level list read record by record; each record that does not
// read is dropped alone and named in the project's read warnings.
template <class T>
std::vector<T> read_list(const json::Buffered* v, std::string_view what, Project& project) {
    if (v == nullptr) return {};
    std::vector<std::string> dropped;
    std::vector<T> list = read_record_list<T>(*v, what, dropped);
    for (std::string& d : dropped) {
        VX_LOG_WARN(kReadLog, "xlsx: metadata: {}", d);
        project.read_warnings.push_back(std::move(d));
    }
    return list;
}

template <class T>
std::vector<T> read_list(const json::Buffered& root, std::string_view key, std::string_view what, Project& project) {
    return read_list<T>(find_member(root, key), what, project);
}

// Each resource takes its part's bytes (shared) and their length as its
// size; a record whose part is missing or does not read is dropped and
// named in `warnings` (the writer writes every resource's part).
std::vector<ResourceRecord> load_resources(std::vector<ResourceRecord> records, const xlsx::ZipReader& zip,
                                           std::size_t limit, std::vector<std::string>& warnings) {
    std::vector<ResourceRecord> kept;
    kept.reserve(records.size());
    for (ResourceRecord& r : records) {
        std::string part(kReadResourcesFolder);
        if (!r.folder.empty()) part += r.folder + "/";
        part += r.name;
        long at = zip.find(part);
        if (at < 0) {
            VX_LOG_WARN(kReadLog, "xlsx: resource part {} missing from archive; dropping record", part);
            warnings.push_back(fmt::format("the resource '{}' ({}): missing from the file", r.name, part));
            continue;
        }
        auto bytes = zip.read(static_cast<std::size_t>(at), limit);
        if (!bytes) {
            VX_LOG_WARN(kReadLog, "xlsx: failed to read resource part {}; dropping record", part);
            warnings.push_back(fmt::format("the resource '{}' ({}): {}", r.name, part, bytes.message()));
            continue;
        }
        r.size = bytes->size();
        r.bytes = std::make_shared<const std::string>(std::move(*bytes));
        kept.push_back(std::move(r));
    }
    return kept;
}

// The project-level keys of the document, in their reading order.
void read_project_keys(const json::Buffered& root, const xlsx::ZipReader& zip, std::size_t limit,
                       Project& project, PackageMetadata& meta) {
    if (!root.is_object()) return;
    if (const json::Buffered* records = member(find_member(root, "macros"), "records"))
        project.macros = read_list<MacroRecord>(records, "the project's macros", project);
    if (auto text = read_string_value(find_member(root, "project_id"))) {
        if (auto id = parse_uuid(*text)) {
            project.project_id = *id;
            meta.project_id_read = true;
        }
    }
    project.connections = read_list<WarehouseConnection>(root, "connections", "the project's connections", project);
    if (auto counter = unsigned_value(find_member(root, "warehouse_query_counter")))
        project.warehouse_query_counter = static_cast<std::uint32_t>(*counter);
    project.query_tabs = read_list<QueryTabRecord>(root, "query_tabs", "the project's query tabs", project);
    project.papers = read_list<PaperRecord>(root, "papers", "the project's Papers", project);
    project.resources =
        load_resources(read_list<ResourceRecord>(root, "resources", "the project's resources", project), zip, limit,
                       project.read_warnings);
    project.folders = read_list<FolderRecord>(root, "folders", "the project's folders", project);
    project.defined_names = read_list<DefinedName>(root, "defined_names", "the project's defined names", project);
    if (auto text = read_string_value(find_member(root, "embedded_credential_key"))) {
        auto bytes = base64_decode(*text);
        if (bytes && bytes->size() == 32) {
            std::array<std::uint8_t, 32> key{};
            std::copy(bytes->begin(), bytes->end(), key.begin());
            project.embedded_credential_key = key;
        }
    }
    if (auto name = read_string_value(find_member(root, "name"))) project.name = std::move(*name);
    project.author = read_string_value(find_member(root, "author"));
    project.created_at = read_string_value(find_member(root, "created_at")).value_or("");
    project.updated_at = read_string_value(find_member(root, "updated_at")).value_or("");
    project.active_sheet = unsigned_value(find_member(root, "active_sheet")).value_or(0);
    if (const json::Buffered* tabs = find_member(root, "tabs"); tabs && tabs->is_array()) meta.tabs = tabs;
    if (const json::Buffered* sheets = find_member(root, "sheets"); sheets && sheets->is_object())
        meta.sheets = sheets;
    project.plot_theme_id = read_string_value(find_member(root, "plot_theme_id"));
}

// The metadata document and the macro source. Returns whether a name was
// stored (an empty one counts).
bool read_metadata(const xlsx::ZipReader& zip, std::size_t limit, Project& project, PackageMetadata& meta) {
    long at = zip.find(kReadMetadataPart);
    std::optional<std::string> text;
    // The part is there, so this program wrote the package: that it does
    // not read is damage the user hears of, not a workbook of another
    // program.
    auto damaged = [&](const std::string& why) {
        project.read_warnings.push_back(fmt::format("the project's metadata ({}): {}", kReadMetadataPart, why));
    };
    if (at >= 0) {
        auto bytes = zip.read(static_cast<std::size_t>(at), limit);
        if (!bytes) damaged(bytes.message());
        else if (!platform::utf8_valid(*bytes)) damaged("not UTF-8 text");
        else text = std::move(*bytes);
    }
    if (!text) {
        VX_LOG_WARN(kReadLog, "xlsx: failed to parse metadata, using defaults");
        return false;
    }
    json::ParseResult<json::Buffered> root = [&]() -> json::ParseResult<json::Buffered> {
        json::TextReader reader(*text);
        json::TextSource source(reader);
        auto value = source.read_buffered();
        if (!value) return value.error();
        if (auto end = reader.finish(); !end) return end.error();
        return value;
    }();
    text.reset();
    if (!root) {
        VX_LOG_WARN(kReadLog, "xlsx: failed to parse metadata, using defaults: {}", root.error().message);
        damaged(root.error().message);
        return false;
    }
    // A macro source that is there but does not read is damage too: the
    // project opens without it, and the user hears which part it was.
    if (long macros_at = zip.find(kReadMacrosPart); macros_at >= 0) {
        auto macros = zip.read(static_cast<std::size_t>(macros_at), limit);
        if (!macros)
            project.read_warnings.push_back(fmt::format("the project's macros ({}): {}", kReadMacrosPart, macros.message()));
        else if (!platform::utf8_valid(*macros))
            project.read_warnings.push_back(fmt::format("the project's macros ({}): not UTF-8 text", kReadMacrosPart));
        else
            project.macros_js = std::move(*macros);
    }
    meta.document = std::move(*root);
    read_project_keys(meta.document, zip, limit, project, meta);
    return read_string_value(find_member(meta.document, "name")).has_value();
}

// Lenient number lists: elements of other kinds are skipped.
std::vector<std::uint64_t> index_list(const json::Buffered* entry, std::string_view key) {
    std::vector<std::uint64_t> out;
    const json::Buffered* v = member(entry, key);
    if (v == nullptr || !v->is_array()) return out;
    for (const json::Buffered& e : v->elements())
        if (auto i = unsigned_value(&e)) out.push_back(*i);
    return out;
}

std::vector<float> width_list(const json::Buffered* entry) {
    std::vector<float> out;
    const json::Buffered* v = member(entry, "col_widths");
    if (v == nullptr || !v->is_array()) return out;
    for (const json::Buffered& e : v->elements())
        if (e.kind() == json::Buffered::Kind::Scalar && e.value().is_number())
            out.push_back(static_cast<float>(e.value().as_double()));
    return out;
}

// The worksheets' formulas name sheets as the workbook does; a tab whose
// name a worksheet could not hold is known by its own name again. Only the
// edits read from the worksheets change: the metadata's keep their texts.
void give_formulas_their_tab_names(Project& project, const std::vector<xlsx::SheetEntry>& entries,
                                   const std::vector<std::size_t>& worksheet_edits) {
    SheetRenames renames;
    for (const TabMeta& t : project.tabs)
        if (t.kind == TabMetaKind::SheetTab && t.sheet_index < entries.size() && entries[t.sheet_index].name != t.name)
            renames.emplace_back(entries[t.sheet_index].name, t.name);
    if (renames.empty()) return;
    for (std::size_t i = 0; i < project.sheets.size() && i < worksheet_edits.size(); ++i) {
        std::vector<CellEdit>& edits = project.sheets[i].cell_edits;
        for (std::size_t e = 0; e < worksheet_edits[i] && e < edits.size(); ++e) {
            CellEdit& edit = edits[e];
            if (edit.value_type == CellValueType::Text) continue;
            edit.value = rename_sheets_in_formula(edit.value, renames);
        }
    }
}

// The view state and records of a sheet's metadata entry (an object, or
// null for a sheet without one), after its cells were filled. The records
// that do not read are dropped one by one and named in the read warnings
// with the sheet's name.
// Returns whether the entry held a readable list of conditional rules.
bool read_sheet_entry(const json::Buffered* entry, bool header, std::string_view name, ProjectSheet& sheet,
                      Project& project) {
    const std::size_t row_count = sheet.rows.size();
    const std::size_t col_count = sheet.column_names.size();
    std::vector<CellEdit> sparklines;
    std::vector<std::string> dropped;
    bool rules_read = false;
    if (entry != nullptr) {
        SheetSectionsRead read = read_sheet_sections(*entry, sheet, sparklines);
        dropped = std::move(read.dropped);
        rules_read = read.conditional_rules;
    }
    if (const json::Buffered* plots = member(entry, "plots"))
        sheet.plots = read_record_list<PlotRecord>(*plots, "the plots", dropped);
    for (std::string& d : dropped) {
        // "record 2 of the merges: ..." becomes "record 2 of the merges of
        // sheet 'Data': ...".
        d.insert(std::min(d.find(": "), d.size()), fmt::format(" of sheet '{}'", name));
        VX_LOG_WARN(kReadLog, "xlsx: metadata: {}", d);
        project.read_warnings.push_back(std::move(d));
    }

    sheet.col_widths = width_list(entry);
    if (sheet.col_widths.empty()) sheet.col_widths.assign(col_count, 120.0f);

    sheet.visible_rows = index_list(entry, "visible_rows");
    if (sheet.visible_rows.empty())
        for (std::size_t r = 0; r < row_count; ++r) sheet.visible_rows.push_back(r);
    sheet.visible_cols = index_list(entry, "visible_cols");
    if (sheet.visible_cols.empty() && header)
        for (std::size_t c = 0; c < col_count; ++c) sheet.visible_cols.push_back(c);

    sheet.hidden_rows = index_list(entry, "hidden_rows");
    if (sheet.hidden_rows.empty() && !sheet.visible_rows.empty() && sheet.visible_rows.size() < row_count) {
        std::vector<bool> shown(row_count, false);
        for (std::uint64_t r : sheet.visible_rows)
            if (r < row_count) shown[r] = true;
        for (std::size_t r = 0; r < row_count; ++r)
            if (!shown[r]) sheet.hidden_rows.push_back(r);
    }
    sheet.cell_edits.insert(sheet.cell_edits.end(), sparklines.begin(), sparklines.end());
    if (entry == nullptr || !entry->is_object()) return rules_read;

    if (auto n = unsigned_value(member(entry, "frozen_rows"))) sheet.frozen_rows = *n;
    if (auto n = unsigned_value(member(entry, "frozen_cols"))) sheet.frozen_cols = *n;
    sheet.cursor_row = unsigned_value(member(entry, "cursor_row"));
    sheet.cursor_col = unsigned_value(member(entry, "cursor_col"));
    if (const json::Buffered* v = member(entry, "h_scroll");
        v && v->kind() == json::Buffered::Kind::Scalar && v->value().is_number())
        sheet.h_scroll = static_cast<float>(v->value().as_double());
    sheet.first_visible_row = unsigned_value(member(entry, "first_visible_row")).value_or(0);
    sheet.query_sql = read_string_value(member(entry, "query_sql"));
    sheet.query_source_sheet = read_string_value(member(entry, "query_source_sheet"));
    return rules_read;
}

// How a sheet's cells are laid out by its entry: the header flag and the
// least column count of a sheet without header.
SheetCellOptions cell_options(const json::Buffered* entry) {
    SheetCellOptions options;
    if (entry == nullptr) return options;
    options.has_metadata = true;
    options.header_row = true;
    if (!entry->is_object()) return options;
    if (const json::Buffered* h = member(entry, "header_row");
        h && h->kind() == json::Buffered::Kind::Scalar && h->value().is_bool())
        options.header_row = h->value().as_bool();
    // Named by letters up to a worksheet's columns at most: the cells past
    // them are edits, and a shown column far right needs no name.
    std::size_t visible = index_list(entry, "visible_cols").size();
    options.min_columns = std::min<std::size_t>(visible > 0 ? visible : width_list(entry).size(), kGridCols);
    return options;
}

std::string_view trim_blanks(std::string_view s) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

// The workbook's own defined names without its built-in ones ("_xlnm.")
// and those with no formula. The readers name a local one "Sheet!name";
// a sheet name holding a "!" is quoted, so that its own does not end the
// scope.
std::vector<DefinedName> workbook_defined_names(const xlsx::SpreadsheetReader& book) {
    std::vector<DefinedName> out;
    for (const auto& [name, formula] : book.defined_names()) {
        std::string_view base(name);
        std::string_view scope;
        if (auto bang = base.rfind('!'); bang != std::string_view::npos) {
            scope = base.substr(0, bang);
            base.remove_prefix(bang + 1);
        }
        if (base.starts_with("_xlnm.")) continue;
        std::string_view text = trim_blanks(formula);
        if (text.empty()) continue;
        const bool quote = scope.find('!') != std::string_view::npos && !scope.starts_with('\'');
        std::string kept = quote ? formula::sheet_ref_name(scope) + "!" + std::string(base) : name;
        out.push_back(DefinedName{std::move(kept), std::string(text)});
    }
    return out;
}

}  // namespace

std::string project_name_from_path(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    std::string_view last = path;
    if (auto slash = path.rfind('/'); slash != std::string_view::npos) last = path.substr(slash + 1);
    if (last.empty() || last == "." || last == ".." || !platform::utf8_valid(last)) return "Untitled";
    auto dot = last.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return std::string(last);
    return std::string(last.substr(0, dot));
}

namespace {

platform::Result<Project> read_within_budget(std::string_view package, std::string_view opened_path,
                                             xlsx::ReadLimits limits) {
    Project project;
    PackageMetadata meta;
    bool named = false;
    std::map<std::uint64_t, std::size_t> sheet_data;

    std::unique_ptr<xlsx::ZipReader> archive;
    // A compound file (a legacy workbook) is no zip archive to warn of.
    if (!platform::ole2::has_cfb_signature(package)) {
        auto zip = xlsx::ZipReader::open(package);
        if (!zip) {
            VX_LOG_WARN(kReadLog, "xlsx: failed to parse zip archive: {}", zip.message());
        } else {
            archive = std::move(*zip);
            archive->set_budget(limits.budget);
            named = read_metadata(*archive, limits.max_part_bytes, project, meta);
            // Data parts are read one at a time, each as its sheet is built.
            sheet_data = sheet_data_entries(*archive);
        }
    }
    if (limits.budget && limits.budget->exceeded()) return platform::Err(std::string());

    auto opened = open_workbook(package, std::move(archive), limits);
    if (!opened) return opened.error();
    const xlsx::SpreadsheetReader& book = **opened;
    // The parts beyond cells (features, pivot tables, our data parts) are
    // OOXML's alone.
    const auto* ooxml = dynamic_cast<const xlsx::WorkbookReader*>(&book);
    DateSystemScope dates(book.date1904());
    // The workbook's own pivot tables, for the sheets whose metadata lists
    // none.
    NativePivots native;
    if (ooxml) native = read_native_pivots(ooxml->archive(), book.sheets(), limits.max_part_bytes);
    else sheet_data.clear();

    // Entries by name, the last of a repeated name as a parse keeps it.
    std::unordered_map<std::string_view, const json::Buffered*> sheet_entries;
    if (meta.sheets)
        for (const auto& [name, value] : meta.sheets->members()) sheet_entries[name] = &value;
    std::vector<TabMeta> default_tabs;
    const std::vector<xlsx::SheetEntry>& entries = book.sheets();
    // A name listed twice takes its later visibility.
    std::unordered_map<std::string, bool> visible;
    for (const xlsx::SheetEntry& e : entries) visible[e.name] = e.visible;
    project.sheets.reserve(entries.size());
    // How many of each sheet's edits came from its worksheet's cells (the
    // metadata's come after them).
    std::vector<std::size_t> worksheet_edits;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const xlsx::SheetEntry& listed = entries[i];
        const json::Buffered* entry = nullptr;
        if (auto found = sheet_entries.find(listed.name); found != sheet_entries.end()) entry = found->second;
        auto failed = [&](const std::string& why) {
            return platform::Err("Cannot read sheet '" + listed.name + "': " + why);
        };
        ProjectSheet sheet;
        SheetCellOptions options = cell_options(entry);
        // Our own sheets stream into their rows; the others (and ours when
        // their cells are out of order) are collected first.
        bool filled = false;
        if (options.has_metadata && ooxml) {
            auto streamed = stream_sheet_cells(book, i, options, sheet);
            if (!streamed) return failed(streamed.message());
            filled = *streamed;
        }
        DataOrigin origin;
        if (!filled) {
            auto cells = book.read_cells(i);
            if (!cells) return failed(cells.message());
            for (const xlsx::ReadCell& cell : *cells)
                if (cell.formula_kept_as_value) ++project.formulas_kept_as_values;
            origin = fill_sheet_cells(book, std::move(*cells), options, sheet);
        }
        worksheet_edits.push_back(sheet.cell_edits.size());
        const bool rules_read = read_sheet_entry(entry, options.header_row, listed.name, sheet, project);
        // Our writer gives every sheet an object; an entry that is none is
        // damage, and the sheet takes what its worksheet holds.
        const bool entry_damaged = entry != nullptr && !entry->is_object();
        if (entry_damaged) {
            std::string why = fmt::format("the metadata of sheet '{}': not an object; the sheet takes the formats "
                                          "and layout of its worksheet",
                                          listed.name);
            VX_LOG_WARN(kReadLog, "xlsx: metadata: {}", why);
            project.read_warnings.push_back(std::move(why));
        }
        // A sheet of another program keeps its styles, comments, merges,
        // layout and conditional formats in the worksheet alone; one of
        // ours whose rule list does not read takes the worksheet's rules.
        if (ooxml && (entry == nullptr || entry_damaged)) {
            if (filled) origin.header = options.header_row;
            read_foreign_sheet_features(*ooxml, i, origin, sheet);
        } else if (ooxml && !rules_read) {
            if (filled) origin.header = options.header_row;
            sheet.conditional_rules = read_worksheet_conditional_rules(*ooxml, i, origin);
        }
        if (sheet.embedded_pivots.empty()) {
            if (auto found = native.by_sheet.find(listed.name); found != native.by_sheet.end()) {
                sheet.embedded_pivots = found->second;
                if (auto sums = native.read_as_sum.find(listed.name); sums != native.read_as_sum.end())
                    project.pivot_aggregations_read_as_sum += sums->second;
            }
        }
        const std::uint64_t index = project.sheets.size();
        if (auto data = sheet_data.find(index); data != sheet_data.end()) {
            auto bytes = ooxml->archive().read(data->second, limits.max_part_bytes);
            if (bytes) sheet.parquet_data = std::move(*bytes);
            else if (limits.budget && limits.budget->exceeded()) return platform::Err(std::string());
            else {
                VX_LOG_WARN(kReadLog, "xlsx: data part of sheet '{}' does not read: {}", listed.name, bytes.message());
                project.read_warnings.push_back(
                    fmt::format("the data of sheet '{}' (data/sheet_{}.parquet): {}", listed.name, index, bytes.message()));
            }
        }
        project.sheets.push_back(std::move(sheet));

        default_tabs.push_back(TabMeta{listed.name, TabMetaKind::SheetTab, index, !visible[listed.name], ""});
    }

    if (meta.tabs && !meta.tabs->elements().empty()) {
        std::vector<std::string> dropped;
        project.tabs = read_tab_list(*meta.tabs, &dropped);
        for (std::string& d : dropped) {
            VX_LOG_WARN(kReadLog, "xlsx: metadata: {}", d);
            project.read_warnings.push_back(std::move(d));
        }
        // A sheet that no tab shows (its record dropped, or the records
        // naming another sheet or one past the last) keeps a tab of its
        // worksheet: the window opens sheets by their tabs, and a sheet
        // left without one would be gone at the next save.
        std::vector<bool> has_tab(project.sheets.size(), false);
        for (const TabMeta& t : project.tabs)
            if (t.kind == TabMetaKind::SheetTab && t.sheet_index < has_tab.size()) has_tab[t.sheet_index] = true;
        for (TabMeta& t : default_tabs) {
            if (has_tab[t.sheet_index]) continue;
            // A dropped record was named already.
            if (dropped.empty()) {
                std::string why = fmt::format("the project's tabs: no tab shows sheet '{}'; it keeps a tab of its own", t.name);
                VX_LOG_WARN(kReadLog, "xlsx: metadata: {}", why);
                project.read_warnings.push_back(std::move(why));
            }
            project.tabs.push_back(std::move(t));
        }
    } else {
        project.tabs = std::move(default_tabs);
    }
    give_formulas_their_tab_names(project, entries, worksheet_edits);
    if (!named) project.name = project_name_from_path(opened_path);
    if (project.defined_names.empty()) project.defined_names = workbook_defined_names(book);
    if (!meta.project_id_read) project.project_id = random_uuid_v4();
    return project;
}

std::string file_name_of(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    return name.empty() ? std::string("the file") : std::string(name);
}

}  // namespace

platform::Result<Project> xlsx_read(std::string_view package, std::string_view opened_path,
                                    xlsx::ReadLimits limits) {
    if (!limits.budgeted) limits.budget.reset();
    else if (!limits.budget) limits.budget = std::make_shared<xlsx::ReadBudget>(xlsx::ReadBudget::for_this_machine());
    const std::shared_ptr<xlsx::ReadBudget> budget = limits.budget;
    auto read = read_within_budget(package, opened_path, std::move(limits));
    // Past the budget nothing is loaded, whichever part crossed it.
    if (budget && budget->exceeded())
        return platform::Err(fmt::format("Cannot open workbook: {} expands past {:.3g} GB", file_name_of(opened_path),
                                         static_cast<double>(budget->byte_limit()) / static_cast<double>(1ull << 30)));
    return read;
}

}  // namespace projectdef
