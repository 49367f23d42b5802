// A TOML document edited without re-serialising it: the text is kept as it
// was read and only the statements an edit touches are cut out or put in,
// so comments, blank lines, key order and every other byte stay as they
// were. It knows the shapes the assistant registration edits: top-level
// items, table headers with dotted names, arrays of tables, and key/value
// statements whose values (inline tables, arrays, multi-line strings) are
// kept as text.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/core/result.h"

namespace vantorix::mcp_register {

class TomlDocument {
public:
    // The document of `text`, checked by the TOML parser first; the error
    // is the parser's text (reason, line and column).
    static platform::Result<TomlDocument> parse(std::string_view text);

    const std::string& text() const { return text_; }

    enum class Kind { Missing, Table, Other };
    // What the top-level key `name` is: missing, a table of headers, or
    // anything else (a value, an inline table, an array of tables, a table
    // made by dotted keys at the top level).
    Kind top_level_kind(std::string_view name) const;

    // Sets the sub-table `sub` of the top-level table `table` to the given
    // keys with their values already written as TOML text, replacing an
    // existing one as a whole where it stands: a `[table.sub]` section keeps
    // its header line, a `sub = …` statement inside `[table]` becomes an
    // inline table in its place. A new one goes under its own dotted header
    // after the last section of `table`, or at the end; no header of
    // `table` alone is added.
    void set_subtable(std::string_view table, std::string_view sub,
                      const std::vector<std::pair<std::string, std::string>>& keys);
    // Removes that sub-table (its sections or its statements); comments
    // before the following header stay. Returns whether anything went.
    bool remove_subtable(std::string_view table, std::string_view sub);

    // A TOML basic string of `s`, quoted and escaped.
    static std::string quote(std::string_view s);

private:
    explicit TomlDocument(std::string text) : text_(std::move(text)) {}
    std::string text_;
};

}  // namespace vantorix::mcp_register
