// Printing the active sheet: the sheet as one self-contained HTML document
// (its shown texts under their number formats, pivot blocks as the grid
// draws them, styles, merges, hidden rows and columns left out, plots as PNG
// images), written to a private file
// "zorbel_print-XXXXXX.html" (0600, in the per-user temporary folder) and
// handed to the print system's default destination with the tab's name as
// the job's title. A failure reaches the user as the warning card
// "Printing failed" with the system's message.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "datatable/data_table.h"
#include "platform/core/result.h"

namespace vantorix {

class VantorApp;

inline constexpr const char* kPrintFailed = "Printing failed";

// The most cells a printout holds; a larger used range is refused with a
// warning card.
inline constexpr uint64_t kMaxPrintCells = 2'000'000;

// The used range a printout covers: the rows and columns holding texts,
// styles, row heights, pivot blocks, a data set and its derived columns.
struct PrintExtent {
    uint64_t rows = 0;
    uint64_t cols = 0;
};
PrintExtent sheet_print_extent(const datatable::DataTable& sheet);

// "&", "<", ">", the double quote and "'" as entities; the rest as it is.
std::string escape_html(std::string_view text);

// The document of the sheet: the "(empty sheet)" page when nothing is used,
// else a table of the used rows and columns as the grid shows them, with
// the colours, bold and italic of the sheet's conditional rules, their data
// bars and icon marks.
std::string sheet_print_html(datatable::DataTable& sheet, std::string_view title);

// Where print jobs go. The job id on success, else the message saying why
// the job was not taken ("print: ...").
class PrintSink {
public:
    virtual ~PrintSink() = default;
    virtual platform::Result<int> submit(const std::filesystem::path& file, const std::string& title) = 0;
};

// The CUPS default destination (cupsGetNamedDest with no name, then
// cupsPrintFile); a job id of 0 or less is logged and fails with CUPS's
// last error text.
std::shared_ptr<PrintSink> cups_print_sink();

}  // namespace vantorix
