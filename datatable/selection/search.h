// Find and replace in a sheet: the rule by which one cell text matches a
// query, the replacement of the first match in a text, and the statement a
// Data View search runs in its own DuckDB database. The scans themselves
// (DataTable::find_all over the shown cells, DataTable::start_search in the
// background) fill the member group `search`.
#pragma once

#include "datatable/dataset/dataset.h"
#include "platform/core/result.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

namespace functions {
class Pattern;
}

namespace datatable {

// At most this many hits are kept; one more found marks the search cut.
inline constexpr uint64_t kMaxSearchHits = 1000;

// The find bar's options. With use_pattern the other two are ignored and
// the pattern (compiled by the caller from the query) decides; without a
// pattern (the query is no valid expression) nothing matches.
struct FindOptions {
    bool match_case = false;
    bool whole_cell = false;
    bool use_pattern = false;
    const functions::Pattern* pattern = nullptr;
};

// Whether a cell text matches. `query` is lower-cased already unless
// match_case (the scan folds it once). An empty text never matches.
bool cell_text_matches(std::string_view text, std::string_view query, const FindOptions& options);

// The text with its first match replaced: the whole text with whole_cell;
// the first match of the pattern, where "$1", "${name}" and "$$" stand for
// groups and a dollar sign; else the first occurrence of the query, compared
// by Unicode lower case unless match_case, on character boundaries. Without
// a match (or a pattern) the text comes back unchanged.
std::string replace_in_cell_text(std::string_view text, std::string_view query, std::string_view replacement,
                                 const FindOptions& options);

// The bytes replace_in_cell_text replaces without a pattern: the whole text
// with whole_cell, else the first occurrence of the query; none without
// one (or with a pattern, whose replacement is the pattern's own).
std::optional<std::pair<size_t, size_t>> first_match_in_cell_text(std::string_view text, std::string_view query,
                                                                   const FindOptions& options);

// As replace_in_cell_text for an input text; a formula comes back unchanged.
std::string replace_in_cell_input(std::string_view input, std::string_view query, std::string_view replacement,
                                  const FindOptions& options);

// The generation of the newest Data View search of a sheet and of the one
// whose statement is running, shared with the background tasks: a newer
// search interrupts the statement it supersedes, and a superseded one that
// has not started yet does not start.
struct SqlSearchControl {
    std::mutex mutex;
    uint64_t newest = 0;
    uint64_t running = 0;
    std::shared_ptr<LazySource> running_source;

    // Records `generation` as the newest and interrupts an older statement
    // still running.
    void supersede(uint64_t generation);
};

// The SQL function a Data View search folds case with: the sheet's own
// Unicode lower case (duck_exec::kSheetLowerFunction), so that a text
// matches in a Data View exactly when it matches in memory. DuckDB's LOWER
// maps characters one to one ("İ" to "i", every "Σ" to "σ") and would miss
// such texts. Every session knows it from its opening.
inline constexpr const char* kSearchFoldFunction = duck_exec::kSheetLowerFunction;

// The statement of a Data View search: the rows with any column, cast to
// text, matching, numbered as the view shows them (under its row filter and
// its sort, ties in the source's own order), at most kMaxSearchHits + 1 of
// them, lowest number first. The query reaches the statement only inside
// quoted literals; the LIKE patterns match it literally. Without match_case
// it calls kSearchFoldFunction. The columns in `hidden` (hidden in the
// grid) are not searched: a row matching only there shows no match.
std::string search_statement(std::string_view query, bool match_case, bool whole_cell, bool use_pattern,
                             const LazySource& source, const std::unordered_set<uint64_t>& hidden = {});

// Runs the search statement under the source's connection lock and reads
// the row numbers; an empty query or a source without columns gives none.
// With a control, the statement runs as `generation` and does not start
// once a newer search exists. Fails with "search: " and DuckDB's message (a
// bad pattern, an interrupted statement) or "search: superseded". With
// every column hidden nothing matches.
platform::Result<std::vector<uint64_t>> build_search_query(std::string_view query, bool match_case,
                                                           bool whole_cell, bool use_pattern,
                                                           const std::shared_ptr<LazySource>& source,
                                                           SqlSearchControl* control = nullptr,
                                                           uint64_t generation = 0,
                                                           const std::unordered_set<uint64_t>& hidden = {});

}  // namespace datatable
