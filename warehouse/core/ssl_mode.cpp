/*
 * Matches one lowercased copy of the text against fixed spellings, and maps modes back to names
 * that parse to the same mode.
 */
#include "warehouse/core/ssl_mode.h"

#include "sheetcore/text_space.h"

#include <string>

namespace warehouse {

SslMode parse_ssl_mode(std::string_view text) {
    if (text.empty()) return SslMode::Prefer;
    // "Verify-CA" becomes "verify-ca" and matches below; " require" keeps its blank and matches
    // nothing.
    std::string lower = sheetcore::ascii_lowercase(text);
    if (lower == "disable") return SslMode::Disable;
    if (lower == "require") return SslMode::Require;
    if (lower == "verifyca" || lower == "verify-ca" || lower == "verify_ca") return SslMode::VerifyCa;
    if (lower == "verifyfull" || lower == "verify-full" || lower == "verify_full") return SslMode::VerifyFull;
    // "prefer" itself also lands here, having no test of its own.
    return SslMode::Prefer;
}

const char* ssl_mode_name(SslMode mode) {
    switch (mode) {
        case SslMode::Disable: return "Disable";
        case SslMode::Prefer: return "Prefer";
        case SslMode::Require: return "Require";
        case SslMode::VerifyCa: return "VerifyCa";
        case SslMode::VerifyFull: return "VerifyFull";
    }
    // Reached only by a value cast from outside the enumerators.
    return "Prefer";
}

}  // namespace warehouse
