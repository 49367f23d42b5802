// project_open over a table of files on disk: the extension table, the two
// encryption signatures, the reader's and the system's texts, and a real
// two-sheet project sealed with a password and opened again.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "projectdef/encrypt/container.h"
#include "platform/ole2/cfb.h"
#include "projectdef/encrypt/ooxml.h"
#include "projectdef/open.h"
#include "projectdef/xlsx/tests/fixtures.h"
#include "projectdef/xlsx/write.h"

namespace projectdef {
namespace {

namespace fs = std::filesystem;

// Every case runs under a TMPDIR of its own, which must stay empty: opened
// packages, decrypted ones above all, are read in memory.
class ProjectOpen : public ::testing::Test {
protected:
    // The root is worked out before TMPDIR is changed, because temp_directory_path reads that
    // variable. Inputs go to "files" and TMPDIR points to "tmp", so whatever appears in "tmp" came
    // from the code under test and not from the test's own files.
    void SetUp() override {
        root_ = fs::temp_directory_path() / ("vx-open-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        fs::create_directories(root_ / "files");
        fs::create_directories(root_ / "tmp");
        // The old value is copied, since setenv may invalidate the pointer getenv returned. An
        // empty optional records that the variable was not set.
        if (const char* old = std::getenv("TMPDIR")) saved_ = old;
        ::setenv("TMPDIR", (root_ / "tmp").c_str(), 1);
    }
    // Restores the variable first, removing it if it was not set before, so that later tests in
    // this process do not inherit a deleted folder.
    void TearDown() override {
        if (saved_) ::setenv("TMPDIR", saved_->c_str(), 1);
        else ::unsetenv("TMPDIR");
        // A data set's engine may still be dropping its own scratch folder in it.
        std::error_code ec;
        // Removal is tried up to five times and stops at the first one without an error. The comma
        // expression runs remove_all and then tests ec. The overload with an error code is used so
        // that a folder still in use does not fail the test.
        for (int tries = 0; tries < 5 && (fs::remove_all(root_, ec), ec); ++tries) ec.clear();
    }
    std::string file(const std::string& name, const std::string& bytes) const {
        const fs::path path = root_ / "files" / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path.string();
    }
    // Only builds a path and creates nothing, for cases in which the file must not exist.
    std::string missing(const std::string& name) const { return (root_ / "files" / name).string(); }
    bool temp_folder_empty() const { return fs::is_empty(root_ / "tmp"); }

    fs::path root_;
    std::optional<std::string> saved_;
};

// Builds the project for the round trip. The second sheet holds a two-byte UTF-8 letter and a line
// feed inside a cell, which a careless writer or reader could lose.
Project two_sheet_project() {
    ProjectSheet first;
    first.column_names = {"name", "amount"};
    first.rows = {{"alpha", "1"}, {"beta", "2.5"}};
    first.col_widths = {120.0f, 80.0f};
    ProjectSheet second;
    second.column_names = {"x"};
    second.rows = {{"caf\xC3\xA9"}, {"line\nbreak"}};
    Project p = testing::one_sheet_project(std::move(first));
    p.name = "Budget";
    p.sheets.push_back(std::move(second));
    // The tab's index 1 is the position of the sheet pushed just above; the two must stay in step.
    p.tabs.push_back(TabMeta{"Second", TabMetaKind::SheetTab, 1, false, ""});
    return p;
}

// Each input derives from one package, so the cases differ only in wrapping, file name and
// password. The wrapping is recognised by content together with the extension: the same sealed
// bytes open as .vantor but go to the plain reader as .xlsx.
TEST_F(ProjectOpen, DispatchTable) {
    const std::string package = testing::write_ok(testing::one_sheet_project());
    const std::string sealed = *encrypted_container_write(package, "right");
    std::string version2 = sealed;
    // The version follows the 4 magic bytes, at index 4. With that one byte changed the file no
    // longer counts as a container, so even the right password does not help.
    version2[4] = '\x02';
    const std::string compound = *ooxml_encrypt(package, "right");
    // A real compound file with a workbook stream but no encrypted package, to show that the
    // compound format alone does not make a file protected.
    const std::string legacy = *platform::ole2::write_cfb({{"Workbook", std::string(5000, 'x')}});

    // ExactError is for texts fixed in full. ErrorPrefix checks only the beginning, because the
    // rest is the reader's own wording.
    enum class Expect { Opens, ExactError, ErrorPrefix };
    // The whole table is built before the first case runs, so all its files are written up front.
    // Entries that share a file name must therefore hold the same bytes, or the last one written
    // would be used for all of them. The parquet and qpz paths do not exist, which shows that
    // these are refused by extension before any reading; a missing .vantor gives the system's
    // error instead.
    const struct {
        const char* what;
        std::string path;
        std::optional<std::string> password;
        Expect expect;
        std::string text;
    } cases[] = {
        {"upper-case CSV goes to the reader", file("x.CSV", "a,b\n1,2\n"), {}, Expect::ErrorPrefix,
         "Cannot open workbook: "},
        {"a bare .csv has no extension", file(".csv", "a,b\n"), {}, Expect::ErrorPrefix, "Cannot open workbook: "},
        {"parquet is refused untouched", missing("a.parquet"), {}, Expect::ExactError,
         "Parquet files must be opened via File \u2192 Open Parquet."},
        {"qpz is refused untouched", missing("old.qpz"), {}, Expect::ExactError,
         "The .qpz format is no longer supported. Please re-save your project as .vantor."},
        {"a missing project gives the system's text alone", missing("a.vantor"), {}, Expect::ExactError,
         "No such file or directory (os error 2)"},
        {"a container without a password", file("locked.vantor", sealed), {}, Expect::ExactError,
         "File is encrypted but no password was supplied"},
        {"a container with the wrong password", file("locked.vantor", sealed), "wrong", Expect::ExactError,
         "Decryption failed: wrong password or corrupted file"},
        {"a container with the right password", file("locked.vantor", sealed), "right", Expect::Opens, ""},
        {"a plain project opened with a password", file("plain.vantor", package), "ignored", Expect::Opens, ""},
        {"a plain project under a workbook name", file("plain.xlsx", package), {}, Expect::Opens, ""},
        {"a container under another extension is a plain package", file("locked.xlsx", sealed), "right",
         Expect::ErrorPrefix, "Cannot open workbook: "},
        {"4 bytes of magic are a plain package", file("short.vantor", "ZRBX"), "pw", Expect::ErrorPrefix,
         "Cannot open workbook: "},
        {"version byte 2 is a plain package", file("v2.vantor", version2), "right", Expect::ErrorPrefix,
         "Cannot open workbook: "},
        {"a protected workbook without a password", file("secret.xlsx", compound), {}, Expect::ExactError,
         "File is encrypted but no password was supplied"},
        {"a protected workbook with the wrong password", file("secret.xlsx", compound), "wrong", Expect::ExactError,
         "Wrong password"},
        {"a protected workbook with its password", file("secret.xlsx", compound), "right", Expect::Opens, ""},
        // Another program's upper-case name is the same workbook.
        {"an upper-case protected workbook without a password", file("SECRET.XLSX", compound), {}, Expect::ExactError,
         "File is encrypted but no password was supplied"},
        {"an upper-case protected workbook with its password", file("SECRET.XLSX", compound), "right", Expect::Opens, ""},
        {"a mixed-case protected workbook with the wrong password", file("Secret.Xlsb", compound), "wrong",
         Expect::ExactError, "Wrong password"},
        // Only a compound file holding an encrypted package is protected.
        {"a legacy xls goes to the reader", file("legacy.xls", legacy), {}, Expect::ErrorPrefix,
         "Cannot open workbook: "},
        {"a compound file as a project is a plain package", file("odd.vantor", compound), {}, Expect::ErrorPrefix,
         "Cannot open workbook: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto project = project_open(c.path, c.password);
        switch (c.expect) {
            case Expect::Opens:
                EXPECT_TRUE(project.ok()) << project.message();
                break;
            case Expect::ExactError:
                ASSERT_FALSE(project.ok());
                EXPECT_EQ(project.message(), c.text);
                break;
            case Expect::ErrorPrefix:
                ASSERT_FALSE(project.ok());
                EXPECT_TRUE(project.message().starts_with(c.text)) << project.message();
                break;
        }
        // Checked after refusals as well as successes, so a decrypted package left behind on an
        // error path is noticed too.
        EXPECT_TRUE(temp_folder_empty());
    }
}

// A protected workbook whose key descriptor holds no element at all is
// refused for the first value it lacks; a broken one for its syntax.
TEST_F(ProjectOpen, AProtectedWorkbookWithoutADescriptorNamesTheMissingSalt) {
    // The length is given because the header contains zero bytes; built from the pointer alone,
    // the string would end after its first byte.
    const std::string header("\x04\x00\x04\x00\x40\x00\x00\x00", 8);
    // Well-formed or empty input gets as far as the search for values and is refused for the salt,
    // the first one looked up. Only broken markup, such as an unclosed or mismatched tag, gives a
    // parse error, and there just the prefix is compared. Text without any element counts as
    // lacking the salt, not as a syntax error.
    const struct {
        const char* what;
        std::string descriptor;
        std::string message;
    } cases[] = {
        {"nothing after the header", "", "Missing keyData saltValue"},
        {"only white space", " \r\n\t", "Missing keyData saltValue"},
        {"only a declaration", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n", "Missing keyData saltValue"},
        {"an element without the values", "<encryption/>", "Missing keyData saltValue"},
        {"an unclosed element", "<encryption>", "XML parse error: "},
        {"text and no element", "not xml", "Missing keyData saltValue"},
        {"a mismatched end tag", "<encryption></keyData>", "XML parse error: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Both streams are needed: without EncryptedPackage the file would not be treated as a
        // protected workbook and the descriptor would not be read. Its content can be zeros
        // because each case is refused before the package matters.
        const std::string bytes = *platform::ole2::write_cfb(
            {{"EncryptionInfo", header + c.descriptor}, {"EncryptedPackage", std::string(8, '\0')}});
        // A password is passed so that the opening gets past the refusal for a missing one and
        // reaches the descriptor.
        auto project = project_open(file("locked.xlsx", bytes), std::string("pw"));
        ASSERT_FALSE(project.ok());
        EXPECT_TRUE(project.message().starts_with(c.message)) << project.message();
        EXPECT_TRUE(temp_folder_empty());
    }
}

// Opens the sealed file and also reads the unsealed package directly; the two must be equal, so
// sealing may change nothing in the content.
TEST_F(ProjectOpen, SealedTwoSheetProjectOpensAsItsPlainPackage) {
    const Project original = two_sheet_project();
    auto package = xlsx_write(original);
    ASSERT_TRUE(package.ok()) << package.message();
    auto sealed = encrypted_container_write(*package, "pw");
    ASSERT_TRUE(sealed.ok()) << sealed.message();
    const std::string path = file("budget.vantor", *sealed);

    auto opened = project_open(path, std::string("pw"));
    ASSERT_TRUE(opened.ok()) << opened.message();
    // Given the same path as the sealed file, so nothing taken from the path can make the two
    // projects differ.
    auto plain = project_from_bytes(*package, path);
    ASSERT_TRUE(plain.ok()) << plain.message();
    EXPECT_EQ(*opened, *plain);

    // The comparison above would also pass if the writer had dropped something from both, so the
    // main fields are checked against the project built in memory.
    EXPECT_EQ(opened->name, original.name);
    EXPECT_EQ(opened->tabs, original.tabs);
    ASSERT_EQ(opened->sheets.size(), 2u);
    for (std::size_t s = 0; s < 2; ++s) {
        EXPECT_EQ(opened->sheets[s].column_names, original.sheets[s].column_names);
        EXPECT_EQ(opened->sheets[s].rows, original.sheets[s].rows);
    }
    // Only the first sheet was given widths, so only its widths are compared.
    EXPECT_EQ(opened->sheets[0].col_widths, original.sheets[0].col_widths);
    EXPECT_TRUE(temp_folder_empty());

    // Differs from the right password in case alone, so passwords must be compared
    // case-sensitively.
    EXPECT_EQ(project_open(path, std::string("PW")).message(), "Decryption failed: wrong password or corrupted file");
    EXPECT_TRUE(temp_folder_empty());
}

// The extension keeps its case and has no dot. A dot in a folder name does not count, and neither
// does one that starts the file name, so .csv has none while dir/.hidden.tsv has tsv.
TEST(ProjectFileExtension, LastComponentAfterItsLastDot) {
    const struct {
        const char* path;
        std::optional<std::string> ext;
    } cases[] = {
        {"a/b.csv", "csv"}, {"x.CSV", "CSV"}, {".csv", std::nullopt}, {"dir.v/file", std::nullopt},
        {"a.tar.gz", "gz"}, {"name.", ""},    {"", std::nullopt},     {"dir/.hidden.tsv", "tsv"},
    };
    // Optionals are compared, so the empty extension of "name." and the absent one of "dir.v/file"
    // are different results.
    for (const auto& c : cases) EXPECT_EQ(project_file_extension(c.path), c.ext) << c.path;
}

}  // namespace
}  // namespace projectdef
