// The records of multi-cell formula results: the text grid of a text spill,
// the producer record of a value spill, the per-anchor cache entry, and the
// DataTable member group `spill`. The writers and removers themselves are
// members of DataTable (spill.cpp).
#pragma once

#include "datatable/model/cells.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace datatable {

// A grid of texts, row by row; rows may differ in length.
using TextGrid = std::vector<std::vector<std::string>>;

// What produced a value spill. Only these fields are read by the writer;
// the sampling and sequence recognizers carry more.
struct GridFormula {
    std::string name;    // the producer's kind, e.g. "ARRAY_EXPR"
    std::string source;  // the anchor's formula text
    bool seeded = false;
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
    // Anchors whose spill the user cleared; their next evaluation does not
    // spill again.
    CellSet cleared_spill_anchors;
};

}  // namespace datatable
