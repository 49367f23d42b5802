// Writing a project to a file, chosen by the target's extension: a CSV
// export of one sheet, a workbook (xlsx, optionally encrypted with a
// password), or the native project file (vantor, optionally sealed in the
// password container). The target is only ever replaced whole: the bytes
// go to a private temporary file in its folder, which is flushed, renamed
// over the target, and the folder flushed. A process killed at any moment
// leaves the old file or the new one. Blocks; run it off the event loop.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/result.h"
#include "projectdef/model/project.h"
#include "projectdef/xlsx/write.h"

namespace projectdef {

inline constexpr std::string_view kParquetSaveRefusal = "Saving as Parquet is not supported.";

// The project written to `target`. A present password (the empty one too)
// encrypts xlsx and seals vantor; the credential key is written only into
// a sealed vantor file. Failures leave the target as it was. What a
// workbook for other programs (xlsx) could not hold is named in
// `left_out` when given, one text per sheet, for the user to hear of.
// `package`, when given, gets the package of a project file saved without
// a password once it is built, whether or not the write then succeeds
// (the version snapshot of the same save stores it); it is left empty for
// every other save.
platform::Result<void> project_save(const Project& project, const std::filesystem::path& target,
                                    const std::optional<std::string>& password,
                                    const std::optional<CredentialKey>& credential_key,
                                    std::vector<std::string>* left_out = nullptr, std::string* package = nullptr);

// Whether a save to `target` carries the credential key inside the file:
// only a native project sealed with a password does. Every other save,
// a protected workbook included, leaves the key to the secret store.
bool save_embeds_credential_key(const std::filesystem::path& target, bool with_password);

// The CSV text of the sheet a CSV save exports (the active sheet tab, else
// the first sheet tab), or the save's refusal. An empty visible_rows or
// visible_cols stands for every row or column in data order.
platform::Result<std::string> project_csv_text(const Project& project);

// The temporary file's texts: the workbook form names the folder and the
// target, the CSV form does not.
enum class SaveMessages : std::uint8_t { Workbook, Csv };

// `bytes` replace `path` whole. A symbolic link at `path` is followed: the
// file it ends in is replaced and the link stays. The temporary file is
// ".<file name>.tmp" and six random letters or digits in that file's folder,
// created exclusively with mode 0600 and locked while it is written; it is
// flushed and renamed over the target, and the folder flushed. A replaced
// file keeps its permission bits; a new one has 0600. Temporary files that
// killed saves of the same file left behind are removed first.
platform::Result<void> write_project_file_atomic(const std::filesystem::path& path, std::string_view bytes,
                                                 SaveMessages messages = SaveMessages::Workbook);

// Removes the temporary files killed saves of `path` (through its links)
// left in its folder; a save still writing one holds its lock and keeps it.
void remove_stale_save_files(const std::filesystem::path& path);

// Saves to one target run one at a time in the order they were dispatched,
// so an older save never renames over a newer one. The caller takes a
// ticket where it dispatches the save (the UI thread) and the job runs its
// save with it; a ticket is served once, whether the save succeeds, fails
// or throws.
struct SaveTicket {
    std::string target;  // the target's absolute, normalised path
    std::uint64_t number = 0;
};
SaveTicket take_save_ticket(const std::filesystem::path& target);
// A ticket whose save will never run (its job dropped before it started,
// at shutdown or with its executor) gives up its turn, so the later saves
// of that target do not wait for it. Call it at most once, and never for a
// ticket that was run.
void abandon_save_ticket(const SaveTicket& ticket);
platform::Result<void> project_save_in_turn(const SaveTicket& ticket, const Project& project,
                                            const std::filesystem::path& target,
                                            const std::optional<std::string>& password,
                                            const std::optional<CredentialKey>& credential_key,
                                            std::vector<std::string>* left_out = nullptr,
                                            std::string* package = nullptr);

}  // namespace projectdef
