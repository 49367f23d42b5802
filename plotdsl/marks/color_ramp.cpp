/*
 * Gives the grid marks a common colour ramp and a ranking of nearly equal values, and gives labels
 * a readable colour and a short number text. distinct_values builds a sorted list and
 * distinct_index looks values up in it, so both need the same tolerance. The functions keep no
 * state between calls.
 */
#include "plotdsl/marks/color_ramp.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include <fmt/format.h>

#include "plotdsl/draw/number_text.h"
#include "plotdsl/marks/choropleth.h"

namespace plotdsl {

std::array<float, 3> ramp_rgb(std::string_view text) {
    const auto rgb = parse_hex_color(text).value_or(std::array<std::uint8_t, 3>{128, 128, 128});
    return {float(rgb[0]), float(rgb[1]), float(rgb[2])};
}

std::string gradient_color(std::string_view low, std::string_view high, float t) {
    const auto a = ramp_rgb(low);
    const auto b = ramp_rgb(high);
    unsigned channels[3];
    for (int i = 0; i < 3; ++i) {
        const float c = std::round(a[i] + (b[i] - a[i]) * t);
        // std::clamp passes NaN through and converting NaN to unsigned is undefined, so it is
        // caught first. Halfway from black to white a channel is 127.5, rounds to 128 and prints
        // as 80.
        channels[i] = std::isnan(c) ? 0u : static_cast<unsigned>(std::clamp(c, 0.0f, 255.0f));
    }
    return fmt::format("#{:02x}{:02x}{:02x}", channels[0], channels[1], channels[2]);
}

std::vector<double> distinct_values(const std::vector<double>& values, double tolerance) {
    std::vector<double> sorted;
    sorted.reserve(values.size());
    for (double v : values) {
        if (std::isfinite(v)) sorted.push_back(v);
    }
    std::sort(sorted.begin(), sorted.end());
    std::vector<double> kept;
    for (double v : sorted) {
        // Compares with the last kept value, not the previous one, so a run of close values cannot
        // collapse into one: with tolerance 1, the values 0, 0.6 and 1.2 leave 0 and 1.2.
        if (kept.empty() || !(std::fabs(v - kept.back()) < tolerance)) kept.push_back(v);
    }
    return kept;
}

std::optional<std::size_t> distinct_index(const std::vector<double>& list, double value, double tolerance) {
    // Kept entries lie at least `tolerance` apart, so only the entries just
    // around value - tolerance can match; the one before the bound is tested
    // too, for the rounding of the subtraction.
    const auto bound = std::lower_bound(list.begin(), list.end(), value - tolerance);
    std::size_t k = static_cast<std::size_t>(bound - list.begin());
    k = k > 0 ? k - 1 : 0;
    for (const std::size_t end = std::min(list.size(), k + 4); k < end; ++k) {
        // The lowest match is the entry that absorbed the value in distinct_values, even if the
        // next entry lies nearer.
        if (std::fabs(list[k] - value) < tolerance) return k;
    }
    return std::nullopt;
}

namespace {

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string contrast_text_color(std::string_view fill, std::string_view dark) {
    while (!fill.empty() && fill.front() == '#') fill.remove_prefix(1);
    if (fill.size() != 6) return std::string(dark);
    if (std::any_of(fill.begin(), fill.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
        return std::string(dark);
    }
    float channel[3];
    for (int i = 0; i < 3; ++i) {
        const int hi = hex_digit(fill[2 * i]);
        const int lo = hex_digit(fill[2 * i + 1]);
        channel[i] = hi < 0 || lo < 0 ? 0.0f : float(hi * 16 + lo);
    }
    // "#1f3a5f" gives about 0.21 and takes white text; "#c2ad8a" gives about 0.69 and takes
    // `dark`.
    const float luma = (channel[0] / 255.0f * 0.299f + channel[1] / 255.0f * 0.587f) + channel[2] / 255.0f * 0.114f;
    return luma < 0.5f ? std::string("#ffffff") : std::string(dark);
}

std::string format_value_sig3(double value) {
    if (!std::isfinite(value)) return {};
    // Zero is handled before the logarithm, which would be minus infinity.
    if (value == 0.0) return "0";
    const double magnitude = std::floor(std::log10(std::fabs(value)));
    const int e = magnitude >= 2147483647.0    ? std::numeric_limits<int>::max()
                  : magnitude <= -2147483648.0 ? std::numeric_limits<int>::min()
                                               : static_cast<int>(magnitude);
    if (e > 2) {
        const double step = std::pow(10.0, e - 2);
        return shortest_decimal(std::round(value / step) * step);
    }
    // 0.01234 has the decimal exponent -2, so four decimals give 0.0123.
    std::string text = fixed_decimal(value, std::max(0, 2 - e));
    // Zeros are stripped only when there is a decimal point; otherwise 100 would shrink to 1.
    if (text.find('.') != std::string::npos) {
        while (text.back() == '0') text.pop_back();
        if (text.back() == '.') text.pop_back();
    }
    return text;
}

}  // namespace plotdsl
