// Column kinds guessed from cell texts.
#include "datatable/dataset/kind_inference.h"

#include "sheetcore/ascii.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <string_view>

namespace datatable {

using sheetcore::ColumnKind;

namespace {

// Sorts cell texts into shapes by their syntax, counts the shapes column by column and turns the
// counts into one kind per column. infer_column_kinds drives this: classify trims a cell and names
// its shape, and decide reads the finished tally. The same trimming and slash-date test serve
// slash_date_order, whose answer is meant to be handed to parse_typed_value_in_order. No state is
// kept between calls. The order of the enumerators matters: Empty stands first so that decide can
// leave it out by counting from IsoDate, and ShapeCount stands last because it sizes the tally.
enum Shape {
    Empty,
    IsoDate,
    ZonedTimestamp,
    PlainTimestamp,
    DayFirstDate,
    MonthFirstDate,
    AmbiguousDate,
    TimeOfDay,
    Boolean,
    Integer,
    Float,
    Other,
    ShapeCount
};

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Length in bytes of a white-space character at the start of s, else 0.
size_t white_space_at(std::string_view s) {
    if (s.empty()) return 0;
    auto b = static_cast<unsigned char>(s[0]);
    if (b == ' ' || (b >= 0x09 && b <= 0x0D)) return 1;
    // Compares as unsigned char, since plain char may be signed and would then never equal a byte
    // such as 0x9A.
    auto cp3 = [&](unsigned char b1, unsigned char b2) {
        return s.size() >= 3 && static_cast<unsigned char>(s[1]) == b1 && static_cast<unsigned char>(s[2]) == b2;
    };
    // The two-byte forms of U+0085 (next line) and U+00A0 (no-break space).
    if (b == 0xC2 && s.size() >= 2) {
        auto b1 = static_cast<unsigned char>(s[1]);
        if (b1 == 0x85 || b1 == 0xA0) return 2;
    }
    if (b == 0xE1 && cp3(0x9A, 0x80)) return 3;  // U+1680
    if (b == 0xE2 && s.size() >= 3) {
        auto b1 = static_cast<unsigned char>(s[1]);
        auto b2 = static_cast<unsigned char>(s[2]);
        // U+2000 to U+200A, the line and paragraph separators U+2028 and U+2029, and U+202F.
        if (b1 == 0x80 && ((b2 >= 0x80 && b2 <= 0x8A) || b2 == 0xA8 || b2 == 0xA9 || b2 == 0xAF)) return 3;
        if (b1 == 0x81 && b2 == 0x9F) return 3;  // U+205F
    }
    if (b == 0xE3 && cp3(0x80, 0x80)) return 3;  // U+3000
    return 0;
}

// Length in bytes of a white-space character that ends s, else 0.
size_t white_space_before_end(std::string_view s) {
    // Tries tails of one, two and three bytes. The match must fill the whole tail: for "a x" the
    // two-byte tail " x" starts with a space of length 1, not 2, so the x is kept. A no-break
    // space fails as the lone byte 0xA0 and is found as the pair 0xC2 0xA0.
    for (size_t len : {size_t{1}, size_t{2}, size_t{3}}) {
        if (s.size() < len) break;
        std::string_view tail = s.substr(s.size() - len);
        if (white_space_at(tail) == len) return len;
    }
    return 0;
}

// The result is a view into the caller's text, so it lives no longer than that text. Text of white
// space alone comes back empty.
std::string_view trim(std::string_view s) {
    while (size_t n = white_space_at(s)) s.remove_prefix(n);
    while (size_t n = white_space_before_end(s)) s.remove_suffix(n);
    return s;
}

// Unsigned decimal integer with an optional leading "+", at most 32 bits.
bool parse_u32(std::string_view s, uint64_t& out) {
    // std::from_chars takes no leading "+", so one is cut off here. A "-" is refused, as the
    // target type is unsigned.
    if (!s.empty() && s[0] == '+') s.remove_prefix(1);
    if (s.empty()) return false;
    uint32_t v = 0;
    auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // Fails on trailing characters and on overflow: 4294967295 is read, 4294967296 is not. `out`
    // is written only on success.
    if (ec != std::errc() || ptr != s.data() + s.size()) return false;
    out = v;
    return true;
}

// Digits with an optional sign that also fit in 64 signed bits. 9223372036854775808 is one too
// large, so it fails here and classify takes it as Float.
bool is_integer_text(std::string_view s) {
    std::string_view digits = s;
    if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) digits.remove_prefix(1);
    if (digits.empty()) return false;
    for (char c : digits) {
        if (!is_digit(c)) return false;
    }
    if (s[0] == '+') s.remove_prefix(1);
    int64_t v = 0;
    auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    return ec == std::errc() && ptr == s.data() + s.size();
}

// Decimal floating-point syntax: sign, digits with an optional point and
// fraction, optional exponent; or inf, infinity, nan in any letter case.
bool is_float_text(std::string_view s) {
    // Checks syntax without computing a value, so the size of the number plays no part.
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) s.remove_prefix(1);
    std::string lower = sheetcore::ascii_lowercase(s);
    if (lower == "inf" || lower == "infinity" || lower == "nan") return true;
    size_t i = 0;
    size_t int_digits = 0;
    size_t frac_digits = 0;
    while (i < s.size() && is_digit(s[i])) ++i, ++int_digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && is_digit(s[i])) ++i, ++frac_digits;
    }
    // One digit on either side of the point is enough: "5." and ".5" pass, "." and "e5" do not.
    if (int_digits + frac_digits == 0) return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        size_t exp_digits = 0;
        while (i < s.size() && is_digit(s[i])) ++i, ++exp_digits;
        // An exponent mark needs digits after it, so "1e" and "1e+" are no numbers.
        if (exp_digits == 0) return false;
    }
    return i == s.size();
}

bool is_iso_date(std::string_view s) {
    if (s.size() != 10 || s[4] != '-' || s[7] != '-') return false;
    for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) {
        if (!is_digit(s[i])) return false;
    }
    return true;
}

Shape timestamp_shape(std::string_view s) {
    // The length test comes first because it makes the fixed positions up to 16 valid to read.
    if (s.size() < 19 || s[4] != '-' || s[7] != '-' || (s[10] != 'T' && s[10] != ' ') || s[13] != ':' ||
        s[16] != ':') {
        return Other;
    }
    // The search for "-" starts at position 10, past the hyphens of the date. In
    // 2024-01-02T03:04:05-05:00 it finds the one at position 19, so the text is zoned.
    bool zoned = s.back() == 'Z' || s.find('+') != std::string_view::npos ||
                 s.find('-', 10) != std::string_view::npos;
    return zoned ? ZonedTimestamp : PlainTimestamp;
}

Shape slash_date_shape(std::string_view s) {
    size_t p1 = s.find('/');
    if (p1 == std::string_view::npos) return Other;
    size_t p2 = s.find('/', p1 + 1);
    // Exactly two slashes are wanted; a third makes the text Other.
    if (p2 == std::string_view::npos || s.find('/', p2 + 1) != std::string_view::npos) return Other;
    uint64_t a = 0, b = 0, y = 0;
    if (!parse_u32(s.substr(0, p1), a) || !parse_u32(s.substr(p1 + 1, p2 - p1 - 1), b) ||
        !parse_u32(s.substr(p2 + 1), y)) {
        return Other;
    }
    // Years have two digits' worth of value or four: 24 and 2024 pass, 202 does not.
    if (!(y < 100 || (y >= 1000 && y <= 9999))) return Other;
    // A part of 13 or more can't be a month, which settles the order: 31/01/2024 is day first,
    // 01/31/2024 month first, 05/06/2024 could be either, and 13/13/2024 is Other.
    if (a >= 13 && b <= 12) return DayFirstDate;
    if (a <= 12 && b >= 13) return MonthFirstDate;
    if (a <= 12 && b <= 12) return AmbiguousDate;
    return Other;
}

bool is_time_text(std::string_view s) {
    size_t c1 = s.find(':');
    if (c1 == std::string_view::npos) return false;
    size_t c2 = s.find(':', c1 + 1);
    uint64_t h = 0, m = 0;
    if (!parse_u32(s.substr(0, c1), h)) return false;
    // Without a second colon the text is hours and minutes, as in 12:30.
    if (c2 == std::string_view::npos) return parse_u32(s.substr(c1 + 1), m);
    if (!parse_u32(s.substr(c1 + 1, c2 - c1 - 1), m)) return false;
    // Seconds may have a fraction, as in 12:30:05.25. A third colon would fall into this part and
    // fail the number test.
    return is_float_text(s.substr(c2 + 1));
}

Shape classify(std::string_view raw) {
    std::string_view s = trim(raw);
    if (s.empty()) return Empty;
    if (is_iso_date(s)) return IsoDate;
    if (Shape t = timestamp_shape(s); t != Other) return t;
    if (Shape d = slash_date_shape(s); d != Other) return d;
    if (is_time_text(s)) return TimeOfDay;
    std::string lower = sheetcore::ascii_lowercase(s);
    if (lower == "true" || lower == "false" || lower == "yes" || lower == "no") return Boolean;
    // Must come before the float test, which accepts plain digits too; the other way round no cell
    // would be Integer.
    if (is_integer_text(s)) return Integer;
    if (is_float_text(s)) return Float;
    return Other;
}

// The answer only picks the sample size in infer_column_kinds, never the kind itself. Parts match
// anywhere in the name, so "LastUpdated" counts as date-like.
bool is_date_like_name(std::string_view name) {
    std::string n = sheetcore::ascii_lowercase(name);
    if (n == "dob" || n == "date" || n == "time" || n == "birthday" || n == "timestamp") return true;
    for (const char* part : {"date", "time", "created", "updated"}) {
        if (n.find(part) != std::string::npos) return true;
    }
    // Keeps the unsigned subtraction from wrapping on names shorter than three bytes.
    if (n.size() >= 3) {
        std::string_view tail = std::string_view(n).substr(n.size() - 3);
        if (tail == "_at" || tail == "_on") return true;
    }
    return false;
}

ColumnKind decide(const std::array<size_t, ShapeCount>& tally) {
    size_t n = 0;
    for (int s = IsoDate; s < ShapeCount; ++s) n += tally[s];
    // True when no non-empty sample lies outside the listed shapes. With three Integer and one
    // Float, {Integer} gives 3 of 4 and fails, {Integer, Float} gives 4 of 4.
    auto all = [&](std::initializer_list<Shape> shapes) {
        size_t k = 0;
        for (Shape s : shapes) k += tally[s];
        return k == n;
    };
    // Must stay ahead of the tests below: with n at 0 each of them would hold, and a blank column
    // would become a Date.
    if (tally[Other] > 0 || n == 0) return ColumnKind::Text;
    if (all({IsoDate})) return ColumnKind::Date;
    if (all({ZonedTimestamp})) return ColumnKind::TimestampTz;
    if (all({PlainTimestamp})) return ColumnKind::Timestamp;
    if (all({TimeOfDay})) return ColumnKind::Time;
    // One date that can be read only month first settles the order for the ambiguous ones beside
    // it, provided none can be read only day first.
    if (tally[MonthFirstDate] > 0 && tally[DayFirstDate] == 0 && all({MonthFirstDate, AmbiguousDate})) {
        return ColumnKind::Date;
    }
    if (tally[DayFirstDate] > 0 && tally[MonthFirstDate] == 0 && all({DayFirstDate, AmbiguousDate})) {
        return ColumnKind::Date;
    }
    // Nothing in the sample tells day from month, so the column stays Text.
    if (all({AmbiguousDate})) return ColumnKind::Text;
    if (all({Boolean})) return ColumnKind::Boolean;
    if (all({Integer})) return ColumnKind::Integer;
    if (all({Integer, Float})) return ColumnKind::Float;
    return ColumnKind::Text;
}

}  // namespace

SlashDateOrder slash_date_order(const std::vector<std::string_view>& texts) {
    bool day_first = false;
    bool month_first = false;
    for (std::string_view text : texts) {
        const Shape shape = slash_date_shape(trim(text));
        day_first = day_first || shape == DayFirstDate;
        month_first = month_first || shape == MonthFirstDate;
    }
    // Equal flags cover both undecided cases: no telling date at all, or dates that contradict
    // each other.
    if (day_first == month_first) return SlashDateOrder::Unknown;
    return day_first ? SlashDateOrder::DayFirst : SlashDateOrder::MonthFirst;
}

platform::Result<sheetcore::Value> parse_typed_value_in_order(std::string_view text, ColumnKind kind,
                                                              SlashDateOrder order) {
    // Only ambiguous dates need the column's order. The rest, and a date the day-first reading
    // refuses, go on to the common reader below.
    if (kind == ColumnKind::Date && order == SlashDateOrder::DayFirst) {
        const std::string_view trimmed = trim(text);
        if (slash_date_shape(trimmed) == AmbiguousDate) {
            // A two-digit year is taken as every other date reading takes it.
            if (auto date = sheetcore::parse_date_with_year_last(trimmed, "%d/%m/%Y"))
                return sheetcore::Value::date(sheetcore::days_since_epoch(*date));
        }
    }
    return sheetcore::parse_typed_value(text, kind);
}

std::vector<ColumnKind> infer_column_kinds(const std::vector<std::string>& names,
                                           const std::vector<std::vector<std::string>>& rows, size_t first_row) {
    std::vector<ColumnKind> kinds;
    kinds.reserve(names.size());
    // Guards the unsigned subtraction when first_row lies past the last row.
    const size_t data_rows = rows.size() > first_row ? rows.size() - first_row : 0;
    for (size_t col = 0; col < names.size(); ++col) {
        // The window counts rows, not filled cells: a date-like column blank in its first 20 data
        // rows ends as Text.
        size_t window = is_date_like_name(names[col]) ? 20 : 200;
        std::array<size_t, ShapeCount> tally{};
        for (size_t r = 0; r < data_rows && r < window; ++r) {
            const std::vector<std::string>& row = rows[first_row + r];
            // A cell missing from a short row isn't tallied, which has the same effect on decide
            // as an empty one.
            if (col >= row.size()) continue;
            ++tally[classify(row[col])];
        }
        kinds.push_back(decide(tally));
    }
    return kinds;
}

}  // namespace datatable
