#include "datatable/selection/paste.h"

#include "sheetcore/text_space.h"

#include <array>
#include <charconv>
#include <cstdint>

namespace datatable {
namespace {

bool skipped_sign(char32_t c) {
    static constexpr std::array<char32_t, 21> kSkipped = {
        U' ',     U'$',     U'\u00A0', U'\u202F', U'\u00A2', U'\u00A3', U'\u00A5', U'\u0E3F', U'\u20A1', U'\u20A6', U'\u20A9',
        U'\u20AA', U'\u20AB', U'\u20AC', U'\u20B1', U'\u20B2', U'\u20B4', U'\u20B5', U'\u20B8', U'\u20B9', U'\u20BA'};
    if (c == U'\u20BD') return true;
    for (char32_t s : kSkipped) {
        if (s == c) return true;
    }
    return false;
}

bool all_digits(std::string_view s) {
    for (char c : s) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

}  // namespace

bool reads_as_double(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty() || text.front() == '+') return false;
    double v = 0;
    const auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // Out-of-range literals still are literals.
    if (ec != std::errc() && ec != std::errc::result_out_of_range) return false;
    if (p != text.data() + text.size()) return false;
    // from_chars also reads "nan(chars)"; only the plain words count.
    return text.find('(') == std::string_view::npos;
}

std::optional<std::string> normalize_numeric_text(std::string_view raw) {
    std::string_view text = sheetcore::trim(raw);
    if (text.empty() || reads_as_double(text)) return std::nullopt;
    bool negative = false;
    if (text.size() > 1 && text.front() == '(' && text.back() == ')') {
        negative = true;
        text = sheetcore::trim(text.substr(1, text.size() - 2));
        if (text.empty()) return std::nullopt;
    }
    std::string kept;
    for (std::size_t i = 0; i < text.size();) {
        const auto [c, n] = sheetcore::decode_utf8(text.substr(i));
        i += n;
        if ((c >= U'0' && c <= U'9') || c == U'.' || c == U',') {
            kept.push_back(static_cast<char>(c));
        } else if (skipped_sign(c)) {
            continue;
        } else if (c == U'-' || c == U'\u2212') {
            if (!kept.empty() || negative) return std::nullopt;
            negative = true;
        } else {
            return std::nullopt;
        }
    }
    if (kept.empty()) return std::nullopt;
    const auto dot = kept.find('.');
    std::string_view whole = std::string_view(kept).substr(0, dot);
    const bool has_fraction = dot != std::string::npos;
    const std::string_view fraction = has_fraction ? std::string_view(kept).substr(dot + 1) : std::string_view{};

    std::string digits;
    if (whole.find(',') != std::string_view::npos) {
        std::size_t groups = 0;
        std::size_t start = 0;
        while (true) {
            const auto comma = whole.find(',', start);
            const std::string_view group = whole.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
            if (!all_digits(group)) return std::nullopt;
            if (groups == 0 ? (group.empty() || group.size() > 3) : group.size() != 3) return std::nullopt;
            digits += group;
            ++groups;
            if (comma == std::string_view::npos) break;
            start = comma + 1;
        }
        if (groups < 2) return std::nullopt;
    } else {
        if (!all_digits(whole)) return std::nullopt;
        if (whole.empty() && !has_fraction) return std::nullopt;
        digits = whole;
    }
    if (has_fraction && (fraction.empty() || !all_digits(fraction))) return std::nullopt;

    std::string out = negative ? "-" : "";
    out += digits.empty() ? "0" : digits;
    if (has_fraction) {
        out += '.';
        out += fraction;
    }
    if (!reads_as_double(out)) return std::nullopt;
    return out;
}

}  // namespace datatable
