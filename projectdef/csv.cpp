// The CSV import: records, delimiter, fields, column names, the project.
#include "projectdef/csv.h"

#include <algorithm>
#include <cstdint>
#include <unordered_set>

#include <fmt/format.h>

#include "platform/core/file_bytes.h"
#include "platform/core/utf8.h"
#include "platform/core/utf8_error.h"
#include "projectdef/metadata/text_forms.h"
#include "projectdef/xlsx/read.h"

namespace projectdef {
namespace {

constexpr float kDefaultColumnWidth = 120.0f;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

void end_record(std::vector<std::string>& records, std::string& current) {
    if (!current.empty() && current.back() == '\r') current.pop_back();
    records.push_back(std::move(current));
    current.clear();
}

// Empty header texts become "Column<i+1>"; a name an earlier column holds
// gets the first free "_2", "_3", ... suffix.
std::vector<std::string> column_names_of(std::vector<std::string> header) {
    std::unordered_set<std::string> taken;
    for (std::size_t i = 0; i < header.size(); ++i) {
        std::string name = header[i].empty() ? fmt::format("Column{}", i + 1) : std::move(header[i]);
        if (taken.count(name)) {
            for (std::uint64_t k = 2;; ++k) {
                std::string candidate = fmt::format("{}_{}", name, k);
                if (!taken.count(candidate)) {
                    name = std::move(candidate);
                    break;
                }
            }
        }
        taken.insert(name);
        header[i] = std::move(name);
    }
    return header;
}

// The file's cells are texts, also those that begin with "=": each such
// text gets an edit of type Text, as a collected sheet marks a loaded data
// set's "=1+2", so that a project or workbook saved from the import keeps
// it a text rather than writing a formula. Edits stay in sheet order.
std::vector<CellEdit> formula_like_texts(const std::vector<std::vector<std::string>>& rows) {
    std::vector<CellEdit> edits;
    for (std::uint64_t r = 0; r < rows.size(); ++r) {
        for (std::uint64_t c = 0; c < rows[r].size(); ++c) {
            const std::string& text = rows[r][c];
            if (!text.empty() && text.front() == '=')
                edits.push_back(CellEdit{r, c, text, std::nullopt, CellValueType::Text});
        }
    }
    return edits;
}

// A file named .tsv whose first records hold a tab is split at its tabs,
// whatever else its texts hold: counted, the commas of a note column
// ("Called Monday, then Friday") outnumber the tabs and would cut every
// note apart. One without a tab is told by the counts as any other file.
bool tab_separated(std::string_view path, const std::vector<std::string>& records) {
    const std::size_t slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    if (!name.ends_with(".tsv")) return false;
    const std::size_t sample = std::min<std::size_t>(records.size(), 10);
    for (std::size_t r = 0; r < sample; ++r)
        if (records[r].find('\t') != std::string::npos) return true;
    return false;
}

}  // namespace

std::vector<std::string> csv_split_records(std::string_view text) {
    std::vector<std::string> records;
    std::string current;
    bool in_quotes = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            current += c;
            if (in_quotes && i + 1 < text.size() && text[i + 1] == '"') {
                current += '"';
                ++i;
            } else {
                in_quotes = !in_quotes;
            }
        } else if (c == '\n' && !in_quotes) {
            end_record(records, current);
        } else {
            current += c;
        }
    }
    if (!current.empty()) end_record(records, current);
    return records;
}

std::vector<std::string> csv_split_fields(std::string_view record, char delimiter) {
    std::vector<std::string> fields;
    std::string field;
    bool in_quotes = false;
    for (std::size_t i = 0; i < record.size(); ++i) {
        const char c = record[i];
        if (c == '"') {
            if (in_quotes && i + 1 < record.size() && record[i + 1] == '"') {
                field += '"';
                ++i;
            } else {
                in_quotes = !in_quotes;
            }
        } else if (c == delimiter && !in_quotes) {
            fields.push_back(std::move(field));
            field.clear();
        } else {
            field += c;
        }
    }
    fields.push_back(std::move(field));
    return fields;
}

char csv_choose_delimiter(const std::vector<std::string>& records) {
    std::size_t commas = 0, tabs = 0, semicolons = 0;
    const std::size_t sample = std::min<std::size_t>(records.size(), 10);
    for (std::size_t r = 0; r < sample; ++r) {
        // Only what stands outside quotes can separate fields: the
        // semicolons of a quoted "Main St; Apt 3" are the text's own.
        bool in_quotes = false;
        for (char c : records[r]) {
            if (c == '"') in_quotes = !in_quotes;
            if (in_quotes) continue;
            commas += c == ',';
            tabs += c == '\t';
            semicolons += c == ';';
        }
    }
    const char candidate = commas > tabs ? ',' : '\t';
    const std::size_t count = candidate == ',' ? commas : tabs;
    return count > semicolons ? candidate : ';';
}

Project Project::single_sheet(std::string_view path) {
    Project project;
    project.name = project_name_from_path(path);
    project.project_id = random_uuid_v4();
    project.sheets.emplace_back();
    project.tabs.push_back(TabMeta{project.name, TabMetaKind::SheetTab, 0, false, ""});
    return project;
}

platform::Result<Project> csv_project_read(std::string_view path) {
    auto bytes = platform::read_file_bytes(std::string(path));
    if (!bytes.ok()) return platform::Err("Cannot read CSV file: " + bytes.error().message);
    std::string_view text = *bytes;
    if (!platform::utf8_valid(text))
        return platform::Err("CSV file is not valid UTF-8: " + platform::utf8_error_text(text));
    if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());

    const std::vector<std::string> records = csv_split_records(text);
    if (records.empty()) return Project::single_sheet(path);

    const char delimiter = tab_separated(path, records) ? '\t' : csv_choose_delimiter(records);
    std::vector<std::vector<std::string>> grid;
    grid.reserve(records.size());
    std::size_t width = 1;
    for (const std::string& record : records) {
        grid.push_back(csv_split_fields(record, delimiter));
        width = std::max(width, grid.back().size());
    }
    for (auto& row : grid) row.resize(width);

    Project project = Project::single_sheet(path);
    ProjectSheet& sheet = project.sheets.front();
    sheet.column_names = column_names_of(std::move(grid.front()));
    sheet.rows.assign(std::make_move_iterator(grid.begin() + 1), std::make_move_iterator(grid.end()));
    sheet.cell_edits = formula_like_texts(sheet.rows);
    sheet.col_widths.assign(width, kDefaultColumnWidth);
    sheet.visible_rows.resize(sheet.rows.size());
    for (std::size_t r = 0; r < sheet.rows.size(); ++r) sheet.visible_rows[r] = r;
    sheet.visible_cols.resize(width);
    for (std::size_t c = 0; c < width; ++c) sheet.visible_cols[c] = c;
    return project;
}

}  // namespace projectdef
