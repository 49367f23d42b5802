/*
 * Chooses a workbook reader from leading bytes and archive entry names, and maps a project
 * archive's data parts to sheet positions. Both open_workbook overloads meet in the one that takes
 * an archive, which tests for a compound file first and then for a zip package. Each format's
 * reader passes through opened, which gives failures a common prefix and successes a common base
 * type. The data part functions build on each other: sheet_data_index parses a name,
 * sheet_data_entries picks one entry per position, and read_sheet_data_parts loads those entries.
 */
#include "projectdef/xlsx/read_package.h"

#include <charconv>

#include "platform/ods/ods_reader.h"
#include "platform/ole2/cfb.h"
#include "platform/xls/xls_reader.h"
#include "platform/xlsb/xlsb_reader.h"

namespace projectdef {

platform::Result<std::unique_ptr<xlsx::SpreadsheetReader>> open_workbook(std::string_view bytes,
                                                                          xlsx::ReadLimits limits) {
    // The null archive makes the other overload open the zip itself, once the signature shows that
    // there is one.
    return open_workbook(bytes, nullptr, limits);
}

namespace {

constexpr std::string_view kUnknownFormat = "Cannot open workbook: Cannot detect file format";

template <class Reader>
platform::Result<std::unique_ptr<xlsx::SpreadsheetReader>> opened(platform::Result<std::unique_ptr<Reader>> book) {
    if (!book) return platform::Err("Cannot open workbook: " + book.message());
    return std::unique_ptr<xlsx::SpreadsheetReader>(std::move(*book));
}

platform::Result<std::unique_ptr<xlsx::SpreadsheetReader>> open_compound(std::string_view bytes,
                                                                         const xlsx::ReadLimits& limits) {
    auto cfb = platform::ole2::CfbReader::open(bytes);
    if (!cfb) return platform::Err("Cannot open workbook: " + cfb.message());
    if (cfb->has_stream("Workbook")) {
        auto stream = cfb->read_stream("Workbook");
        if (!stream) return platform::Err("Cannot open workbook: " + stream.message());
        return opened(xls::XlsReader::open(std::move(*stream), limits));
    }
    // Reached only without a "Workbook" stream, so a file that holds both streams opens through
    // "Workbook".
    if (cfb->has_stream("Book")) return platform::Err("Cannot open workbook: BIFF5 workbooks are not supported");
    return platform::Err(std::string(kUnknownFormat));
}

}  // namespace

platform::Result<std::unique_ptr<xlsx::SpreadsheetReader>> open_workbook(std::string_view bytes,
                                                                          std::unique_ptr<xlsx::ZipReader> archive,
                                                                          xlsx::ReadLimits limits) {
    static constexpr std::string_view kZip("PK", 2);
    // Tested before the archive is looked at, so for a compound file an archive passed in goes
    // unused.
    if (platform::ole2::has_cfb_signature(bytes)) return open_compound(bytes, limits);
    if (!bytes.starts_with(kZip)) return platform::Err(std::string(kUnknownFormat));
    if (!archive) {
        auto zip = xlsx::ZipReader::open(bytes);
        if (!zip) return platform::Err("Cannot open workbook: read_workbook: " + zip.message());
        archive = std::move(*zip);
    }
    if (ods::is_ods_package(*archive)) return opened(ods::OdsReader::open(std::move(archive), limits));
    // Must come before the test below: a binary package can also hold "_rels/.rels" and would
    // otherwise go to the XML reader.
    if (archive->find("xl/workbook.bin") >= 0) return opened(xlsb::XlsbReader::open(std::move(archive), limits));
    if (archive->find("xl/workbook.xml") < 0 && archive->find("_rels/.rels") < 0)
        return platform::Err(std::string(kUnknownFormat));
    return opened(xlsx::WorkbookReader::open(std::move(archive), limits));
}

std::optional<std::uint64_t> sheet_data_index(std::string_view name) {
    static constexpr std::string_view kPrefix = "data/sheet_";
    static constexpr std::string_view kSuffix = ".parquet";
    if (!name.starts_with(kPrefix) || !name.ends_with(kSuffix)) return std::nullopt;
    // The digits' length is an unsigned difference, so prefix and suffix must both fit before it
    // is taken.
    if (name.size() < kPrefix.size() + kSuffix.size()) return std::nullopt;
    std::string_view digits = name.substr(kPrefix.size(), name.size() - kPrefix.size() - kSuffix.size());
    if (digits.starts_with('+')) digits.remove_prefix(1);
    // Only one "+" was removed, so "+007" goes on to give 7 while "++7" stops here.
    if (digits.empty() || digits.front() < '0' || digits.front() > '9') return std::nullopt;
    std::uint64_t index = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), index);
    // Both tests are needed: "7a" parses but ends early, and 18446744073709551616 overflows 64
    // bits.
    if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return index;
}

std::map<std::uint64_t, std::size_t> sheet_data_entries(const xlsx::ZipReader& archive) {
    std::map<std::uint64_t, std::size_t> entries;
    for (std::size_t i = 0; i < archive.entry_count(); ++i) {
        auto name = archive.entry_name(i);
        if (!name) continue;
        // "data/sheet_1.parquet" and "data/sheet_01.parquet" share position 1, and the assignment
        // lets the later entry win.
        if (auto index = sheet_data_index(*name)) entries[*index] = i;
    }
    return entries;
}

std::map<std::uint64_t, std::string> read_sheet_data_parts(const xlsx::ZipReader& archive,
                                                           std::size_t max_part_bytes) {
    std::map<std::uint64_t, std::string> parts;
    // The winner of a position is settled before anything is read, so if it fails to read, the
    // position is absent and no earlier duplicate is tried.
    for (const auto& [index, entry] : sheet_data_entries(archive)) {
        auto bytes = archive.read(entry, max_part_bytes);
        if (bytes) parts[index] = std::move(*bytes);
    }
    return parts;
}

}  // namespace projectdef
