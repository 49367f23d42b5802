#include "projectdef/xlsx/tests/fixtures.h"

#include <gtest/gtest.h>

#include "platform/xlsx/zip_archive.h"
#include "projectdef/xlsx/write.h"

namespace projectdef::testing {

Project one_sheet_project(ProjectSheet sheet) {
    Project p;
    p.name = "Test";
    p.created_at = "2024-01-01T00:00:00Z";
    p.updated_at = "2024-01-01T00:00:00Z";
    p.tabs.push_back(TabMeta{"Data", TabMetaKind::SheetTab, 0, false, ""});
    p.sheets.push_back(std::move(sheet));
    return p;
}

std::string write_ok(const Project& project) {
    auto bytes = xlsx_write(project);
    EXPECT_TRUE(bytes) << (bytes ? "" : bytes.message());
    return bytes ? *bytes : std::string();
}

std::string with_parts(const std::string& package, const std::map<std::string, std::optional<std::string>>& changes) {
    auto reader = xlsx::ZipReader::open(package);
    if (!reader) return {};
    xlsx::ZipWriter out;
    const xlsx::DosTime t{};
    for (std::size_t i = 0; i < (*reader)->entry_count(); ++i) {
        std::string name = *(*reader)->entry_name(i);
        if (changes.count(name) != 0) continue;
        (void)out.add_copy(name, **reader, i, xlsx::ZipMethod::Deflate, t);
    }
    for (const auto& [name, text] : changes) {
        if (text) (void)out.add(name, *text, xlsx::ZipMethod::Deflate, t);
    }
    auto bytes = out.finish();
    return bytes ? *bytes : std::string();
}

std::optional<std::string> part(const std::string& package, const std::string& name) {
    auto reader = xlsx::ZipReader::open(package);
    if (!reader) return std::nullopt;
    long at = (*reader)->find(name);
    if (at < 0) return std::nullopt;
    auto bytes = (*reader)->read(static_cast<std::size_t>(at));
    if (!bytes) return std::nullopt;
    return *bytes;
}

std::vector<std::string> entry_names(const std::string& package) {
    std::vector<std::string> names;
    auto reader = xlsx::ZipReader::open(package);
    if (!reader) return names;
    for (std::size_t i = 0; i < (*reader)->entry_count(); ++i) names.push_back(*(*reader)->entry_name(i));
    return names;
}

std::string cell_xml(const std::string& package, const std::string& ref, int sheet) {
    std::string xml = part(package, "xl/worksheets/sheet" + std::to_string(sheet) + ".xml").value_or("");
    std::size_t at = xml.find("<c r=\"" + ref + "\"");
    if (at == std::string::npos) return "";
    std::size_t close = xml.find('>', at);
    if (xml[close - 1] == '/') return xml.substr(at, close + 1 - at);
    std::size_t end = xml.find("</c>", at);
    return xml.substr(at, end + 4 - at);
}

std::string shared_string(const std::string& package, int index) {
    std::string sst = part(package, "xl/sharedStrings.xml").value_or("");
    std::size_t at = 0;
    for (int i = 0; i <= index; ++i) {
        at = sst.find("<si>", at);
        if (at == std::string::npos) return "<missing>";
        at += 4;
    }
    std::size_t t = sst.find('>', sst.find("<t", at)) + 1;
    return sst.substr(t, sst.find("</t>", t) - t);
}

std::string xf_xml(const std::string& package, int xf) {
    std::string styles = part(package, "xl/styles.xml").value_or("");
    std::size_t at = styles.find("<cellXfs");
    for (int i = 0; i <= xf; ++i) at = styles.find("<xf ", at + 1);
    std::size_t end = styles.find("<xf ", at + 1);
    std::size_t close = styles.find("</cellXfs>", at);
    return styles.substr(at, std::min(end, close) - at);
}

std::string number_format_of(const std::string& package, int xf) {
    std::string entry = xf_xml(package, xf);
    std::size_t at = entry.find("numFmtId=\"") + 10;
    std::string id = entry.substr(at, entry.find('"', at) - at);
    if (std::stoi(id) < 164) return id;
    std::string styles = part(package, "xl/styles.xml").value_or("");
    std::size_t f = styles.find("<numFmt numFmtId=\"" + id + "\" formatCode=\"");
    std::size_t code = styles.find("formatCode=\"", f) + 12;
    return id + ":" + styles.substr(code, styles.find('"', code) - code);
}

int style_of(const std::string& cell) {
    std::size_t at = cell.find(" s=\"");
    if (at == std::string::npos) return 0;
    return std::stoi(cell.substr(at + 4));
}

}  // namespace projectdef::testing
