/*
 * Turns the arguments of a transform call into one SELECT, the list of sheets it reads and a JSON
 * record of its parameters. plan_transform_sql finds the tool in kTransforms, runs its builder and
 * then adds the options common to all transforms. A builder does not stop at a bad argument: it
 * records the failure on the ArgReader and goes on with empty text. The SQL is therefore
 * meaningful only if the reader holds no failure afterwards, which the caller has to check.
 */
#include "mcp/dispatch/transform_sql.h"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "platform/core/ascii.h"

namespace mcp::dispatch {
namespace {

using R = BridgeRequest;

// Entries must be lower case, since the scan lowers each word before comparing. The array size
// must equal the number of words: a spare slot would be an empty view, which equals the empty word
// that end_word tests between separators, and nearly every fragment would be refused.
constexpr std::array<std::string_view, 32> kRefusedWords = {
    "set",      "drop",     "copy",         "load",          "alter",     "merge",          "grant",
    "reset",    "begin",    "attach",       "detach",        "create",    "pragma",         "vacuum",
    "delete",   "insert",   "update",       "revoke",        "commit",    "install",        "execute",
    "prepare",  "truncate", "rollback",     "read_csv",      "savepoint", "read_json",      "read_blob",
    "deallocate", "read_parquet", "read_csv_auto", "read_json_auto",
};

std::string joined(const std::vector<std::string>& parts, std::string_view sep) {
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i) out += sep;
        out += parts[i];
    }
    return out;
}

// Quotes each name separately, so that the commas added later by `joined` stay outside the quotes.
std::vector<std::string> identifiers(const std::vector<std::string>& names) {
    std::vector<std::string> out;
    out.reserve(names.size());
    for (const std::string& n : names) out.push_back(sql_identifier(n));
    return out;
}

json::Value string_array(const std::vector<std::string>& names) {
    json::Array out;
    for (const std::string& n : names) out.emplace_back(n);
    return out;
}

// The argument as given, or null.
json::Value copy_or_null(const ArgReader& a, std::string_view key) {
    // Copies the raw value, so a parameter of an unexpected type is still recorded as the caller
    // sent it.
    const json::Value* v = a.get(key);
    return v ? *v : json::Value();
}

// The fragment, or the empty text after recording its refusal.
std::string checked_fragment(ArgReader& a, std::string fragment) {
    // A refusal is only recorded on the reader. The fragment comes back as it was given, and the
    // builder carries on with it.
    if (auto refused = check_transform_expression(fragment)) a.fail(std::move(*refused));
    return fragment;
}

// The column that numbers a deduplicated sheet's rows in sheet order; no
// result shows it.
constexpr std::string_view kRowOrder = "\"__vx_row_order\"";

// What a builder hands to plan_transform_sql: `sources` holds the unquoted sheet names, `sql` the
// quoted ones, and `params` the arguments as they are to be reported.
struct Built {
    std::vector<std::string> sources;
    std::string sql;
    json::Object params;
};

Built transform_join(ArgReader& a) {
    Built b;
    const std::string left = a.required_text("left");
    const std::string right = a.required_text("right");
    // Lowered before the comparison, so `LEFT` is accepted, and `params` records the lowered form.
    const std::string kind = platform::ascii_lowercase(a.text("kind").value_or("inner"));
    std::string words;
    if (kind == "inner") words = "INNER JOIN";
    else if (kind == "left") words = "LEFT JOIN";
    else if (kind == "right") words = "RIGHT JOIN";
    else if (kind == "full" || kind == "outer") words = "FULL OUTER JOIN";
    else a.fail("Unknown join kind: " + kind);
    std::string predicate;
    // `condition` wins when both are given, although both are copied into `params`. A full
    // predicate has to name the two sheets by the aliases `l` and `r`, which the statement below
    // defines.
    if (auto condition = a.text("condition")) {
        predicate = checked_fragment(a, std::move(*condition));
    } else if (auto on = a.text("on")) {
        // The column must have the same name on both sides: `id` gives l."id" = r."id".
        const std::string id = sql_identifier(*on);
        predicate = "l." + id + " = r." + id;
    } else {
        a.fail("transform_join needs `on` (column name) or `condition` (full predicate)");
    }
    b.sql = "SELECT l.*, r.* FROM " + sql_identifier(left) + " l " + words + " " + sql_identifier(right) + " r ON " +
            predicate;
    b.sources = {left, right};
    b.params["left"] = left;
    b.params["right"] = right;
    b.params["kind"] = kind;
    b.params["on"] = copy_or_null(a, "on");
    b.params["condition"] = copy_or_null(a, "condition");
    return b;
}

Built transform_union(ArgReader& a) {
    Built b;
    if (const json::Array* sheets = a.required_array("sheets"))
        for (const json::Value& v : *sheets)
            if (v.is_string()) b.sources.push_back(v.as_string());
    // Entries that are not strings were skipped above, so ["A", 3] counts as one sheet and fails.
    // The failed() test leaves the message of a missing array in place.
    if (!a.failed() && b.sources.size() < 2) a.fail("transform_union needs at least 2 sheets");
    std::vector<std::string> parts;
    for (const std::string& s : b.sources) parts.push_back("SELECT * FROM " + sql_identifier(s));
    // UNION ALL keeps duplicate rows and pairs columns by position, not by name.
    b.sql = joined(parts, " UNION ALL ");
    b.params["sheets"] = string_array(b.sources);
    return b;
}

Built transform_derive(ArgReader& a) {
    Built b;
    const std::string name = a.required_text("name");
    const std::string expr = checked_fragment(a, a.required_text("expr"));
    const auto sheet = a.text("sheet");
    if (!sheet) a.fail("transform_derive requires `sheet`");
    const std::string s = sheet.value_or("");
    // The parentheses keep the expression one operand before AS: `a + b` named `total` on sheet
    // `S` gives SELECT *, (a + b) AS "total" FROM "S".
    b.sql = "SELECT *, (" + expr + ") AS " + sql_identifier(name) + " FROM " + sql_identifier(s);
    b.sources = {s};
    b.params["sheet"] = s;
    b.params["name"] = name;
    b.params["expr"] = expr;
    return b;
}

Built transform_fillna(ArgReader& a) {
    Built b;
    const std::string value = a.required_text("value");
    const auto sheet = a.text("sheet");
    if (!sheet) a.fail("transform_fillna requires `sheet`");
    const std::string s = sheet.value_or("");
    const std::vector<std::string> columns = a.text_list("columns");
    const std::string literal = sql_literal(value);
    // A cell of spaces alone counts as empty and is filled; every other
    // cell keeps its text as it is, spaces included (trimming them would
    // change cells the fill was not asked to touch).
    auto filled = [&](const std::string& column) {
        // Read from the inside: a cell of three spaces becomes the empty text, NULLIF turns that
        // into NULL, and COALESCE replaces NULL with the literal. A cell that is NULL already
        // passes through to the same end, while ` x ` does not match the pattern and stays.
        return "COALESCE(NULLIF(regexp_replace(" + column + ", '^ +$', ''), ''), " + literal + ")";
    };
    std::string projection;
    if (!columns.empty()) {
        std::vector<std::string> parts;
        for (const std::string& c : columns) {
            const std::string id = sql_identifier(c);
            parts.push_back(filled(id) + " AS " + id);
        }
        // REPLACE swaps the listed columns in place, so the other columns and the column order are
        // kept.
        projection = "* REPLACE (" + joined(parts, ", ") + ")";
    } else {
        // Every column at once, each keeping its name.
        projection = filled("COLUMNS(*)");
    }
    b.sql = "SELECT " + projection + " FROM " + sql_identifier(s);
    b.sources = {s};
    b.params["sheet"] = s;
    b.params["columns"] = string_array(columns);
    b.params["value"] = value;
    return b;
}

Built transform_dedupe(ArgReader& a) {
    Built b;
    const auto sheet = a.text("sheet");
    if (!sheet) a.fail("transform_dedupe requires `sheet`");
    const std::string s = sheet.value_or("");
    const std::vector<std::string> keys = a.text_list("keys");
    // The rows numbered as the sheet holds them: DuckDB's DISTINCT and
    // window sort keep no order of their own, so without the number the
    // kept row of a key is any of its rows, and the result comes shuffled.
    // Each group keeps its first row, and the rows stay in sheet order.
    const std::string numbered = "(SELECT *, ROW_NUMBER() OVER () AS " + std::string(kRowOrder) + " FROM " +
                                 sql_identifier(s) + ")";
    const std::string order = std::string(kRowOrder);
    if (keys.empty()) {
        // The inner SELECT removes the row number before grouping, because otherwise each row
        // would be a group of its own. GROUP BY ALL then groups by every sheet column, and MIN
        // brings back the number of the first row. Rows A, B, A numbered 1, 2, 3 give A with 1 and
        // B with 2, sorted in that order.
        b.sql = "SELECT * EXCLUDE (" + order + ") FROM (SELECT * EXCLUDE (" + order + "), MIN(" + order + ") AS " +
                order + " FROM " + numbered + " GROUP BY ALL) ORDER BY " + order;
    } else {
        // QUALIFY filters on the window number: in each key group the row with the lowest sheet
        // number gets 1 and is kept. Keys x, y, x in rows 1, 2, 3 leave rows 1 and 2.
        b.sql = "SELECT * EXCLUDE (" + order + ") FROM " + numbered + " QUALIFY ROW_NUMBER() OVER (PARTITION BY " +
                joined(identifiers(keys), ", ") + " ORDER BY " + order + ") = 1 ORDER BY " + order;
    }
    b.sources = {s};
    b.params["sheet"] = s;
    b.params["keys"] = string_array(keys);
    return b;
}

Built transform_select(ArgReader& a) {
    Built b;
    const json::Array* columns = a.required_array("columns");
    const auto sheet = a.text("sheet");
    if (!sheet) a.fail("transform_select requires `sheet`");
    const std::string s = sheet.value_or("");
    std::vector<std::string> items;
    if (columns) {
        for (const json::Value& item : *columns) {
            // An entry is either a plain name or an object: {"column": "a", "as": "b"} gives "a"
            // AS "b". Other entries, and objects without a string `column`, are passed over.
            if (item.is_string()) {
                items.push_back(sql_identifier(item.as_string()));
            } else if (item.is_object()) {
                const json::Value* column = item.find("column");
                if (!column || !column->is_string()) continue;
                std::string text = sql_identifier(column->as_string());
                if (const json::Value* as = item.find("as"); as && as->is_string())
                    text += " AS " + sql_identifier(as->as_string());
                items.push_back(std::move(text));
            }
        }
        // Reached only when the array was there, so an array with no usable entry gets this
        // message and a missing one keeps its own.
        if (items.empty()) a.fail("transform_select needs at least one column");
    }
    b.sql = "SELECT " + joined(items, ", ") + " FROM " + sql_identifier(s);
    b.sources = {s};
    b.params["sheet"] = s;
    b.params["columns"] = columns ? json::Value(*columns) : json::Value(json::Array{});
    return b;
}

Built transform_filter(ArgReader& a) {
    Built b;
    const std::string predicate = checked_fragment(a, a.required_text("predicate"));
    const auto sheet = a.text("sheet");
    // An empty name is refused here as well as a missing one.
    if (!sheet || sheet->empty()) a.fail("transform_filter: please specify `sheet` (active sheet name).");
    const std::string s = sheet.value_or("");
    b.sql = "SELECT * FROM " + sql_identifier(s) + " WHERE " + predicate;
    b.sources = {s};
    b.params["sheet"] = s;
    b.params["predicate"] = predicate;
    return b;
}

using Builder = Built (*)(ArgReader&);
struct TransformTool {
    std::string_view name;
    Builder build;
};
// Both is_sql_transform and plan_transform_sql read this table, so a new transform needs its
// builder and one row here.
constexpr TransformTool kTransforms[] = {
    {"transform_join", transform_join},       {"transform_union", transform_union},
    {"transform_derive", transform_derive},   {"transform_fillna", transform_fillna},
    {"transform_dedupe", transform_dedupe},   {"transform_select", transform_select},
    {"transform_filter", transform_filter},
};

// Digits and the underscore belong to a word, so `read_csv` is compared whole. Bytes of 0x80 and
// above end a word.
bool word_byte(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

}  // namespace

// The column a"b becomes "a""b", so a quote in a name cannot end the identifier.
std::string sql_identifier(std::string_view name) {
    std::string out = "\"";
    for (char c : name) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

// The text it's becomes 'it''s', which SQL reads back as the same text.
std::string sql_literal(std::string_view text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\'') out += '\'';
        out += c;
    }
    return out + "'";
}

bool is_refused_sql_word(std::string_view lowered) {
    return std::find(kRefusedWords.begin(), kRefusedWords.end(), lowered) != kRefusedWords.end();
}

// Walks the fragment byte by byte in one of five modes. Words and semicolons count only in Normal
// mode, so `name = 'a;drop'` is accepted while `Drop x` fails at the space after its first word.
std::optional<std::string> check_transform_expression(std::string_view fragment) {
    enum class Mode { Normal, Single, Double, Line, Block };
    Mode mode = Mode::Normal;
    std::string word;
    // Tests the collected word and starts a new one. Whole words are compared, so `offset` does
    // not match `set`. An empty word, as between two spaces, is in no entry and passes.
    auto end_word = [&]() -> std::optional<std::string> {
        if (is_refused_sql_word(word)) return "SQL keyword `" + word + "` is not allowed in transform expressions";
        word.clear();
        return std::nullopt;
    };
    const size_t n = fragment.size();
    for (size_t i = 0; i < n; ++i) {
        const unsigned char c = static_cast<unsigned char>(fragment[i]);
        // Zero stands in after the last byte, so the two-character tests below never read past the
        // end.
        const unsigned char next = i + 1 < n ? static_cast<unsigned char>(fragment[i + 1]) : 0;
        switch (mode) {
            case Mode::Normal:
                if (c == '\'') {
                    mode = Mode::Single;
                } else if (c == '"') {
                    mode = Mode::Double;
                } else if (c == '-' && next == '-') {
                    mode = Mode::Line;
                    ++i;
                } else if (c == '/' && next == '*') {
                    mode = Mode::Block;
                    ++i;
                } else if (c == ';') {
                    return std::string("Semicolons are not allowed in transform expressions (multi-statement)");
                } else if (word_byte(c)) {
                    word += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
                } else if (auto refused = end_word()) {
                    return refused;
                }
                break;
            case Mode::Single:
            case Mode::Double: {
                const unsigned char quote = mode == Mode::Single ? '\'' : '"';
                if (c == quote) {
                    // A doubled quote is a quote inside the text, so both bytes are consumed and
                    // the mode stays.
                    if (next == quote) ++i;
                    else mode = Mode::Normal;
                }
                break;
            }
            case Mode::Line:
                if (c == '\n') mode = Mode::Normal;
                break;
            case Mode::Block:
                if (c == '*' && next == '/') {
                    mode = Mode::Normal;
                    ++i;
                }
                break;
        }
    }
    // The last word has no separator after it to trigger the test; without this call a fragment
    // ending in `drop` would pass.
    return end_word();
}

bool is_sql_transform(std::string_view tool) {
    return std::any_of(std::begin(kTransforms), std::end(kTransforms),
                       [&](const TransformTool& t) { return t.name == tool; });
}

BridgeRequest::Kind plan_transform_sql(std::string_view tool, ArgReader& a) {
    R::TransformSql k;
    // A name that is not in the table leaves sources, SQL and params at their defaults and records
    // no failure, so callers test is_sql_transform first.
    for (const TransformTool& t : kTransforms) {
        if (t.name != tool) continue;
        Built b = t.build(a);
        k.sources = std::move(b.sources);
        k.sql = std::move(b.sql);
        k.params = json::Value(std::move(b.params));
        break;
    }
    k.new_sheet_name = a.text("new_sheet_name");
    k.dry_run = a.flag("dry_run").value_or(false);
    k.transform = std::string(tool);
    return k;
}

}  // namespace mcp::dispatch
