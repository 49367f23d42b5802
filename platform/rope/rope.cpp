// The rope's chunk list, its two Fenwick indexes and the split and merge
// rules that keep chunk sizes balanced after edits.
#include "platform/rope/rope.h"

#include <algorithm>

namespace rope {

namespace {

// Bytes of the form 10xxxxxx continue a UTF-8 character and never start one.
bool is_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

size_t count_newlines(std::string_view s) { return static_cast<size_t>(std::count(s.begin(), s.end(), '\n')); }

// A cut at or before `at` in `s` that does not fall inside a UTF-8 sequence
// (at most three bytes back); `at` itself when no such cut is near.
size_t char_cut(std::string_view s, size_t at) {
    size_t i = at;
    while (i > 0 && i < s.size() && at - i < 4 && is_continuation(static_cast<unsigned char>(s[i]))) --i;
    // Still on a continuation byte means that the text is not UTF-8 here, so the requested cut
    // stands. In "a" followed by the two bytes of "é", a cut at 2 moves back to 1.
    return (i < s.size() && is_continuation(static_cast<unsigned char>(s[i]))) ? at : i;
}

}  // namespace

// ---- Fenwick

void Rope::Fenwick::build(const std::vector<size_t>& values) {
    const size_t n = values.size();
    // Slot 0 is unused, and slot i sums a block of values that ends at value i. The values 3, 1,
    // 4, 2 give the slots 3, 4, 4, 10.
    tree.assign(n + 1, 0);
    for (size_t i = 1; i <= n; ++i) {
        tree[i] += values[i - 1];
        // i & (~i + 1) is the lowest set bit of i, so slot 6 passes its sum on to slot 8. Each
        // slot is complete when the loop reaches it, which makes the build linear.
        const size_t parent = i + (i & (~i + 1));
        if (parent <= n) tree[parent] += tree[i];
    }
}

// `i` counts values from 0 while slots count from 1. The delta is signed because erase takes bytes
// and breaks away.
void Rope::Fenwick::add(size_t i, long delta) {
    for (size_t k = i + 1; k < tree.size(); k += k & (~k + 1)) tree[k] = static_cast<size_t>(static_cast<long>(tree[k]) + delta);
}

size_t Rope::Fenwick::prefix(size_t n) const {
    size_t sum = 0;
    // Clearing the lowest bit steps to the block before. For the values 3, 1, 4, 2, prefix(3) adds
    // slots 3 and 2: 4 + 4 = 8.
    for (size_t k = std::min(n, tree.size() - 1); k > 0; k -= k & (~k + 1)) sum += tree[k];
    return sum;
}

size_t Rope::Fenwick::upper(size_t target, size_t n) const {
    // Descends the implicit tree: the largest position whose prefix is <= target.
    size_t pos = 0;
    size_t step = 1;
    while (step * 2 <= n) step *= 2;
    for (; step > 0; step /= 2) {
        const size_t next = pos + step;
        // For the values 3, 1, 4, 2 and target 4, slot 4 (10) is too large, slot 2 (4) is taken
        // and slot 3 (4) exceeds the 0 left, so the answer is index 2. The <= makes an offset on a
        // border belong to the later value.
        if (next <= n && tree[next] <= target) {
            pos = next;
            target -= tree[next];
        }
    }
    return pos;  // index of the first value that makes the sum exceed target
}

// ---- Construction and index

Rope::Rope(std::string_view text) {
    // The text starts as a single chunk of any length, and rebalance cuts it up. The index is
    // built before that, since rebalance leaves it alone when nothing needs splitting.
    if (!text.empty()) {
        Chunk c;
        c.text.assign(text);
        c.newlines = count_newlines(c.text);
        chunks_.push_back(std::move(c));
    }
    rebuild_index();
    if (!chunks_.empty()) rebalance(0, 0);
}

// Recomputes the totals and both indexes from the chunks. It takes each chunk's newline count as
// given, so whoever changes a chunk's text must have updated the count first.
void Rope::rebuild_index() {
    std::vector<size_t> b(chunks_.size()), n(chunks_.size());
    size_ = 0;
    newlines_ = 0;
    for (size_t i = 0; i < chunks_.size(); ++i) {
        b[i] = chunks_[i].text.size();
        n[i] = chunks_[i].newlines;
        size_ += b[i];
        newlines_ += n[i];
    }
    bytes_.build(b);
    breaks_.build(n);
}

size_t Rope::chunk_at(size_t offset, size_t& chunk_start) const {
    if (chunks_.empty()) {
        chunk_start = 0;
        return 0;
    }
    // The end of the text belongs to the last chunk, so that an append has a chunk to go to. For
    // an empty rope the returned 0 names no chunk, and callers test for that themselves.
    if (offset >= size_) {
        const size_t last = chunks_.size() - 1;
        chunk_start = size_ - chunks_[last].text.size();
        return last;
    }
    const size_t i = bytes_.upper(offset, chunks_.size());
    chunk_start = bytes_.prefix(i);
    return i;
}

// ---- Lines and points

size_t Rope::line_start(size_t line) const {
    if (line == 0 || chunks_.empty()) return 0;
    // A line past the end is treated as the last line.
    line = std::min(line, newlines_);
    // The chunk holding the line's preceding break: the first whose
    // cumulative break count reaches `line`.
    const size_t i = breaks_.upper(line - 1, chunks_.size());
    size_t remaining = line - breaks_.prefix(i);
    const size_t base = bytes_.prefix(i);
    const std::string& t = chunks_[i].text;
    for (size_t k = 0; k < t.size(); ++k)
        if (t[k] == '\n' && --remaining == 0) return base + k + 1;
    return size_;  // unreachable while the index is consistent
}

size_t Rope::line_end(size_t line) const {
    // The last line has no break after it and ends with the text. For the others, the start of the
    // next line minus one is the break itself, which is left out of the line.
    if (line >= newlines_) return size_;
    return line_start(line + 1) - 1;
}

size_t Rope::line_of(size_t offset) const {
    offset = std::min(offset, size_);
    if (chunks_.empty()) return 0;
    size_t cs = 0;
    const size_t i = chunk_at(offset, cs);
    const std::string& t = chunks_[i].text;
    // Only breaks before the offset count, so an offset on a newline still belongs to the line it
    // ends.
    const size_t upto = std::min(offset - cs, t.size());
    return breaks_.prefix(i) + static_cast<size_t>(std::count(t.begin(), t.begin() + static_cast<long>(upto), '\n'));
}

Point Rope::offset_to_point(size_t offset) const {
    offset = std::min(offset, size_);
    const size_t line = line_of(offset);
    // The column is counted in bytes, not characters.
    return {line, offset - line_start(line)};
}

size_t Rope::point_to_offset(Point p) const {
    if (p.line > newlines_) return size_;
    const size_t s = line_start(p.line);
    return s + std::min(p.column, line_end(p.line) - s);
}

// ---- Bytes and characters

char Rope::byte_at(size_t offset) const {
    // Returns 0 past the end, which a zero byte in the text also gives, so callers compare with
    // size_ to tell them apart.
    if (offset >= size_) return 0;
    size_t cs = 0;
    const size_t i = chunk_at(offset, cs);
    return chunks_[i].text[offset - cs];
}

// Moves back to the start of the character that holds the offset. Going through byte_at lets it
// cross a chunk border.
size_t Rope::snap(size_t offset) const {
    offset = std::min(offset, size_);
    while (offset > 0 && offset < size_ && is_continuation(static_cast<unsigned char>(byte_at(offset)))) --offset;
    return offset;
}

size_t Rope::prev_char(size_t offset) const {
    // An offset inside a character first goes to that character's start, so the result is the
    // character before it.
    offset = snap(offset);
    if (offset == 0) return 0;
    return snap(offset - 1);
}

size_t Rope::next_char(size_t offset) const {
    offset = snap(offset);
    if (offset >= size_) return size_;
    ++offset;
    while (offset < size_ && is_continuation(static_cast<unsigned char>(byte_at(offset)))) ++offset;
    return offset;
}

// ---- Edits

// Splits oversized chunks and merges undersized ones in [first, last], then
// rebuilds the index when the chunk list changed shape.
void Rope::rebalance(size_t first, size_t last) {
    bool reshaped = false;
    // Split.
    for (size_t i = first; i <= last && i < chunks_.size(); ++i) {
        if (chunks_[i].text.size() <= kMaxChunk) continue;
        std::string whole = std::move(chunks_[i].text);
        std::vector<Chunk> parts;
        size_t pos = 0;
        while (pos < whole.size()) {
            // Aims halfway between the two limits, so that a fresh piece can grow or shrink for a
            // while before it needs work again.
            size_t take = std::min(whole.size() - pos, (kMinChunk + kMaxChunk) / 2);
            // Leave no runt at the end: the last two pieces share what remains.
            if (whole.size() - pos - take < kMinChunk && whole.size() - pos <= kMaxChunk) take = whole.size() - pos;
            if (pos + take < whole.size()) {
                const size_t cut = char_cut(std::string_view(whole).substr(pos), take);
                // A cut of 0 would take nothing and the loop would never advance, so it is
                // ignored.
                if (cut > 0) take = cut;
            }
            Chunk c;
            c.text = whole.substr(pos, take);
            c.newlines = count_newlines(c.text);
            parts.push_back(std::move(c));
            pos += take;
        }
        chunks_.erase(chunks_.begin() + static_cast<long>(i));
        chunks_.insert(chunks_.begin() + static_cast<long>(i), std::make_move_iterator(parts.begin()),
                       std::make_move_iterator(parts.end()));
        // The split put more chunks in the list, so the end of the range and the current position
        // move along with them.
        last += parts.size() - 1;
        i += parts.size() - 1;
        reshaped = true;
    }
    // Merge: a small chunk joins a neighbour (splitting again if too big).
    for (size_t i = first; i <= last && i < chunks_.size();) {
        // A rope of one chunk may be as short as it likes, as there is nothing to join it with.
        if (chunks_[i].text.size() >= kMinChunk || chunks_.size() == 1) {
            ++i;
            continue;
        }
        if (chunks_[i].text.empty()) {
            chunks_.erase(chunks_.begin() + static_cast<long>(i));
            if (last > 0) --last;
            reshaped = true;
            continue;
        }
        // Joins the chunk on the right, or the one on the left when this is the last.
        const size_t j = i + 1 < chunks_.size() ? i + 1 : i - 1;
        const size_t a = std::min(i, j), b = std::max(i, j);
        chunks_[a].text += chunks_[b].text;
        chunks_[a].newlines += chunks_[b].newlines;
        chunks_.erase(chunks_.begin() + static_cast<long>(b));
        reshaped = true;
        if (chunks_[a].text.size() > kMaxChunk) {
            rebalance(a, a);  // splits it; indexes rebuilt there
            ++i;
            continue;
        }
        if (last > 0) --last;
        // Looks at the joined chunk again, since two small ones may still be too small together.
        i = a;
        if (chunks_[a].text.size() >= kMinChunk) ++i;
    }
    // When no chunk was split, joined or dropped, the index is still right: insert and erase
    // adjust it as they change the text.
    if (reshaped) rebuild_index();
}

void Rope::insert(size_t at, std::string_view text) {
    if (text.empty()) return;
    at = std::min(at, size_);
    if (chunks_.empty()) {
        *this = Rope(text);
        return;
    }
    size_t cs = 0;
    // An insert at a chunk boundary goes at the end of the earlier chunk.
    size_t i = chunk_at(at, cs);
    if (at == cs && i > 0) {
        // The start has to move back with the index, so that at - cs becomes the length of the
        // earlier chunk.
        --i;
        cs -= chunks_[i].text.size();
    }
    Chunk& c = chunks_[i];
    const size_t nl = count_newlines(text);
    c.text.insert(at - cs, text);
    c.newlines += nl;
    size_ += text.size();
    newlines_ += nl;
    // Adjusting the sums in place saves a full rebuild on an ordinary insert.
    bytes_.add(i, static_cast<long>(text.size()));
    breaks_.add(i, static_cast<long>(nl));
    // This may replace the chunk list, so `c` must not be used after it.
    if (c.text.size() > kMaxChunk) rebalance(i, i);
}

void Rope::erase(size_t start, size_t end) {
    end = std::min(end, size_);
    start = std::min(start, end);
    if (start == end) return;
    size_t cs = 0;
    const size_t first = chunk_at(start, cs);
    size_t local = start - cs;
    size_t remaining = end - start;
    size_t i = first;
    // Only the first chunk is cut from its middle; later ones lose bytes from their start. Emptied
    // chunks stay in the list during the loop, so the indexes keep their meaning until rebalance
    // drops them.
    for (; remaining > 0 && i < chunks_.size(); ++i, local = 0) {
        Chunk& c = chunks_[i];
        const size_t take = std::min(remaining, c.text.size() - local);
        const size_t nl = count_newlines(std::string_view(c.text).substr(local, take));
        c.text.erase(local, take);
        c.newlines -= nl;
        size_ -= take;
        newlines_ -= nl;
        bytes_.add(i, -static_cast<long>(take));
        breaks_.add(i, -static_cast<long>(nl));
        remaining -= take;
    }
    // With no text left the list is cleared, as a rope holds no empty chunk.
    if (size_ == 0) {
        chunks_.clear();
        rebuild_index();
        return;
    }
    // The touched chunks and their neighbours: emptied ones go, small ones merge.
    const size_t lo = first > 0 ? first - 1 : 0;
    // `i` is one past the last chunk touched, which makes it the right neighbour, if there is one.
    const size_t hi = std::min(i, chunks_.size() - 1);
    rebalance(lo, hi);
}

void Rope::replace(size_t start, size_t end, std::string_view text) {
    // Clamped here so that both steps use the same start. Erasing leaves the bytes before it
    // alone, so the offset is still right for the insert.
    end = std::min(end, size_);
    start = std::min(start, end);
    erase(start, end);
    insert(start, text);
}

std::string Rope::slice(size_t start, size_t end) const {
    std::string out;
    end = std::min(end, size_);
    if (start >= end) return out;
    out.reserve(end - start);
    // Appends a whole piece per chunk, already trimmed to the range.
    for (std::string_view v : chunks(start, end)) out += v;
    return out;
}

bool Rope::check_invariants() const {
    size_t bytes = 0, breaks = 0;
    for (size_t i = 0; i < chunks_.size(); ++i) {
        const Chunk& c = chunks_[i];
        if (c.text.size() > kMaxChunk + 3) return false;
        // Looser than the limit rebalance merges at, since a cut between characters may leave a
        // piece slightly short.
        if (chunks_.size() > 1 && c.text.size() < kMinChunk / 2) return false;
        if (c.text.empty()) return false;
        if (c.newlines != count_newlines(c.text)) return false;
        if (!c.text.empty() && is_continuation(static_cast<unsigned char>(c.text[0])) && i > 0) {
            // A chunk may only start mid-character when the text itself is not UTF-8.
            const std::string& p = chunks_[i - 1].text;
            if (!p.empty() && static_cast<unsigned char>(p.back()) >= 0xC0) return false;
        }
        // Compares each prefix with a running sum, so one wrong slot in either index shows up at
        // the first chunk it affects.
        if (bytes_.prefix(i + 1) != bytes + c.text.size()) return false;
        if (breaks_.prefix(i + 1) != breaks + c.newlines) return false;
        bytes += c.text.size();
        breaks += c.newlines;
    }
    return bytes == size_ && breaks == newlines_;
}

// ---- Chunk iteration

Rope::ChunkRange Rope::chunks(size_t start, size_t end) const {
    ChunkRange r;
    // The range refers to the rope and copies no text, so it must not be used after an edit.
    r.rope_ = this;
    end = std::min(end, size_);
    start = std::min(start, end);
    r.start_ = start;
    r.end_ = end;
    if (start == end || chunks_.empty()) return r;
    size_t cs = 0;
    r.first_ = chunk_at(start, cs);
    r.first_start_ = cs;
    size_t ce = 0;
    // last_ is one past the final chunk. Asking for end - 1 keeps out a chunk that would add
    // nothing: with 10-byte chunks, the range 0 to 10 ends at chunk 0.
    r.last_ = chunk_at(end - 1, ce) + 1;
    return r;
}

Rope::ChunkRange Rope::chunks() const { return chunks(0, size_); }

bool Rope::equals(std::string_view text) const {
    if (text.size() != size_) return false;
    size_t at = 0;
    for (std::string_view chunk : chunks()) {
        // The lengths are known to match, so `at` never passes the end of `text`.
        if (text.compare(at, chunk.size(), chunk) != 0) return false;
        at += chunk.size();
    }
    return true;
}

Rope::ChunkRange::iterator Rope::ChunkRange::begin() const {
    iterator it;
    // Iterators point back at the range, so it must outlive them; a range-for loop keeps a
    // temporary one alive.
    it.range_ = this;
    it.chunk_ = first_;
    it.chunk_start_ = first_start_;
    return it;
}

Rope::ChunkRange::iterator Rope::ChunkRange::end() const {
    iterator it;
    it.range_ = this;
    it.chunk_ = last_;
    return it;
}

std::string_view Rope::ChunkRange::iterator::operator*() const {
    const std::string& t = range_->rope_->chunks_[chunk_].text;
    // Only the first and last chunk are trimmed. With 10-byte chunks, the range 3 to 12 gives
    // bytes 3 to 10 of the first and 0 to 2 of the second.
    const size_t a = range_->start_ > chunk_start_ ? range_->start_ - chunk_start_ : 0;
    const size_t b = std::min(t.size(), range_->end_ - chunk_start_);
    return std::string_view(t).substr(a, b - a);
}

Rope::ChunkRange::iterator& Rope::ChunkRange::iterator::operator++() {
    // Adds the length of the chunk being left, so it has to come before the index moves.
    chunk_start_ += range_->rope_->chunks_[chunk_].text.size();
    ++chunk_;
    return *this;
}

}  // namespace rope
