#include "warehouse/sink/parquet_sink.h"

#include "platform/arrow/ipc_schema.h"
#include "platform/core/cores.h"
#include "warehouse/sink/parquet_format.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <span>
#include <thread>

namespace warehouse {

using platform::arrow::RecordBatch;

namespace {

constexpr const char* kCreateStep = "create parquet writer";
constexpr const char* kWriteStep = "write parquet batch";
constexpr const char* kCloseStep = "close parquet writer";

// The most rows a row group holds whatever its byte target, so that groups
// are encoded and written while the stream still arrives instead of all at
// once after its end.
constexpr uint64_t kMaxRowGroupRows = 122'880;

// Row groups held at once (being encoded, or encoded and waiting for the
// ones before them) take about this much at most, and never fewer than two.
constexpr uint64_t kHeldBytes = 256ull << 20;

unsigned encoder_threads() { return std::clamp(platform::usable_cores(), 1u, 8u); }

// The page rooms of encoder threads that have ended, for the next file's
// threads: a room's buffers are then already faulted in, instead of being
// faulted in afresh by every file. At most one room per encoder thread is
// kept, and only rooms of ordinary pages (about 2 MiB each). The list is
// never destroyed, since a sink's threads may end while the process exits.
constexpr size_t kRoomKeptBytes = 4u << 20;
struct KeptRooms {
    std::mutex mutex;
    std::vector<parquet::PageRoom> rooms;
};
KeptRooms& kept_rooms() {
    static auto* kept = new KeptRooms;
    return *kept;
}

parquet::PageRoom take_room() {
    KeptRooms& kept = kept_rooms();
    std::lock_guard lock(kept.mutex);
    if (kept.rooms.empty()) return {};
    parquet::PageRoom room = std::move(kept.rooms.back());
    kept.rooms.pop_back();
    return room;
}

void keep_room(parquet::PageRoom room) {
    if (room.payload.capacity() + room.compressed.capacity() > kRoomKeptBytes) return;
    KeptRooms& kept = kept_rooms();
    std::lock_guard lock(kept.mutex);
    if (kept.rooms.size() < encoder_threads()) kept.rooms.push_back(std::move(room));
}

// Writes all of `parts`, one after another, at the file's end; the error's
// text, if any. A part written only in part is taken up where it stopped.
std::optional<std::string> write_all(int fd, std::vector<iovec> parts) {
    size_t next = 0;
    while (next < parts.size()) {
        const int count = int(std::min<size_t>(parts.size() - next, IOV_MAX));
        ssize_t n = ::writev(fd, parts.data() + next, count);
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::strerror(errno);
        }
        while (next < parts.size() && size_t(n) >= parts[next].iov_len) n -= ssize_t(parts[next++].iov_len);
        if (n > 0) {
            parts[next].iov_base = static_cast<char*>(parts[next].iov_base) + n;
            parts[next].iov_len -= size_t(n);
        }
    }
    return std::nullopt;
}

std::optional<std::string> write_all(int fd, std::string_view bytes) {
    return write_all(fd, std::vector<iovec>{{const_cast<char*>(bytes.data()), bytes.size()}});
}

// A column chunk's pieces (its pages' headers and compressed bytes), as
// they are, without being joined first.
std::optional<std::string> write_all(int fd, std::span<const std::string> pieces) {
    std::vector<iovec> parts;
    parts.reserve(pieces.size());
    for (const std::string& p : pieces) parts.push_back({const_cast<char*>(p.data()), p.size()});
    return write_all(fd, std::move(parts));
}

}  // namespace

// The writer's side: the open file, the row group being gathered, and the
// groups on their way to the file with the threads that encode them. A full
// group's columns become one task each, and a column of several pages one
// further task per page to compress; whichever thread finishes the oldest
// group's last column writes every group that is then complete, in order,
// while the others go on encoding.
struct ParquetSink::Writer {
    // Rows [offset, offset + length) of one batch.
    struct Part {
        RecordBatch batch;
        int64_t offset = 0;
        int64_t length = 0;
    };
    struct Group {
        std::vector<Part> parts;
        int64_t rows = 0;
        std::vector<parquet::EncodedChunk> chunks;
        size_t pending = 0;  // columns still being encoded
        // A column's pages while they are compressed, and how many are left.
        std::vector<parquet::RawChunk> raw;
        std::vector<size_t> pages_left;
    };
    using GroupRef = std::shared_ptr<Group>;
    // A column of a group to prepare (`page` none), or one of its pages to
    // compress.
    struct Task {
        GroupRef group;
        size_t column = 0;
        std::optional<size_t> page;
    };

    // First, so that it outlives every chunk still held below.
    parquet::ChunkMemory memory;
    platform::arrow::SchemaRef schema;
    std::filesystem::path path;
    uint64_t row_group_rows = 0;
    size_t held_groups = 2;
    int fd = -1;

    std::mutex mutex;
    std::condition_variable changed;
    std::deque<GroupRef> groups;       // in file order, not yet written
    std::deque<Task> tasks;
    bool writing = false;              // a thread is writing groups
    bool stopping = false;
    std::optional<std::string> error;  // the first failed write
    int64_t file_bytes = 0;
    std::vector<parquet::RowGroupInfo> written;
    std::vector<std::thread> threads;

    // Rows not yet queued, fewer than a row group: whole batches but the
    // first, whose first `gathered_offset` rows are queued already. Only
    // the sink's thread touches them.
    std::deque<RecordBatch> gathered;
    int64_t gathered_offset = 0;
    uint64_t gathered_rows = 0;

    ~Writer() {
        {
            std::lock_guard lock(mutex);
            stopping = true;
        }
        changed.notify_all();
        for (auto& t : threads) t.join();
        if (fd >= 0) ::close(fd);
    }

    // Opens the file, writes its opening magic and starts the threads. The
    // file was made empty by the first batch already: it is not truncated a
    // second time, since on ext4 a file truncated to nothing has every block
    // allocated and its writeback started when it is closed, which would put
    // the whole file's writeback on the query's path. Should it have grown
    // meanwhile, it is cut back.
    std::optional<WarehouseError> start() {
        fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0)
            return WarehouseError::internal(fmt::format("{}: {}: {}", kCreateStep, path.string(), std::strerror(errno)));
        struct stat st {};
        if (::fstat(fd, &st) != 0 || (st.st_size != 0 && ::ftruncate(fd, 0) != 0))
            return WarehouseError::internal(fmt::format("{}: {}: {}", kCreateStep, path.string(), std::strerror(errno)));
        if (auto failed = write_all(fd, parquet::kMagic))
            return WarehouseError::internal(fmt::format("{}: {}: {}", kCreateStep, path.string(), *failed));
        file_bytes = int64_t(parquet::kMagic.size());
        for (unsigned i = 0, n = encoder_threads(); i < n; ++i)
            threads.emplace_back([this] {
                pthread_setname_np(pthread_self(), "vx-parquet");  // as `top -H` and profilers show it
                work();
            });
        return std::nullopt;
    }

    WarehouseError failure(const char* step) {
        std::lock_guard lock(mutex);
        return WarehouseError::internal(std::string(step) + ": " + error.value_or("the writer stopped"));
    }

    // A column's pages are made and compressed side by side: they go to the
    // front of the line, so that the oldest group is done first.
    void work() {
        parquet::PageRoom room = take_room();  // this thread's pages are made and compressed in it
        std::unique_lock lock(mutex);
        for (;;) {
            changed.wait(lock, [&] { return stopping || !tasks.empty(); });
            if (stopping) {
                lock.unlock();
                keep_room(std::move(room));
                return;
            }
            Task task = std::move(tasks.front());
            tasks.pop_front();
            lock.unlock();
            Group& group = *task.group;
            const size_t column = task.column;
            std::optional<parquet::RawChunk> whole;
            if (!task.page) {
                std::vector<parquet::ColumnPiece> pieces;
                pieces.reserve(group.parts.size());
                for (const Part& p : group.parts) pieces.push_back({&p.batch.column(column), p.offset, p.length});
                const auto& field = schema->field(column);
                parquet::RawChunk raw = parquet::prepare_column_chunk(field.type, field.nullable, pieces, &memory);
                if (raw.pages.size() <= 1) {
                    for (auto& page : raw.pages) parquet::finish_page(page, room);
                    whole = std::move(raw);
                } else {
                    lock.lock();
                    const size_t n = raw.pages.size();
                    group.raw[column] = std::move(raw);
                    group.pages_left[column] = n;
                    for (size_t k = n; k-- > 0;) tasks.push_front({task.group, column, k});
                    changed.notify_all();
                    continue;
                }
            } else {
                parquet::finish_page(group.raw[column].pages[*task.page], room);
                lock.lock();
                const bool last = --group.pages_left[column] == 0;
                if (!last) continue;
                whole = std::move(group.raw[column]);
                lock.unlock();
            }
            parquet::EncodedChunk chunk = parquet::assemble_column_chunk(std::move(*whole));
            lock.lock();
            group.chunks[column] = std::move(chunk);
            --group.pending;
            write_ready(lock);
        }
    }

    // Writes every complete group at the head of the line, unless another
    // thread is at it; called with the lock held.
    void write_ready(std::unique_lock<std::mutex>& lock) {
        while (!writing && !stopping && !groups.empty() && groups.front()->pending == 0) {
            GroupRef group = std::move(groups.front());
            groups.pop_front();
            if (error) continue;  // the file is lost already: drop the rest
            writing = true;
            int64_t at = file_bytes;
            lock.unlock();
            parquet::RowGroupInfo info;
            info.rows = group->rows;
            std::optional<std::string> failed;
            for (auto& chunk : group->chunks) {
                if (!failed) failed = write_all(fd, chunk.pieces);
                info.chunk_offsets.push_back(at);
                at += int64_t(chunk.size);
                chunk.pieces = {};
                info.columns.push_back(std::move(chunk.info));
            }
            group.reset();
            lock.lock();
            writing = false;
            if (failed) error = fmt::format("write {}: {}", path.string(), *failed);
            else {
                file_bytes = at;
                written.push_back(std::move(info));
            }
            changed.notify_all();
        }
    }

    // Queues a full group for its columns' encoding, waiting while the
    // groups held are as many as allowed; false once a write has failed.
    bool push(GroupRef group) {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return groups.size() < held_groups || error; });
        if (error) return false;
        group->chunks.resize(schema->size());
        group->raw.resize(schema->size());
        group->pages_left.assign(schema->size(), 0);
        group->pending = schema->size();
        groups.push_back(group);
        for (size_t c = 0; c < schema->size(); ++c) tasks.push_back({group, c, std::nullopt});
        changed.notify_all();
        write_ready(lock);
        return true;
    }

    // Gathers the batch and queues every whole row group gathered.
    bool add(RecordBatch batch) {
        if (batch.num_rows() == 0) return true;
        gathered_rows += uint64_t(batch.num_rows());
        gathered.push_back(std::move(batch));
        while (gathered_rows >= row_group_rows)
            if (!queue_gathered(row_group_rows)) return false;
        return true;
    }

    // Queues the first `rows` gathered rows as one group and lets go of the
    // batches they used up.
    bool queue_gathered(uint64_t rows) {
        auto group = std::make_shared<Group>();
        group->rows = int64_t(rows);
        uint64_t left = rows;
        int64_t offset = gathered_offset;
        for (const RecordBatch& b : gathered) {
            const int64_t take = std::min<int64_t>(int64_t(left), b.num_rows() - offset);
            group->parts.push_back({b, offset, take});
            left -= uint64_t(take);
            offset = 0;
            if (left == 0) break;
        }
        const Part& last = group->parts.back();
        const size_t used_up = group->parts.size() - (last.offset + last.length < last.batch.num_rows() ? 1 : 0);
        gathered_offset = used_up < group->parts.size() ? last.offset + last.length : 0;
        gathered.erase(gathered.begin(), gathered.begin() + std::ptrdiff_t(used_up));
        gathered_rows -= rows;
        return push(std::move(group));
    }

    // Waits for every group to be written, then writes the footer and
    // closes the file.
    std::optional<WarehouseError> close() {
        std::vector<parquet::RowGroupInfo> groups_written;
        {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return (groups.empty() && !writing) || error; });
            if (error) return WarehouseError::internal(std::string(kCloseStep) + ": " + *error);
            groups_written = std::move(written);
        }
        const std::pair<std::string, std::string> key_values[] = {
            {"ARROW:schema", platform::arrow::schema_metadata_value(*schema)}};
        const std::string footer = parquet::file_footer(*schema, groups_written, key_values);
        std::optional<std::string> failed = write_all(fd, footer);
        if (::close(fd) != 0 && !failed) failed = std::strerror(errno);
        fd = -1;
        if (failed) return WarehouseError::internal(fmt::format("{}: write {}: {}", kCloseStep, path.string(), *failed));
        return std::nullopt;
    }
};

ParquetSink::ParquetSink(std::filesystem::path path, SinkOptions options)
    : path_(std::move(path)), options_(options) {}

ParquetSink ParquetSink::create(std::filesystem::path path, SinkOptions options) {
    return ParquetSink(std::move(path), options);
}

ParquetSink::ParquetSink(ParquetSink&&) noexcept = default;
ParquetSink& ParquetSink::operator=(ParquetSink&&) noexcept = default;
ParquetSink::~ParquetSink() = default;

uint64_t ParquetSink::row_group_rows() const { return writer_ ? writer_->row_group_rows : 0; }

WResult<void> ParquetSink::start_writer() {
    auto w = std::make_unique<Writer>();
    w->schema = schema_;
    w->path = path_;
    // Row groups by rows, sized from what has arrived so far.
    uint64_t rows = 0, bytes = 0;
    for (const auto& b : writer_queue_) {
        rows += uint64_t(b.num_rows());
        bytes += b.buffer_bytes();
    }
    uint64_t per_row = rows ? std::max<uint64_t>(1, bytes / rows) : 1;
    w->row_group_rows = std::clamp<uint64_t>(options_.row_group_bytes / per_row, 1, kMaxRowGroupRows);
    w->held_groups = size_t(std::max<uint64_t>(2, kHeldBytes / std::max<uint64_t>(1, w->row_group_rows * per_row)));
    w->held_groups = std::min<size_t>(w->held_groups, encoder_threads() + 1);
    if (auto failed = w->start()) return *failed;
    Writer* raw = w.get();
    bool fed = true;
    for (auto& b : writer_queue_)
        if (fed) fed = raw->add(std::move(b));
    writer_queue_.clear();
    writer_ = std::move(w);
    if (!fed) return writer_->failure(kCreateStep);
    return {};
}

WResult<void> ParquetSink::write(const RecordBatch& batch) {
    if (!file_created_) {
        int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0)
            return WarehouseError::internal(
                fmt::format("open staging parquet {}: {}", path_.string(), std::strerror(errno)));
        // A file left over from an earlier run keeps its mode through O_TRUNC.
        fchmod(fd, 0600);
        ::close(fd);
        file_created_ = true;
        schema_ = batch.schema_ref();
    } else if (batch.schema() != *schema_) {
        return WarehouseError::internal(
            std::string(kWriteStep) + ": the batch's schema differs from the staging file's schema");
    }
    if (!writer_) {
        // Wait for the first rows before choosing the row-group size.
        writer_queue_.push_back(batch);
        if (batch.num_rows() > 0)
            if (auto started = start_writer(); !started) return started;
    } else if (!writer_->add(batch)) {
        return writer_->failure(kWriteStep);
    }
    rows_ += uint64_t(batch.num_rows());
    return {};
}

WResult<SinkSummary> ParquetSink::finish() && {
    if (!file_created_) return SinkSummary{0, 0};
    if (!writer_)
        if (auto started = start_writer(); !started) return started.error();
    if (writer_->gathered_rows > 0 && !writer_->queue_gathered(writer_->gathered_rows))
        return writer_->failure(kCloseStep);
    if (auto error = writer_->close()) return *error;
    struct stat st {};
    uint64_t size = ::stat(path_.c_str(), &st) == 0 ? uint64_t(st.st_size) : 0;
    return SinkSummary{rows_, size};
}

}  // namespace warehouse
