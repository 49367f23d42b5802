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

void DocSession::set_paper_text(const std::string& paper, std::string text) {
    std::lock_guard lock(mutex_);
    paper_texts_.insert_or_assign(paper, std::move(text));
}

platform::Result<projectdef::Project> DocSession::to_project() const {
    auto file = catalog_->file_of(doc_id_);
    if (!file) return platform::Err(fmt::format("collab: unknown document {}", projectdef::uuid_text(doc_id_.bytes)));
    auto project = projectdef::project_open(file->string(), std::nullopt);
    if (!project) return project.error();
    DocState copy;
    std::map<std::string, std::string> texts;
    {
        std::lock_guard lock(mutex_);
        copy = state_;
        texts = paper_texts_;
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
