// The server's version history of each document: the store of the local
// history kept per document id under ".vantor-server/history" in the home.
// `ServerState::checkpoint` (declared with the state) records a version,
// `list_versions` and `version_diff` read them back for clients. Each
// document's history has one lock (`history_lock`), a leaf taken after the
// document's save lock and never before it, so that one job at a time reads
// and grows one history.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <vector>

#include "collab-protocol/message_fields.h"
#include "collab-protocol/message_set.h"
#include "collab-protocol/version_records.h"
#include "platform/core/result.h"
#include "projectdef/history/version_store.h"

namespace collab {

// The history root of the served folder `home`.
std::filesystem::path history_root_of(const std::filesystem::path& home);

// The one lock of `doc_id`'s history in `home`; the same mutex for every
// caller naming the same folder, whatever form of the home path it uses.
std::shared_ptr<std::mutex> history_lock(const std::filesystem::path& home, const Uuid& doc_id);

// The seven counts of a diff as a client sees them: a formula counts when
// one side of the cell holds both a formula and a value.
projectdef::DiffCounts change_counts(const projectdef::ProjectDiff& diff);

// The document's versions, newest first. Internal: the history folder
// cannot be made or its index does not read. A document without history
// gives none (and its history folder is made).
platform::Result<std::vector<VersionEntry>, ErrorCode> list_versions(const std::filesystem::path& home,
                                                                    const Uuid& doc_id);

// What version `version` changed against its parent: the counts, their
// summary and the first 12 changed cells in sheet, then cell order. The
// first version (no parent) gives an empty diff. NotFound: no such version;
// Internal: the folder, the index or either version does not read.
platform::Result<VersionDiffDto, ErrorCode> version_diff(const std::filesystem::path& home, const Uuid& doc_id,
                                                         std::uint64_t version);

}  // namespace collab
