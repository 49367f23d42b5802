#include "warehouse/backends/snowflake/snowflake_values.h"

#include "warehouse/core/row_batch.h"
#include "warehouse/core/time_text.h"

#include <charconv>
#include <cmath>

namespace warehouse::snowflake {

using platform::arrow::Type;
using snowflake_rest::ColumnMeta;

namespace {

std::string ascii_upper(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return out;
}

bool scaled(const ColumnMeta& c) { return c.scale && *c.scale > 0; }

Type arrow_type(const ColumnMeta& c) {
    std::string t = ascii_upper(c.type);
    if (t == "REAL") return Type::Float64;
    if (t == "BOOLEAN") return Type::Boolean;
    if (t == "FIXED") return scaled(c) ? Type::Float64 : Type::Int64;
    return Type::Utf8;
}

// The significant digits of a number's text, leading and trailing zeros
// left out, and the power of ten of the first of them. `digits` and
// `point` give the mantissa's digits (a point already removed) and how many
// of them stand before the point.
void significant_digits(std::string_view mantissa, int point, std::string& digits, int& power) {
    digits.clear();
    power = 0;
    for (size_t k = 0; k < mantissa.size(); ++k) {
        if (digits.empty() && mantissa[k] == '0') continue;
        if (digits.empty()) power = point - 1 - int(k);
        digits += mantissa[k];
    }
    while (!digits.empty() && digits.back() == '0') digits.pop_back();
}

// A decimal "[+-]digits[.digits]" read the same as the double it parses to:
// the double's shortest text has the same significant digits at the same
// power of ten. Any other text is left to the parse.
bool decimal_held_by_double(std::string_view text) {
    std::string_view body = text;
    if (!body.empty() && (body[0] == '-' || body[0] == '+')) body.remove_prefix(1);
    const size_t dot = body.find('.');
    std::string mantissa(body.substr(0, dot));
    const int point = int(mantissa.size());
    if (dot != std::string_view::npos) mantissa += body.substr(dot + 1);
    for (char c : mantissa)
        if (c < '0' || c > '9') return true;
    double value;
    if (!parse_float64_text(text, value)) return true;
    if (!std::isfinite(value)) return false;
    std::string want, got;
    int want_power, got_power;
    significant_digits(mantissa, point, want, want_power);
    // The shortest text that reads back as the double, "d.ddde±x".
    char buf[32];
    const auto written = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific);
    const std::string_view shortest(buf, size_t(written.ptr - buf));
    const size_t e = shortest.find('e');
    std::string shown(shortest.substr(0, std::min<size_t>(1, e)));
    if (e > 2) shown += shortest.substr(2, e - 2);
    significant_digits(shown, 1, got, got_power);
    int exponent = 0;
    std::from_chars(shortest.data() + e + (shortest[e + 1] == '+' ? 2 : 1), shortest.data() + shortest.size(), exponent);
    got_power += exponent;
    return want == got && (want.empty() || want_power == got_power);
}

// A TIMESTAMP_NTZ or TIMESTAMP_LTZ moment's text at `p`, at most
// kDatetimeUtcChars of it: past it, or null outside the calendar range.
char* put_timestamp(char* p, const EpochTime& e, CellForm form) {
    return form == CellForm::TimestampLtz ? put_datetime_utc(p, e.seconds, e.nanos)
                                          : put_datetime(p, e.seconds, e.nanos);
}

}  // namespace

platform::arrow::SchemaRef snowflake_schema_from_columns(std::span<const ColumnMeta> columns) {
    std::vector<platform::arrow::Field> fields;
    fields.reserve(columns.size());
    for (const auto& c : columns) fields.push_back({c.name, arrow_type(c), true});
    return platform::arrow::make_schema(std::move(fields));
}

std::vector<CellForm> snowflake_cell_forms(std::span<const ColumnMeta> columns) {
    std::vector<CellForm> out;
    out.reserve(columns.size());
    for (const auto& c : columns) {
        std::string t = ascii_upper(c.type);
        CellForm f = CellForm::AsSent;
        if (t == "DATE") f = CellForm::Date;
        else if (t == "TIME") f = CellForm::Time;
        else if (t == "TIMESTAMP_NTZ") f = CellForm::TimestampNtz;
        else if (t == "TIMESTAMP_LTZ") f = CellForm::TimestampLtz;
        else if (t == "TIMESTAMP_TZ") f = CellForm::TimestampTz;
        out.push_back(f);
    }
    return out;
}

std::vector<FixedColumn> snowflake_fixed_columns(std::span<const ColumnMeta> columns) {
    std::vector<FixedColumn> out;
    for (size_t i = 0; i < columns.size(); ++i)
        if (ascii_upper(columns[i].type) == "FIXED")
            out.push_back({i, scaled(columns[i]) ? FixedKind::Decimal : FixedKind::Integer});
    return out;
}

bool snowflake_fixed_cell_held(std::string_view cell, FixedKind kind) {
    // Fifteen characters carry at most fifteen digits: a 64-bit integer
    // holds them all, and so does a double (DBL_DIG).
    if (cell.size() <= 15) return true;
    if (kind == FixedKind::Integer) {
        int64_t v;
        return parse_int64_text(cell, v);
    }
    return decimal_held_by_double(cell);
}

bool snowflake_cell_text_into(std::string_view cell, CellForm form, std::string& out) {
    out.clear();
    switch (form) {
        case CellForm::AsSent: out.assign(cell); return true;
        case CellForm::Date: {
            int64_t days;
            return parse_int64_text(cell, days) && append_date(out, days);
        }
        case CellForm::Time: {
            auto e = parse_decimal_seconds(cell);
            if (!e || e->seconds < 0 || e->seconds >= kSecondsPerDay) return false;
            append_clock(out, e->seconds * kNanosPerSecond + e->nanos);
            return true;
        }
        case CellForm::TimestampNtz:
        case CellForm::TimestampLtz: {
            auto e = parse_decimal_seconds(cell);
            char buf[kDatetimeUtcChars];
            const char* end = e ? put_timestamp(buf, *e, form) : nullptr;
            if (!end) return false;
            out.assign(buf, size_t(end - buf));
            return true;
        }
        case CellForm::TimestampTz: {
            size_t blank = cell.find(' ');
            if (blank == std::string_view::npos) return false;
            auto e = parse_decimal_seconds(cell.substr(0, blank));
            int64_t encoded;
            if (!e || !parse_int64_text(cell.substr(blank + 1), encoded) || encoded < 0 || encoded > 2880)
                return false;
            int64_t minutes = encoded - 1440;
            if (!append_datetime(out, e->seconds + minutes * 60, e->nanos)) return false;
            append_utc_offset(out, minutes);
            return true;
        }
    }
    return false;
}

std::optional<std::string> snowflake_cell_text(std::string_view cell, CellForm form) {
    std::string out;
    if (!snowflake_cell_text_into(cell, form, out)) return std::nullopt;
    return out;
}

void snowflake_rewrite_row(snowflake_rest::Row& row, std::span<const CellForm> forms) {
    size_t n = std::min(row.size(), forms.size());
    for (size_t i = 0; i < n; ++i) {
        if (forms[i] == CellForm::AsSent || !row[i]) continue;
        if (auto text = snowflake_cell_text(*row[i], forms[i])) row[i] = std::move(*text);
    }
}

namespace {

// A present cell into its column, rewritten by its form where it reads as
// one. Cells go by view and a missing one apart: this runs once a cell.
void snowflake_values_append_cell(ColumnBuilder& column, std::string_view cell, CellForm form, std::string& scratch) {
    if (form == CellForm::TimestampNtz || form == CellForm::TimestampLtz) {
        // The commonest of the rewritten cells, written straight into its
        // text column; one that does not read goes in as sent.
        const auto e = parse_decimal_seconds(cell);
        if (!e || !column.append_text_written(kDatetimeUtcChars, [&](char* p) { return put_timestamp(p, *e, form); }))
            column.append_text(cell);
        return;
    }
    if (form != CellForm::AsSent && snowflake_cell_text_into(cell, form, scratch)) cell = std::string_view(scratch);
    column.append_text(cell);
}

// Each cell of a row into its column; a column past the row's end gets a
// null.
template <class Cells>
void snowflake_append_each(RowBatchBuilder& builder, const Cells& cells, std::span<const CellForm> forms,
                           std::string& scratch) {
    for (size_t i = 0; i < builder.column_count(); ++i) {
        ColumnBuilder& column = builder.column(i);
        if (i < cells.size() && cells[i])
            snowflake_values_append_cell(column, *cells[i], i < forms.size() ? forms[i] : CellForm::AsSent, scratch);
        else
            column.append_null();
    }
}

}  // namespace

void snowflake_append_row(RowBatchBuilder& builder, const snowflake_rest::Row& row, std::span<const CellForm> forms,
                          std::string& scratch) {
    snowflake_append_each(builder, row, forms, scratch);
}

void snowflake_append_cells(RowBatchBuilder& builder, std::span<const std::optional<std::string_view>> cells,
                            std::span<const CellForm> forms, std::string& scratch) {
    snowflake_append_each(builder, cells, forms, scratch);
}

}  // namespace warehouse::snowflake
