// The formula reference for assistants: a fixed Markdown document on the
// spreadsheet's special formula families (solver, sequences, LAMBDA
// helpers, sampling, survival, epidemiology, Bayesian updating,
// probability, text and regex), served whole as a resource and one
// section at a time by the edit_lookup_formula tool. It is written by
// hand, not generated from the formula engine's function catalogue.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace mcp {

// Begins with an empty line, ends with a line feed; 13 "## " sections and
// 57 "### " entry headings, which the lookup matches on.
extern const std::string_view FORMULA_REFERENCE;

namespace formula_docs {

// The first "### " heading whose upper-cased line contains the upper-cased
// query (full Unicode case mapping), with every line after it up to the
// next "### " or "## " heading, trailing white space removed; nothing when
// no heading contains the query. The empty query matches the first heading.
std::optional<std::string> lookup_section(std::string_view query);

}  // namespace formula_docs
}  // namespace mcp
