// A TOML document that keeps where everything was written: every entry's
// key with its item, in document order, and the byte span of each value's
// text and of each table's header. The plot source editor reads the text
// being typed through it, so that a problem can be underlined where it is.
// Values are kept as written; the strict reader (toml++) converts them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace plotdsl {

enum class TomlValueType : std::uint8_t { String, Integer, Float, Boolean, DateTime, Array, InlineTable };

struct TomlSpan {
    std::size_t start = 0;
    std::size_t end = 0;
    friend bool operator==(const TomlSpan&, const TomlSpan&) = default;
};

struct TomlEntry;

// One item: a plain value, a table (written with a header, or implied by a
// dotted key or header), or an array of tables ([[name]] blocks).
struct TomlItem {
    enum class Kind : std::uint8_t { Value, Table, ArrayOfTables };
    Kind kind = Kind::Value;
    TomlValueType type = TomlValueType::String;  // Value only
    // Value: the value's text. Table: its header line's brackets and name.
    // Array of tables: the first block's header. None for implied tables.
    std::optional<TomlSpan> span;
    std::vector<TomlEntry> entries;  // Table
    std::vector<TomlItem> tables;    // ArrayOfTables
    // A table that only a dotted key or a deeper header created.
    bool implied = false;
};

struct TomlEntry {
    std::string key;  // the key as read (quotes and escapes resolved)
    TomlItem item;
    // Where the key was written (its last part, in its key line or first
    // header); none for a table only implied by a longer key.
    std::optional<TomlSpan> key_span = {};
};

struct TomlDocument {
    std::string text;  // what was parsed; spans point into it
    TomlItem root = table();

    static TomlItem table() {
        TomlItem t;
        t.kind = TomlItem::Kind::Table;
        return t;
    }

    // The text of a Value as written.
    std::string_view value_text(const TomlItem& item) const;
};

struct TomlSyntaxError {
    std::string message;
    std::optional<TomlSpan> span;
};

// The document, or the first syntax error with where it was found.
std::variant<TomlDocument, TomlSyntaxError> parse_toml_document(std::string text);

// The item as a one-document TOML text that assigns it to the key `v`, for
// the strict reader: a value as written, a table and an array of tables as
// header blocks under `v`.
std::string render_as_v(const TomlDocument& doc, const TomlItem& item);

}  // namespace plotdsl
