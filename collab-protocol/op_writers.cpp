/*
 * Appends keyed fields to a record in three forms: JSON text, a JSON value, and CBOR bytes. In the
 * text form, a JsonObjectWriter places the comma and key, then hands back the shared buffer for a
 * json_append function to add the value. The CBOR functions write a text key and then a value,
 * nearly always through cbor_write_head. That form has no separator or end mark, so the caller
 * must first write a map head whose count matches the entries that follow. Entry order is call
 * order, and absent optionals still write their key, with null.
 */
#include "collab-protocol/op_writers.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "platform/core/uuid.h"

namespace collab {
namespace {

// The two digits of n from 0 to 99 sit at indexes 2n and 2n + 1, so one division by 100 yields two
// characters.
constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Decimal digits of `v`, written backwards from `end`; returns the start.
char* digits_backwards(char* end, std::uint64_t v) {
    // Takes two digits a turn from the low end: 12345 writes "45", then "23", and leaves 1 for the
    // code below. The caller must leave room before `end`, up to 20 bytes for the largest 64-bit
    // value.
    while (v >= 100) {
        const unsigned pair = static_cast<unsigned>(v % 100) * 2;
        v /= 100;
        *--end = kDigitPairs[pair + 1];
        *--end = kDigitPairs[pair];
    }
    // One or two digits remain. Splitting here avoids a leading zero, and a `v` of 0 still writes
    // "0".
    if (v >= 10) {
        const unsigned pair = static_cast<unsigned>(v) * 2;
        *--end = kDigitPairs[pair + 1];
        *--end = kDigitPairs[pair];
    } else {
        *--end = static_cast<char>('0' + v);
    }
    return end;
}

// 1 for the bytes a JSON string cannot hold as they are.
struct EscapeTable {
    // One slot per byte value, so an index of type unsigned char cannot run past the end. The
    // table is filled at compile time.
    bool needs[256] = {};
    constexpr EscapeTable() {
        for (int i = 0; i < 0x20; ++i) needs[i] = true;
        needs[static_cast<unsigned char>('"')] = true;
        needs[static_cast<unsigned char>('\\')] = true;
    }
};
constexpr EscapeTable kEscape;

void append_bytes(CborOut& out, const void* data, std::size_t n) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    out.insert(out.end(), p, p + n);
}

}  // namespace

// --- JSON --------------------------------------------------------------------

std::string& JsonObjectWriter::key(std::string_view k) {
    // The returned buffer ends in ':', so the caller must append exactly one value before asking
    // for the next key.
    if (has_entry_) out_ += ',';
    has_entry_ = true;
    json_append_string(out_, k);
    out_ += ':';
    return out_;
}

void json_append_string(std::string& out, std::string_view s) {
    out += '"';
    // `run` is the start of the bytes not yet copied. Stretches that need no escape are appended
    // in one call rather than byte by byte.
    std::size_t run = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        // Plain char may be signed, and a byte from 0x80 up would then give a negative table
        // index.
        const auto c = static_cast<unsigned char>(s[i]);
        if (!kEscape.needs[c]) continue;
        // Flush the clean bytes before the escaped one, then restart the run just after it, so the
        // raw byte itself is never copied.
        out.append(s.data() + run, i - run);
        run = i + 1;
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case 0x08: out += "\\b"; break;
            case 0x09: out += "\\t"; break;
            case 0x0A: out += "\\n"; break;
            case 0x0C: out += "\\f"; break;
            case 0x0D: out += "\\r"; break;
            default: {
                static constexpr char kHex[] = "0123456789abcdef";
                const char esc[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0x0F]};
                out.append(esc, 6);
            }
        }
    }
    // The tail after the last escape, or the whole text when nothing needed one.
    out.append(s.data() + run, s.size() - run);
    out += '"';
}

void json_append_u32(std::string& out, std::uint32_t v) { json_append_u64(out, v); }

void json_append_u64(std::string& out, std::uint64_t v) {
    // The largest 64-bit value, 18446744073709551615, has exactly 20 digits. No terminator is
    // written, so the length comes from the pointers.
    char buf[20];
    char* end = buf + sizeof buf;
    const char* start = digits_backwards(end, v);
    out.append(start, static_cast<std::size_t>(end - start));
}

void json_append_f32(std::string& out, float v) {
    // NaN and infinity must be replaced before to_chars, whose text for them has no 'e' for the
    // parsing below to find.
    if (std::isnan(v)) v = 0.0f;
    if (std::isinf(v)) v = std::copysign(std::numeric_limits<float>::max(), v);
    // signbit also catches negative zero, which a comparison with 0 would miss. From here on `v`
    // is not negative, so the digits carry no sign.
    if (std::signbit(v)) {
        out += '-';
        v = -v;
    }
    if (v == 0.0f) {
        out += "0.0";
        return;
    }
    // The shortest round-trip digits as d.ddde±xx, taken apart.
    char sci[32];
    // With no precision given, to_chars yields the shortest digits that read back to the same
    // float, at most nine, so `sci` and `digits` have room to spare.
    const auto r = std::to_chars(sci, sci + sizeof sci, v, std::chars_format::scientific);
    const char* e = static_cast<const char*>(std::memchr(sci, 'e', static_cast<std::size_t>(r.ptr - sci)));
    char digits[16];
    int n = 0;
    // Collect the significant digits without the point: 1234.5 arrives as 1.2345e+03 and leaves
    // "12345" with n = 5 and exp = 3.
    for (const char* p = sci; p < e; ++p)
        if (*p != '.') digits[n++] = *p;
    while (n > 1 && digits[n - 1] == '0') --n;
    int exp = 0;
    const char* p = e + 1;
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    for (; p < r.ptr; ++p) exp = exp * 10 + (*p - '0');
    if (negative) exp = -exp;

    char buf[48];
    char* o = buf;
    // `exp` is the power of ten of the first digit. The plain forms need at most 16 characters,
    // well inside `buf`.
    if (exp >= -6 && exp <= 12) {
        if (exp < 0) {
            *o++ = '0';
            *o++ = '.';
            // 0.0015 has digits "15" and exp -3, so two zeros go between the point and the digits.
            for (int i = 0; i < -exp - 1; ++i) *o++ = '0';
            for (int i = 0; i < n; ++i) *o++ = digits[i];
        } else if (exp < n - 1) {
            // The point falls inside the digits, after the one at index `exp`: "12345" with exp 3
            // gives 1234.5.
            for (int i = 0; i < n; ++i) {
                *o++ = digits[i];
                if (i == exp) *o++ = '.';
            }
        } else {
            // A whole number is padded with zeros up to its units place and then given ".0": digit
            // "1" with exp 2 becomes 100.0.
            for (int i = 0; i < n; ++i) *o++ = digits[i];
            for (int i = 0; i < exp + 1 - n; ++i) *o++ = '0';
            *o++ = '.';
            *o++ = '0';
        }
    } else {
        *o++ = digits[0];
        // A single digit takes no point, as in 1e+20; more digits give a form such as 1.5e-7.
        if (n > 1) {
            *o++ = '.';
            for (int i = 1; i < n; ++i) *o++ = digits[i];
        }
        *o++ = 'e';
        *o++ = exp < 0 ? '-' : '+';
        // Rewriting the exponent from its number drops the padding zero of to_chars, so e-07
        // becomes e-7. A float's exponent has at most two digits.
        char ebuf[8];
        char* eend = ebuf + sizeof ebuf;
        const char* estart = digits_backwards(eend, static_cast<std::uint64_t>(exp < 0 ? -exp : exp));
        while (estart < eend) *o++ = *estart++;
    }
    out.append(buf, static_cast<std::size_t>(o - buf));
}

void json_append_id(std::string& out, const Uuid& id) {
    // 36 characters of id text between two quotes. The text is hex digits and hyphens, so it skips
    // the escaping step.
    char text[38];
    text[0] = '"';
    platform::write_uuid_text(id.bytes, text + 1);
    text[37] = '"';
    out.append(text, sizeof text);
}

void write_u32_entry(JsonObjectWriter& w, std::string_view key, std::uint32_t v) { json_append_u32(w.key(key), v); }

void write_uuid_entry(JsonObjectWriter& w, std::string_view key, const Uuid& id) { json_append_id(w.key(key), id); }

void write_string_entry(JsonObjectWriter& w, std::string_view key, std::string_view text) {
    json_append_string(w.key(key), text);
}

void write_optional_text_entry(JsonObjectWriter& w, std::string_view key, const std::optional<std::string>& text) {
    std::string& out = w.key(key);
    // An empty but present text is written as "", which stays distinct from null.
    if (text)
        json_append_string(out, *text);
    else
        out += "null";
}

void write_bool_entry(JsonObjectWriter& w, std::string_view key, bool v) { w.key(key) += v ? "true" : "false"; }

void write_f32_entry(JsonObjectWriter& w, std::string_view key, float v) { json_append_f32(w.key(key), v); }

void write_range_entry(JsonObjectWriter& w, const CellRange& range) {
    // The inner writer appends to the same string as `w`, right after the key. It must be closed
    // before `w` takes another entry, or the two objects would run together.
    JsonObjectWriter inner(w.key("range"));
    write_u32_entry(inner, "row0", range.row0);
    write_u32_entry(inner, "col0", range.col0);
    write_u32_entry(inner, "row1", range.row1);
    write_u32_entry(inner, "col1", range.col1);
    inner.close();
}

// The patch goes in as an escaped string, not as nested JSON: {"a":1} appears as "{\"a\":1}".
void write_style_patch_entry(JsonObjectWriter& w, std::string_view patch) { write_string_entry(w, "style_patch", patch); }

void write_rule_entry(JsonObjectWriter& w, const std::optional<std::string>& rule) {
    write_optional_text_entry(w, "rule", rule);
}

void write_filter_entry(JsonObjectWriter& w, const std::optional<std::string>& filter) {
    write_optional_text_entry(w, "filter", filter);
}

void write_perm_entry(JsonObjectWriter& w, const std::vector<std::uint32_t>& perm) {
    std::string& out = w.key("perm");
    out += '[';
    for (std::size_t i = 0; i < perm.size(); ++i) {
        // An empty list skips the loop and gives [].
        if (i) out += ',';
        json_append_u32(out, perm[i]);
    }
    out += ']';
}

void write_after_entry(JsonObjectWriter& w, const std::optional<Uuid>& after) {
    std::string& out = w.key("after");
    if (after)
        json_append_id(out, *after);
    else
        out += "null";
}

void write_sheet_kind_entry(JsonObjectWriter& w, SheetKind kind) {
    // The names are fixed and need no escaping, so the quotes are part of the literals. A kind
    // other than DataView is written as Grid.
    w.key("kind") += kind == SheetKind::DataView ? "\"DataView\"" : "\"Grid\"";
}

void write_color_entry(JsonObjectWriter& w, const std::optional<std::uint32_t>& color) {
    std::string& out = w.key("color");
    // A color of 0 is a value and is written as 0; only an absent one is null.
    if (color)
        json_append_u32(out, *color);
    else
        out += "null";
}

void write_byte_array_entry(JsonObjectWriter& w, std::string_view key, std::string_view bytes) {
    std::string& out = w.key(key);
    // A byte takes at most three digits and a comma, and the brackets add two, so the loop cannot
    // force another reallocation.
    out.reserve(out.size() + bytes.size() * 4 + 2);
    out += '[';
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i) out += ',';
        // Without the cast a signed char of 0xFF would widen to 4294967295 instead of 255.
        json_append_u32(out, static_cast<unsigned char>(bytes[i]));
    }
    out += ']';
}

// --- JSON value --------------------------------------------------------------

namespace {

// Appends: the operations never repeat a key.
void put(json::Object& o, std::string_view key, json::Value v) { o.insert_or_assign(std::string(key), std::move(v)); }

json::Value uuid_value(const Uuid& id) {
    // The string is sized first because the id text is written straight into its storage.
    std::string text(36, '\0');
    platform::write_uuid_text(id.bytes, text.data());
    return json::Value(std::move(text));
}

}  // namespace

void put_op_entry(json::Object& o, std::string_view op_name) { put(o, "op", json::Value(op_name)); }

void put_uuid_entry(json::Object& o, std::string_view key, const Uuid& id) { put(o, key, uuid_value(id)); }

void put_u32_entry(json::Object& o, std::string_view key, std::uint32_t v) { put(o, key, json::Value(v)); }

void put_f32_entry(json::Object& o, std::string_view key, float v) {
    // This differs from json_append_f32, which puts 0.0 or the largest float in place of a
    // non-finite value.
    put(o, key, std::isfinite(v) ? json::Value(static_cast<double>(v)) : json::Value());
}

void put_optional_text_entry(json::Object& o, std::string_view key, const std::optional<std::string>& text) {
    put(o, key, text ? json::Value(*text) : json::Value());
}

void put_after_entry(json::Object& o, const std::optional<Uuid>& after) {
    put(o, "after", after ? uuid_value(*after) : json::Value());
}

void put_text_entry(json::Object& o, std::string_view key, std::string_view text) { put(o, key, json::Value(text)); }

void put_bool_entry(json::Object& o, std::string_view key, bool v) { put(o, key, json::Value(v)); }

void put_range_entry(json::Object& o, const CellRange& range) {
    // Built apart and then moved into `o`, so the four bounds form a nested object under one key.
    json::Object inner;
    inner.reserve(4);
    put_u32_entry(inner, "row0", range.row0);
    put_u32_entry(inner, "col0", range.col0);
    put_u32_entry(inner, "row1", range.row1);
    put_u32_entry(inner, "col1", range.col1);
    put(o, "range", json::Value(std::move(inner)));
}

void put_perm_entry(json::Object& o, const std::vector<std::uint32_t>& perm) {
    json::Array list;
    list.reserve(perm.size());
    for (std::uint32_t v : perm) list.emplace_back(v);
    put(o, "perm", json::Value(std::move(list)));
}

void put_sheet_kind_entry(json::Object& o, SheetKind kind) {
    put(o, "kind", json::Value(kind == SheetKind::DataView ? "DataView" : "Grid"));
}

void put_color_entry(json::Object& o, const std::optional<std::uint32_t>& color) {
    put(o, "color", color ? json::Value(*color) : json::Value());
}

void put_byte_array_entry(json::Object& o, std::string_view key, std::string_view bytes) {
    json::Array list;
    list.reserve(bytes.size());
    // The inner cast drops the sign, so 0xFF is stored as 255 and not -1; the outer one makes it a
    // plain number rather than a character type.
    for (char c : bytes) list.emplace_back(static_cast<unsigned>(static_cast<unsigned char>(c)));
    put(o, key, json::Value(std::move(list)));
}

// --- CBOR --------------------------------------------------------------------

void cbor_write_head(CborOut& out, std::uint8_t major, std::uint64_t arg) {
    // The major type fills the top three bits and the low five hold a small argument: major 3 with
    // length 5 is the single byte 0x65.
    const auto m = static_cast<std::uint8_t>(major << 5);
    if (arg < 24) {
        out.push_back(static_cast<std::uint8_t>(m | arg));
    } else if (arg <= 0xFF) {
        // Low bits of 24, 25, 26 and 27 announce an argument of 1, 2, 4 or 8 bytes, high byte
        // first. With major 0, 500 is 19 01 F4.
        const std::uint8_t b[2] = {static_cast<std::uint8_t>(m | 24), static_cast<std::uint8_t>(arg)};
        append_bytes(out, b, 2);
    } else if (arg <= 0xFFFF) {
        const std::uint8_t b[3] = {static_cast<std::uint8_t>(m | 25), static_cast<std::uint8_t>(arg >> 8),
                                   static_cast<std::uint8_t>(arg)};
        append_bytes(out, b, 3);
    } else if (arg <= 0xFFFFFFFFULL) {
        const std::uint8_t b[5] = {static_cast<std::uint8_t>(m | 26), static_cast<std::uint8_t>(arg >> 24),
                                   static_cast<std::uint8_t>(arg >> 16), static_cast<std::uint8_t>(arg >> 8),
                                   static_cast<std::uint8_t>(arg)};
        append_bytes(out, b, 5);
    } else {
        std::uint8_t b[9] = {static_cast<std::uint8_t>(m | 27)};
        // The shift falls from 56 to 0 in steps of 8, which puts the highest byte first whatever
        // the machine's byte order.
        for (int i = 0; i < 8; ++i) b[1 + i] = static_cast<std::uint8_t>(arg >> (56 - 8 * i));
        append_bytes(out, b, 9);
    }
}

void cbor_write_text(CborOut& out, std::string_view text) {
    // The length counts bytes, not characters. The bytes are copied unchecked, so the caller must
    // supply the UTF-8 that CBOR requires of a text.
    cbor_write_head(out, 3, text.size());
    append_bytes(out, text.data(), text.size());
}

namespace {

void cbor_write_id(CborOut& out, const Uuid& id) {
    // Major 2 (byte string) with length 16: 2 << 5 | 16 is 0x50.
    out.push_back(0x50);
    append_bytes(out, id.bytes.data(), 16);
}

void cbor_write_null(CborOut& out) { out.push_back(0xF6); }

// The half-precision pattern of a 32-bit float when it holds the value
// exactly (infinities and NaNs whose payload fits included).
std::optional<std::uint16_t> exact_half(float v) {
    const auto bits = std::bit_cast<std::uint32_t>(v);
    // Moves the sign from bit 31 to bit 15, its place in a half.
    const auto sign = static_cast<std::uint16_t>((bits >> 16) & 0x8000);
    const int exp = static_cast<int>((bits >> 23) & 0xFF);
    const std::uint32_t mant = bits & 0x7FFFFF;
    if (exp == 0xFF) {
        // A half keeps 10 of the 23 mantissa bits, so a set bit among the low 13 would be lost.
        // Infinity has a zero mantissa and becomes 0x7C00 plus the sign.
        if (mant & 0x1FFF) return std::nullopt;
        return static_cast<std::uint16_t>(sign | 0x7C00 | (mant >> 13));
    }
    // Zero keeps its sign, so -0.0 becomes 0x8000.
    if (exp == 0) {
        if (mant != 0) return std::nullopt;  // far below half's range
        return sign;
    }
    const int e = exp - 127;
    // The normal range of a half, whose exponent bias is 15 instead of 127. 1.5 has e = 0 and
    // mantissa 0x400000, giving 0x3C00 | 0x200 = 0x3E00; 0.1f has low bits set and is refused.
    if (e >= -14 && e <= 15) {
        if (mant & 0x1FFF) return std::nullopt;
        return static_cast<std::uint16_t>(sign | ((e + 15) << 10) | (mant >> 13));
    }
    if (e >= -24 && e < -14) {
        // A half subnormal: the full significand shifted down without loss.
        const std::uint32_t full = 0x800000 | mant;
        // Half subnormals count in units of 2^-24, and the value is full * 2^(e - 23), hence a
        // right shift by -1 - e. For 2^-15 the shift is 14 and 0x800000 becomes 0x200, which is
        // 512 units.
        const int shift = -1 - e;
        if (full & ((1u << shift) - 1)) return std::nullopt;
        return static_cast<std::uint16_t>(sign | (full >> shift));
    }
    // The magnitude is 2^16 or more, or below 2^-24, so no half can hold it.
    return std::nullopt;
}

}  // namespace

void cbor_write_f32(CborOut& out, float v) {
    // A 32-bit value widened to 64 bits always fits single precision, so
    // double precision is never needed.
    if (auto half = exact_half(v)) {
        // 0xF9 marks a half and 0xFA below a single, both high byte first: 1.5 is F9 3E 00.
        const std::uint8_t b[3] = {0xF9, static_cast<std::uint8_t>(*half >> 8), static_cast<std::uint8_t>(*half)};
        append_bytes(out, b, 3);
        return;
    }
    const auto bits = std::bit_cast<std::uint32_t>(v);
    const std::uint8_t b[5] = {0xFA, static_cast<std::uint8_t>(bits >> 24), static_cast<std::uint8_t>(bits >> 16),
                               static_cast<std::uint8_t>(bits >> 8), static_cast<std::uint8_t>(bits)};
    append_bytes(out, b, 5);
}

void cbor_write_id_entry(CborOut& out, std::string_view key, const Uuid& id) {
    cbor_write_text(out, key);
    cbor_write_id(out, id);
}

void cbor_write_u32_entry(CborOut& out, std::string_view key, std::uint32_t v) {
    cbor_write_text(out, key);
    cbor_write_head(out, 0, v);
}

void cbor_write_text_entry(CborOut& out, std::string_view key, std::string_view text) {
    cbor_write_text(out, key);
    cbor_write_text(out, text);
}

void cbor_write_opt_text_entry(CborOut& out, std::string_view key, const std::optional<std::string>& text) {
    cbor_write_text(out, key);
    if (text)
        cbor_write_text(out, *text);
    else
        cbor_write_null(out);
}

void cbor_write_f32_entry(CborOut& out, std::string_view key, float v) {
    cbor_write_text(out, key);
    cbor_write_f32(out, v);
}

void cbor_write_byte_list(CborOut& out, const std::vector<std::uint8_t>& bytes) {
    cbor_write_head(out, 4, bytes.size());
    // At most two output bytes per input byte; written in place, then trimmed.
    const std::size_t start = out.size();
    // `start` was taken after the head, so the head is not overwritten. Nothing may grow `out`
    // until the final resize, because `p` points into its storage.
    out.resize(start + 2 * bytes.size());
    std::uint8_t* p = out.data() + start;
    for (std::uint8_t b : bytes) {
        // Values from 24 up do not fit in the head byte and need the 0x18 prefix: {5, 200} becomes
        // 82 05 18 C8.
        if (b >= 24) *p++ = 0x18;
        *p++ = b;
    }
    out.resize(static_cast<std::size_t>(p - out.data()));
}

void cbor_write_id_bytes_list_entry(CborOut& out, std::string_view key,
                                    const std::vector<std::pair<Uuid, std::vector<std::uint8_t>>>& list) {
    cbor_write_text(out, key);
    cbor_write_head(out, 4, list.size());
    for (const auto& [id, payload] : list) {
        // 0x82 is an array of two, the id and its payload.
        out.push_back(0x82);
        cbor_write_id(out, id);
        cbor_write_byte_list(out, payload);
    }
}

void cbor_write_range_entry(CborOut& out, const CellRange& range) {
    cbor_write_text(out, "range");
    // 0xA4 is a map of four. The count must change together with the entries below, or a reader
    // would take the wrong items as part of the map.
    out.push_back(0xA4);
    cbor_write_u32_entry(out, "row0", range.row0);
    cbor_write_u32_entry(out, "col0", range.col0);
    cbor_write_u32_entry(out, "row1", range.row1);
    cbor_write_u32_entry(out, "col1", range.col1);
}

void cbor_write_after_entry(CborOut& out, const std::optional<Uuid>& after) {
    cbor_write_text(out, "after");
    if (after)
        cbor_write_id(out, *after);
    else
        cbor_write_null(out);
}

void cbor_write_color_entry(CborOut& out, const std::optional<std::uint32_t>& color) {
    cbor_write_text(out, "color");
    if (color)
        cbor_write_head(out, 0, *color);
    else
        cbor_write_null(out);
}

void cbor_write_bytes_entry(CborOut& out, std::string_view bytes) {
    cbor_write_text(out, "bytes");
    // Major 2 makes this a real byte string, unlike write_byte_array_entry and
    // cbor_write_byte_list, which write arrays of numbers.
    cbor_write_head(out, 2, bytes.size());
    append_bytes(out, bytes.data(), bytes.size());
}

void cbor_write_sheet_kind_entry(CborOut& out, SheetKind kind) {
    cbor_write_text_entry(out, "kind", kind == SheetKind::DataView ? "DataView" : "Grid");
}

void cbor_write_merged_entry(CborOut& out, bool merged) {
    cbor_write_text(out, "merged");
    // 0xF5 is CBOR true and 0xF4 is false.
    out.push_back(merged ? 0xF5 : 0xF4);
}

void cbor_write_rule_entry(CborOut& out, const std::optional<std::string>& rule) {
    cbor_write_opt_text_entry(out, "rule", rule);
}

void cbor_write_style_patch_entry(CborOut& out, std::string_view patch) {
    cbor_write_text_entry(out, "style_patch", patch);
}

void cbor_write_filter_entry(CborOut& out, const std::optional<std::string>& filter) {
    cbor_write_opt_text_entry(out, "filter", filter);
}

void cbor_write_perm_entry(CborOut& out, const std::vector<std::uint32_t>& perm) {
    cbor_write_text(out, "perm");
    cbor_write_head(out, 4, perm.size());
    for (std::uint32_t v : perm) cbor_write_head(out, 0, v);
}

void cbor_write_opt_u32_pair_entry(CborOut& out, std::string_view key,
                                   const std::optional<std::pair<std::uint32_t, std::uint32_t>>& pair) {
    cbor_write_text(out, key);
    if (!pair) {
        cbor_write_null(out);
        return;
    }
    // The absent case has returned above, so the pair can be read here. It is written as an array
    // of two, first before second.
    out.push_back(0x82);
    cbor_write_head(out, 0, pair->first);
    cbor_write_head(out, 0, pair->second);
}

}  // namespace collab
