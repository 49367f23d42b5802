// A written package opens in an independent reader (openpyxl): worksheet
// names, the hidden sheet, values, formulas with their cached values, and
// dates as dates.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>
#include <fstream>

#include "projectdef/xlsx/tests/fixtures.h"
#include "projectdef/xlsx/write.h"

namespace projectdef {
namespace {

using namespace projectdef::testing;

std::string python_with_openpyxl() {
    for (const char* python : {"/usr/bin/python3", "python3"}) {
        std::string probe = std::string(python) + " -c 'import openpyxl' >/dev/null 2>&1";
        if (std::system(probe.c_str()) == 0) return python;
    }
    return {};
}

constexpr const char* kCheck = R"PY(
import datetime, sys, openpyxl
path = sys.argv[1]
book = openpyxl.load_workbook(path)
values = openpyxl.load_workbook(path, data_only=True)
assert book.sheetnames == ["Sales", "sales~2", "Notes"], book.sheetnames
assert book["sales~2"].sheet_state == "hidden", book["sales~2"].sheet_state
assert book["Sales"].sheet_state == "visible"
ws, vs = book["Sales"], values["Sales"]
assert ws["A1"].value == "Item" and ws["B1"].value == "Price", (ws["A1"].value, ws["B1"].value)
assert ws["A2"].value == "apple" and ws["B2"].value == 1.5, (ws["A2"].value, ws["B2"].value)
assert ws["C2"].value is True, ws["C2"].value
assert ws["B3"].value == "=B2*2", ws["B3"].value
assert vs["B3"].value == 3, vs["B3"].value
assert ws["D2"].is_date and ws["D2"].value == datetime.datetime(2024, 2, 29), ws["D2"].value
assert ws["D3"].is_date and ws["D3"].value == datetime.time(9, 30), ws["D3"].value
assert ws["A3"].value == "1.50", ws["A3"].value
assert ws["A4"].font.b, "bold"
assert book["Notes"]["A1"].value == "x < y & z"
print("ok")
)PY";

TEST(Interop, AnIndependentReaderOpensThePackage) {
    std::string python = python_with_openpyxl();
    if (python.empty()) GTEST_SKIP() << "python3-openpyxl is not installed";
    Project p;
    p.name = "Interop";
    p.sheets.resize(3);
    ProjectSheet& sales = p.sheets[0];
    sales.column_names = {"Item", "Price", "Fresh", "When"};
    sales.rows = {{"apple", "1.5", "true", "2024-02-29"}, {"1.50", "3", "", "09:30:00"}, {"bold"}};
    sales.cell_edits.push_back({1, 1, "=B2*2", std::nullopt, std::nullopt});
    CellStyleRecord bold;
    bold.row = 2;
    bold.bold = true;
    sales.cell_styles = {bold};
    p.sheets[1].rows = {{"hidden"}};
    p.sheets[2].rows = {{"x < y & z"}};
    p.tabs = {TabMeta{"Sales", TabMetaKind::SheetTab, 0, false, ""}, TabMeta{"sales", TabMetaKind::SheetTab, 1, true, ""},
              TabMeta{"Notes", TabMetaKind::SheetTab, 2, false, ""}};
    std::string pkg = write_ok(p);
    auto dir = std::filesystem::temp_directory_path() / ("vantorix-interop-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "project.xlsx", std::ios::binary) << pkg;
    std::ofstream(dir / "check.py") << kCheck;
    std::string cmd = python + " " + (dir / "check.py").string() + " " + (dir / "project.xlsx").string() + " 2>&1";
    std::string output;
    FILE* pipe = popen(cmd.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char buffer[512];
    while (fgets(buffer, sizeof buffer, pipe)) output += buffer;
    int status = pclose(pipe);
    std::filesystem::remove_all(dir);
    EXPECT_EQ(status, 0) << output;
    EXPECT_EQ(output, "ok\n");
}

}  // namespace
}  // namespace projectdef
