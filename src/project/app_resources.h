// The naming rules and types of project resources; the operations that
// change the list are `VantorApp`'s (`add_resource`, `rename_resource`,
// `delete_resource`, `add_resource_from_path`, in app_resources.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "projectdef/model/project_records.h"

namespace vantorix {

// Up to this size an added resource is sent to the session's peers.
inline constexpr std::uint64_t kResourceLiveSyncLimit = 3145728;
// Past this size the "Added" card becomes a warning naming the size.
inline constexpr std::uint64_t kResourceLargeFileNotice = 26214400;

// The type of an extension, compared in ASCII lower case; "" when unknown.
std::string resource_mime_type(std::string_view extension);
// The text after the last '.', "" without one.
std::string resource_extension(std::string_view name);
// Every '/' as '-'; none when what remains is "", "." or "..", which would
// name the resources' folder or its parent.
std::optional<std::string> sanitize_resource_name(std::string_view name);
// `name`, or the first of "stem 2.ext", "stem 3.ext", … no other record
// (all folders; `except` left out) has.
std::string unique_resource_name(const std::string& name, const std::vector<projectdef::ResourceRecord>& records,
                                 std::optional<std::size_t> except = std::nullopt);

}  // namespace vantorix
