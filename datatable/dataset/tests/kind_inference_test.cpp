/*
 * Turns small tables of cell texts into rows, hands them to infer_column_kinds and compares the
 * kind codes it returns, one for each column name. The first test puts a single column through a
 * table of cases, since the answer depends on whether the sampled texts agree. The other two use a
 * pair of columns to pin what changes the sample: the column's name and rows too short to reach
 * it.
 */
#include "datatable/dataset/kind_inference.h"

#include <gtest/gtest.h>

namespace datatable {
namespace {

using sheetcore::ColumnKind;

struct Case {
    const char* name;
    std::vector<std::string> cells;
    ColumnKind kind;
};

TEST(InferColumnKinds, ColumnGetsAKindOnlyWhenAllSamplesAgree) {
    // A slash date needs a value that settles its order: "05/06/2024" alone fits day first and
    // month first, so it stays Text, while "31/01/2024" beside it leaves only day first.
    // 12345678901234567890 lies above 9223372036854775807, the largest signed 64-bit integer, and
    // is expected as Float.
    const Case cases[] = {
        {"v", {"2024-01-31", "2024-02-29"}, ColumnKind::Date},
        {"v", {"2024-01-31", "2024-02-29 10:00"}, ColumnKind::Text},
        {"v", {"31/01/2024", "05/06/2024"}, ColumnKind::Date},
        {"v", {"01/31/2024", "05/06/2024"}, ColumnKind::Date},
        {"v", {"01/31/2024", "31/01/2024"}, ColumnKind::Text},
        {"v", {"05/06/2024"}, ColumnKind::Text},
        {"v", {"2024-01-31 10:00:00Z", "2024-01-31T10:00:00+02:00"}, ColumnKind::TimestampTz},
        {"v", {"2024-01-31 10:00:00", "2024-01-31T11:00:00"}, ColumnKind::Timestamp},
        {"v", {"2024-01-31 10:00:00", "2024-01-31T11:00:00Z"}, ColumnKind::Text},
        {"v", {"12:30", "12:30:15.250"}, ColumnKind::Time},
        {"v", {"TRUE", "no", "Yes"}, ColumnKind::Boolean},
        {"v", {"1", "0", "-7", "+3"}, ColumnKind::Integer},
        {"v", {"3", "-4", "2.5"}, ColumnKind::Float},
        {"v", {"12345678901234567890"}, ColumnKind::Float},
        {"v", {"1e5", ".5", "inf", "NaN"}, ColumnKind::Float},
        {"v", {"+"}, ColumnKind::Text},
        {"v", {"", "  ", "\xC2\xA0"}, ColumnKind::Text},
        {"v", {" 42 ", "\xE3\x80\x80" "7"}, ColumnKind::Integer},
        {"v", {"1", "abc"}, ColumnKind::Text},
        {"v", {}, ColumnKind::Text},
    };
    for (const Case& c : cases) {
        std::vector<std::vector<std::string>> rows;
        for (const std::string& cell : c.cells) rows.push_back({cell});
        auto kinds = infer_column_kinds({c.name}, rows);
        ASSERT_EQ(kinds.size(), 1u);
        EXPECT_EQ(kinds[0].code(), c.kind.code())
            << (c.cells.empty() ? std::string("<none>") : c.cells[0]);
    }
}

TEST(InferColumnKinds, DateLikeNamesSampleTwentyRowsOthersTwoHundred) {
    std::vector<std::vector<std::string>> rows;
    for (int i = 0; i < 20; ++i) rows.push_back({"2024-01-01", "1"});
    rows.push_back({"not a date", "x"});  // row 21: seen only by a 200-row sample
    auto kinds = infer_column_kinds({"created_at", "count"}, rows);
    ASSERT_EQ(kinds.size(), 2u);
    // The 21st row spoils both columns, yet only "count" turns to Text, because the sample for
    // "created_at" ended one row earlier.
    EXPECT_EQ(kinds[0].code(), ColumnKind(ColumnKind::Date).code());
    EXPECT_EQ(kinds[1].code(), ColumnKind(ColumnKind::Text).code());
}

TEST(InferColumnKinds, ShortRowsAreSkippedAndNoNamesGiveNoKinds) {
    // The first row has no cell for "b", so that column is judged by "3" alone.
    auto kinds = infer_column_kinds({"a", "b"}, {{"1"}, {"2", "3"}});
    ASSERT_EQ(kinds.size(), 2u);
    EXPECT_EQ(kinds[0].code(), ColumnKind(ColumnKind::Integer).code());
    EXPECT_EQ(kinds[1].code(), ColumnKind(ColumnKind::Integer).code());
    EXPECT_TRUE(infer_column_kinds({}, {{"1"}}).empty());
}

}  // namespace
}  // namespace datatable
