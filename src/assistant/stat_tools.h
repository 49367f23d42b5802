// The assistant's statistics over a sheet's columns: Welch's t-test, least
// squares regression, summary statistics, outliers, Kaplan-Meier curves with
// the log-rank test, and Pearson or Spearman correlation. Each reads the
// sheet once, changes nothing and answers with its result and a "recipe"
// that repeats the call with the sheet and the defaults resolved.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "mcp/bridge/reply.h"
#include "mcp/bridge/request.h"
#include "platform/json/value.h"
#include "platform/ui/app.h"

namespace vantorix {

class VantorApp;

// The statistics block of one column of values, one per row of the sheet
// (NaN where the cell holds no number): {"n", "n_missing", "min", "max",
// "mean", "stddev", "variance", "skewness", "kurtosis", "q01", "q05", "q25",
// "q50", "q75", "q95", "q99", "iqr"}; every statistic null without numbers.
json::Value column_summary_json(std::span<const double> values);

// The quantile at fraction `f` of ascending values by linear interpolation
// between order statistics (R's type 7); NaN for no values.
double sorted_quantile(std::span<const double> sorted, double f);

mcp::ReplyResult run_sheet_tool(VantorApp& app, mcp::BridgeRequest::StatSummary& k, ui::Context<VantorApp>& cx);
mcp::ReplyResult run_sheet_tool(VantorApp& app, mcp::BridgeRequest::StatCorrelate& k, ui::Context<VantorApp>& cx);
mcp::ReplyResult run_sheet_tool(VantorApp& app, mcp::BridgeRequest::StatRegress& k, ui::Context<VantorApp>& cx);
mcp::ReplyResult run_sheet_tool(VantorApp& app, mcp::BridgeRequest::StatTest& k, ui::Context<VantorApp>& cx);
mcp::ReplyResult run_sheet_tool(VantorApp& app, mcp::BridgeRequest::StatOutliers& k, ui::Context<VantorApp>& cx);
mcp::ReplyResult run_sheet_tool(VantorApp& app, mcp::BridgeRequest::StatSurvival& k, ui::Context<VantorApp>& cx);

}  // namespace vantorix
