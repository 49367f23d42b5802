#include "collab-server/history.h"

#include <algorithm>
#include <string>
#include <unordered_map>

#include "collab-server/catalog.h"
#include "collab-server/session.h"
#include "platform/core/uuid.h"
#include "projectdef/xlsx/read.h"
#include "projectdef/xlsx/write.h"
#include "sheetcore/color.h"

namespace collab {
namespace fs = std::filesystem;

namespace {

// The histories' locks by folder. A lock lives while someone holds it; the
// entries of released ones are swept as new ones come, so the table stays
// as large as the set of documents in use.
struct HistoryLocks {
    std::mutex mutex;  // a leaf, held only to find or make an entry
    std::unordered_map<std::string, std::weak_ptr<std::mutex>> by_folder;
};
HistoryLocks& history_locks() {
    static HistoryLocks locks;
    return locks;
}

platform::Result<fs::path, ErrorCode> store_of(const fs::path& home, const Uuid& doc_id) {
    auto store = projectdef::version_store_dir(history_root_of(home), doc_id.bytes);
    if (!store) return ErrorCode::Internal;
    return std::move(*store);
}

// One changed cell as a client reads it; the sides are the store's texts
// (the formula where there is one, else the value; "" where the cell was
// empty).
CellChangeDto cell_change(const std::string& sheet, const projectdef::SheetDiff::Cell& cell) {
    return CellChangeDto{sheet, sheetcore::column_letters(cell.col) + std::to_string(cell.row + 1), cell.before,
                         cell.after};
}

VersionDiffDto diff_dto(const projectdef::ProjectDiff& diff) {
    const projectdef::DiffCounts counts = change_counts(diff);
    VersionDiffDto dto;
    dto.cells = counts.cells;
    dto.formulas = counts.formulas;
    dto.styles = counts.restyled;
    dto.plots = counts.plots;
    dto.sheets_added = counts.sheets_added;
    dto.sheets_removed = counts.sheets_removed;
    dto.data_sheets_changed = counts.data_sheets_changed;
    dto.summary = projectdef::diff_summary(counts);
    for (const projectdef::SheetDiff& sheet : diff.sheets) {
        for (const projectdef::SheetDiff::Cell& cell : sheet.examples) {
            if (dto.cell_changes.size() == projectdef::kMaxCellExamples) return dto;
            dto.cell_changes.push_back(cell_change(sheet.name, cell));
        }
    }
    return dto;
}

}  // namespace

fs::path history_root_of(const fs::path& home) { return home / std::string(kDataFolderName) / "history"; }

std::shared_ptr<std::mutex> history_lock(const fs::path& home, const Uuid& doc_id) {
    std::error_code ec;
    fs::path folder = fs::absolute(home, ec);
    if (ec) folder = home;
    const std::string key = (folder.lexically_normal() / platform::uuid_text(doc_id.bytes)).string();
    HistoryLocks& locks = history_locks();
    std::lock_guard lock(locks.mutex);
    if (std::shared_ptr<std::mutex> held = locks.by_folder[key].lock()) return held;
    std::erase_if(locks.by_folder, [](const auto& entry) { return entry.second.expired(); });
    auto made = std::make_shared<std::mutex>();
    locks.by_folder[key] = made;
    return made;
}

projectdef::DiffCounts change_counts(const projectdef::ProjectDiff& diff) {
    projectdef::DiffCounts counts = diff.counts();
    counts.formulas = 0;
    for (const projectdef::SheetDiff& sheet : diff.sheets)
        if (sheet.kind == projectdef::SheetDiff::Kind::Changed) counts.formulas += sheet.valued_formulas;
    return counts;
}

platform::Result<std::vector<VersionEntry>, ErrorCode> list_versions(const fs::path& home, const Uuid& doc_id) {
    const std::shared_ptr<std::mutex> lock_of_history = history_lock(home, doc_id);
    std::lock_guard hold(*lock_of_history);
    auto store = store_of(home, doc_id);
    if (!store) return store.error();
    auto index = projectdef::read_index(*store);
    if (!index) return ErrorCode::Internal;
    std::vector<VersionEntry> out;
    out.reserve(index->size());
    for (auto v = index->rbegin(); v != index->rend(); ++v)
        out.push_back(VersionEntry{v->id, v->parent, v->created_at, v->author, v->message});
    return out;
}

platform::Result<VersionDiffDto, ErrorCode> version_diff(const fs::path& home, const Uuid& doc_id,
                                                         std::uint64_t version) {
    const std::shared_ptr<std::mutex> lock_of_history = history_lock(home, doc_id);
    std::lock_guard hold(*lock_of_history);
    auto store = store_of(home, doc_id);
    if (!store) return store.error();
    auto index = projectdef::read_index(*store);
    if (!index) return ErrorCode::Internal;
    auto entry = std::find_if(index->begin(), index->end(), [&](const projectdef::Version& v) { return v.id == version; });
    if (entry == index->end()) return ErrorCode::NotFound;
    if (!entry->parent) return VersionDiffDto{};
    auto before = projectdef::load_version(*store, *entry->parent, std::nullopt);
    if (!before) return ErrorCode::Internal;
    auto after = projectdef::load_version(*store, version, std::nullopt);
    if (!after) return ErrorCode::Internal;
    return diff_dto(projectdef::diff_snapshots(*before, *after));
}

platform::Result<bool, ErrorCode> ServerState::checkpoint(const Uuid& doc_id, const std::string& author) {
    std::shared_ptr<DocSession> live = session(doc_id);
    // A stand-in for a file that did not open holds nothing of the document.
    if (!live || live->placeholder()) return ErrorCode::NotFound;
    // Under the save lock the document is built from a file that no save or
    // restore is replacing, and from the session that file belongs to.
    std::shared_ptr<std::mutex> lock_of_id = save_lock(doc_id);
    std::lock_guard save(*lock_of_id);
    if (session(doc_id) != live) return ErrorCode::NotFound;
    auto file = doc_path(doc_id);
    if (!file) return file.error();
    return checkpoint_held(doc_id, *live, *file, author);
}

platform::Result<bool, ErrorCode> ServerState::checkpoint_held(const Uuid& doc_id, DocSession& live, const fs::path& file,
                                                               const std::string& author) {
    auto project = live.to_project_from(file);
    if (!project) return ErrorCode::Internal;

    const std::shared_ptr<std::mutex> lock_of_history = history_lock(home(), doc_id);
    std::lock_guard hold(*lock_of_history);
    auto store = store_of(home(), doc_id);
    if (!store) return store.error();
    auto package = projectdef::xlsx_write(*project);
    if (!package) return ErrorCode::Internal;
    auto entries = projectdef::package_entries(*package);
    if (!entries) return ErrorCode::Internal;

    auto index = projectdef::read_index(*store);
    std::string message;
    if (!index || index->empty()) {
        message = "Initial version";
    } else {
        // The entries whose bytes are the newest version's are neither read
        // back nor compared again.
        const auto objects = projectdef::entry_objects(*entries, std::nullopt);
        if (projectdef::same_content(*store, index->back(), *entries, objects, std::nullopt)) return false;
        auto newest = projectdef::load_version_over(*store, index->back(), *entries, objects, std::nullopt);
        if (!newest) {
            message = "Saved";
        } else {
            // Compared as the store will give it back, so that the message
            // says what the version's diff will say.
            auto current = projectdef::xlsx_read(*package, "current.vantor");
            if (!current) return ErrorCode::Internal;
            const projectdef::ProjectDiff diff = projectdef::diff_snapshots(*newest, *current);
            if (diff.empty()) return false;
            message = projectdef::diff_summary(change_counts(diff));
        }
    }
    if (!projectdef::commit_version_entries(*store, *entries, message, author, std::nullopt, *package))
        return ErrorCode::Internal;
    (void)projectdef::compact_index(*store);
    return true;
}

}  // namespace collab
