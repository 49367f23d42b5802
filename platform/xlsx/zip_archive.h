// Zip archives held in memory, over libzip: a reader of entries by index and
// name, and a writer that builds a new archive in a growing buffer. Entries
// added to the writer are compressed when the archive is finished (Deflate
// at zlib's default level 6); an entry copied from a reader is read
// decompressed and compressed again then, unless it is copied packed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/result.h"

struct zip;
struct zip_source;

namespace xlsx {

// An entry's modification time in the MS-DOS form zip stores.
struct DosTime {
    std::uint16_t time = 0;
    std::uint16_t date = (1 << 5) | 1;  // 1980-01-01 00:00

    // The UTC date and time of `t`; 1980-01-01 00:00 when the DOS form
    // cannot hold it (before 1980 or after 2107).
    static DosTime from_utc(std::time_t t);
};

enum class ZipMethod : std::uint8_t { Store = 0, Deflate = 1 };

// What one read of a package may unpack in all: the bytes inflated over
// every part, and the cells (and shared strings) over every sheet. The
// archive and the workbook reader charge it while they stream; once past,
// it stays past, and the read that shares it is to be given up whole.
class ReadBudget {
public:
    // What a cell read from a worksheet costs in memory while the sheet is
    // built (its read form beside its text), so that the cells a byte limit
    // allows fit in those bytes together with the part they come from.
    static constexpr std::uint64_t kBytesPerCell = 256;

    ReadBudget(std::uint64_t bytes, std::uint64_t cells) : bytes_(bytes), cells_(cells) {}
    // Defaults sized for this machine's memory: a quarter of it in bytes
    // (at least 512 MiB, at most 32 GiB), one cell per kBytesPerCell of
    // those bytes.
    static ReadBudget for_this_machine();
    // The user's settings: unset bytes take this machine's default, unset
    // cells one per kBytesPerCell of the bytes.
    static ReadBudget from_settings(std::optional<std::uint64_t> bytes, std::optional<std::uint64_t> cells);

    std::uint64_t byte_limit() const { return bytes_; }
    std::uint64_t cell_limit() const { return cells_; }
    std::uint64_t bytes_left() const { return bytes_ - bytes_used_; }
    // False (and exceeded from then on) when `n` more would pass the limit.
    bool take_bytes(std::uint64_t n);
    bool take_cells(std::uint64_t n);
    bool exceeded() const { return exceeded_; }

private:
    std::uint64_t bytes_;
    std::uint64_t cells_;
    std::uint64_t bytes_used_ = 0;
    std::uint64_t cells_used_ = 0;
    bool exceeded_ = false;
};

// A part whose bytes arrive while it is read, inflating on another thread:
// room() is all there will be, and only the bytes below what wait_past has
// given may be read.
class ArrivingBytes {
public:
    struct Arrived {
        std::size_t bytes = 0;
        bool done = false;  // every byte has arrived, or the inflating failed
    };
    virtual ~ArrivingBytes() = default;
    virtual std::string_view room() const = 0;
    // Waits until more than `n` bytes have arrived or the inflating has
    // ended.
    virtual Arrived wait_past(std::size_t n) const = 0;
    // Waits for the end: the inflating's error, if it failed.
    virtual platform::Result<void> wait_done() const = 0;
};

class ZipReader;

// An entry inflated on a thread of its own into room of the size the
// archive's directory gives. The archive it comes from is busy until the
// inflating has ended: nothing else may read it meanwhile. Dropping it
// stops the inflating and waits for its thread.
class InflatingEntry final : public ArrivingBytes {
public:
    ~InflatingEntry() override;
    InflatingEntry(const InflatingEntry&) = delete;
    InflatingEntry& operator=(const InflatingEntry&) = delete;

    std::string_view room() const override;
    Arrived wait_past(std::size_t n) const override;
    platform::Result<void> wait_done() const override;

    struct State;

private:
    friend class ZipReader;
    explicit InflatingEntry(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

class ZipReader {
public:
    // Opens the archive in `bytes`, which must outlive the reader. The error
    // is libzip's message ("Not a zip archive").
    static platform::Result<std::unique_ptr<ZipReader>> open(std::string_view bytes);
    ~ZipReader();
    ZipReader(const ZipReader&) = delete;
    ZipReader& operator=(const ZipReader&) = delete;

    std::size_t entry_count() const;
    platform::Result<std::string> entry_name(std::size_t index) const;
    // The index of the entry named exactly `name`, or -1.
    long find(std::string_view name) const;
    // The decompressed content of an entry.
    platform::Result<std::string> read(std::size_t index) const;
    // As read, refused once the content passes `limit` bytes (whatever size
    // the directory claims), so a small entry cannot inflate without bound.
    platform::Result<std::string> read(std::size_t index, std::size_t limit) const;
    // As read with a limit, the bytes inflated on a thread of their own
    // while the caller reads what has arrived. None when the directory
    // gives no size or one below `from_bytes`: such an entry is read whole.
    // The budget is charged the directory's size at once.
    platform::Result<std::unique_ptr<InflatingEntry>> inflate_in_background(std::size_t index, std::size_t limit,
                                                                            std::size_t from_bytes) const;
    // Every read from now on is charged to `budget` as well (bytes as they
    // inflate); past it a read fails and the budget says so.
    void set_budget(std::shared_ptr<ReadBudget> budget) { budget_ = std::move(budget); }
    const std::shared_ptr<ReadBudget>& budget() const { return budget_; }

private:
    ZipReader(zip* archive, zip_source* source) : archive_(archive), source_(source) {}
    friend class ZipWriter;
    zip* archive_;
    zip_source* source_;
    std::shared_ptr<ReadBudget> budget_;
};

class ZipWriter {
public:
    ZipWriter();
    ~ZipWriter();
    ZipWriter(const ZipWriter&) = delete;
    ZipWriter& operator=(const ZipWriter&) = delete;

    // Adds an entry holding `data` (kept by the writer until finish).
    platform::Result<void> add(std::string_view name, std::string data, ZipMethod method,
                               DosTime mtime);
    // As add, for bytes the caller keeps alive until finish.
    platform::Result<void> add_view(std::string_view name, std::string_view data,
                                    ZipMethod method, DosTime mtime);
    // Adds entry `index` of `from` under `name`, decompressed and compressed
    // again by `method`. `from` must stay open until finish.
    platform::Result<void> add_copy(std::string_view name, const ZipReader& from,
                                    std::size_t index, ZipMethod method, DosTime mtime);
    // Adds entry `index` of `from` under `name` with its bytes as they lie
    // in `from`, compressed or stored: nothing is inflated or deflated
    // again. `from` must stay open until finish.
    platform::Result<void> add_packed_copy(std::string_view name, const ZipReader& from, std::size_t index,
                                           DosTime mtime);
    // Writes the central directory and returns the archive's bytes.
    platform::Result<std::string> finish();

private:
    platform::Result<void> add_source(std::string_view name, zip_source* source,
                                      ZipMethod method, DosTime mtime);

    zip_source* buffer_ = nullptr;
    zip* archive_ = nullptr;
    std::string open_error_;
    std::deque<std::string> owned_;
};

}  // namespace xlsx
