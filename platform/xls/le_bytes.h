// Little-endian fields and UTF-16 text of the binary workbook formats, read
// from bounded views: every read says whether the bytes were there.
#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace xls {

class ByteCursor {
public:
    explicit ByteCursor(std::string_view bytes) : bytes_(bytes) {}

    std::size_t left() const { return bytes_.size() - pos_; }
    std::size_t pos() const { return pos_; }
    bool skip(std::size_t n) {
        if (n > left()) return false;
        pos_ += n;
        return true;
    }
    bool bytes(std::size_t n, std::string_view& out) {
        if (n > left()) return false;
        out = bytes_.substr(pos_, n);
        pos_ += n;
        return true;
    }
    template <class T>
    bool read(T& out) {
        if (sizeof(T) > left()) return false;
        std::uint64_t v = 0;
        for (std::size_t i = 0; i < sizeof(T); ++i)
            v |= std::uint64_t{static_cast<unsigned char>(bytes_[pos_ + i])} << (8 * i);
        pos_ += sizeof(T);
        if constexpr (sizeof(T) == 8 && std::is_floating_point_v<T>) std::memcpy(&out, &v, 8);
        else out = static_cast<T>(v);
        return true;
    }

private:
    std::string_view bytes_;
    std::size_t pos_ = 0;
};

inline void append_utf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// UTF-16LE code units as UTF-8; an unpaired surrogate becomes U+FFFD.
// `pending` carries a high surrogate across calls (a text split over
// records), 0 when none.
inline void append_utf16(std::string& out, std::string_view units, std::uint32_t& pending) {
    for (std::size_t i = 0; i + 1 < units.size(); i += 2) {
        const std::uint32_t u = static_cast<unsigned char>(units[i]) | (static_cast<unsigned char>(units[i + 1]) << 8);
        if (u >= 0xD800 && u < 0xDC00) {
            if (pending) append_utf8(out, 0xFFFD);
            pending = u;
            continue;
        }
        if (u >= 0xDC00 && u < 0xE000) {
            if (pending) append_utf8(out, 0x10000 + ((pending - 0xD800) << 10) + (u - 0xDC00));
            else append_utf8(out, 0xFFFD);
            pending = 0;
            continue;
        }
        if (pending) append_utf8(out, 0xFFFD);
        pending = 0;
        append_utf8(out, u);
    }
}
inline void finish_utf16(std::string& out, std::uint32_t& pending) {
    if (pending) append_utf8(out, 0xFFFD);
    pending = 0;
}
// One byte a character: the low bytes of UTF-16, that is Latin-1.
inline void append_latin1(std::string& out, std::string_view bytes) {
    for (char c : bytes) append_utf8(out, static_cast<unsigned char>(c));
}

// A cell error code of the binary formats as the cell shows it; empty for
// an unknown code.
inline std::string_view error_code_text(std::uint8_t code) {
    switch (code) {
        case 0x00: return "#NULL!";
        case 0x07: return "#DIV/0!";
        case 0x0F: return "#VALUE!";
        case 0x17: return "#REF!";
        case 0x1D: return "#NAME?";
        case 0x24: return "#NUM!";
        case 0x2A: return "#N/A";
        case 0x2B: return "#GETTING_DATA";
    }
    return {};
}

// An RK number: a 30-bit integer or the high 30 bits of a double, either
// optionally divided by 100.
inline double rk_value(std::uint32_t rk) {
    double v;
    if (rk & 2) {
        v = static_cast<double>(static_cast<std::int32_t>(rk) >> 2);
    } else {
        const std::uint64_t bits = std::uint64_t{rk & 0xFFFFFFFCu} << 32;
        std::memcpy(&v, &bits, 8);
    }
    return (rk & 1) ? v / 100.0 : v;
}

// A column as its letters ("A", "AB").
inline std::string column_name(std::uint32_t col) {
    std::string s;
    for (std::uint64_t c = std::uint64_t{col} + 1; c > 0; c = (c - 1) / 26)
        s.insert(s.begin(), static_cast<char>('A' + (c - 1) % 26));
    return s;
}

// A sheet name as a reference prefix: quoted when it holds anything but
// letters, digits, "_" and ".", or starts with a digit.
inline std::string sheet_prefix(std::string_view name) {
    bool plain = !name.empty() && !(name[0] >= '0' && name[0] <= '9');
    for (char c : name) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
                        c == '.' || static_cast<unsigned char>(c) >= 0x80;
        if (!ok) plain = false;
    }
    if (plain) return std::string(name) + "!";
    std::string out = "'";
    for (char c : name) {
        if (c == '\'') out += '\'';
        out += c;
    }
    return out + "'!";
}

// A reference to a cell of a defined name's formula ("$A$1"): the column
// field's two high bits say which parts are relative.
inline std::string reference_cell_text(std::uint32_t row, std::uint16_t col_field) {
    const bool col_relative = col_field & 0x4000;
    const bool row_relative = col_field & 0x8000;
    return (col_relative ? "" : "$") + column_name(col_field & 0x3FFF) + (row_relative ? "" : "$") +
           std::to_string(std::uint64_t{row} + 1);
}

// The text of a defined name's formula when it is 3-D cell and area
// references joined by unions ("Data!$B$2:$B$5" or "Data!$A$1,Data!$C$1:$C$3");
// none for any other formula. `Row` is the width of a row number (two bytes
// in BIFF8, four in xlsb); `sheet_of(ixti)` names the sheet of a reference,
// or none when it points outside the workbook. `memfunc_size` is the width
// of the size field of the token that may wrap a union (0: not accepted).
template <class Row, class SheetOf>
std::optional<std::string> name_reference_text(std::string_view formula, SheetOf&& sheet_of,
                                               std::size_t memfunc_size) {
    ByteCursor in(formula);
    std::string text;
    int stack = 0;
    std::uint8_t token = 0;
    while (in.read(token)) {
        std::uint16_t ixti = 0;
        std::string ref;
        if (token == 0x3A || token == 0x5A || token == 0x7A) {  // a 3-D cell
            Row row = 0;
            std::uint16_t col = 0;
            if (!in.read(ixti) || !in.read(row) || !in.read(col)) return std::nullopt;
            ref = reference_cell_text(row, col);
        } else if (token == 0x3B || token == 0x5B || token == 0x7B) {  // a 3-D area
            Row r1 = 0, r2 = 0;
            std::uint16_t c1 = 0, c2 = 0;
            if (!in.read(ixti) || !in.read(r1) || !in.read(r2) || !in.read(c1) || !in.read(c2)) return std::nullopt;
            ref = reference_cell_text(r1, c1) + ":" + reference_cell_text(r2, c2);
        } else if (token == 0x10) {  // a union of the two references before it
            if (stack < 2) return std::nullopt;
            --stack;
            continue;
        } else if ((token == 0x29 || token == 0x49 || token == 0x69) && memfunc_size != 0 && text.empty()) {
            if (!in.skip(memfunc_size)) return std::nullopt;  // the size of the union that follows
            continue;
        } else {
            return std::nullopt;
        }
        const std::optional<std::string> sheet = sheet_of(ixti);
        if (!sheet) return std::nullopt;
        if (!text.empty()) text += ',';
        text += sheet_prefix(*sheet) + ref;
        ++stack;
    }
    if (stack != 1) return std::nullopt;
    return text;
}

}  // namespace xls
