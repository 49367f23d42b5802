#include "warehouse/backends/postgres/postgres_values.h"

#include "warehouse/core/row_batch.h"
#include "warehouse/core/time_text.h"
#include "warehouse/core/utf8.h"

#include <fmt/format.h>

#include <cstring>

namespace warehouse::postgres {

using platform::arrow::ArrayBuilder;
using platform::arrow::Field;
using platform::arrow::Type;

namespace {

// Built-in type OIDs (fixed by the server's catalogue).
enum : Oid {
    kBool = 16, kBytea = 17, kName = 19, kInt8 = 20, kInt2 = 21, kInt4 = 23, kText = 25, kOid = 26,
    kJson = 114, kFloat4 = 700, kFloat8 = 701, kUnknown = 705, kBpchar = 1042, kVarchar = 1043,
    kDate = 1082, kTime = 1083, kTimestamp = 1114, kTimestamptz = 1184, kNumeric = 1700, kUuid = 2950,
    kJsonb = 3802,
};

struct Builtin {
    Oid oid;
    const char* name;
};

constexpr Builtin kBuiltins[] = {
    {16, "bool"}, {17, "bytea"}, {18, "char"}, {19, "name"}, {20, "int8"}, {21, "int2"}, {22, "int2vector"},
    {23, "int4"}, {24, "regproc"}, {25, "text"}, {26, "oid"}, {27, "tid"}, {28, "xid"}, {29, "cid"},
    {30, "oidvector"}, {114, "json"}, {142, "xml"}, {194, "pg_node_tree"}, {199, "_json"}, {600, "point"},
    {601, "lseg"}, {602, "path"}, {603, "box"}, {604, "polygon"}, {628, "line"}, {650, "cidr"}, {700, "float4"},
    {701, "float8"}, {705, "unknown"}, {718, "circle"}, {774, "macaddr8"}, {790, "money"}, {829, "macaddr"},
    {869, "inet"}, {1000, "_bool"}, {1001, "_bytea"}, {1002, "_char"}, {1003, "_name"}, {1005, "_int2"},
    {1007, "_int4"}, {1009, "_text"}, {1014, "_bpchar"}, {1015, "_varchar"}, {1016, "_int8"}, {1021, "_float4"},
    {1022, "_float8"}, {1028, "_oid"}, {1033, "aclitem"}, {1042, "bpchar"}, {1043, "varchar"}, {1082, "date"},
    {1083, "time"}, {1114, "timestamp"}, {1115, "_timestamp"}, {1182, "_date"}, {1183, "_time"},
    {1184, "timestamptz"}, {1185, "_timestamptz"}, {1186, "interval"}, {1187, "_interval"}, {1231, "_numeric"},
    {1266, "timetz"}, {1560, "bit"}, {1562, "varbit"}, {1700, "numeric"}, {1790, "refcursor"},
    {2202, "regprocedure"}, {2203, "regoper"}, {2204, "regoperator"}, {2205, "regclass"}, {2206, "regtype"},
    {2249, "record"}, {2275, "cstring"}, {2278, "void"}, {2950, "uuid"}, {2951, "_uuid"}, {3220, "pg_lsn"},
    {3614, "tsvector"}, {3615, "tsquery"}, {3802, "jsonb"}, {3807, "_jsonb"}, {3904, "int4range"},
    {3906, "numrange"}, {3908, "tsrange"}, {3910, "tstzrange"}, {3912, "daterange"}, {3926, "int8range"},
    {4089, "regnamespace"}, {4096, "regrole"},
};

Type arrow_type(Oid oid) {
    switch (oid) {
        case kBool: return Type::Boolean;
        case kInt2: return Type::Int16;
        case kInt4: return Type::Int32;
        case kInt8: return Type::Int64;
        case kFloat4: return Type::Float32;
        case kFloat8: return Type::Float64;
        default: return Type::Utf8;
    }
}

template <class T>
T be(const char* p) {
    T v = 0;
    for (size_t i = 0; i < sizeof(T); ++i) v = T((uint64_t(v) << 8) | uint8_t(p[i]));
    return v;
}

constexpr int64_t kUnixDaysAt2000 = 10957;
constexpr int64_t kMicrosPerDay = 86'400'000'000;

bool append_timestamp(std::string& out, int64_t micros) {
    if (micros == INT64_MAX || micros == INT64_MIN) return false;  // infinity, -infinity
    int64_t days = floor_div(micros, kMicrosPerDay);
    if (!append_date(out, days + kUnixDaysAt2000)) return false;
    out += 'T';
    append_clock(out, (micros - days * kMicrosPerDay) * 1000);
    return true;
}

bool append_numeric(std::string& out, std::string_view v);

std::string uuid_text(const char* p) {
    static const char* hex = "0123456789abcdef";
    std::string out;
    out.reserve(36);
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
        out += hex[uint8_t(p[i]) >> 4];
        out += hex[uint8_t(p[i]) & 15];
    }
    return out;
}

bool is_text_like(const PgColumn& c) {
    switch (c.type) {
        case kText: case kVarchar: case kBpchar: case kName: case kUnknown: return true;
        default: break;
    }
    return c.is_enum || c.type_name == "citext";
}

bool is_versioned_text(const PgColumn& c) {
    return c.type_name == "ltree" || c.type_name == "lquery" || c.type_name == "ltxtquery";
}

void append_text_if_utf8(ArrayBuilder& b, std::string_view v) {
    if (is_valid_utf8(v)) b.append_bytes(v);
    else b.append_null();
}

void append_text_value(ArrayBuilder& b, const PgColumn& col, std::string_view v, std::string& scratch) {
    bool ok = true;
    switch (col.type) {
        case kBytea:
            scratch.clear();
            fmt::format_to(std::back_inserter(scratch), "#BYTES({})", v.size());
            b.append_bytes(scratch);
            return;
        case kDate: {
            if (v.size() != 4) break;
            int32_t days = be<int32_t>(v.data());
            if (days == INT32_MAX || days == INT32_MIN) break;  // infinity, -infinity
            scratch.clear();
            if (!append_date(scratch, int64_t(days) + kUnixDaysAt2000)) break;
            b.append_bytes(scratch);
            return;
        }
        case kTimestamp:
        case kTimestamptz: {
            if (v.size() != 8) break;
            scratch.clear();
            if (!append_timestamp(scratch, be<int64_t>(v.data()))) break;
            if (col.type == kTimestamptz) scratch += "+00:00";
            b.append_bytes(scratch);
            return;
        }
        case kTime: {
            if (v.size() != 8) break;
            scratch = pg_time_text(be<int64_t>(v.data()), &ok);
            if (!ok) break;
            b.append_bytes(scratch);
            return;
        }
        case kNumeric: {
            scratch.clear();
            if (!append_numeric(scratch, v)) break;
            b.append_bytes(scratch);
            return;
        }
        case kOid: {
            if (v.size() != 4) break;
            scratch.clear();
            fmt::format_to(std::back_inserter(scratch), "{}", be<uint32_t>(v.data()));
            b.append_bytes(scratch);
            return;
        }
        case kUuid:
            if (v.size() != 16) break;
            scratch = uuid_text(v.data());
            b.append_bytes(scratch);
            return;
        case kJson:
            append_text_if_utf8(b, v);
            return;
        case kJsonb:
            if (v.empty() || v[0] != 1) break;
            append_text_if_utf8(b, v.substr(1));
            return;
        default:
            if (is_text_like(col)) {
                append_text_if_utf8(b, v);
                return;
            }
            if (is_versioned_text(col)) {
                if (v.empty() || v[0] != 1) break;
                append_text_if_utf8(b, v.substr(1));
                return;
            }
            break;
    }
    b.append_null();
}

}  // namespace

std::string_view builtin_type_name(Oid oid) {
    for (const auto& b : kBuiltins)
        if (b.oid == oid) return b.name;
    return {};
}

std::string pg_date_text(int32_t days_since_2000, bool* ok) {
    std::string out;
    *ok = append_date(out, int64_t(days_since_2000) + kUnixDaysAt2000);
    return *ok ? out : std::string();
}

std::string pg_timestamp_text(int64_t micros, bool* ok) {
    std::string out;
    *ok = append_timestamp(out, micros);
    return *ok ? out : std::string();
}

std::string pg_time_text(int64_t micros, bool* ok) {
    // The server's range is 00:00:00 to 24:00:00 inclusive.
    *ok = micros >= 0 && micros <= kMicrosPerDay;
    std::string out;
    if (*ok) append_clock(out, micros * 1000);
    return out;
}

namespace {

bool append_numeric(std::string& out, std::string_view v) {
    if (v.size() < 8) return false;
    int16_t ndigits = be<int16_t>(v.data());
    int16_t weight = be<int16_t>(v.data() + 2);
    uint16_t sign = be<uint16_t>(v.data() + 4);
    int16_t dscale = be<int16_t>(v.data() + 6);
    if (ndigits < 0 || dscale < 0 || v.size() != 8 + 2 * size_t(ndigits)) return false;
    switch (sign) {
        case 0xC000: out += "NaN"; return true;
        case 0xD000: out += "Infinity"; return true;
        case 0xF000: out += "-Infinity"; return true;
        case 0x0000:
        case 0x4000: break;
        default: return false;
    }
    auto digit = [&](int d) -> int {
        if (d < 0 || d >= ndigits) return 0;
        return be<int16_t>(v.data() + 8 + 2 * d);
    };
    for (int d = 0; d < ndigits; ++d)
        if (digit(d) < 0 || digit(d) > 9999) return false;
    // Base-10000 digits: `weight` is the position of the first one before
    // the point; `dscale` the decimal digits shown after it.
    if (sign == 0x4000) out += '-';
    int d = 0;
    if (weight < 0) {
        d = weight + 1;
        out += '0';
    } else {
        for (; d <= weight; ++d) {
            int g = digit(d);
            if (d == 0) {
                int width = g >= 1000 ? 4 : g >= 100 ? 3 : g >= 10 ? 2 : 1;
                append_digits(out, uint64_t(g), width);
            } else {
                append_digits(out, uint64_t(g), 4);
            }
        }
    }
    if (dscale > 0) {
        out += '.';
        size_t end = out.size() + size_t(dscale);
        for (int i = 0; i < dscale; ++d, i += 4) append_digits(out, uint64_t(digit(d)), 4);
        out.resize(end);
    }
    return true;
}

}  // namespace

std::string pg_numeric_text(std::string_view v, bool* ok) {
    std::string out;
    *ok = append_numeric(out, v);
    return *ok ? out : std::string();
}

platform::arrow::SchemaRef postgres_arrow_schema(std::span<const PgColumn> columns) {
    std::vector<Field> fields;
    fields.reserve(columns.size());
    for (const auto& c : columns) fields.push_back(Field{c.name, arrow_type(c.type), true});
    return platform::arrow::make_schema(std::move(fields));
}

PgBatchBuilder::PgBatchBuilder(platform::arrow::SchemaRef schema) : schema_(std::move(schema)) {
    builders_.reserve(schema_->size());
    for (const auto& f : schema_->fields) builders_.emplace_back(f.type, 1024, 1024);
}

void postgres_rows_to_arrow(PgBatchBuilder& bb, std::span<const PgCell> row, std::span<const PgColumn> columns) {
    for (size_t i = 0; i < bb.builders_.size(); ++i) {
        ArrayBuilder& b = bb.builders_[i];
        const PgCell& cell = i < row.size() ? row[i] : PgCell{};
        if (cell.len < 0) {
            b.append_null();
            continue;
        }
        std::string_view v(cell.data, size_t(cell.len));
        switch (b.type()) {
            case Type::Boolean:
                if (v.size() == 1) b.append_bool(v[0] != 0);
                else b.append_null();
                break;
            case Type::Int16:
                if (v.size() == 2) b.append_int16(be<int16_t>(v.data()));
                else b.append_null();
                break;
            case Type::Int32:
                if (v.size() == 4) b.append_int32(be<int32_t>(v.data()));
                else b.append_null();
                break;
            case Type::Int64:
                if (v.size() == 8) b.append_int64(be<int64_t>(v.data()));
                else b.append_null();
                break;
            case Type::Float32:
                if (v.size() == 4) {
                    uint32_t bits = be<uint32_t>(v.data());
                    float f;
                    std::memcpy(&f, &bits, 4);
                    b.append_float32(f);
                } else {
                    b.append_null();
                }
                break;
            case Type::Float64:
                if (v.size() == 8) {
                    uint64_t bits = be<uint64_t>(v.data());
                    double f;
                    std::memcpy(&f, &bits, 8);
                    b.append_float64(f);
                } else {
                    b.append_null();
                }
                break;
            default:
                append_text_value(b, columns[i], v, bb.scratch_);
                break;
        }
    }
    bb.has_rows_ = true;
}

WResult<platform::arrow::RecordBatch> PgBatchBuilder::finish() {
    return finish_builders(schema_, std::span<platform::arrow::ArrayBuilder>(builders_));
}

WResult<platform::arrow::RecordBatch> rows_affected_batch(int64_t rows) {
    static const auto schema = platform::arrow::make_schema({{"rows_affected", Type::Int64, false}});
    ArrayBuilder b(Type::Int64, 1);
    b.append_int64(rows);
    return record_batch_or_internal(platform::arrow::RecordBatch::make(schema, {b.finish()}));
}

}  // namespace warehouse::postgres
