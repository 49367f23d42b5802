#include "collab-server/session.h"
#include "collab-server/history.h"

#include <fmt/format.h>
#include <sys/stat.h>

#include <algorithm>

#include "collab-server/project_names.h"
#include "platform/core/atomic_write.h"
#include "platform/core/log.h"
#include "platform/core/utf8.h"
#include "projectdef/metadata/text_forms.h"
#include "projectdef/history/version_store.h"
#include "projectdef/open.h"
#include "projectdef/save.h"

namespace collab {

void ServerCatalog::add(const Uuid& doc_id, const std::filesystem::path& file) {
    CatalogEntry entry{doc_id, relative_path(home_, file).value_or(file.string()), std::nullopt};
    std::lock_guard lock(mutex_);
    catalog_.insert(std::move(entry));
}

platform::Result<std::filesystem::path, ErrorCode> ServerCatalog::doc_path(const Uuid& doc_id) const {
    std::string path;
    {
        std::lock_guard lock(mutex_);
        auto at = catalog_.by_id.find(doc_id);
        if (at == catalog_.by_id.end()) return ErrorCode::NotFound;
        path = at->second.path;
    }
    return resolve_doc_path(home_, path);
}

std::optional<std::filesystem::path> ServerCatalog::file_of(const Uuid& doc_id) const {
    auto path = doc_path(doc_id);
    if (!path) return std::nullopt;
    return std::move(*path);
}

std::optional<CatalogEntry> ServerCatalog::entry(const Uuid& doc_id) const {
    std::lock_guard lock(mutex_);
    auto at = catalog_.by_id.find(doc_id);
    if (at == catalog_.by_id.end()) return std::nullopt;
    return at->second;
}

namespace {
std::atomic<std::uint64_t> next_generation{0};
}  // namespace

DocSession::DocSession(Uuid id, DocState state, std::shared_ptr<const ServerCatalog> catalog)
    : tx_(platform::broadcast_channel<ServerMsg>(kBroadcastSlots).first),
      id_(id),
      generation_(next_generation.fetch_add(1) + 1),
      catalog_(std::move(catalog)) {
    inner_.state = std::move(state);
}

void DocSession::send(ServerMsg message) const {
    (void)tx_.send(std::move(message));
    std::lock_guard lock(watchers_mutex_);
    for (const auto& [watch, wake] : watchers_) wake();
}

void DocSession::set_restoring(bool on) {
    std::lock_guard lock(inner_mutex_);
    restoring_.store(on);
}

void DocSession::mark_removed() {
    if (!removed_.exchange(true)) send(deleted_notice());
}

std::uint64_t DocSession::watch_sends(std::function<void()> wake) const {
    std::lock_guard lock(watchers_mutex_);
    watchers_.emplace_back(++next_watch_, std::move(wake));
    return next_watch_;
}

void DocSession::unwatch_sends(std::uint64_t watch) const {
    std::function<void()> gone;  // released outside the lock
    std::lock_guard lock(watchers_mutex_);
    auto at = std::find_if(watchers_.begin(), watchers_.end(), [&](const auto& w) { return w.first == watch; });
    if (at == watchers_.end()) return;
    gone = std::move(at->second);
    watchers_.erase(at);
}

std::uint64_t DocSession::current_seq() const {
    std::lock_guard lock(inner_mutex_);
    return inner_.seq;
}

std::optional<std::vector<ServerMsg>> DocSession::ops_since(std::uint64_t since) const {
    std::lock_guard lock(inner_mutex_);
    if (since > inner_.seq) return std::nullopt;
    if (!inner_.log.empty() && inner_.log.front().seq > since + 1) return std::nullopt;
    std::vector<ServerMsg> out;
    for (const OpLogEntry& e : inner_.log)
        if (e.seq > since) out.push_back(server_msg::ApplyCells{e.seq, e.origin, e.ops});
    return out;
}


platform::Result<projectdef::Project> DocSession::to_project() const {
    auto file = catalog_ ? catalog_->file_of(id_) : std::nullopt;
    if (!file) return platform::Err(fmt::format("collab: unknown document {}", projectdef::uuid_text(id_.bytes)));
    return to_project_from(*file);
}

std::optional<FileStamp> file_stamp(const std::filesystem::path& file) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) return std::nullopt;
    return FileStamp{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                     static_cast<std::uint64_t>(st.st_size),
                     static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec};
}

void DocSession::note_written(WrittenIds wrote) {
    std::lock_guard lock(written_mutex_);
    written_ = std::move(wrote);
}

void DocSession::keep_opened(projectdef::Project project, FileStamp stamp) {
    std::lock_guard lock(opened_mutex_);
    opened_.emplace(std::move(project), stamp);
}

std::optional<projectdef::Project> DocSession::take_opened(const std::filesystem::path& file) {
    std::optional<std::pair<projectdef::Project, FileStamp>> kept;
    {
        std::lock_guard lock(opened_mutex_);
        kept.swap(opened_);
    }
    if (!kept || file_stamp(file) != kept->second) return std::nullopt;
    return std::move(kept->first);
}

platform::Result<projectdef::Project> DocSession::to_project_from(const std::filesystem::path& file, std::uint64_t* seq,
                                                                  std::optional<projectdef::Project> opened,
                                                                  HeldDocIds* held, WrittenIds* wrote) const {
    // An empty stand-in for a document that did not open: applied to the
    // stored file it would clear it.
    if (placeholder()) return platform::Err("collab: the document's live session is a stand-in for a file that did not open");
    platform::Result<projectdef::Project> project =
        opened ? platform::Result<projectdef::Project>(std::move(*opened)) : projectdef::project_open(file.string(), std::nullopt);
    if (!project) return project.error();
    WrittenIds stored;
    {
        std::lock_guard lock(written_mutex_);
        stored = written_;
    }
    DocState copy;
    std::map<std::string, std::string> texts;
    {
        std::lock_guard lock(inner_mutex_);
        copy = inner_.state;
        if (seq) *seq = inner_.seq;
    }
    if (held) {
        *held = HeldDocIds{};
        for (const SheetState& s : copy.sheets)
            if (const Uuid named = sheet_id_for_name(s.name); !(named == s.id)) held->sheets.emplace_back(named, s.id);
        for (const PaperEntry& q : copy.papers)
            if (const Uuid named = paper_id_for_name(q.name); !(named == q.id)) held->papers.emplace_back(named, q.id);
    }
    {
        std::lock_guard lock(papers_mutex_);
        for (const auto& [name, doc] : papers_) texts.emplace(name, doc->text());
    }
    if (wrote) *wrote = copy.written_ids();
    DocState::apply_to_project(std::move(copy), *project, &stored);
    for (const auto& [name, text] : texts) {
        auto paper = std::find_if(project->papers.begin(), project->papers.end(),
                                  [&](const projectdef::PaperRecord& p) { return p.name == name; });
        if (paper != project->papers.end()) paper->source = text;
    }
    return project;
}

platform::Result<projectdef::Project, ErrorCode> DocSession::to_project(const ServerState& state, const Uuid& doc_id,
                                                                        std::uint64_t* seq, HeldDocIds* held) {
    std::shared_ptr<DocSession> live = state.session(doc_id);
    if (!live) return ErrorCode::NotFound;
    if (live->placeholder()) return ErrorCode::Internal;
    auto file = state.doc_path(doc_id);
    if (!file) return file.error();
    auto project = live->to_project_from(*file, seq, std::nullopt, held);
    if (!project) return ErrorCode::Internal;
    return std::move(*project);
}

namespace {

// The home's last name when it is a plain UTF-8 name, else "server".
std::string server_name(const std::filesystem::path& home) {
    std::string text = home.string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    const std::size_t slash = text.rfind('/');
    std::string last = slash == std::string::npos ? text : text.substr(slash + 1);
    if (last.empty() || last == "." || last == ".." || !platform::utf8_valid(last)) return "server";
    return last;
}

}  // namespace

ServerState::ServerState(std::filesystem::path home, IdentityMap identities)
    : name_(server_name(home)),
      identities_(std::move(identities)),
      catalog_(std::make_shared<ServerCatalog>(std::move(home))) {}

platform::Result<std::filesystem::path, ErrorCode> ServerState::doc_path(const Uuid& doc_id) const {
    return catalog_->doc_path(doc_id);
}

void ServerState::set_doc_path(const Uuid& doc_id, std::string path) {
    catalog_->with([&](Catalog& c) { c.set_path(doc_id, std::move(path)); });
}

void ServerState::save_creators() const {
    // Two uploads at once: without the hold, the one that read the catalog
    // first could write last and drop the other's creator.
    std::lock_guard hold(creators_mutex_);
    std::map<std::string, std::string> creators;
    catalog_->with([&](const Catalog& c) {
        for (const auto& [id, entry] : c.by_id)
            if (entry.creator) creators.emplace(projectdef::uuid_text(id.bytes), *entry.creator);
    });
    const std::filesystem::path file = home() / std::string(kCreatorsFileName);
    if (creators_malformed_.load()) {
        // The old file did not parse; it is kept for whoever wants to mend it
        // before anything replaces it.
        std::error_code ec;
        std::filesystem::path backup = file;
        backup += ".bak";
        std::filesystem::copy_file(file, backup, std::filesystem::copy_options::overwrite_existing, ec);
        if (!ec || !std::filesystem::exists(file)) creators_malformed_.store(false);
    }
    (void)platform::write_file_atomic(file, creators_json(creators));
}

std::shared_ptr<DocSession> ServerState::session(const Uuid& doc_id) const {
    Shard& shard = shard_of(doc_id);
    std::shared_lock lock(shard.mutex);
    auto at = shard.sessions.find(doc_id);
    return at == shard.sessions.end() ? nullptr : at->second;
}

std::size_t ServerState::live_sessions() const {
    std::size_t n = 0;
    for (const Shard& shard : shards_) {
        std::shared_lock lock(shard.mutex);
        n += shard.sessions.size();
    }
    return n;
}

std::size_t ServerState::opened_sessions() const {
    std::size_t n = 0;
    for (const Shard& shard : shards_) {
        std::shared_lock lock(shard.mutex);
        for (const auto& [id, session] : shard.sessions) n += !session->placeholder();
    }
    return n;
}

std::vector<Uuid> ServerState::live_ids() const {
    std::vector<Uuid> ids;
    for (const Shard& shard : shards_) {
        std::shared_lock lock(shard.mutex);
        for (const auto& [id, session] : shard.sessions) ids.push_back(id);
    }
    return ids;
}

std::shared_ptr<DocSession> ServerState::register_session(std::shared_ptr<DocSession> session) {
    Shard& shard = shard_of(session->id());
    std::unique_lock lock(shard.mutex);
    auto [at, inserted] = shard.sessions.try_emplace(session->id(), std::move(session));
    return at->second;
}

std::shared_ptr<DocSession> ServerState::remove_session(const Uuid& doc_id) {
    Shard& shard = shard_of(doc_id);
    std::unique_lock lock(shard.mutex);
    auto at = shard.sessions.find(doc_id);
    if (at == shard.sessions.end()) return nullptr;
    std::shared_ptr<DocSession> gone = std::move(at->second);
    shard.sessions.erase(at);
    return gone;
}

bool ServerState::remove_session_if(const std::shared_ptr<DocSession>& session) {
    Shard& shard = shard_of(session->id());
    std::unique_lock lock(shard.mutex);
    auto at = shard.sessions.find(session->id());
    if (at == shard.sessions.end() || at->second != session) return false;
    shard.sessions.erase(at);
    return true;
}

platform::Result<std::shared_ptr<DocSession>, ErrorCode> ServerState::get_or_open_session(const Uuid& doc_id) {
    // A stand-in is never saved, so whatever is applied to it is lost: it is
    // handed to no one, and its file is tried again instead.
    const std::shared_ptr<DocSession> live = session(doc_id);
    if (live && !live->placeholder()) return live;
    // Only opened documents count: a stand-in holds nothing of a file, and
    // any caller can make one by naming an id no file has, so stand-ins
    // must never keep the documents of the served folder from opening.
    if (opened_sessions() >= kMaxSessions) return ErrorCode::TooLarge;
    std::optional<CatalogEntry> entry = catalog_->entry(doc_id);
    if (!entry) return ErrorCode::NotFound;
    auto file = resolve_doc_path(home(), entry->path);
    if (!file) return file.error();
    // Opened outside every lock: reading a project takes a while, and other
    // documents' sessions must not wait for it.
    // The file's stamp before and after the read: when they agree, the
    // project read is the file's content, and the first save can start
    // from it instead of reading the file again.
    const std::optional<FileStamp> before = file_stamp(*file);
    auto project = projectdef::project_open(file->string(), std::nullopt);
    if (!project) return ErrorCode::Internal;
    const std::optional<FileStamp> after = file_stamp(*file);
    const bool keep = before && before == after;
    DocState state = keep ? DocState::from_project(*project) : DocState::from_project(std::move(*project));
    VX_LOG_INFO("collab_server", "open: loaded document {} from '{}' ({} sheet(s))", projectdef::uuid_text(doc_id.bytes),
                entry->path, state.sheets.size());
    Shard& shard = shard_of(doc_id);
    std::shared_ptr<DocSession> stand_in;
    std::shared_ptr<DocSession> out;
    {
        std::unique_lock lock(shard.mutex);
        // Another caller may have opened it meanwhile; the first one counts.
        auto at = shard.sessions.find(doc_id);
        if (at == shard.sessions.end() || at->second->placeholder()) {
            auto fresh = std::make_shared<DocSession>(doc_id, std::move(state), catalog_);
            if (keep) fresh->keep_opened(std::move(*project), *before);
            if (at == shard.sessions.end()) {
                at = shard.sessions.emplace(doc_id, std::move(fresh)).first;
            } else {
                stand_in = std::exchange(at->second, std::move(fresh));
            }
        }
        out = at->second;
    }
    // The stand-in's peers reload and join the document the file holds.
    if (stand_in) stand_in->send(server_msg::Resync{ResyncReason::ServerReloaded});
    return out;
}

std::shared_ptr<std::mutex> ServerState::save_lock(const Uuid& doc_id) {
    std::lock_guard lock(save_locks_mutex_);
    auto& held = save_locks_[doc_id];
    if (!held) held = std::make_shared<std::mutex>();
    return held;
}

SavedMark ServerState::saved_mark(const Uuid& doc_id) const {
    std::lock_guard lock(saved_mutex_);
    auto at = saved_.find(doc_id);
    return at == saved_.end() ? SavedMark{} : at->second;
}

std::size_t ServerState::save_dirty_sessions(bool last) {
    std::size_t written = 0;
    for (const Uuid& id : live_ids()) {
        std::shared_ptr<DocSession> live = session(id);
        if (!live) continue;
        if (live->placeholder()) continue;  // never written over the file it stands in for
        const std::uint64_t seq = live->current_seq();
        const std::uint64_t text_rev = live->text_rev();
        SavedMark mark = saved_mark(id);
        // A mark left by an earlier session of the document says nothing
        // about this one.
        if (mark.generation != live->generation()) mark = SavedMark{};
        if (seq <= mark.seq && text_rev <= mark.text_rev) {
            (void)live->take_opened({});  // a clean session keeps no copy past its first pass
            continue;
        }

        const std::string id_text = projectdef::uuid_text(id.bytes);
        std::string failure;
        std::string path_text;
        {
            std::shared_ptr<std::mutex> lock_of_id = save_lock(id);
            std::lock_guard save(*lock_of_id);
            // A restore or a delete since the listing: this session is no
            // longer the document's, and its content must not reach the file.
            if (session(id) != live || live->removed()) continue;
            auto file = doc_path(id);
            if (!file) {
                auto entry = catalog_->entry(id);
                path_text = entry ? entry->path : std::string();
                failure = "the document's path is not served";
            } else {
                path_text = file->string();
                WrittenIds wrote;
                auto project = live->to_project_from(*file, nullptr, live->take_opened(*file), nullptr, &wrote);
                if (!project) {
                    failure = project.message();
                } else if (auto saved = projectdef::project_save(*project, *file, std::nullopt, std::nullopt); !saved) {
                    failure = saved.message();
                } else {
                    live->note_written(std::move(wrote));
                }
            }
        }
        bool report = false;
        {
            std::lock_guard lock(saved_mutex_);
            if (!failure.empty()) {
                report = !std::exchange(save_failing_[id], true) || last;
            } else {
                saved_.insert_or_assign(id, SavedMark{seq, text_rev, live->generation()});
                report = save_failing_.erase(id) > 0;
            }
        }
        if (!failure.empty()) {
            if (report)
                VX_LOG_WARN("collab_server::runtime", "collab: could not save {} to '{}': {}", id_text, path_text, failure);
            continue;
        }
        if (report) VX_LOG_INFO("collab_server::runtime", "collab: saved {} to '{}' again", id_text, path_text);
        ++written;
    }
    return written;
}

std::filesystem::path ServerState::history_root() const { return home() / std::string(kDataFolderName) / "history"; }

platform::Result<void, ErrorCode> ServerState::restore_version(const Uuid& doc_id, std::uint64_t version,
                                                                const std::string& author) {
    platform::Result<projectdef::Project> project = platform::Err(std::string());
    {
        // The history's lock alone: a checkpoint takes it inside the save
        // lock, so it is let go before the save lock is taken below.
        const std::shared_ptr<std::mutex> lock_of_history = history_lock(home(), doc_id);
        std::lock_guard hold(*lock_of_history);
        auto folder = projectdef::version_store_dir(history_root(), doc_id.bytes);
        if (!folder) return ErrorCode::Internal;
        project = projectdef::load_version(*folder, version, std::nullopt);
    }
    if (!project) return ErrorCode::NotFound;
    auto file = doc_path(doc_id);
    if (!file) return file.error();
    // Under the document's save lock, so a save of the old session that
    // started before cannot write after the restored file, and one that
    // starts after finds the session gone.
    std::shared_ptr<std::mutex> lock_of_id = save_lock(doc_id);
    std::lock_guard save(*lock_of_id);
    // From here no edit lands in the session the restore replaces: one
    // applied after the write would be lost with it.
    std::shared_ptr<DocSession> live = session(doc_id);
    if (live) live->set_restoring(true);
    // What peers typed after the requester's checkpoint is in the session
    // only: it is kept as a version before the file goes back, and the
    // restore does not run when it cannot be kept.
    if (live && !live->placeholder() && !live->removed()) {
        if (auto kept = checkpoint_held(doc_id, *live, *file, author); !kept) {
            live->set_restoring(false);
            VX_LOG_WARN("collab_server::runtime",
                        "collab: version {} of {} not restored: the document as it stands could not be kept as a version",
                        version, projectdef::uuid_text(doc_id.bytes));
            return ErrorCode::Internal;
        }
    }
    if (auto saved = projectdef::project_save(*project, *file, std::nullopt, std::nullopt); !saved) {
        if (live) live->set_restoring(false);
        VX_LOG_WARN("collab_server::runtime", "collab: could not restore version {} of {}: {}", version,
                    projectdef::uuid_text(doc_id.bytes), saved.message());
        return ErrorCode::Internal;
    }
    if (live) live->send(server_msg::Resync{ResyncReason::ServerReloaded});
    remove_session(doc_id);
    return {};
}

}  // namespace collab
