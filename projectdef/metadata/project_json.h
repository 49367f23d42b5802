// The project-level records in their JSON form and the metadata document
// "customXml/metadata.json": 19 members in a fixed order, printed with two
// spaces of indentation and no final line feed.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/json/value.h"
#include "projectdef/model/project.h"

namespace projectdef {

json::Value to_json(const TabMeta& r);
json::Value to_json(const MacroTrigger& t);
json::Value to_json(const MacroRecord& r);
json::Value to_json(const WarehouseSchemaCache& r);
json::Value to_json(const WarehouseConnection& r);
json::Value to_json(const QueryTabRecord& r);
json::Value to_json(const PaperRecord& r);
json::Value to_json(const ResourceRecord& r);
json::Value to_json(const FolderRecord& r);
json::Value to_json(const DefinedName& r);

// The sheet objects under their worksheet names, in tab order.
using SheetRecords = std::vector<std::pair<std::string, json::Value>>;

// The document's root object. "embedded_credential_key" is added, last,
// only when a key is given. `tabs`, when given, is written in place of the
// project's tabs (the writer's, pointing at worksheet positions).
json::Value metadata_document(const Project& project, SheetRecords sheet_records,
                              const std::optional<std::array<std::uint8_t, 32>>& credential_key,
                              const std::vector<TabMeta>* tabs = nullptr);

// The document's text.
std::string metadata_document_text(const json::Value& document);

}  // namespace projectdef
