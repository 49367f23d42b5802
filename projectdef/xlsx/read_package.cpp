#include "projectdef/xlsx/read_package.h"

#include <charconv>

namespace projectdef {

platform::Result<std::unique_ptr<xlsx::WorkbookReader>> open_workbook(std::string_view bytes,
                                                                       xlsx::ReadLimits limits) {
    return open_workbook(bytes, nullptr, limits);
}

platform::Result<std::unique_ptr<xlsx::WorkbookReader>> open_workbook(std::string_view bytes,
                                                                       std::unique_ptr<xlsx::ZipReader> archive,
                                                                       xlsx::ReadLimits limits) {
    static constexpr std::string_view kCompoundFile("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    static constexpr std::string_view kZip("PK", 2);
    if (bytes.starts_with(kCompoundFile))
        return platform::Err("Cannot open workbook: legacy .xls workbooks are not supported yet");
    if (!bytes.starts_with(kZip)) return platform::Err("Cannot open workbook: Cannot detect file format");
    auto book = archive ? xlsx::WorkbookReader::open(std::move(archive), limits)
                        : xlsx::WorkbookReader::open(bytes, limits);
    if (!book) return platform::Err("Cannot open workbook: " + book.message());
    return std::move(*book);
}

std::optional<std::uint64_t> sheet_data_index(std::string_view name) {
    static constexpr std::string_view kPrefix = "data/sheet_";
    static constexpr std::string_view kSuffix = ".parquet";
    if (!name.starts_with(kPrefix) || !name.ends_with(kSuffix)) return std::nullopt;
    if (name.size() < kPrefix.size() + kSuffix.size()) return std::nullopt;
    std::string_view digits = name.substr(kPrefix.size(), name.size() - kPrefix.size() - kSuffix.size());
    if (digits.starts_with('+')) digits.remove_prefix(1);
    if (digits.empty() || digits.front() < '0' || digits.front() > '9') return std::nullopt;
    std::uint64_t index = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), index);
    if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return index;
}

std::map<std::uint64_t, std::size_t> sheet_data_entries(const xlsx::ZipReader& archive) {
    std::map<std::uint64_t, std::size_t> entries;
    for (std::size_t i = 0; i < archive.entry_count(); ++i) {
        auto name = archive.entry_name(i);
        if (!name) continue;
        if (auto index = sheet_data_index(*name)) entries[*index] = i;
    }
    return entries;
}

std::map<std::uint64_t, std::string> read_sheet_data_parts(const xlsx::ZipReader& archive,
                                                           std::size_t max_part_bytes) {
    std::map<std::uint64_t, std::string> parts;
    for (const auto& [index, entry] : sheet_data_entries(archive)) {
        auto bytes = archive.read(entry, max_part_bytes);
        if (bytes) parts[index] = std::move(*bytes);
    }
    return parts;
}

}  // namespace projectdef
