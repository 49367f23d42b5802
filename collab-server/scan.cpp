/*
 * Opens each file that the walk of the home yields to read its project id, and gathers the entries
 * in a local catalog that replaces the state's in one assignment. Creators are joined by document
 * id only after that, so an early return there still leaves the full list of documents, without
 * creators.
 */
#include "collab-server/scan.h"

#include <fstream>
#include <sstream>

#include "platform/core/log.h"
#include "platform/core/uuid.h"
#include "projectdef/open.h"

namespace collab::catalog {

void scan(ServerState& state) {
    const std::filesystem::path& home = state.home();
    std::vector<std::filesystem::path> found;
    walk(home, found);

    Catalog fresh;
    for (const std::filesystem::path& file : found) {
        std::optional<std::string> rel = relative_path(home, file);
        if (!rel) continue;
        auto project = projectdef::project_open(file.string(), std::nullopt);
        if (!project) {
            VX_LOG_DEBUG("collab_server::catalog", "catalog skip {}: {}", *rel, project.message());
            continue;
        }
        const Uuid id{project->project_id};
        // The first file in walk order keeps the id, so a plain copy of a project beside it stays
        // out of the catalog.
        if (fresh.by_id.contains(id)) {
            VX_LOG_WARN("collab_server::catalog", "duplicate doc id {} at {}; skipping", platform::uuid_text(id.bytes), *rel);
            continue;
        }
        fresh.insert(CatalogEntry{id, std::move(*rel), std::nullopt});
    }
    state.catalog()->with([&](Catalog& c) { c = std::move(fresh); });

    const std::filesystem::path creators_file = home / std::string(kCreatorsFileName);
    std::ifstream in(creators_file, std::ios::binary);
    if (!in) return;
    std::stringstream text;
    text << in.rdbuf();
    if (in.bad()) return;
    auto creators = parse_creators(text.str());
    if (!creators) {
        VX_LOG_WARN("collab_server::catalog",
                    "collab: the creators file '{}' does not read; no document has a creator, and it is kept as '{}.bak' "
                    "before it is next written",
                    creators_file.string(), kCreatorsFileName);
        // `save_creators` tests this flag and clears it once the copy is made or the file is gone.
        state.set_creators_malformed(true);
        return;
    }
    // An id without a catalog entry is passed over, and `save_creators` writes from the catalog
    // alone.
    state.catalog()->with([&](Catalog& c) {
        for (auto& [id, entry] : c.by_id)
            if (auto creator = creators->find(id); creator != creators->end()) entry.creator = creator->second;
    });
}

}  // namespace collab::catalog
