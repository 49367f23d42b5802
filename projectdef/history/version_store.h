// The local version history of a project: one store folder per project id
// under the history root, holding "history.jsonl" (one line per version,
// oldest first) and "objects/" (the versions' contents). A version is the
// project's package split into its entries; each entry's bytes are an
// object named by their BLAKE3 hex (kept deflated), so an entry that did
// not change costs nothing in the next version. With a key, objects are sealed ("ZRBK"
// envelopes) and named by the keyed BLAKE3 of their plain bytes under that
// key, so versions sealed under different keys never share an object.
//
// The store is private: folders 0700, objects and the index 0600. The index
// is only ever replaced whole (temporary file and rename), so a process
// killed at any moment leaves the old index or the new one.
//
// Everything here blocks; run it off the event loop, one job per store at a
// time (`commit_version_snapshot` in snapshot.h keeps to that).
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/core/result.h"
#include "platform/json/record.h"
#include "projectdef/credentials.h"
#include "projectdef/model/project.h"

namespace projectdef {

inline constexpr std::string_view kHistoryIndexName = "history.jsonl";
inline constexpr std::string_view kHistoryBadIndexName = "history.jsonl.bad";
inline constexpr std::size_t kHistoryKeptVersions = 200;

// One committed version as the index holds it. `entries` are the package's
// [entry name, object id] pairs; a one-entry list is a whole package kept
// as one object (the collaboration server's form), whatever its name.
struct Version {
    std::uint64_t id = 0;
    std::optional<std::uint64_t> parent;
    std::string created_at;
    std::optional<std::string> author;
    std::string message;
    std::vector<std::pair<std::string, std::string>> entries;

    friend bool operator==(const Version&, const Version&) = default;
};
const json::RecordDesc& json_record(const Version*);

// The index line of a version (no line break).
std::string version_index_line(const Version& version);

// `at` as the history writes it: UTC, seconds, a fraction only when there
// are nanoseconds (3 digits for whole milliseconds, 6 for whole
// microseconds, else 9), then "+00:00".
std::string history_timestamp(std::chrono::system_clock::time_point at);

// The history root: `.config/vantorix/history` under HOME (relative to the
// working folder without HOME).
std::filesystem::path history_root();

// The store of `project` under `root`, made with its "objects" folder (0700)
// when missing.
platform::Result<std::filesystem::path> version_store_dir(const std::filesystem::path& root,
                                                          const ProjectId& project);

// The versions, oldest first; a missing index is an empty list. Any line
// that does not read fails the whole index ("history.jsonl line N: …").
platform::Result<std::vector<Version>> read_index(const std::filesystem::path& store);

// The package of a version, rebuilt from its objects (the one object of a
// whole-package version as it is). Fails when the version is not in the
// index, an object is missing or damaged, or a sealed object is read
// without its key or with another.
platform::Result<std::string> load_version_package(const std::filesystem::path& store, std::uint64_t id,
                                                   const std::optional<CredentialKey>& key);
// The stored project of a version (its package read back).
platform::Result<Project> load_version(const std::filesystem::path& store, std::uint64_t id,
                                       const std::optional<CredentialKey>& key);
// The stored project of `version` (one of the store's), read back with
// only what changed taken from the store: an entry whose object id is one
// of `objects` (the ids of the package `entries`, in their order) holds
// those same bytes and is taken from `entries` instead.
platform::Result<Project> load_version_over(const std::filesystem::path& store, const Version& version,
                                            const std::vector<std::pair<std::string, std::string>>& entries,
                                            const std::vector<std::pair<std::string, std::string>>& objects,
                                            const std::optional<CredentialKey>& key);

// ---- differences

inline constexpr std::size_t kMaxCellExamples = 12;

struct SheetDiff {
    enum class Kind : std::uint8_t { Added, Removed, Changed };
    Kind kind = Kind::Changed;
    std::string name;
    struct Cell {
        std::uint64_t row = 0;
        std::uint64_t col = 0;
        std::string before;  // formula text where there is one, else the value
        std::string after;
        bool formula = false;  // a formula before or after
    };
    std::uint32_t changed_cells = 0;
    std::uint32_t formulas = 0;  // changed cells with a formula before or after
    // Changed cells with a side that holds both a formula and a shown value
    // (a non-empty grid text there): what the collaboration server counts,
    // since the formulas it stores were never computed.
    std::uint32_t valued_formulas = 0;
    std::vector<Cell> examples;  // the first kMaxCellExamples changed cells
    std::uint32_t restyled = 0;
    std::uint32_t plots = 0;
    bool data_changed = false;
};

struct DiffCounts {
    std::uint32_t cells = 0;
    std::uint32_t formulas = 0;
    std::uint32_t restyled = 0;
    std::uint32_t plots = 0;
    std::uint32_t sheets_added = 0;
    std::uint32_t sheets_removed = 0;
    std::uint32_t data_sheets_changed = 0;
};

struct ProjectDiff {
    std::vector<SheetDiff> sheets;  // only the sheets with a difference
    bool other_difference = false;  // anything else, outside the sheets' counts
    bool empty() const { return sheets.empty() && !other_difference; }
    DiffCounts counts() const;
};

// What changed from `before` to `after`. Sheets pair by name. The save's
// own times (`created_at` and `updated_at`, which the window stamps with
// the save's clock), a formula's cached result and what the reader alone
// fills (warnings, an embedded key) are no difference.
ProjectDiff diff_snapshots(const Project& before, const Project& after);

// "2 cells, 1 formula, 3 restyled, 1 plot, +2 sheets, -1 sheet, data
// updated"; "no changes" when every count is zero.
std::string diff_summary(const DiffCounts& counts);

// ---- writing

// The entries of the package `package` as [entry name, bytes] pairs in
// package order.
platform::Result<std::vector<std::pair<std::string, std::string>>> package_entries(std::string_view package);
// The package of `project` (as a project file holds it, without a
// credential key) by its entries.
platform::Result<std::vector<std::pair<std::string, std::string>>> project_package_entries(const Project& project);

// Commits a new version made of `entries` (a package's, as above): objects
// first, then the index replaced with the new line at its end. An index
// that cannot be read is kept as "history.jsonl.bad" (one WARN) and the
// new one starts with this version. The new version's number.
// `packed_from`, when given, is the package `entries` were read from
// (entry i of it is entries[i]): a new object then keeps that entry's
// compressed bytes as they are instead of deflating the entry again.
platform::Result<std::uint64_t> commit_version_entries(const std::filesystem::path& store,
                                                       const std::vector<std::pair<std::string, std::string>>& entries,
                                                       const std::string& message,
                                                       const std::optional<std::string>& author,
                                                       const std::optional<CredentialKey>& key,
                                                       std::string_view packed_from = {});
platform::Result<std::uint64_t> commit_version(const std::filesystem::path& store, const Project& project,
                                               const std::string& message, const std::optional<std::string>& author,
                                               const std::optional<CredentialKey>& key);

// The object ids `entries` get under `key`, in their order.
std::vector<std::pair<std::string, std::string>> entry_objects(
    const std::vector<std::pair<std::string, std::string>>& entries, const std::optional<CredentialKey>& key);

// Whether the package `entries` (with their object ids `objects`) holds
// what `version` holds: the same entries and objects, the metadata
// document compared without the time of its save ("updated_at"), the
// document properties (the writer's clock) not compared.
bool same_content(const std::filesystem::path& store, const Version& version,
                  const std::vector<std::pair<std::string, std::string>>& entries,
                  const std::vector<std::pair<std::string, std::string>>& objects,
                  const std::optional<CredentialKey>& key);

// Keeps the newest 200 versions (the index rewritten through a temporary
// file) and removes the objects that neither a kept version nor an index
// kept aside ("history.jsonl.bad", ".bad.2", ...) uses.
platform::Result<void> compact_index(const std::filesystem::path& store, std::size_t keep = kHistoryKeptVersions);

}  // namespace projectdef
