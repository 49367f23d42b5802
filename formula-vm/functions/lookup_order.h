// XLOOKUP's ordered searches, shared by the general path and the stack
// machine so both answer alike: the nearest-value pass of match modes -1
// and 1 and the bisection of search modes 2 and -2. Elements are read as
// texts through an accessor (the cell's text on the general path, the
// value's text on the machine) and compared with the lookup value: numbers
// when both read as numbers, else the Unicode-lower-cased trimmed texts.
#pragma once

#include "formula-vm/text.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace functions::lookup {

class OrderKey {
public:
    explicit OrderKey(std::string_view text)
        : trimmed_(vm::trim_unicode(text)),
          lower_(vm::unicode_lower(trimmed_)),
          number_(vm::parse_decimal(trimmed_)),
          shown_number_(number_ ? shown(*number_) : 0) {}

    bool numeric() const { return number_.has_value(); }
    double number() const { return *number_; }
    // The lookup number at the 15 significant digits it is compared at.
    double shown_number() const { return shown_number_; }
    const std::string& lower() const { return lower_; }

    // The element against the lookup value: numbers when both read as
    // numbers (at 15 significant digits, as the stack machine compares
    // the numbers it shows), else the lower-cased texts byte by byte. NaN is
    // neither greater nor smaller.
    int order(std::string_view element) const {
        const std::string_view t = vm::trim_unicode(element);
        if (number_) {
            if (const auto x = vm::parse_decimal(t)) return sign_of(shown(*x), shown_number_);
        }
        return vm::compare_bytes(vm::unicode_lower(t), lower_);
    }

    // A total order for bisection: finite and infinite numbers first, then
    // NaN (all equal), then texts; so the order is a strict weak ordering
    // whatever the cells hold. Numbers are compared at 15 significant
    // digits, so that a computed 0.1+0.2 finds a typed 0.3 as the linear
    // searches find it; rounding keeps sorted data sorted.
    int total_order(std::string_view element) const {
        const std::string_view t = vm::trim_unicode(element);
        const auto x = vm::parse_decimal(t);
        const int element_class = x ? (std::isnan(*x) ? 1 : 0) : 2;
        const int key_class = number_ ? (std::isnan(*number_) ? 1 : 0) : 2;
        if (element_class != key_class) return element_class < key_class ? -1 : 1;
        if (element_class == 0) return sign_of(shown(*x), shown_number_);
        if (element_class == 1) return 0;
        return vm::compare_bytes(vm::unicode_lower(t), lower_);
    }

    static int sign_of(double a, double b) { return a > b ? 1 : (a < b ? -1 : 0); }
    // x rounded to 15 significant digits, the digits a computed number is
    // taken at (0.1+0.2 is 0.3, and so is 0.7-0.4); tiny numbers keep their
    // size (1e-20 stays below 3e-20). Not finite: x itself.
    static double shown(double x) {
        if (!std::isfinite(x)) return x;
        char buf[32];
        const auto end = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific, 14).ptr;
        double rounded = x;
        std::from_chars(buf, end, rounded);
        return rounded;
    }

private:
    std::string trimmed_;
    std::string lower_;
    std::optional<double> number_;
    double shown_number_;
};

// The nearest-value pass (after the exact search found nothing): the
// largest element not above the lookup value (smaller) or the smallest not
// below it, over n elements walked first to last (or last to first).
// Numeric lookups compare only the elements that read as numbers (at 15
// significant digits); textual ones every element as lower-cased text. A
// later element in the walk replaces the candidate only when strictly
// nearer, so among equal candidates the first met wins. An empty cell
// (blank, or white space only) holds no value and is never the candidate:
// below every text, it would otherwise be the next smaller one of a text
// that sorts before all the others.
template <class TextAt>
std::optional<std::uint64_t> nearest_index(std::uint64_t n, const OrderKey& key, bool smaller, bool reverse,
                                           TextAt&& text_at) {
    std::optional<std::uint64_t> best;
    double best_number = 0;
    std::string best_text;
    for (std::uint64_t step = 0; step < n; ++step) {
        const std::uint64_t i = reverse ? n - 1 - step : step;
        const std::string cell = text_at(i);
        const std::string_view t = vm::trim_unicode(cell);
        if (t.empty()) continue;
        if (key.numeric()) {
            const auto parsed = vm::parse_decimal(t);
            if (!parsed) continue;
            const double x = OrderKey::shown(*parsed);
            const double k = key.shown_number();
            const bool side = smaller ? x <= k : x >= k;
            const bool nearer = !best || (smaller ? x > best_number : x < best_number);
            if (side && nearer) {
                best = i;
                best_number = x;
            }
            continue;
        }
        std::string lower = vm::unicode_lower(t);
        const int c = vm::compare_bytes(lower, key.lower());
        const bool side = smaller ? c <= 0 : c >= 0;
        bool nearer = !best;
        if (best) {
            const int d = vm::compare_bytes(lower, best_text);
            nearer = smaller ? d > 0 : d < 0;
        }
        if (side && nearer) {
            best = i;
            best_text = std::move(lower);
        }
    }
    return best;
}

// Bisection over n elements sorted ascending (descending = false) or
// descending in the total order of OrderKey::total_order, with empty cells
// (blank, or showing only white space) after all of them whichever way the
// data runs: a range drawn past the end of its data, as B2:B500 over 40
// rows, is sorted that way, and an empty cell is never found or taken as
// the next value. match_mode 0 wants an equal element, -1 an equal or the
// next smaller one, 1 an equal or the next larger one; within a run of
// equal elements the first is found.
template <class TextAt>
std::optional<std::uint64_t> binary_index(std::uint64_t n, const OrderKey& key, std::int32_t mode, bool descending,
                                          TextAt&& text_at) {
    // -1 before the lookup value in the data's order, 0 equal, 1 after it,
    // 2 an empty cell.
    auto place = [&](std::uint64_t i) {
        const std::string cell = text_at(i);
        if (vm::trim_unicode(cell).empty()) return 2;
        const int c = key.total_order(cell);
        return descending ? -c : c;
    };
    std::uint64_t lo = 0;
    std::uint64_t hi = n;
    // First element not before the lookup value.
    while (lo < hi) {
        const std::uint64_t mid = lo + (hi - lo) / 2;
        if (place(mid) < 0) lo = mid + 1;
        else hi = mid;
    }
    // Every element before lo was found before the lookup value, so none
    // of them is empty; the element at lo may be.
    const int at_lo = lo < n ? place(lo) : 2;
    if (at_lo == 0) return lo;
    if (mode == 0) return std::nullopt;
    // Ascending data: elements from lo on are larger, those before smaller;
    // descending data the other way round.
    const bool want_after = descending ? mode == -1 : mode == 1;
    if (want_after) {
        if (at_lo == 1) return lo;
        return std::nullopt;
    }
    if (lo > 0) return lo - 1;
    return std::nullopt;
}

// XLOOKUP's search_mode: 1 (and 0, or a text that is no 32-bit integer) first
// to last, -1 last to first, 2 and -2 bisection over ascending and
// descending data; none for any other value.
inline std::optional<std::int32_t> xlookup_search_mode(std::int32_t raw) {
    if (raw == 0) return 1;
    if (raw == 1 || raw == -1 || raw == 2 || raw == -2) return raw;
    return std::nullopt;
}

// match_mode 0 (exact), -1 (exact or next smaller), 1 (exact or next larger)
// and 2 (wildcards, which every exact match reads anyway); any other mode
// finds nothing.
inline bool xlookup_known_match_mode(std::int32_t mode) { return mode == 0 || mode == -1 || mode == 1 || mode == 2; }

}  // namespace functions::lookup
