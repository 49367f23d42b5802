// A sheet's conditional rules as the worksheet's conditional formats, so
// that other programs show them. The form is one-way: the metadata keeps
// every rule, and our reader takes the rules from there. A rule the
// worksheet cannot hold is left out of it with a warning; the save goes on.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/core/result.h"
#include "platform/xlsx/worksheet.h"
#include "projectdef/model/conditional_rule.h"

namespace projectdef {

// The worksheet's form of a rule; none for a rule it has no form for (a
// disabled rule, a colour scale without two or three stops). A Min or Max
// stop where the scale or bar has its own default, and a percent above
// 100, keep that default.
std::optional<xlsx::ConditionalFormat> worksheet_conditional_format(const ConditionalRule& rule);

// Adds the rule over the worksheet rectangle (zero-based, inclusive). The
// failure reads "xlsx conditional format error: " and the writer's text.
platform::Result<void> write_conditional_format(xlsx::Worksheet& ws, const ConditionalRule& rule,
                                                std::uint64_t first_row, std::uint64_t first_col,
                                                std::uint64_t last_row, std::uint64_t last_col);

}  // namespace projectdef
