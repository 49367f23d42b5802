/*
 * Keeps cell texts in hash-mapped blocks and builds, copies, compares and searches the sheet and
 * document records that hold them. Reads go through `get` and leave blocks shared; writes go
 * through `block_for_write`, which creates a missing block and copies one that another store still
 * holds. `size_` counts cells across all blocks, so every insert and erase has to keep it in step.
 */
#include "collab-protocol/doc_state.h"

#include <stdexcept>

namespace collab {

const std::string* CellStore::get(const CellKey& key) const {
    auto block = blocks_.find(block_of(key));
    if (block == blocks_.end()) return nullptr;
    auto cell = block->second->find(key);
    return cell == block->second->end() ? nullptr : &cell->second;
}

const std::string& CellStore::at(const CellKey& key) const {
    if (const std::string* text = get(key)) return *text;
    throw std::out_of_range("CellStore::at: no cell at that position");
}

void CellStore::insert_or_assign(const CellKey& key, std::string text) {
    if (block_for_write(key).insert_or_assign(key, std::move(text)).second) ++size_;
}

void CellStore::emplace(const CellKey& key, std::string text) {
    if (block_for_write(key).emplace(key, std::move(text)).second) ++size_;
}

// An absent key gains an empty text and is counted, so use `get` for reading: this can grow the
// store or copy a block.
std::string& CellStore::operator[](const CellKey& key) {
    CellMap& block = block_for_write(key);
    auto [at, inserted] = block.try_emplace(key);
    if (inserted) ++size_;
    return at->second;
}

std::size_t CellStore::erase(const CellKey& key) {
    auto block = blocks_.find(block_of(key));
    if (block == blocks_.end() || !block->second->count(key)) return 0;
    // The presence test comes before `write`, so erasing an absent key copies no block. Once an
    // emptied block is dropped, `m` and `block` no longer refer to anything.
    CellMap& m = block->second.write();
    m.erase(key);
    if (m.empty()) blocks_.erase(block);
    --size_;
    return 1;
}

CellStore CellStore::deep_copy() const {
    CellStore out;
    out.size_ = size_;
    for (const auto& [id, block] : blocks_) out.blocks_.emplace(id, block.deep_copy());
    return out;
}

bool operator==(const CellStore& a, const CellStore& b) {
    if (a.size_ != b.size_) return false;
    // With equal sizes, finding each cell of `a` in `b` is enough; block and iteration order play
    // no part.
    for (const auto& [key, text] : a) {
        const std::string* other = b.get(key);
        if (!other || *other != text) return false;
    }
    return true;
}

SheetState SheetState::create(const Uuid& id, std::string name, SheetKind kind) {
    SheetState s;
    s.id = id;
    s.name = std::move(name);
    s.kind = kind;
    s.rows = kind == SheetKind::Grid ? 100000 : 1000;
    s.cols = kind == SheetKind::Grid ? 256 : 26;
    return s;
}

SheetState SheetState::deep_copy() const {
    // This copy still shares every map, and the lines below separate them one by one. A new
    // `Shared` field needs its own line here.
    SheetState s = *this;
    s.cells = cells.deep_copy();
    s.styles = styles.deep_copy();
    s.formats = formats.deep_copy();
    s.cond_rules = cond_rules.deep_copy();
    s.merges = merges.deep_copy();
    s.col_widths = col_widths.deep_copy();
    s.row_heights = row_heights.deep_copy();
    return s;
}

const SheetState* DocState::find_sheet(const Uuid& id) const {
    for (const SheetState& s : sheets)
        if (s.id == id) return &s;
    return nullptr;
}

WrittenIds DocState::written_ids() const {
    WrittenIds out;
    out.sheets.reserve(sheets.size());
    for (const SheetState& s : sheets) out.sheets.emplace_back(s.name, s.id);
    out.papers.reserve(papers.size());
    for (const PaperEntry& p : papers) out.papers.emplace_back(p.name, p.id);
    return out;
}

DocState DocState::deep_copy() const {
    DocState d;
    d.sheets.reserve(sheets.size());
    for (const SheetState& s : sheets) d.sheets.push_back(s.deep_copy());
    d.papers = papers;
    d.resources.reserve(resources.size());
    for (const ResourceEntry& r : resources)
        d.resources.push_back({r.name, r.mime, std::make_shared<const std::string>(r.content())});
    d.plots = plots.deep_copy();
    d.pivots = pivots.deep_copy();
    return d;
}

}  // namespace collab
