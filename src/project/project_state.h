// The project's member group of the root object (`VantorApp::project`): the
// open project's name, file, id, password and unsaved state, what the
// auto-save loop and the close prompt read, the requests to open one, the
// version-history panel's list, the action waiting for a save and the
// auto-save loop itself.
// Opening or starting a project replaces it (app_project_open.cpp); saving
// marks it clean (app_project.cpp).
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/ui/app.h"
#include "platform/ui/executor.h"
#include "src/core/uuid.h"
#include "src/project/project_actions.h"
#include "src/project/version_history.h"

namespace vantorix {

// A server document whose downloaded copy is being opened: its id, the
// server's sequence number for the downloaded content, and the copy, whose
// load alone attaches it.
struct PendingServerDoc {
    std::string doc_id;
    uint64_t base_seq = 0;
    std::filesystem::path path;
    // The server's ids of the copy's renamed sheets and Papers, by the ids
    // of their names (collab_open::Downloaded).
    std::vector<std::pair<Uuid, Uuid>> held_sheet_ids;
    std::vector<std::pair<Uuid, Uuid>> held_paper_ids;
};

struct ProjectState {
    // The title row's name; "Untitled Project" until one is opened or saved.
    std::string project_name = "Untitled Project";
    // The project file, absent while the project was never saved.
    std::optional<std::string> project_path;
    // Where the save panel opens while there is no project path: the folder
    // of a workbook opened from a format we cannot write back.
    std::optional<std::string> save_folder;
    // A new random id per untitled project; opening a project replaces it.
    Uuid project_id{};
    // Unsaved changes; read by the close prompt and the auto-save loop.
    bool dirty = false;
    // Each watched sheet's save mark (DataTable::save_mark) when it was last
    // saved (or first watched): a sheet whose mark moved on holds unsaved
    // changes, of its cells or of anything else the project keeps of it.
    std::unordered_map<uint64_t, uint64_t> saved_change_counters;
    // The SQL bar's queries (query tab id and text, empty ones left out) as
    // the last save left them: the file keeps them, so a query typed since
    // is unsaved work. Emptied with the query tabs when the project changes.
    std::vector<std::pair<uint64_t, std::string>> saved_queries;
    // Recent project paths, newest first, read when the window is built.
    std::vector<std::string> recent_projects;
    // When the auto-save loop first saw unsaved changes, on the
    // dispatcher's monotonic clock.
    std::optional<ui::Duration> dirty_since;
    // Shared with background saves, so only one automatic save runs at once.
    std::shared_ptr<std::atomic<bool>> save_in_progress = std::make_shared<std::atomic<bool>>(false);
    // The open project's password: every save, auto-save included, writes
    // the file encrypted while it is set.
    std::optional<SecretText> password;
    // The key of the project's stored warehouse credentials, when known.
    std::optional<projectdef::CredentialKey> credential_key;
    // The project whose saves were told once that the secret store refused
    // that key (a card per save would bury the others).
    std::optional<Uuid> told_key_not_kept;
    // What the loaded project holds that no panel of the window owns yet,
    // written back unchanged (project_actions.h).
    KeptProjectContent kept;
    // Numbers the open requests; an outcome of an older one is dropped.
    uint64_t open_generation = 0;
    // The collaboration server's document a download is opening, waiting
    // for the load of its copy.
    std::optional<PendingServerDoc> pending_server_doc;
    // The file as opened when parts of it did not read: auto-save leaves it
    // alone, and the first save the user asks for keeps it as "<file>.bak".
    std::optional<std::string> damaged_file;
    // The project file as this window last read or wrote it: a file found
    // otherwise at a save was replaced by another window, program or
    // process since.
    std::optional<FileStamp> file_stamp;
    // This window's saves dispatched and not yet ended: while one runs the
    // file changes under this window's own hands.
    int saves_in_flight = 0;
    // Numbers this window's saves; the stamp of the newest written one
    // stays.
    uint64_t saves_dispatched = 0;
    uint64_t stamped_save = 0;
    // The file found replaced by someone else: auto-save leaves it alone,
    // and the first save the user asks for keeps it as "<file>.bak".
    std::optional<std::string> replaced_file;
    // The version-history panel's list (version_history.h).
    VersionHistoryPanel version_history;
    // The project action a "Save" of the unsaved-changes prompt interrupted
    // while the save panel (or its prompt, or the password dialog) asks for
    // the file: it runs once that file is written, and is dropped by a
    // cancel or a failed write.
    std::optional<ProjectAction> action_after_save;
    // The auto-save loop, one step every 5 seconds (app_state.cpp); dropping
    // it ends the loop.
    ui::Task<void> auto_save_task;
};

}  // namespace vantorix
