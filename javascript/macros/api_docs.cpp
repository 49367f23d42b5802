/*
 * Keeps the macro editor's help in constant tables, each built inside its accessor on the first
 * call and handed out by reference from then on. Completion walks them from top to bottom, so the
 * order of rows is the order of the offered items. The method table also steers behaviour: a row's
 * name is the lookup key, and the position and flags of its parameters decide what is offered
 * inside a call. The tables are const, so references and pointers into them stay valid until the
 * program's statics are destroyed.
 */
#include "javascript/macros/api_docs.h"

namespace javascript::macros {

namespace {

// Shared first parameter of the five methods that take a sheet. The two flags are positional:
// `true` is sheet_name, `false` is sql.
constexpr ApiParamDoc kSheet{"sheet", "string", "Sheet name.", true, false};

}  // namespace

// Parameters must stand in call order, because argument completion indexes them by the commas
// before the cursor: in `vantor.set("S", ` one comma picks `ref`. The signature is separate text
// that nothing checks against the parameters, so change both together.
const std::vector<ApiMethodDoc>& api_docs() {
    // Rows hold string_views, which stay valid because they point at literals; a view of a
    // temporary string would dangle. Flags left out are false, and only the `query` parameter of
    // runSql sets sql.
    static const std::vector<ApiMethodDoc> docs = {
        {"get", "get(sheet: string, ref: string): any", "Get the value of a single cell. Returns the cell value or null if empty.",
         {kSheet, {"ref", "string", "Cell reference, e.g. 'A1' or 'B3'."}}, "any | null"},
        {"set", "set(sheet: string, ref: string, value: any): void", "Set the value of a single cell.",
         {kSheet, {"ref", "string", "Cell reference, e.g. 'A1' or 'B3'."}, {"value", "any", "New cell value."}}, "void"},
        {"getRange", "getRange(sheet: string, range: string): any[][]",
         "Get a rectangular range of cells as a 2-D array (rows \u00d7 columns).",
         {kSheet, {"range", "string", "Range reference, e.g. 'A1:C5'."}}, "any[][]"},
        {"setRange", "setRange(sheet: string, ref: string, values: any[][]): void",
         "Write a 2-D array of values starting at the given top-left cell.",
         {kSheet, {"ref", "string", "Top-left cell reference, e.g. 'A1'."}, {"values", "any[][]", "Row-major 2-D array of values."}},
         "void"},
        {"cell", "cell(row: number, col: number): string",
         "Convert a 0-based (row, col) pair to a cell reference string like 'A1'.",
         {{"row", "number", "Zero-based row index."}, {"col", "number", "Zero-based column index."}}, "string"},
        {"runSql", "runSql(query: string): string", "Run a SQL query and return results as a JSON string.",
         {{"query", "string", "SQL query.", false, true}}, "string"},
        {"activeSheet", "activeSheet(): string", "Return the name of the currently active sheet.", {}, "string"},
        {"sheets", "sheets(): string[]", "Return the names of all open sheets.", {}, "string[]"},
        {"selection", "selection(): [string, number, number] | null",
         "Return the active selection as [sheet, row, col] (0-based), or null if nothing is selected.", {},
         "[string, number, number] | null"},
        {"setSelection", "setSelection(sheet: string, row: number, col: number): void", "Move the active selection to a cell.",
         {kSheet, {"row", "number", "Zero-based row index."}, {"col", "number", "Zero-based column index."}}, "void"},
        {"message", "message(text: string): void", "Show a message to the user.", {{"text", "string", "Message text."}}, "void"},
        {"progress", "progress(value: number): void",
         "Report macro progress (0\u2013100 as a percent, or 0.0\u20131.0 as a fraction; either is accepted).",
         {{"value", "number", "Progress as a percent (0\u2013100) or fraction (0.0\u20131.0)."}}, "void"},
    };
    return docs;
}

// Linear search by exact, case-sensitive name: `getRange` is found, `getrange` is not. The pointer
// leads into the static table, so the caller must not delete it. An unknown or empty name gives
// null.
const ApiMethodDoc* api_method(std::string_view name) {
    for (const ApiMethodDoc& d : api_docs())
        if (d.name == name) return &d;
    return nullptr;
}

// Each name is both matched against the typed word and inserted as it stands. A name that also has
// a row in js_builtin_signatures, such as `parseInt`, yields an item from each table.
const std::vector<NamedDoc>& js_builtins() {
    static const std::vector<NamedDoc> list = {
        {"Math", "Math object (Math.abs, Math.sqrt, Math.floor, \u2026)"},
        {"JSON", "JSON encoding/decoding (JSON.parse, JSON.stringify)"},
        {"Date", "Date and time"},
        {"Array", "Array constructor and static methods"},
        {"Object", "Object constructor and static methods"},
        {"String", "String constructor"},
        {"Number", "Number constructor (Number.isNaN, Number.parseInt, \u2026)"},
        {"Boolean", "Boolean constructor"},
        {"RegExp", "Regular expression constructor"},
        {"Promise", "Promise constructor"},
        {"console", "Logging (console.log, console.error, \u2026)"},
        {"parseInt", "Parse integer from string"},
        {"parseFloat", "Parse float from string"},
        {"isNaN", "Check if value is NaN"},
        {"isFinite", "Check if value is finite"},
        {"encodeURIComponent", "Encode URI component"},
        {"decodeURIComponent", "Decode URI component"},
    };
    return list;
}

// Dotted names are matched from their first character, so `Mat` offers `Math.abs` and the edit
// inserts the whole dotted name.
const std::vector<SignatureDoc>& js_builtin_signatures() {
    static const std::vector<SignatureDoc> list = {
        {"parseInt", "parseInt(string, radix?)", "Parse string as integer."},
        {"parseFloat", "parseFloat(string)", "Parse string as float."},
        {"isNaN", "isNaN(value)", "Returns true if value is NaN."},
        {"isFinite", "isFinite(value)", "Returns true if value is finite."},
        {"typeof", "typeof value", "Returns type of value as string."},
        {"instanceof", "value instanceof Type", "Check instance type."},
        {"Array.isArray", "Array.isArray(value)", "Returns true if value is an array."},
        {"Array.from", "Array.from(iterable)", "Create array from iterable."},
        {"Object.keys", "Object.keys(obj)", "Return array of own property names."},
        {"Object.values", "Object.values(obj)", "Return array of own property values."},
        {"Object.entries", "Object.entries(obj)", "Return array of [key, value] pairs."},
        {"Object.assign", "Object.assign(target, ...sources)", "Copy properties to target."},
        {"Math.abs", "Math.abs(x)", "Absolute value."},
        {"Math.floor", "Math.floor(x)", "Floor of x."},
        {"Math.ceil", "Math.ceil(x)", "Ceiling of x."},
        {"Math.round", "Math.round(x)", "Round x."},
        {"Math.max", "Math.max(...values)", "Maximum of values."},
        {"Math.min", "Math.min(...values)", "Minimum of values."},
        {"Math.sqrt", "Math.sqrt(x)", "Square root."},
        {"Math.pow", "Math.pow(x, y)", "x to the power y."},
        {"JSON.parse", "JSON.parse(text)", "Parse JSON string."},
        {"JSON.stringify", "JSON.stringify(value, replacer?, space?)", "Serialize to JSON."},
        {"console.log", "console.log(...args)", "Log to output."},
    };
    return list;
}

// Entries are inserted verbatim, including inner spaces and an opening parenthesis: `gr` offers
// `GROUP BY` and `cou` offers `COUNT(`. Matching ignores ASCII case, but the inserted text stays
// upper case.
const std::vector<std::string_view>& sql_keywords() {
    static const std::vector<std::string_view> list = {
        "SELECT", "FROM",   "WHERE",     "GROUP BY",   "ORDER BY",   "HAVING",      "LIMIT",       "OFFSET",
        "DISTINCT", "JOIN", "LEFT JOIN", "INNER JOIN", "AS",         "ON",          "AND",         "OR",
        "NOT",    "IN",     "IS NULL",   "IS NOT NULL", "LIKE",      "BETWEEN",     "CASE",        "WHEN",
        "THEN",   "ELSE",   "END",       "COUNT(",     "SUM(",       "AVG(",        "MIN(",        "MAX(",
        "COALESCE(", "CAST(", "WITH",    "UNION",      "UNION ALL",  "INSERT INTO", "UPDATE",      "DELETE FROM",
        "SET",    "VALUES", "CREATE TABLE", "CREATE VIEW", "DROP TABLE",
    };
    return list;
}

}  // namespace javascript::macros
