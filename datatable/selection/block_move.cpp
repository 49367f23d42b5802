// Moving a selected block by its drag handle: the block's typed texts (and
// the texts of a sheet's loaded rows) land at the drop cell with their own
// references following them, references
// elsewhere into the block follow it, validation ranges, links and the
// ranges quoted in plot texts come along, validation sources and bounds
// and link targets into the block follow it, and the whole move is one
// undo step.
#include "datatable/data_table.h"
#include "datatable/editing/commit.h"
#include "datatable/editing/validation.h"
#include "datatable/history/block_anchors.h"
#include "formula/references.h"
#include "formula/tokenizer.h"
#include "sheetcore/color.h"
#include "sheetcore/validation.h"

#include <algorithm>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace datatable {

namespace {

using formula::CellRange;

bool block_move_inside(const CellRange& r, uint64_t row, uint64_t col) {
    return r.row0 <= row && row <= r.row1 && r.col0 <= col && col <= r.col1;
}

// `v + d` when it stays a valid index.
std::optional<uint64_t> shifted(uint64_t v, int64_t d) {
    if (d >= 0) {
        const auto u = static_cast<uint64_t>(d);
        if (v > std::numeric_limits<uint64_t>::max() - u) return std::nullopt;
        return v + u;
    }
    const uint64_t u = static_cast<uint64_t>(-(d + 1)) + 1;
    if (v < u) return std::nullopt;
    return v - u;
}

std::optional<CellRange> shifted_range(const CellRange& r, int64_t dr, int64_t dc) {
    auto r0 = shifted(r.row0, dr), r1 = shifted(r.row1, dr), c0 = shifted(r.col0, dc), c1 = shifted(r.col1, dc);
    if (!r0 || !r1 || !c0 || !c1) return std::nullopt;
    return CellRange{*r0, *c0, *r1, *c1};
}

std::optional<CellRange> intersect(const CellRange& a, const CellRange& b) {
    CellRange r{std::max(a.row0, b.row0), std::max(a.col0, b.col0), std::min(a.row1, b.row1),
                std::min(a.col1, b.col1)};
    if (r.row0 > r.row1 || r.col0 > r.col1) return std::nullopt;
    return r;
}

// Column letters read as a column index (A = 0), none for anything else.
std::optional<uint64_t> column_of_letters(const std::string& s) {
    if (s.empty()) return std::nullopt;
    uint64_t v = 0;
    for (char ch : s) {
        const char u = static_cast<char>(ch >= 'a' && ch <= 'z' ? ch - 32 : ch);
        if (u < 'A' || u > 'Z') return std::nullopt;
        const uint64_t digit = static_cast<uint64_t>(u - 'A' + 1);
        if (v > (std::numeric_limits<uint64_t>::max() - digit) / 26) return std::nullopt;
        v = v * 26 + digit;
    }
    if (v < 1) return std::nullopt;
    return v - 1;
}

// Whole columns moved: "B:B" references into the moved columns follow them
// (letters of other single columns come out in capitals); ranges of several
// columns stay. A text that does not tokenize stays as it is.
std::string move_whole_columns(const std::string& text, const CellRange& src, int64_t dc) {
    if (text.size() < 2 || text.front() != '=') return text;
    auto tokens = formula::tokenize(std::string_view(text).substr(1));
    if (!tokens) return text;
    const std::vector<formula::Token>& in = *tokens;
    std::vector<formula::Token> out;
    out.reserve(in.size());
    for (size_t i = 0; i < in.size();) {
        if (i + 2 < in.size() && in[i].is(formula::TokenKind::Ident) && in[i + 1].is(formula::TokenKind::Colon) &&
            in[i + 2].is(formula::TokenKind::Ident)) {
            const auto a = column_of_letters(in[i].text), b = column_of_letters(in[i + 2].text);
            if (a && b && *a == *b) {
                uint64_t c = *a;
                if (c >= src.col0 && c <= src.col1) {
                    const auto moved = shifted(c, dc);
                    if (!moved) {
                        out.push_back(formula::Token::make_ident("#REF!"));
                        i += 3;
                        continue;
                    }
                    c = *moved;
                }
                const std::string letters = sheetcore::column_letters(c);
                out.push_back(formula::Token::make_ident(letters));
                out.push_back(formula::Token::make(formula::TokenKind::Colon));
                out.push_back(formula::Token::make_ident(letters));
                i += 3;
                continue;
            }
        }
        out.push_back(in[i]);
        ++i;
    }
    return "=" + formula::tokens_to_text(out);
}

// The formula with its references into the block moved; the stored text
// itself when none of them changed (its spacing is the user's).
std::optional<std::string> moved_formula(const std::string& text, const CellRange& src, int64_t dr, int64_t dc,
                                         bool whole_columns) {
    if (text.size() < 2 || text.front() != '=') return std::nullopt;
    std::string moved = formula::move_formula_refs(text, src.row0, src.col0, src.row1, src.col1, dr, dc);
    std::string same = formula::move_formula_refs(text, src.row0, src.col0, src.row1, src.col1, 0, 0);
    if (whole_columns && !moved.empty() && moved.front() == '=') {
        moved = move_whole_columns(moved, src, dc);
        same = move_whole_columns(same, src, 0);
    }
    if (moved == same) return std::nullopt;
    return moved;
}

// A validation source or bound that names cells follows the block as a
// formula's references do, written with or without its "=" as before; a
// number, a date or a literal list stays byte for byte.
bool follow_rule_text(std::optional<std::string>& text, const CellRange& src, int64_t dr, int64_t dc) {
    if (!text || text->empty()) return false;
    const bool bare = text->front() != '=';
    auto moved = moved_formula(bare ? "=" + *text : *text, src, dr, dc, false);
    if (!moved || moved->empty() || moved->front() != '=') return false;
    if (bare) moved->erase(0, 1);
    text = std::move(*moved);
    return true;
}

// A link to cells of this sheet ("#B5", "#B5:C6") into the block follows
// it; links to other sheets and places stay.
std::optional<std::string> followed_link_target(const std::string& target, const CellRange& src, int64_t dr,
                                                 int64_t dc) {
    if (target.size() < 2 || target.front() != '#' || target.find('!') != std::string::npos) return std::nullopt;
    auto moved = moved_formula("=" + target.substr(1), src, dr, dc, false);
    if (!moved || moved->size() < 2 || moved->front() != '=') return std::nullopt;
    return "#" + moved->substr(1);
}

struct CellLess {
    bool operator()(const Cell& a, const Cell& b) const { return a.row != b.row ? a.row < b.row : a.col < b.col; }
};

// R less S, in the order top, bottom, left, right; R itself when they do
// not overlap.
std::vector<CellRange> subtract_rect(const CellRange& r, const CellRange& s) {
    const bool rows = std::min(r.row1, s.row1) >= std::max(r.row0, s.row0);
    const bool cols = std::min(r.col1, s.col1) >= std::max(r.col0, s.col0);
    if (!rows || !cols) return {r};
    std::vector<CellRange> out;
    const uint64_t top = std::max(r.row0, s.row0), bottom = std::min(r.row1, s.row1);
    if (r.row0 < s.row0) out.push_back(CellRange{r.row0, r.col0, top - 1, r.col1});
    if (s.row1 < r.row1) out.push_back(CellRange{bottom + 1, r.col0, r.row1, r.col1});
    if (r.col0 < s.col0) out.push_back(CellRange{top, r.col0, bottom, std::max(r.col0, s.col0) - 1});
    if (s.col1 < r.col1) out.push_back(CellRange{top, std::min(r.col1, s.col1) + 1, bottom, r.col1});
    return out;
}

}  // namespace

std::vector<Cell> DataTable::move_block() {
    const std::optional<CellRange> taken = std::exchange(pointer.move_source, std::nullopt);
    if (!taken || !view.cursor) return {};
    const CellRange src = *taken;
    const Cell target = *view.cursor;
    if (target == Cell{src.row0, src.col0}) {
        view.cursor = Cell{src.row0, src.col0};
        view.selection_anchor = Cell{src.row1, src.col1};
        return {};
    }
    if (refuse_read_only()) return {};
    const auto signed_delta = [](uint64_t to, uint64_t from) {
        return to >= from ? static_cast<int64_t>(to - from) : -static_cast<int64_t>(from - to);
    };
    const int64_t dr = signed_delta(target.row, src.row0);
    const int64_t dc = signed_delta(target.col, src.col0);
    const std::optional<CellRange> dst = shifted_range(src, dr, dc);
    if (!dst) return {};

    // 1. Arrays anchored in the block leave their old place; their new
    // anchors are drawn again by the caller.
    std::vector<Cell> anchors;
    for (const auto& [anchor, entry] : spill.formula_cache)
        if (block_move_inside(src, anchor.row, anchor.col)) anchors.push_back(anchor);
    std::sort(anchors.begin(), anchors.end(), CellLess{});
    // The random blocks the move takes away or lands in, as drawn: its
    // Undo puts them back so, where drawing them again would not.
    std::vector<RandomDraw> random_draws;
    for (const Cell& a : anchors) keep_random_draw(*this, a, random_draws);
    std::vector<Cell> moved_anchors;
    // The cells the moved blocks leave: what reads them reads them empty now.
    std::vector<Cell> vacated;
    for (const Cell& a : anchors) {
        const std::vector<Cell> block = spill_block_cells(a.row, a.col);
        vacated.insert(vacated.end(), block.begin() + 1, block.end());
        clear_spilled_cells(a.row, a.col);
        spill.formula_cache.erase(a);
        moved_anchors.push_back(Cell{a.row + (dst->row0 - src.row0), a.col + (dst->col0 - src.col0)});
    }

    // 2, 3. The typed texts of the block (a spill's values and a data set's
    // texts are not typed, and stay behind), the block's own references
    // moved with it; the source is cleared and the target receives the
    // block, empty cells included.
    // Whole columns: the block runs from the first row past the last row
    // holding anything (a column picked by its header ends there; the grid
    // of a plain sheet goes on far below it).
    const bool whole_columns =
        target.row == 0 && src.row0 == 0 && (src.row1 + 1 >= row_count() || src.row1 >= last_used_row());
    const CellTextMap& texts = *content.cell_texts;
    auto cells_in = [&](const CellRange& r, auto&& visit) {
        const uint64_t h = r.row1 - r.row0 + 1, w = r.col1 - r.col0 + 1;
        if (h <= texts.size() / w + 1 && h * w <= texts.size() + 1) {
            for (uint64_t row = r.row0; row <= r.row1; ++row)
                for (uint64_t col = r.col0; col <= r.col1; ++col)
                    if (auto it = texts.find(Cell{row, col}); it != texts.end()) visit(it->first, it->second);
        } else {
            for (const auto& [cell, text] : texts)
                if (block_move_inside(r, cell.row, cell.col)) visit(cell, text);
        }
    };
    // A sheet loaded into memory keeps its loaded rows in its data set: a
    // cell without a typed text shows its record's text, which moves with
    // the block as a typed text does, and a cell left empty keeps an empty
    // text so that its record no longer shows.
    const Dataset* loaded = data.dataset.get();
    const auto record_text = [&](const Cell& c) {
        if (!loaded || data.derived_columns->count(c.col) || spill.spill_anchors->count(c)) return std::string();
        return dataset_cell_text(loaded, c.row, c.col);
    };
    const auto records_in = [&](const CellRange& r, auto&& visit) {
        if (!loaded || loaded->rows.empty()) return;
        const uint64_t first = loaded->first_window_row, last = first + loaded->rows.size() - 1;
        if (r.row1 < first || r.row0 > last) return;
        for (uint64_t row = std::max(r.row0, first); row <= std::min(r.row1, last); ++row) {
            const TextRow& record = loaded->rows[row - first];
            for (uint64_t col = r.col0; col <= r.col1 && col < record.size(); ++col) {
                const Cell c{row, col};
                if (record[col].empty() || texts.count(c)) continue;
                if (std::string text = record_text(c); !text.empty()) visit(c, text);
            }
        }
    };
    std::map<Cell, std::string, CellLess> update;
    const auto clear = [&](const Cell& c, const std::string&) { update[c] = std::string(); };
    cells_in(src, clear);
    cells_in(*dst, clear);
    records_in(src, clear);
    records_in(*dst, clear);
    const auto land = [&](const Cell& c, const std::string& text) {
        std::string now = text;
        if (auto moved = moved_formula(text, src, dr, dc, whole_columns)) now = std::move(*moved);
        update[Cell{c.row - src.row0 + dst->row0, c.col - src.col0 + dst->col0}] = std::move(now);
    };
    cells_in(src, land);
    // A record's text is a literal: it lands as it reads.
    records_in(src, [&](const Cell& c, const std::string& text) {
        update[Cell{c.row - src.row0 + dst->row0, c.col - src.col0 + dst->col0}] = text;
    });

    // 5, 6. Formulas elsewhere whose references into the block changed.
    for (const auto& [cell, text] : texts) {
        if (block_move_inside(src, cell.row, cell.col)) continue;
        if (auto moved = moved_formula(text, src, dr, dc, whole_columns)) update.emplace(cell, std::move(*moved));
    }

    // 7, 8. Through the sheet's write path, as one Cells step.
    std::vector<CellUndoRecord> records;
    std::vector<CellWrite> writes;
    std::vector<Cell> into_spills;
    AnchorMap landed_in_blocks;  // each such cell with its block's anchor, for undo
    std::vector<Cell> source_cells, target_cells, elsewhere;
    for (auto& [cell, text] : update) {
        std::optional<std::string> old;
        if (auto it = texts.find(cell); it != texts.end()) old = it->second;
        // An empty cell over a record's text holds an empty text.
        const bool hides_record = text.empty() && !record_text(cell).empty();
        if ((!old && text.empty() && !hides_record) || (old && *old == text)) continue;
        keep_random_draw(*this, cell, random_draws);
        if (auto owner = spill.spill_anchors->find(cell); !text.empty() && owner != spill.spill_anchors->end()) {
            landed_in_blocks.emplace(cell, owner->second);
            into_spills.push_back(cell);
        } else {
            writes.push_back(
                CellWrite{cell, text.empty() && !hides_record ? std::nullopt : std::optional<std::string>(text)});
        }
        records.push_back(CellUndoRecord{cell.row, cell.col, std::move(old), text});
        if (block_move_inside(*dst, cell.row, cell.col)) target_cells.push_back(cell);
        else if (block_move_inside(src, cell.row, cell.col)) source_cells.push_back(cell);
        else elsewhere.push_back(cell);
    }
    bool recorded = false;
    auto push = [&](HistoryEntry entry) {
        entry.joined = recorded;
        recorded = true;
        record(std::move(entry));
    };
    if (!records.empty()) {
        // Another array's anchor under the dropped block goes with its
        // block; its spilled cells would keep the old values.
        for (const CellWrite& w : writes)
            if (spill.formula_cache.count(w.cell)) clear_spill(w.cell.row, w.cell.col);
        write_texts(writes, true);
        // A text landing on another anchor's spilled cell takes it out of
        // that spill, as typing there does; the anchor then finds its block
        // occupied.
        for (const Cell& c : into_spills) set_cell_text(c.row, c.col, update.at(c));
        HistoryEntry entry;
        entry.kind = HistoryKind::Cells;
        entry.cells = std::move(records);
        entry.spill_cells = std::move(landed_in_blocks);
        entry.random_draws = std::move(random_draws);
        push(std::move(entry));
    }

    // 9. Validation ranges: the part inside the block moves (keeping the
    // rule's id), what is left outside stays, what lay under the target
    // goes.
    const auto& rules = editing_state(*this).validation.rules;
    if (!rules->empty()) {
        uint32_t next_id = 0;
        for (const ValidationRule& r : *rules) next_id = std::max(next_id, r.id);
        auto fresh = [&] {
            if (next_id != std::numeric_limits<uint32_t>::max()) ++next_id;
            return next_id;
        };
        auto next = std::make_shared<ValidationRules>();
        bool changed = false;
        // Its list source and bounds into the block follow the block, as
        // the formulas naming it do; a piece whose first cell is not the
        // rule's reads its formulas from its own, as before the move.
        const auto followed_piece = [&](const ValidationRule& original, const CellRange& from, bool& followed) {
            ValidationRule piece = original;
            rebase_rule_formulas(piece, static_cast<int64_t>(from.row0) - static_cast<int64_t>(original.range.row0),
                                 static_cast<int64_t>(from.col0) - static_cast<int64_t>(original.range.col0));
            if (piece.kind != "list" || !sheetcore::validation_list_items(piece.text()))
                followed |= follow_rule_text(piece.formula1, src, dr, dc);
            followed |= follow_rule_text(piece.formula2, src, dr, dc);
            return piece;
        };
        for (const ValidationRule& original : *rules) {
            bool followed = false;
            const std::optional<CellRange> inside = intersect(original.range, src);
            std::optional<CellRange> moved;
            if (inside) moved = shifted_range(*inside, dr, dc);
            std::vector<CellRange> kept;
            for (const CellRange& piece : subtract_rect(original.range, src))
                for (const CellRange& rest : subtract_rect(piece, *dst)) kept.push_back(rest);
            if (!moved && kept.size() == 1 && kept.front() == original.range) {
                ValidationRule rule = followed_piece(original, original.range, followed);
                changed |= followed;
                next->push_back(std::move(rule));
                continue;
            }
            changed = true;
            // Each piece by where it was, then where it goes.
            std::vector<std::pair<CellRange, CellRange>> pieces;
            if (moved) pieces.emplace_back(*inside, *moved);
            for (const CellRange& rest : kept) pieces.emplace_back(rest, rest);
            for (size_t i = 0; i < pieces.size(); ++i) {
                ValidationRule copy = followed_piece(original, pieces[i].first, followed);
                copy.range = pieces[i].second;
                if (i > 0) copy.id = fresh();
                next->push_back(std::move(copy));
            }
        }
        if (changed) {
            HistoryEntry entry;
            entry.kind = HistoryKind::Validations;
            entry.rules_before = rules;
            entry.rules_after = next;
            entry.validation_flagged = editing_state(*this).validation.flagged;
            install_validation_rules(*this, next);
            push(std::move(entry));
            edit.meta_changed = true;
        }
    }

    // 10. Links in the block move with it; a link under the target goes;
    // a link's target into the block follows the block.
    const HyperlinkMap& links_now = *links.hyperlinks;
    const bool links_move = std::any_of(links_now.begin(), links_now.end(), [&](const auto& l) {
        return block_move_inside(src, l.first.row, l.first.col) || followed_link_target(l.second.target, src, dr, dc);
    });
    if (links_move) {
        auto next = std::make_shared<HyperlinkMap>();
        auto followed = [&](Hyperlink link) {
            if (auto target = followed_link_target(link.target, src, dr, dc)) link.target = std::move(*target);
            return link;
        };
        for (const auto& [cell, link] : links_now)
            if (!block_move_inside(src, cell.row, cell.col) && !block_move_inside(*dst, cell.row, cell.col))
                next->emplace(cell, followed(link));
        for (const auto& [cell, link] : links_now)
            if (block_move_inside(src, cell.row, cell.col))
                (*next)[Cell{cell.row - src.row0 + dst->row0, cell.col - src.col0 + dst->col0}] = followed(link);
        HistoryEntry entry;
        entry.kind = HistoryKind::CellLinks;
        entry.links_before = links.hyperlinks;
        entry.links_after = next;
        links.hyperlinks = std::move(next);
        push(std::move(entry));
        edit.meta_changed = true;
    }

    // 11. Ranges quoted in the plot texts, kept with the step.
    std::vector<PlotTextChange> plot_texts;
    for (EmbeddedPlot& plot : plots.list) {
        // The ranges quoted in it move with the block.
        std::string now = rewrite_plot_quoted_refs(
            plot.source, [&](const std::string& f) { return moved_formula(f, src, dr, dc, false); });
        if (now == plot.source) continue;
        plot_texts.push_back(PlotTextChange{plot.id, plot.source, now});
        plot.source = std::move(now);
    }
    if (!plot_texts.empty()) {
        edit.meta_changed = true;
        if (recorded) {
            history.undo_stack.back().plot_texts = std::move(plot_texts);
        } else {
            HistoryEntry entry;
            entry.kind = HistoryKind::Cells;
            entry.plot_texts = std::move(plot_texts);
            push(std::move(entry));
        }
    }
    if (recorded) edit.modified = true;

    // 12. The block is selected at its new place.
    view.cursor = Cell{dst->row0, dst->col0};
    view.selection_anchor = Cell{dst->row1, dst->col1};

    // Only what the move changed is evaluated again: the source, the target
    // and the rewritten formulas, each with its readers. The moved arrays
    // are drawn by the caller.
    for (const std::vector<Cell>* group : {&source_cells, &target_cells, &elsewhere, &vacated}) {
        std::vector<Cell> cells;
        for (const Cell& c : *group)
            if (std::find(moved_anchors.begin(), moved_anchors.end(), c) == moved_anchors.end()) cells.push_back(c);
        if (!cells.empty()) recalc_after_change(cells, false);
    }
    return moved_anchors;
}

}  // namespace datatable
