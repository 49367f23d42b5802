#include "warehouse/core/row_batch.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <iterator>

namespace warehouse {

using platform::arrow::Type;

ColumnKind column_kind(Type type) {
    switch (type) {
        case Type::Boolean: return ColumnKind::Boolean;
        case Type::Int64: return ColumnKind::Int64;
        case Type::Float64: return ColumnKind::Float64;
        default: return ColumnKind::Utf8;
    }
}

bool parse_int64_text(std::string_view text, int64_t& out) {
    // An optional sign, then one or more ASCII digits and nothing else,
    // within the range of int64.
    const bool negative = !text.empty() && text[0] == '-';
    size_t i = !text.empty() && (text[0] == '+' || negative) ? 1 : 0;
    if (i == text.size()) return false;
    uint64_t magnitude = 0;
    for (; i < text.size(); ++i) {
        const unsigned digit = unsigned(static_cast<unsigned char>(text[i])) - unsigned('0');
        if (digit > 9) return false;
        if (__builtin_mul_overflow(magnitude, 10u, &magnitude) || __builtin_add_overflow(magnitude, digit, &magnitude))
            return false;
    }
    constexpr uint64_t kLargest = uint64_t(INT64_MAX);
    if (magnitude > kLargest + (negative ? 1 : 0)) return false;
    // -2^63 is the one magnitude whose negation is no int64 before it is made.
    out = negative ? int64_t(0 - magnitude) : int64_t(magnitude);
    return true;
}

namespace {

// The powers of ten a double holds exactly.
constexpr double kExactPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                        1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The decimal form most services send, "[-]digits[.digits]", when its
// digits make a whole number of at most 2^53 with at most 22 after the
// point: that number and the power of ten are exact doubles, so their one
// quotient is the correctly rounded value, the one from_chars gives too.
// False, with nothing read, for any other text.
bool read_short_decimal(std::string_view text, double& out) {
    const bool negative = !text.empty() && text[0] == '-';
    size_t i = negative ? 1 : 0;
    const size_t first = i;
    uint64_t digits = 0;  // wraps past 19 digits, which are refused below
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) digits = digits * 10 + uint64_t(text[i] - '0');
    size_t count = i - first;
    size_t after_point = 0;
    if (count == 0) return false;
    if (i < text.size()) {
        if (text[i] != '.') return false;
        const size_t from = ++i;
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
            digits = digits * 10 + uint64_t(text[i] - '0');
        after_point = i - from;
        if (after_point == 0 || i != text.size()) return false;
        count += after_point;
    }
    if (count > 19 || digits > (uint64_t{1} << 53) || after_point >= std::size(kExactPowersOfTen)) return false;
    const double v = double(digits) / kExactPowersOfTen[after_point];
    out = negative ? -v : v;
    return true;
}

}  // namespace

bool parse_float64_text(std::string_view text, double& out) {
    std::string_view body = text;
    bool plus = !body.empty() && body[0] == '+';
    if (plus) body.remove_prefix(1);
    if (body.empty() || (plus && body[0] == '-')) return false;
    if (read_short_decimal(body, out)) return true;
    double v = 0;
    auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), v);
    if (end != body.data() + body.size()) return false;
    // from_chars also takes "nan(chars)"; the standard text form does not.
    // Only a NaN can have taken a '(' whole.
    if (std::isnan(v) && body.find('(') != std::string_view::npos) return false;
    if (ec == std::errc::result_out_of_range) {
        // Overflow is infinity and underflow zero (or a subnormal), as in
        // strtod, which the valid text is handed to.
        std::string copy(body);
        v = std::strtod(copy.c_str(), nullptr);
    } else if (ec != std::errc()) {
        return false;
    }
    out = v;
    return true;
}

ColumnBuilder::ColumnBuilder(ColumnKind kind, int64_t values, int64_t bytes)
    : kind_(kind),
      builder_(kind == ColumnKind::Boolean  ? Type::Boolean
               : kind == ColumnKind::Int64  ? Type::Int64
               : kind == ColumnKind::Float64 ? Type::Float64
                                             : Type::Utf8,
               values, bytes) {}

BatchRoom BatchRoom::like(const platform::arrow::RecordBatch& batch) {
    // An eighth over, for batches a little larger than this one.
    const auto over = [](int64_t n) { return std::max<int64_t>(1024, n + n / 8); };
    BatchRoom room;
    room.rows = over(batch.num_rows());
    room.bytes.reserve(batch.num_columns());
    for (size_t i = 0; i < batch.num_columns(); ++i) {
        const auto& values = batch.column(i).values();
        const bool text = platform::arrow::is_variable_width(batch.column(i).type());
        room.bytes.push_back(over(text && values ? int64_t(values->size()) : 0));
    }
    return room;
}

RowBatchBuilder::RowBatchBuilder(platform::arrow::SchemaRef schema, std::shared_ptr<const BatchRoom> room)
    : schema_(std::move(schema)), room_(std::move(room)), builders_(fresh_builders()) {}

std::vector<ColumnBuilder> RowBatchBuilder::fresh_builders() const {
    std::vector<ColumnBuilder> out;
    out.reserve(schema_->size());
    for (size_t i = 0; i < schema_->size(); ++i) {
        const ColumnKind kind = column_kind(schema_->field(i).type);
        if (room_ && i < room_->bytes.size()) out.emplace_back(kind, room_->rows, room_->bytes[i]);
        else out.emplace_back(kind);
    }
    return out;
}

void RowBatchBuilder::append_text_row(std::span<const std::optional<std::string>> row) {
    for (size_t i = 0; i < builders_.size(); ++i) {
        if (i < row.size() && row[i]) builders_[i].append(std::string_view(*row[i]));
        else builders_[i].append(std::nullopt);
    }
}

WResult<platform::arrow::RecordBatch> RowBatchBuilder::finish() {
    std::vector<ColumnBuilder> taken = std::exchange(builders_, fresh_builders());
    return finish_builders(schema_, std::span<ColumnBuilder>(taken));
}

WResult<platform::arrow::RecordBatch> record_batch_or_internal(platform::Result<platform::arrow::RecordBatch> made) {
    if (!made) return WarehouseError::internal("assemble record batch: " + made.message());
    return std::move(*made);
}

WResult<platform::arrow::RecordBatch> empty_result_batch() {
    static const auto schema = platform::arrow::make_schema({{"empty", Type::Utf8, true}});
    platform::arrow::ArrayBuilder b(Type::Utf8);
    return record_batch_or_internal(platform::arrow::RecordBatch::make(schema, {b.finish()}));
}

}  // namespace warehouse
