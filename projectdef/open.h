// Opening a file as a project, chosen by its lower-case extension: csv and
// tsv are imported as text, parquet and qpz are refused, everything else is
// a package for the workbook reader, unwrapped first when it is a password
// container (vantor, in any ASCII case, as Save As keeps it) or a protected
// workbook (xlsx, xls, xlsb, ods). Never asks
// for anything: the caller passes the password or none. Blocks on file
// input; run it off the window's event loop.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/core/result.h"
#include "platform/xlsx/workbook_reader.h"
#include "projectdef/model/project.h"

namespace projectdef {

// The texts a caller may want to match.
inline constexpr std::string_view kParquetRefusal = "Parquet files must be opened via File \u2192 Open Parquet.";
inline constexpr std::string_view kQpzRefusal =
    "The .qpz format is no longer supported. Please re-save your project as .vantor.";
inline constexpr std::string_view kNoPassword = "File is encrypted but no password was supplied";

// The extension of `path`'s last component: the text after its last '.',
// unless that '.' starts the component ("x.CSV" gives "CSV", ".csv" none).
std::optional<std::string> project_file_extension(std::string_view path);

// A file that cannot be read gives the system's text alone; the decryptors'
// and the reader's texts pass up unchanged. The password is only handed to
// the decryptors and ignored for a file that is not encrypted. A package is
// read within `limits` (its budget: the user's settings; none, one sized
// for this machine).
platform::Result<Project> project_open(std::string_view path, const std::optional<std::string>& password,
                                       xlsx::ReadLimits limits = {});

// A package's bytes read into a `Project`, in memory: decrypted packages
// never reach the disk. `opened_path` names a project whose metadata gives
// no name; empty gives "Untitled".
platform::Result<Project> project_from_bytes(std::string_view package, std::string_view opened_path = {},
                                             xlsx::ReadLimits limits = {});

}  // namespace projectdef
