#include "warehouse/backends/bigquery/bigquery_values.h"

#include "platform/core/log.h"
#include "warehouse/core/debug_text.h"
#include "warehouse/core/time_text.h"

namespace warehouse::bigquery {

using platform::arrow::Type;
using platform::bigquery::TableField;

namespace {

// The preview of a string cell stops after this many characters.
constexpr size_t kPreviewChars = 120;

Type arrow_type(const TableField& f) {
    // A repeated field's type names its elements; its cells are lists, kept
    // as their JSON text like a record's, never parsed as one number.
    if (f.mode == "REPEATED") return Type::Utf8;
    if (f.type == "INTEGER" || f.type == "INT64") return Type::Int64;
    if (f.type == "FLOAT" || f.type == "FLOAT64") return Type::Float64;
    if (f.type == "BOOLEAN" || f.type == "BOOL") return Type::Boolean;
    return Type::Utf8;
}

using Cell = platform::bigquery::Cell;

const Cell* cell_at(const platform::bigquery::Row& row, size_t i) {
    return i < row.cells.size() && row.cells[i].kind != Cell::Kind::Missing ? &row.cells[i] : nullptr;
}

// The first `n` characters (Unicode scalar values) of UTF-8 text.
std::string_view first_chars(std::string_view text, size_t n) {
    size_t at = 0, seen = 0;
    while (at < text.size()) {
        if ((uint8_t(text[at]) & 0xC0) != 0x80) {
            if (seen == n) break;
            ++seen;
        }
        ++at;
    }
    return text.substr(0, at);
}

void log_first_row(const RowBatchBuilder& builder, const platform::bigquery::Row& row) {
    const auto& schema = *builder.schema();
    VX_LOG_INFO(kLogTarget, "[bigquery] first-row cell count: {}; schema field count: {}", row.cells.size(),
                schema.size());
    for (size_t i = 0; i < schema.size(); ++i) {
        const Cell* v = cell_at(row, i);
        std::string preview;
        if (!v) preview = "<null>";
        else if (v->kind == Cell::Kind::Text)
            preview = fmt::format("String len={} preview={}", v->text.size(),
                                  debug_quote(first_chars(v->text, kPreviewChars)));
        else if (v->kind == Cell::Kind::Null) preview = "null";
        else preview = v->text;
        VX_LOG_INFO(kLogTarget, "[bigquery] first-row col {} {} ({}) → {}", i, debug_quote(schema.field(i).name),
                    platform::arrow::type_name(schema.field(i).type), preview);
    }
}

}  // namespace

platform::arrow::SchemaRef bigquery_schema_from_fields(std::span<const TableField> fields) {
    std::vector<platform::arrow::Field> out;
    out.reserve(fields.size());
    for (const auto& f : fields) out.push_back({f.name, arrow_type(f), true});
    return platform::arrow::make_schema(std::move(out));
}

std::vector<CellForm> bigquery_cell_forms(std::span<const TableField> fields) {
    std::vector<CellForm> out;
    out.reserve(fields.size());
    for (const auto& f : fields)
        out.push_back(f.type == "TIMESTAMP" && f.mode != "REPEATED" ? CellForm::Timestamp : CellForm::AsSent);
    return out;
}

namespace {

// A timestamp's text at `p`, to the nearest microsecond (the service's
// precision) and at most kDatetimeUtcChars of it: past it, or null outside
// the calendar range.
char* put_timestamp(char* p, const EpochTime& t) {
    int64_t micros = t.nanos / 1000 + (t.nanos % 1000 >= 500 ? 1 : 0);
    int64_t seconds = t.seconds;
    if (micros == 1'000'000) {
        micros = 0;
        ++seconds;
    }
    return put_datetime_utc(p, seconds, micros * 1000);
}

}  // namespace

bool bigquery_timestamp_text_into(std::string_view text, std::string& out) {
    out.clear();
    auto t = parse_decimal_seconds(text);
    char buf[kDatetimeUtcChars];
    const char* end = t ? put_timestamp(buf, *t) : nullptr;
    if (!end) return false;
    out.assign(buf, size_t(end - buf));
    return true;
}

std::optional<std::string> bigquery_timestamp_text(std::string_view text) {
    std::string out;
    if (!bigquery_timestamp_text_into(text, out)) return std::nullopt;
    return out;
}

namespace {

// One cell into its column: null when missing or null, a timestamp's
// readable text where it reads as one, the text as given otherwise.
void bigquery_values_append_cell(ColumnBuilder& column, platform::bigquery::Cell::Kind kind, std::string_view text,
                                 CellForm form) {
    if (kind == Cell::Kind::Missing || kind == Cell::Kind::Null) {
        column.append(std::nullopt);
        return;
    }
    if (kind == Cell::Kind::Text && form == CellForm::Timestamp) {
        // Written straight into its text column where it reads.
        const auto t = parse_decimal_seconds(text);
        if (t && column.append_text_written(kDatetimeUtcChars, [&](char* p) { return put_timestamp(p, *t); })) return;
    }
    column.append(text);
}

}  // namespace

void bigquery_note_first_row(RowBatchBuilder& builder, const platform::bigquery::Row& row) {
    if (!builder.first_row_logged && platform::log::enabled(platform::log::Level::Info)) log_first_row(builder, row);
    builder.first_row_logged = true;
}

void append_json_row(RowBatchBuilder& builder, const platform::bigquery::Row& row, std::span<const CellForm> forms) {
    if (!builder.first_row_logged && platform::log::enabled(platform::log::Level::Info)) log_first_row(builder, row);
    for (size_t i = 0; i < builder.column_count(); ++i) {
        const Cell* v = cell_at(row, i);
        bigquery_values_append_cell(builder.column(i), v ? v->kind : Cell::Kind::Missing,
                                    v ? std::string_view(v->text) : std::string_view(),
                                    i < forms.size() ? forms[i] : CellForm::AsSent);
    }
    builder.first_row_logged = true;
}

void append_json_cells(RowBatchBuilder& builder, std::span<const platform::bigquery::CellView> cells,
                       std::span<const CellForm> forms) {
    for (size_t i = 0; i < builder.column_count(); ++i) {
        const platform::bigquery::CellView v = i < cells.size() ? cells[i] : platform::bigquery::CellView{};
        bigquery_values_append_cell(builder.column(i), v.kind, v.text, i < forms.size() ? forms[i] : CellForm::AsSent);
    }
}

}  // namespace warehouse::bigquery
