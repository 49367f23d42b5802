// The Parquet file format as the staging sink writes it: column chunks of
// data pages (format 1 pages, Snappy-compressed, at most 20,000 rows and
// about 1 MiB of values each), dictionary-encoded where a chunk's distinct
// values are few enough, with each chunk's null count and bounds; and the
// footer that describes the file's schema and row groups.
//
// Every Arrow type maps to one plain Parquet column: Boolean to BOOLEAN,
// Int16 to INT32 marked as a 16-bit integer, Int32 and Int64 to INT32 and
// INT64, Float32 and Float64 to FLOAT and DOUBLE, Utf8 to BYTE_ARRAY marked
// as a string and Binary to BYTE_ARRAY. A nullable field is OPTIONAL, any
// other REQUIRED.
#pragma once

#include "platform/arrow/array.h"
#include "platform/arrow/schema.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace warehouse::parquet {

// The file's first and last four bytes.
inline constexpr std::string_view kMagic = "PAR1";

// Values [offset, offset + length) of one array.
struct ColumnPiece {
    const platform::arrow::Array* array = nullptr;
    int64_t offset = 0;
    int64_t length = 0;
};

// What the footer says of one column chunk; offsets count from the chunk's
// first byte until the chunk is placed in the file.
struct ChunkInfo {
    int64_t values = 0;  // rows, nulls included
    int64_t nulls = 0;
    int64_t uncompressed_bytes = 0;  // every page with its header, before compression
    int64_t compressed_bytes = 0;    // as written
    std::optional<int64_t> dictionary_page;
    int64_t first_data_page = 0;
    bool dictionary = false;
    // Lower and upper bound, in the column's plain encoding (text without its
    // length); none where the chunk has no value to bound them or they
    // would not be exact (a float column holding NaN, a very long text).
    std::optional<std::string> min, max;
};

// A chunk's bytes as the pieces they are made of (each page's header, then
// its compressed bytes), written one after another without being copied
// into one string first.
struct EncodedChunk {
    std::vector<std::string> pieces;
    size_t size = 0;  // the pieces' bytes together
    ChunkInfo info;
};

// The column chunk of `pieces`, one after another, which all have `type`
// (`nullable`: whether the pages carry definition levels), made in three
// steps so that a chunk's pages can be made side by side: the pages planned
// (the values gathered, the dictionary decided), each page finished (its
// payload made and compressed; any order, any thread, each page by one
// thread), and the pages behind their headers as one chunk, with the
// chunk's bounds.
struct RawPage {
    int32_t type = 0;
    int32_t values = 0;
    int32_t encoding = 0;
    bool dictionary = false;
    // Makes `payload` when the page is finished; none where it is made.
    std::function<void(RawPage&)> fill;
    std::string payload;  // handed back once it is compressed
    size_t payload_bytes = 0;
    std::string compressed;
};
struct RawChunk {
    std::vector<RawPage> pages;  // the dictionary page first, where there is one
    ChunkInfo info;              // without the sizes and offsets
    // Sets the bounds in `info` once every page is finished; none where
    // they are set already.
    std::function<void(ChunkInfo&)> bound;
};
// Memory for the values a writer gathers to prepare its chunks, kept from
// row group to row group: the groups of one file are alike, so each one
// after the first takes the blocks the ones before it gave back instead of
// memory the system must fault in (and zero) afresh. Blocks of less than
// `kSmallest` bytes come from the heap as usual. Everything is released
// with the memory. Safe for use from several threads.
class ChunkMemory {
public:
    static constexpr size_t kSmallest = 64u << 10;
    ChunkMemory();
    ChunkMemory(const ChunkMemory&) = delete;
    ChunkMemory& operator=(const ChunkMemory&) = delete;
    ~ChunkMemory();

    // At least `bytes`, aligned for any type.
    void* take(size_t bytes);
    // A block from `take` of that many bytes.
    void give(void* block, size_t bytes) noexcept;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// An allocator drawing on a ChunkMemory, or on the heap without one.
template <class T>
struct ChunkAllocator {
    using value_type = T;
    ChunkMemory* memory = nullptr;
    ChunkAllocator() = default;
    explicit ChunkAllocator(ChunkMemory* m) : memory(m) {}
    template <class U>
    ChunkAllocator(const ChunkAllocator<U>& other) : memory(other.memory) {}
    T* allocate(size_t n) {
        if (!memory) return std::allocator<T>().allocate(n);
        return static_cast<T*>(memory->take(n * sizeof(T)));
    }
    void deallocate(T* p, size_t n) noexcept {
        if (!memory) return std::allocator<T>().deallocate(p, n);
        memory->give(p, n * sizeof(T));
    }
    template <class U>
    bool operator==(const ChunkAllocator<U>& other) const { return memory == other.memory; }
};
template <class T>
using ChunkVector = std::vector<T, ChunkAllocator<T>>;

// `memory`, when given, serves the values gathered for the chunk; it must
// outlive the chunk.
RawChunk prepare_column_chunk(platform::arrow::Type type, bool nullable, std::span<const ColumnPiece> pieces,
                              ChunkMemory* memory = nullptr);
// A finishing thread's buffers, kept from page to page: payloads made here
// are made in `payload`, and every page is compressed into `compressed`
// before its bytes are copied out, so that no page's output is zero-filled
// and faulted in afresh at its largest possible size.
struct PageRoom {
    std::string payload;
    std::string compressed;
};
void finish_page(RawPage& page, PageRoom& room);
EncodedChunk assemble_column_chunk(RawChunk&& chunk);

// One row group as placed in the file: `chunk_offsets[c]` is where column
// c's chunk begins.
struct RowGroupInfo {
    int64_t rows = 0;
    std::vector<int64_t> chunk_offsets;
    std::vector<ChunkInfo> columns;
};

// The names the file's columns get: the schema's, a repeated one made
// unique by "_1", "_2", ... (a Parquet group's children need distinct
// names).
std::vector<std::string> column_names(const platform::arrow::Schema& schema);

// The footer, from the file metadata to the closing magic: the schema, the
// row groups, the key-value pairs and the metadata's length.
std::string file_footer(const platform::arrow::Schema& schema, std::span<const RowGroupInfo> groups,
                        std::span<const std::pair<std::string, std::string>> key_values);

}  // namespace warehouse::parquet
