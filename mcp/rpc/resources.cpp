/*
 * Answers for a fixed set of documentation URIs, both as list entries and as text documents.
 * Listing and reading are tied together by the URI constants and the mark index: a mark's name is
 * appended to a prefix when listed, and cut off again and looked up when read. Nothing is cached
 * here, so each call builds its JSON anew. An application's list reply passes through and gains
 * the built-in entries at its end.
 */
#include "mcp/rpc/resources.h"

#include <string>

#include "mcp/docs/formula_docs.h"
#include "mcp/docs/guides.h"
#include "mcp/docs/mark_info.h"
#include "platform/json/writer.h"

namespace mcp {
namespace {

// Used for listing and for reading alike, so a changed URI stays readable under the name it is
// listed by.
constexpr std::string_view kPlotDsl = "vantorix://docs/plot-dsl";
constexpr std::string_view kFormulas = "vantorix://docs/formulas";
constexpr std::string_view kMarks = "vantorix://docs/marks";
constexpr std::string_view kMarkPrefix = "vantorix://docs/marks/";

}  // namespace

json::Value resource_entry(std::string uri, std::string name, std::string description, std::string mime) {
    json::Object e;
    e["uri"] = std::move(uri);
    e["name"] = std::move(name);
    e["description"] = std::move(description);
    e["mimeType"] = std::move(mime);
    return e;
}

json::Value resource_contents(std::string_view uri, std::string_view mime, std::string text) {
    json::Object item;
    item["uri"] = std::string(uri);
    item["mimeType"] = std::string(mime);
    item["text"] = std::move(text);
    return json::Object{{"contents", json::Array{json::Value(std::move(item))}}};
}

json::Array builtin_resources() {
    json::Array out;
    out.push_back(resource_entry(std::string(kPlotDsl), "Plot DSL reference",
                                 "Compact TOML reference for the plotting DSL \u2014 canvas, marks, faceting, multi-Y. "
                                 "Same text as the `plot_help` tool.",
                                 "text/markdown"));
    out.push_back(resource_entry(std::string(kFormulas), "Formula reference",
                                 "Full Zorbel formula reference (SOLVE, SAMPLE.*, SEQ.*, PROB.*, text/regex). Same "
                                 "source the `lookup_formula` tool slices.",
                                 "text/markdown"));
    out.push_back(resource_entry(std::string(kMarks), "Plot marks index",
                                 "JSON index of every plot mark (key + one-line summary).", "application/json"));
    // Held in a local because `marks` points into it during the whole loop.
    const json::Value index = mark_info::mark_index();
    if (const json::Value* marks = index.find("marks"); marks && marks->is_array())
        for (const json::Value& m : marks->as_array()) {
            const json::Value* key = m.find("mark");
            // An index item without a text "mark" gets no entry, as no URI could be formed for it.
            if (!key || !key->is_string()) continue;
            out.push_back(resource_entry(std::string(kMarkPrefix) + key->as_string(), "Mark: " + key->as_string(),
                                         "Plot mark documentation.", "application/json"));
        }
    return out;
}

std::optional<json::Value> read_builtin_resource(std::string_view uri) {
    if (uri == kPlotDsl) return resource_contents(uri, "text/markdown", std::string(PLOT_DSL_REFERENCE));
    if (uri == kFormulas) return resource_contents(uri, "text/markdown", std::string(FORMULA_REFERENCE));
    if (uri == kMarks) return resource_contents(uri, "application/json", json::to_pretty_string(mark_info::mark_index(), 2));
    // The strict comparison leaves out the bare prefix: with nothing after the last slash there is
    // no mark name to look up. For a longer URI the rest is the name, unchanged.
    if (uri.size() > kMarkPrefix.size() && uri.substr(0, kMarkPrefix.size()) == kMarkPrefix) {
        auto entry = mark_info::find_mark(uri.substr(kMarkPrefix.size()));
        if (!entry) return std::nullopt;
        return resource_contents(uri, "application/json", json::to_pretty_string(*entry, 2));
    }
    return std::nullopt;
}

json::Value with_builtin_resources(json::Value reply) {
    // The temporary array lives until the loop ends, so its entries can be moved out. They are
    // appended without looking for equal URIs already in the list.
    if (json::Value* list = reply.find("resources"); list && list->is_array())
        for (json::Value& e : builtin_resources()) list->as_array().push_back(std::move(e));
    return reply;
}

}  // namespace mcp
