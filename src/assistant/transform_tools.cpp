#include "src/assistant/transform_tools.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "sheetcore/text_space.h"
#include "src/app/app_state.h"
#include "src/assistant/sheet_sql.h"
#include "src/assistant/stat_tools.h"
#include "src/assistant/tool_sheet.h"

namespace vantorix {

namespace {

using R = mcp::BridgeRequest;
using mcp::ReplyResult;

// The spacing of doubles at 1.0.
constexpr double kEpsilon = 2.220446049250313e-16;
// The most buckets a call may ask for: each costs an edge and a label, and
// an assistant's count of 10^12 would otherwise be allocated on the UI
// thread and end the program.
constexpr uint64_t kMaxBuckets = 10'000;

json::Value number_or_null(double v) { return std::isfinite(v) ? json::Value(v) : json::Value(); }

json::Array text_array(const std::vector<std::string>& texts) {
    json::Array out;
    out.reserve(texts.size());
    for (const std::string& t : texts) out.emplace_back(t);
    return out;
}

std::string edge_text(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.4f", v);
    return buf;
}

platform::Result<std::vector<double>> strategy_edges(std::span<const double> values, const mcp::BinStrategy& strategy) {
    std::vector<double> usable;
    for (double v : values)
        if (std::isfinite(v)) usable.push_back(v);
    if (const auto* w = std::get_if<mcp::BinEqualWidth>(&strategy)) {
        if (w->buckets == 0) return platform::Err("EqualWidth needs n >= 1");
        if (w->buckets > kMaxBuckets) return platform::Err("EqualWidth needs n <= " + std::to_string(kMaxBuckets));
        if (usable.empty()) return platform::Err("no finite values to bin");
        const auto [lo, hi] = std::minmax_element(usable.begin(), usable.end());
        const double min = *lo, max = *hi;
        if (max - min < kEpsilon) return std::vector<double>{min, max + kEpsilon};
        // Each edge from the span in one step: i times a rounded width drifts
        // off the edge its label shows (3 x 0.1 is 0.30000000000000004), so
        // a value of 0.3 fell into the bucket labelled [0.2000, 0.3000). The
        // last edge is the maximum itself.
        const double span = max - min;
        const double n = static_cast<double>(w->buckets);
        std::vector<double> edges;
        edges.reserve(w->buckets + 1);
        for (uint64_t i = 0; i < w->buckets; ++i) {
            const double t = static_cast<double>(i);
            // A span past the largest double (-1e308 to 1e308) weighs the ends.
            edges.push_back(std::isfinite(span) ? min + span * t / n : min * (1 - t / n) + max * (t / n));
        }
        edges.push_back(max);
        return edges;
    }
    if (const auto* q = std::get_if<mcp::BinQuantile>(&strategy)) {
        if (q->buckets == 0) return platform::Err("Quantile needs n >= 1");
        if (q->buckets > kMaxBuckets) return platform::Err("Quantile needs n <= " + std::to_string(kMaxBuckets));
        if (usable.empty()) return platform::Err("no finite values to bin");
        std::sort(usable.begin(), usable.end());
        std::vector<double> edges;
        edges.reserve(q->buckets + 1);
        for (uint64_t i = 0; i <= q->buckets; ++i)
            edges.push_back(sorted_quantile(usable, static_cast<double>(i) / static_cast<double>(q->buckets)));
        for (size_t i = 1; i < edges.size(); ++i)
            if (edges[i] < edges[i - 1]) edges[i] = edges[i - 1];
        edges.back() = std::max(usable.back(), edges.back()) + kEpsilon;
        return edges;
    }
    const auto& given = std::get<mcp::BinEdges>(strategy).edges;
    if (given.size() < 2) return platform::Err("Edges needs at least two edges");
    for (size_t i = 0; i + 1 < given.size(); ++i)
        if (given[i] > given[i + 1]) return platform::Err("Edges must be non-decreasing");
    return given;
}

json::Value strategy_json(const mcp::BinStrategy& strategy) {
    json::Object out;
    if (const auto* w = std::get_if<mcp::BinEqualWidth>(&strategy)) {
        out["kind"] = "equal_width";
        out["n"] = w->buckets;
    } else if (const auto* q = std::get_if<mcp::BinQuantile>(&strategy)) {
        out["kind"] = "quantile";
        out["n"] = q->buckets;
    } else {
        json::Array edges;
        for (double e : std::get<mcp::BinEdges>(strategy).edges) edges.push_back(number_or_null(e));
        out["kind"] = "edges";
        out["edges"] = std::move(edges);
    }
    return json::Value(std::move(out));
}

}  // namespace

std::string unique_exact_tab_name(const Workspace& ws, const std::string& wanted) {
    if (!ws.name_in_use(wanted)) return wanted;
    for (uint64_t n = 2;; ++n) {
        std::string candidate = wanted + " (" + std::to_string(n) + ")";
        if (!ws.name_in_use(candidate)) return candidate;
    }
}

platform::Result<json::Object> bin_values(std::span<const double> values, const mcp::BinStrategy& strategy) {
    auto found = strategy_edges(values, strategy);
    if (!found) return platform::Err(found.message());
    const std::vector<double>& edges = *found;
    const size_t k = edges.size() - 1;
    const bool explicit_edges = std::holds_alternative<mcp::BinEdges>(strategy);
    std::vector<uint64_t> counts(k, 0);
    json::Array buckets;
    buckets.reserve(values.size());
    uint64_t missing = 0;
    for (double v : values) {
        if (!std::isfinite(v) || (explicit_edges && (v < edges.front() || v > edges.back()))) {
            buckets.emplace_back(kMissingBucket);
            ++missing;
            continue;
        }
        // The last edge not above the value (a repeated edge: its last copy).
        const auto past = std::upper_bound(edges.begin(), edges.end(), v);
        size_t i = past == edges.begin() ? 0 : static_cast<size_t>(past - edges.begin()) - 1;
        if (i >= k) i = k - 1;
        ++counts[i];
        buckets.emplace_back(static_cast<uint64_t>(i));
    }
    json::Array edge_values, count_values, labels;
    for (double e : edges) edge_values.push_back(number_or_null(e));
    for (uint64_t c : counts) count_values.emplace_back(c);
    for (size_t j = 0; j < k; ++j)
        labels.emplace_back("[" + edge_text(edges[j]) + ", " + edge_text(edges[j + 1]) + (j + 1 < k ? ")" : "]"));
    json::Object out;
    out["edges"] = std::move(edge_values);
    out["bucket"] = std::move(buckets);
    out["counts"] = std::move(count_values);
    out["n_missing"] = missing;
    out["labels"] = std::move(labels);
    return out;
}

ReplyResult run_sheet_tool(VantorApp& app, R::TransformSql& k, ui::Context<VantorApp>& cx) {
    auto result = run_sheet_sql(app, cx.app(), k.sources, k.sql);
    if (!result) return platform::Err(result.message());
    json::Object recipe;
    recipe["tool"] = k.transform;
    recipe["args"] = k.params;
    const uint64_t rows = result->rows.size();
    const uint64_t cols = result->columns.size();
    if (k.dry_run) {
        json::Object out;
        out["dry_run"] = true;
        out["rows"] = rows;
        out["cols"] = cols;
        out["columns"] = text_array(result->columns);
        out["recipe"] = std::move(recipe);
        return json::Value(std::move(out));
    }
    // A blank name would leave a tab without a label that no formula can
    // name: it counts as none asked for, as workspace_create_sheet counts it.
    const bool named = k.new_sheet_name && !sheetcore::trim(*k.new_sheet_name).empty();
    const std::string name = unique_exact_tab_name(app.workspace, named ? *k.new_sheet_name : k.transform + " result");
    json::Array columns = text_array(result->columns);
    app.create_rows_sheet(name, std::move(result->columns), std::move(result->rows), cx);
    cx.notify();
    json::Object out;
    out["name"] = name;
    out["rows"] = rows;
    out["cols"] = cols;
    out["columns"] = std::move(columns);
    out["recipe"] = std::move(recipe);
    return json::Value(std::move(out));
}

ReplyResult run_sheet_tool(VantorApp& app, R::TransformBin& k, ui::Context<VantorApp>& cx) {
    auto sheet = read_tool_sheet_columns(app, cx.app(), k.sheet);
    if (!sheet) return platform::Err(sheet.message());
    auto values = tool_column_values(*sheet, k.column);
    if (!values) return platform::Err(values.message());
    auto binned = bin_values(*values, k.strategy);
    if (!binned) return platform::Err(binned.message());
    json::Object out = std::move(*binned);
    out["sheet"] = sheet->sheet;
    out["column"] = k.column;
    json::Object args;
    args["sheet"] = sheet->sheet;
    args["column"] = k.column;
    args["strategy"] = strategy_json(k.strategy);
    json::Object recipe;
    recipe["tool"] = "transform_bin";
    recipe["args"] = std::move(args);
    out["recipe"] = std::move(recipe);
    return json::Value(std::move(out));
}

}  // namespace vantorix
