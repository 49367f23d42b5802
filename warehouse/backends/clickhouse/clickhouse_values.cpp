#include "warehouse/backends/clickhouse/clickhouse_values.h"

#include "warehouse/core/backend.h"
#include "warehouse/core/row_batch.h"
#include "warehouse/core/utf8.h"

#include <fmt/format.h>

#include <charconv>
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

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The length of the JSON number at the start of `s`, 0 when there is none;
// `fraction` tells a fraction or exponent.
size_t json_number(std::string_view s, bool& fraction) {
    size_t i = 0;
    fraction = false;
    auto digits = [&] {
        size_t from = i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
        return i - from;
    };
    if (i < s.size() && s[i] == '-') ++i;
    if (i < s.size() && s[i] == '0') ++i;
    else if (digits() == 0) return 0;
    if (i < s.size() && s[i] == '.') {
        ++i;
        fraction = true;
        if (digits() == 0) return 0;
    }
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        fraction = true;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        if (digits() == 0) return 0;
    }
    return i;
}

}  // namespace

std::optional<WResult<void>> ClickHouseRows::append_flat(std::string_view line) {
    const size_t n = names_.size();
    slots_.assign(builders_.size(), Slot{});
    size_t i = 0, next_field = 0;
    auto skip = [&] {
        while (i < line.size() && is_space(line[i])) ++i;
    };
    // A string without escapes, valid UTF-8; false when the row needs the
    // full reader.
    auto string = [&](std::string_view& out) {
        if (i >= line.size() || line[i] != '"') return false;
        size_t end = line.find_first_of("\"\\", i + 1);
        if (end == std::string_view::npos || line[end] != '"') return false;
        out = line.substr(i + 1, end - i - 1);
        for (char c : out)
            if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x80) {
                if (!is_valid_utf8(out)) return false;
                break;
            }
        i = end + 1;
        return true;
    };
    skip();
    if (i >= line.size() || line[i] != '{') return std::nullopt;
    ++i;
    skip();
    if (i < line.size() && line[i] == '}') {
        ++i;
    } else {
        for (;;) {
            skip();
            std::string_view key;
            if (!string(key)) return std::nullopt;
            skip();
            if (i >= line.size() || line[i] != ':') return std::nullopt;
            ++i;
            skip();
            if (i >= line.size()) return std::nullopt;
            // The field of this key: usually the next one in order.
            size_t f = n;
            if (next_field < n && names_[next_field] == key) f = next_field;
            else
                for (size_t k = 0; k < n; ++k)
                    if (names_[k] == key) f = k;
            Slot slot;
            char c = line[i];
            if (c == '"') {
                if (!string(slot.text)) return std::nullopt;
                slot.kind = Slot::Text;
            } else if (line.substr(i, 4) == "null") {
                slot.kind = Slot::Null;
                i += 4;
            } else if (line.substr(i, 4) == "true") {
                slot.kind = Slot::True;
                i += 4;
            } else if (line.substr(i, 5) == "false") {
                slot.kind = Slot::False;
                i += 5;
            } else if (c == '-' || (c >= '0' && c <= '9')) {
                bool fraction = false;
                size_t len = json_number(line.substr(i), fraction);
                if (len == 0) return std::nullopt;
                slot.text = line.substr(i, len);
                i += len;
                if (slot.text == "-0") return std::nullopt;
                if (!fraction) {
                    auto [end, ec] = std::from_chars(slot.text.data(), slot.text.data() + len, slot.integer);
                    if (ec == std::errc()) slot.kind = Slot::Int;
                    else if (slot.text[0] != '-') slot.kind = Slot::Big;  // let the full reader class it
                    else return std::nullopt;
                    if (slot.kind == Slot::Big) return std::nullopt;
                } else {
                    auto [end, ec] = std::from_chars(slot.text.data(), slot.text.data() + len, slot.real);
                    if (ec != std::errc()) return std::nullopt;
                    slot.kind = Slot::Float;
                }
            } else {
                return std::nullopt;  // an array or object
            }
            if (f < n) {
                slots_[f] = slot;
                next_field = f + 1;
            }
            skip();
            if (i < line.size() && line[i] == ',') {
                ++i;
                continue;
            }
            if (i < line.size() && line[i] == '}') {
                ++i;
                break;
            }
            return std::nullopt;
        }
    }
    skip();
    if (i != line.size()) return std::nullopt;
    // A fraction in a text column keeps the full reader's number text.
    for (size_t f = 0; f < n; ++f)
        if (slots_[f].kind == Slot::Float && builders_[f].type() == Type::Utf8) return std::nullopt;
    for (size_t f = 0; f < n; ++f) {
        ArrayBuilder& b = builders_[f];
        const Slot& v = slots_[f];
        if (v.kind == Slot::Missing || v.kind == Slot::Null) {
            b.append_null();
            continue;
        }
        switch (b.type()) {
            case Type::Int64:
                if (v.kind != Slot::Int) goto changed;
                b.append_int64(v.integer);
                break;
            case Type::Float64:
                if (v.kind == Slot::Int) b.append_float64(double(v.integer));
                else if (v.kind == Slot::Float) b.append_float64(v.real);
                else goto changed;
                break;
            default:
                b.append_bytes(v.kind == Slot::True ? "true" : v.kind == Slot::False ? "false" : v.text);
                break;
        }
        continue;
    changed:
        return WResult<void>(WarehouseError::sql(fmt::format(
            "clickhouse: column '{}' changed type after row {}; cast it in the query", schema_->field(f).name, typed_rows_)));
    }
    ++rows_in_batch_;
    return WResult<void>();
}

WResult<std::optional<platform::arrow::RecordBatch>> ClickHouseRows::add_line(std::string_view line) {
    if (schema_) {
        if (auto flat = append_flat(line)) {
            if (!*flat) return flat->error();
            if (rows_in_batch_ < kBatchRows) return std::optional<platform::arrow::RecordBatch>();
            auto batch = finish_batch();
            if (!batch) return batch.error();
            return std::optional<platform::arrow::RecordBatch>(std::move(*batch));
        }
    }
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
