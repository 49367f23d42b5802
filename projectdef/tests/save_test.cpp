// project_save under a private folder: the extension table, the CSV export,
// the encrypted forms and the atomic replacement of the target.
#include "projectdef/save.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/ole2/cfb.h"
#include "platform/xlsx/workbook.h"
#include "platform/xlsx/workbook_reader.h"
#include "projectdef/encrypt/container.h"
#include "projectdef/open.h"
#include "projectdef/xlsx/tests/fixtures.h"

namespace projectdef {
namespace {

namespace fs = std::filesystem;

class ProjectSave : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("vx-save-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path at(const std::string& name) const { return dir_ / name; }
    std::vector<std::string> files() const {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(dir_)) out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }
    fs::path dir_;
};

std::string save_test_slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

Project csv_project() {
    ProjectSheet sheet;
    sheet.column_names = {"name", "note", "n"};
    sheet.rows = {{"a,\"b\"", "\t", "1"}, {"short"}, {"x", "y", "2"}};
    sheet.cell_edits.push_back(CellEdit{2, 2, "=N1*2", std::nullopt, std::nullopt});
    return testing::one_sheet_project(std::move(sheet));
}

// Sheet tabs in another order than the sheets: every tab reopens showing
// its own sheet.
TEST_F(ProjectSave, TabOrderOtherThanSheetOrderReopensTheSameSheets) {
    Project project;
    for (const char* name : {"First", "Second", "Third"}) {
        ProjectSheet sheet;
        sheet.column_names = {name};
        sheet.rows = {{name}};
        project.sheets.push_back(sheet);
    }
    project.tabs = {TabMeta{"Third", TabMetaKind::SheetTab, 2, false, ""},
                    TabMeta{"Macros", TabMetaKind::MacrosTab, 0, false, ""},
                    TabMeta{"First", TabMetaKind::SheetTab, 0, false, ""},
                    TabMeta{"Second", TabMetaKind::SheetTab, 1, false, ""}};
    ASSERT_TRUE(project_save(project, at("order.vantor"), std::nullopt, std::nullopt));
    auto back = project_open(at("order.vantor").string(), std::nullopt);
    ASSERT_TRUE(back) << back.message();
    ASSERT_EQ(back->tabs.size(), 4u);
    for (const TabMeta& tab : back->tabs) {
        if (tab.kind != TabMetaKind::SheetTab) continue;
        ASSERT_LT(tab.sheet_index, back->sheets.size());
        EXPECT_EQ(back->sheets[tab.sheet_index].column_names, (std::vector<std::string>{tab.name})) << tab.name;
    }
}

// The text a reopened sheet gives a cell: its last edit, else the grid's.
std::string input_at(const ProjectSheet& sheet, std::uint64_t r, std::uint64_t c) {
    for (auto e = sheet.cell_edits.rbegin(); e != sheet.cell_edits.rend(); ++e)
        if (e->row == r && e->col == c) return e->value;
    return r < sheet.rows.size() && c < sheet.rows[r].size() ? sheet.rows[r][c] : std::string();
}

// Edits given in any order, one cell edited twice, edits over grid texts
// and past the grid: every cell reopens with its own edit, the later of two.
TEST_F(ProjectSave, EditsInAnyOrderReopenEachOnItsCellTheLaterOfTwoWinning) {
    ProjectSheet sheet;
    sheet.column_names = {"a", "b", "c"};
    sheet.rows = {{"1", "2", "3"}, {"4", "5", "6"}};
    const struct {
        std::uint64_t row, col;
        const char* value;
    } edits[] = {{4, 1, "=B1*2"}, {0, 2, "first"}, {1, 0, "=A1+1"}, {0, 2, "second"}, {0, 0, ""}, {3, 0, "far"}};
    for (const auto& e : edits) sheet.cell_edits.push_back(CellEdit{e.row, e.col, e.value, std::nullopt, std::nullopt});
    ASSERT_TRUE(project_save(testing::one_sheet_project(std::move(sheet)), at("edits.vantor"), std::nullopt, std::nullopt));
    auto back = project_open(at("edits.vantor").string(), std::nullopt);
    ASSERT_TRUE(back) << back.message();
    const ProjectSheet& got = back->sheets.at(0);
    const struct {
        std::uint64_t row, col;
        const char* input;
    } expect[] = {{0, 0, ""}, {0, 1, "2"}, {0, 2, "second"}, {1, 0, "=A1+1"}, {1, 1, "5"},
                  {1, 2, "6"}, {3, 0, "far"}, {4, 1, "=B1*2"}, {4, 0, ""}};
    for (const auto& e : expect) EXPECT_EQ(input_at(got, e.row, e.col), e.input) << e.row << "," << e.col;
}

TEST_F(ProjectSave, CsvExportTable) {
    Project base = csv_project();
    Project macros_active = base;
    macros_active.tabs.push_back(TabMeta{"Macros", TabMetaKind::MacrosTab, 0, false, ""});
    macros_active.active_sheet = 1;
    Project no_sheet_tab = base;
    no_sheet_tab.tabs = {TabMeta{"Macros", TabMetaKind::MacrosTab, 0, false, ""}};
    Project past_end = base;
    past_end.active_sheet = 7;
    Project missing_sheet = base;
    missing_sheet.tabs[0].sheet_index = 3;
    Project ordered = base;
    ordered.sheets[0].visible_rows = {2, 0};
    ordered.sheets[0].visible_cols = {2, 0, 5};
    Project two_edits = base;
    two_edits.sheets[0].cell_edits.push_back(CellEdit{2, 2, "=later", std::nullopt, std::nullopt});
    Project beyond = base;
    beyond.sheets[0].cell_edits.push_back(CellEdit{4, 3, "far", std::nullopt, std::nullopt});
    Project empty = testing::one_sheet_project();
    empty.sheets[0].column_names = {"only"};

    const std::string all = "name,note,n\n\"a,\"\"b\"\"\",\t,1\nshort,,\nx,y,=N1*2\n";
    const struct {
        const char* what;
        Project project;
        bool ok;
        std::string text;
    } cases[] = {
        {"every row and column in data order", base, true, all},
        {"a non-sheet tab active", macros_active, false,
         "Cannot save active tab as CSV: only Spreadsheet tabs can be saved as CSV"},
        {"no sheet tab", no_sheet_tab, false, "Cannot save as CSV: no Spreadsheet tab to save"},
        {"an active index past the end", past_end, true, all},
        {"a sheet index past the list", missing_sheet, false, "Sheet data missing"},
        {"visible rows and columns in their order", ordered, true, "n,name,\n=N1*2,x,\n1,\"a,\"\"b\"\"\",\n"},
        {"the later of two edits wins", two_edits, true, "name,note,n\n\"a,\"\"b\"\"\",\t,1\nshort,,\nx,y,=later\n"},
        {"a header without rows", empty, true, "only\n"},
        {"an edit past the rows and columns", beyond, true,
         "name,note,n,\n\"a,\"\"b\"\"\",\t,1,\nshort,,,\nx,y,=N1*2,\n,,,\n,,,far\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path target = at("out.csv");
        fs::remove(target);
        auto saved = project_save(c.project, target, std::string("ignored"), std::nullopt);
        if (c.ok) {
            ASSERT_TRUE(saved) << saved.message();
            EXPECT_EQ(save_test_slurp(target), c.text);
        } else {
            ASSERT_FALSE(saved);
            EXPECT_EQ(saved.message(), c.text);
            EXPECT_FALSE(fs::exists(target));
        }
        EXPECT_EQ(files(), c.ok ? std::vector<std::string>{"out.csv"} : std::vector<std::string>{});
    }
}

TEST_F(ProjectSave, ExtensionTable) {
    const Project p = testing::one_sheet_project();
    const struct {
        const char* name;
        std::string message;
    } refused[] = {
        {"a.txt", "Unsupported format: Some(\"txt\")"},
        {"noext", "Unsupported format: None"},
        {".vantor", "Unsupported format: None"},
        {"..", "Unsupported format: None"},
        {"UPPER.XLSX", "Unsupported format: Some(\"XLSX\")"},
        {"a.CSV", "Unsupported format: Some(\"CSV\")"},
        {"d.parquet", "Saving as Parquet is not supported."},
    };
    for (const auto& c : refused) {
        auto saved = project_save(p, at(c.name), std::nullopt, std::nullopt);
        ASSERT_FALSE(saved) << c.name;
        EXPECT_EQ(saved.message(), c.message);
    }
    EXPECT_TRUE(files().empty());

    // A folder that does not exist.
    const fs::path nowhere = dir_ / "missing" / "p.vantor";
    auto saved = project_save(p, nowhere, std::nullopt, std::nullopt);
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.message(), "Cannot create temp file in " + (dir_ / "missing").string() +
                                   ": No such file or directory (os error 2)");
    auto csv = project_save(p, dir_ / "missing" / "p.csv", std::nullopt, std::nullopt);
    ASSERT_FALSE(csv);
    EXPECT_EQ(csv.message(), "Cannot create temp file: No such file or directory (os error 2)");
}

TEST_F(ProjectSave, PasswordFormsOpenWithTheirPasswordOnly) {
    Project p = testing::one_sheet_project();
    p.sheets[0].column_names = {"k"};
    p.sheets[0].rows = {{"v"}};
    CredentialKey key{};
    key.fill(0x5A);

    // xlsx with the empty password: a protected workbook, no key inside.
    ASSERT_TRUE(project_save(p, at("e.xlsx"), std::string(), key));
    EXPECT_TRUE(platform::ole2::has_cfb_signature(save_test_slurp(at("e.xlsx"))));
    EXPECT_EQ(project_open(at("e.xlsx").string(), std::nullopt).message(), "File is encrypted but no password was supplied");
    EXPECT_EQ(project_open(at("e.xlsx").string(), std::string("x")).message(), "Wrong password");
    auto opened = project_open(at("e.xlsx").string(), std::string());
    ASSERT_TRUE(opened) << opened.message();
    EXPECT_EQ(opened->sheets[0].rows, p.sheets[0].rows);
    EXPECT_FALSE(opened->embedded_credential_key);

    // vantor with a password: sealed, the key inside.
    ASSERT_TRUE(project_save(p, at("s.vantor"), std::string("pw"), key));
    EXPECT_TRUE(is_encrypted_container(save_test_slurp(at("s.vantor"))));
    EXPECT_EQ(project_open(at("s.vantor").string(), std::string("PW")).message(),
              "Decryption failed: wrong password or corrupted file");
    auto sealed = project_open(at("s.vantor").string(), std::string("pw"));
    ASSERT_TRUE(sealed) << sealed.message();
    EXPECT_EQ(sealed->sheets[0].rows, p.sheets[0].rows);
    EXPECT_EQ(sealed->embedded_credential_key, key);

    // vantor without a password: a plain package, the key left out.
    ASSERT_TRUE(project_save(p, at("plain.vantor"), std::nullopt, key));
    auto plain = project_open(at("plain.vantor").string(), std::nullopt);
    ASSERT_TRUE(plain) << plain.message();
    EXPECT_FALSE(plain->embedded_credential_key);
    EXPECT_EQ(files(), (std::vector<std::string>{"e.xlsx", "plain.vantor", "s.vantor"}));
}

// A replaced file keeps its permission bits; a new one is the user's alone.
TEST_F(ProjectSave, AReplacedTargetKeepsItsModeAndANewOneIsPrivate) {
    const fs::path target = at("shared.vantor");
    std::ofstream(target) << "old";
    ::chmod(target.c_str(), 0640);
    const mode_t old_mask = ::umask(0);
    auto saved = project_save(testing::one_sheet_project(), target, std::nullopt, std::nullopt);
    auto fresh = project_save(testing::one_sheet_project(), at("new.vantor"), std::nullopt, std::nullopt);
    ::umask(old_mask);
    ASSERT_TRUE(saved) << saved.message();
    ASSERT_TRUE(fresh) << fresh.message();
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    ASSERT_EQ(::stat(at("new.vantor").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_TRUE(project_open(target.string(), std::nullopt));
    EXPECT_EQ(files(), (std::vector<std::string>{"new.vantor", "shared.vantor"}));
}

// Saving through a link writes the file it points at; the link stays.
TEST_F(ProjectSave, SavingThroughALinkWritesItsTarget) {
    fs::create_directories(at("real"));
    const fs::path real = at("real") / "books.vantor";
    ASSERT_TRUE(project_save(testing::one_sheet_project(), real, std::nullopt, std::nullopt));
    ::chmod(real.c_str(), 0640);
    fs::create_symlink(real, at("link.vantor"));
    ProjectSheet changed;
    changed.rows = {{"through the link"}};
    ASSERT_TRUE(project_save(testing::one_sheet_project(changed), at("link.vantor"), std::nullopt, std::nullopt));
    EXPECT_TRUE(fs::is_symlink(at("link.vantor")));
    auto opened = project_open(real.string(), std::nullopt);
    ASSERT_TRUE(opened) << opened.message();
    EXPECT_EQ(opened->sheets.at(0).rows.at(0).at(0), "through the link");
    struct stat st {};
    ASSERT_EQ(::stat(real.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(files(), (std::vector<std::string>{"link.vantor", "real"}));
}

// The temporary file a killed save left carries the file's name and goes at
// the next save or open of that file; another file's is left alone.
TEST_F(ProjectSave, AKilledSavesTemporaryFileGoesWithTheNextSaveOrOpen) {
    const fs::path target = at("p.vantor");
    ASSERT_TRUE(project_save(testing::one_sheet_project(), target, std::nullopt, std::nullopt));
    std::ofstream(at(".p.vantor.tmpAbC123")) << "half";
    std::ofstream(at(".q.vantor.tmpAbC123")) << "someone else's";
    ASSERT_TRUE(project_open(target.string(), std::nullopt));
    EXPECT_EQ(files(), (std::vector<std::string>{".q.vantor.tmpAbC123", "p.vantor"}));
    std::ofstream(at(".p.vantor.tmpXyZ789")) << "half";
    ASSERT_TRUE(project_save(testing::one_sheet_project(), target, std::nullopt, std::nullopt));
    EXPECT_EQ(files(), (std::vector<std::string>{".q.vantor.tmpAbC123", "p.vantor"}));
}

// A save's temporary file stays locked until it has its final name: an open
// of the same file meanwhile (which clears the temporary files that killed
// saves left) never takes it from under the save, which would fail the save
// with "failed to persist temporary file".
TEST_F(ProjectSave, AnOpenDuringASaveLeavesTheSavesTemporaryFileAlone) {
    const fs::path target = at("p.vantor");
    std::atomic<bool> done{false};
    std::thread opener([&] {
        while (!done) remove_stale_save_files(target);
    });
    int failed = 0;
    std::string first;
    for (int i = 0; i < 400; ++i) {
        auto saved = write_project_file_atomic(target, "version " + std::to_string(i));
        if (!saved && failed++ == 0) first = saved.message();
    }
    done = true;
    opener.join();
    EXPECT_EQ(failed, 0) << first;
    EXPECT_EQ(save_test_slurp(target), "version 399");
    EXPECT_EQ(files(), (std::vector<std::string>{"p.vantor"}));
}

TEST_F(ProjectSave, SavesToOneTargetRunInDispatchOrder) {
    // Ten saves dispatched in order. While the first is held back, none of
    // the nine after it (started in reverse) may finish; once it runs, each
    // waits for the one before, so the last dispatched is on disk.
    const fs::path target = at("t.csv");
    std::vector<SaveTicket> tickets;
    for (int i = 0; i < 10; ++i) tickets.push_back(take_save_ticket(i % 2 ? target : dir_ / "." / "t.csv"));
    std::vector<int> finished;
    std::mutex mutex;
    std::vector<std::thread> jobs;
    auto save = [&](int i) {
        Project p = testing::one_sheet_project();
        p.sheets[0].column_names = {"v" + std::to_string(i)};
        auto saved = project_save_in_turn(tickets[i], p, target, std::nullopt, std::nullopt);
        EXPECT_TRUE(saved) << saved.message();
        std::lock_guard lock(mutex);
        finished.push_back(i);
    };
    for (int i = 9; i >= 1; --i) jobs.emplace_back(save, i);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    {
        std::lock_guard lock(mutex);
        EXPECT_TRUE(finished.empty()) << "a save ran before the one dispatched first";
    }
    save(0);
    for (auto& j : jobs) j.join();
    EXPECT_EQ(finished.size(), 10u);
    EXPECT_EQ(save_test_slurp(target), "v9\n");
    // Another target does not wait for this one.
    const SaveTicket other = take_save_ticket(at("u.csv"));
    EXPECT_EQ(other.number, 0u);
    EXPECT_TRUE(project_save_in_turn(other, testing::one_sheet_project(), at("u.csv"), std::nullopt, std::nullopt));
}


// A disk that fills while the file is written (a file-size limit stands in
// for it): the save reports the failed write, the file saved before opens
// as it was, and no temporary file is left beside it.
TEST_F(ProjectSave, ASaveThatRunsOutOfSpaceKeepsTheOldFileWhole) {
    Project small = testing::one_sheet_project();
    small.sheets[0].column_names = {"k"};
    small.sheets[0].rows = {{"kept"}};
    Project big = testing::one_sheet_project();
    big.sheets[0].column_names = {"k"};
    for (int r = 0; r < 4000; ++r) big.sheets[0].rows.push_back({"row " + std::to_string(r * 7919)});

    for (const std::string name : {"full.vantor", "full.xlsx", "full.csv"}) {
        SCOPED_TRACE(name);
        const fs::path target = at(name);
        ASSERT_TRUE(project_save(small, target, std::nullopt, std::nullopt));
        const std::string before = save_test_slurp(target);

        struct rlimit old {};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
        auto* old_handler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = old;
        limit.rlim_cur = 16 * 1024;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
        auto saved = project_save(big, target, std::nullopt, std::nullopt);
        ::setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, old_handler);

        ASSERT_FALSE(saved);
        EXPECT_TRUE(saved.message().starts_with("Cannot write to temp file: ")) << saved.message();
        EXPECT_NE(saved.message().find(" at path \""), std::string::npos) << saved.message();
        EXPECT_EQ(save_test_slurp(target), before);
        EXPECT_EQ(files(), (std::vector<std::string>{name}));
        fs::remove(target);
    }
}


// A leading apostrophe typed before a text marks the cell as a text; it is
// no part of the text. A workbook keeps the mark as the cell format's quote
// prefix: another program reads the text without the apostrophe, and the
// workbook or project file opens with the text as it was typed. In a cell
// formatted as text an apostrophe is the text's own first character.
TEST_F(ProjectSave, ATypedApostropheIsAMarkOtherProgramsReadAsTheirQuotePrefix) {
    ProjectSheet sheet;
    sheet.column_names = {"A"};
    sheet.rows = {{"'007"}, {"'=1+1"}, {"'abc"}, {"it's"}, {"'x"}, {"''twice"}, {"'"}};
    sheet.cell_type_flags = {CellTypeFlagRecord{4, 0, 1}};
    const Project project = testing::one_sheet_project(sheet);
    struct Seen {
        std::string text;
        bool quoted;
    };
    const std::vector<Seen> expected = {{"007", true}, {"=1+1", true}, {"abc", true},
                                        {"it's", false}, {"'x", false}, {"'twice", true}, {"'", false}};
    for (const std::string name : {"marks.xlsx", "marks.vantor"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(project_save(project, at(name), std::nullopt, std::nullopt));
        // The reader reads its parts from the bytes: they outlive it.
        const std::string package = save_test_slurp(at(name));
        auto book = xlsx::WorkbookReader::open(package);
        ASSERT_TRUE(book) << book.message();
        auto cells = (*book)->read_cells(0);
        ASSERT_TRUE(cells) << cells.message();
        std::vector<std::string> texts(expected.size());
        std::vector<bool> quoted(expected.size());
        for (const xlsx::ReadCell& c : *cells) {
            if (c.row >= expected.size()) continue;
            texts[c.row] = c.value.text;
            quoted[c.row] = (*book)->quote_prefix(c.style);
        }
        for (std::size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(texts[i], expected[i].text) << sheet.rows[i][0];
            EXPECT_EQ(quoted[i], expected[i].quoted) << sheet.rows[i][0];
        }
        auto back = project_open(at(name).string(), std::nullopt);
        ASSERT_TRUE(back) << back.message();
        EXPECT_EQ(back->sheets.at(0).rows, sheet.rows);
    }
}

// Another program's workbook: a text with its quote prefix opens as a text
// typed after an apostrophe, as does a text that would read as a formula
// (a text under the text format needs no apostrophe), and saving the
// workbook again gives the other program the same texts.
TEST_F(ProjectSave, AnotherProgramsQuotedTextsOpenAsTextsAndAreSavedBackAsTheyWere) {
    xlsx::Workbook book;
    xlsx::Worksheet& ws = book.add_worksheet();
    xlsx::Format quoted;
    quoted.quote_prefix = true;
    const xlsx::FormatId quote = book.add_format(quoted);
    xlsx::Format text_format = quoted;
    text_format.number_format = "@";
    const xlsx::FormatId quoted_text = book.add_format(text_format);
    ASSERT_TRUE(ws.write_string(0, 0, "02134", quote));
    ASSERT_TRUE(ws.write_string(1, 0, "=not a formula"));
    ASSERT_TRUE(ws.write_string(2, 0, "=quoted", quote));
    ASSERT_TRUE(ws.write_string(3, 0, "plain"));
    ASSERT_TRUE(ws.write_string(4, 0, "0042", quoted_text));
    // A formula's result under a quoted format is the formula's.
    ASSERT_TRUE(ws.write_formula(5, 0, xlsx::Formula{"\"ab\"&\"c\"", "abc", true}, quote));
    auto bytes = book.save(xlsx::ZipMethod::Store);
    ASSERT_TRUE(bytes);
    std::ofstream(at("other.xlsx"), std::ios::binary) << *bytes;

    auto opened = project_open(at("other.xlsx").string(), std::nullopt);
    ASSERT_TRUE(opened) << opened.message();
    EXPECT_EQ(opened->sheets.at(0).rows,
              (std::vector<std::vector<std::string>>{{"'02134"}, {"'=not a formula"}, {"'=quoted"}, {"plain"}, {"0042"}, {"abc"}}));
    ASSERT_EQ(opened->sheets.at(0).cell_edits.size(), 1u);
    EXPECT_EQ(opened->sheets.at(0).cell_edits[0].value, "=\"ab\"&\"c\"");
    EXPECT_EQ(opened->sheets.at(0).cell_edits[0].cached_value, std::optional<std::string>("abc"));
    ASSERT_TRUE(project_save(*opened, at("other.xlsx"), std::nullopt, std::nullopt));
    const std::string package = save_test_slurp(at("other.xlsx"));
    auto again = xlsx::WorkbookReader::open(package);
    ASSERT_TRUE(again) << again.message();
    auto cells = (*again)->read_cells(0);
    ASSERT_TRUE(cells) << cells.message();
    std::vector<std::string> texts;
    for (const xlsx::ReadCell& c : *cells) texts.push_back(c.value.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"02134", "=not a formula", "=quoted", "plain", "0042", "abc"}));
}

}  // namespace
}  // namespace projectdef
