/*
 * Swaps header names for column ranges in three stages: collect the sheet's unambiguous first-row
 * texts, parse the plot text into a TOML tree, then walk the tree and edit matching strings in
 * place. The walk treats its tables as optional, so one that is absent or of another type is
 * passed over without an error. The sheet is only read, and the caller gets either the tree
 * written out again or a copy of the input.
 */
#include "src/assistant/plot_header_names.h"

#include <sstream>
#include <unordered_map>

#include "datatable/model/cell_texts.h"
#include "src/app/app_state.h"

namespace vantorix {

namespace mcp_plot_resolve {

namespace {

constexpr std::string_view kReferenceKeys[] = {
    "x",     "y",     "fill",  "stroke",   "color", "text_color", "size",     "shape",      "alpha", "linetype",
    "label", "weight", "group", "lon",     "lng",   "longitude",  "lat",      "latitude",   "feature_id", "value",
};

// Accepts a raw lookup result: null for an absent key, or a number or array, is left alone. A
// replacement is not looked up again, so with A1 "Price" and B1 "A:A", "Price" becomes "A:A" and
// stays so.
void replace(toml::node* node, const PlotReferenceMap& refs) {
    if (!node) return;
    toml::value<std::string>* text = node->as_string();
    if (!text) return;
    if (auto it = refs.find(text->get()); it != refs.end()) *text = it->second;
}

}  // namespace

void resolve_aes_table(toml::table& table, const PlotReferenceMap& refs) {
    for (auto&& [key, value] : table) replace(&value, refs);
}

void resolve_reference_keys(toml::table& table, const PlotReferenceMap& refs) {
    for (std::string_view key : kReferenceKeys) replace(table.get(key), refs);
}

void resolve(toml::table& table, const PlotReferenceMap& refs) {
    // Indexing a TOML table gives a view and inserts nothing, unlike std::map, so probing for
    // "aes" does not add an empty table to the output.
    if (toml::table* aes = table["aes"].as_table()) resolve_aes_table(*aes, refs);
    if (toml::table* plot = table["plot"].as_table()) resolve_reference_keys(*plot, refs);
    if (toml::array* layers = table["layer"].as_array())
        for (toml::node& element : *layers) {
            toml::table* layer = element.as_table();
            if (!layer) continue;
            if (toml::table* aes = (*layer)["aes"].as_table()) resolve_aes_table(*aes, refs);
            resolve_reference_keys(*layer, refs);
            if (toml::table* tooltip = (*layer)["tooltip"].as_table()) resolve_reference_keys(*tooltip, refs);
            if (toml::table* hover = (*layer)["hover"].as_table()) resolve_reference_keys(*hover, refs);
        }
    // A subplot has the shape of a root document, so the same function handles it, nested subplots
    // included.
    if (toml::array* subplots = table["subplot"].as_array())
        for (toml::node& element : *subplots)
            if (toml::table* sub = element.as_table()) resolve(*sub, refs);
}

}  // namespace mcp_plot_resolve

PlotReferenceMap plot_header_map(const DataTable& sheet) {
    const uint64_t cols = sheet.col_count();
    std::vector<std::string> names(cols);
    std::unordered_map<std::string, uint64_t> bearers;
    const datatable::CellTextMap& texts = *sheet.content.cell_texts;
    const datatable::Dataset* ds = sheet.data.dataset.get();
    for (uint64_t c = 0; c < cols; ++c) {
        // The first row as the sheet shows it: a typed text, else a loaded
        // sheet's header (its data set's row 0).
        auto it = texts.find(datatable::Cell{0, c});
        // Any typed entry wins, even one that trims to nothing: that column then has no name and
        // does not fall back to the data set's header.
        if (it != texts.end()) names[c] = std::string(trim_unicode(it->second));
        else if (ds) names[c] = std::string(trim_unicode(datatable::dataset_cell_text(ds, 0, c)));
        if (!names[c].empty()) ++bearers[names[c]];
    }
    // Ranges are built only after the count above is complete. Headers "Price", "Qty", "Price"
    // give just "Qty" -> "B:B", since "Price" could mean A or C.
    PlotReferenceMap out;
    for (uint64_t c = 0; c < cols; ++c)
        if (!names[c].empty() && bearers[names[c]] == 1) {
            const std::string letters = datatable::column_label(c);
            out.emplace(names[c], letters + ":" + letters);
        }
    return out;
}

std::string resolve_plot_header_names(const DataTable& sheet, std::string_view toml_text) {
    const PlotReferenceMap refs = plot_header_map(sheet);
    // Skips the parse and rewrite, which would lose the text's comments and layout.
    if (refs.empty()) return std::string(toml_text);
    std::string_view body = toml_text;
    if (body.starts_with("\xEF\xBB\xBF")) body.remove_prefix(3);
    try {
        toml::table root = toml::parse(body);
        mcp_plot_resolve::resolve(root, refs);
        std::ostringstream out;
        out << root;
        if (!out) return std::string(toml_text);
        return out.str();
    } catch (const std::exception&) {
        return std::string(toml_text);
    }
}

}  // namespace vantorix
