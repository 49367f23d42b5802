// The assistant's transforms into new sheets and its binning: a SELECT the
// server wrote run over copies of the named sheets in the scratch database
// (`run_sheet_sql`), its result either measured (a dry run) or opened as a
// new Table sheet; and one numeric column cut into buckets, answered with
// the edges, each row's bucket, the counts and the labels, creating nothing.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "mcp/bridge/reply.h"
#include "mcp/bridge/request.h"
#include "platform/json/value.h"
#include "platform/ui/app.h"

namespace vantorix {

class VantorApp;
struct Workspace;

// `wanted` when no tab (open or closed) bears it byte for byte, else the
// first free "wanted (n)" from 2 on.
std::string unique_exact_tab_name(const Workspace& ws, const std::string& wanted);

// The bucket marker of a row without a usable value.
inline constexpr uint64_t kMissingBucket = UINT64_MAX;

// The binning of one column of values (NaN where a cell holds no number):
// the "edges", "bucket", "counts", "n_missing" and "labels" keys of the
// reply, or the strategy's refusal.
platform::Result<json::Object> bin_values(std::span<const double> values, const mcp::BinStrategy& strategy);

mcp::ReplyResult run_sheet_tool(VantorApp& app, mcp::BridgeRequest::TransformSql& k, ui::Context<VantorApp>& cx);
mcp::ReplyResult run_sheet_tool(VantorApp& app, mcp::BridgeRequest::TransformBin& k, ui::Context<VantorApp>& cx);

}  // namespace vantorix
