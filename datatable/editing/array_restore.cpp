#include "datatable/editing/array_restore.h"

#include "datatable/data_table.h"
#include "datatable/editing/array_arith.h"
#include "datatable/editing/array_functions.h"
#include "datatable/editing/array_recognizer.h"
#include "datatable/editing/grid_samples.h"
#include "formula/references.h"
#include "sheetcore/ascii.h"

#include <algorithm>
#include <array>
#include <optional>
#include <type_traits>
#include <variant>

namespace datatable {

namespace {

constexpr std::array<std::string_view, 20> kAnchorPrefixes = {
    "=SEQ.",   "=SAMPLE.", "=SAMPLE(",    "=UNIQUE(",   "=SORT(",      "=SORTBY(", "=FILTER(",
    "=SEQUENCE(", "=RANDARRAY(", "=RANDOMARRAY(", "=EXPAND(", "=TAKE(", "=DROP(",   "=VSTACK(",
    "=HSTACK(", "=SOFTMAX(", "=SCAN(",     "=MAP(",      "=BYROW(",     "=BYCOL(",
};

bool is_formula(std::string_view text) { return !text.empty() && text.front() == '='; }

// The letters the prefixes' names start with, either case: a formula
// starting otherwise is none of them, without comparing it with each.
constexpr std::array<bool, 256> kPrefixLetters = [] {
    std::array<bool, 256> letters{};
    for (std::string_view prefix : kAnchorPrefixes) {
        const char c = prefix[1];
        letters[static_cast<unsigned char>(c)] = true;
        letters[static_cast<unsigned char>(c - 'A' + 'a')] = true;
    }
    return letters;
}();

struct Block {
    uint64_t rows = 1;
    uint64_t cols = 1;
};

using Stash = CellKeyed<std::string>;

// The last row (or column) of `count` from `first`, at most the largest one.
uint64_t last_of(uint64_t first, uint64_t count) {
    return count - 1 > UINT64_MAX - first ? UINT64_MAX : first + (count - 1);
}

// The block of a call whose arguments fix both its counts (SEQUENCE,
// RANDARRAY and EXPAND with literal sizes); none for any other text.
std::optional<Block> fixed_block(std::string_view text) {
    const std::optional<ArrayFunctionCall> call = recognize_array_call(text);
    if (!call) return std::nullopt;
    return std::visit(
        [](const auto& spec) -> std::optional<Block> {
            using S = std::decay_t<decltype(spec)>;
            if constexpr (std::is_same_v<S, grid_spec::Sequence> || std::is_same_v<S, grid_spec::RandArray> ||
                          std::is_same_v<S, grid_spec::Expand>) {
                if (spec.rows > 0 && spec.columns > 0) return Block{spec.rows, spec.columns};
            }
            return std::nullopt;
        },
        call->spec);
}

}  // namespace

bool is_array_anchor_text(std::string_view text) {
    if (!is_formula(text)) return false;
    if (text.size() > 1 && kPrefixLetters[static_cast<unsigned char>(text[1])]) {
        for (std::string_view prefix : kAnchorPrefixes) {
            if (text.size() >= prefix.size() && sheetcore::ascii_iequals(text.substr(0, prefix.size()), prefix))
                return true;
        }
    }
    // An array operand is a range or a whole column, and both are written
    // with a colon: a text without one is no array arithmetic, whatever it
    // parses to.
    if (text.find(':') == std::string_view::npos) return false;
    return array_arith::parse_formula(text).has_value();
}

void restore_array_results(DataTable& sheet, const CellKeyed<std::string>& saved_values,
                           const SavedArrayBlocks& saved_blocks) {
    KnownArrayAnchors known;
    for (const auto& [cell, text] : *sheet.content.cell_texts) {
        known.last_text_row = std::max(known.last_text_row, cell.row);
        known.last_text_col = std::max(known.last_text_col, cell.col);
        if (is_array_anchor_text(text)) known.cells.push_back(cell);
    }
    if (known.cells.empty()) return;
    std::sort(known.cells.begin(), known.cells.end(),
              [](Cell a, Cell b) { return a.row != b.row ? a.row < b.row : a.col < b.col; });
    restore_array_results(sheet, saved_values, saved_blocks, known);
}

void restore_array_results(DataTable& sheet, const CellKeyed<std::string>& saved_values,
                           const SavedArrayBlocks& saved_blocks, const KnownArrayAnchors& known) {
    const std::vector<Cell>& anchors = known.cells;
    if (anchors.empty()) return;
    // The last row and column holding a text: no block takes anything past
    // them, whatever extent a file claims.
    const uint64_t last_text_row = known.last_text_row, last_text_col = known.last_text_col;
    const CellSet anchor_set(anchors.begin(), anchors.end());
    const auto text_at = [&](Cell c) -> const std::string* {
        auto it = sheet.content.cell_texts->find(c);
        return it == sheet.content.cell_texts->end() ? nullptr : &it->second;
    };

    // Each anchor's block as it was saved.
    CellKeyed<Block> blocks;
    for (const Cell& a : anchors) {
        Block b;
        if (auto saved = saved_blocks.blocks.find(a); saved != saved_blocks.blocks.end()) {
            // The file kept the extent: nothing outside it is the anchor's.
            b.rows = saved->second.end_row > a.row ? saved->second.end_row - a.row : 1;
            b.cols = std::max<uint64_t>(saved->second.ncols, 1);
        } else if (saved_blocks.complete) {
            continue;
        } else if (auto sample = recognize_grid_sample(*text_at(a)); sample && sample->name != "STEPS") {
            b.rows = resolve_sample_count(sheet, sample->count_text);
        } else if (const std::optional<Block> fixed = fixed_block(*text_at(a))) {
            b = *fixed;
        } else {
            // A file without extents: the plain texts next to the anchor.
            const auto plain = [&](Cell c) {
                const std::string* t = text_at(c);
                return !anchor_set.count(c) && t && !t->empty() && !is_formula(*t);
            };
            while (plain(Cell{a.row + b.rows, a.col})) ++b.rows;
            while (plain(Cell{a.row, a.col + b.cols})) ++b.cols;
        }
        if (b.rows > 1 || b.cols > 1) blocks[a] = b;
    }

    // The plain texts of each block are its saved draw: kept aside, and taken
    // out of the cells before anything else is drawn there (a saved draw
    // written back writes over them anyway).
    CellKeyed<Stash> stashes;
    CellSet stashed;
    // The plain texts of the anchor's block, gathered on first use (null
    // without any).
    const auto stash_of = [&](Cell a) -> const Stash* {
        if (stashed.insert(a).second) {
            auto block = blocks.find(a);
            if (block != blocks.end()) {
                Stash stash;
                const uint64_t rows = std::min(block->second.rows, last_text_row - a.row + 1);
                const uint64_t cols = std::min(block->second.cols, last_text_col - a.col + 1);
                for (uint64_t r = 0; r < rows; ++r) {
                    for (uint64_t c = 0; c < cols; ++c) {
                        const Cell cell{a.row + r, a.col + c};
                        if (cell == a) continue;
                        const std::string* t = text_at(cell);
                        if (!t || t->empty() || is_formula(*t)) continue;
                        stash.emplace(cell, *t);
                    }
                }
                if (!stash.empty()) stashes.emplace(a, std::move(stash));
            }
        }
        auto it = stashes.find(a);
        return it == stashes.end() ? nullptr : &it->second;
    };
    CellSet taken_out;
    // Takes the anchors' saved texts out of the cells, in one write.
    const auto take_out = [&](const std::vector<Cell>& which) {
        std::vector<CellWrite> writes;
        for (const Cell& a : which) {
            const Stash* stash = stash_of(a);
            if (!stash || !taken_out.insert(a).second) continue;
            for (const auto& [cell, text] : *stash) {
                // Only the texts still there as saved (another block may
                // have taken the cell meanwhile).
                const std::string* now = text_at(cell);
                if (now && *now == text) writes.push_back(CellWrite{cell, std::nullopt});
            }
        }
        if (!writes.empty()) sheet.write_texts(writes, false);
    };

    const auto anchor_value_text = [&](Cell a) -> std::string {
        if (auto saved = saved_values.find(a); saved != saved_values.end()) return saved->second;
        const std::string* t = text_at(a);
        return t && !is_formula(*t) ? *t : std::string();
    };
    // The n saved texts of a sample (anchor first, then the cells below),
    // read where they stand, when every one of them is there.
    const auto saved_texts = [&](Cell a, uint64_t n) -> std::optional<std::vector<std::string>> {
        auto block = blocks.find(a);
        if (n == 0 || block == blocks.end() || n > block->second.rows || taken_out.count(a)) return std::nullopt;
        std::vector<std::string> texts;
        texts.reserve(n);
        texts.push_back(anchor_value_text(a));
        for (uint64_t i = 1; i < n; ++i) {
            const std::string* t = text_at(Cell{a.row + i, a.col});
            if (!t || t->empty() || is_formula(*t)) return std::nullopt;
            texts.push_back(*t);
        }
        return texts;
    };

    // Samples whose saved draw is complete get it back; every other block is
    // drawn anew and must find its cells free.
    CellKeyed<std::pair<GridFormula, std::vector<std::string>>> saved_draws;
    {
        std::vector<Cell> anew;
        for (const Cell& a : anchors) {
            if (auto sample = recognize_grid_sample(*text_at(a))) {
                const uint64_t n = sample->name == "STEPS" ? 0 : resolve_sample_count(sheet, sample->count_text);
                if (auto texts = saved_texts(a, n)) {
                    saved_draws.emplace(a, std::make_pair(std::move(*sample), std::move(*texts)));
                    continue;
                }
            }
            if (blocks.count(a)) anew.push_back(a);
        }
        take_out(anew);
    }

    // The blocks not given back yet. Until one is, its cells hold only the
    // anchor's saved value: a formula reading them would draw from a part
    // of the block and seem to succeed, so it waits for a later pass.
    CellKeyed<Block> unsettled(blocks.begin(), blocks.end());
    const auto reads_unsettled = [&](Cell a) {
        for (const formula::FormulaRef& ref : formula::references(std::string_view(*text_at(a)).substr(1))) {
            if (ref.sheet) continue;
            for (const auto& [b, block] : unsettled) {
                if (b == a) continue;
                if (ref.row0 <= last_of(b.row, block.rows) && b.row <= ref.row1 && ref.col0 <= last_of(b.col, block.cols) &&
                    b.col <= ref.col1)
                    return true;
            }
        }
        return false;
    };

    const bool was_redrawing = sheet.spill.redrawing;
    sheet.spill.redrawing = true;
    // Whether the anchor got its block back; none when its text is not one
    // the evaluators know (nothing more to do for it).
    const auto restore_one = [&](Cell a) -> std::optional<bool> {
        if (!text_at(a)) return std::nullopt;
        if (!saved_draws.count(a) && !unsettled.empty() && reads_unsettled(a)) return false;
        if (auto saved = saved_draws.find(a); saved != saved_draws.end()) {
            auto [producer, texts] = std::move(saved->second);
            saved_draws.erase(saved);
            if (!sheet.write_array_result(a.row, a.col, producer, sheet.texts_to_values(texts), true)) return true;
            take_out({a});
        }
        // Everything else, array arithmetic over random arrays included, is
        // evaluated anew.
        return redraw_grid_anchor(sheet, a);
    };
    std::vector<Cell> pending = anchors;
    for (int pass = 0; pass < 3 && !pending.empty(); ++pass) {
        std::vector<Cell> retry;
        for (const Cell& a : pending) {
            const std::optional<bool> done = restore_one(a);
            if (done && !*done) retry.push_back(a);
            else unsettled.erase(a);
        }
        const bool progress = retry.size() < pending.size();
        pending = std::move(retry);
        if (!progress) break;
    }

    // What still fails is rebuilt from its saved texts alone.
    for (const Cell& a : pending) {
        const Stash* stash = stash_of(a);
        if (!stash || !text_at(a)) continue;
        const std::string formula = *text_at(a);
        uint64_t last_row = a.row, last_col = a.col;
        for (const auto& [cell, text] : *stash) {
            last_row = std::max(last_row, cell.row);
            last_col = std::max(last_col, cell.col);
        }
        if (last_col == a.col) {
            std::vector<std::string> texts{anchor_value_text(a)};
            for (uint64_t r = a.row + 1; r <= last_row; ++r) {
                auto t = stash->find(Cell{r, a.col});
                texts.push_back(t == stash->end() ? std::string() : t->second);
            }
            GridFormula producer;
            producer.name = "DYN_ARRAY";
            producer.source = formula;
            (void)sheet.write_array_result(a.row, a.col, producer, sheet.texts_to_values(texts), true);
        } else {
            TextGrid grid(last_row - a.row + 1, std::vector<std::string>(last_col - a.col + 1));
            grid[0][0] = anchor_value_text(a);
            for (const auto& [cell, text] : *stash) grid[cell.row - a.row][cell.col - a.col] = text;
            (void)sheet.apply_spill(a.row, a.col, formula, std::move(grid), true);
        }
    }
    sheet.spill.redrawing = was_redrawing;

    // A taken text that no block covers now goes back to its cell: a
    // measured block may have reached a user's own data.
    std::vector<CellWrite> back;
    for (const auto& [a, stash] : stashes) {
        if (!taken_out.count(a)) continue;
        for (const auto& [cell, text] : stash) {
            auto owner = sheet.spill.spill_anchors->find(cell);
            if (owner != sheet.spill.spill_anchors->end() && owner->second == a) continue;
            if (text_at(cell)) continue;
            back.push_back(CellWrite{cell, text});
        }
    }
    if (!back.empty()) sheet.write_texts(back, false);
}

}  // namespace datatable
