/*
 * Rebuilds a finished workbook package as a project package and gives the resources' parts their
 * content types. declare_resource_content_types works on the workbook object, so it has to run
 * before that object becomes the bytes handed to write_package_parts, which adds types for pivot
 * parts alone. Both take a resource's path from resource_entry_name, which keeps the declared name
 * and the written entry in step. write_package_parts copies the old entries first, patching those
 * that must know of the pivots, and then appends the new parts; the first failing step ends it
 * with an error instead of a partial package.
 */
#include "projectdef/xlsx/package_parts.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <ctime>
#include <map>
#include <set>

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

// The worksheet position of "xl/worksheets/_rels/sheet<k>.xml.rels".
std::optional<std::uint32_t> worksheet_rels_position(std::string_view name) {
    constexpr std::string_view kHead = "xl/worksheets/_rels/sheet", kTail = ".xml.rels";
    // The head is 25 characters long and the tail 9, so in a name of 34 or more they cannot
    // overlap, and the length worked out for the digits cannot fall below zero.
    if (name.size() < 34 || !name.starts_with(kHead) || !name.ends_with(kTail)) return std::nullopt;
    std::string_view digits = name.substr(kHead.size(), name.size() - kHead.size() - kTail.size());
    // std::from_chars takes no plus sign, so one is skipped: "sheet+3.xml.rels" gives position 2,
    // as "sheet3.xml.rels" does.
    if (digits.starts_with('+')) digits.remove_prefix(1);
    std::uint32_t k = 0;
    if (digits.empty()) return std::nullopt;
    auto r = std::from_chars(digits.data(), digits.data() + digits.size(), k);
    // The number must fill the whole stretch and fit 32 bits. 0 is turned away because k - 1 would
    // wrap round to the largest position.
    if (r.ec != std::errc() || r.ptr != digits.data() + digits.size() || k == 0) return std::nullopt;
    return k - 1;
}

// The characters of a token as HTTP defines it. "/", ";" and blanks are not among them, and
// resource_media_type relies on that to turn away a second slash or parameters.
bool token_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// `mime` when it is a media type (type "/" subtype, both tokens), else the
// type of bytes of no known kind.
std::string resource_media_type(std::string_view mime) {
    // "image/png" passes; "text/plain; charset=utf-8" fails on its ";" and "a/b/c" on its second
    // slash, so both become the fallback type.
    const std::size_t slash = mime.find('/');
    const auto tokens = [](std::string_view s) {
        return !s.empty() && std::all_of(s.begin(), s.end(), token_char);
    };
    if (slash != std::string_view::npos && tokens(mime.substr(0, slash)) && tokens(mime.substr(slash + 1)))
        return std::string(mime);
    return "application/octet-stream";
}

// The extension of a resource's name in lower case, when a content type
// may be declared for it: letters, digits, "-", "_" and "~" only.
std::optional<std::string> declarable_extension(std::string_view name) {
    // The last dot counts: "a.tar.gz" gives "gz", "Photo.PNG" gives "png", and "notes." or a name
    // without a dot gives nothing.
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot + 1 == name.size()) return std::nullopt;
    std::string ext(name.substr(dot + 1));
    for (char& c : ext) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '~';
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        else if (!plain) return std::nullopt;
    }
    return ext;
}

// A part name for the content types part: "/" and the entry name, each
// byte outside the characters a part name may hold written as %HH.
std::string part_name_of(std::string_view entry) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out = "/";
    for (char ch : entry) {
        // Taken as unsigned, since a negative char would make the shift below index before kHex. A
        // blank becomes "%20" and "%" itself "%25"; a UTF-8 character is written byte by byte, "é"
        // as "%C3%A9".
        const unsigned char c = static_cast<unsigned char>(ch);
        const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                          std::string_view("-._~!$&'()*+,;=:@/").find(ch) != std::string_view::npos;
        if (kept) {
            out += ch;
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

}  // namespace

void declare_resource_content_types(xlsx::Workbook& book, const std::vector<ResourceRecord>& resources) {
    // Extensions the workbook types already; "rels" and "vml" name package
    // parts of their own, so a resource so named is typed by its part name.
    std::set<std::string> typed = {"xml", "json", "js", "parquet"};
    const std::set<std::string> reserved = {"rels", "vml"};
    for (const ResourceRecord& r : resources) {
        const std::optional<std::string> ext = declarable_extension(r.name);
        // The first resource with an extension settles its type: after logo.png with image/png, a
        // later pic.PNG with image/webp adds nothing and counts as image/png.
        if (ext && typed.contains(*ext)) continue;
        if (ext && !reserved.contains(*ext)) {
            typed.insert(*ext);
            book.add_default_content_type(*ext, resource_media_type(r.mime));
            continue;
        }
        // Reserved extensions never enter `typed`, so each resource that has one gets its own
        // declaration here.
        book.add_part_content_type(part_name_of(resource_entry_name(r)), resource_media_type(r.mime));
    }
}

std::string resource_entry_name(const ResourceRecord& resource) {
    if (resource.folder.empty()) return std::string(kResourcesFolder) + resource.name;
    return std::string(kResourcesFolder) + resource.folder + "/" + resource.name;
}

platform::Result<std::string> write_package_parts(std::string workbook, std::string_view metadata,
                                                  std::string_view macros_js, const SheetData& sheet_data,
                                                  const std::vector<ResourceRecord>& resources,
                                                  const std::vector<PivotPartSpec>& pivots) {
    auto reader = xlsx::ZipReader::open(workbook);
    if (!reader) return failure("Cannot re-open xlsx zip: ", reader.error());
    const xlsx::ZipReader& in = **reader;

    // Pivot numbers by worksheet position, and the first workbook
    // relationship id no existing one can collide with.
    std::map<std::uint32_t, std::vector<std::uint32_t>> tables;
    // Several pivots may sit on one worksheet; their numbers are gathered because they share one
    // relationships part.
    for (const PivotPartSpec& p : pivots) tables[p.target_position].push_back(p.number);
    std::set<std::uint32_t> rels_seen;
    std::uint64_t first_cache_rel = 1;
    if (!pivots.empty()) {
        if (long at = in.find("xl/_rels/workbook.xml.rels"); at >= 0) {
            auto text = in.read(static_cast<std::size_t>(at));
            if (!text) return failure("zip entry error: ", text.error());
            // patch_workbook and patch_workbook_rels both count on from this id and must get the
            // same value, or a cache's r:id would miss its relationship. Without a relationships
            // part it stays 1.
            first_cache_rel = largest_relationship_id(*text) + 1;
        }
    }
    // The copy loop dereferences the result after testing for the same three names, so that test
    // and this list must change together.
    auto patched = [&](std::string_view n, std::string text) -> std::optional<std::string> {
        if (n == "[Content_Types].xml") return patch_content_types(std::move(text), pivots);
        if (n == "xl/workbook.xml") return patch_workbook(std::move(text), pivots, first_cache_rel);
        if (n == "xl/_rels/workbook.xml.rels") return patch_workbook_rels(std::move(text), pivots, first_cache_rel);
        return std::nullopt;
    };

    xlsx::ZipWriter out;
    const xlsx::DosTime mtime = xlsx::DosTime::from_utc(std::time(nullptr));
    constexpr auto deflate = xlsx::ZipMethod::Deflate;

    for (std::size_t i = 0; i < in.entry_count(); ++i) {
        auto name = in.entry_name(i);
        if (!name) return failure("zip entry error: ", name.error());
        std::string_view n = *name;
        // Fresh ones are appended below, and copying these too could put two entries of one name
        // in the package. It also means that a resource gone from the project leaves the package.
        if (n == kMetadataPart || n == kMacrosPart || n.substr(0, kResourcesFolder.size()) == kResourcesFolder) {
            continue;
        }
        if (!pivots.empty()) {
            const bool own = n == "[Content_Types].xml" || n == "xl/workbook.xml" || n == "xl/_rels/workbook.xml.rels";
            std::optional<std::uint32_t> position = worksheet_rels_position(n);
            const bool sheet_rels = position && tables.count(*position) != 0;
            if (own || sheet_rels) {
                auto text = in.read(i);
                if (!text) return failure("zip entry error: ", text.error());
                // The count() above has shown the key to be there, so tables[...] adds no empty
                // entry for the next loop to write out.
                std::string next = sheet_rels ? add_pivot_table_relationships(std::move(*text), tables[*position])
                                              : *patched(n, std::move(*text));
                if (sheet_rels) rels_seen.insert(*position);
                if (auto r = out.add(n, std::move(next), deflate, mtime); !r) return failure("zip start error: ", r.error());
                continue;
            }
        }
        if (auto r = out.add_copy(n, in, i, deflate, mtime); !r) return failure("zip start error: ", r.error());
    }
    // Worksheets that had no relationships part get a new one. Positions count from 0 and file
    // names from 1: position 2 goes to sheet3.xml.rels, the reverse of worksheet_rels_position.
    for (const auto& [position, numbers] : tables) {
        if (rels_seen.count(position) != 0) continue;
        std::string entry = fmt::format("xl/worksheets/_rels/sheet{}.xml.rels", position + 1);
        if (auto r = out.add(entry, add_pivot_table_relationships(std::nullopt, numbers), deflate, mtime); !r) {
            return failure("zip pivot table rels error: ", r.error());
        }
    }
    // Matched by index to the list pivot_parts returns. A part added or moved there needs the same
    // change here, or k picks the wrong text or runs past the array.
    static constexpr std::string_view kPartErrors[] = {"zip pivot cache def error: ", "zip pivot cache records error: ",
                                                       "zip pivot cache rels error: ", "zip pivot table error: ",
                                                       "zip pivot table rels error: "};
    for (const PivotPartSpec& spec : pivots) {
        auto parts = pivot_parts(spec);
        for (std::size_t k = 0; k < parts.size(); ++k) {
            if (auto r = out.add(parts[k].first, std::move(parts[k].second), deflate, mtime); !r) {
                return failure(kPartErrors[k], r.error());
            }
        }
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
        // A resource without bytes still gets its entry, with empty content, so a type declared
        // for its part name has a part to apply to.
        std::string_view bytes = resource.bytes ? std::string_view(*resource.bytes) : std::string_view();
        if (auto r = out.add_view(entry, bytes, deflate, mtime); !r) {
            return failure(fmt::format("zip {} error: ", entry), r.error());
        }
    }
    for (const auto& [index, bytes] : sheet_data) {
        // The index is used as given, without the + 1 of the worksheet files: index 0 becomes
        // data/sheet_0.parquet.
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
