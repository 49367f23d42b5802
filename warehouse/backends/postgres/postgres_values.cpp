/*
 * Turns result cells in PostgreSQL's binary format into Arrow columns. postgres_arrow_schema gives
 * booleans, integers and floats native Arrow types and everything else text;
 * postgres_rows_to_arrow then appends one row at a time, and PgBatchBuilder::finish closes a
 * batch. Text columns go through append_text_value, which mostly relies on append_element_text;
 * that function and the array, record and range writers call one another for nested values. A
 * writer that returns false may have left partial text behind, so its caller must drop the output,
 * and the cell becomes null in the end.
 */
#include "warehouse/backends/postgres/postgres_values.h"

#include "warehouse/core/row_batch.h"
#include "warehouse/core/time_text.h"
#include "warehouse/core/utf8.h"

#include <fmt/format.h>

#include <arpa/inet.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace warehouse::postgres {

using platform::arrow::ArrayBuilder;
using platform::arrow::Field;
using platform::arrow::Type;

namespace {

// Built-in type OIDs (fixed by the server's catalogue).
enum : Oid {
    // The decoders switch on these numbers, not on type names. kXid8 and kJsonpath have no entry
    // in kBuiltins, so their names are looked up on the server while their values are still
    // decoded by number.
    kBool = 16, kBytea = 17, kName = 19, kInt8 = 20, kInt2 = 21, kInt4 = 23, kText = 25, kOid = 26,
    kJson = 114, kFloat4 = 700, kFloat8 = 701, kUnknown = 705, kBpchar = 1042, kVarchar = 1043,
    kDate = 1082, kTime = 1083, kTimestamp = 1114, kTimestamptz = 1184, kNumeric = 1700, kUuid = 2950,
    kJsonb = 3802, kCidr = 650, kInet = 869, kInterval = 1186, kTimetz = 1266, kChar = 18, kXml = 142,
    kMacaddr8 = 774, kMacaddr = 829, kBit = 1560, kVarbit = 1562, kRecord = 2249,
    kInt4range = 3904, kNumrange = 3906, kTsrange = 3908, kTstzrange = 3910, kDaterange = 3912, kInt8range = 3926,
    kTid = 27, kXid = 28, kCid = 29, kPgLsn = 3220, kXid8 = 5069, kJsonpath = 4072, kPoint = 600, kLseg = 601,
    kPath = 602, kBox = 603, kPolygon = 604, kLine = 628, kCircle = 718,
};

struct Builtin {
    Oid oid;
    const char* name;
};

// A leading underscore marks an array type, and the decoders rely on that to choose append_array.
// A type missing from this table counts as not built in, which makes resolve_type_names ask the
// server for its name.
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

// The choice made here also selects the decoder, because postgres_rows_to_arrow switches on the
// builder's Arrow type. A type added here needs a matching case there, or its values end up in the
// text branch.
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

// Reads sizeof(T) bytes in network order, whatever the host's byte order; the caller must have
// checked that they are there. Each byte passes through uint8_t so that a negative char does not
// spread its sign into the higher bits. Bytes 01 02 give 258 as int16_t, and FF FF give -1.
template <class T>
T be(const char* p) {
    T v = 0;
    for (size_t i = 0; i < sizeof(T); ++i) v = T((uint64_t(v) << 8) | uint8_t(p[i]));
    return v;
}

// The server counts dates and timestamps from 2000-01-01, the date writer from 1970-01-01. The 30
// years between hold 30 * 365 + 7 leap days = 10957 days.
constexpr int64_t kUnixDaysAt2000 = 10957;
constexpr int64_t kMicrosPerDay = 86'400'000'000;

bool append_timestamp(std::string& out, int64_t micros) {
    if (micros == INT64_MAX || micros == INT64_MIN) return false;  // infinity, -infinity
    // Rounding down rather than toward zero keeps the time of day from going negative before 2000.
    // For -1 microsecond, days is -1 and the remainder 86399999999, which gives
    // 1999-12-31T23:59:59.999999.
    int64_t days = floor_div(micros, kMicrosPerDay);
    if (!append_date(out, days + kUnixDaysAt2000)) return false;
    out += 'T';
    // append_clock is given nanoseconds, hence the factor of 1000.
    append_clock(out, (micros - days * kMicrosPerDay) * 1000);
    return true;
}

bool append_numeric(std::string& out, std::string_view v);

// Needs 16 readable bytes at `p`; both callers check the size first. Hyphens go before bytes 4, 6,
// 8 and 10, which gives groups of 8, 4, 4, 4 and 12 digits, 36 characters in all.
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

// Whether the decimal "[-]d[.ddd]e[+-]x" stands exactly on the midpoint
// between `v` and a neighbour, which a reader rounding to even takes as `v`
// as well: the decimals a hair above and below it then read apart.
template <class F>
bool on_midpoint(std::string_view text, F v) {
    if (v == 0) return false;  // zero is written as such
    const size_t e = text.find('e');
    std::string mantissa(text.substr(0, e));
    const std::string_view exponent = text.substr(e);
    // The digits added next must extend the fraction. Without a point they would make the number
    // itself larger.
    if (mantissa.find('.') == std::string::npos) mantissa += '.';
    // For "5e-324" the two probes are "5.00...01" and "4.99...9", each with the exponent put back.
    // For a negative value above and below refer to the magnitude.
    std::string above = mantissa + std::string(40, '0') + "1";
    // The mantissa less one in its last digit, then nines.
    std::string below = mantissa;
    // Works from the last digit like a subtraction by hand: a 0 becomes 9 and borrows from the
    // digit before it, so "1.0" turns into "0.9". The loop stops at the first digit that is not 0.
    size_t at = below.size();
    while (at-- > 0) {
        if (below[at] == '.' || below[at] == '-') continue;
        if (below[at] != '0') {
            --below[at];
            break;
        }
        below[at] = '9';
    }
    below += std::string(40, '9');
    // A number out of range leaves `out` at zero. As `v` is not zero here, that counts as reading
    // apart.
    auto read = [&](std::string number) {
        number += exponent;
        F out{};
        std::from_chars(number.data(), number.data() + number.size(), out);
        return out;
    };
    return read(above) != v || read(below) != v;
}

// The fewest significant digits, at most 17 (9 for float4), whose
// correctly rounded text reads back as `v` and does not stand on a
// midpoint to a neighbour: the digits the server writes. As "d.ddde[+-]x".
template <class F>
std::string_view shortest_digits(F v, char (&buf)[64]) {
    // `precision` counts the digits after the point, so each round tries precision + 1 significant
    // digits. For 0.1 the first round writes "1e-01", which already reads back equal.
    for (int precision = 0;; ++precision) {
        const auto written = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, precision);
        std::string_view text(buf, size_t(written.ptr - buf));
        // At 17 digits (9 for float4) the text is known to identify the value, so it is returned
        // without reading it back. This is also what ends the loop.
        if (precision >= std::numeric_limits<F>::max_digits10 - 1) return text;
        F back{};
        const auto read = std::from_chars(text.data(), text.data() + text.size(), back);
        if (read.ec == std::errc() && back == v && !on_midpoint(text, v)) return text;
    }
}

// The server's own text of a float8 or float4: its fewest digits, written
// positionally for a decimal exponent from -4 to below 15 (6 for float4),
// else as "d.ddde+XX"; "NaN", "Infinity", "-Infinity".
void append_pg_float(std::string& out, double v, bool single) {
    if (std::isnan(v)) {
        out += "NaN";
        return;
    }
    if (std::isinf(v)) {
        out += v > 0 ? "Infinity" : "-Infinity";
        return;
    }
    char buf[64];
    // A float4 has to be narrowed again before its digits are sought. Treated as a double, 0.1f
    // would come out as 0.10000000149011612 instead of 0.1.
    std::string_view sci = single ? shortest_digits(float(v), buf) : shortest_digits(v, buf);
    if (sci[0] == '-') {
        out += '-';
        sci.remove_prefix(1);
    }
    const size_t e = sci.find('e');
    std::string digits(sci.substr(0, 1));
    // With a single digit the text has no point and `e` is 1, as in "1e-01". Otherwise the
    // fraction starts at index 2, after the digit and the point.
    if (e > 2) digits += sci.substr(2, e - 2);
    int exponent = 0;
    std::string_view exp_text = sci.substr(e + 1);
    // from_chars does not accept a leading plus sign for an integer.
    if (exp_text[0] == '+') exp_text.remove_prefix(1);
    std::from_chars(exp_text.data(), exp_text.data() + exp_text.size(), exponent);
    const int limit = single ? 6 : 15;
    // `digits` has no point and `exponent` is the power of ten of its first digit. 0.00012 is "12"
    // with -4 and takes three zeros after "0."; 1500 is "15" with 3 and gets two zeros appended;
    // 12.5 is "125" with 1 and is split after two digits. A float8 of 1e15 has exponent 15 and
    // falls through to "1e+15".
    if (exponent >= -4 && exponent < limit) {
        if (exponent < 0) {
            out += "0.";
            out.append(size_t(-exponent - 1), '0');
            out += digits;
        } else if (size_t(exponent) + 1 >= digits.size()) {
            out += digits;
            out.append(size_t(exponent) + 1 - digits.size(), '0');
        } else {
            out.append(digits, 0, size_t(exponent) + 1);
            out += '.';
            out.append(digits, size_t(exponent) + 1);
        }
        return;
    }
    out += digits[0];
    if (digits.size() > 1) {
        out += '.';
        out.append(digits, 1);
    }
    out += exponent < 0 ? "e-" : "e+";
    const int a = exponent < 0 ? -exponent : exponent;
    // The exponent has at least two digits, so 0.00001 is written as "1e-05".
    if (a < 10) out += '0';
    out += std::to_string(a);
}

// The float8 at `p`.
double float8_at(const char* p) {
    // The bytes are first assembled into a host integer, whose bits memcpy then takes over as a
    // double. Callers must have checked that eight bytes are there.
    const uint64_t bits = be<uint64_t>(p);
    double f;
    std::memcpy(&f, &bits, 8);
    return f;
}

// The float8s of a geometric value, `count` of them from `p`, written as
// the server writes them with commas between: "x,y".
void append_float8s(std::string& out, const char* p, int count) {
    for (int i = 0; i < count; ++i) {
        if (i > 0) out += ',';
        append_pg_float(out, float8_at(p + 8 * i), false);
    }
}

// A geometric value as the server writes it: point "(x,y)", lseg
// "[(x,y),(x,y)]", box "(x,y),(x,y)", line "{a,b,c}", circle "<(x,y),r>",
// a closed path or a polygon "((x,y),...)", an open path "[(x,y),...]".
bool append_geometry(std::string& out, Oid type, std::string_view v) {
    // Each point is two float8s, 16 bytes, and brings its own parentheses; `open` and `close`
    // surround the whole list. The lambda checks no sizes, so each case has to do that before
    // calling it.
    auto points = [&](const char* p, int64_t n, const char* open, const char* close) {
        out += open;
        for (int64_t i = 0; i < n; ++i) {
            if (i > 0) out += ',';
            out += '(';
            append_float8s(out, p + 16 * i, 2);
            out += ')';
        }
        out += close;
    };
    switch (type) {
        case kPoint:
            if (v.size() != 16) return false;
            points(v.data(), 1, "", "");
            break;
        case kLseg:
            if (v.size() != 32) return false;
            points(v.data(), 2, "[", "]");
            break;
        case kBox:
            if (v.size() != 32) return false;
            points(v.data(), 2, "", "");
            break;
        case kLine:
            if (v.size() != 24) return false;
            out += '{';
            append_float8s(out, v.data(), 3);
            out += '}';
            break;
        case kCircle:
            if (v.size() != 24) return false;
            out += "<(";
            append_float8s(out, v.data(), 2);
            out += "),";
            append_float8s(out, v.data() + 16, 1);
            out += '>';
            break;
        case kPath:
        case kPolygon: {
            // A path starts with one byte telling whether it is closed, then the four-byte point
            // count; a polygon has only the count. In both the count ends where the points begin,
            // so it is read at head - 4.
            const size_t head = type == kPath ? 5 : 4;
            if (v.size() < head) return false;
            const bool closed = type == kPolygon || v[0] != 0;
            const int32_t n = be<int32_t>(v.data() + head - 4);
            // The exact size is required before any point is read. A path of two points must have
            // 5 + 32 = 37 bytes.
            if (n < 0 || v.size() != head + 16 * size_t(n)) return false;
            points(v.data() + head, n, closed ? "(" : "[", closed ? ")" : "]");
            break;
        }
        default: return false;
    }
    return true;
}

// An interval (microseconds, days, months) as the server writes it in its
// default style: "1 year 2 mons -3 days +04:05:06.5", "00:00:00".
void append_interval(std::string& out, int64_t micros, int32_t days, int32_t months) {
    if (micros == INT64_MAX && days == INT32_MAX && months == INT32_MAX) {
        out += "infinity";
        return;
    }
    if (micros == INT64_MIN && days == INT32_MIN && months == INT32_MIN) {
        out += "-infinity";
        return;
    }
    // `is_zero` means that nothing has been written yet, and `is_before` that the last part
    // written was negative. A positive part after a negative one gets an explicit plus sign.
    bool is_zero = true, is_before = false;
    // Zero parts are left out. The singular is used for exactly 1, so -1 day is written "-1 days".
    auto part = [&](int64_t value, const char* unit) {
        if (value == 0) return;
        if (!is_zero) out += ' ';
        if (is_before && value > 0) out += '+';
        out += std::to_string(value);
        out += ' ';
        out += unit;
        if (value != 1) out += 's';
        is_before = value < 0;
        is_zero = false;
    };
    // Division truncates toward zero, so years and months keep the same sign: -14 months becomes
    // "-1 years -2 mons".
    part(months / 12, "year");
    part(months % 12, "mon");
    part(days, "day");
    // A zero time is left out only after some other part. An interval of nothing at all goes on
    // and is written as "00:00:00".
    if (!is_zero && micros == 0) return;
    // Each field keeps the sign of the whole time, as C division leaves it.
    const int64_t hours = micros / 3'600'000'000;
    const int64_t rest = micros % 3'600'000'000;
    const int64_t minutes = rest / 60'000'000;
    const int64_t seconds = rest % 60'000'000 / 1'000'000;
    const int64_t fraction = rest % 1'000'000;
    if (!is_zero) out += ' ';
    // The sign is written once for the whole time, so the fields below are written by magnitude.
    // 14706500000 microseconds after "-3 days" become "+04:05:06.5".
    if (micros < 0) out += '-';
    else if (is_before) out += '+';
    // Negating as an unsigned number avoids the overflow that -v would have for the smallest
    // int64_t.
    auto magnitude = [](int64_t v) { return v < 0 ? uint64_t(0) - uint64_t(v) : uint64_t(v); };
    const uint64_t h = magnitude(hours);
    // Hours are padded to two digits but not limited to them or carried into days: 100 hours stay
    // "100:00:00".
    if (h < 10) out += '0';
    out += std::to_string(h);
    out += ':';
    append_digits(out, magnitude(minutes), 2);
    out += ':';
    append_digits(out, magnitude(seconds), 2);
    if (fraction != 0) {
        out += '.';
        // The fraction is built apart so that trimming zeros cannot reach the seconds: 500000 is
        // written as six digits and cut to "5". It is not zero here, so the trimming stops at a
        // digit.
        std::string f;
        append_digits(f, magnitude(fraction), 6);
        while (f.back() == '0') f.pop_back();
        out += f;
    }
}

// An address and its prefix length as the server writes inet ("10.0.0.1",
// "10.0.0.0/8") and cidr ("10.0.0.0/8", the length always shown).
bool append_inet(std::string& out, std::string_view v, bool cidr) {
    if (v.size() < 4) return false;
    // The header holds the family, the prefix length, a cidr flag and the address length, then the
    // address follows. The flag at index 2 is not read, because the column's type already tells
    // cidr from inet.
    const uint8_t family = uint8_t(v[0]), bits = uint8_t(v[1]), length = uint8_t(v[3]);
    // The wire format numbers IPv4 as 2 and IPv6 as 3 on every platform, so the host's AF_INET6
    // must not be compared here.
    const bool v4 = family == 2;
    if ((!v4 && family != 3) || length != (v4 ? 4 : 16) || v.size() != 4 + size_t(length) ||
        bits > (v4 ? 32 : 128))
        return false;
    char text[INET6_ADDRSTRLEN];
    if (!inet_ntop(v4 ? AF_INET : AF_INET6, v.data() + 4, text, sizeof text)) return false;
    out += text;
    if (cidr || bits != (v4 ? 32 : 128)) {
        out += '/';
        out += std::to_string(bits);
    }
    return true;
}

// A time of day with its zone: the zone is sent in seconds west of UTC.
bool append_timetz(std::string& out, std::string_view v) {
    if (v.size() != 12) return false;
    bool ok = false;
    std::string clock = pg_time_text(be<int64_t>(v.data()), &ok);
    if (!ok) return false;
    out += clock;
    // Widened before the sign is turned, so the smallest int32_t does not overflow. A zone of
    // -3600 is one hour east, passed on as 60 minutes.
    const int64_t east = -int64_t(be<int32_t>(v.data() + 8));
    append_utc_offset(out, east / 60);
    // Zones with odd seconds get a third field: 1172 seconds east are 19 minutes and ":32".
    if (east % 60 != 0) {
        out += ':';
        append_digits(out, uint64_t(east < 0 ? -east : east) % 60, 2);
    }
    return true;
}

// Declared early because the array, record and range writers below call it and it calls them in
// turn.
bool append_element_text(std::string& out, Oid type, std::string_view v);

// A label of an enum, as received.
bool append_label(std::string& out, std::string_view v) {
    if (!is_valid_utf8(v)) return false;
    out += v;
    return true;
}

// An array element's text as it stands inside the braces: quoted where the
// server's reader would otherwise take it apart or for a null.
void append_array_element(std::string& out, std::string_view text) {
    // An empty element must be written as "" or it would look like a missing one.
    bool quote = text.empty();
    if (text.size() == 4) {
        char upper[4];
        // Clearing bit 0x20 turns lower-case letters into upper case, so "null" in any mix of
        // cases is quoted. A real null is written by append_array without quotes.
        for (int i = 0; i < 4; ++i) upper[i] = char(text[size_t(i)] & ~0x20);
        quote = std::string_view(upper, 4) == "NULL";
    }
    for (char c : text)
        if (c == '"' || c == '\\' || c == '{' || c == '}' || c == ',' || c == ' ' || c == '\t' || c == '\n' ||
            c == '\r' || c == '\v' || c == '\f')
            quote = true;
    if (!quote) {
        out += text;
        return;
    }
    out += '"';
    for (char c : text) {
        // Inside the quotes an array escapes with a backslash, where records and ranges double the
        // character instead: a"b becomes "a\"b".
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    out += '"';
}

// An hstore (the extension's key and value map) as the extension writes
// it: "\"a\"=>\"1\", \"b\"=>NULL", every key and value quoted with its quotes
// and backslashes escaped, the pairs in the order sent.
bool append_hstore(std::string& out, std::string_view v) {
    if (v.size() < 4) return false;
    const int32_t pairs = be<int32_t>(v.data());
    // Each pair needs at least two four-byte lengths, so a count above an eighth of the size
    // cannot be true and is refused before the loop.
    if (pairs < 0 || size_t(pairs) > v.size() / 8) return false;
    size_t at = 4;
    auto quoted = [&](std::string_view text) {
        out += '"';
        for (char c : text) {
            if (c == '"' || c == '\\') out += '\\';
            out += c;
        }
        out += '"';
    };
    for (int32_t p = 0; p < pairs; ++p) {
        if (p > 0) out += ", ";
        // Part 0 is the key and part 1 the value, each sent as a length and its bytes. A negative
        // length stands for null.
        for (int part = 0; part < 2; ++part) {
            if (at + 4 > v.size()) return false;
            const int32_t len = be<int32_t>(v.data() + at);
            at += 4;
            if (part == 1) out += "=>";
            if (len < 0) {
                if (part == 0) return false;  // a key is never null
                out += "NULL";
                continue;
            }
            // Compared with the bytes that remain rather than by adding to `at`, so a huge length
            // cannot wrap around. `at` never exceeds the size here, which keeps the subtraction
            // valid.
            if (size_t(len) > v.size() - at) return false;
            const std::string_view text = v.substr(at, size_t(len));
            if (!is_valid_utf8(text)) return false;
            quoted(text);
            at += size_t(len);
        }
    }
    // Bytes left over mean the layout was misread, so the whole value is refused.
    return at == v.size();
}

// The element type of a built-in range type, 0 for any other type.
Oid range_element(Oid range) {
    switch (range) {
        case kInt4range: return kInt4;
        case kInt8range: return kInt8;
        case kNumrange: return kNumeric;
        case kDaterange: return kDate;
        case kTsrange: return kTimestamp;
        case kTstzrange: return kTimestamptz;
        default: return 0;
    }
}

// A range as the server writes it ("[1,5)", "(,2024-02-01]", "empty"), its
// bounds in their elements' texts, quoted with quotes and backslashes
// doubled where its reader would otherwise take them apart.
bool append_range(std::string& out, Oid element, std::string_view v) {
    enum : uint8_t { kEmpty = 0x01, kLowerIncluded = 0x02, kUpperIncluded = 0x04, kLowerInfinite = 0x08,
                     kUpperInfinite = 0x10, kLowerNull = 0x20, kUpperNull = 0x40 };
    // No Nesting is counted here: range_element yields only scalar types, so a range cannot lead
    // back into itself.
    if (v.empty()) return false;
    const auto flags = uint8_t(v[0]);
    // An empty range consists of the flag byte alone.
    if (flags & kEmpty) {
        out += "empty";
        return v.size() == 1;
    }
    size_t at = 1;
    std::string text;
    // Writes one bound and moves `at` past it. A bound that is infinite or null takes up no bytes,
    // so it writes nothing and succeeds.
    auto bound = [&](bool present) {
        if (!present) return true;
        if (at + 4 > v.size()) return false;
        const int32_t len = be<int32_t>(v.data() + at);
        at += 4;
        if (len < 0 || size_t(len) > v.size() - at) return false;
        text.clear();
        if (!append_element_text(text, element, v.substr(at, size_t(len)))) return false;
        at += size_t(len);
        bool quote = text.empty();
        for (char c : text)
            if (c == '"' || c == '\\' || c == '(' || c == ')' || c == '[' || c == ']' || c == ',' || c == ' ' ||
                c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f')
                quote = true;
        if (quote) out += '"';
        for (char c : text) {
            // A range doubles quotes and backslashes by writing the character twice, not by
            // putting a backslash before it.
            if (quote && (c == '"' || c == '\\')) out += c;
            out += c;
        }
        if (quote) out += '"';
        return true;
    };
    // Flags 0x02 with int4 bounds 1 and 5 give "[1,5)": the lower bracket is inclusive, the upper
    // one is not.
    out += flags & kLowerIncluded ? '[' : '(';
    if (!bound(!(flags & (kLowerInfinite | kLowerNull)))) return false;
    out += ',';
    if (!bound(!(flags & (kUpperInfinite | kUpperNull)))) return false;
    out += flags & kUpperIncluded ? ']' : ')';
    return at == v.size();
}

// Records and arrays within one another, as deep as the server nests them
// but no deeper than this thread's stack allows: the depth is counted per
// thread, as each value is read on one.
class Nesting {
public:
    // Counts even when the limit is passed; the destructor takes it back on every return, so the
    // count stays balanced after a failure.
    Nesting() { ++depth_; }
    ~Nesting() { --depth_; }
    // The outermost value counts as 1, so 32 levels are read and the 33rd makes the whole value
    // fail.
    bool allowed() const { return depth_ <= 32; }

private:
    static thread_local int depth_;
};
thread_local int Nesting::depth_ = 0;

// A row value (an anonymous record or a table's row type) in the binary
// format as the server writes it: "(1,,\"a b\")", a null field left empty
// and a field quoted, its quotes and backslashes doubled, where the
// server's reader would otherwise take it apart. False when a field's type
// has no text form here or the bytes do not hold together.
bool append_record(std::string& out, std::string_view v) {
    // Has to be a named local that lives to the end of the function, so that the nested calls
    // below see the raised depth.
    Nesting nesting;
    if (!nesting.allowed() || v.size() < 4) return false;
    const int32_t fields = be<int32_t>(v.data());
    // Each field carries at least its type and its length, eight bytes together, which bounds the
    // count before the loop.
    if (fields < 0 || size_t(fields) > v.size() / 8) return false;
    size_t at = 4;
    std::string text;
    out += '(';
    for (int32_t f = 0; f < fields; ++f) {
        if (at + 8 > v.size()) return false;
        // The type comes from the value itself, field by field, so an anonymous record can be
        // decoded without asking the server.
        const Oid type = be<uint32_t>(v.data() + at);
        const int32_t len = be<int32_t>(v.data() + at + 4);
        at += 8;
        if (f > 0) out += ',';
        // The comma is already written, so a null shows as nothing between commas. An empty text
        // is quoted below and stays distinct from it.
        if (len < 0) continue;
        if (size_t(len) > v.size() - at) return false;
        text.clear();
        if (!append_element_text(text, type, v.substr(at, size_t(len)))) return false;
        at += size_t(len);
        bool quote = text.empty();
        for (char c : text)
            if (c == '"' || c == '\\' || c == '(' || c == ')' || c == ',' || c == ' ' || c == '\t' || c == '\n' ||
                c == '\r' || c == '\v' || c == '\f')
                quote = true;
        if (quote) out += '"';
        for (char c : text) {
            if (quote && (c == '"' || c == '\\')) out += c;
            out += c;
        }
        if (quote) out += '"';
    }
    out += ')';
    return at == v.size();
}

// An array in the binary format as the server writes its literal:
// "{1,2,NULL}", "{{1,2},{3,4}}", "[0:1]={7,8}", "{}". False when the
// element type has no text form here or the bytes do not hold together.
bool append_array(std::string& out, std::string_view v, bool enum_elements) {
    Nesting nesting;
    if (!nesting.allowed() || v.size() < 12) return false;
    // The header is the number of dimensions, a flag word, the element type, then a size and a
    // lower bound for each dimension. The flag word is not read, since null elements show by their
    // negative length.
    const int32_t ndim = be<int32_t>(v.data());
    const Oid element = be<uint32_t>(v.data() + 8);
    // Six is the most dimensions the arrays below can hold, so this check has to come before they
    // are filled.
    if (ndim < 0 || ndim > 6 || v.size() < 12 + 8 * size_t(ndim)) return false;
    if (ndim == 0) {
        out += "{}";
        // An array without dimensions has no elements, so the 12 header bytes must be all there
        // is.
        return v.size() == 12;
    }
    // Held in 64 bits so that the upper bound, lower + size - 1, cannot overflow.
    int64_t sizes[6], lower[6];
    bool default_bounds = true;
    for (int d = 0; d < ndim; ++d) {
        sizes[d] = be<int32_t>(v.data() + 12 + 8 * d);
        lower[d] = be<int32_t>(v.data() + 16 + 8 * d);
        if (sizes[d] <= 0 || sizes[d] > int64_t(v.size())) return false;
        default_bounds = default_bounds && lower[d] == 1;
    }
    // Bounds are written only if some dimension does not start at 1. Lower bound 0 and size 2 give
    // the prefix "[0:1]=".
    if (!default_bounds) {
        for (int d = 0; d < ndim; ++d)
            out += fmt::format("[{}:{}]", lower[d], lower[d] + sizes[d] - 1);
        out += '=';
    }
    size_t at = 12 + 8 * size_t(ndim);
    std::string text;
    // Depth-first over the dimensions; `index` counts within each.
    int64_t index[6] = {};
    int depth = 0;
    out += '{';
    // Each round descends one dimension or writes one element. For a 2 by 2 array it opens the
    // inner brace, writes 1 and 2, closes it, writes the comma at depth 0, and descends again for
    // 3 and 4.
    for (;;) {
        if (depth < ndim - 1) {
            out += '{';
            ++depth;
            continue;
        }
        if (at + 4 > v.size()) return false;
        const int32_t len = be<int32_t>(v.data() + at);
        at += 4;
        if (len < 0) {
            out += "NULL";
        } else {
            if (size_t(len) > v.size() - at) return false;
            text.clear();
            const std::string_view bytes = v.substr(at, size_t(len));
            // An enum's type number is not built in, so append_element_text refuses it without
            // writing anything and `text` is still empty for the label. The label is taken only
            // when the catalogue lookup said that the elements are enum labels.
            if (!append_element_text(text, element, bytes) &&
                !(enum_elements && builtin_type_name(element).empty() && append_label(text, bytes)))
                return false;
            append_array_element(out, text);
            at += size_t(len);
        }
        // The next element, closing the dimensions it completes.
        for (;;) {
            // After each element the innermost index moves on. A dimension that is full is reset
            // and closed, and the step passes to the one outside it; closing the outermost ends
            // the array, which must then have used up every byte.
            if (++index[depth] < sizes[depth]) {
                out += ',';
                break;
            }
            index[depth] = 0;
            out += '}';
            if (depth == 0) return at == v.size();
            --depth;
        }
    }
}

bool is_text_like(const PgColumn& c) {
    switch (c.type) {
        case kText: case kVarchar: case kBpchar: case kName: case kUnknown: return true;
        default: break;
    }
    // Enum labels and citext values arrive as bare text. citext is known by name because the
    // number of an extension's type differs between databases.
    return c.is_enum || c.type_name == "citext";
}

bool is_versioned_text(const PgColumn& c) {
    // These extension types send a version byte before their text, which the caller checks and
    // strips. They too are known only by name.
    return c.type_name == "ltree" || c.type_name == "lquery" || c.type_name == "ltxtquery";
}

void append_text_if_utf8(ArrayBuilder& b, std::string_view v) {
    // Arrow text must be valid UTF-8, so a value that is not becomes null rather than spoiling the
    // column.
    if (is_valid_utf8(v)) b.append_bytes(v);
    else b.append_null();
}

void append_text_value(ArrayBuilder& b, const PgColumn& col, std::string_view v, std::string& scratch) {
    // A case that succeeds appends its value and returns; one that breaks reaches the null at the
    // end. Either way exactly one entry is appended, which keeps the columns of a batch equally
    // long. `scratch` is reused from cell to cell, so a case that appends to it must clear it
    // first.
    bool ok = true;
    switch (col.type) {
        case kBytea:
            // Only the size is shown, never the content: five bytes become "#BYTES(5)".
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
            // The server sends this type in UTC whatever the session's zone is, so the offset is a
            // constant.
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
        case kInterval:
        case kTimetz:
        case kInet:
        case kCidr:
        case kChar:
        case kXml:
        case kBit:
        case kVarbit:
        case kMacaddr:
        case kMacaddr8:
        case kPoint: case kLseg: case kBox: case kLine: case kCircle: case kPath: case kPolygon:
        case kTid: case kXid: case kCid: case kXid8: case kPgLsn: case kJsonpath:
            // These types read the same in a column of their own as inside an array or a record.
            // Dates and timestamps are handled apart because their infinities differ.
            scratch.clear();
            if (!append_element_text(scratch, col.type, v)) break;
            b.append_bytes(scratch);
            return;
        case kJson:
            append_text_if_utf8(b, v);
            return;
        case kJsonb:
            // The binary form of jsonb starts with a format version, and only version 1 is read.
            // Plain json has no such byte.
            if (v.empty() || v[0] != 1) break;
            append_text_if_utf8(b, v.substr(1));
            return;
        default:
            // Types without a fixed case are told apart by what the catalogue lookup filled in:
            // name, enum or composite.
            if (is_text_like(col)) {
                append_text_if_utf8(b, v);
                return;
            }
            if (is_versioned_text(col)) {
                if (v.empty() || v[0] != 1) break;
                append_text_if_utf8(b, v.substr(1));
                return;
            }
            if (Oid element = range_element(col.type)) {
                scratch.clear();
                if (!append_range(scratch, element, v)) break;
                b.append_bytes(scratch);
                return;
            }
            if (col.type_name == "hstore") {
                scratch.clear();
                if (!append_hstore(scratch, v)) break;
                b.append_bytes(scratch);
                return;
            }
            // Tested before the underscore below, so a row type whose own name starts with one is
            // not read as an array.
            if (col.type == kRecord || col.is_composite) {
                scratch.clear();
                if (!append_record(scratch, v)) break;
                b.append_bytes(scratch);
                return;
            }
            if (col.type_name.starts_with('_')) {  // an array type
                scratch.clear();
                // For user-defined types the leading underscore comes from the server, which names
                // array types that way.
                if (!append_array(scratch, v, col.element_is_enum) || !is_valid_utf8(scratch)) break;
                b.append_bytes(scratch);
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
    // An empty name is the signal for "not built in", on which both resolve_type_names and
    // append_array depend.
    return {};
}

// The day count is widened before the shift to 1970, so the largest int32_t cannot overflow. `ok`
// must point to a bool and is set on success as well as on failure.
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
    // A time out of range gives an empty string with `ok` false, so callers may append the result
    // before they look at `ok`.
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
    // Eight header bytes are followed by exactly `ndigits` two-byte groups. With this checked, the
    // reads below stay inside the value.
    if (ndigits < 0 || dscale < 0 || v.size() != 8 + 2 * size_t(ndigits)) return false;
    // The special values return before the digits are looked at.
    switch (sign) {
        case 0xC000: out += "NaN"; return true;
        case 0xD000: out += "Infinity"; return true;
        case 0xF000: out += "-Infinity"; return true;
        case 0x0000:
        case 0x4000: break;
        default: return false;
    }
    // Positions outside the groups sent read as 0, since zero groups at the ends are left out on
    // the wire: 10000 is the single group 1 with weight 1, and its second group comes from here.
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
    // Below 1 the first group may lie further behind the point. 0.00001 is group 1000 with weight
    // -2, so d starts at -1 and yields "0000" before "1000"; cut to five places this is "0.00001".
    if (weight < 0) {
        d = weight + 1;
        out += '0';
    } else {
        for (; d <= weight; ++d) {
            int g = digit(d);
            // Only the first group is written without leading zeros; the others need all four
            // digits. 12345.67 has groups 1, 2345 and 6700 with weight 1, giving "1" and then
            // "2345".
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
        // Groups are written four digits at a time and the surplus is cut off: with two places,
        // "6700" becomes "67". If the groups run out first, zeros fill the places up.
        size_t end = out.size() + size_t(dscale);
        for (int i = 0; i < dscale; ++d, i += 4) append_digits(out, uint64_t(digit(d)), 4);
        out.resize(end);
    }
    return true;
}

// One value of a type that arrays and text columns share, as its text:
// false for a type without a text form here or bytes that do not read.
bool append_element_text(std::string& out, Oid type, std::string_view v) {
    switch (type) {
        case kBool:
            if (v.size() != 1) return false;
            // Inside another value a boolean is a letter; a boolean column of its own never comes
            // here, as it has a native Arrow type.
            out += v[0] ? 't' : 'f';
            return true;
        case kInt2:
            if (v.size() != 2) return false;
            out += std::to_string(be<int16_t>(v.data()));
            return true;
        case kInt4:
            if (v.size() != 4) return false;
            out += std::to_string(be<int32_t>(v.data()));
            return true;
        case kInt8:
            if (v.size() != 8) return false;
            out += std::to_string(be<int64_t>(v.data()));
            return true;
        case kOid:
        case kXid:
        case kCid:
            if (v.size() != 4) return false;
            out += std::to_string(be<uint32_t>(v.data()));
            return true;
        case kFloat4: {
            if (v.size() != 4) return false;
            uint32_t bits = be<uint32_t>(v.data());
            float f;
            std::memcpy(&f, &bits, 4);
            // Widening to double is exact, and the flag makes the writer look for float4 digits
            // again.
            append_pg_float(out, double(f), true);
            return true;
        }
        case kFloat8: {
            if (v.size() != 8) return false;
            uint64_t bits = be<uint64_t>(v.data());
            double f;
            std::memcpy(&f, &bits, 8);
            append_pg_float(out, f, false);
            return true;
        }
        case kNumeric: return append_numeric(out, v);
        case kText: case kVarchar: case kBpchar: case kName: case kUnknown: case kJson:
            if (!is_valid_utf8(v)) return false;
            out += v;
            return true;
        case kJsonb:
        case kJsonpath:
            // A version byte, then the text.
            if (v.empty() || v[0] != 1 || !is_valid_utf8(v.substr(1))) return false;
            out += v.substr(1);
            return true;
        // Within an array, a record or a range the infinities are written
        // as the server writes them; a column of its own has them null.
        case kDate: {
            if (v.size() != 4) return false;
            int32_t days = be<int32_t>(v.data());
            if (days == INT32_MAX || days == INT32_MIN) {
                out += days == INT32_MAX ? "infinity" : "-infinity";
                return true;
            }
            return append_date(out, int64_t(days) + kUnixDaysAt2000);
        }
        case kTimestamp:
        case kTimestamptz: {
            if (v.size() != 8) return false;
            const int64_t micros = be<int64_t>(v.data());
            if (micros == INT64_MAX || micros == INT64_MIN) {
                out += micros == INT64_MAX ? "infinity" : "-infinity";
                return true;
            }
            if (!append_timestamp(out, micros)) return false;
            if (type == kTimestamptz) out += "+00:00";
            return true;
        }
        case kTime: {
            if (v.size() != 8) return false;
            bool ok = false;
            out += pg_time_text(be<int64_t>(v.data()), &ok);
            return ok;
        }
        case kTimetz: return append_timetz(out, v);
        case kInterval:
            if (v.size() != 16) return false;
            // On the wire the microseconds come first, then the days and the months.
            append_interval(out, be<int64_t>(v.data()), be<int32_t>(v.data() + 8), be<int32_t>(v.data() + 12));
            return true;
        case kUuid:
            if (v.size() != 16) return false;
            out += uuid_text(v.data());
            return true;
        case kInet:
        case kCidr: return append_inet(out, v, type == kCidr);
        case kRecord: return append_record(out, v);
        case kPoint: case kLseg: case kBox: case kLine: case kCircle: case kPath: case kPolygon:
            return append_geometry(out, type, v);
        case kXid8:
            if (v.size() != 8) return false;
            out += std::to_string(be<uint64_t>(v.data()));
            return true;
        case kTid:
            // The block, then the item within it.
            if (v.size() != 6) return false;
            out += fmt::format("({},{})", be<uint32_t>(v.data()), be<uint16_t>(v.data() + 4));
            return true;
        case kPgLsn: {
            if (v.size() != 8) return false;
            const uint64_t lsn = be<uint64_t>(v.data());
            // The two halves are written as separate hexadecimal numbers without padding:
            // 0x16B374D848 becomes "16/B374D848".
            out += fmt::format("{:X}/{:X}", lsn >> 32, lsn & 0xFFFFFFFF);
            return true;
        }
        case kChar: {
            // One byte: none for a zero, an octal escape past ASCII.
            if (v.size() != 1) return false;
            const auto c = uint8_t(v[0]);
            if (c >= 0x80) {
                // Three octal digits follow the backslash: byte 0xE9 is written as "\351".
                out += '\\';
                out += char('0' + (c >> 6));
                out += char('0' + ((c >> 3) & 7));
                out += char('0' + (c & 7));
            } else if (c != 0) {
                out += char(c);
            }
            return true;
        }
        case kXml:
            if (!is_valid_utf8(v)) return false;
            out += v;
            return true;
        case kBit:
        case kVarbit: {
            // The number of bits, then the bits from the first, eight a byte.
            if (v.size() < 4) return false;
            const int32_t bits = be<int32_t>(v.data());
            // The bits are rounded up to whole bytes, so 10 bits need two; the six spare bits at
            // the end are not written.
            if (bits < 0 || v.size() != 4 + (size_t(bits) + 7) / 8) return false;
            for (int32_t i = 0; i < bits; ++i) out += (uint8_t(v[4 + size_t(i) / 8]) >> (7 - i % 8)) & 1 ? '1' : '0';
            return true;
        }
        case kMacaddr:
        case kMacaddr8: {
            if (v.size() != (type == kMacaddr ? 6u : 8u)) return false;
            for (size_t i = 0; i < v.size(); ++i) out += fmt::format("{}{:02x}", i ? ":" : "", uint8_t(v[i]));
            return true;
        }
        default:
            // An array of a built-in type or a range, as a record's field or
            // an array's element.
            if (builtin_type_name(type).starts_with('_')) return append_array(out, v, false);
            if (Oid element = range_element(type)) return append_range(out, element, v);
            // Nothing has been written to `out` for an unknown type, and append_array counts on
            // that when it falls back to an enum label.
            return false;
    }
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
    // Every field is nullable, even one the table declares not null, because a value that cannot
    // be decoded is stored as null. The fields keep the order of `columns`, so one index serves
    // both.
    for (const auto& c : columns) fields.push_back(Field{c.name, arrow_type(c.type), true});
    return platform::arrow::make_schema(std::move(fields));
}

PgBatchBuilder::PgBatchBuilder(platform::arrow::SchemaRef schema) : schema_(std::move(schema)) {
    builders_.reserve(schema_->size());
    // Builder i belongs to column i of the schema.
    for (const auto& f : schema_->fields) builders_.emplace_back(f.type, 1024, 1024);
}

void postgres_rows_to_arrow(PgBatchBuilder& bb, std::span<const PgCell> row, std::span<const PgColumn> columns) {
    for (size_t i = 0; i < bb.builders_.size(); ++i) {
        ArrayBuilder& b = bb.builders_[i];
        // `columns` must have an entry for each builder, but `row` may be shorter: a missing cell
        // takes the default PgCell, the same value the streaming loop stores for a null.
        const PgCell& cell = i < row.size() ? row[i] : PgCell{};
        if (cell.len < 0) {
            b.append_null();
            continue;
        }
        std::string_view v(cell.data, size_t(cell.len));
        // Each branch appends exactly one entry. A cell whose size does not fit its type becomes
        // null, so the fixed-width reads never go past its end.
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
                // The Arrow type says only "text" here, so the column description is passed along
                // to tell the server's types apart.
                append_text_value(b, columns[i], v, bb.scratch_);
                break;
        }
    }
    // finish() leaves this set. After a result that fills its last batch exactly, the streaming
    // task thus sends no empty batch at the end, while a result without rows still sends one that
    // carries the schema.
    bb.has_rows_ = true;
}

WResult<platform::arrow::RecordBatch> PgBatchBuilder::finish() {
    // The streaming loop goes on filling the same builders afterwards, so they must come out of
    // this empty and ready for use.
    return finish_builders(schema_, std::span<platform::arrow::ArrayBuilder>(builders_));
}

WResult<platform::arrow::RecordBatch> rows_affected_batch(int64_t rows) {
    // Built once and shared by later calls. The field is not nullable because the single row
    // always has a count.
    static const auto schema = platform::arrow::make_schema({{"rows_affected", Type::Int64, false}});
    ArrayBuilder b(Type::Int64, 1);
    b.append_int64(rows);
    return record_batch_or_internal(platform::arrow::RecordBatch::make(schema, {b.finish()}));
}

}  // namespace warehouse::postgres
