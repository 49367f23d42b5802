/*
 * Upper-cases UTF-8 text, taking a short path for pure ASCII and ICU's case mapping for the rest.
 * The checked function does the work and reports failure as nullopt; the plain one wraps it and
 * falls back to its input.
 */
#include "mcp/docs/unicode_upper.h"

#include <algorithm>

#include <unicode/ucasemap.h>

#include "platform/core/ascii.h"

namespace mcp::docs {

std::optional<std::string> checked_unicode_upper(std::string_view s) {
    // The cast matters: where char is signed, the bytes of a multi-byte character are negative and
    // would pass as ASCII. Empty text counts as ASCII and never reaches ICU.
    const bool ascii = std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii) return platform::ascii_uppercase(s);
    UErrorCode status = U_ZERO_ERROR;
    UCaseMap* map = ucasemap_open("", 0, &status);
    if (U_FAILURE(status)) return std::nullopt;
    // Upper-casing can lengthen text: the two-byte "ΐ" becomes three characters of two bytes each,
    // 6 in all, which fits the 2 * 3 + 8 = 14 bytes reserved for it.
    std::string out(s.size() * 3 + 8, '\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        // Reset for each attempt, because ICU functions return at once when handed a status that
        // already holds a failure.
        status = U_ZERO_ERROR;
        const int32_t n = ucasemap_utf8ToUpper(map, out.data(), static_cast<int32_t>(out.size()), s.data(),
                                               static_cast<int32_t>(s.size()), &status);
        // Tested before the general failure check, since an overflow also counts as a failure. ICU
        // then returns the full length needed, so the second attempt gets that size plus one byte
        // for the terminating zero.
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            out.assign(static_cast<size_t>(n) + 1, '\0');
            continue;
        }
        // Closed before the status is examined, so success and failure both release the map.
        ucasemap_close(map);
        if (U_FAILURE(status)) return std::nullopt;
        out.resize(static_cast<size_t>(n));
        return out;
    }
    // Reached only when both attempts overflowed; the map is still open then.
    ucasemap_close(map);
    return std::nullopt;
}

// The fallback copy of the input is made on every call, because the argument of value_or is
// evaluated whether or not it is needed.
std::string unicode_upper(std::string_view s) { return checked_unicode_upper(s).value_or(std::string(s)); }

}  // namespace mcp::docs
