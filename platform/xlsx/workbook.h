// A workbook written from scratch: worksheets in the order they are added,
// a style table that stores equal formats once, shared strings, defined
// names and the document properties, saved as a complete package into
// memory. Nothing here touches a file.
#pragma once

#include <cstdint>
#include <ctime>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/core/result.h"
#include "platform/xlsx/error.h"
#include "platform/xlsx/format.h"
#include "platform/xlsx/style_table.h"
#include "platform/xlsx/worksheet.h"
#include "platform/xlsx/zip_archive.h"

namespace xlsx {

class Workbook {
public:
    // The document's creation time is the time of construction.
    Workbook();
    Workbook(const Workbook&) = delete;
    Workbook& operator=(const Workbook&) = delete;

    // A new worksheet at the end, named "Sheet<n>" until renamed.
    Worksheet& add_worksheet();
    // Names a worksheet. Refused: a blank name, one longer than 31
    // characters, one holding [ ] : * ? / \, one starting or ending with an
    // apostrophe, and one another worksheet has (ignoring ASCII case).
    WriteResult set_name(Worksheet& sheet, std::string_view name);
    std::size_t worksheet_count() const { return sheets_.size(); }
    Worksheet& worksheet(std::size_t i) { return sheets_[i]; }

    FormatId add_format(const Format& format) { return styles_.add(format); }
    const Format& format(FormatId id) const { return styles_.format(id); }
    FormatId with_quote_prefix(FormatId id) { return styles_.with_quote_prefix(id); }
    FormatId with_number_format_id(FormatId id, std::uint16_t number_format_id) {
        return styles_.with_number_format_id(id, number_format_id);
    }

    // Defines `name` as `formula` (a leading "=" is dropped). A name written
    // "Sheet!name" (the sheet possibly in single quotes) is scoped to that
    // worksheet, which must exist. Refused: an empty name, a first character
    // that is not a letter, "_" or "\", and a name holding a blank, a comma
    // or one of / * [ ] : " '.
    WriteResult define_name(std::string_view name, std::string_view formula);

    void set_creation_time(std::time_t t) { created_ = t; }
    // A content type for every part whose name ends in "." + `extension`.
    void add_default_content_type(std::string extension, std::string content_type) {
        extra_types_.emplace_back(std::move(extension), std::move(content_type));
    }
    // A content type for the one part `part_name` ("/customXml/LICENSE"),
    // for a part that no extension's type covers. The name is written as
    // given (escaped only for XML).
    void add_part_content_type(std::string part_name, std::string content_type) {
        extra_parts_.emplace_back(std::move(part_name), std::move(content_type));
    }

    // The whole package. `method` compresses its parts; Store suits a
    // package that is opened again at once.
    platform::Result<std::string, XlsxError> save(ZipMethod method = ZipMethod::Deflate);

    // Shared-string index of a text, adding it when new.
    std::uint32_t shared_string(std::string_view text);

private:
    struct DefinedName {
        std::string name;
        std::string formula;
        long sheet = -1;  // scope; -1 for the workbook
    };
    // The first visible worksheet, which is selected and active.
    std::size_t active_sheet() const;
    std::string workbook_xml() const;
    std::string shared_strings_xml() const;
    std::string content_types_xml() const;
    std::string workbook_rels_xml() const;
    std::string core_xml() const;
    std::string app_xml() const;

    std::deque<Worksheet> sheets_;
    StyleTable styles_;
    std::deque<std::string> strings_;
    std::unordered_map<std::string_view, std::uint32_t> string_index_;
    std::uint64_t string_uses_ = 0;
    std::vector<DefinedName> names_;
    std::time_t created_;
    std::vector<std::pair<std::string, std::string>> extra_types_;
    std::vector<std::pair<std::string, std::string>> extra_parts_;
    friend class Worksheet;
};

}  // namespace xlsx
