// The last step of writing a project: the workbook package is opened again,
// its entries are copied (decompressed and deflated afresh) into a new
// package, and the project's own parts are appended: the metadata document,
// the macro source, the resources and the sheets' Parquet data.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/core/result.h"
#include "platform/xlsx/workbook.h"
#include "projectdef/model/project_records.h"
#include "projectdef/xlsx/pivot_parts.h"

namespace projectdef {

// (worksheet position, Parquet bytes): the reader attaches part n to the
// n-th worksheet.
using SheetData = std::vector<std::pair<std::size_t, std::string_view>>;

// Entries named "customXml/metadata.json", "customXml/macros.js" or
// "customXml/resources/..." in the workbook are dropped and written afresh;
// an empty macro source writes no part. With pivots, the content types,
// the workbook part, its relationships (the caches' ids above the largest
// there) and the pivots' worksheet relationships are patched and each
// pivot's parts added. Every error text starts with the step that failed
// ("Cannot re-open xlsx zip: ", "zip metadata.json error: ").
platform::Result<std::string> write_package_parts(std::string workbook, std::string_view metadata,
                                                  std::string_view macros_js, const SheetData& sheet_data,
                                                  const std::vector<ResourceRecord>& resources,
                                                  const std::vector<PivotPartSpec>& pivots = {});

// "customXml/resources/" + folder + "/" + name, or without the folder when
// it is empty.
std::string resource_entry_name(const ResourceRecord& resource);

// Gives every resource's part a content type in `book`, as a package needs
// one for each of its parts (other programs take a part without one for
// damage): by its extension, with the media type of the first resource
// that has it (its `mime` when that is a type/subtype, else
// "application/octet-stream"), or, for a name without a usable extension
// or one whose extension means a package part ("rels", "vml"), by the
// part's own name. Extensions the workbook already types ("xml", "json",
// "js", "parquet") keep their type.
void declare_resource_content_types(xlsx::Workbook& book, const std::vector<ResourceRecord>& resources);

}  // namespace projectdef
