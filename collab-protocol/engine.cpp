/*
 * Applies a batch of operations to a document as a whole: `apply_ops` either carries out every
 * operation or returns a refusal code and leaves the state as it was. `precheck_batch` first tests
 * the batch size and the operations themselves. A batch of cell texts alone is then written in
 * place by `apply_cell_texts`, which keeps an undo list; other batches run through `apply_one` on
 * a copy that replaces the state at the end. The helpers write through `Shared::write` or put a
 * new map in place, so other copies of the document keep their contents.
 */
#include "collab-protocol/engine.h"

#include <algorithm>
#include <limits>

namespace collab {

using namespace doc_op;

namespace {

constexpr std::uint32_t kMaxIndex = std::numeric_limits<std::uint32_t>::max();

std::uint32_t saturating_add(std::uint32_t a, std::uint32_t b) {
    // The test subtracts because a + b could wrap: for a = 4294967290 and b = 10, only 5 is left
    // below the maximum, so the result is 4294967295.
    return b > kMaxIndex - a ? kMaxIndex : a + b;
}
std::uint32_t saturating_sub(std::uint32_t a, std::uint32_t b) { return b > a ? 0 : a - b; }

// The normalised bounds of a range.
struct Bounds {
    // Both ends are inclusive, and a range may name its corners in either order: rows 7 to 3 give
    // r0 = 3 and r1 = 7.
    std::uint32_t r0, r1, c0, c1;
    explicit Bounds(const CellRange& r)
        : r0(std::min(r.row0, r.row1)), r1(std::max(r.row0, r.row1)), c0(std::min(r.col0, r.col1)),
          c1(std::max(r.col0, r.col1)) {}
    bool holds(const CellKey& k) const { return k.first >= r0 && k.first <= r1 && k.second >= c0 && k.second <= c1; }
};

// Compares the corners as sent, without ordering them, so the same range given from its far corner
// does not count as the whole sheet.
bool whole_sheet(const CellRange& r) { return r.row0 == 0 && r.col0 == 0 && r.row1 == kMaxIndex && r.col1 == kMaxIndex; }

// Every cell of the range cut to the sheet gets `text` in `map`. A
// rectangle of more cells than a whole new grid sheet holds is refused
// with TooLarge before anything is written: on a sheet that row or column
// inserts have grown to billions of rows it would hold the document for
// hours and ask for far more memory than the server has.
std::optional<ErrorCode> fill_clamped(const SheetState& s, const CellRange& range, Shared<CellStore>& map,
                                      const std::string& text) {
    const Bounds b(range);
    const std::uint32_t last_row = s.rows ? s.rows - 1 : 0;
    const std::uint32_t last_col = s.cols ? s.cols - 1 : 0;
    // A range that starts beyond the sheet covers no cell and succeeds without a write. Past this
    // line r1 >= r0 and c1 >= c0, so the subtractions below cannot wrap.
    if (b.r0 > last_row || b.c0 > last_col) return std::nullopt;
    const std::uint32_t r1 = std::min(b.r1, last_row);
    const std::uint32_t c1 = std::min(b.c1, last_col);
    // Counted in 64 bits because 65536 x 65536 cells would wrap to 0 in 32 bits and pass the
    // limit. An extent is at most 4294967295, so the product of two cut spans still fits.
    if ((std::uint64_t{r1} - b.r0 + 1) * (std::uint64_t{c1} - b.c0 + 1) > kMaxFillCells) return ErrorCode::TooLarge;
    CellStore& m = map.write();
    for (std::uint64_t r = b.r0; r <= r1; ++r)
        for (std::uint64_t c = b.c0; c <= c1; ++c)
            m.insert_or_assign(CellKey{static_cast<std::uint32_t>(r), static_cast<std::uint32_t>(c)}, text);
    return std::nullopt;
}

// Moves the cells at or past `at` on one axis by `count`: `row` picks the
// axis. Insert refuses a move past the last index (the cell would be lost).
std::optional<ErrorCode> shift_insert(SheetState& s, bool row, std::uint32_t at, std::uint32_t count) {
    if (count == 0) return std::nullopt;
    const CellStore& old = *s.cells;
    bool moves = false;
    // This pass only looks. A refusal therefore leaves the sheet untouched, and when no cell lies
    // at or past `at` the map is not rebuilt and stays shared.
    for (const auto& [key, text] : old) {
        const std::uint32_t i = row ? key.first : key.second;
        if (i < at) continue;
        // With count = 10 the highest index that can move is 4294967285, which lands on
        // 4294967295; a cell at 4294967286 makes the insert fail.
        if (i > kMaxIndex - count) return ErrorCode::Conflict;
        moves = true;
    }
    if (moves) {
        // The cells go into a new store because iteration order is unspecified: shifting by 1 in
        // place could put row 5 onto row 6 before row 6 had moved on to row 7.
        CellStore next;
        for (const auto& [key, text] : old) {
            CellKey k = key;
            std::uint32_t& i = row ? k.first : k.second;
            if (i >= at) i += count;
            next.emplace(k, text);
        }
        // `old` refers to the store this assignment lets go of, so it must not be read afterwards.
        s.cells = Shared<CellStore>(std::move(next));
    }
    std::uint32_t& extent = row ? s.rows : s.cols;
    // The extent grows even when no cell had to move, and it stops at the largest index value
    // instead of wrapping.
    extent = saturating_add(extent, count);
    return std::nullopt;
}

// Deletes the `count` rows or columns from `at` and moves the later ones
// back. The span's end is counted in 64 bits: a span reaching past the last
// index holds the last index too, which would otherwise move back by
// `count`, above the deleted span, over another cell.
void shift_delete(SheetState& s, bool row, std::uint32_t at, std::uint32_t count) {
    // For at = 4294967290 and count = 10 the end is 4294967300, so a cell at 4294967295 is
    // deleted. In 32 bits the end would wrap to 4 and that cell would move to 4294967285.
    const std::uint64_t end = std::uint64_t{at} + count;
    const CellStore& old = *s.cells;
    bool touches = false;
    // One cell at or past `at` is enough to need a rebuild; without one the map stays shared and
    // only the extent changes.
    for (const auto& entry : old)
        if ((row ? entry.first.first : entry.first.second) >= at) {
            touches = true;
            break;
        }
    if (touches) {
        CellStore next;
        for (const auto& [key, text] : old) {
            CellKey k = key;
            std::uint32_t& i = row ? k.first : k.second;
            // Deleting 3 rows from row 5 drops rows 5, 6 and 7, and row 8 becomes row 5. Cells
            // before `at` keep their keys, so no two cells can meet on one key.
            if (i >= at && i < end) continue;
            if (i >= end) i -= count;
            next.emplace(k, text);
        }
        s.cells = Shared<CellStore>(std::move(next));
    }
    std::uint32_t& extent = row ? s.rows : s.cols;
    extent = saturating_sub(extent, count);
}

// Reorders the rows of a range by `perm`, where perm[i] is the old relative row that ends up at
// position i. For a range starting at row 10 and perm {2, 0, 1}, row 12 moves to 10, row 10 to 11
// and row 11 to 12. Cells in columns outside the range stay where they are.
std::optional<ErrorCode> sort_range(SheetState& s, const SortRange& op) {
    const Bounds b(op.range);
    // In 64 bits a range over all row indexes counts 4294967296 rows; in 32 bits it would count 0
    // and match an empty `perm`.
    const std::uint64_t n = std::uint64_t{b.r1} - b.r0 + 1;
    if (op.perm.size() != n) return ErrorCode::Conflict;
    std::vector<bool> seen(op.perm.size(), false);
    // Where each old relative row lands: position i of its value in perm.
    std::vector<std::uint32_t> lands(op.perm.size());
    for (std::size_t i = 0; i < op.perm.size(); ++i) {
        const std::uint32_t v = op.perm[i];
        // The range test has to come first, as it keeps `seen[v]` within bounds. With n entries,
        // all below n and none repeated, `perm` names each row once, so every slot of `lands` gets
        // filled.
        if (v >= n || seen[v]) return ErrorCode::Conflict;
        seen[v] = true;
        lands[v] = static_cast<std::uint32_t>(i);
    }
    const CellStore& old = *s.cells;
    // The texts are copied out because one row's destination is usually another row's source, and
    // because `write` may replace the store that `old` refers to.
    std::vector<std::pair<CellKey, std::string>> taken;
    for (const auto& [key, text] : old)
        if (b.holds(key)) taken.emplace_back(key, text);
    if (taken.empty()) return std::nullopt;
    CellStore& m = s.cells.write();
    // All taken cells are erased before the first is put back. Erasing and inserting in turn could
    // delete a text just written, and old texts would remain where an empty cell should land.
    for (const auto& entry : taken) m.erase(entry.first);
    for (auto& [key, text] : taken)
        m.insert_or_assign(CellKey{b.r0 + lands[key.first - b.r0], key.second}, std::move(text));
    return std::nullopt;
}

void remove_in_range(Shared<CellStore>& map, const Bounds& b) {
    // Keys are collected first because erasing during the walk would invalidate the iterator. It
    // also means that `write` is called only when there is something to remove, so an unaffected
    // map stays shared.
    std::vector<CellKey> doomed;
    for (const auto& entry : *map)
        if (b.holds(entry.first)) doomed.push_back(entry.first);
    if (doomed.empty()) return;
    CellStore& m = map.write();
    for (const CellKey& k : doomed) m.erase(k);
}

// Whether a sheet other than `except` is named `name`. A project holds each
// sheet name once: the save writes a sheet into the stored sheet of its
// name, so of two sheets of one name the second would replace the first.
bool name_taken(const std::vector<SheetState>& sheets, std::string_view name, const SheetState* except = nullptr) {
    // `except` is compared by address, so it must point into this same vector and not at a copy of
    // the sheet.
    return std::any_of(sheets.begin(), sheets.end(), [&](const SheetState& s) { return &s != except && s.name == name; });
}

// Returns `sheets.size()` when no sheet has the id; callers must test for that before indexing.
std::size_t find_index(const std::vector<SheetState>& sheets, const Uuid& id) {
    for (std::size_t i = 0; i < sheets.size(); ++i)
        if (sheets[i].id == id) return i;
    return sheets.size();
}

template <class Op>
const Uuid* sheet_of(const Op& op) {
    if constexpr (requires { op.sheet; }) {
        // SheetInsert also has a `sheet` field, but it holds the id of a sheet yet to be made.
        // Treated as a target, it would be refused as NotFound.
        if constexpr (!std::is_same_v<Op, SheetInsert>) return &op.sheet;
    }
    return nullptr;
}

// One operation on the working copy.
std::optional<ErrorCode> apply_one(DocState& d, const DocOp& op) {
    if (auto code = op.validate()) return code;
    // Stays null for operations without a target sheet, so their cases below must not use it.
    SheetState* sheet = nullptr;
    const Uuid* target = std::visit([](const auto& o) { return sheet_of(o); }, static_cast<const DocOp::variant&>(op));
    if (target) {
        const std::size_t i = find_index(d.sheets, *target);
        if (i == d.sheets.size()) return ErrorCode::NotFound;
        if (d.sheets[i].data_view()) return ErrorCode::Forbidden;
        // Points into the vector, so it is good only until a case inserts or erases a sheet.
        sheet = &d.sheets[i];
    }
    switch (op.kind()) {
        case DocOpKind::CellSet: {
            const auto& o = std::get<CellSet>(op);
            if (o.row >= sheet->rows || o.col >= sheet->cols) return ErrorCode::NotFound;
            const CellKey key{o.row, o.col};
            // Clearing a cell that has no text succeeds, and the count test keeps that from
            // copying a shared map.
            if (o.value)
                sheet->cells.write().insert_or_assign(key, *o.value);
            else if (sheet->cells->count(key))
                sheet->cells.write().erase(key);
            return std::nullopt;
        }
        case DocOpKind::RangeClear: {
            // The range needs no cut to the sheet, since removal walks the stored cells and not
            // the rectangle: a range up to the last index costs no more than a small one.
            const Bounds b(std::get<RangeClear>(op).range);
            remove_in_range(sheet->cells, b);
            remove_in_range(sheet->styles, b);
            remove_in_range(sheet->formats, b);
            return std::nullopt;
        }
        case DocOpKind::StyleApply: {
            const auto& o = std::get<StyleApply>(op);
            if (!whole_sheet(o.range)) return fill_clamped(*sheet, o.range, sheet->styles, o.style_patch);
            // A patch for the whole sheet replaces the `meta` text and writes no cell; patches
            // already stored by position stay.
            sheet->meta = o.style_patch;
            return std::nullopt;
        }
        case DocOpKind::NumberFormat: {
            const auto& o = std::get<NumberFormat>(op);
            return fill_clamped(*sheet, o.range, sheet->formats, o.format);
        }
        case DocOpKind::CondFormat: {
            const auto& o = std::get<CondFormat>(op);
            if (o.rule)
                sheet->cond_rules.write().insert_or_assign(o.rule_id, *o.rule);
            else if (sheet->cond_rules->count(o.rule_id))
                sheet->cond_rules.write().erase(o.rule_id);
            return std::nullopt;
        }
        case DocOpKind::MergeCells: {
            const auto& o = std::get<MergeCells>(op);
            auto& merges = sheet->merges.write();
            // Removing the range first keeps a range merged twice from being listed twice, and
            // lets unmerging an unknown range succeed.
            std::erase(merges, o.range);
            if (o.merged) merges.push_back(o.range);
            return std::nullopt;
        }
        case DocOpKind::ColResize: {
            const auto& o = std::get<ColResize>(op);
            sheet->col_widths.write().insert_or_assign(o.col, o.width);
            return std::nullopt;
        }
        case DocOpKind::RowResize: {
            const auto& o = std::get<RowResize>(op);
            sheet->row_heights.write().insert_or_assign(o.row, o.height);
            return std::nullopt;
        }
        case DocOpKind::RowInsert: {
            const auto& o = std::get<RowInsert>(op);
            return shift_insert(*sheet, true, o.at, o.count);
        }
        case DocOpKind::RowDelete: {
            const auto& o = std::get<RowDelete>(op);
            shift_delete(*sheet, true, o.at, o.count);
            return std::nullopt;
        }
        case DocOpKind::ColInsert: {
            const auto& o = std::get<ColInsert>(op);
            return shift_insert(*sheet, false, o.at, o.count);
        }
        case DocOpKind::ColDelete: {
            const auto& o = std::get<ColDelete>(op);
            shift_delete(*sheet, false, o.at, o.count);
            return std::nullopt;
        }
        case DocOpKind::SortRange: return sort_range(*sheet, std::get<SortRange>(op));
        case DocOpKind::FreezePanes: {
            const auto& o = std::get<FreezePanes>(op);
            sheet->frozen_rows = o.rows;
            sheet->frozen_cols = o.cols;
            return std::nullopt;
        }
        case DocOpKind::FilterSet: sheet->filter = std::get<FilterSet>(op).filter; return std::nullopt;
        case DocOpKind::SheetInsert: {
            const auto& o = std::get<SheetInsert>(op);
            if (find_index(d.sheets, o.sheet) != d.sheets.size()) return ErrorCode::Conflict;
            if (name_taken(d.sheets, o.name)) return ErrorCode::Conflict;
            // Without `after` the new sheet goes last; with it, directly behind the named sheet,
            // so `after` at index 1 gives position 2.
            std::size_t at = d.sheets.size();
            if (o.after) {
                const std::size_t i = find_index(d.sheets, *o.after);
                if (i == d.sheets.size()) return ErrorCode::NotFound;
                at = i + 1;
            }
            d.sheets.insert(d.sheets.begin() + static_cast<std::ptrdiff_t>(at), SheetState::create(o.sheet, o.name, o.kind));
            return std::nullopt;
        }
        case DocOpKind::SheetRemove: {
            // The id is copied before the erase, after which `sheet` points at the following sheet
            // or past the end. The plots and pivots of the removed sheet are then found by this
            // id.
            const Uuid id = sheet->id;
            d.sheets.erase(d.sheets.begin() + (sheet - d.sheets.data()));
            for (Shared<ObjectMap>* objects : {&d.plots, &d.pivots}) {
                // Searching before `write` leaves a map without objects of this sheet shared.
                const bool any = std::any_of((*objects)->begin(), (*objects)->end(),
                                             [&](const auto& e) { return e.second.sheet == id; });
                if (any) std::erase_if(objects->write(), [&](const auto& e) { return e.second.sheet == id; });
            }
            return std::nullopt;
        }
        case DocOpKind::SheetRename: {
            const auto& o = std::get<SheetRename>(op);
            // The sheet itself is left out of the search, so renaming it to the name it already
            // has is accepted.
            if (name_taken(d.sheets, o.to, sheet)) return ErrorCode::Conflict;
            sheet->name = o.to;
            return std::nullopt;
        }
        case DocOpKind::SheetReorder: {
            const auto& o = std::get<SheetReorder>(op);
            const std::size_t from = static_cast<std::size_t>(sheet - d.sheets.data());
            // Without `after` the sheet moves to the front, whereas SheetInsert appends in that
            // case.
            std::size_t at = 0;
            if (o.after) {
                // Among the other sheets: the moved sheet cannot follow itself.
                std::size_t i = find_index(d.sheets, *o.after);
                if (i == d.sheets.size() || i == from) return ErrorCode::NotFound;
                // Positions are counted as they stand once the moved sheet is taken out. Moving A
                // behind C in A B C D has from = 0 and i = 2; i drops to 1, `at` is 2, and the
                // result is B C A D.
                if (i > from) --i;
                at = i + 1;
            }
            SheetState moved = std::move(d.sheets[from]);
            d.sheets.erase(d.sheets.begin() + static_cast<std::ptrdiff_t>(from));
            d.sheets.insert(d.sheets.begin() + static_cast<std::ptrdiff_t>(at), std::move(moved));
            return std::nullopt;
        }
        case DocOpKind::SheetColor: sheet->color = std::get<SheetColor>(op).color; return std::nullopt;
        case DocOpKind::PlotSet:
        case DocOpKind::PivotSet: {
            const bool plot = op.kind() == DocOpKind::PlotSet;
            const Uuid& key = plot ? std::get<PlotSet>(op).plot : std::get<PivotSet>(op).pivot;
            const auto& spec = plot ? std::get<PlotSet>(op).spec : std::get<PivotSet>(op).spec;
            Shared<ObjectMap>& objects = plot ? d.plots : d.pivots;
            // Setting an id that is already present replaces its sheet along with its text, so an
            // object can move to another sheet. Removing an unknown id succeeds.
            if (spec)
                objects.write().insert_or_assign(key, SheetObjectEntry{sheet->id, *spec});
            else if (objects->count(key))
                objects.write().erase(key);
            return std::nullopt;
        }
        case DocOpKind::PaperInsert: {
            const auto& o = std::get<PaperInsert>(op);
            for (const PaperEntry& p : d.papers)
                if (p.id == o.paper) return ErrorCode::Conflict;
            d.papers.push_back(PaperEntry{o.name, o.folder, o.paper});
            return std::nullopt;
        }
        case DocOpKind::PaperRemove: {
            const auto& o = std::get<PaperRemove>(op);
            auto it = std::find_if(d.papers.begin(), d.papers.end(), [&](const PaperEntry& p) { return p.id == o.paper; });
            if (it == d.papers.end()) return ErrorCode::NotFound;
            d.papers.erase(it);
            return std::nullopt;
        }
        case DocOpKind::PaperRename: {
            const auto& o = std::get<PaperRename>(op);
            auto it = std::find_if(d.papers.begin(), d.papers.end(), [&](const PaperEntry& p) { return p.id == o.paper; });
            if (it == d.papers.end()) return ErrorCode::NotFound;
            // The id stays the same, and it is by id that later operations and the move list in
            // `apply_ops` find the Paper.
            it->name = o.to;
            return std::nullopt;
        }
        case DocOpKind::ResourceSet: {
            const auto& o = std::get<ResourceSet>(op);
            auto bytes = std::make_shared<const std::string>(o.bytes);
            // A resource already of this name keeps its place in the list and gets the new type
            // and content; otherwise a new entry goes at the end.
            for (ResourceEntry& r : d.resources)
                if (r.name == o.name) {
                    r.mime = o.mime;
                    r.bytes = std::move(bytes);
                    return std::nullopt;
                }
            d.resources.push_back(ResourceEntry{o.name, o.mime, std::move(bytes)});
            return std::nullopt;
        }
        case DocOpKind::ResourceRemove: {
            const auto& o = std::get<ResourceRemove>(op);
            auto it = std::find_if(d.resources.begin(), d.resources.end(),
                                   [&](const ResourceEntry& r) { return r.name == o.name; });
            if (it == d.resources.end()) return ErrorCode::NotFound;
            d.resources.erase(it);
            return std::nullopt;
        }
        case DocOpKind::ResourceRename: {
            const auto& o = std::get<ResourceRename>(op);
            if (d.resources.empty()) return ErrorCode::NotFound;
            auto named = [&](const std::string& name) {
                return std::find_if(d.resources.begin(), d.resources.end(),
                                    [&](const ResourceEntry& r) { return r.name == name; });
            };
            // The new name is tested first, so a taken `to` gives Conflict even when `from` does
            // not exist, and so does renaming a resource to its own name.
            if (named(o.to) != d.resources.end()) return ErrorCode::Conflict;
            auto it = named(o.from);
            if (it == d.resources.end()) return ErrorCode::NotFound;
            it->name = o.to;
            return std::nullopt;
        }
    }
    return std::nullopt;
}

bool cell_texts_only(const std::vector<DocOp>& batch) {
    // True for an empty batch as well, which then takes the in-place path and changes nothing.
    return std::all_of(batch.begin(), batch.end(), [](const DocOp& op) { return op.kind() == DocOpKind::CellSet; });
}

// A batch of cell texts alone, applied in place. A cell text changes no
// sheet and no extent, so every refusal is found before the first write;
// the writes then keep each cell's earlier text, and an exception puts them
// back newest first. Only the blocks written are copied, and only while a
// snapshot of the document still shares them.
std::optional<ErrorCode> apply_cell_texts(DocState& d, const std::vector<DocOp>& batch) {
    // Holds one pointer per operation, so sheets[n] belongs to batch[n]. They stay valid because
    // nothing in this function adds or removes a sheet.
    std::vector<SheetState*> sheets;
    sheets.reserve(batch.size());
    for (const DocOp& op : batch) {
        const auto& o = std::get<CellSet>(op);
        const std::size_t i = find_index(d.sheets, o.sheet);
        if (i == d.sheets.size()) return ErrorCode::NotFound;
        if (d.sheets[i].data_view()) return ErrorCode::Forbidden;
        if (o.row >= d.sheets[i].rows || o.col >= d.sheets[i].cols) return ErrorCode::NotFound;
        sheets.push_back(&d.sheets[i]);
    }
    struct Earlier {
        SheetState* sheet;
        CellKey key;
        std::optional<std::string> text;
    };
    std::vector<Earlier> undo;
    undo.reserve(batch.size());
    try {
        for (std::size_t n = 0; n < batch.size(); ++n) {
            const auto& o = std::get<CellSet>(batch[n]);
            SheetState& sheet = *sheets[n];
            const CellKey key{o.row, o.col};
            const std::string* was = sheet.cells->get(key);
            if (!o.value && !was) continue;
            // Recorded before the write, so a write that throws partway is undone too. The old
            // text is copied here because `was` points into a store that the write may change or
            // replace.
            undo.push_back(Earlier{&sheet, key, was ? std::optional<std::string>(*was) : std::nullopt});
            if (o.value)
                sheet.cells.write().insert_or_assign(key, *o.value);
            else
                sheet.cells.write().erase(key);
        }
    } catch (...) {
        // The order matters when a batch writes one cell twice: for "a", then "b", then "c", the
        // list holds "a" and "b", and going backwards ends on "a".
        for (auto it = undo.rbegin(); it != undo.rend(); ++it) {
            CellStore& cells = it->sheet->cells.write();
            if (it->text)
                cells.insert_or_assign(it->key, std::move(*it->text));
            else
                cells.erase(it->key);
        }
        throw;
    }
    return std::nullopt;
}

}  // namespace

// Needs no document, so it can run before any state is at hand. The size is tested first to avoid
// walking an oversized batch, and the first operation that fails decides the code.
std::optional<ErrorCode> precheck_batch(const std::vector<DocOp>& batch) {
    if (batch.size() > kMaxBatchOps) return ErrorCode::TooLarge;
    for (const DocOp& op : batch)
        if (auto code = op.validate()) return code;
    return std::nullopt;
}

ApplyOutcome apply_ops(DocState& state, const std::vector<DocOp>& batch) {
    ApplyOutcome out;
    if ((out.refused = precheck_batch(batch))) return out;
    if (cell_texts_only(batch)) {
        out.refused = apply_cell_texts(state, batch);
        return out;
    }
    // Copying shares every map; each operation copies what it writes.
    DocState work = state;
    // Each operation sees the effects of those before it, so a batch can insert a sheet and then
    // fill it. On a refusal `work` is dropped together with everything applied so far.
    for (const DocOp& op : batch)
        if ((out.refused = apply_one(work, op))) return out;
    // Paper moves of the Papers the document held before the batch, each
    // from the name its Paper has at that point of the batch: a Paper
    // renamed twice, or two Papers swapping names through a third, take
    // their texts along step by step instead of from the names they had
    // before the batch.
    std::vector<std::pair<Uuid, std::string>> names;
    names.reserve(state.papers.size());
    // Read from `state`, which still holds the names from before the batch; `work` already has the
    // final ones.
    for (const PaperEntry& p : state.papers) names.emplace_back(p.id, p.name);
    for (const DocOp& op : batch) {
        const Uuid* paper = nullptr;
        std::optional<std::string> to;
        if (const auto* r = std::get_if<PaperRemove>(&op)) paper = &r->paper;
        if (const auto* r = std::get_if<PaperRename>(&op)) {
            paper = &r->paper;
            to = r->to;
        }
        if (!paper) continue;
        auto held = std::find_if(names.begin(), names.end(), [&](const auto& n) { return n.first == *paper; });
        // A Paper inserted by this batch has no entry here, and one removed earlier in the batch
        // has lost its entry, so later operations on either add no move.
        if (held == names.end()) continue;
        // Swapping A and B through T yields the moves A to T, B to A and T to B, which have to be
        // followed in this order. A move with no `to` stands for a removal. The entry must be made
        // before `held->second` is overwritten.
        out.paper_moves.push_back(PaperMove{held->second, to});
        if (to)
            held->second = std::move(*to);
        else
            names.erase(held);
    }
    // Comes last, so an exception while the copy or the move list is being built leaves `state` as
    // it was.
    state = std::move(work);
    return out;
}

}  // namespace collab
