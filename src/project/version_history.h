// The version-history panel: the versions of the project's local history,
// newest first, each with its message and commit time. A manual save that
// committed a version reloads it while it is open; so does opening it. In a
// live collaboration session the rows are the shared document's versions on
// the server: opening the panel asks for them, a click on a row asks for
// that version's changes and shows them under it, and an editor can restore
// the version from there. Either kind of restore asks first and records the
// project as it stands as a version before, so that it loses nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "collab-protocol/version_records.h"
#include "platform/ui/app.h"
#include "platform/ui/element.h"
#include "platform/ui/scroll.h"

namespace vantorix {

class VantorApp;
struct Palette;

// The panel's reason when the shared document's server does not answer.
inline constexpr const char* kVersionServerUnreachable = "the server cannot be reached";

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
    // Why the selected version's changes are not shown (a refusal or an
    // unreachable server); empty otherwise.
    std::string diff_error;
    // The server's list is asked for and not answered yet.
    bool list_loading = false;
    // The version whose restore was sent, until the server reloads the
    // document or refuses.
    std::optional<std::uint64_t> restoring;
    // Where the list is scrolled to: a long history's older versions lie
    // below the panel's height.
    ui::ScrollHandle list_scroll;
};

// Reads the local store of the open project into the panel's rows, or in a
// live collaboration session asks the server for the document's versions
// (the rows stay as they are until the list arrives; without the realtime
// link the panel says that the server cannot be reached), then redraws.
void reload_history_panel(VantorApp& app, ui::Context<VantorApp>& cx);

// A click on a version's row: selects it (in a live session asking the
// server for its changes), or deselects it when it was selected.
void select_version(VantorApp& app, std::uint64_t id, ui::Context<VantorApp>& cx);

// Restores a version of the project's local history, asking first in
// `window`: the version is read back, the project as it stands is saved
// (and so kept as a version), then the version replaces it in the window
// and is saved over its file. A version that does not read back saves
// nothing and restores nothing.
void restore_local_version(VantorApp& app, std::uint64_t id, ui::Window& window, ui::Context<VantorApp>& cx);

// Restores a server version for everyone, asking first in `window`. The
// document as it stands is checkpointed before the restore request; both go
// over the realtime link, which the server answers in order.
void restore_server_version(VantorApp& app, std::uint64_t id, ui::Window& window, ui::Context<VantorApp>& cx);

// Opens or closes the panel; opening reloads it.
void set_version_history_open(VantorApp& app, bool open, ui::Context<VantorApp>& cx);

// The panel "version-history-panel" at `width`: the title "Version History"
// and one row per version ("version-row-<id>"); in a live session the
// selected row's changes ("version-changes") and its restore button
// ("version-restore-<id>", editors only) under it.
ui::AnyElement render_version_history_panel(const VantorApp& app, float width, const Palette& p, ui::Context<VantorApp>& cx);

}  // namespace vantorix
