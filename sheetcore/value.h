// Value and CellError: the value of one spreadsheet cell and the closed set of
// spreadsheet error values, with their canonical display texts. A Value is a
// 16-byte trivially copyable record; a Text value holds only an id into the
// StringTable that owns the cell, never the text itself.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "sheetcore/string_table.h"

namespace sheetcore {

// One byte; the numbers are stored and compared by other modules, so the
// order is fixed.
struct CellError {
    enum class Kind : std::uint8_t {
        Div0 = 0,        // "#DIV/0!"
        Ref = 1,         // "#REF!"
        Value = 2,       // "#VALUE!"
        Name = 3,        // "#NAME?"
        Na = 4,          // "#N/A"
        Null = 5,        // "#NULL!"
        Num = 6,         // "#NUM!"
        Parse = 7,       // "#PARSE!"
        Arg = 8,         // "#ARG!"
        Circular = 9,    // "#CIRCULAR"
        DataSource = 10, // "#DATASOURCE!"
        Spill = 11,      // "#SPILL!"
        Other = 12,      // "#ERROR!"
    };
    using enum Kind;
    static constexpr std::size_t count = 13;

    Kind kind = Kind::Other;

    constexpr CellError() = default;
    constexpr CellError(Kind k) : kind(k) {}
    // Lets a CellError be switched on and compared with CellError::Na etc.
    constexpr operator Kind() const { return kind; }

    constexpr std::uint8_t code() const { return static_cast<std::uint8_t>(kind); }
    // The error of a stored byte; none for 13 and above.
    static constexpr std::optional<CellError> from_code(std::uint8_t code) {
        if (code >= count) return std::nullopt;
        return CellError(static_cast<Kind>(code));
    }

    // The literal, e.g. "#DIV/0!".
    std::string_view literal() const;

    // Exact, case-sensitive match of the whole text against the literals of
    // every error but Other: "#ERROR!" is not recognised.
    static std::optional<CellError> from_literal(std::string_view text);
};
static_assert(sizeof(CellError) == 1);

class Value {
public:
    // The tag, in this fixed order.
    enum class Kind : std::uint8_t {
        Blank = 0,
        Number = 1,     // 64-bit float, NaN and infinities included
        Bool = 2,
        Error = 3,      // a CellError
        Text = 4,       // 32-bit id into the owning StringTable
        Formula = 5,    // 32-bit formula id; shows as the empty text
        Date = 6,       // signed 32-bit days since 1970-01-01 (proleptic Gregorian)
        Time = 7,       // unsigned 32-bit milliseconds since midnight
        Timestamp = 8,  // signed 64-bit whole seconds since 1970-01-01T00:00:00Z
        Duration = 9,   // signed 64-bit whole seconds
    };
    using enum Kind;
    static constexpr std::size_t kind_count = 10;

    constexpr Value() : kind_(Kind::Blank), bits_(0) {}

    static constexpr Value blank() { return Value(); }
    static constexpr Value number(double x) { Value v(Kind::Number); v.number_ = x; return v; }
    static constexpr Value boolean(bool b) { Value v(Kind::Bool); v.bool_ = b; return v; }
    static constexpr Value error(CellError e) { Value v(Kind::Error); v.error_ = e.kind; return v; }
    static constexpr Value text(std::uint32_t id) { Value v(Kind::Text); v.u32_ = id; return v; }
    static constexpr Value formula(std::uint32_t id) { Value v(Kind::Formula); v.u32_ = id; return v; }
    static constexpr Value date(std::int32_t days) { Value v(Kind::Date); v.i32_ = days; return v; }
    static constexpr Value time(std::uint32_t ms) { Value v(Kind::Time); v.u32_ = ms; return v; }
    static constexpr Value timestamp(std::int64_t s) { Value v(Kind::Timestamp); v.i64_ = s; return v; }
    static constexpr Value duration(std::int64_t s) { Value v(Kind::Duration); v.i64_ = s; return v; }

    constexpr Kind kind() const { return kind_; }
    constexpr std::uint8_t tag() const { return static_cast<std::uint8_t>(kind_); }

    constexpr bool is_blank() const { return kind_ == Kind::Blank; }
    constexpr bool is_number() const { return kind_ == Kind::Number; }
    constexpr bool is_bool() const { return kind_ == Kind::Bool; }
    constexpr bool is_error() const { return kind_ == Kind::Error; }
    constexpr bool is_text() const { return kind_ == Kind::Text; }
    constexpr bool is_formula() const { return kind_ == Kind::Formula; }
    constexpr bool is_date() const { return kind_ == Kind::Date; }
    constexpr bool is_time() const { return kind_ == Kind::Time; }
    constexpr bool is_timestamp() const { return kind_ == Kind::Timestamp; }
    constexpr bool is_duration() const { return kind_ == Kind::Duration; }

    // Typed payloads; each requires the matching kind.
    constexpr double as_number() const { assert(is_number()); return number_; }
    constexpr bool as_bool() const { assert(is_bool()); return bool_; }
    constexpr CellError as_error() const { assert(is_error()); return CellError(error_); }
    constexpr std::uint32_t text_id() const { assert(is_text()); return u32_; }
    constexpr std::uint32_t formula_id() const { assert(is_formula()); return u32_; }
    constexpr std::int32_t date_days() const { assert(is_date()); return i32_; }
    constexpr std::uint32_t time_ms() const { assert(is_time()); return u32_; }
    constexpr std::int64_t timestamp_seconds() const { assert(is_timestamp()); return i64_; }
    constexpr std::int64_t duration_seconds() const { assert(is_duration()); return i64_; }

    // The canonical text of the value. `texts` is StringTable::texts() of the
    // table that issued this value's id; it is read only for Text, and an id
    // it does not hold aborts.
    std::string display(const StringTable::TextList& texts) const;
    std::string display(const StringTable& strings) const { return display(strings.texts()); }

    // Same kind and same payload. Numbers compare as IEEE doubles (NaN is
    // unequal to itself, 0 equals -0); Text compares ids, not texts.
    friend constexpr bool operator==(const Value& a, const Value& b) {
        if (a.kind_ != b.kind_) return false;
        switch (a.kind_) {
            case Kind::Blank: return true;
            case Kind::Number: return a.number_ == b.number_;
            case Kind::Bool: return a.bool_ == b.bool_;
            case Kind::Error: return a.error_ == b.error_;
            case Kind::Text:
            case Kind::Formula:
            case Kind::Time: return a.u32_ == b.u32_;
            case Kind::Date: return a.i32_ == b.i32_;
            case Kind::Timestamp:
            case Kind::Duration: return a.i64_ == b.i64_;
        }
        return false;
    }

private:
    explicit constexpr Value(Kind kind) : kind_(kind), bits_(0) {}

    Kind kind_;
    union {
        std::uint64_t bits_;
        double number_;
        bool bool_;
        CellError::Kind error_;
        std::uint32_t u32_;
        std::int32_t i32_;
        std::int64_t i64_;
    };
};
static_assert(sizeof(Value) <= 16, "Value must stay a 16-byte record");
static_assert(std::is_trivially_copyable_v<Value>);

// Number text for display: NaN "#NUM!", infinities "#INF" and "#-INF";
// integers below 10^15 in full; otherwise `digits` significant digits (or,
// below 1, `digits` decimals), never in exponent form, trailing zeros cut.
// Cells use 12 digits.
std::string format_number(double x, unsigned digits);

// ISO 8601 duration of whole seconds: PT0S, PT1M30S, P1DT1S, -P3D. Days are
// never folded into weeks, months or years.
std::string format_duration(std::int64_t seconds);

}  // namespace sheetcore
