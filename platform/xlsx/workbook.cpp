/*
 * Holds the workbook-wide state (sheets, shared strings, defined names, styles) and turns it into
 * the parts of an xlsx package. Callers add and name sheets and define names, and each of those
 * inputs is checked before it is stored; save() then renders the parts one after another into a
 * zip archive. The parts refer to each other by numbers derived from a sheet's position, so the
 * functions that write relationships, content types and file names have to use the same numbering.
 */
#include "platform/xlsx/workbook.h"

#include <unicode/uchar.h>

#include <algorithm>

#include <fmt/format.h>

#include "platform/core/ascii.h"
#include "platform/xlsx/xml_text.h"

namespace xlsx {

namespace {

constexpr std::string_view kXmlHead = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";

// The first code point of non-empty UTF-8 text (U+FFFD when ill-formed).
char32_t first_code_point(std::string_view s) {
    auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    unsigned char c = b(0);
    if (c < 0x80) return c;
    // The lead byte tells the length of the sequence. A stray continuation byte (0x80 to 0xBF)
    // gives 0 and so U+FFFD, as does text too short for its lead byte.
    std::size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
    if (n == 0 || s.size() < n) return 0xFFFD;
    // The mask keeps the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three, 0x07
    // for four. For C3 A9 that is 3, then (3 << 6) | 0x29 = 0xE9.
    char32_t cp = c & (0x7F >> n);
    for (std::size_t i = 1; i < n; ++i) cp = (cp << 6) | (b(i) & 0x3F);
    return cp;
}

// The first character must be a letter of any script, an underscore or a backslash, so "1abc"
// fails. U+FFFD is no letter, which also refuses names whose start does not decode.
bool valid_defined_name(std::string_view name) {
    if (name.empty()) return false;
    char32_t first = first_code_point(name);
    if (!(first == '_' || first == '\\' || u_isalpha(static_cast<UChar32>(first)))) return false;
    return name.find_first_of(" ,/*[]:\"'") == std::string_view::npos;
}

// Where a defined name's sheet scope ends at its "!": after the closing
// quote of a quoted scope, whose sheet name may hold a "!" of its own
// ("'Wow!'!Rate"), else at the first "!".
std::size_t scope_end(std::string_view name) {
    if (!name.empty() && name.front() == '\'') {
        for (std::size_t i = 1; i < name.size(); ++i) {
            if (name[i] != '\'') continue;
            // A doubled quote inside a quoted scope stands for one quote of the sheet name, so
            // both are skipped and the search goes on.
            if (i + 1 < name.size() && name[i + 1] == '\'') {
                ++i;
                continue;
            }
            // In "'Wow!'!Rate" the closing quote is at 5 and the result is 6, not the "!" at 4. A
            // closing quote without a "!" behind it falls back to the first "!" in the name.
            if (i + 1 < name.size() && name[i + 1] == '!') return i + 1;
            break;
        }
    }
    return name.find('!');
}

std::string w3c_time(std::time_t t) {
    std::tm tm{};
    // UTC, to match the Z at the end of the format. tm_year counts from 1900 and tm_mon from 0,
    // hence the two additions below.
    gmtime_r(&t, &tm);
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z", tm.tm_year + 1900, tm.tm_mon + 1,
                       tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
}

}  // namespace

Workbook::Workbook() : created_(std::time(nullptr)) {}

// The first visible sheet, or 0 when there are no sheets or all are hidden. Both workbook_xml and
// save rely on it, so that the active tab and the selected sheet are the same.
std::size_t Workbook::active_sheet() const {
    std::size_t i = 0;
    while (i < sheets_.size() && sheets_[i].hidden()) ++i;
    return i == sheets_.size() ? 0 : i;
}

// The returned reference is used after further sheets have been added, so sheets_ has to keep its
// elements in place as it grows.
Worksheet& Workbook::add_worksheet() {
    std::size_t n = sheets_.size() + 1;
    std::string name;
    // Starts at the number of sheets plus one and counts up past names in use. If the single sheet
    // was renamed "sheet2", the next one becomes "Sheet3", since "Sheet2" differs only in case.
    for (;; ++n) {
        name = fmt::format("Sheet{}", n);
        bool taken = std::any_of(sheets_.begin(), sheets_.end(), [&](const Worksheet& s) {
            return platform::ascii_iequals(s.name(), name);
        });
        if (!taken) break;
    }
    sheets_.push_back(Worksheet(this, std::move(name)));
    return sheets_.back();
}

// The order of the checks decides which error is reported when a name breaks several rules. The
// name is assigned after the last check, so a refused call leaves the sheet with its old name.
WriteResult Workbook::set_name(Worksheet& sheet, std::string_view name) {
    std::string text(name);
    if (name.empty()) return XlsxError{XlsxErrorKind::SheetNameBlank, text, {}};
    // Counts characters, not bytes, so 31 accented letters are accepted.
    if (utf8_length(name) > 31) return XlsxError{XlsxErrorKind::SheetNameLength, text, {}};
    if (name.find_first_of("[]:*?/\\") != std::string_view::npos) {
        return XlsxError{XlsxErrorKind::SheetNameCharacter, text, {}};
    }
    if (name.front() == '\'' || name.back() == '\'') {
        return XlsxError{XlsxErrorKind::SheetNameApostrophe, text, {}};
    }
    for (const Worksheet& other : sheets_) {
        // The sheet itself is skipped, which allows changing just the case of its own name. Case
        // is folded for ASCII letters alone.
        if (&other != &sheet && platform::ascii_iequals(other.name(), name)) {
            return XlsxError{XlsxErrorKind::SheetNameInUse, text, {}};
        }
    }
    sheet.name_ = std::move(text);
    return {};
}

// Stores a name for the workbook or, with a "Sheet!" in front, for one sheet. The sheet must exist
// by now, and its index is kept rather than its name, so renaming the sheet later does not break
// the scope. Nothing is stored unless each check passes.
WriteResult Workbook::define_name(std::string_view name, std::string_view formula) {
    DefinedName entry;
    std::string_view local = name;
    // Without a "!" the whole text is the name and entry.sheet keeps its negative default, which
    // workbook_xml takes as workbook scope.
    if (std::size_t bang = scope_end(name); bang != std::string_view::npos) {
        std::string_view scope = name.substr(0, bang);
        local = name.substr(bang + 1);
        std::string sheet_name(scope);
        // Takes off the outer quotes and turns each doubled quote into one: 'It''s' becomes It's.
        // The size check keeps a lone quote from counting as both opening and closing.
        if (scope.size() >= 2 && scope.front() == '\'' && scope.back() == '\'') {
            sheet_name.clear();
            std::string_view inner = scope.substr(1, scope.size() - 2);
            for (std::size_t i = 0; i < inner.size(); ++i) {
                sheet_name += inner[i];
                if (inner[i] == '\'' && i + 1 < inner.size() && inner[i + 1] == '\'') ++i;
            }
        }
        for (std::size_t i = 0; i < sheets_.size(); ++i) {
            if (platform::ascii_iequals(sheets_[i].name(), sheet_name)) {
                entry.sheet = static_cast<long>(i);
                break;
            }
        }
        // Tested before the name itself, so "Other!" with an unknown sheet reports the sheet and
        // not the empty name.
        if (entry.sheet < 0) return XlsxError{XlsxErrorKind::UnknownSheet, sheet_name, {}};
    }
    if (local.empty()) {
        return XlsxError{XlsxErrorKind::Parameter, "Defined name cannot be empty", {}};
    }
    if (!valid_defined_name(local)) {
        return XlsxError{XlsxErrorKind::Parameter,
                         "Invalid character in defined name: " + std::string(local), {}};
    }
    // The file format stores the formula without its "=", so "=0.05" is kept as "0.05".
    if (!formula.empty() && formula.front() == '=') formula.remove_prefix(1);
    entry.name = std::string(local);
    entry.formula = std::string(formula);
    names_.push_back(std::move(entry));
    return {};
}

// Returns the position of a text in the shared table, adding it when new. Asking for "a", "b", "a"
// gives 0, 1, 0, with three uses and two stored strings. Cells hold these positions, so strings_
// must not be reordered or shortened.
std::uint32_t Workbook::shared_string(std::string_view text) {
    ++string_uses_;
    auto found = string_index_.find(text);
    if (found != string_index_.end()) return found->second;
    auto index = static_cast<std::uint32_t>(strings_.size());
    strings_.emplace_back(text);
    // The key comes from the stored copy, so the index does not depend on how long the caller's
    // text lives.
    string_index_.emplace(strings_.back(), index);
    return index;
}

std::string Workbook::workbook_xml() const {
    std::string out(kXmlHead);
    out +=
        "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
        "<workbookPr/><bookViews><workbookView";
    std::size_t active = active_sheet();
    // Left out for the first sheet because 0 is the default of activeTab.
    if (active != 0) fmt::format_to(std::back_inserter(out), " activeTab=\"{}\"", active);
    out += "/></bookViews><sheets>";
    for (std::size_t i = 0; i < sheets_.size(); ++i) {
        out += "<sheet name=\"";
        append_xml_attr(out, sheets_[i].name());
        // sheetId and the relationship id both count from 1. The rId here must be the one
        // workbook_rels_xml gives the same sheet.
        fmt::format_to(std::back_inserter(out), "\" sheetId=\"{}\"", i + 1);
        if (sheets_[i].hidden()) out += " state=\"hidden\"";
        fmt::format_to(std::back_inserter(out), " r:id=\"rId{}\"/>", i + 1);
    }
    out += "</sheets>";
    if (!names_.empty()) {
        out += "<definedNames>";
        for (const DefinedName& n : names_) {
            out += "<definedName name=\"";
            append_xml_attr(out, n.name);
            out += '"';
            // Unlike sheetId, localSheetId is the zero-based position of the sheet.
            if (n.sheet >= 0) fmt::format_to(std::back_inserter(out), " localSheetId=\"{}\"", n.sheet);
            out += '>';
            append_xml_text(out, n.formula);
            out += "</definedName>";
        }
        out += "</definedNames>";
    }
    out += "<calcPr calcId=\"191029\"/></workbook>";
    return out;
}

std::string Workbook::shared_strings_xml() const {
    std::string out(kXmlHead);
    std::size_t bytes = 0;
    // 16 is the length of the tags around a string without the space attribute. The sum only sizes
    // the buffer; escapes and attributes may need more, and the string then grows.
    for (const auto& s : strings_) bytes += s.size() + 16;
    out.reserve(out.size() + bytes + 128);
    fmt::format_to(std::back_inserter(out),
                   "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                   "count=\"{}\" uniqueCount=\"{}\">",
                   string_uses_, strings_.size());
    // Written in table order, since a cell names its string by position alone. Text with outer or
    // repeated blanks needs the attribute, or a reader may drop them.
    for (const auto& s : strings_) {
        out += needs_space_preserve(s) ? "<si><t xml:space=\"preserve\">" : "<si><t>";
        append_xml_text(out, s);
        out += "</t></si>";
    }
    out += "</sst>";
    return out;
}

std::string Workbook::content_types_xml() const {
    std::string out(kXmlHead);
    out +=
        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>";
    // One default by extension covers the note drawings of every sheet, so it is written once,
    // while the comments parts get an override each further down.
    if (std::any_of(sheets_.begin(), sheets_.end(), [](const Worksheet& w) { return w.note_count() != 0; })) {
        out += "<Default Extension=\"vml\" ContentType=\"application/vnd.openxmlformats-officedocument.vmlDrawing\"/>";
    }
    // Extension and type pairs kept by the workbook, escaped as they are not fixed text.
    for (const auto& [ext, type] : extra_types_) {
        out += "<Default Extension=\"";
        append_xml_attr(out, ext);
        out += "\" ContentType=\"";
        append_xml_attr(out, type);
        out += "\"/>";
    }
    out +=
        "<Override PartName=\"/docProps/app.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.extended-properties+xml\"/>"
        "<Override PartName=\"/docProps/core.xml\" "
        "ContentType=\"application/vnd.openxmlformats-package.core-properties+xml\"/>"
        "<Override PartName=\"/xl/workbook.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>";
    for (std::size_t i = 0; i < sheets_.size(); ++i) {
        fmt::format_to(std::back_inserter(out),
                       "<Override PartName=\"/xl/worksheets/sheet{}.xml\" "
                       "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml."
                       "worksheet+xml\"/>",
                       i + 1);
        // The condition and the number have to match those in save(), which writes the comments
        // part for the same sheets.
        if (sheets_[i].note_count() != 0) {
            fmt::format_to(std::back_inserter(out),
                           "<Override PartName=\"/xl/comments{}.xml\" "
                           "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml."
                           "comments+xml\"/>",
                           i + 1);
        }
    }
    for (const auto& [part, type] : extra_parts_) {
        out += "<Override PartName=\"";
        append_xml_attr(out, part);
        out += "\" ContentType=\"";
        append_xml_attr(out, type);
        out += "\"/>";
    }
    out +=
        "<Override PartName=\"/xl/styles.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"
        "<Override PartName=\"/xl/sharedStrings.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml\"/>"
        "</Types>";
    return out;
}

// Sheets take rId1 up to their count and the two shared parts follow: with three sheets, styles
// are rId4 and the strings rId5. Targets are relative to the xl folder.
std::string Workbook::workbook_rels_xml() const {
    std::string out(kXmlHead);
    out += "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    for (std::size_t i = 0; i < sheets_.size(); ++i) {
        fmt::format_to(std::back_inserter(out),
                       "<Relationship Id=\"rId{}\" "
                       "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
                       "worksheet\" Target=\"worksheets/sheet{}.xml\"/>",
                       i + 1, i + 1);
    }
    fmt::format_to(std::back_inserter(out),
                   "<Relationship Id=\"rId{}\" "
                   "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
                   "styles\" Target=\"styles.xml\"/>"
                   "<Relationship Id=\"rId{}\" "
                   "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
                   "sharedStrings\" Target=\"sharedStrings.xml\"/></Relationships>",
                   sheets_.size() + 1, sheets_.size() + 2);
    return out;
}

std::string Workbook::core_xml() const {
    // Both stamps show the time the constructor took, not the time of saving. The text consists of
    // digits, "-", ":", "T" and "Z", so it needs no escaping.
    std::string when = w3c_time(created_);
    std::string out(kXmlHead);
    out +=
        "<cp:coreProperties "
        "xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
        "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:dcterms=\"http://purl.org/dc/terms/\" "
        "xmlns:dcmitype=\"http://purl.org/dc/dcmitype/\" "
        "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">"
        "<dcterms:created xsi:type=\"dcterms:W3CDTF\">" +
        when +
        "</dcterms:created><dcterms:modified xsi:type=\"dcterms:W3CDTF\">" + when +
        "</dcterms:modified></cp:coreProperties>";
    return out;
}

std::string Workbook::app_xml() const {
    std::string out(kXmlHead);
    out +=
        "<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties\" "
        "xmlns:vt=\"http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes\">"
        "<Application>Vantorix</Application><DocSecurity>0</DocSecurity></Properties>";
    return out;
}

// Builds the package in memory and returns its bytes. The first part that cannot be added ends the
// call with an Io error, and the half-built archive is dropped with the local writer.
platform::Result<std::string, XlsxError> Workbook::save(ZipMethod method) {
    // Taken once, so the entries share one modification time even if saving runs across a second.
    DosTime mtime = DosTime::from_utc(std::time(nullptr));
    ZipWriter zip;
    // Turns an archive error into the error type of this module, keeping its message.
    auto io = [](const platform::Error& e) { return XlsxError{XlsxErrorKind::Io, e.message, {}}; };
    auto add = [&](std::string_view name, std::string data) -> WriteResult {
        auto r = zip.add(name, std::move(data), method, mtime);
        if (!r) return io(r.error());
        return {};
    };
    const std::string rels =
        std::string(kXmlHead) +
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
        "Target=\"xl/workbook.xml\"/>"
        "<Relationship Id=\"rId2\" "
        "Type=\"http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties\" "
        "Target=\"docProps/core.xml\"/>"
        "<Relationship Id=\"rId3\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/extended-properties\" "
        "Target=\"docProps/app.xml\"/></Relationships>";
    // Passed to the sheets below so that the one marked as selected is the one workbook_xml names
    // as active.
    std::size_t active = active_sheet();
    if (auto r = add("[Content_Types].xml", content_types_xml()); !r) return r.error();
    if (auto r = add("_rels/.rels", rels); !r) return r.error();
    if (auto r = add("docProps/app.xml", app_xml()); !r) return r.error();
    if (auto r = add("docProps/core.xml", core_xml()); !r) return r.error();
    if (auto r = add("xl/workbook.xml", workbook_xml()); !r) return r.error();
    if (auto r = add("xl/_rels/workbook.xml.rels", workbook_rels_xml()); !r) return r.error();
    for (std::size_t i = 0; i < sheets_.size(); ++i) {
        Worksheet& ws = sheets_[i];
        const unsigned number = static_cast<unsigned>(i + 1);
        // The external links take the first relationship ids, the notes'
        // drawing the next one.
        const unsigned drawing_rel = ws.note_count() != 0 ? static_cast<unsigned>(ws.external_links() + 1) : 0;
        // Counts from 1 and has to agree with the paths in content_types_xml and
        // workbook_rels_xml.
        std::string name = fmt::format("xl/worksheets/sheet{}.xml", number);
        if (auto r = add(name, ws.part_xml(i == active, drawing_rel, 1)); !r) return r.error();
        // The relationships part is written just for sheets that have something to link, such as
        // notes or external links.
        if (ws.has_rels()) {
            if (auto r = add(fmt::format("xl/worksheets/_rels/sheet{}.xml.rels", number), ws.rels_xml(number)); !r) {
                return r.error();
            }
        }
        if (ws.note_count() != 0) {
            if (auto r = add(fmt::format("xl/comments{}.xml", number), ws.comments_xml()); !r) return r.error();
            if (auto r = add(fmt::format("xl/drawings/vmlDrawing{}.vml", number), ws.vml_xml(number)); !r) {
                return r.error();
            }
        }
    }
    // Styles and strings are rendered after the sheets, so the two tables also hold anything added
    // while the sheets were written.
    if (auto r = add("xl/styles.xml", styles_.styles_xml()); !r) return r.error();
    if (auto r = add("xl/sharedStrings.xml", shared_strings_xml()); !r) return r.error();
    auto bytes = zip.finish();
    if (!bytes) return io(bytes.error());
    // Moves the archive out of the result instead of copying what may be a large string.
    return std::move(bytes).value();
}

}  // namespace xlsx
