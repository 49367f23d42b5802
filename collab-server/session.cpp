#include "collab-server/session.h"

#include <fmt/format.h>

#include "projectdef/metadata/text_forms.h"
#include "projectdef/open.h"

namespace collab {

void ServerCatalog::add(const Uuid& doc_id, std::filesystem::path file) {
    std::lock_guard lock(mutex_);
    files_.insert_or_assign(doc_id, std::move(file));
}

std::optional<std::filesystem::path> ServerCatalog::file_of(const Uuid& doc_id) const {
    std::lock_guard lock(mutex_);
    auto f = files_.find(doc_id);
    if (f == files_.end()) return std::nullopt;
    return f->second;
}

DocSession::DocSession(Uuid id, DocState state, std::shared_ptr<const ServerCatalog> catalog)
    : tx_(platform::broadcast_channel<ServerMsg>(kBroadcastSlots).first), id_(id), catalog_(std::move(catalog)) {
    inner_.state = std::move(state);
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

void DocSession::set_paper_text(const std::string& paper, std::string text) {
    {
        std::lock_guard lock(papers_mutex_);
        papers_.insert_or_assign(paper, std::move(text));
    }
    ++text_rev_;
}

std::optional<std::string> DocSession::paper_text(const std::string& paper) const {
    std::lock_guard lock(papers_mutex_);
    auto t = papers_.find(paper);
    if (t == papers_.end()) return std::nullopt;
    return t->second;
}

platform::Result<projectdef::Project> DocSession::to_project() const {
    auto file = catalog_ ? catalog_->file_of(id_) : std::nullopt;
    if (!file) return platform::Err(fmt::format("collab: unknown document {}", projectdef::uuid_text(id_.bytes)));
    auto project = projectdef::project_open(file->string(), std::nullopt);
    if (!project) return project.error();
    DocState copy;
    std::map<std::string, std::string> texts;
    {
        std::lock_guard lock(inner_mutex_);
        copy = inner_.state;
    }
    {
        std::lock_guard lock(papers_mutex_);
        texts = papers_;
    }
    DocState::apply_to_project(std::move(copy), *project);
    for (projectdef::PaperRecord& paper : project->papers)
        if (auto t = texts.find(paper.name); t != texts.end()) paper.source = t->second;
    return project;
}

platform::Result<std::shared_ptr<DocSession>> ServerState::get_or_open_session(const Uuid& doc_id) {
    {
        std::lock_guard lock(mutex_);
        if (auto s = sessions_.find(doc_id); s != sessions_.end()) return s->second;
    }
    auto file = catalog_->file_of(doc_id);
    if (!file) return platform::Err(fmt::format("collab: unknown document {}", projectdef::uuid_text(doc_id.bytes)));
    // Opened outside the lock: reading a project takes a while, and other
    // documents' sessions must not wait for it.
    auto project = projectdef::project_open(file->string(), std::nullopt);
    if (!project) return project.error();
    auto session = std::make_shared<DocSession>(doc_id, DocState::from_project(std::move(*project)), catalog_);
    std::lock_guard lock(mutex_);
    // Another caller may have opened it meanwhile; the first one counts.
    auto [at, inserted] = sessions_.try_emplace(doc_id, std::move(session));
    return at->second;
}

}  // namespace collab
