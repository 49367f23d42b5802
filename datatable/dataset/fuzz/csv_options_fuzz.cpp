// libFuzzer target for the CSV import options: the first bytes choose the
// delimiter, the rows to skip and the header flag, the rest is the file,
// written to a private temporary file and loaded. A path or delimiter that
// needs quoting must never break the statement out of its literals.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

#include "datatable/dataset/csv_import.h"
#include "datatable/dataset/temp_files.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return 0;
    const char32_t delimiter = data[0] < 0x80 ? static_cast<char32_t>(data[0]) : U'\u00a7';
    const std::uint32_t skip = data[1] % 8;
    const bool header = (data[2] & 1) != 0;
    const std::string_view body(reinterpret_cast<const char*>(data + 3), size - 3);

    // The statement over a path with quotes in it keeps them inside its literal.
    auto statement = datatable::csv_view_statement("/tmp/it's \"quoted\".csv", delimiter, skip, header);
    if (statement && statement->find("'/tmp/it''s \"quoted\".csv'") == std::string::npos) {
        std::fprintf(stderr, "csv_options_fuzz: the path left its literal: %s\n", statement->c_str());
        std::abort();
    }

    auto file = datatable::TempFile::create("csv-fuzz-", ".csv");
    if (!file) return 0;
    {
        std::ofstream out(file->path(), std::ios::binary);
        out.write(body.data(), static_cast<std::streamsize>(body.size()));
    }
    datatable::CsvLoadJob job;
    job.path = file->path();
    job.delimiter = delimiter;
    job.skip_rows = skip;
    job.header = header;
    (void)datatable::load_csv_with_options(job);
    return 0;
}
