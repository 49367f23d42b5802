// The merge map's indexes, questions, growth and insertion shifts.
#include "sheetcore/merge_map.h"

#include <fmt/format.h>

#include <algorithm>

namespace sheetcore {

namespace {

// Expects spans of at least 1, since row_span - 1 would wrap for 0; add tests for zero first. The
// room left is found by subtraction, because row + row_span could overflow for a huge span.
bool within_limit(const MergeRange& m) {
    return m.row <= MergeMap::kLastIndex && m.col <= MergeMap::kLastIndex &&
           m.row_span - 1 <= MergeMap::kLastIndex - m.row && m.col_span - 1 <= MergeMap::kLastIndex - m.col;
}

// Dividing avoids the overflow that row_span * col_span could hit, and the floor keeps the test
// exact: with 3 columns the quotient is 333333, so 333333 rows (999999 cells) are indexed per cell
// and 333334 rows (1000002 cells) are large. col_span must not be 0.
bool is_large(const MergeRange& m) { return m.row_span > MergeMap::kLargeRangeCells / m.col_span; }

CellRect rect_of(const MergeRange& m) { return CellRect{m.row, m.col, m.last_row(), m.last_col()}; }

bool rect_contains(const CellRect& r, std::size_t row, std::size_t col) {
    return r.row0 <= row && row <= r.row1 && r.col0 <= col && col <= r.col1;
}

// Bounds are inclusive, so rows 0..2 and 2..4 overlap while 0..2 and 3..5 do not.
bool rects_overlap(const CellRect& a, const CellRect& b) {
    return a.row0 <= b.row1 && b.row0 <= a.row1 && a.col0 <= b.col1 && b.col0 <= a.col1;
}

bool rect_holds(const CellRect& outer, const CellRect& inner) {
    return outer.row0 <= inner.row0 && inner.row1 <= outer.row1 && outer.col0 <= inner.col0 &&
           inner.col1 <= outer.col1;
}

}  // namespace

void MergeMap::add(const MergeRange& range) {
    if (range.row_span == 0 || range.col_span == 0 || !within_limit(range)) return;
    // Stamps start at 1 and rise with each accepted range, which leaves 0 free to mean "no cover
    // found" in covering_anchor.
    const std::uint64_t stamp = next_added_++;
    const std::uint64_t anchor = key(range.row, range.col);
    if (is_large(range)) {
        // No entry in covered_ is touched here; the newer stamp alone makes this range win over
        // the entries beneath it.
        large_.push_back(LargeRange{range, stamp, {}});
    } else {
        covered_.reserve(covered_.size() + range.row_span * range.col_span);
        for (std::size_t r = range.row; r <= range.last_row(); ++r) {
            for (std::size_t c = range.col; c <= range.last_col(); ++c) {
                const auto [it, fresh] = covered_.try_emplace(key(r, c), Cover{anchor, stamp});
                if (!fresh) {
                    it->second = Cover{anchor, stamp};
                    overlapped_ = true;
                }
            }
        }
    }
    anchors_[anchor] = range;
}

void MergeMap::remove(std::size_t row, std::size_t col) {
    // Packing needs both indexes to fit in 32 bits: row 0 with column 2^32 would otherwise give
    // the same key as row 1, column 0.
    if (row > kLastIndex || col > kLastIndex) return;
    const auto it = anchors_.find(key(row, col));
    if (it == anchors_.end()) return;
    // Copied because the erase below destroys the stored range that clear_cells still needs.
    const MergeRange range = it->second;
    anchors_.erase(it);
    clear_cells(range);
}

void MergeMap::clear_cells(const MergeRange& range) {
    const CellRect rect = rect_of(range);
    if (!is_large(range)) {
        for (std::size_t r = range.row; r <= range.last_row(); ++r) {
            for (std::size_t c = range.col; c <= range.last_col(); ++c) covered_.erase(key(r, c));
        }
    } else {
        // For a large rectangle it is cheaper to scan the existing entries than to look up a
        // million or more cells. The key is unpacked into row (high half) and column (low half).
        std::erase_if(covered_, [&](const auto& entry) {
            return rect_contains(rect, entry.first >> 32, entry.first & 0xFFFF'FFFFu);
        });
    }
    // A large range wholly inside the cleared rectangle is dropped; one partly inside stays and
    // gets a hole. Ranges added afterwards are not affected by that hole, as each add makes an
    // entry with no holes.
    std::erase_if(large_, [&](LargeRange& l) {
        const CellRect own = rect_of(l.range);
        if (!rects_overlap(own, rect)) return false;
        if (rect_holds(rect, own)) return true;
        l.holes.push_back(rect);
        return false;
    });
}

// Finds the newest range still covering the cell by comparing stamps. With a per-cell entry
// stamped 3, a large range stamped 2 is skipped, while one stamped 5 takes over unless a hole cuts
// the cell out.
std::optional<std::uint64_t> MergeMap::covering_anchor(std::size_t row, std::size_t col) const {
    if (row > kLastIndex || col > kLastIndex) return std::nullopt;
    std::optional<std::uint64_t> anchor;
    std::uint64_t when = 0;
    if (const auto it = covered_.find(key(row, col)); it != covered_.end()) {
        anchor = it->second.anchor;
        when = it->second.added;
    }
    for (const LargeRange& l : large_) {
        if (l.added <= when || !l.range.contains(row, col)) continue;
        const bool cut = std::any_of(l.holes.begin(), l.holes.end(),
                                     [&](const CellRect& h) { return rect_contains(h, row, col); });
        if (cut) continue;
        anchor = key(l.range.row, l.range.col);
        when = l.added;
    }
    return anchor;
}

bool MergeMap::is_merged(std::size_t row, std::size_t col) const {
    const std::optional<std::uint64_t> anchor = covering_anchor(row, col);
    if (!anchor) return false;
    const std::uint64_t cell = key(row, col);
    // An entry naming the cell itself exists only while a range anchored
    // there is stored (removing a range clears its anchor's entry too).
    if (*anchor == cell) return false;
    // Here no cell has had a second range laid over it, so an entry naming another cell settles
    // the answer. Otherwise the cell may itself anchor an older range under a newer one, and
    // anchors_ must be asked.
    if (!overlapped_ && large_.empty()) return true;
    return !anchors_.contains(cell);
}

std::optional<std::pair<std::size_t, std::size_t>> MergeMap::anchor_of(std::size_t row, std::size_t col) const {
    const std::optional<std::uint64_t> a = covering_anchor(row, col);
    if (!a) return std::nullopt;
    return std::pair<std::size_t, std::size_t>(*a >> 32, *a & 0xFFFF'FFFFu);
}

std::optional<MergeRange> MergeMap::merge_at(std::size_t row, std::size_t col) const {
    const std::optional<std::uint64_t> a = covering_anchor(row, col);
    if (!a) return std::nullopt;
    const auto it = anchors_.find(*a);
    if (it == anchors_.end()) return std::nullopt;
    return it->second;
}

CellRect MergeMap::expand_to_merges(CellRect r) const {
    // Growing only ever widens the rectangle, so the scans end, and the
    // fixed point is the same whatever order the ranges are visited in.
    for (bool grew = true; grew;) {
        // Another full pass is needed after any growth, because a range passed over earlier may
        // now overlap. From rows and columns 0..1, a 2x2 range at (1, 1) widens both to 0..2,
        // which then reaches a 2x2 range at (2, 2) and gives 0..3.
        grew = false;
        for (const auto& [k, m] : anchors_) {
            const std::size_t t = m.last_row(), v = m.last_col();
            const bool overlaps = !(v < r.col0 || r.col1 < m.col || r.row1 < m.row || t < r.row0);
            const bool inside = m.row >= r.row0 && m.col >= r.col0 && t <= r.row1 && v <= r.col1;
            if (!overlaps || inside) continue;
            r = CellRect{std::min(r.row0, m.row), std::min(r.col0, m.col), std::max(r.row1, t), std::max(r.col1, v)};
            grew = true;
        }
    }
    return r;
}

MergeMap MergeMap::shift_for_insert(std::size_t i, bool rows) const {
    MergeMap out;
    for (const auto& [k, m] : anchors_) {
        MergeRange n = m;
        // References into the copy n let one body serve rows and columns; the stored range stays
        // unchanged.
        std::size_t& start = rows ? n.row : n.col;
        std::size_t& span = rows ? n.row_span : n.col_span;
        // For start 2 and span 3: i = 2 moves the start to 3, i = 4 grows the span to 4 (4 - 2 <
        // 3), and i = 5 changes nothing. The subtraction cannot wrap, since start < i on that
        // branch.
        if (start >= i) ++start;
        else if (i - start < span) ++span;  // strictly inside: the range grows
        out.add(n);
    }
    return out;
}

MergeMap MergeMap::shift_for_row_insert(std::size_t i) const { return shift_for_insert(i, true); }
MergeMap MergeMap::shift_for_col_insert(std::size_t i) const { return shift_for_insert(i, false); }

platform::Result<void> MergeMap::check_record(const MergeRecord& m) {
    const std::string record =
        fmt::format("merge record {{row {}, col {}, row_span {}, col_span {}}}", m.row, m.col, m.row_span, m.col_span);
    // Must precede the limit tests, which subtract 1 from the spans.
    if (m.row_span == 0 || m.col_span == 0) return platform::Err(record + ": a span of 0 covers no cell");
    // The first half guards the second: kLastIndex - m.row would wrap for a larger row. A record
    // at row kLastIndex passes with row_span 1 and fails with 2.
    if (m.row > kLastIndex || m.row_span - 1 > kLastIndex - m.row) {
        return platform::Err(fmt::format("{}: it runs past the last row, {}", record, kLastIndex));
    }
    if (m.col > kLastIndex || m.col_span - 1 > kLastIndex - m.col) {
        return platform::Err(fmt::format("{}: it runs past the last column, {}", record, kLastIndex));
    }
    return platform::Ok();
}

MergeMap MergeMap::from_records(std::span<const MergeRecord> records, std::vector<std::string>* refused) {
    MergeMap out;
    for (const MergeRecord& record : records) {
        if (platform::Result<void> ok = check_record(record); !ok) {
            // With a null `refused`, a failing record is skipped without a trace. In both cases
            // the loop goes on to the next record.
            if (refused) refused->push_back(ok.message());
            continue;
        }
        out.add(record);
    }
    return out;
}

std::vector<MergeRange> MergeMap::ranges() const {
    std::vector<MergeRange> out;
    out.reserve(anchors_.size());
    for (const auto& [k, m] : anchors_) out.push_back(m);
    return out;
}

}  // namespace sheetcore
