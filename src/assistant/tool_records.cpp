/*
 * Turns cells, sheets, papers, plots, profiles and validation rules into the texts and JSON
 * records that the assistant's tools report, and reads cell texts back as numbers. Trimming comes
 * first in reading a number, then a strict syntax check, then strtod. Tables of texts go out as
 * Markdown, CSV or JSON, each with its own rules for escaping and short rows. The record builders
 * share small helpers, so that a value that does not exist or is not finite appears as null
 * instead of dropping its key. Nothing is kept between calls.
 */
#include "src/assistant/tool_records.h"

#include <algorithm>
#include <unordered_set>
#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "datatable/editing/validation.h"
#include "datatable/model/embedded_plots.h"
#include "datatable/model/cell_texts.h"
#include "platform/json/writer.h"

namespace vantorix {

namespace {

// Changes A to Z only and asks no locale, so the bytes of a multi-byte UTF-8 character pass
// through as they are.
char fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Unicode white space at the front or back of a UTF-8 text: the ASCII
// blanks, U+0085, U+00A0, U+1680, U+2000-U+200A, U+2028, U+2029, U+202F,
// U+205F and U+3000.
size_t space_len_at(std::string_view s, size_t i) {
    // char may be signed, and a byte such as 0xC2 would then be negative and match none of the
    // constants below. The index i must be inside the text.
    const auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = b(i);
    // 0x09 to 0x0D are tab, line feed, vertical tab, form feed and carriage return.
    if (c == ' ' || (c >= 0x09 && c <= 0x0D)) return 1;
    // Tested before the bounds check for three bytes, so that a no-break space in the last two
    // bytes of the text is still found.
    if (c == 0xC2 && i + 1 < s.size() && (b(i + 1) == 0x85 || b(i + 1) == 0xA0)) return 2;
    if (i + 2 >= s.size()) return 0;
    if (c == 0xE1 && b(i + 1) == 0x9A && b(i + 2) == 0x80) return 3;
    // The last byte gives the code point: 80 to 8A stand for U+2000 to U+200A, A8 and A9 for the
    // line and paragraph separators, and AF for U+202F.
    if (c == 0xE2 && b(i + 1) == 0x80 && ((b(i + 2) >= 0x80 && b(i + 2) <= 0x8A) || b(i + 2) == 0xA8 ||
                                          b(i + 2) == 0xA9 || b(i + 2) == 0xAF))
        return 3;
    if (c == 0xE2 && b(i + 1) == 0x81 && b(i + 2) == 0x9F) return 3;
    if (c == 0xE3 && b(i + 1) == 0x80 && b(i + 2) == 0x80) return 3;
    // Zero means that no white space starts here, which is what ends the loops of trim_unicode.
    return 0;
}

// The white space ending at `end` (exclusive), by the same table.
size_t space_len_before(std::string_view s, size_t end) {
    // Steps back one to three bytes and accepts a blank only if it fills the gap exactly. For "a"
    // and a no-break space (61 C2 A0) with end 3, length 1 looks at A0 and finds nothing, and
    // length 2 looks at C2 A0 and fits. The test against end keeps the subtraction from wrapping
    // below zero.
    for (size_t len = 1; len <= 3 && len <= end; ++len)
        if (space_len_at(s, end - len) == len) return len;
    return 0;
}

}  // namespace

// Returns a part of the same characters without copying, so the result is valid only as long as
// the caller's text. If the text is nothing but white space, the first loop takes it whole, the
// second does not run, and the result is empty.
std::string_view trim_unicode(std::string_view s) {
    size_t a = 0, e = s.size();
    while (a < e) {
        const size_t n = space_len_at(s, a);
        if (!n) break;
        a += n;
    }
    while (e > a) {
        const size_t n = space_len_before(s, e);
        if (!n) break;
        e -= n;
    }
    return s.substr(a, e - a);
}

namespace {

// The standard decimal float syntax, nothing else (strtod alone would take
// hexadecimal and "nan(...)").
bool float_syntax(std::string_view s) {
    size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::string_view rest = s.substr(i);
    // Compared after the sign and without regard to case, so "-Inf" and "+NaN" pass. The word must
    // be the whole rest: "info" falls through to the digit count and fails there.
    for (std::string_view word : {"inf", "infinity", "nan"})
        if (ascii_iequals(rest, word)) return true;
    // Counts the digits on both sides of the point together, so "5." and ".5" pass while "." and
    // "+" fail.
    size_t digits = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
    }
    if (digits == 0) return false;
    // An exponent mark needs at least one digit after it: "1e5" and "1e-5" pass, "1e" and "1e+" do
    // not.
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        size_t exp = 0;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++exp;
        if (exp == 0) return false;
    }
    // Anything left over makes the text no number. "1.5x" stops at the x, and "0x10" stops after
    // its first 0.
    return i == s.size();
}

// A table row is one line: a line break in a cell is written as \n (and a
// carriage return as \r), which the escaped backslash keeps apart from a
// backslash the text holds.
void escape_markdown(std::string& out, std::string_view text) {
    for (char c : text) {
        if (c == '\n' || c == '\r') {
            out += c == '\n' ? "\\n" : "\\r";
            continue;
        }
        // Both escapes are needed for the text to be read back without doubt. A cell a|b becomes
        // a\|b, and a cell holding a backslash and the letter n becomes \\n, while a real line
        // break was written above as \n.
        if (c == '\\' || c == '|') out.push_back('\\');
        out.push_back(c);
    }
}

// Short rows are filled up with empty cells to the given width, and longer rows are written in
// full. With width 2, a row holding just "1" becomes "| 1 |  |".
void markdown_line(std::string& out, const std::vector<std::string>& cells, size_t width) {
    out += "| ";
    const size_t n = std::max(width, cells.size());
    for (size_t i = 0; i < n; ++i) {
        if (i) out += " | ";
        if (i < cells.size()) escape_markdown(out, cells[i]);
    }
    out += " |\n";
}

// A field holding a separator, a quote or a line break is quoted: unquoted,
// a cell of two lines read back as two rows and a name holding a comma as
// two columns, every field after it shifted.
void csv_field(std::string& out, std::string_view text) {
    if (text.find_first_of(",\"\n\r") == std::string_view::npos) {
        out += text;
        return;
    }
    out.push_back('"');
    for (char c : text) {
        // A quote inside a quoted field is doubled, so a"b is written as "a""b".
        if (c == '"') out.push_back('"');
        out.push_back(c);
    }
    out.push_back('"');
}

// One line of fields. A line of a single empty field is written as "":
// left bare it is a blank line, which CSV readers skip as no row at all.
void csv_line(std::string& out, const std::vector<std::string>& fields) {
    // Two empty fields need no such care, as the comma between them already marks the line as a
    // row.
    if (fields.size() == 1 && fields[0].empty()) {
        out += "\"\"\n";
        return;
    }
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i) out.push_back(',');
        csv_field(out, fields[i]);
    }
    out.push_back('\n');
}

}  // namespace

// The sizes are compared first, so the loop can index both texts by the same i.
bool ascii_iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (fold(a[i]) != fold(b[i])) return false;
    return true;
}

// Row and column count from zero while the written row number counts from one: row 4 gives the
// number 5.
std::string a1_cell_text(uint64_t row, uint64_t col) { return datatable::column_label(col) + std::to_string(row + 1); }

// A range of a single cell is written as that cell, without a colon. The corners are written in
// the order given and are not sorted.
std::string range_a1_text(uint64_t row0, uint64_t col0, uint64_t row1, uint64_t col1) {
    if (row0 == row1 && col0 == col1) return a1_cell_text(row0, col0);
    return a1_cell_text(row0, col0) + ":" + a1_cell_text(row1, col1);
}

std::string cell_value_text(const sheetcore::Value& value, const sheetcore::StringTable& strings) {
    // A display text that starts with this marker is reported as empty, so the marker does not
    // reach the output. The 8 is the length of the marker in bytes, three for the character U+E000
    // and five for "SPK1|", and has to change with it. A shorter text is compared as far as it
    // goes and does not match.
    std::string text = value.display(strings);
    return text.compare(0, 8, "\xEE\x80\x80SPK1|") == 0 ? std::string() : text;
}

// JSON has no way to write NaN or an infinity, so both become null.
json::Value float_or_null(double value) { return std::isfinite(value) ? json::Value(value) : json::Value(); }

// A row too short for the index gives an empty text rather than being skipped, so entry i of the
// result belongs to row i.
std::vector<std::string> column_texts_at(const TextRows& rows, size_t index) {
    std::vector<std::string> out;
    out.reserve(rows.size());
    for (const auto& row : rows) out.push_back(index < row.size() ? row[index] : std::string());
    return out;
}

std::optional<double> parse_float_text(std::string_view text) {
    // strtod reads up to a terminating zero, which a view does not promise, hence the copy.
    const std::string t(trim_unicode(text));
    if (!float_syntax(t)) return std::nullopt;
    errno = 0;
    // The syntax check has already made sure that strtod can use the whole text. A number too
    // large for a double, such as 1e999, is returned as infinity, and "nan" is a value as well, so
    // callers cannot count on a finite result.
    return std::strtod(t.c_str(), nullptr);
}

// Texts that are no number are left out, so the result may be shorter than the input and its
// positions no longer match the rows: "1", "x", "3" gives 1 and 3.
std::vector<double> parse_float_texts(const std::vector<std::string>& texts) {
    std::vector<double> out;
    for (const std::string& text : texts)
        if (auto v = parse_float_text(text)) out.push_back(*v);
    return out;
}

std::vector<float> column_widths_or_default(const std::vector<uint64_t>& indices, const std::vector<float>& widths) {
    std::vector<float> out;
    out.reserve(indices.size());
    // An index past the stored widths gets 80. With widths {100}, the indices 0 and 3 give 100 and
    // 80.
    for (uint64_t i : indices) out.push_back(i < widths.size() ? widths[i] : 80.0f);
    return out;
}

std::vector<std::string> column_labels(uint64_t n) {
    std::vector<std::string> out;
    out.reserve(n);
    for (uint64_t c = 0; c < n; ++c) out.push_back(datatable::column_label(c));
    return out;
}

std::string range_to_markdown(const std::vector<std::string>& names, const TextRows& rows) {
    // Without names and rows the result is an empty text, not the frame of an empty table.
    if (names.empty() && rows.empty()) return {};
    std::string out;
    markdown_line(out, names, 0);
    out += "|";
    // One rule per name, since Markdown wants as many here as the header has cells. Two names give
    // "|---|---|".
    for (size_t i = 0; i < names.size(); ++i) out += "---|";
    out += "\n";
    // The width is the number of names, so a short row still fills each column of the header.
    for (const auto& row : rows) markdown_line(out, row, names.size());
    return out;
}

std::string range_to_csv(const std::vector<std::string>& names, const TextRows& rows) {
    std::string out;
    csv_line(out, names);
    // Each row is written with the fields it has; unlike the Markdown form, nothing is filled up
    // to the number of names.
    for (const auto& row : rows) csv_line(out, row);
    return out;
}

// The column names are not part of this form, and each cell is written as a string, numbers
// included: [["1","x"],["2","y"]].
std::string range_to_json(const TextRows& rows) {
    std::string out;
    json::Writer w(out);
    w.begin_array();
    for (const auto& row : rows) {
        w.begin_array();
        for (const std::string& text : row) w.string(text);
        w.end_array();
    }
    w.end_array();
    return out;
}

std::string_view tab_kind_text(const TabKind& kind) {
    // Picked by the index of the tab's kind, so the order here must match the order of the
    // alternatives in TabKind. A new alternative needs its text at the same place, or the lookup
    // reads the wrong text or runs past the end.
    static constexpr std::string_view kTexts[] = {"Table", "CodeEditor", "MacroEditor", "ErrorLog", "Licenses", "Typst"};
    return kTexts[kind.index()];
}

json::Array workspace_entries(const Workspace& workspace, std::string_view active_title, ui::App& app,
                              SheetSizeOf size_of) {
    json::Array out;
    // A tab mirrored by Split Right keeps its id: one entry per tab.
    std::unordered_set<uint64_t> seen;
    for (const Pane& pane : workspace.panes) {
        for (const Tab& tab : pane.tabs) {
            // insert reports false for an id already seen, so the entry comes from the first pane
            // that shows the tab.
            if (!seen.insert(tab.id).second) continue;
            json::Object entry;
            if (const SheetHandle* sheet = tab.sheet()) {
                // The caller supplies the way to measure a sheet, which is why the app is passed
                // through to it.
                const SheetSize size = size_of(*sheet, app);
                entry["name"] = tab.name;
                entry["type"] = "Table";
                entry["rows"] = size.rows;
                entry["cols"] = size.cols;
            } else if (tab.paper()) {
                entry["name"] = tab.name;
                entry["type"] = "Paper";
                // As paper_list counts them: the pages of the last compile.
                entry["pages"] = static_cast<uint64_t>(tab.paper()->read().pages.size());
            } else {
                // Tabs that are neither a sheet nor a paper get no entry.
                continue;
            }
            // Decided by title and not by id, since the title is what the caller hands in.
            entry["active"] = tab.name == active_title;
            out.emplace_back(std::move(entry));
        }
    }
    return out;
}

// Takes the first paper of that name in pane order. The name must match exactly, case included. A
// paper with an empty text still gives a value, so only an unknown name gives nullopt.
std::optional<std::string> find_paper_source(const Workspace& workspace, std::string_view name) {
    for (const Pane& pane : workspace.panes)
        for (const Tab& tab : pane.tabs)
            if (tab.paper() && tab.name == name) return tab.paper()->read().text;
    return std::nullopt;
}

std::string folder_text(std::string_view folder) {
    // White space goes first, since slashes behind it would otherwise not be at the front or back.
    // " /a/b/ " becomes "a/b", the inner slash stays, and "/" becomes an empty text.
    folder = trim_unicode(folder);
    while (!folder.empty() && folder.front() == '/') folder.remove_prefix(1);
    while (!folder.empty() && folder.back() == '/') folder.remove_suffix(1);
    return std::string(folder);
}

// Returns a string of its own, so the result may outlive both views.
std::string nonempty_or(std::string_view text, std::string_view fallback) {
    return std::string(text.empty() ? fallback : text);
}

std::optional<std::string> plot_no_data_warning(const plotdsl::BuiltPlot& built) {
    // The canvas, panel backgrounds, grid and axes are drawn whatever the
    // data: only what the layers drew counts.
    if (!built.hover_data.empty() || built.data_marks > 0) return std::nullopt;
    return "Plot rendered with no data \u2014 check that aesthetic mappings reference real column headers from the "
           "sheet or valid A1 ranges (e.g. `x = \"A2:A102\"`).";
}

// Lists tabs of any kind, with the kind named by tab_kind_text. workspace_entries is narrower: it
// takes sheets and papers and adds their sizes.
json::Array workspace_resource_entries(const Workspace& workspace) {
    json::Array out;
    for (const Pane& pane : workspace.panes)
        for (const Tab& tab : pane.tabs) out.emplace_back(json::Object{{"name", tab.name}, {"kind", tab_kind_text(tab.kind)}});
    return out;
}

json::Array paper_entries(const Workspace& workspace) {
    json::Array out;
    for (const Pane& pane : workspace.panes)
        for (const Tab& tab : pane.tabs) {
            if (!tab.paper()) continue;
            // As the last compile left them.
            const TypstTab& t = tab.paper()->read();
            json::Array referenced;
            for (const std::string& s : t.referenced_sheets) referenced.emplace_back(s);
            // Either an overall error or a single diagnostic of severity Error is enough. Warnings
            // alone leave it false.
            const bool has_error =
                t.error.has_value() ||
                std::any_of(t.diagnostics.begin(), t.diagnostics.end(),
                            [](const typst_doc::PaperDiagnostic& d) { return d.severity == typst_doc::Severity::Error; });
            out.emplace_back(json::Object{{"name", tab.name},
                                          {"pages", static_cast<uint64_t>(t.pages.size())},
                                          {"referenced_sheets", std::move(referenced)},
                                          {"has_error", has_error}});
        }
    return out;
}

json::Array plot_entries(const std::vector<datatable::EmbeddedPlot>& plots) {
    json::Array out;
    // Counted by index because the number in the entry is the plot's place in the list, starting
    // at 1. It is no lasting name: when an earlier plot goes, the later ones move down by one, so
    // the id is given beside it.
    for (size_t i = 0; i < plots.size(); ++i) {
        const datatable::EmbeddedPlot& p = plots[i];
        out.emplace_back(json::Object{{"id", p.id},
                                      {"number", static_cast<uint64_t>(i + 1)},
                                      {"anchor", a1_cell_text(p.anchor_row, p.anchor_col)},
                                      {"width", float_or_null(static_cast<double>(p.width))},
                                      {"height", float_or_null(static_cast<double>(p.height))},
                                      {"yaml", p.source}});
    }
    return out;
}

// ---- sheet lookup failures

std::string plain_sheet_not_found_message(const std::optional<std::string>& name) {
    // Differs from sheet_not_found_message only when no name was given: this one speaks of any
    // sheet, the other of a Table sheet.
    return name ? "Sheet '" + *name + "' not found" : "No active sheet";
}

std::string sheet_not_found_message(const std::optional<std::string>& name) {
    return name ? "Sheet '" + *name + "' not found" : "No active Table sheet";
}

std::string view_only_refusal(std::string_view tool) {
    return std::string(tool) +
           ": view-only access \u2014 this shared document's editor seat is taken, so your changes can't be saved";
}

std::string data_view_refusal(std::string_view tool) {
    return std::string(tool) + ": Data View mode \u2014 this sheet is read-only. Load it into memory to edit.";
}

// ---- profile and validation records

json::Value column_profile_json(const datatable::profile::ColumnProfile& p) {
    json::Object o;
    o["name"] = p.name;
    o["dtype"] = datatable::profile::kind_text(p.dtype);
    o["n_total"] = p.n_total;
    o["n_null"] = p.n_null;
    o["n_distinct"] = p.n_distinct;
    json::Array samples;
    for (const std::string& s : p.samples) samples.emplace_back(s);
    o["samples"] = std::move(samples);
    json::Array top;
    for (const datatable::profile::TopValue& t : p.top) top.emplace_back(json::Object{{"value", t.value}, {"count", t.count}});
    o["top"] = std::move(top);
    // Stays null for a column without a numeric summary. The key is written all the same, so
    // readers find the same members in each column.
    json::Value numeric;
    if (p.numeric) {
        const datatable::profile::NumericSummary& n = *p.numeric;
        // Each figure is checked by itself, so one that is not finite becomes null without losing
        // the others.
        numeric = json::Object{
            {"min", float_or_null(n.min)},     {"max", float_or_null(n.max)},       {"mean", float_or_null(n.mean)},
            {"stddev", float_or_null(n.stddev)}, {"q01", float_or_null(n.q01)},     {"q05", float_or_null(n.q05)},
            {"q25", float_or_null(n.q25)},     {"q50", float_or_null(n.q50)},       {"q75", float_or_null(n.q75)},
            {"q95", float_or_null(n.q95)},     {"q99", float_or_null(n.q99)},
        };
    }
    o["numeric"] = std::move(numeric);
    put_temporal_entry(o, p.temporal);
    return o;
}

// Builds the record as a value that can be changed or nested further. profile_header_json writes
// the same members straight into a text, so a member added to one has to be added to the other for
// them to stay alike.
json::Value table_profile_json(const datatable::profile::TableProfile& p) {
    json::Object o;
    o["n_rows"] = p.n_rows;
    o["n_cols"] = p.n_cols;
    o["n_cols_reported"] = p.n_cols_reported;
    o["truncated"] = p.truncated;
    put_columns_entry(o, p.columns);
    json::Object counts;
    for (const auto& [kind, n] : p.dtype_counts) counts[kind] = n;
    o["dtype_counts"] = std::move(counts);
    return o;
}

// The order of the calls is the order of the members in the text, with the counts of rows and
// columns ahead of the long list of columns. Each key must be followed by exactly one value, and
// each begin needs its end.
std::string profile_header_json(const datatable::profile::TableProfile& p) {
    std::string out;
    json::Writer w(out);
    w.begin_object();
    w.key("n_rows");
    w.unsigned_integer(p.n_rows);
    w.key("n_cols");
    w.unsigned_integer(p.n_cols);
    w.key("n_cols_reported");
    w.unsigned_integer(p.n_cols_reported);
    w.key("truncated");
    w.boolean(p.truncated);
    w.key("columns");
    w.begin_array();
    // Built by the same function as in table_profile_json, so a column looks alike in both forms.
    for (const datatable::profile::ColumnProfile& c : p.columns) w.value(column_profile_json(c));
    w.end_array();
    write_dtype_counts_entry(w, p.dtype_counts);
    w.end_object();
    return out;
}

// ---- result entries

void put_ci95_entry(json::Object& out, double lower, double upper) {
    // Assigning replaces an older value, so a second call does not leave two members of that name.
    // The bounds are checked one by one: a lower bound of minus infinity with an upper one of 2.5
    // gives [null, 2.5].
    out.insert_or_assign("ci95", json::Array{float_or_null(lower), float_or_null(upper)});
}

void put_intercept_entry(json::Object& out, std::optional<double> intercept) {
    // No intercept and an intercept that is not finite both come out as null, so a reader cannot
    // tell them apart.
    out.insert_or_assign("intercept", intercept ? float_or_null(*intercept) : json::Value());
}

void put_columns_entry(json::Object& out, const std::vector<datatable::profile::ColumnProfile>& columns) {
    json::Array list;
    list.reserve(columns.size());
    for (const datatable::profile::ColumnProfile& c : columns) list.push_back(column_profile_json(c));
    out.insert_or_assign("columns", std::move(list));
}

void put_temporal_entry(json::Object& out, const std::optional<datatable::profile::TemporalSummary>& temporal) {
    // Starts as null and is stored even if there is no summary, so the key "temporal" is present
    // for columns without dates too.
    json::Value v;
    if (temporal)
        v = json::Object{{"min", temporal->min},
                         {"max", temporal->max},
                         {"span_days", temporal->span_days},
                         {"granularity", temporal->granularity}};
    out.insert_or_assign("temporal", std::move(v));
}

// The writer must be inside an open object where the next member may start. The map is sorted by
// key, so equal counts give equal text.
void write_dtype_counts_entry(json::Writer& w, const std::map<std::string, uint64_t, std::less<>>& counts) {
    w.key("dtype_counts");
    w.begin_object();
    for (const auto& [kind, n] : counts) {
        w.key(kind);
        w.unsigned_integer(n);
    }
    w.end_object();
}

// Takes the profiles by value because their names and samples are moved into the entries. A caller
// that no longer needs its list can move it in and save the copy. The kind stands under "type"
// here, but under "dtype" in column_profile_json.
json::Array column_schema_entries(std::vector<datatable::profile::ColumnProfile> profiles) {
    json::Array out;
    out.reserve(profiles.size());
    for (datatable::profile::ColumnProfile& p : profiles) {
        json::Array samples;
        for (std::string& s : p.samples) samples.emplace_back(std::move(s));
        out.emplace_back(json::Object{{"name", std::move(p.name)},
                                      {"type", datatable::profile::kind_text(p.dtype)},
                                      {"n_total", p.n_total},
                                      {"n_null", p.n_null},
                                      {"n_distinct", p.n_distinct},
                                      {"samples", std::move(samples)}});
    }
    return out;
}

json::Value validation_rule_entry(const DataTable& sheet, const datatable::ValidationRule& rule) {
    // A text that is not set becomes null, while one that is set but empty stays an empty string.
    auto text_or_null = [](const std::optional<std::string>& t) { return t ? json::Value(*t) : json::Value(); };
    json::Value items;
    // The items are looked up for rules of kind "list" only. Another kind, a list that cannot be
    // found and a list without items all leave null, so an empty array does not occur here.
    if (rule.kind == "list")
        if (auto found = datatable::rule_list_items(sheet, rule); found && !found->empty()) {
            json::Array list;
            for (const std::string& item : *found) list.emplace_back(item);
            items = std::move(list);
        }
    json::Object o;
    o["id"] = static_cast<uint64_t>(rule.id);
    // The rule's corners count from zero and are turned into A1 form, so rows 1 to 9 appear as 2
    // to 10.
    o["range"] = range_a1_text(rule.range.row0, rule.range.col0, rule.range.row1, rule.range.col1);
    o["kind"] = rule.kind;
    o["operator"] = text_or_null(rule.operator_);
    o["formula1"] = text_or_null(rule.formula1);
    o["formula2"] = text_or_null(rule.formula2);
    o["allow_blank"] = rule.allow_blank;
    o["hide_dropdown"] = rule.hide_dropdown;
    // A rule without an error style of its own is reported as "stop", so this member is a text and
    // not null.
    o["error_style"] = rule.error_style.value_or("stop");
    o["list_items"] = std::move(items);
    return o;
}

}  // namespace vantorix
