// The requests that replace the open project (`ProjectAction`), the outcome
// of reading a project file in the background (`ReadOutcome`), the window's
// secret texts, and the small rules of opening and saving that need no
// window: the paper counter, the notice of workbook features a save drops,
// the foreign-workbook test, the encryption probe, the workbook scan, the
// Save As file name and the sorting of dropped files.
#pragma once

#include "src/query/warehouse_modal.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "platform/core/result.h"
#include "platform/core/secret_text.h"
#include "platform/xlsx/workbook_reader.h"
#include "projectdef/model/project.h"
#include "projectdef/sheet/project_collect.h"

namespace datatable {
class DataTable;
}

namespace vantorix {

// Passwords: overwritten with zero bytes before their memory goes.
using SecretText = platform::SecretText;

namespace project_action {
struct NewProject {};
struct NewProjectThenSave {};
struct OpenDialog {};
struct OpenPath {
    std::filesystem::path path;
};
struct OpenServerFile {
    std::string file_id;
};
}  // namespace project_action

// The alternative's index is the action's tag.
using ProjectAction = std::variant<project_action::NewProject, project_action::NewProjectThenSave,
                                   project_action::OpenDialog, project_action::OpenPath,
                                   project_action::OpenServerFile>;

// What a loaded project holds that no tab or panel of the window owns
// yet: kept as loaded and written back unchanged by every save. The
// extras, pivot definitions and query origins belong to sheets.
struct KeptProjectContent {
    std::vector<projectdef::QueryTabRecord> query_tabs;
    std::vector<projectdef::MacroRecord> macros;
    std::vector<projectdef::ResourceRecord> resources;
    std::vector<projectdef::DefinedName> defined_names;
    // By tab id, so that they stay with their sheet when its tab is renamed.
    std::unordered_map<uint64_t, projectdef::ExcelSheetExtras> excel_extras;
    std::unordered_map<uint64_t, std::vector<projectdef::EmbeddedPivotRecord>> pivots;
    std::unordered_map<uint64_t, projectdef::QueryOrigin> query_origins;
    // The sheet a loaded sheet's query was recorded with.
    std::unordered_map<uint64_t, std::string> query_source_sheets;
    // Whether the loaded project named its macro source at all.
    bool has_macro_source = false;
};

// The desktop secret store the saves use (`SecretStoreGlobal`, tests
// install their own) is the query room's (warehouse_modal.h).

// Workbook content an xls or xlsx file holds that the project model does
// not keep.
struct UnkeptFeatures {
    uint64_t charts = 0;
    uint64_t images = 0;
    uint64_t drawings = 0;
    uint64_t threaded_comments = 0;
    uint64_t external_links = 0;
    bool has_vba = false;
    // Pivot value fields whose aggregation had no form here, read as sums.
    uint64_t pivot_aggregations_as_sum = 0;
    // Formula cells of a format whose formulas are read as their values.
    uint64_t formulas_kept_as_values = 0;
    bool any() const {
        return charts || images || drawings || threaded_comments || external_links || has_vba ||
               pivot_aggregations_as_sum || formulas_kept_as_values;
    }
    friend bool operator==(const UnkeptFeatures&, const UnkeptFeatures&) = default;
};

// What the background read hands to the window.
// What tells one version of a file on disk from another: the file (its
// device and inode, new with every save through a temporary file), its size
// and its modification time to the nanosecond.
struct FileStamp {
    uint64_t device = 0;
    uint64_t inode = 0;
    uint64_t size = 0;
    int64_t mtime_sec = 0;
    int64_t mtime_nsec = 0;
    bool operator==(const FileStamp&) const = default;
};
// The stamp of the file at `path` (a link followed); none when it is not
// there or cannot be read.
std::optional<FileStamp> file_stamp(const std::filesystem::path& path);

struct ReadOutcome {
    platform::Result<projectdef::Project> project = platform::Err(std::string());
    std::filesystem::path path;
    // The file as it was when the read began.
    std::optional<FileStamp> stamp;
    std::optional<SecretText> password;
    UnkeptFeatures unkept;
    // The open request this read belongs to; only the newest is applied.
    uint64_t generation = 0;
    // The project's sheets restored on the reading worker (restore_read_sheets),
    // by sheet index; an empty entry, or none at all, is restored when the
    // project is applied.
    std::vector<std::shared_ptr<datatable::DataTable>> restored_sheets;
    // The back ends of the project's connections, opened on the reading
    // worker (open_connection_backends): the UI thread only installs them.
    LoadedBackends backends;
};

// The extension of the path's last component as the open flow reads it:
// the text after its last '.', unless that dot is the name's first
// character; none for "..", a name without such a dot or text that is not
// UTF-8. Compared byte for byte by the callers.
std::optional<std::string> project_path_extension(const std::filesystem::path& path);

// Whether the file comes from another spreadsheet program: its extension
// is exactly "xls", "xlsx", "ods", "csv" or "tsv" (case matters).
bool is_foreign_workbook(const std::filesystem::path& path);
// A workbook of a format the project cannot be saved back to (xls, xlsb,
// ods): it opens without a save path, so Save asks for one.
bool is_read_only_workbook(const std::filesystem::path& path);

// "Paper N" names: one more than the largest N (an optional "+" and ASCII
// digits, nothing else, within 64 bits), or 1 when no name counts.
uint64_t paper_counter_from_names(const std::vector<std::string>& names);

// "1 chart, 3 images, VBA macros": one item per present feature, in the
// order charts, images, drawings, threaded comment parts, VBA macros,
// external workbook links, pivot aggregations read as sum; empty when
// nothing is present.
std::string unkept_features_list(const UnkeptFeatures& features);

// The first 8 bytes of the file: a compound file for "xls" / "xlsx" /
// "xlsb" / "ods" (unless it reads as a legacy workbook without an encrypted
// package), or the password container "ZRBX" of version 1 for "vantor",
// the extension in any ASCII case. A file that cannot be read is not
// encrypted.
bool probe_encrypted_file(const std::filesystem::path& path, std::string_view extension);

// The zip directory's entries of an "xls" / "xlsx" file, classified; all 0
// for other extensions and for files that are not zip archives.
UnkeptFeatures scan_workbook_features(const std::filesystem::path& path);
// The same over the entry names of an archive already open.
UnkeptFeatures classify_workbook_entries(const std::vector<std::string>& names);

// The path a Save As writes: kept when its extension is "vantor" in any
// ASCII case, else with the extension replaced by (or, without one, given)
// ".vantor".
std::filesystem::path save_as_target(const std::filesystem::path& chosen);

// The project name a Save As takes: the file stem when there is one that
// is UTF-8, else none.
std::optional<std::string> save_as_project_name(const std::filesystem::path& path);

// Files dropped on the window, by their lower-cased extension.
enum class DroppedFileKind : uint8_t { Project, CsvImport, DataTab, Resource };
DroppedFileKind dropped_file_kind(const std::filesystem::path& path);

// Reads the file in the background: project_open, then the workbook scan of
// an "xls" / "xlsx" file, over the decrypted package when it was encrypted.
// The package is read within `limits` (the user's open budget).
ReadOutcome read_project_file(std::filesystem::path path, std::optional<SecretText> password, uint64_t generation,
                              xlsx::ReadLimits limits = {});
// Restores the sheets of a read project into sheets of their own, off the
// UI thread (the reading worker), so that applying the project only installs
// them: their texts, styles and evaluated formulas.
void restore_read_sheets(ReadOutcome& outcome);

// What the reading worker needs of the window to open a read project's
// connections: the desktop secret store and the settings' fallback
// passphrase.
struct BackendOpening {
    std::shared_ptr<projectdef::SecretStore> store;
    std::string passphrase;
};
BackendOpening backend_opening(ui::App& app);
// On the reading worker, after a read: the sheets restored and, for a read
// that gave a project, its connections' back ends opened.
void finish_project_read(ReadOutcome& outcome, const BackendOpening& opening);

}  // namespace vantorix
