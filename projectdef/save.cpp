// project_save: the extension's writer, then the one atomic replacement.
#include "projectdef/save.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <unordered_map>

#include <fmt/format.h>
#include <openssl/crypto.h>

#include "platform/core/atomic_write.h"
#include "platform/core/text_file.h"
#include "platform/core/utf8.h"
#include "projectdef/encrypt/container.h"
#include "projectdef/encrypt/ooxml.h"
#include "sheetcore/color.h"

namespace projectdef {
namespace {

// The extension of the last component: none for "..", a name without a
// dot, a name whose only dot comes first, or an extension that is not
// UTF-8. Trailing separators do not end the name.
std::optional<std::string> save_extension(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    const std::size_t slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    if (name.empty() || name == "." || name == "..") return std::nullopt;
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return std::nullopt;
    const std::string_view ext = name.substr(dot + 1);
    if (!platform::utf8_valid(ext)) return std::nullopt;
    return std::string(ext);
}

std::string temp_name(const std::string& file_name) {
    static constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937_64 gen{[] {
        std::random_device device;
        std::seed_seq seq{device(), device(), device(), device()};
        return std::mt19937_64(seq);
    }()};
    std::uniform_int_distribution<std::size_t> pick(0, kAlphabet.size() - 1);
    std::string name = "." + file_name + ".tmp";
    for (int i = 0; i < 6; ++i) name.push_back(kAlphabet[pick(gen)]);
    return name;
}

bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) {
            errno = EIO;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// The tab a CSV save exports, or its refusal.
platform::Result<const ProjectSheet*> csv_sheet(const Project& project) {
    const TabMeta* first = nullptr;
    for (const TabMeta& tab : project.tabs) {
        if (tab.kind == TabMetaKind::SheetTab) {
            first = &tab;
            break;
        }
    }
    if (!first) return platform::Err("Cannot save as CSV: no Spreadsheet tab to save");
    std::uint64_t index = first->sheet_index;
    if (project.active_sheet < project.tabs.size()) {
        const TabMeta& active = project.tabs[project.active_sheet];
        if (active.kind != TabMetaKind::SheetTab)
            return platform::Err("Cannot save active tab as CSV: only Spreadsheet tabs can be saved as CSV");
        index = active.sheet_index;
    }
    if (index >= project.sheets.size()) return platform::Err("Sheet data missing");
    return &project.sheets[index];
}

struct PairHash {
    std::size_t operator()(const std::pair<std::uint64_t, std::uint64_t>& p) const {
        return std::hash<std::uint64_t>()(p.first * 0x9E3779B97F4A7C15ull ^ p.second);
    }
};

// The order an axis is exported in: the listed indexes, or all of them in
// data order when the list is empty.
std::vector<std::uint64_t> export_order(const std::vector<std::uint64_t>& listed, std::size_t count) {
    if (!listed.empty()) return listed;
    std::vector<std::uint64_t> all(count);
    for (std::size_t i = 0; i < count; ++i) all[i] = i;
    return all;
}

// The columns exported: as export_order, a list of a worksheet's columns or
// more continued one by one to `count`, stopping before a column listed
// already or hidden (such a saved order lists the columns only up to the
// last one out of place).
std::vector<std::uint64_t> export_columns(const ProjectSheet& sheet, std::size_t count) {
    std::vector<std::uint64_t> cols = export_order(sheet.visible_cols, count);
    if (sheet.visible_cols.size() < kGridCols) return cols;
    const std::uint64_t from = cols.back() + 1;
    std::uint64_t to = count;
    for (std::uint64_t c : cols)
        if (c >= from) to = std::min(to, c);
    for (std::uint64_t h : sheet.excel.hidden_cols)
        if (h >= from) to = std::min(to, h);
    for (std::uint64_t c = from; c < to; ++c) cols.push_back(c);
    return cols;
}

}  // namespace

platform::Result<std::string> project_csv_text(const Project& project) {
    auto chosen = csv_sheet(project);
    if (!chosen) return platform::Err(chosen.message());
    const ProjectSheet& sheet = **chosen;

    // The grid reaches the edits too: a cell past a worksheet's rows and
    // columns is only an edit.
    std::size_t width = sheet.column_names.size();
    for (const auto& row : sheet.rows) width = std::max(width, row.size());
    std::size_t height = sheet.rows.size();
    for (const CellEdit& edit : sheet.cell_edits) {
        width = std::max<std::size_t>(width, edit.col + 1);
        height = std::max<std::size_t>(height, edit.row + 1);
    }
    const std::vector<std::uint64_t> cols = export_columns(sheet, width);
    const std::vector<std::uint64_t> rows = export_order(sheet.visible_rows, height);

    std::unordered_map<std::pair<std::uint64_t, std::uint64_t>, const std::string*, PairHash> edits;
    for (const CellEdit& edit : sheet.cell_edits) edits[{edit.row, edit.col}] = &edit.value;

    std::string out;
    auto line = [&](auto&& text_of) {
        bool first = true;
        for (std::uint64_t c : cols) {
            if (!first) out.push_back(',');
            first = false;
            out += sheetcore::csv_quote_field(text_of(c));
        }
        out.push_back('\n');
    };
    static const std::string kEmpty;
    line([&](std::uint64_t c) -> const std::string& {
        return c < sheet.column_names.size() ? sheet.column_names[c] : kEmpty;
    });
    for (std::uint64_t r : rows) {
        line([&](std::uint64_t c) -> const std::string& {
            if (!edits.empty()) {
                if (auto it = edits.find({r, c}); it != edits.end()) return *it->second;
            }
            if (r < sheet.rows.size() && c < sheet.rows[r].size()) return sheet.rows[r][c];
            return kEmpty;
        });
    }
    return out;
}

void remove_stale_save_files(const std::filesystem::path& path) {
    const std::filesystem::path target = platform::atomic_write_target(path);
    std::filesystem::path folder = target.parent_path();
    if (folder.empty()) folder = ".";
    const std::string prefix = "." + target.filename().string() + ".tmp";
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.size() != prefix.size() + 6 || !name.starts_with(prefix)) continue;
        const int fd = ::open(it->path().c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) continue;
        struct stat st {};
        // Only a plain file whose writer is gone (no lock on it) goes.
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0)
            ::unlink(it->path().c_str());
        ::close(fd);
    }
}

platform::Result<void> write_project_file_atomic(const std::filesystem::path& path, std::string_view bytes,
                                                 SaveMessages messages) {
    const bool csv = messages == SaveMessages::Csv;
    const std::filesystem::path target = platform::atomic_write_target(path);
    std::filesystem::path folder = target.parent_path();
    if (folder.empty()) folder = ".";
    remove_stale_save_files(target);
    // A replaced file keeps its permissions.
    struct stat old {};
    const bool replacing = ::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode);

    std::filesystem::path temp;
    int fd = -1;
    int err = EEXIST;
    // Locked while written: a clean-up by another save or an open leaves a
    // live temporary file alone. The file is made before it can be locked,
    // so a clean-up may take it in between: it is the save's only once it
    // holds the lock and its name still leads to it; else another is made.
    auto still_ours = [](int file, const std::filesystem::path& name) {
        struct stat held {}, named {};
        return ::flock(file, LOCK_EX | LOCK_NB) == 0 && ::fstat(file, &held) == 0 && ::stat(name.c_str(), &named) == 0 &&
               held.st_dev == named.st_dev && held.st_ino == named.st_ino;
    };
    for (int attempt = 0; attempt < 65536; ++attempt) {
        temp = folder / temp_name(target.filename().string());
        fd = ::open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            if (still_ours(fd, temp)) break;
            ::close(fd);
            fd = -1;
            err = EEXIST;
            continue;
        }
        err = errno;
        if (err != EEXIST) break;
    }
    if (fd < 0) {
        const std::string cause = err == EEXIST ? "too many temporary files exist" : platform::os_error_text(err);
        if (csv) return platform::Err("Cannot create temp file: " + cause);
        return platform::Err(fmt::format("Cannot create temp file in {}: {}", folder.string(), cause));
    }
    auto abandon = [&](int code) {
        ::close(fd);
        ::unlink(temp.c_str());
        return platform::Err(fmt::format("Cannot write to temp file: {} at path \"{}\"", platform::os_error_text(code),
                                         temp.string()));
    };
    // The mode is exact whatever the umask: the target ends up private.
    if (::fchmod(fd, replacing ? (old.st_mode & 07777) : 0600) != 0) return abandon(errno);
    if (!write_all(fd, bytes)) return abandon(errno);
    // Flushed before the rename, so the new name never points at a file
    // whose bytes have not reached the disk.
    if (::fsync(fd) != 0) return abandon(errno);
    // Renamed while still open, so still locked: closed first, the file
    // would be a killed save's to the clean-up of another save or an open
    // of the same file, which could remove it before the rename.
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        const int code = errno;
        ::close(fd);
        ::unlink(temp.c_str());
        const std::string cause = "failed to persist temporary file: " + platform::os_error_text(code);
        if (csv) return platform::Err("Cannot persist CSV: " + cause);
        return platform::Err(fmt::format("Cannot persist {}: {}", path.string(), cause));
    }
    // Its bytes reached the disk with the flush above.
    ::close(fd);
    // The rename is durable once the folder is flushed; a file system that
    // cannot flush a folder has the new file in place all the same.
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return platform::Ok();
}

namespace {
std::string ascii_lower_copy(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}
}  // namespace

platform::Result<void> project_save(const Project& project, const std::filesystem::path& target,
                                    const std::optional<std::string>& password,
                                    const std::optional<CredentialKey>& credential_key,
                                    std::vector<std::string>* left_out, std::string* package_out) {
    const std::optional<std::string> ext = save_extension(target.native());
    if (ext == "csv") {
        auto text = project_csv_text(project);
        if (!text) return platform::Err(text.message());
        return write_project_file_atomic(target, *text, SaveMessages::Csv);
    }
    if (ext == "xlsx") {
        // A workbook for other programs: cells past its limits are left out
        // and named in the log and to the caller.
        auto package = xlsx_write(project, std::nullopt, WorkbookAudience::OtherPrograms, left_out);
        if (!package) return platform::Err(package.message());
        if (!password) return write_project_file_atomic(target, *package);
        auto sealed = ooxml_encrypt(*package, *password);
        if (!sealed) return platform::Err(sealed.message());
        return write_project_file_atomic(target, *sealed);
    }
    // Save As keeps a chosen "report.VANTOR": the native file in any ASCII
    // case of its extension.
    if (ext && ascii_lower_copy(*ext) == "vantor") {
        if (!password) {
            auto package = xlsx_write(project);
            if (!package) return platform::Err(package.message());
            auto written = write_project_file_atomic(target, *package);
            if (package_out) *package_out = std::move(*package);
            return written;
        }
        auto package = xlsx_write(project, credential_key);
        if (!package) return platform::Err(package.message());
        auto sealed = encrypted_container_write(*package, *password);
        // The plain package held the credential key: it is wiped here.
        OPENSSL_cleanse(package->data(), package->size());
        if (!sealed) return platform::Err(sealed.message());
        return write_project_file_atomic(target, *sealed);
    }
    if (ext == "parquet") return platform::Err(std::string(kParquetSaveRefusal));
    if (ext) return platform::Err(fmt::format("Unsupported format: Some(\"{}\")", *ext));
    return platform::Err("Unsupported format: None");
}

bool save_embeds_credential_key(const std::filesystem::path& target, bool with_password) {
    const std::optional<std::string> ext = save_extension(target.native());
    return with_password && ext && ascii_lower_copy(*ext) == "vantor";
}

namespace {

// Per target: the next ticket to hand out, the one being served and the
// given-up ones not yet reached.
struct SaveTurns {
    std::uint64_t next = 0;
    std::uint64_t serving = 0;
    std::set<std::uint64_t> abandoned;
    // Past the served ticket and every given-up one right after it.
    void advance() {
        ++serving;
        while (abandoned.erase(serving)) ++serving;
    }
};

struct TurnTable {
    std::mutex mutex;
    std::condition_variable changed;
    std::map<std::string, SaveTurns> targets;
};

TurnTable& turn_table() {
    static TurnTable table;
    return table;
}

std::string target_key(const std::filesystem::path& target) {
    std::error_code ec;
    std::filesystem::path absolute = std::filesystem::absolute(target, ec);
    if (ec) absolute = target;
    return absolute.lexically_normal().string();
}

// Serves the next ticket of the target; the table's lock is held. A
// target with no ticket left out is forgotten.
void serve_next(TurnTable& table, const std::string& target) {
    const auto it = table.targets.find(target);
    if (it == table.targets.end()) return;
    it->second.advance();
    if (it->second.serving == it->second.next) table.targets.erase(it);
}

}  // namespace

SaveTicket take_save_ticket(const std::filesystem::path& target) {
    TurnTable& table = turn_table();
    std::lock_guard lock(table.mutex);
    SaveTicket ticket{target_key(target), 0};
    ticket.number = table.targets[ticket.target].next++;
    return ticket;
}

platform::Result<void> project_save_in_turn(const SaveTicket& ticket, const Project& project,
                                            const std::filesystem::path& target,
                                            const std::optional<std::string>& password,
                                            const std::optional<CredentialKey>& credential_key,
                                            std::vector<std::string>* left_out, std::string* package) {
    TurnTable& table = turn_table();
    {
        std::unique_lock lock(table.mutex);
        table.changed.wait(lock, [&] { return table.targets[ticket.target].serving == ticket.number; });
    }
    // The turn passes on however the save ends, a thrown error included.
    struct Serve {
        TurnTable& table;
        const std::string& target;
        ~Serve() {
            {
                std::lock_guard lock(table.mutex);
                serve_next(table, target);
            }
            table.changed.notify_all();
        }
    } serve{table, ticket.target};
    return project_save(project, target, password, credential_key, left_out, package);
}

void abandon_save_ticket(const SaveTicket& ticket) {
    TurnTable& table = turn_table();
    {
        std::lock_guard lock(table.mutex);
        const auto it = table.targets.find(ticket.target);
        if (it == table.targets.end() || ticket.number < it->second.serving) return;
        if (it->second.serving == ticket.number) serve_next(table, ticket.target);
        else it->second.abandoned.insert(ticket.number);
    }
    table.changed.notify_all();
}

}  // namespace projectdef
