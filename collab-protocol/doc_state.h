// The collaboration server's in-memory state of one open document: its
// sheets with their cell texts and metadata text, its Papers, its resources
// and the floating plots of every sheet as JSON texts. The session loader
// builds it from the stored project and writes it back into a freshly
// opened copy of that project when the session saves (`from_project` and
// `apply_to_project`, defined with the server in collab-server/); between
// the two only the operation engine changes it.
#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "collab-protocol/message_fields.h"

namespace projectdef {
struct Project;
}

namespace collab {

struct UuidHash {
    size_t operator()(const Uuid& id) const noexcept {
        std::uint64_t a = 0;
        std::uint64_t b = 0;
        std::memcpy(&a, id.bytes.data(), 8);
        std::memcpy(&b, id.bytes.data() + 8, 8);
        return static_cast<size_t>(a ^ (b * 0x9e3779b97f4a7c15ULL));
    }
};

// A cell position: row, column.
using CellKey = std::pair<std::uint32_t, std::uint32_t>;

struct CellKeyHash {
    size_t operator()(const CellKey& k) const noexcept {
        const std::uint64_t v = (static_cast<std::uint64_t>(k.first) << 32) | k.second;
        return static_cast<size_t>(v * 0x9e3779b97f4a7c15ULL ^ (v >> 29));
    }
};

struct ServerSheet {
    std::string name;
    // The name's version 5 UUID in the OID namespace, fixed when the state
    // is built; a sheet renamed on the server keeps it.
    Uuid id;
    // The rows come from a data source (a query or embedded Parquet): the
    // engine refuses operations on the sheet and saving keeps it as stored.
    bool data_backed = false;
    std::uint32_t row_count = 0;
    std::uint32_t col_count = 0;
    // Non-empty cell texts by position.
    std::unordered_map<CellKey, std::string, CellKeyHash> cells;
    // The sheet's metadata as one compact JSON text; none for a data-backed
    // sheet.
    std::optional<std::string> meta;

    friend bool operator==(const ServerSheet&, const ServerSheet&) = default;
};

struct ServerPaper {
    std::string name;
    std::optional<std::string> folder;  // none at the top level
    // The name's version 5 UUID in the URL namespace.
    Uuid id;

    friend bool operator==(const ServerPaper&, const ServerPaper&) = default;
};

struct ServerResource {
    std::string name;
    std::string mime;
    std::string bytes;

    friend bool operator==(const ServerResource&, const ServerResource&) = default;
};

// An object lying on a sheet: the sheet's id and the object's JSON text.
struct SheetObjectEntry {
    Uuid sheet;
    std::string spec;

    friend bool operator==(const SheetObjectEntry&, const SheetObjectEntry&) = default;
};

struct DocState {
    std::vector<ServerSheet> sheets;
    std::vector<ServerPaper> papers;
    std::vector<ServerResource> resources;
    // Floating plots by their key: the version 5 UUID (OID namespace) of the
    // sheet id's text, "/plot/" and the plot's decimal id.
    std::unordered_map<Uuid, SheetObjectEntry, UuidHash> plots;
    // Pivot tables by id; empty when the state is built.
    std::unordered_map<Uuid, SheetObjectEntry, UuidHash> pivots;

    // The state of an opened project: its sheets, Papers, resources and
    // plots (collab-server/doc_state.cpp). Cannot fail.
    static DocState from_project(projectdef::Project project);
    // Brings `project`, just opened from the stored file, in line with
    // `state` (collab-server/rebuild.cpp): sheet names, contents, metadata,
    // plots, Papers (without their sources), resources and tab order.
    static void apply_to_project(DocState state, projectdef::Project& project);

    friend bool operator==(const DocState&, const DocState&) = default;
};

}  // namespace collab
