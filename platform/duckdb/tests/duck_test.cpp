/*
 * Runs the DuckDB handles against real in-memory databases, from opening and connecting to reading
 * cells back. The cases cover a plain select, the wording of a failed query, and quoted names and
 * values making a round trip.
 */
#include "platform/duckdb/duck.h"

#include <gtest/gtest.h>

namespace platform::duck {
namespace {

TEST(Duck, InMemorySelect42) {
    auto db = Database::open();
    ASSERT_TRUE(db) << db.message();
    auto con = Connection::open(*db);
    ASSERT_TRUE(con) << con.message();
    auto r = con->query("SELECT 42 AS answer");
    ASSERT_TRUE(r) << r.message();
    EXPECT_EQ(r->row_count(), 1u);
    EXPECT_EQ(r->column_name(0), "answer");
    EXPECT_EQ(r->int64(0, 0), 42);
    EXPECT_EQ(r->text(0, 0), "42");
}

TEST(Duck, ErrorsCarryDuckDbText) {
    auto db = Database::open();
    auto con = Connection::open(*db);
    auto r = con->query("SELECT * FROM no_such_table");
    ASSERT_FALSE(r);
    // `rfind` from position 0 can match only at the start, so this checks the prefix.
    EXPECT_EQ(r.message().rfind("duckdb query: ", 0), 0u);
    EXPECT_NE(r.message().find("no_such_table"), std::string::npos);
}

TEST(Duck, QuotingSurvivesHostileNames) {
    auto db = Database::open();
    auto con = Connection::open(*db);
    // Holds both quote characters; as an identifier only the double quote is doubled, giving
    // `we""ird'`.
    std::string col = "we\"ird'; DROP TABLE t; --";
    ASSERT_TRUE(con->execute("CREATE TABLE t (" + quote_identifier(col) + " VARCHAR)"));
    ASSERT_TRUE(con->execute("INSERT INTO t VALUES (" + quote_literal("it's \"x\"") + ")"));
    auto r = con->query("SELECT " + quote_identifier(col) + " FROM t");
    ASSERT_TRUE(r) << r.message();
    EXPECT_EQ(r->column_name(0), col);
    EXPECT_EQ(r->text(0, 0), "it's \"x\"");
}

}  // namespace
}  // namespace platform::duck
