/*
 * Sorts the columns by the kind of their texts, keeps the numeric ones in sheet order plus the
 * first date and first text column, and fills fixed TOML templates from these picks. Names appear
 * in the rationale and title, while data references are built from column letters, so a blank or
 * repeated name does not change what a plot reads. Documents are appended in a fixed order, so the
 * final cut to the limit keeps the earliest.
 */
#include "src/assistant/plot_suggest.h"

#include <optional>

#include <fmt/format.h>

#include "datatable/model/cell_texts.h"
#include "datatable/profile/profile.h"

namespace vantorix {

namespace {

using datatable::profile::ColumnKind;

// The content of a TOML basic string: quote, backslash and control
// characters escaped.
std::string toml_basic(std::string_view text) {
    std::string out;
    // Reading bytes as unsigned keeps UTF-8 bytes of 0x80 and up out of the control test below, so
    // accented letters pass through unchanged.
    for (unsigned char c : text) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\f': out += "\\f"; break;
            case '\r': out += "\\r"; break;
            default:
                if (c < 0x20 || c == 0x7f) out += fmt::format("\\u{:04X}", c);
                else out += static_cast<char>(c);
        }
    }
    return out;
}

ColumnKind column_kind(const TextRows& rows, size_t col) {
    datatable::profile::KindMerge merge;
    const size_t n = std::min<size_t>(rows.size(), kSuggestRowScan);
    for (size_t r = 0; r < n; ++r) {
        // Keeps the index in bounds on a short row. Skipping instead of stopping lets later,
        // longer rows still decide the kind.
        if (col >= rows[r].size()) continue;
        // A false return from the merge ends the scan early, before the row cap.
        if (!merge.add(datatable::profile::infer_text_kind(rows[r][col]))) break;
    }
    return merge.kind();
}

struct Column {
    std::string name;
    std::string letters;
};

json::Value suggestion(std::string rationale, std::string toml, const std::string& sheet) {
    return json::Object{{"rationale", std::move(rationale)}, {"toml", std::move(toml)}, {"sheet", sheet}};
}

}  // namespace

std::vector<json::Value> tool_plot_suggest(const std::string& sheet, const std::vector<std::string>& column_names,
                                           const TextRows& rows, uint64_t limit) {
    std::vector<Column> numeric;
    // The first match in sheet order is kept; a later date or text column is dropped, as is a
    // column of a kind not tested below.
    std::optional<Column> date, category;
    for (size_t c = 0; c < column_names.size(); ++c) {
        const ColumnKind kind = column_kind(rows, c);
        Column column{column_names[c], datatable::column_label(c)};
        if (kind == ColumnKind::Int || kind == ColumnKind::Float) numeric.push_back(std::move(column));
        else if (kind == ColumnKind::Date && !date) date = std::move(column);
        else if (kind == ColumnKind::String && !category) category = std::move(column);
    }
    std::vector<json::Value> out;
    // Each template plots a numeric column, so dates and categories alone suggest nothing.
    if (numeric.empty()) return out;
    // These references stay valid because `numeric` no longer grows from here on. For columns Day
    // (date), Region (text), Sales and Qty (integers), n1 is Sales with "C" and n2 below is Qty
    // with "D".
    const Column& n1 = numeric[0];
    const std::string& l1 = n1.letters;
    out.push_back(suggestion(
        fmt::format("Histogram of `{}` \u2014 its sole numeric column.", n1.name),
        fmt::format("[canvas]\nwidth = 800\nheight = 500\ntitle = \"Distribution of {}\"\n\n[[layer]]\nmark = "
                    "\"histogram\"\n[layer.aes]\nx = \"{}:{}\"\n",
                    toml_basic(n1.name), l1, l1),
        sheet));
    // The first numeric column goes on x and the second on y, hence the title order "Qty vs
    // Sales".
    if (numeric.size() >= 2) {
        const Column& n2 = numeric[1];
        out.push_back(suggestion(
            fmt::format("Scatter of `{}` against `{}` \u2014 both numeric.", n2.name, n1.name),
            fmt::format("[canvas]\nwidth = 800\nheight = 500\ntitle = \"{} vs {}\"\n\n[[layer]]\nmark = "
                        "\"points\"\n[layer.aes]\nx = \"{}:{}\"\ny = \"{}:{}\"\n",
                        toml_basic(n2.name), toml_basic(n1.name), l1, l1, n2.letters, n2.letters),
            sheet));
    }
    if (date) {
        out.push_back(suggestion(
            fmt::format("Line of `{}` over `{}` \u2014 time series.", n1.name, date->name),
            fmt::format("[canvas]\nwidth = 800\nheight = 500\ntitle = \"{} over {}\"\n\n[[layer]]\nmark = "
                        "\"line\"\n[layer.aes]\nx = \"{}:{}\"\ny = \"{}:{}\"\n",
                        toml_basic(n1.name), toml_basic(date->name), date->letters, date->letters, l1, l1),
            sheet));
    }
    if (category) {
        const std::string& lc = category->letters;
        // The "sum" stat folds the rows that share a category into one bar. `mark` must precede
        // the [layer.stat] and [layer.aes] headers, because in TOML a key belongs to the last
        // header above it.
        out.push_back(suggestion(
            fmt::format("Bar of summed `{}` per `{}`.", n1.name, category->name),
            fmt::format("[canvas]\nwidth = 800\nheight = 500\ntitle = \"{} by {}\"\n\n[[layer]]\nmark = "
                        "\"bars\"\n[layer.stat]\ny = \"sum\"\n[layer.aes]\nx = \"{}:{}\"\ny = \"{}:{}\"\n",
                        toml_basic(n1.name), toml_basic(category->name), lc, lc, l1, l1),
            sheet));
        // No stat here: a boxplot needs the single values of each category to show their spread.
        out.push_back(suggestion(
            fmt::format("Boxplot of `{}` distribution split by `{}`.", n1.name, category->name),
            fmt::format("[canvas]\nwidth = 800\nheight = 500\ntitle = \"{} distribution by {}\"\n\n[[layer]]\n"
                        "mark = \"boxplot\"\n[layer.aes]\nx = \"{}:{}\"\ny = \"{}:{}\"\n",
                        toml_basic(n1.name), toml_basic(category->name), lc, lc, l1, l1),
            sheet));
    }
    // The size test matters, since resize with a larger limit would pad the list with default
    // values. A limit of 0 empties it.
    if (out.size() > limit) out.resize(limit);
    return out;
}

}  // namespace vantorix
