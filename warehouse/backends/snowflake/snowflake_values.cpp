#include "warehouse/backends/snowflake/snowflake_values.h"

#include "warehouse/core/row_batch.h"
#include "warehouse/core/time_text.h"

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

Type arrow_type(const ColumnMeta& c) {
    std::string t = ascii_upper(c.type);
    if (t == "REAL") return Type::Float64;
    if (t == "BOOLEAN") return Type::Boolean;
    if (t == "FIXED") return c.scale && *c.scale > 0 ? Type::Float64 : Type::Int64;
    return Type::Utf8;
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
