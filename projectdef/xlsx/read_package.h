// The package-level steps of reading a project file: deciding the format
// from the bytes and opening the workbook, and collecting the sheets'
// Parquet data parts by sheet position.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/result.h"
#include "platform/xlsx/workbook_reader.h"

namespace projectdef {

// The workbook's reader, chosen by the bytes alone: a compound file with a
// "Workbook" stream is a legacy binary workbook (one with only "Book" is an
// older one, refused); a zip archive whose mimetype names a spreadsheet is
// OpenDocument, one with "xl/workbook.bin" binary OOXML, one with
// "xl/workbook.xml" (or a package relationship) OOXML. Anything else, and
// every failure, is "Cannot open workbook: " and a plain reason. The reader
// reads from `bytes`, which must outlive it.
platform::Result<std::unique_ptr<xlsx::SpreadsheetReader>> open_workbook(std::string_view bytes,
                                                                          xlsx::ReadLimits limits = {});
// The same, taking over `archive` when the bytes were already opened as one
// (null when they are no zip archive).
platform::Result<std::unique_ptr<xlsx::SpreadsheetReader>> open_workbook(std::string_view bytes,
                                                                          std::unique_ptr<xlsx::ZipReader> archive,
                                                                          xlsx::ReadLimits limits = {});

// The sheet position of a data part "data/sheet_<n>.parquet": n is a
// non-empty decimal number that fits 64 bits, optionally after one "+",
// leading zeros allowed. None for any other name.
std::optional<std::uint64_t> sheet_data_index(std::string_view entry_name);

// Every data part of the archive by sheet position, in directory order (a
// later part replaces an earlier one of the same position). Parts that do
// not read, or pass `max_part_bytes`, are skipped.
std::map<std::uint64_t, std::string> read_sheet_data_parts(const xlsx::ZipReader& archive,
                                                           std::size_t max_part_bytes);
// The same parts as archive entry indexes, read by the caller one at a time.
std::map<std::uint64_t, std::size_t> sheet_data_entries(const xlsx::ZipReader& archive);

}  // namespace projectdef
