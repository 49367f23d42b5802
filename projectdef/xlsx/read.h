// Reading a project file or a workbook back into a `Project`, from the
// package's bytes in memory (decrypted files never touch the disk). Our own
// parts (the metadata document, the macro source, the resources and the
// sheets' Parquet data) are read when present; a workbook of another
// program reads with its cells, formulas, dates, sheet visibility and
// defined names, and every other member takes its default.
//
// Only two failures end a read: "Cannot open workbook: " (no workbook in
// the bytes) and "Cannot read sheet '<name>': " (a worksheet's cells do not
// read). Everything else missing or malformed falls back to its default,
// at most with a warning under "projectdef::xlsx::read".
#pragma once

#include <string>
#include <string_view>

#include "platform/core/result.h"
#include "platform/xlsx/workbook_reader.h"
#include "projectdef/model/project.h"

namespace projectdef {

// `opened_path` is the file the user opened: a package whose metadata
// names no project takes its file stem as the name. The thread's date
// system is set for the read and restored on every way out.
platform::Result<Project> xlsx_read(std::string_view package, std::string_view opened_path,
                                    xlsx::ReadLimits limits = {});

// The project name a path gives: its last component cut before the last
// "." ("archive.tar.gz" gives "archive.tar"; ".budget" stays whole), or
// "Untitled" when there is no last component (empty, ".", "..") or it is
// no UTF-8.
std::string project_name_from_path(std::string_view path);

}  // namespace projectdef
