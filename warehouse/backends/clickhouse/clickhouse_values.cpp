#include "warehouse/backends/clickhouse/clickhouse_values.h"

#include "warehouse/core/backend.h"
#include "warehouse/core/row_batch.h"

#include <fmt/format.h>

#include <limits>
#include <span>

namespace warehouse::clickhouse {

using platform::arrow::ArrayBuilder;
using platform::arrow::Type;

namespace {

constexpr uint64_t kInt64Max = uint64_t(std::numeric_limits<int64_t>::max());

bool is_whole_in_range(const nlohmann::ordered_json& v) {
    return v.is_number_integer() && (!v.is_number_unsigned() || v.get<uint64_t>() <= kInt64Max);
}

}  // namespace

WResult<std::optional<platform::arrow::RecordBatch>> ClickHouseRows::add_line(std::string_view line) {
    Json row;
    try {
        row = Json::parse(line.begin(), line.end());
    } catch (const nlohmann::json::exception& e) {
        return WarehouseError::internal(std::string("bad ch json: ") + e.what());
    }
    if (!row.is_object()) return WarehouseError::internal("ch row is not an object");
    if (!seen_row_) {
        seen_row_ = true;
        for (const auto& [key, value] : row.items()) names_.push_back(key);
    }
    if (!schema_) {
        held_bytes_ += line.size();
        held_.push_back(std::move(row));
        if (held_.size() < size_t(kBatchRows) && held_bytes_ < kFirstBatchBytes) return std::optional<platform::arrow::RecordBatch>();
        fix_schema();
        std::vector<Json> held = std::move(held_);
        held_.clear();
        for (const auto& r : held)
            if (auto ok = append(r); !ok) return ok.error();
        if (rows_in_batch_ < kBatchRows) return std::optional<platform::arrow::RecordBatch>();
    } else {
        if (auto ok = append(row); !ok) return ok.error();
        if (rows_in_batch_ < kBatchRows) return std::optional<platform::arrow::RecordBatch>();
    }
    auto batch = finish_batch();
    if (!batch) return batch.error();
    return std::optional<platform::arrow::RecordBatch>(std::move(*batch));
}

WResult<std::optional<platform::arrow::RecordBatch>> ClickHouseRows::finish() {
    if (!seen_row_) {
        auto empty = empty_result_batch();
        if (!empty) return empty.error();
        return std::optional<platform::arrow::RecordBatch>(std::move(*empty));
    }
    if (!schema_) {
        fix_schema();
        std::vector<Json> held = std::move(held_);
        held_.clear();
        for (const auto& r : held)
            if (auto ok = append(r); !ok) return ok.error();
    }
    if (rows_in_batch_ == 0) return std::optional<platform::arrow::RecordBatch>();
    auto batch = finish_batch();
    if (!batch) return batch.error();
    return std::optional<platform::arrow::RecordBatch>(std::move(*batch));
}

void ClickHouseRows::fix_schema() {
    std::vector<platform::arrow::Field> fields;
    for (const auto& name : names_) {
        bool number = false, fraction = false, whole_in_range = true, other = false;
        for (const auto& r : held_) {
            auto it = r.find(name);
            if (it == r.end() || it->is_null()) continue;
            if (it->is_number()) {
                number = true;
                if (it->is_number_float()) fraction = true;
                else if (!is_whole_in_range(*it)) whole_in_range = false;
            } else {
                other = true;
            }
        }
        Type t = other || !number ? Type::Utf8 : fraction ? Type::Float64 : whole_in_range ? Type::Int64 : Type::Utf8;
        fields.push_back({name, t, true});
    }
    schema_ = platform::arrow::make_schema(std::move(fields));
    for (const auto& f : schema_->fields) builders_.emplace_back(f.type, 1024, 1024);
    typed_rows_ = int64_t(held_.size());
}

WResult<void> ClickHouseRows::append(const Json& row) {
    for (size_t i = 0; i < builders_.size(); ++i) {
        ArrayBuilder& b = builders_[i];
        auto it = row.find(schema_->field(i).name);
        if (it == row.end() || it->is_null()) {
            b.append_null();
            continue;
        }
        const Json& v = *it;
        switch (b.type()) {
            case Type::Int64:
                if (!is_whole_in_range(v)) goto changed;
                b.append_int64(v.is_number_unsigned() ? int64_t(v.get<uint64_t>()) : v.get<int64_t>());
                break;
            case Type::Float64:
                if (!v.is_number()) goto changed;
                b.append_float64(v.get<double>());
                break;
            default:
                if (v.is_string()) b.append_bytes(v.get_ref<const std::string&>());
                else b.append_bytes(v.dump());
                break;
        }
        continue;
    changed:
        return WarehouseError::sql(fmt::format("clickhouse: column '{}' changed type after row {}; cast it in the query",
                                               schema_->field(i).name, typed_rows_));
    }
    ++rows_in_batch_;
    return {};
}

WResult<platform::arrow::RecordBatch> ClickHouseRows::finish_batch() {
    rows_in_batch_ = 0;
    return finish_builders(schema_, std::span<ArrayBuilder>(builders_));
}

}  // namespace warehouse::clickhouse
