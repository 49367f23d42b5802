// The server state's work behind the file and folder routes: documents
// uploaded, moved and deleted, folders created, listed and deleted. Each
// document's save lock is held while its file and its catalog entry change
// together, so the autosave only ever sees the before or the after.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <random>

#include <fmt/format.h>

#include "collab-server/file_moves.h"
#include "collab-server/folder_path.h"
#include "collab-server/session.h"
#include "platform/core/log.h"
#include "platform/core/uuid.h"
#include "projectdef/open.h"

namespace collab {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kTarget = "collab_server";

// How often a folder deletion collects the documents inside and takes their
// save locks before it goes on with those it holds: a document created in
// the folder meanwhile (moves wait for the deletion) sends it round again.
constexpr int kFolderLockRounds = 8;

bool exists_at(const fs::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// `bytes` written whole to a new file of its own in `folder`, created
// exclusively and readable by the server's user alone; its path, or none
// (nothing left behind) when any step failed. The name is short and fixed
// in length, so any name the file system takes for the document itself
// can be uploaded.
std::optional<fs::path> write_temporary(const fs::path& folder, std::string_view bytes) {
    thread_local std::mt19937_64 random{std::random_device{}()};
    for (int attempt = 0; attempt < 16; ++attempt) {
        fs::path temp = folder / fmt::format(".vantorix-upload-{:016x}", random());
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return std::nullopt;
        }
        bool ok = true;
        for (std::size_t done = 0; ok && done < bytes.size();) {
            const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) ok = false;
            else done += static_cast<std::size_t>(n);
        }
        if (ok && ::fsync(fd) != 0) ok = false;
        if (::close(fd) != 0) ok = false;
        if (!ok) {
            ::unlink(temp.c_str());
            return std::nullopt;
        }
        return temp;
    }
    return std::nullopt;
}

// The parent folders of `file`, made where missing.
bool make_parents(const fs::path& file) {
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    return !ec;
}

std::string id_text(const Uuid& id) { return platform::uuid_text(id.bytes); }

// Whether another catalogued document names the file at `path`, however
// either spells it. Its own file may be gone from the disk, but the entry
// still owns the path: a second document placed there would be removed
// with the first one's deletion, and saved over by its session.
bool path_catalogued(const Catalog& c, std::string_view path, const std::optional<Uuid>& except = std::nullopt) {
    const std::string plain = plain_relative(path);
    for (const auto& [id, entry] : c.by_id)
        if (id != except && plain_relative(entry.path) == plain) return true;
    return false;
}

}  // namespace

platform::Result<Uuid, ErrorCode> ServerState::create_document(std::string_view path, std::string_view bytes,
                                                               const std::string& creator) {
    auto file = resolve_doc_path(home(), path);
    if (!file) return file.error();
    if (names_data_folder(path)) return ErrorCode::NotFound;
    struct stat st {};
    if (::stat(file->c_str(), &st) == 0) return ErrorCode::Conflict;
    if (!make_parents(*file)) return ErrorCode::Internal;

    // The bytes go to a file of their own and are proved before anything is
    // at the path: it never holds a partial or foreign file, and of two
    // uploads to one path the one that places second gets Conflict.
    auto temp = write_temporary(file->parent_path(), bytes);
    if (!temp) return ErrorCode::Internal;
    auto drop_temp = [&] { ::unlink(temp->c_str()); };
    Uuid id;
    {
        // Only the id is kept: the document opens later like any other.
        auto project = projectdef::project_open(temp->string(), std::nullopt);
        if (!project) {
            drop_temp();
            return ErrorCode::Conflict;
        }
        id = Uuid{project->project_id};
    }
    if (catalog_->with([&](const Catalog& c) { return c.by_id.contains(id) || path_catalogued(c, path); })) {
        drop_temp();
        return ErrorCode::Conflict;
    }
    if (const int err = rename_no_replace(*temp, *file); err != 0) {
        drop_temp();
        return err == EEXIST ? ErrorCode::Conflict : ErrorCode::Internal;
    }
    // Another upload of the same bytes may have been catalogued meanwhile.
    const bool inserted = catalog_->with([&](Catalog& c) {
        if (c.by_id.contains(id) || path_catalogued(c, path)) return false;
        c.insert(CatalogEntry{id, std::string(path), creator});
        return true;
    });
    if (!inserted) {
        ::unlink(file->c_str());
        return ErrorCode::Conflict;
    }
    save_creators();
    VX_LOG_INFO(kTarget, "created server file {} ({})", path, id_text(id));
    return id;
}

platform::Result<void, ErrorCode> ServerState::move_document(const Uuid& doc_id, std::string_view to) {
    std::lock_guard tree(tree_mutex_);
    std::shared_ptr<std::mutex> lock_of_id = save_lock(doc_id);
    std::lock_guard save(*lock_of_id);
    std::optional<CatalogEntry> entry = catalog_->entry(doc_id);
    if (!entry) return ErrorCode::NotFound;
    auto from = resolve_doc_path(home(), entry->path);
    if (!from) return from.error();
    auto dest = resolve_doc_path(home(), to);
    if (!dest) return dest.error();
    if (names_data_folder(to)) return ErrorCode::NotFound;
    struct stat st {};
    if (::stat(dest->c_str(), &st) == 0) return ErrorCode::Conflict;
    if (catalog_->with([&](const Catalog& c) { return path_catalogued(c, to, doc_id); })) return ErrorCode::Conflict;
    if (!make_parents(*dest)) return ErrorCode::Internal;
    if (const int err = rename_no_replace(*from, *dest); err != 0)
        return err == EEXIST ? ErrorCode::Conflict : ErrorCode::Internal;
    set_doc_path(doc_id, std::string(to));
    VX_LOG_INFO(kTarget, "moved {} -> {} ({})", entry->path, to, id_text(doc_id));
    return {};
}

platform::Result<void, ErrorCode> ServerState::delete_document(const Uuid& doc_id) {
    std::string path;
    {
        std::shared_ptr<std::mutex> lock_of_id = save_lock(doc_id);
        std::lock_guard save(*lock_of_id);
        std::optional<CatalogEntry> entry = catalog_->entry(doc_id);
        if (!entry) return ErrorCode::NotFound;
        auto file = resolve_doc_path(home(), entry->path);
        if (!file) return file.error();
        // A file already gone behind the server's back is as good as removed:
        // the document must still be able to leave the catalog.
        if (::unlink(file->c_str()) != 0 && errno != ENOENT) return ErrorCode::Internal;
        drop_document(doc_id);
        path = std::move(entry->path);
    }
    save_creators();
    VX_LOG_INFO(kTarget, "deleted {} ({})", path, id_text(doc_id));
    return {};
}

platform::Result<void, ErrorCode> ServerState::create_folder(std::string_view path) {
    if (!check_folder_path(home().string(), path)) return ErrorCode::NotFound;
    // The folder by its plain name: spelt with a trailing "/" or "." its
    // parent would be the folder itself, made before the last step finds
    // it there and calls the new folder a conflict.
    const fs::path folder = home() / plain_relative(path);
    if (exists_at(folder)) return ErrorCode::Conflict;
    std::error_code ec;
    fs::create_directories(folder.parent_path(), ec);
    if (ec) return ErrorCode::Internal;
    // The last folder by itself, so of two racing creations one is Conflict.
    if (::mkdir(folder.c_str(), 0777) != 0) return errno == EEXIST ? ErrorCode::Conflict : ErrorCode::Internal;
    VX_LOG_INFO(kTarget, "created server folder {}", path);
    return {};
}

void ServerState::drop_document(const Uuid& doc_id) {
    catalog_->with([&](Catalog& c) { c.remove(doc_id); });
    if (std::shared_ptr<DocSession> live = session(doc_id)) live->mark_removed();
    remove_session(doc_id);
}

platform::Result<void, ErrorCode> ServerState::delete_folder(std::string_view path) {
    if (!check_folder_path(home().string(), path)) return ErrorCode::NotFound;
    std::lock_guard tree(tree_mutex_);
    // The folder by its plain name: spelt with a trailing "/" or "." a link
    // would be resolved, and the removal would empty the folder it points
    // to, outside the home, instead of removing the link.
    const fs::path folder = home() / plain_relative(path);
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return ErrorCode::NotFound;

    // Catalog paths may hold doubled '/' or "." names (a move stores its
    // destination as sent): both sides are compared in their plain form.
    // In id order, the order the save locks are taken in, so two folder
    // deletions never wait on each other crosswise.
    const std::string prefix = plain_relative(path) + "/";
    auto documents_inside = [&] {
        std::vector<std::pair<Uuid, std::string>> out = catalog_->with([&](const Catalog& c) {
            std::vector<std::pair<Uuid, std::string>> found;
            for (const auto& [id, entry] : c.by_id)
                if (plain_relative(entry.path).starts_with(prefix)) found.emplace_back(id, entry.path);
            return found;
        });
        std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first.bytes < b.first.bytes; });
        return out;
    };
    auto same_ids = [](const auto& a, const auto& b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                          [](const auto& x, const auto& y) { return x.first == y.first; });
    };
    // A move holds its document's save lock: one that was under way while
    // the documents were collected may have taken a document out of the
    // folder (or brought one in) by the time its lock is ours. So the
    // documents are collected again under the locks, and only those still
    // inside leave; a moved-out one keeps its entry and its session.
    std::vector<std::pair<Uuid, std::string>> inside;
    std::vector<std::shared_ptr<std::mutex>> locks;
    std::vector<std::unique_lock<std::mutex>> held;
    for (int attempt = 0;; ++attempt) {
        const std::vector<std::pair<Uuid, std::string>> collected = documents_inside();
        for (const auto& [id, rel] : collected) {
            locks.push_back(save_lock(id));
            held.emplace_back(*locks.back());
        }
        std::vector<std::pair<Uuid, std::string>> now = documents_inside();
        if (same_ids(collected, now) || attempt + 1 == kFolderLockRounds) {
            std::erase_if(now, [&](const auto& doc) {
                return !std::any_of(collected.begin(), collected.end(),
                                    [&](const auto& locked) { return locked.first == doc.first; });
            });
            inside = std::move(now);
            break;
        }
        held.clear();
        locks.clear();
    }

    // Documents listed by a path through a link into the folder (their
    // files lie inside it, their paths do not): those whose files are
    // there now and gone after the removal went with the folder.
    std::vector<std::pair<Uuid, std::string>> elsewhere = catalog_->with([&](const Catalog& c) {
        std::vector<std::pair<Uuid, std::string>> found;
        for (const auto& [id, entry] : c.by_id)
            if (!plain_relative(entry.path).starts_with(prefix)) found.emplace_back(id, entry.path);
        return found;
    });
    std::erase_if(elsewhere, [&](const auto& doc) {
        auto file = resolve_doc_path(home(), doc.second);
        return !file || !exists_at(*file);
    });

    const bool removed_all = remove_tree_no_follow(folder);
    // Only documents whose files are gone leave; the others stay listed
    // with their sessions, so no unsaved edit is lost to a failed removal.
    std::size_t removed = 0;
    bool survivors = false;
    for (const auto& [id, rel] : inside) {
        auto file = resolve_doc_path(home(), rel);
        if (file && exists_at(*file)) {
            survivors = true;
            continue;
        }
        drop_document(id);
        ++removed;
    }
    held.clear();
    locks.clear();
    // A move into the folder that was under way through both collections
    // held its document's lock: its file may have gone with the folder
    // after it was placed there. Such a document leaves too, and so does
    // one listed through a link whose file went, each under its own lock
    // once any move of it is done, so none is listed without its file.
    std::vector<std::pair<Uuid, std::string>> late = documents_inside();
    std::erase_if(late, [&](const auto& doc) {
        return std::any_of(inside.begin(), inside.end(), [&](const auto& gone) { return gone.first == doc.first; });
    });
    for (auto& doc : late) doc.second.clear();  // any path inside will do
    late.insert(late.end(), elsewhere.begin(), elsewhere.end());
    for (const auto& [id, listed_at] : late) {
        std::shared_ptr<std::mutex> lock_of_id = save_lock(id);
        std::lock_guard save(*lock_of_id);
        std::optional<CatalogEntry> entry = catalog_->entry(id);
        if (!entry) continue;
        const bool went = listed_at.empty() ? plain_relative(entry->path).starts_with(prefix) : entry->path == listed_at;
        if (!went) continue;
        auto file = resolve_doc_path(home(), entry->path);
        if (file && exists_at(*file)) continue;
        drop_document(id);
        ++removed;
    }
    if (removed > 0) save_creators();
    if (!removed_all || survivors) return ErrorCode::Internal;
    VX_LOG_INFO(kTarget, "deleted server folder {} ({} files)", path, removed);
    return {};
}

std::vector<std::string> ServerState::folder_list() const {
    std::vector<std::string> out;
    list_folders(home(), home(), out);
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace collab
