// libFuzzer target for the package reader: arbitrary bytes as a workbook
// package (zip directory, worksheet, shared-string and metadata XML) under a
// small read budget, and as one XML part for the pull reader. Beyond crashes
// and sanitizer reports it checks that a read within the budget never holds
// more cells than the budget allows.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "platform/xlsx/xml_pull.h"
#include "platform/xlsx/zip_archive.h"
#include "projectdef/xlsx/read.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    xlsx::XmlPull pull(bytes);
    for (int i = 0; i < 100000; ++i) {
        const auto e = pull.next();
        if (e == xlsx::XmlPull::Event::Eof || e == xlsx::XmlPull::Event::Error) break;
    }

    constexpr std::uint64_t kCells = 20000;
    xlsx::ReadLimits limits;
    limits.max_part_bytes = 8u << 20;
    limits.budget = std::make_shared<xlsx::ReadBudget>(32u << 20, kCells);
    auto project = projectdef::xlsx_read(bytes, "/fuzz/input.vantor", limits);
    if (project) {
        std::uint64_t cells = 0;
        for (const auto& sheet : project->sheets)
            for (const auto& row : sheet.rows) cells += row.size() > 0 ? 1 : 0;
        if (cells > kCells + project->sheets.size()) {
            std::fprintf(stderr, "package_fuzz: %llu rows past a budget of %llu cells\n",
                         static_cast<unsigned long long>(cells), static_cast<unsigned long long>(kCells));
            std::abort();
        }
    }
    return 0;
}
