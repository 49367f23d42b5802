// libFuzzer target for the metadata records: arbitrary bytes as the
// metadata part of a package this program wrote. The read must end (with a
// project or an error), and damage the reader notices is named.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/xlsx/zip_archive.h"
#include "projectdef/model/project.h"
#include "projectdef/xlsx/read.h"
#include "projectdef/xlsx/write.h"

namespace {

// A written one-sheet project, made once.
const std::string& base_package() {
    static const std::string package = [] {
        projectdef::Project p;
        p.name = "Fuzz";
        p.tabs.push_back(projectdef::TabMeta{"Data", projectdef::TabMetaKind::SheetTab, 0, false, ""});
        projectdef::ProjectSheet s;
        s.column_names = {"name", "value"};
        s.rows = {{"a", "1"}, {"b", "2"}};
        p.sheets.push_back(std::move(s));
        auto bytes = projectdef::xlsx_write(p);
        return bytes ? *bytes : std::string();
    }();
    return package;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto from = xlsx::ZipReader::open(base_package());
    if (!from) return 0;
    xlsx::ZipWriter out;
    for (std::size_t i = 0; i < (*from)->entry_count(); ++i) {
        auto name = (*from)->entry_name(i);
        if (!name) return 0;
        if (*name == "customXml/metadata.json")
            (void)out.add(*name, std::string(text), xlsx::ZipMethod::Store, xlsx::DosTime{});
        else
            (void)out.add_copy(*name, **from, i, xlsx::ZipMethod::Store, xlsx::DosTime{});
    }
    auto package = out.finish();
    if (!package) return 0;
    (void)projectdef::xlsx_read(*package, "/fuzz/input.vantor");
    return 0;
}
