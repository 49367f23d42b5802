// The session's Paper texts: one shared text document per Paper, created on
// its first synchronisation from the stored source and merged into by every
// client's update.
#include <algorithm>

#include "collab-server/project_names.h"
#include "collab-server/session.h"
#include "projectdef/open.h"

namespace collab {

namespace {

std::unique_ptr<crdt::TextDoc> seeded_doc(const std::string& seed) {
    auto doc = std::make_unique<crdt::TextDoc>();
    if (!seed.empty()) (void)doc->insert(0, crdt::utf8_to_utf16(seed));
    return doc;
}

}  // namespace

std::vector<projectdef::PaperRecord>::iterator DocSession::stored_paper(projectdef::Project& project,
                                                                         const std::string& paper) const {
    std::optional<Uuid> id;
    {
        std::lock_guard lock(inner_mutex_);
        for (const PaperEntry& q : inner_.state.papers)
            if (q.name == paper) {
                id = q.id;
                break;
            }
    }
    if (!id)
        return std::find_if(project.papers.begin(), project.papers.end(),
                            [&](const projectdef::PaperRecord& p) { return p.name == paper; });
    WrittenIds written;
    {
        std::lock_guard lock(written_mutex_);
        written = written_;
    }
    // The id a stored name stands for, as the rebuild reads it: a Paper
    // that took a removed or renamed Paper's name is not that Paper.
    auto stored_id = [&](const std::string& name) {
        for (const auto& [wrote, known] : written.papers)
            if (wrote == name) return known;
        return paper_id_for_name(name);
    };
    return std::find_if(project.papers.begin(), project.papers.end(),
                        [&](const projectdef::PaperRecord& t) { return stored_id(t.name) == *id; });
}

void DocSession::set_paper_text(const std::string& paper, std::string text) {
    auto doc = seeded_doc(text);
    {
        std::lock_guard lock(papers_mutex_);
        papers_.insert_or_assign(paper, std::move(doc));
    }
    ++text_rev_;
}

std::optional<std::string> DocSession::paper_text(const std::string& paper) const {
    std::lock_guard lock(papers_mutex_);
    auto t = papers_.find(paper);
    if (t == papers_.end()) return std::nullopt;
    return t->second->text();
}

platform::Result<TextSyncReply, ErrorCode> DocSession::paper_text_doc(
    ServerState& state, const Uuid& doc_id, const std::string& paper, std::span<const std::uint8_t> sv,
    std::optional<std::span<const std::uint8_t>> update) {
    auto opened = state.get_or_open_session(doc_id);
    if (!opened) return opened.error();
    DocSession& session = **opened;
    bool known;
    {
        std::lock_guard lock(session.papers_mutex_);
        known = session.papers_.count(paper) > 0;
    }
    // The seed is read without any lock held; a request that loses the
    // race to insert drops its own.
    std::unique_ptr<crdt::TextDoc> fresh;
    if (!known) {
        auto file = state.doc_path(doc_id);
        if (!file) return file.error();
        auto project = projectdef::project_open(file->string(), std::nullopt);
        if (!project) return ErrorCode::Internal;
        auto stored = session.stored_paper(*project, paper);
        fresh = seeded_doc(stored == project->papers.end() ? std::string() : stored->source);
    } else {
        // Dropped since the look: it starts empty, never seeded again.
        fresh = seeded_doc({});
    }

    std::lock_guard lock(session.papers_mutex_);
    auto [at, inserted] = session.papers_.try_emplace(paper, nullptr);
    if (inserted) at->second = std::move(fresh);
    crdt::TextDoc& doc = *at->second;
    if (update) {
        if (update->size() > kMaxTextUpdate) return ErrorCode::TooLarge;
        if (!update->empty()) {
            if (!doc.apply_update(*update)) return ErrorCode::Incompatible;
            session.text_rev_.fetch_add(1);
        }
    }
    return TextSyncReply{doc.encode_state_as_update(sv), doc.encode_state_vector()};
}

}  // namespace collab
