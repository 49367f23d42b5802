/*
 * Turns the rows of a SQLite statement into Arrow record batches. The schema is fixed before the
 * first row from the columns' declared types, while SQLite lets each cell hold any storage class,
 * so every cell is fitted to its column as it is appended. A cell is read into a SqliteValue,
 * handed to the batch builder, and either converted, turned into a counted null, or refused with
 * an error that ends the query. Text and blob values are only views into SQLite's memory, so a
 * cell must be appended before the statement is stepped again.
 */
#include "warehouse/backends/sqlite/sqlite_values.h"

#include "warehouse/core/row_batch.h"
#include "warehouse/core/utf8.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <span>

namespace warehouse::sqlite {

using platform::arrow::ArrayBuilder;
using platform::arrow::Type;

// The order of the tests decides when several words match: "FLOATING POINT" contains "INT" and
// becomes Int64, while "DOUBLE PRECISION" becomes Float64. Whatever matches nothing, such as
// "DECIMAL(10,2)", "DATE" or no declared type, is Utf8.
Type sqlite_column_type(std::optional<std::string_view> declared) {
    std::string upper(declared.value_or(std::string_view()));
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    auto has = [&](std::string_view word) { return upper.find(word) != std::string::npos; };
    if (has("INT")) return Type::Int64;
    if (has("REAL") || has("FLOA") || has("DOUB")) return Type::Float64;
    if (has("BLOB")) return Type::Binary;
    return Type::Utf8;
}

platform::arrow::SchemaRef sqlite_arrow_schema(const std::vector<std::string>& names,
                                               const std::vector<std::optional<std::string>>& declared) {
    std::vector<platform::arrow::Field> fields;
    for (size_t i = 0; i < names.size() && i < declared.size(); ++i) {
        std::optional<std::string_view> d;
        if (declared[i]) d = *declared[i];
        fields.push_back({names[i], sqlite_column_type(d), true});
    }
    return platform::arrow::make_schema(std::move(fields));
}

platform::arrow::SchemaRef sqlite_statement_schema(sqlite3_stmt* stmt) {
    int n = sqlite3_column_count(stmt);
    std::vector<std::string> names;
    std::vector<std::optional<std::string>> declared;
    for (int i = 0; i < n; ++i) {
        const char* name = sqlite3_column_name(stmt, i);
        names.push_back(utf8_lossy(name ? name : ""));
        // A declared type that is not UTF-8 (a hand-made file) reads with
        // replacement characters; the rule looks only at ASCII letters.
        const char* decl = sqlite3_column_decltype(stmt, i);
        declared.push_back(decl ? std::optional<std::string>(utf8_lossy(decl)) : std::nullopt);
    }
    // An expression such as count(*) has no declared type, so its column is Utf8 and the integer 3
    // arrives as the text "3".
    return sqlite_arrow_schema(names, declared);
}

std::string sqlite_real_text(double v) {
    if (std::isnan(v)) return "nan";
    if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
    // Fixed notation without a precision is the shortest round-trip form.
    char buf[400];
    // Fixed notation can be long: 1e300 takes 301 characters and 5e-324 takes 326, so both fit the
    // buffer. A whole number gets no point: 2.0 reads "2".
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    if (ec != std::errc()) return fmt::format("{}", v);
    return std::string(buf, end);
}

SqliteValue SqliteValue::of(sqlite3_stmt* stmt, int i) {
    SqliteValue v;
    // Read before the value, since a conversion would leave the type undefined. In the text and
    // blob cases the pointer is fetched before the byte count, as SQLite advises; an empty blob
    // gives a null pointer, which becomes an empty view.
    v.storage = sqlite3_column_type(stmt, i);
    switch (v.storage) {
        case SQLITE_INTEGER: v.integer = sqlite3_column_int64(stmt, i); break;
        case SQLITE_FLOAT: v.real = sqlite3_column_double(stmt, i); break;
        case SQLITE_TEXT: {
            const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
            v.bytes = std::string_view(p ? p : "", size_t(sqlite3_column_bytes(stmt, i)));
            break;
        }
        case SQLITE_BLOB: {
            const auto* p = static_cast<const char*>(sqlite3_column_blob(stmt, i));
            v.bytes = std::string_view(p ? p : "", size_t(sqlite3_column_bytes(stmt, i)));
            break;
        }
        default: v.storage = SQLITE_NULL; break;
    }
    return v;
}

// fresh() reads schema_, so the class must declare schema_ before builders_: members are
// initialized in order of declaration.
SqliteBatchBuilder::SqliteBatchBuilder(platform::arrow::SchemaRef schema)
    : schema_(std::move(schema)), builders_(fresh()), nulled_(schema_->size(), 0) {}

std::vector<ArrayBuilder> SqliteBatchBuilder::fresh() const {
    std::vector<ArrayBuilder> out;
    out.reserve(schema_->size());
    for (const auto& f : schema_->fields) out.emplace_back(f.type, 1024, 1024);
    return out;
}

// A stored NULL is appended without being counted; nulled_ counts only values that had no form in
// their column. After an error the columns differ in length, so the caller must not call finish().
WResult<void> SqliteBatchBuilder::append(size_t i, const SqliteValue& value, int64_t row) {
    ArrayBuilder& b = builders_[i];
    auto no_form = [&] {
        b.append_null();
        ++nulled_[i];
    };
    if (value.storage == SQLITE_NULL) {
        b.append_null();
        return {};
    }
    switch (b.type()) {
        case Type::Int64:
            switch (value.storage) {
                case SQLITE_INTEGER: b.append_int64(value.integer); break;
                case SQLITE_FLOAT: {
                    // -2^63 <= v < 2^63 with no fraction converts exactly.
                    double v = value.real;
                    // Tested before the cast, which is undefined for a value out of range. 3.0
                    // becomes 3, while 3.5 fails the query instead of becoming a null; an infinity
                    // equals its own trunc() and is caught by the range.
                    if (std::isnan(v) || v != std::trunc(v) || v < -9223372036854775808.0 ||
                        v >= 9223372036854775808.0)
                        return WarehouseError::sql(
                            fmt::format("sqlite: column '{}' holds {} in row {}, which an INTEGER column cannot "
                                        "carry; cast it in the query",
                                        schema_->field(i).name, sqlite_real_text(v), row));
                    b.append_int64(int64_t(v));
                    break;
                }
                case SQLITE_TEXT: {
                    int64_t v;
                    if (parse_int64_text(value.bytes, v)) b.append_int64(v);
                    else no_form();
                    break;
                }
                default: no_form(); break;
            }
            break;
        case Type::Float64:
            switch (value.storage) {
                case SQLITE_INTEGER: b.append_float64(double(value.integer)); break;
                case SQLITE_FLOAT: b.append_float64(value.real); break;
                case SQLITE_TEXT: {
                    double v;
                    if (parse_float64_text(value.bytes, v)) b.append_float64(v);
                    else no_form();
                    break;
                }
                default: no_form(); break;
            }
            break;
        case Type::Binary:
            // Only a blob fits here; text and numbers become counted nulls.
            if (value.storage == SQLITE_BLOB) b.append_bytes(value.bytes);
            else no_form();
            break;
        default:  // Utf8
            switch (value.storage) {
                case SQLITE_INTEGER: {
                    char buf[24];
                    // Cannot fail: the longest value, -9223372036854775808, takes 20 characters.
                    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value.integer);
                    (void)ec;
                    b.append_bytes(std::string_view(buf, size_t(end - buf)));
                    break;
                }
                case SQLITE_FLOAT: b.append_bytes(sqlite_real_text(value.real)); break;
                case SQLITE_TEXT:
                    // Valid text is appended straight from SQLite's memory; only invalid text pays
                    // for a repaired copy.
                    if (is_valid_utf8(value.bytes)) b.append_bytes(value.bytes);
                    else b.append_bytes(utf8_lossy(value.bytes));
                    break;
                default: no_form(); break;
            }
            break;
    }
    return {};
}

WResult<platform::arrow::RecordBatch> SqliteBatchBuilder::finish() {
    // Without columns there is nothing to take a row count from, so this is refused before the
    // builders are finished.
    if (schema_->size() == 0)
        return WarehouseError::internal(
            "assemble record batch: Invalid argument error: must either specify a row count or at least one column");
    return finish_builders(schema_, std::span<ArrayBuilder>(builders_));
}

}  // namespace warehouse::sqlite
