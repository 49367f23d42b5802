// SQL completion for the query editors: the window's catalogue of the
// sheets and warehouse tables the active query tab can reach, and the
// completion request over it. A request is stateless: it reads the whole
// text and the catalogue afresh and answers at once, with Language Server
// Protocol items whose ranges are LSP positions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "lsp-util/position.h"

namespace duckdb_lsp {

struct CatalogColumn {
    std::string name;
    std::string data_type;  // empty when not known
};

// What a warehouse makes of a name written without quotes: it reads it as
// written or without regard to case (DuckDB, SQLite, ClickHouse, BigQuery),
// or folds it to lower case (PostgreSQL) or to upper case (Snowflake).
enum class UnquotedCase : uint8_t { AsWritten, Lower, Upper };

// One warehouse table or one sheet of the workspace.
struct CatalogTable {
    std::string schema;  // the warehouse table's schema; empty for sheets
    std::string name;    // the table's name, or the sheet's tab name
    std::vector<CatalogColumn> columns;
    std::string source;  // the connection the table comes from, or empty
    bool is_sheet = false;
    // The table's warehouse's reading; a name of the table or its columns
    // that the folding would change is inserted quoted.
    UnquotedCase unquoted_case = UnquotedCase::AsWritten;
    // The mark that encloses a quoted name in the table's warehouse: the
    // double quote, or BigQuery's backtick (a double-quoted text is a
    // string there, read as that text in every row).
    char identifier_quote = '"';
};

// The catalogue of one window, shared by every query editor's completion
// service and replaced as a whole by the SQL bar's routing step. `tables` is
// read and written under `lock`; its order is the order of the candidates.
struct SqlCatalog {
    mutable std::shared_mutex lock;
    std::vector<CatalogTable> tables;

    void replace(std::vector<CatalogTable> next) {
        std::vector<CatalogTable> old;
        {
            std::unique_lock guard(lock);
            old.swap(tables);
            tables = std::move(next);
        }
    }
};
using SharedSqlCatalog = std::shared_ptr<SqlCatalog>;

// LSP item kinds in use.
enum class CompletionKind : uint8_t { Function = 3, Field = 5, Class = 7, Keyword = 14 };

struct TextEdit {
    lsp_util::Position start;
    lsp_util::Position end;
    std::string new_text;
};

// Only these fields of an LSP completion item are ever set.
struct SqlCompletionItem {
    std::string label;
    CompletionKind kind = CompletionKind::Keyword;
    std::optional<std::string> detail;
    std::optional<std::string> documentation;  // plain text
    TextEdit text_edit;
};

// The items for the cursor (a byte offset into `text`): columns, tables,
// functions or keywords by the cursor's position in the statement, in that
// order of kinds. Holds the catalogue's read lock for the whole request.
std::vector<SqlCompletionItem> complete_sql(const SqlCatalog& catalog, std::string_view text, size_t cursor);

// Whether an edit that inserted `inserted` asks for completions: an empty
// insertion, or one beginning with a letter or digit, "_", ".", "\"", a space
// or a tab.
bool sql_completion_trigger(std::string_view inserted);

}  // namespace duckdb_lsp
