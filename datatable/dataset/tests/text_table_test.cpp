/*
 * Runs read_text_table on an in-memory DuckDB session and checks the rows, the longest texts and
 * the failure messages. The streaming buffer setting is read before the first call and compared
 * after a small read and after each failure. The 100000 numbered rows span many chunks, so parts
 * joined in the wrong order would show.
 */
#include "datatable/dataset/text_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace datatable {
namespace {

// "?" stands for a setting that could not be read.
std::string setting(duckdb_connection con, const char* name) {
    auto rows = duck_exec::query_text_rows(con, std::string("SELECT CAST(current_setting('") + name + "') AS VARCHAR)");
    return rows && !rows->empty() && !rows->front().empty() ? rows->front()[0] : std::string("?");
}

// A whole result behind the leading row: SQL NULL and a column that is not
// text read as the empty text, lengths count characters, many chunks keep
// their order, the connection's settings are as they were, and the
// failures carry the loader's texts.
TEST(TextTable, ReadsEveryRowBehindTheLeadingRow) {
    auto session = duck_exec::Session::open_in_memory();
    ASSERT_TRUE(session) << session.message();
    duckdb_connection con = session->connection();
    const std::string buffer = setting(con, "streaming_buffer_size");

    auto table = read_text_table(
        con, "SELECT * FROM (VALUES ('a', NULL, 1), (NULL, '\xc3\xa9\xc3\xa9\xc3\xa9', 2), ('long text here', 'x', 3)) t",
        {"h1", "h2", "h3"});
    ASSERT_TRUE(table) << table.message();
    EXPECT_EQ(table->rows, (std::vector<TextRow>{{"h1", "h2", "h3"}, {"a", "", ""}, {"", "\xc3\xa9\xc3\xa9\xc3\xa9", ""},
                                                 {"long text here", "x", ""}}));
    // 'long text here' has 14 characters, three é count 3 though they take 6 bytes, and the
    // integer column stays 0 although its leading text has two characters.
    EXPECT_EQ(table->longest, (std::vector<uint64_t>{14, 3, 0}));
    EXPECT_EQ(setting(con, "streaming_buffer_size"), buffer);

    auto many = read_text_table(con, "SELECT CAST(range AS VARCHAR) FROM range(100000)", {"n"});
    ASSERT_TRUE(many) << many.message();
    ASSERT_EQ(many->rows.size(), 100'001u);
    bool in_order = true;
    for (size_t i = 0; i < 100'000 && in_order; ++i) in_order = many->rows[i + 1] == TextRow{std::to_string(i)};
    EXPECT_TRUE(in_order);
    EXPECT_EQ(many->longest, (std::vector<uint64_t>{5}));

    struct Failure {
        const char* sql;
        const char* starts;
    };
    // The missing table fails at the prepare; the casts prepare and fail when run, the last one
    // from row 50000 on, after good rows.
    const Failure failures[] = {
        {"SELECT * FROM no_such_table", "Data query failed: "},
        {"SELECT CAST('x' AS INTEGER)", "Row fetch failed: "},
        {"SELECT CAST(CASE WHEN range < 50000 THEN '1' ELSE 'x' END AS INTEGER) FROM range(100000)",
         "Row fetch failed: "},
    };
    for (const Failure& f : failures) {
        auto failed = read_text_table(con, f.sql, {});
        ASSERT_FALSE(failed) << f.sql;
        // rfind from position 0 can match at the start alone, so this tests a prefix.
        EXPECT_EQ(failed.message().rfind(f.starts, 0), 0u) << f.sql << ": " << failed.message();
        EXPECT_EQ(setting(con, "streaming_buffer_size"), buffer) << f.sql;
    }
}

}  // namespace
}  // namespace datatable
