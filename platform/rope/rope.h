// A rope: UTF-8 text held as a sequence of chunks whose sizes stay between
// kMinChunk and kMaxChunk bytes (chunks split and merge as edits require),
// with Fenwick trees over the chunks' byte and line-break counts so that
// offsets, lines and (line, column) points convert in logarithmic time.
//
// Offsets are byte offsets into the text, columns are bytes from the start
// of a line. Offsets past the end are clamped; chunk boundaries never fall
// inside a UTF-8 sequence, so every chunk is valid text on its own.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace rope {

inline constexpr size_t kMinChunk = 256;
inline constexpr size_t kMaxChunk = 1024;

// A position as line (from 0) and byte column within the line.
struct Point {
    size_t line = 0;
    size_t column = 0;
    friend bool operator==(const Point& a, const Point& b) = default;
};

class Rope {
public:
    Rope() = default;
    explicit Rope(std::string_view text);

    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    // Lines are separated by "\n": an empty text has one line, a text
    // ending in "\n" has an empty last line.
    size_t line_count() const { return newlines_ + 1; }

    // The offset of the first byte of `line` (clamped to the last line).
    size_t line_start(size_t line) const;
    // The offset of the line's "\n" (or the end of the text).
    size_t line_end(size_t line) const;
    size_t line_len(size_t line) const { return line_end(line) - line_start(line); }
    // The line holding `offset`; an offset right after "\n" starts the next.
    size_t line_of(size_t offset) const;

    Point offset_to_point(size_t offset) const;
    // The column is clamped to the line's length.
    size_t point_to_offset(Point p) const;

    // The byte at `offset` (0 past the end).
    char byte_at(size_t offset) const;
    // Moves `offset` back to the start of the UTF-8 character it falls in.
    size_t snap(size_t offset) const;
    size_t prev_char(size_t offset) const;
    size_t next_char(size_t offset) const;

    void insert(size_t at, std::string_view text);
    void erase(size_t start, size_t end);
    void replace(size_t start, size_t end, std::string_view text);

    std::string slice(size_t start, size_t end) const;
    std::string line_text(size_t line) const { return slice(line_start(line), line_end(line)); }
    std::string to_string() const { return slice(0, size_); }
    // Whether the text is exactly `text`, compared chunk by chunk without a
    // copy.
    bool equals(std::string_view text) const;

    // The chunks of [start, end) as views, in order; valid until the next edit.
    class ChunkRange;
    ChunkRange chunks(size_t start, size_t end) const;
    ChunkRange chunks() const;

    size_t chunk_count() const { return chunks_.size(); }
    // Sizes within bounds and counts consistent (for tests).
    bool check_invariants() const;

private:
    friend class ChunkRange;
    struct Chunk {
        std::string text;
        size_t newlines = 0;
    };
    // Fenwick tree over per-chunk values.
    struct Fenwick {
        std::vector<size_t> tree;
        void build(const std::vector<size_t>& values);
        void add(size_t i, long delta);
        size_t prefix(size_t n) const;  // sum of the first n values
        // The first index whose prefix sum (inclusive) exceeds `target`.
        size_t upper(size_t target, size_t n) const;
    };

    // The chunk holding `offset` and the offset of that chunk's start; an
    // offset at a chunk boundary belongs to the later chunk (the last at the end).
    size_t chunk_at(size_t offset, size_t& chunk_start) const;
    void rebuild_index();
    void rebalance(size_t first, size_t last);

    std::vector<Chunk> chunks_;
    Fenwick bytes_, breaks_;
    size_t size_ = 0;
    size_t newlines_ = 0;
};

class Rope::ChunkRange {
public:
    class iterator {
    public:
        using value_type = std::string_view;
        using difference_type = std::ptrdiff_t;
        std::string_view operator*() const;
        iterator& operator++();
        friend bool operator==(const iterator& a, const iterator& b) { return a.chunk_ == b.chunk_; }

    private:
        friend class ChunkRange;
        const ChunkRange* range_ = nullptr;
        size_t chunk_ = 0;
        size_t chunk_start_ = 0;  // offset of chunk_ in the text
    };
    iterator begin() const;
    iterator end() const;

private:
    friend class Rope;
    friend class iterator;
    const Rope* rope_ = nullptr;
    size_t first_ = 0, last_ = 0;  // chunk indices [first_, last_)
    size_t start_ = 0, end_ = 0;   // byte range
    size_t first_start_ = 0;       // offset of chunk first_
};

}  // namespace rope
