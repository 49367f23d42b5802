// The version-history panel: the versions of the project's local history,
// newest first, each with its message and commit time. A manual save that
// committed a version reloads it while it is open; so does opening it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "collab-protocol/version_records.h"
#include "platform/ui/app.h"
#include "platform/ui/element.h"

namespace vantorix {

class VantorApp;
struct Palette;

struct VersionHistoryRow {
    std::uint64_t id = 0;
    std::string message;
    std::string created_at;
};

struct VersionHistoryPanel {
    std::vector<VersionHistoryRow> rows;  // newest first
    std::string error;                    // the index's reading error, if any
    // In a live session: the version whose changes are asked for, the
    // server's answer, and whether it is still awaited.
    std::optional<std::uint64_t> selected_version;
    std::optional<collab::VersionDiffDto> version_diff;
    bool diff_loading = false;
};

// Reads the local store of the open project into the panel's rows (in a
// live collaboration session the server's list is not asked for here: the
// rows stay as they are), then redraws.
void reload_history_panel(VantorApp& app, ui::Context<VantorApp>& cx);

// Opens or closes the panel; opening reloads it.
void set_version_history_open(VantorApp& app, bool open, ui::Context<VantorApp>& cx);

// The panel "version-history-panel" at `width`: the title "Version History"
// and one row per version ("version-row-<id>").
ui::AnyElement render_version_history_panel(const VantorApp& app, float width, const Palette& p);

}  // namespace vantorix
