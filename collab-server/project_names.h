// Names and ids the server gives the parts of a stored project.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "collab-protocol/message_fields.h"
#include "projectdef/metadata/text_forms.h"
#include "projectdef/model/project.h"

namespace collab {

// A sheet's name is the name of the first sheet tab that shows it; a sheet
// that no tab shows has the empty name.
std::vector<std::string> project_sheet_names(const projectdef::Project& project);

inline Uuid sheet_id_for_name(std::string_view name) { return Uuid{projectdef::uuid_v5(projectdef::kUuidOidNamespace, name)}; }
inline Uuid paper_id_for_name(std::string_view name) { return Uuid{projectdef::uuid_v5(projectdef::kUuidUrlNamespace, name)}; }
// The key of plot `plot_id` on sheet `sheet`: the UUID (OID namespace) of
// the sheet id's text, "/plot/" and the decimal plot id.
Uuid plot_key(const Uuid& sheet, std::uint64_t plot_id);

// Whether the sheet's rows come from a data source rather than its cells:
// a query, a source sheet, or embedded Parquet data.
bool sheet_is_data_backed(const projectdef::ProjectSheet& sheet);

// A floating plot's JSON text: its ten keys in order, the theme only when
// it has one.
std::string encode_plot_record(const projectdef::PlotRecord& plot);

}  // namespace collab
