#include "projectdef/xlsx/package_parts.h"

#include <ctime>

#include <fmt/format.h>

#include "platform/xlsx/zip_archive.h"

namespace projectdef {

namespace {

constexpr std::string_view kMetadataPart = "customXml/metadata.json";
constexpr std::string_view kMacrosPart = "customXml/macros.js";
constexpr std::string_view kResourcesFolder = "customXml/resources/";

platform::Error failure(std::string_view prefix, const platform::Error& e) {
    return platform::Err(std::string(prefix) + e.message);
}

}  // namespace

std::string resource_entry_name(const ResourceRecord& resource) {
    if (resource.folder.empty()) return std::string(kResourcesFolder) + resource.name;
    return std::string(kResourcesFolder) + resource.folder + "/" + resource.name;
}

platform::Result<std::string> write_package_parts(std::string workbook, std::string_view metadata,
                                                  std::string_view macros_js, const SheetData& sheet_data,
                                                  const std::vector<ResourceRecord>& resources) {
    auto reader = xlsx::ZipReader::open(workbook);
    if (!reader) return failure("Cannot re-open xlsx zip: ", reader.error());
    const xlsx::ZipReader& in = **reader;

    xlsx::ZipWriter out;
    const xlsx::DosTime mtime = xlsx::DosTime::from_utc(std::time(nullptr));
    constexpr auto deflate = xlsx::ZipMethod::Deflate;

    for (std::size_t i = 0; i < in.entry_count(); ++i) {
        auto name = in.entry_name(i);
        if (!name) return failure("zip entry error: ", name.error());
        std::string_view n = *name;
        if (n == kMetadataPart || n == kMacrosPart || n.substr(0, kResourcesFolder.size()) == kResourcesFolder) {
            continue;
        }
        if (auto r = out.add_copy(n, in, i, deflate, mtime); !r) return failure("zip start error: ", r.error());
    }
    if (auto r = out.add_view(kMetadataPart, metadata, deflate, mtime); !r) {
        return failure("zip metadata.json error: ", r.error());
    }
    if (!macros_js.empty()) {
        if (auto r = out.add_view(kMacrosPart, macros_js, deflate, mtime); !r) {
            return failure("zip macros.js error: ", r.error());
        }
    }
    for (const ResourceRecord& resource : resources) {
        std::string entry = resource_entry_name(resource);
        std::string_view bytes = resource.bytes ? std::string_view(*resource.bytes) : std::string_view();
        if (auto r = out.add_view(entry, bytes, deflate, mtime); !r) {
            return failure(fmt::format("zip {} error: ", entry), r.error());
        }
    }
    for (const auto& [index, bytes] : sheet_data) {
        std::string entry = fmt::format("data/sheet_{}.parquet", index);
        if (auto r = out.add_view(entry, bytes, deflate, mtime); !r) {
            return failure(fmt::format("zip {} error: ", entry), r.error());
        }
    }
    auto bytes = out.finish();
    if (!bytes) return failure("zip finish error: ", bytes.error());
    return std::move(bytes).value();
}

}  // namespace projectdef
