// The records of multi-cell formula results: the text grid of a text spill,
// the producer record of a value spill, the per-anchor cache entry, and the
// DataTable member group `spill`. The writers and removers themselves are
// members of DataTable (spill.cpp).
#pragma once

#include "datatable/model/cells.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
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
    // The block's first value is a text: `display` reads back as that text,
    // never as the number or date it may look like ("1E3", "007").
    bool display_text = false;

    friend bool operator==(const FormulaCacheEntry&, const FormulaCacheEntry&) = default;
};

// The area an anchor's refused block wanted: `rows` × `cols` cells from
// the anchor (rows 0: not known, as after an undo put the anchor back), and
// the formula text it was refused for.
struct BlockedArea {
    uint64_t rows = 1;
    uint64_t cols = 1;
    std::string formula;
};

// Cells freed since the blocked anchors were last looked at, as one
// rectangle (inclusive bounds); nothing while row0 > row1.
struct FreedArea {
    uint64_t row0 = UINT64_MAX, col0 = UINT64_MAX, row1 = 0, col1 = 0;
    bool empty() const { return row0 > row1; }
    void add(uint64_t r0, uint64_t c0, uint64_t r1, uint64_t c1) {
        row0 = std::min(row0, r0);
        col0 = std::min(col0, c0);
        row1 = std::max(row1, r1);
        col1 = std::max(col1, c1);
    }
};

// The texts a spill writer answers instead of writing.
inline constexpr const char* kSpillNothing = "#CALC!";
inline constexpr const char* kSpillBlocked = "#SPILL!";

// A text result as a text spill's cell holds it. A spilled cell's text is
// read as if typed, so a text that typing would turn into something else (a
// number such as "007", a date, an error literal, a formula) or that begins
// with "'" itself is written after "'", as a typed literal keeping it a text
// is; every other text is written as it is.
std::string spilled_text_of(std::string text);
// The text a text spill's cell written by spilled_text_of stands for: the
// rest after one leading "'"; none for a text without one, which reads as
// typed input.
std::optional<std::string_view> quoted_spill_text(std::string_view cell_text);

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
    // Anchors whose block the writers refused as "#SPILL!", with the area
    // each wanted; a cell freed inside it draws the anchor again, so a block
    // spills once nothing is in its way. Few on any sheet, often none.
    CellKeyed<BlockedArea> blocked_anchors;
    FreedArea freed_area;
    // Set while the blocked anchors are drawn again.
    bool redrawing_blocked = false;
};

// A rectangle of cells, both ends inclusive.
struct BlockRect {
    uint64_t row0 = 0, col0 = 0, row1 = 0, col1 = 0;

    bool meets(uint64_t r0, uint64_t c0, uint64_t r1, uint64_t c1) const {
        return r0 <= row1 && r1 >= row0 && c0 <= col1 && c1 >= col0;
    }
};

class DataTable;

// Whether a formula reading the block `block` (its top-left cell the
// anchor) feeds one of the cells `inputs` the anchor's formula reads,
// through the formulas that read it in turn and the blocks of the anchors
// among them (=SORT(A1:A3) at H1 with A2 holding =H3+1): each draw would
// read the last one's results, so the block would never settle. A formula
// reading the anchor cell alone is left to the cycle ordering of the
// recalculation, which shows the anchor's first value.
bool block_feeds_its_inputs(const DataTable& sheet, const BlockRect& block, const std::vector<BlockRect>& inputs);

// The cells, ranges and whole columns of its own sheet a formula text (with
// or without its leading "=") reads.
std::vector<BlockRect> formula_reads(std::string_view formula);

}  // namespace datatable
