// Projects written by xlsx_write and read back by xlsx_read compare equal
// record by record, over generated projects of fixed seeds.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include <fmt/format.h>

#include "projectdef/metadata/text_forms.h"
#include "projectdef/open.h"
#include "projectdef/save.h"
#include "sheetcore/color.h"
#include "projectdef/metadata/cell_text.h"
#include "projectdef/xlsx/read.h"
#include "projectdef/xlsx/read_cells.h"
#include "projectdef/xlsx/read_package.h"
#include "projectdef/xlsx/sheet_layout.h"
#include "projectdef/xlsx/write.h"

namespace projectdef {
namespace {

using Rng = std::mt19937;

// Both ends are included and lo must not exceed hi. Callers that pass a count less one, such as
// rows - 1, therefore need a count of at least 1, or the unsigned subtraction would wrap.
std::uint64_t pick(Rng& rng, std::uint64_t lo, std::uint64_t hi) {
    return std::uniform_int_distribution<std::uint64_t>(lo, hi)(rng);
}
// The draw has 100 equally likely values, 0 to 99, so percent 30 is true for the 30 values 0 to
// 29.
bool coin(Rng& rng, int percent = 50) { return pick(rng, 0, 99) < static_cast<std::uint64_t>(percent); }

// Each colour channel is a whole number of 255ths, so a form with 8 bits a channel can hold it and
// the floats can compare equal after reading. The template serves RgbaColor and RuleColor alike,
// since both take four floats in braces.
template <class Color = RgbaColor>
Color color(Rng& rng) {
    return Color{static_cast<float>(pick(rng, 0, 255)) / 255.0f, static_cast<float>(pick(rng, 0, 255)) / 255.0f,
                 static_cast<float>(pick(rng, 0, 255)) / 255.0f, 1.0f};
}

// Days stop at 28 so that the date exists in every month; the parse then succeeds and the result
// can be dereferenced unchecked.
UtcDateTime instant(Rng& rng) {
    auto t = parse_rfc3339(fmt::format("2024-{:02}-{:02}T{:02}:{:02}:{:02}Z", pick(rng, 1, 12), pick(rng, 1, 28),
                                       pick(rng, 0, 23), pick(rng, 0, 59), pick(rng, 0, 59)));
    return *t;
}

// Cell texts of every kind the grid holds; none starts with "=".
std::string cell_text(Rng& rng) {
    // These are texts a reader could easily change: "007" and "1e5" would lose their spelling as
    // numbers, "TRUE" and "#DIV/0!" look like other cell types, and "_x0041_" is the workbook
    // format's own escape for the letter A, so it has to be protected when written. Padding, line
    // breaks and markup characters must survive too.
    static const char* kTexts[] = {"alpha", "Ünïcödé ☃", "a < b & c > d", "  padded  ", "line\nbreak",
                                   "_x0041_ stays", "007", "1e5", "TRUE", "N/A", "#DIV/0!", "'quoted"};
    switch (pick(rng, 0, 8)) {
        case 0: return kTexts[pick(rng, 0, std::size(kTexts) - 1)];
        // The cast to a signed type comes before the subtraction, because an unsigned draw below
        // 1,000,000 would wrap. A draw of 0 gives "-1000000" and 2,000,000 gives "1000000".
        case 1: return std::to_string(static_cast<std::int64_t>(pick(rng, 0, 2'000'000)) - 1'000'000);
        case 2: return "3.14159265358979";  // 15 significant digits
        // The fraction can end in a zero: draws of 12 and 50 give "12.50", and that zero has to
        // come back as well.
        case 3: return fmt::format("{}.{}", pick(rng, 0, 999), pick(rng, 1, 99));
        case 4: return coin(rng) ? "true" : "false";
        case 5: return fmt::format("2024-{:02}-{:02}", pick(rng, 1, 12), pick(rng, 1, 28));
        case 6: return fmt::format("{:02}:{:02}:{:02}", pick(rng, 0, 23), pick(rng, 0, 59), pick(rng, 0, 59));
        case 7: return "-0.000125";
        default: return fmt::format("word{}", pick(rng, 0, 99));
    }
}

// Fields not set here keep their defaults, and optional ones are set only on some draws, so
// present and absent values both make the trip. The position comes from the caller and is not
// drawn.
CellStyleRecord cell_style(Rng& rng, std::uint64_t row, std::uint64_t col) {
    CellStyleRecord s;
    s.row = row;
    s.col = col;
    s.bold = coin(rng);
    s.italic = coin(rng);
    s.font_size = static_cast<float>(pick(rng, 8, 20));
    if (coin(rng)) s.font_color = color(rng);
    if (coin(rng)) s.fill_color = color(rng);
    if (coin(rng, 30)) s.font_family = "Inter";
    s.align = coin(rng) ? "left" : "center";
    s.vertical_align = "top";
    s.border_top = coin(rng) ? "thin" : "";
    if (coin(rng, 30)) s.comment = "note " + std::to_string(row);
    if (coin(rng, 30)) s.number_format = "0.00";
    return s;
}

// The tab name travels beside the sheet because generate_project stores it in a TabMeta, not in
// the ProjectSheet.
struct SheetPlan {
    ProjectSheet sheet;
    std::string tab_name;
};

// A sheet as the application keeps one: rectangular rows whose last row and
// column hold text, full view lists, and formula cells in worksheet order
// with their sparklines last.
SheetPlan generate_sheet(Rng& rng, std::size_t index) {
    SheetPlan plan;
    ProjectSheet& s = plan.sheet;
    plan.tab_name = fmt::format("Sheet {}", index);
    // Sheets 3, 20, 37 and so on get characters that Excel refuses in sheet names. The tabs are
    // compared with the original text, so the full name has to come back even where the worksheet
    // bears a cleaned one.
    if (index % 17 == 3) plan.tab_name = fmt::format("Bad:[name]/{}?*", index);  // needs sanitising

    std::uint64_t lead_rows = 0;
    std::uint64_t lead_cols = 0;
    // Sheets 7, 57, 107 and so on put their data at row index 70,000, past what 16 bits can count;
    // the next sheet in each fifty starts at column index 300, past 8 bits. The records further
    // down are anchored at these offsets too.
    if (index % 50 == 7) lead_rows = 70'000;
    if (index % 50 == 8) lead_cols = 300;
    const std::uint64_t body_rows = pick(rng, 1, 12);
    const std::uint64_t body_cols = pick(rng, 1, 6);
    const std::uint64_t rows = lead_rows + body_rows;
    const std::uint64_t cols = lead_cols + body_cols;
    const bool header = coin(rng, 60);

    if (header) {
        for (std::uint64_t c = 0; c < cols; ++c) s.column_names.push_back(c < lead_cols ? "" : fmt::format("col {}", c));
    } else {
        // Without a header row the names are the column letters themselves. The test later asks
        // has_custom_column_names about these names to choose the reader's header_row option.
        for (std::uint64_t c = 0; c < cols; ++c) s.column_names.push_back(sheetcore::column_letters(c));
    }
    s.rows.assign(rows, {});
    // Rows above the data are empty rows as the reader pads them; under a
    // header row they are rows of the used range, as wide as the others.
    if (header)
        for (std::uint64_t r = 0; r < lead_rows; ++r) s.rows[r].assign(cols, "");
    std::vector<CellEdit> formulas;
    std::vector<CellEdit> sparklines;
    for (std::uint64_t r = lead_rows; r < rows; ++r) {
        std::vector<std::string>& row = s.rows[r];
        row.assign(cols, "");
        for (std::uint64_t c = lead_cols; c < cols; ++c) {
            // Cells in the last row and last column skip both draws below and get a text that is
            // never empty. They pin the used range to rows by cols; if the last row could be
            // blank, nothing in the cells would show it existed. A body of one row or one column
            // is all edge and so holds no formulas.
            const bool edge = r + 1 == rows || c + 1 == cols;
            if (!edge && coin(rng, 15)) continue;  // an empty cell inside
            if (!edge && coin(rng, 8)) {
                if (coin(rng, 25)) {
                    // A sparkline has no cached value and leaves its grid cell empty. It is
                    // collected apart from the formulas so that it can be appended after them.
                    sparklines.push_back(CellEdit{r, c, "=SPARKLINE(A1:A3)", std::nullopt, std::nullopt});
                    continue;
                }
                // The format stores newer functions such as STDEV.S with an _xlfn. prefix, which
                // the reader has to take off again. The fourth formula has the same characters
                // inside a string literal, where they must stay.
                static const char* kFormulas[] = {"=1+2", "=SUM(A1:A3)", "=STDEV.S(A1:A4)", "=\"_xlfn.\"&\"x\"",
                                                  "=IF(TRUE,\"yes\",\"no\")"};
                std::string f = kFormulas[pick(rng, 0, std::size(kFormulas) - 1)];
                // The grid cell and the edit have to agree: a cached "42" appears in both, while a
                // formula without a result leaves an empty cell and a nullopt.
                std::string cached = coin(rng, 80) ? std::to_string(pick(rng, 0, 99)) : "";
                row[c] = cached;
                formulas.push_back(CellEdit{r, c, f, cached.empty() ? std::nullopt : std::optional(cached), {}});
                continue;
            }
            row[c] = cell_text(rng);
        }
    }
    s.cell_edits = formulas;
    // The edits are compared as a list, so their order counts: formulas row by row, then the
    // sparklines in the same order.
    s.cell_edits.insert(s.cell_edits.end(), sparklines.begin(), sparklines.end());

    // View state: every row shown unless some are filtered out.
    for (std::uint64_t r = 0; r < rows; ++r) {
        // Each row lands in exactly one of the two lists, both ascending. The strict comparison
        // keeps the first data row and the empty rows above it shown: with 70,000 leading rows,
        // row 70,000 is shown and row 70,001 is the first that may be hidden.
        if (r > lead_rows && coin(rng, 15)) {  // one row stays shown
            s.hidden_rows.push_back(r);
        } else {
            s.visible_rows.push_back(r);
        }
    }
    // A sheet without a header may keep an empty column list, which is the case where the test
    // below takes its column count from col_widths instead.
    if (header || coin(rng)) {
        for (std::uint64_t c = 0; c < cols; ++c) s.visible_cols.push_back(c);
        // The list carries display order as well as visibility, so a swapped start such as 1, 0, 2
        // has to come back unsorted.
        if (coin(rng, 20) && s.visible_cols.size() > 1) std::swap(s.visible_cols[0], s.visible_cols[1]);
    }
    for (std::uint64_t c = 0; c < cols; ++c) s.col_widths.push_back(coin(rng) ? 120.0f : 64.5f);
    // These counts are drawn without regard to the sheet's size. A sheet of one row may have 2
    // frozen rows or a first visible row of 3, and the numbers must come back unclamped.
    s.frozen_rows = pick(rng, 0, 2);
    s.frozen_cols = pick(rng, 0, 1);
    if (coin(rng)) s.cursor_row = pick(rng, 0, rows - 1);
    if (coin(rng)) s.cursor_col = pick(rng, 0, cols - 1);
    s.h_scroll = coin(rng) ? 0.0f : -12.5f;
    s.first_visible_row = pick(rng, 0, 3);
    if (coin(rng, 20)) {
        s.query_sql = "SELECT * FROM t";
        if (coin(rng)) s.query_source_sheet = "Sheet 0";
        // The origin is set only along with a query, whereas the source sheet has a draw of its
        // own, so a query with and without one both occur.
        s.query_origin = QueryOrigin{7, "SELECT 1", instant(rng), {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}};
    }

    // Records.
    if (coin(rng)) s.cell_styles.push_back(cell_style(rng, lead_rows, lead_cols));
    if (coin(rng, 30)) {
        AxisStyleRecord a;
        // Assigning through the StyleFields base takes over the look alone; the column record gets
        // its place from index on the next line.
        static_cast<StyleFields&>(a) = cell_style(rng, 0, 0);
        a.index = lead_cols;
        s.col_styles.push_back(a);
    }
    // The casts are needed because braces refuse a narrowing conversion. The largest offsets,
    // 70,000 and 300, fit in 32 bits.
    if (coin(rng, 30)) s.cell_type_flags.push_back(CellTypeFlagRecord{static_cast<std::uint32_t>(lead_rows),
                                                                      static_cast<std::uint32_t>(lead_cols), 2});
    if (coin(rng, 30)) s.col_type_flags.push_back(AxisTypeFlagRecord{static_cast<std::uint32_t>(lead_cols), 1});
    if (coin(rng, 30)) s.merges.push_back(MergeRecord{lead_rows, lead_cols, 1, 2});
    if (coin(rng, 25)) {
        SheetFilterState f;
        f.header_row = 0;
        f.data_end_row = rows;
        f.filter_cols = {lead_cols};
        // The allowed values include the empty text, which must not be lost as if it were no
        // entry.
        f.columns[lead_cols] = {"alpha", ""};
        s.filter_state = f;
    }
    if (coin(rng, 30)) {
        ConditionalRule rule;
        rule.id = static_cast<std::uint32_t>(pick(rng, 1, 9));
        // The range includes both ends, hence rows - 1: a sheet of 5 rows gives rows 0 to 4 of
        // column 0.
        rule.range = CellRange{0, 0, rows - 1, 0};
        rule.condition.kind = Condition::GreaterThan;
        rule.condition.value = 2.5;
        rule.effect = SolidEffect{color<RuleColor>(rng), std::nullopt, true, false};
        rule.stop_if_true = coin(rng);
        s.conditional_rules.push_back(rule);
    }
    if (coin(rng, 25)) {
        PlotRecord p;
        // The index runs on across projects, so ids start at 1 and no two generated plots share
        // one.
        p.id = index + 1;
        p.source = "[layer]\nmark = \"point\"\n";
        p.anchor_row = 1;
        p.anchor_col = 2;
        p.offset_x = 4.5f;
        p.width_px = 320;
        p.height_px = 200;
        p.z_order = 3;
        if (coin(rng)) p.theme_id = "dark";
        s.plots.push_back(p);
    }
    if (coin(rng, 25)) {
        s.excel.hidden_cols = {lead_cols};
        s.excel.row_heights.push_back(RowHeightRecord{lead_rows, 18.0f});
        s.excel.tab_color = color(rng);
        // The address holds an ampersand, which XML has to escape on writing and decode on
        // reading.
        s.excel.hyperlinks.push_back(HyperlinkRecord{lead_rows, lead_cols, "https://example.org/?a=1&b=2", "tip"});
    }
    // Only the markers at both ends are those of a Parquet file; between them are 0 to 64 filler
    // bytes. The data must therefore come back byte for byte, without having to parse.
    if (coin(rng, 20)) s.parquet_data = std::string("PAR1") + std::string(pick(rng, 0, 64), '\x07') + "PAR1";
    return plan;
}

// The caller's sheet_serial moves on by one for each sheet, so the special sheets of
// generate_sheet, chosen by index, turn up over the whole run and not only in large projects.
// sheet_count must be at least 1, as the active sheet is drawn from 0 to sheet_count - 1.
Project generate_project(std::uint32_t seed, std::size_t sheet_count, std::size_t& sheet_serial) {
    Rng rng(seed);
    Project p;
    p.name = fmt::format("Project {}", seed);
    if (coin(rng)) p.author = "Ada";
    p.created_at = "2024-01-02T03:04:05Z";
    // One date has a fraction of a second and the other has none; both are compared as text, so
    // neither may be reformatted.
    p.updated_at = "2024-05-06T07:08:09.250Z";
    p.active_sheet = pick(rng, 0, sheet_count - 1);
    if (coin(rng)) p.plot_theme_id = "light";
    for (auto& b : p.project_id) b = static_cast<std::uint8_t>(pick(rng, 0, 255));
    p.warehouse_query_counter = static_cast<std::uint32_t>(pick(rng, 0, 1000));
    for (std::size_t i = 0; i < sheet_count; ++i) {
        SheetPlan plan = generate_sheet(rng, sheet_serial++);
        // The tab refers to its sheet by i, the place the sheet takes in p.sheets two lines on, so
        // both pushes must stay in step. The folder name is drawn independently of the folder
        // records below and may have no record.
        p.tabs.push_back(TabMeta{plan.tab_name, TabMetaKind::SheetTab, i, i > 0 && coin(rng, 15),
                                 coin(rng, 20) ? "Folder A" : ""});
        p.sheets.push_back(std::move(plan.sheet));
    }
    if (coin(rng)) {
        p.macros_js = "function run() { vantor.message('hi'); }\n";
        // The three macros cover a default trigger, a scheduled one with its expression, and one
        // that runs on opening with an empty expression.
        p.macros.push_back(MacroRecord{"run", std::nullopt, {}, true, "run"});
        p.macros.push_back(MacroRecord{"nightly", "every night", {MacroTrigger::Scheduled, "0 3 * * *"}, false, "night"});
        p.macros.push_back(MacroRecord{"opening", std::nullopt, {MacroTrigger::OnOpen, ""}, true, "opening"});
        p.tabs.push_back(TabMeta{"Macros", TabMetaKind::MacrosTab, 0, false, ""});
    }
    if (coin(rng)) {
        WarehouseConnection c;
        c.name = "warehouse";
        c.id = 7;
        c.kind = BackendKind::BigQuery;
        // The explicit length of 9 is needed because the text starts with a zero byte, at which a
        // plain literal would end at once.
        c.credentials_encrypted = std::string("\x00\x01sealed\xff", 9);
        c.credentials_fingerprint[3] = 200;
        WarehouseSchemaCache cache;
        cache.databases.push_back(DatabaseSchema{"db", {TableSchema{"public", "orders", {{"id", "INT64"}, {"at", "TIMESTAMP"}}}}});
        if (coin(rng)) cache.fetched_at = instant(rng);
        c.cached_schema = cache;
        c.created_at = instant(rng);
        c.updated_at = instant(rng);
        p.connections.push_back(c);
        // The first query tab holds 7, the same number as the connection's id; the second leaves
        // both of its optional values unset.
        p.query_tabs.push_back(QueryTabRecord{1, "Query 1", "SELECT * FROM orders", 7, false, "Result"});
        p.query_tabs.push_back(QueryTabRecord{2, "Local", "SELECT 1", std::nullopt, true, std::nullopt});
    }
    if (coin(rng)) {
        // 0.35 has no exact binary form, so it must be written with enough digits to give the same
        // float again; 0.5 is exact. The second paper has an empty source, which must still yield
        // a record.
        p.papers.push_back(PaperRecord{"Report", "= Title\nSome *text*.", 0.35f, false, "Papers"});
        p.papers.push_back(PaperRecord{"Draft", "", 0.5f, true, ""});
        p.folders.push_back(FolderRecord{"Papers", true});
        p.folders.push_back(FolderRecord{"Folder A", false});
    }
    if (coin(rng)) {
        auto bytes = [](std::string s) { return std::make_shared<const std::string>(std::move(s)); };
        // The sizes given, 8 and 4, are the real lengths of the contents. The reader takes the
        // size from the part, so any other number here would fail the comparison.
        p.resources.push_back(ResourceRecord{"logo.png", "", 8, "image/png", bytes(std::string("\x89PNG\r\n\x1a\n", 8))});
        p.resources.push_back(ResourceRecord{"data.csv", "inputs/raw", 4, "text/csv", bytes("a,b\n")});
    }
    if (coin(rng)) p.defined_names.push_back(DefinedName{"Region", "'Sheet 0'!$A$1:$B$4"});
    return p;
}

// The macro turns the member's name into text, so a failure says which field differs and in which
// sheet or project.
#define EXPECT_MEMBER(a, b, m, where) EXPECT_EQ((a).m, (b).m) << where << " member " #m

// The checks are EXPECTs, so one run reports every differing field of a sheet and not just the
// first.
void expect_sheet_equal(const ProjectSheet& got, const ProjectSheet& want, const std::string& where) {
    EXPECT_MEMBER(got, want, column_names, where);
    EXPECT_MEMBER(got, want, rows, where);
    EXPECT_MEMBER(got, want, cell_edits, where);
    EXPECT_MEMBER(got, want, visible_rows, where);
    EXPECT_MEMBER(got, want, visible_cols, where);
    EXPECT_MEMBER(got, want, hidden_rows, where);
    EXPECT_MEMBER(got, want, col_widths, where);
    EXPECT_MEMBER(got, want, frozen_rows, where);
    EXPECT_MEMBER(got, want, frozen_cols, where);
    EXPECT_MEMBER(got, want, first_visible_row, where);
    EXPECT_MEMBER(got, want, h_scroll, where);
    EXPECT_MEMBER(got, want, cursor_row, where);
    EXPECT_MEMBER(got, want, cursor_col, where);
    EXPECT_MEMBER(got, want, query_sql, where);
    EXPECT_MEMBER(got, want, query_source_sheet, where);
    EXPECT_MEMBER(got, want, query_origin, where);
    EXPECT_MEMBER(got, want, plots, where);
    EXPECT_MEMBER(got, want, cell_styles, where);
    // The generator never fills row styles, row type flags or pivots. For its sheets these checks
    // show that the reader adds none of its own.
    EXPECT_MEMBER(got, want, row_styles, where);
    EXPECT_MEMBER(got, want, col_styles, where);
    EXPECT_MEMBER(got, want, cell_type_flags, where);
    EXPECT_MEMBER(got, want, row_type_flags, where);
    EXPECT_MEMBER(got, want, col_type_flags, where);
    EXPECT_MEMBER(got, want, embedded_pivots, where);
    EXPECT_MEMBER(got, want, merges, where);
    EXPECT_MEMBER(got, want, filter_state, where);
    EXPECT_MEMBER(got, want, conditional_rules, where);
    EXPECT_MEMBER(got, want, excel, where);
    EXPECT_MEMBER(got, want, parquet_data, where);
}

// The known differences, each with its reason:
//   - the generated sheets have no pivots (EverySettingComesBackThroughThe-
//     ProjectFile below holds them);
//   - a resource's size is its part's length, whatever the record said;
//   - a project without an id gets a new one, and absent dates read as "".
TEST(ReadRoundTrip, GeneratedProjectsReadBackEqual) {
    std::size_t sheets = 0;
    std::size_t projects = 0;
    // Projects hold 1 to 9 sheets: seed 1 gives 2, seed 8 gives 9 and seed 9 gives 1, which makes
    // 45 for every nine seeds. After 60 seeds there are 297 sheets, so seed 61 with its 8 is the
    // last and the run ends at 305.
    for (std::uint32_t seed = 1; sheets < 300; ++seed) {
        std::size_t serial = sheets;
        Project want = generate_project(seed, 1 + seed % 9, serial);
        // Every fifth project is written with a credential key, the others without, so both forms
        // of the call are covered.
        const bool with_key = seed % 5 == 0;
        CredentialKey key{};
        for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<std::uint8_t>(i * 7 + seed);
        auto bytes = xlsx_write(want, with_key ? std::optional(key) : std::nullopt);
        ASSERT_TRUE(bytes) << "seed " << seed << ": " << bytes.message();
        // No file is written at this path; the content comes from the bytes alone.
        auto got = xlsx_read(*bytes, "/tmp/ignored.vantor");
        ASSERT_TRUE(got) << "seed " << seed << ": " << got.message();
        // The key is handed to the writer as an argument and is not part of the generated project.
        // It is added to the expected value only now, because the reader returns it as a member.
        if (with_key) want.embedded_credential_key = key;

        const std::string where = fmt::format("seed {}", seed);
        // This has to stop the test on a mismatch, since the loop below indexes both lists by the
        // same i.
        ASSERT_EQ(got->sheets.size(), want.sheets.size()) << where;
        for (std::size_t i = 0; i < want.sheets.size(); ++i)
            expect_sheet_equal(got->sheets[i], want.sheets[i], fmt::format("{} sheet {}", where, i));
        EXPECT_MEMBER(*got, want, name, where);
        EXPECT_MEMBER(*got, want, author, where);
        EXPECT_MEMBER(*got, want, created_at, where);
        EXPECT_MEMBER(*got, want, updated_at, where);
        EXPECT_MEMBER(*got, want, active_sheet, where);
        EXPECT_MEMBER(*got, want, plot_theme_id, where);
        EXPECT_MEMBER(*got, want, project_id, where);
        EXPECT_MEMBER(*got, want, connections, where);
        EXPECT_MEMBER(*got, want, warehouse_query_counter, where);
        EXPECT_MEMBER(*got, want, query_tabs, where);
        EXPECT_MEMBER(*got, want, defined_names, where);
        EXPECT_MEMBER(*got, want, tabs, where);
        EXPECT_MEMBER(*got, want, macros, where);
        EXPECT_MEMBER(*got, want, macros_js, where);
        EXPECT_MEMBER(*got, want, papers, where);
        EXPECT_MEMBER(*got, want, resources, where);
        EXPECT_MEMBER(*got, want, folders, where);
        EXPECT_MEMBER(*got, want, embedded_credential_key, where);
        // The streamed cells of our sheets agree with the collected ones, the
        // path taken when a worksheet's cells are out of order.
        auto book = open_workbook(*bytes);
        ASSERT_TRUE(book);
        // The scope is a named local so that it lasts through the loop below; an unnamed temporary
        // would end with its own statement.
        DateSystemScope dates((*book)->date1904());
        for (std::size_t i = 0; i < got->sheets.size(); ++i) {
            // The options are rebuilt from the expected sheet. Its visible_cols either lists every
            // column or is empty, and col_widths has one entry per column, so min_columns is the
            // full column count either way.
            SheetCellOptions options{.has_metadata = true,
                                     .header_row = has_custom_column_names(want.sheets[i]),
                                     .min_columns = want.sheets[i].visible_cols.empty()
                                                        ? want.sheets[i].col_widths.size()
                                                        : want.sheets[i].visible_cols.size()};
            ProjectSheet streamed;
            auto done = stream_sheet_cells(**book, i, options, streamed);
            // Both the call and the bool it yields must be true, so a sheet that streaming
            // declines fails here just as an error does.
            ASSERT_TRUE(done && *done) << where;
            ProjectSheet collected;
            auto cells = (*book)->read_cells(i);
            ASSERT_TRUE(cells) << where;
            fill_sheet_cells(**book, *cells, options, collected);
            EXPECT_EQ(streamed.column_names, collected.column_names) << where << " sheet " << i;
            EXPECT_EQ(streamed.rows, collected.rows) << where << " sheet " << i;
            EXPECT_EQ(streamed.cell_edits, collected.cell_edits) << where << " sheet " << i;
        }
        // Failed EXPECTs do not end the test, so without this check one fault would be reported
        // again for many later seeds.
        if (::testing::Test::HasFailure()) break;
        // The total moves on only once a project has passed; the next one then starts its
        // numbering where this one ended.
        sheets = serial;
        ++projects;
    }
    EXPECT_GE(sheets, 300u);
    EXPECT_GE(projects, 50u);
}


// Saved as a project file or a workbook and opened again, with a password
// and without, every record of the fixture is as it was.
TEST(ReadRoundTrip, EverySettingComesBackThroughTheProjectFile) {
    const Project want = testing::every_setting_project();
    const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                      fmt::format("every-setting-{}", ::testing::UnitTest::GetInstance()->random_seed());
    std::filesystem::create_directories(dir);
    // Both file names are saved without and then with a password, four passes in all. The second
    // pass for a name writes over the plain file of the first.
    for (const char* file : {"every.vantor", "every.xlsx"}) {
        for (const std::optional<std::string>& password : {std::optional<std::string>{}, std::optional<std::string>{"pw"}}) {
            SCOPED_TRACE(fmt::format("{}{}", file, password ? " with a password" : ""));
            const std::filesystem::path path = dir / file;
            auto saved = project_save(want, path, password, std::nullopt);
            ASSERT_TRUE(saved) << saved.message();
            // The same password goes to saving and opening, and the project is read from the file
            // on disk, so this covers the whole path and not just the package bytes.
            auto got = project_open(path.string(), password);
            ASSERT_TRUE(got) << got.message();
            ASSERT_EQ(got->sheets.size(), want.sheets.size());
            for (std::size_t i = 0; i < want.sheets.size(); ++i)
                expect_sheet_equal(got->sheets[i], want.sheets[i], fmt::format("sheet {}", i));
            EXPECT_EQ(got->active_sheet, want.active_sheet);
            EXPECT_EQ(got->tabs, want.tabs);
            EXPECT_EQ(got->macros, want.macros);
            EXPECT_EQ(got->macros_js, want.macros_js);
            EXPECT_EQ(got->papers, want.papers);
            EXPECT_EQ(got->folders, want.folders);
        }
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace projectdef
