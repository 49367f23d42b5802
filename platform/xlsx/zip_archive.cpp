/*
 * Wraps libzip handles in owning classes and turns libzip's error codes into Result messages. For
 * reading, an entry is found by name or index and then either inflated whole into a string or
 * handed to a worker thread, which fills a block of fixed size and publishes how far it has got;
 * both ways charge the reader's budget if one is set. For writing, the add calls register sources,
 * and their data is packed when finish closes the archive. The writer keeps its own reference to
 * the output buffer, because finish takes the bytes from it after the archive handle is gone.
 */
#include "platform/xlsx/zip_archive.h"

#include <zip.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

#include <fmt/format.h>

namespace xlsx {

namespace {

// Copies the message before zip_error_fini, because the string belongs to the error object and
// goes with it. The call uses the error up, so a caller must not finish it again.
std::string error_text(zip_error_t* error) {
    std::string text = zip_error_strerror(error);
    zip_error_fini(error);
    return text;
}

// This error belongs to the archive, so it is copied but not finished. Take the text before
// another call on the same archive can replace it.
std::string archive_error(zip_t* archive) { return zip_error_strerror(zip_get_error(archive)); }

}  // namespace

ReadBudget ReadBudget::for_this_machine() {
    constexpr std::uint64_t kFloor = std::uint64_t{512} << 20;
    constexpr std::uint64_t kCeiling = std::uint64_t{32} << 30;
    // The floor stands when sysconf cannot tell the memory size, as it returns -1 then. With 16
    // GiB of memory the quarter is 4 GiB, which allows 4 GiB / 256 = 16,777,216 cells; with 1 GiB
    // the quarter of 256 MiB is raised to 512 MiB.
    std::uint64_t bytes = kFloor;
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long page = ::sysconf(_SC_PAGE_SIZE);
    if (pages > 0 && page > 0)
        bytes = std::clamp<std::uint64_t>(static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page) / 4,
                                          kFloor, kCeiling);
    return ReadBudget(bytes, bytes / kBytesPerCell);
}

ReadBudget ReadBudget::from_settings(std::optional<std::uint64_t> bytes, std::optional<std::uint64_t> cells) {
    // A byte setting of 0 counts as set and leaves no room, unlike an unset one. With 1 MiB set
    // and no cell count, the cell limit is 1,048,576 / 256 = 4096.
    const std::uint64_t byte_limit = bytes ? *bytes : for_this_machine().byte_limit();
    return ReadBudget(byte_limit, cells.value_or(byte_limit / kBytesPerCell));
}

bool ReadBudget::take_bytes(std::uint64_t n) {
    // Compares with what is left instead of adding first, so a huge n cannot wrap around;
    // bytes_used_ never passes bytes_, which keeps the subtraction from going below zero. With 100
    // allowed and 90 used, 10 more are taken but 11 are refused. A refused amount is not added,
    // yet the flag fails each later call, even one for 0.
    if (exceeded_ || n > bytes_ - bytes_used_) {
        exceeded_ = true;
        return false;
    }
    bytes_used_ += n;
    return true;
}

bool ReadBudget::take_cells(std::uint64_t n) {
    // The flag is shared with take_bytes: running out of cells also stops further byte charges,
    // and the other way round.
    if (exceeded_ || n > cells_ - cells_used_) {
        exceeded_ = true;
        return false;
    }
    cells_used_ += n;
    return true;
}

DosTime DosTime::from_utc(std::time_t t) {
    std::tm tm{};
    if (gmtime_r(&t, &tm) == nullptr) return {};
    int year = tm.tm_year + 1900;
    if (year < 1980 || year > 2107) return {};
    DosTime d;
    // Hours take the top 5 bits, minutes 6 and seconds 5, which is room for two-second steps only,
    // so an odd second is rounded down. 13:45:31 gives 13 << 11 | 45 << 5 | 15 = 28079.
    d.time = static_cast<std::uint16_t>((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
    // Seven bits hold the years since 1980, which is why 1980 + 127 = 2107 is the last one; the
    // month counts from 1. 2024-03-15 gives 44 << 9 | 3 << 5 | 15 = 22639.
    d.date = static_cast<std::uint16_t>(((year - 1980) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
    return d;
}

// ---- reader -----------------------------------------------------------------

platform::Result<std::unique_ptr<ZipReader>> ZipReader::open(std::string_view bytes) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    if (source == nullptr) return platform::Err(error_text(&error));
    zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
    if (archive == nullptr) {
        // A failed open leaves the source with the caller, so it is freed here; a successful one
        // hands it to the archive.
        zip_source_free(source);
        return platform::Err(error_text(&error));
    }
    zip_error_fini(&error);
    // The archive holds its own reference to the source; ours is dropped in
    // the destructor after the archive is discarded.
    zip_source_keep(source);
    return std::unique_ptr<ZipReader>(new ZipReader(archive, source));
}

ZipReader::~ZipReader() {
    // Discards instead of closing, as there are no changes to write back.
    zip_discard(archive_);
    zip_source_free(source_);
}

std::size_t ZipReader::entry_count() const {
    zip_int64_t n = zip_get_num_entries(archive_, 0);
    return n < 0 ? 0 : static_cast<std::size_t>(n);
}

platform::Result<std::string> ZipReader::entry_name(std::size_t index) const {
    const char* name = zip_get_name(archive_, index, ZIP_FL_ENC_RAW);
    if (name == nullptr) return platform::Err(archive_error(archive_));
    return std::string(name);
}

long ZipReader::find(std::string_view name) const {
    std::string key(name);
    // The key is a copy because libzip needs a terminating null, which a string_view need not
    // have. Names are compared in their raw form, the same form entry_name returns.
    zip_int64_t at = zip_name_locate(archive_, key.c_str(), ZIP_FL_ENC_RAW);
    return at < 0 ? -1 : static_cast<long>(at);
}

platform::Result<std::string> ZipReader::read(std::size_t index) const {
    // The largest size_t stands for no limit; a budget, if one is set, still applies.
    return read(index, static_cast<std::size_t>(-1));
}

platform::Result<std::string> ZipReader::read(std::size_t index, std::size_t limit) const {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(archive_, index, 0, &st) != 0) return platform::Err(archive_error(archive_));
    auto too_large = [&] {
        return platform::Err(fmt::format("zip: entry '{}' is larger than {} bytes",
                                         (st.valid & ZIP_STAT_NAME) ? st.name : "?", limit));
    };
    // Refuses early, before anything is inflated. The directory's size may be absent or untrue, so
    // the loop below checks the real count again.
    if ((st.valid & ZIP_STAT_SIZE) && st.size > limit) return too_large();
    ReadBudget* budget = budget_.get();
    auto past_budget = [&] {
        return platform::Err(fmt::format("zip: entry '{}' expands past what the read may unpack ({} bytes)",
                                         (st.valid & ZIP_STAT_NAME) ? st.name : "?",
                                         budget ? budget->byte_limit() : 0));
    };
    if (budget && budget->exceeded()) return past_budget();
    // This charge is bound to fail and is made only to set the exceeded flag, so that whoever
    // shares the budget sees it too.
    if (budget && (st.valid & ZIP_STAT_SIZE) && st.size > budget->bytes_left()) {
        (void)budget->take_bytes(st.size);
        return past_budget();
    }
    zip_file_t* file = zip_fopen_index(archive_, index, 0);
    if (file == nullptr) return platform::Err(archive_error(archive_));
    std::string out;
    if (st.valid & ZIP_STAT_SIZE) out.reserve(static_cast<std::size_t>(st.size));
    char buffer[8192];
    for (;;) {
        zip_int64_t n = zip_fread(file, buffer, sizeof buffer);
        if (n < 0) {
            std::string message = zip_error_strerror(zip_file_get_error(file));
            zip_fclose(file);
            return platform::Err(std::move(message));
        }
        if (n == 0) break;
        // out never grows past limit, so the subtraction cannot wrap, whereas a sum could when
        // limit is the largest size_t. With a limit of 10,000 the first 8192 bytes leave 1808, so
        // a second full block is refused before it is appended.
        if (static_cast<std::size_t>(n) > limit - out.size()) {
            zip_fclose(file);
            return too_large();
        }
        // Bytes are charged block by block before they are kept, and stay charged if the read
        // fails later.
        if (budget && !budget->take_bytes(static_cast<std::uint64_t>(n))) {
            zip_fclose(file);
            return past_budget();
        }
        out.append(buffer, static_cast<std::size_t>(n));
    }
    zip_fclose(file);
    return out;
}

// ---- an entry inflating in the background ------------------------------------

struct InflatingEntry::State {
    std::string name;
    // Allocated once at full size and never moved, so a view from room() stays valid while bytes
    // arrive.
    std::unique_ptr<char[]> room;
    std::size_t size = 0;
    zip_file_t* file = nullptr;
    // How many bytes from the start of room are complete. It is stored with release and loaded
    // with acquire, so a reader that sees the count also sees the bytes below it without taking
    // the mutex.
    std::atomic<std::size_t> arrived{0};
    std::atomic<bool> stop{false};
    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    bool done = false;                   // under mutex
    std::optional<std::string> failure;  // under mutex, once done
    std::thread worker;

    // Inflates straight into the room, a few hundred KiB at a time, each
    // step published before the waiting readers are woken.
    void run() {
        constexpr std::size_t kStep = std::size_t{256} << 10;
        std::optional<std::string> failed;
        std::size_t at = 0;
        // The stop flag is looked at between steps, so dropping the entry waits for the step in
        // progress, at most 256 KiB of output. Relaxed order is enough, since no data is published
        // through the flag.
        while (at < size && !stop.load(std::memory_order_relaxed)) {
            const zip_int64_t n = zip_fread(file, room.get() + at, std::min(kStep, size - at));
            if (n < 0) {
                failed = zip_error_strerror(zip_file_get_error(file));
                break;
            }
            if (n == 0) {
                failed = fmt::format("zip: entry '{}' ends before the {} bytes its directory gives", name, size);
                break;
            }
            at += static_cast<std::size_t>(n);
            arrived.store(at, std::memory_order_release);
            // The count changes outside the mutex, so the lock must be taken before notifying.
            // Without it a reader could test the old count, miss the wake-up and then go to sleep.
            std::lock_guard lock(mutex);
            changed.notify_all();
        }
        if (!failed && at == size) {
            // Whatever the directory says, an entry may not inflate past it.
            char more = 0;
            // At the true end this read returns 0. It is also where libzip reports a checksum
            // mismatch, as it compares the checksum on reaching the end.
            const zip_int64_t n = zip_fread(file, &more, 1);
            if (n < 0) failed = zip_error_strerror(zip_file_get_error(file));
            else if (n > 0) failed = fmt::format("zip: entry '{}' is larger than {} bytes", name, size);
        } else if (!failed) {
            failed = fmt::format("zip: entry '{}' was not read to its end", name);
        }
        // Closed before done is set, so once wait_done returns the worker no longer touches the
        // archive.
        zip_fclose(file);
        file = nullptr;
        std::lock_guard lock(mutex);
        done = true;
        failure = std::move(failed);
        changed.notify_all();
    }
};

InflatingEntry::InflatingEntry(std::unique_ptr<State> state) : state_(std::move(state)) {}

InflatingEntry::~InflatingEntry() {
    state_->stop.store(true, std::memory_order_relaxed);
    // The worker uses the State through a plain pointer, so it has to end before state_ is freed.
    if (state_->worker.joinable()) state_->worker.join();
}

std::string_view InflatingEntry::room() const { return {state_->room.get(), state_->size}; }

ArrivingBytes::Arrived InflatingEntry::wait_past(std::size_t n) const {
    const std::size_t now = state_->arrived.load(std::memory_order_acquire);
    // No lock is needed when enough bytes are there already. done can be true here while the
    // worker still makes its closing check, so only wait_done tells whether the entry inflated
    // without error.
    if (now > n) return {now, now == state_->size};
    std::unique_lock lock(state_->mutex);
    // Waking through done does not promise more than n bytes: after a failure the count may still
    // be n or less.
    state_->changed.wait(lock, [&] { return state_->done || state_->arrived.load(std::memory_order_acquire) > n; });
    const std::size_t bytes = state_->arrived.load(std::memory_order_acquire);
    return {bytes, state_->done || bytes == state_->size};
}

platform::Result<void> InflatingEntry::wait_done() const {
    std::unique_lock lock(state_->mutex);
    state_->changed.wait(lock, [&] { return state_->done; });
    if (state_->failure) return platform::Err(*state_->failure);
    return platform::Ok();
}

platform::Result<std::unique_ptr<InflatingEntry>> ZipReader::inflate_in_background(std::size_t index,
                                                                                   std::size_t limit,
                                                                                   std::size_t from_bytes) const {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(archive_, index, 0, &st) != 0) return platform::Err(archive_error(archive_));
    // A null pointer in a successful result tells the caller to use read instead; nothing has been
    // opened or charged by then.
    if (!(st.valid & ZIP_STAT_SIZE) || st.size < from_bytes) return std::unique_ptr<InflatingEntry>();
    const std::string name = (st.valid & ZIP_STAT_NAME) ? st.name : "?";
    if (st.size > limit) return platform::Err(fmt::format("zip: entry '{}' is larger than {} bytes", name, limit));
    // Charged on this thread, the size at once: the budget is not shared
    // with the inflating thread.
    if (ReadBudget* budget = budget_.get(); budget && !budget->take_bytes(st.size))
        return platform::Err(fmt::format("zip: entry '{}' expands past what the read may unpack ({} bytes)", name,
                                         budget->byte_limit()));
    zip_file_t* file = zip_fopen_index(archive_, index, 0);
    if (file == nullptr) return platform::Err(archive_error(archive_));
    auto state = std::make_unique<InflatingEntry::State>();
    state->name = name;
    state->size = static_cast<std::size_t>(st.size);
    // The block is left uninitialised, which saves clearing it; bytes at or above the arrived
    // count hold no meaningful value.
    state->room = std::make_unique_for_overwrite<char[]>(state->size);
    state->file = file;
    // Moving the unique_ptr into the entry does not move the State itself, so this pointer stays
    // good for the thread.
    InflatingEntry::State* raw = state.get();
    state->worker = std::thread([raw] { raw->run(); });
    return std::unique_ptr<InflatingEntry>(new InflatingEntry(std::move(state)));
}

// ---- writer -----------------------------------------------------------------

ZipWriter::ZipWriter() {
    zip_error_t error;
    zip_error_init(&error);
    buffer_ = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (buffer_ != nullptr) {
        archive_ = zip_open_from_source(buffer_, ZIP_TRUNCATE, &error);
        if (archive_ == nullptr) {
            zip_source_free(buffer_);
            buffer_ = nullptr;
        } else {
            // The archive takes over one reference and gives it up when closed or discarded; this
            // second one keeps the finished bytes alive for finish.
            zip_source_keep(buffer_);
        }
    }
    // The message is kept because the constructor cannot return it; the add calls and finish
    // report it when archive_ is null.
    if (archive_ == nullptr) open_error_ = zip_error_strerror(&error);
    zip_error_fini(&error);
}

ZipWriter::~ZipWriter() {
    if (archive_ != nullptr) zip_discard(archive_);
    if (buffer_ != nullptr) zip_source_free(buffer_);
}

platform::Result<void> ZipWriter::add_source(std::string_view name, zip_source* source,
                                             ZipMethod method, DosTime mtime) {
    std::string key(name);
    zip_int64_t index = zip_file_add(archive_, key.c_str(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        std::string message = archive_error(archive_);
        // The archive takes the source only when the add succeeds, so after a failure it is still
        // ours to free. Past this point it must not be freed here, even if a later setting fails.
        zip_source_free(source);
        return platform::Err(std::move(message));
    }
    auto at = static_cast<zip_uint64_t>(index);
    zip_int32_t cm = method == ZipMethod::Store ? ZIP_CM_STORE : ZIP_CM_DEFLATE;
    // libzip's own default is the slowest level, 9; the compressor's default
    // (zlib's level 6) is what the file format's writers use.
    zip_uint32_t level = method == ZipMethod::Store ? 0 : 6;
    if (zip_set_file_compression(archive_, at, cm, level) != 0 ||
        zip_file_set_dostime(archive_, at, mtime.time, mtime.date, 0) != 0) {
        return platform::Err(archive_error(archive_));
    }
    return platform::Ok();
}

platform::Result<void> ZipWriter::add(std::string_view name, std::string data, ZipMethod method,
                                      DosTime mtime) {
    // The source made from this string points into it without copying. A deque leaves its elements
    // in place when it grows at the end; a vector would move them, and with them the characters of
    // short strings.
    owned_.push_back(std::move(data));
    return add_view(name, owned_.back(), method, mtime);
}

platform::Result<void> ZipWriter::add_view(std::string_view name, std::string_view data,
                                           ZipMethod method, DosTime mtime) {
    if (archive_ == nullptr) return platform::Err(open_error_);
    zip_source_t* source = zip_source_buffer(archive_, data.data(), data.size(), 0);
    if (source == nullptr) return platform::Err(archive_error(archive_));
    return add_source(name, source, method, mtime);
}

platform::Result<void> ZipWriter::add_copy(std::string_view name, const ZipReader& from,
                                           std::size_t index, ZipMethod method, DosTime mtime) {
    if (archive_ == nullptr) return platform::Err(open_error_);
    zip_source_t* source = zip_source_zip(archive_, from.archive_, index, 0, 0, -1);
    if (source == nullptr) return platform::Err(archive_error(archive_));
    return add_source(name, source, method, mtime);
}

platform::Result<void> ZipWriter::add_packed_copy(std::string_view name, const ZipReader& from, std::size_t index,
                                                  DosTime mtime) {
    if (archive_ == nullptr) return platform::Err(open_error_);
    // Does not go through add_source, since setting a method and level there could have the data
    // packed anew.
    zip_source_t* source = zip_source_zip(archive_, from.archive_, index, ZIP_FL_COMPRESSED, 0, -1);
    if (source == nullptr) return platform::Err(archive_error(archive_));
    std::string key(name);
    zip_int64_t added = zip_file_add(archive_, key.c_str(), source, ZIP_FL_ENC_UTF_8);
    if (added < 0) {
        std::string message = archive_error(archive_);
        zip_source_free(source);
        return platform::Err(std::move(message));
    }
    // The compression method is left at its default: the source's own, so
    // the packed bytes are written as they are.
    if (zip_file_set_dostime(archive_, static_cast<zip_uint64_t>(added), mtime.time, mtime.date, 0) != 0)
        return platform::Err(archive_error(archive_));
    return platform::Ok();
}

platform::Result<std::string> ZipWriter::finish() {
    if (archive_ == nullptr) return platform::Err(open_error_);
    // Compresses and writes the entries, reading from the sources added so far. On failure the
    // handle stays valid and archive_ keeps it, so the destructor discards it.
    if (zip_close(archive_) != 0) {
        std::string message = archive_error(archive_);
        return platform::Err(std::move(message));
    }
    // A successful close has freed the handle; clearing the pointer keeps the destructor from
    // discarding it again.
    archive_ = nullptr;
    // The strings can go only now, because closing the archive read from them.
    owned_.clear();
    std::string out;
    if (zip_source_open(buffer_) != 0) return platform::Err(zip_error_strerror(zip_source_error(buffer_)));
    if (zip_source_seek(buffer_, 0, SEEK_END) == 0) {
        zip_int64_t size = zip_source_tell(buffer_);
        if (size > 0 && zip_source_seek(buffer_, 0, SEEK_SET) == 0) {
            out.resize(static_cast<std::size_t>(size));
            zip_int64_t got = zip_source_read(buffer_, out.data(), out.size());
            if (got != size) {
                zip_source_close(buffer_);
                return platform::Err(zip_error_strerror(zip_source_error(buffer_)));
            }
        }
    }
    zip_source_close(buffer_);
    return out;
}

}  // namespace xlsx
