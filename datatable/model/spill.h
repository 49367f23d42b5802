// The records of multi-cell formula results: the text grid of a text spill,
// the producer record of a value spill, the per-anchor cache entry, and the
// DataTable member group `spill`. The writers and removers themselves are
// members of DataTable (spill.cpp).
#pragma once

#include "datatable/model/cells.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace datatable {

// A grid of texts, row by row; rows may differ in length.
using TextGrid = std::vector<std::vector<std::string>>;

// What produced a value spill. The writer reads the first three fields;
// the sampling and sequence recognizers fill the rest.
struct GridFormula {
    std::string name;    // the producer's kind, e.g. "ARRAY_EXPR", "LINEAR", "SAMPLE.NORMAL"
    std::string source;  // the anchor's formula text
    bool seeded = false;
    std::optional<uint64_t> seed;
    std::string count_text;                // the argument giving the number of values
    std::vector<double> numbers;           // the parameters, resolved
    std::vector<std::string> param_texts;  // the parameter arguments, trimmed
    std::string range_text;                // SAMPLE: the range; SAMPLE.WEIGHTED: "values|weights"
    bool replacement = true;
};

// What the sheet remembers about the block of an anchor that spilled.
struct FormulaCacheEntry {
    std::string formula;
    std::string display;
    std::string kind;      // "DYN_ARRAY" for a text spill, else the producer's name
    uint64_t end_row = 0;  // one past the block's last row
    uint64_t col = 0;      // the block's first column
    uint64_t ncols = 0;
    bool seeded = false;

    friend bool operator==(const FormulaCacheEntry&, const FormulaCacheEntry&) = default;
};

// The texts a spill writer answers instead of writing.
inline constexpr const char* kSpillNothing = "#CALC!";
inline constexpr const char* kSpillBlocked = "#SPILL!";

// DataTable::spill: every spilled cell's anchor (anchors have no entry);
// the reverse index, exact for the instance `spill_cells_by_anchor_source`
// names; the key set of spill_anchors, replaced whole after each change;
// one cache entry per anchor that has a spill.
struct SpillState {
    std::shared_ptr<const AnchorMap> spill_anchors = std::make_shared<AnchorMap>();
    CellKeyed<CellSet> spill_cells_by_anchor;
    std::weak_ptr<const AnchorMap> spill_cells_by_anchor_source;
    std::shared_ptr<const CellSet> spill_keys = std::make_shared<CellSet>();
    CellKeyed<FormulaCacheEntry> formula_cache;
    // Set while an anchor's block is drawn again after a change: the
    // writers then record no undo step, since only a commit makes one.
    bool redrawing = false;
    // Anchors whose spill the user cleared; their next evaluation does not
    // spill again.
    CellSet cleared_spill_anchors;
};

}  // namespace datatable
