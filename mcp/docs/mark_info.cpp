/*
 * Joins the hand-written mark texts with the plot language's mark table and hands the result out
 * as JSON. The join happens in one function, mark_entry, which both the full catalogue and the
 * search for a single mark go through; the index is in turn cut down from the catalogue. A text
 * whose key has no table row therefore drops out of all three in the same way. Only the list of
 * texts is kept between calls, while the JSON is built anew each time.
 */
#include "mcp/docs/mark_info.h"

#include "plotdsl/model/mark_table.h"

namespace mcp::mark_info {
namespace {

// Each name is copied into a string of its own. An empty list gives an empty array, not null, so
// the four list fields of an entry are arrays in every case.
json::Array texts_of(std::span<const std::string_view> names) {
    json::Array out;
    out.reserve(names.size());
    for (std::string_view n : names) out.emplace_back(std::string(n));
    return out;
}

// Compares the key with every name of a row, not just the first, so a row is also found by its
// other names. The pointer leads into the table itself, which must therefore outlive the call.
const plotdsl::MarkSpec* table_row(std::string_view key) {
    for (const plotdsl::MarkSpec& row : plotdsl::mark_table())
        for (std::string_view n : row.names)
            if (n == key) return &row;
    return nullptr;
}

// Turns "no table row" into a default JSON value, which find_mark recognises by is_null and turns
// back into nothing.
json::Value entry_of(const MarkText& t) {
    auto entry = mark_entry(t.mark, t.display_name, t.category, t.description, t.usage, t.example_toml);
    return entry ? std::move(*entry) : json::Value();
}

}  // namespace

const std::vector<MarkText>& mark_texts() {
    // Built on the first call and kept until the program ends, so callers may hold the reference.
    // The language makes this first initialisation safe when several threads arrive together. The
    // rows are spliced in by the include as elements of the initialiser list.
    static const std::vector<MarkText> texts = {
#include "mcp/docs/mark_catalogue_rows.inc"
    };
    return texts;
}

std::optional<json::Value> mark_entry(std::string_view mark, std::string_view display_name,
                                      std::string_view category, std::string_view description,
                                      std::string_view usage, std::string_view example_toml) {
    // Looked up before anything is built, so a key without a row never yields a half-filled entry.
    const plotdsl::MarkSpec* row = table_row(mark);
    if (!row) return std::nullopt;
    json::Object e;
    // The entry carries the key as given, not the row's first name; the two differ when the key
    // matched one of the row's later names.
    e["mark"] = std::string(mark);
    e["display_name"] = std::string(display_name);
    e["category"] = std::string(category);
    e["description"] = std::string(description);
    e["usage"] = std::string(usage);
    e["aes_required"] = texts_of(row->aes_required);
    e["aes_optional"] = texts_of(row->aes_optional);
    e["params_required"] = texts_of(row->params_required);
    e["params_optional"] = texts_of(row->params_optional);
    e["example_toml"] = std::string(example_toml);
    return json::Value(std::move(e));
}

std::vector<json::Value> mark_catalogue() {
    std::vector<json::Value> out;
    // An upper bound: texts without a table row are skipped, so the result may be shorter.
    out.reserve(mark_texts().size());
    for (const MarkText& t : mark_texts())
        if (auto e = mark_entry(t.mark, t.display_name, t.category, t.description, t.usage, t.example_toml))
            out.push_back(std::move(*e));
    return out;
}

json::Value mark_index() {
    json::Array marks;
    // The loop keeps the temporary catalogue alive until it ends, so the pointers from find stay
    // valid while their values are copied.
    for (const json::Value& entry : mark_catalogue()) {
        json::Object item;
        for (std::string_view key : {"mark", "display_name", "category", "description"}) {
            const json::Value* v = entry.find(key);
            // An absent key is written as null instead of being left out, so each item has the
            // same four keys.
            item[key] = v ? *v : json::Value();
        }
        marks.emplace_back(std::move(item));
    }
    return json::Object{{"marks", std::move(marks)}};
}

std::optional<json::Value> find_mark(std::string_view name) {
    for (const MarkText& t : mark_texts())
        if (t.mark == name) {
            json::Value e = entry_of(t);
            // The text exists but the mark table has no row for it. The search stops here and does
            // not go on to a later text with the same key.
            if (e.is_null()) return std::nullopt;
            return e;
        }
    return std::nullopt;
}

std::vector<std::string> mark_names(const json::Value* marks) {
    std::vector<std::string> out;
    // Expects the array itself, not the object that holds it under "marks"; a null pointer or a
    // value of another type gives an empty list.
    if (!marks || !marks->is_array()) return out;
    for (const json::Value& m : marks->as_array())
        if (const json::Value* key = m.find("mark"); key && key->is_string()) out.push_back(key->as_string());
    return out;
}

}  // namespace mcp::mark_info
