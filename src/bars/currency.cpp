/*
 * Picks a currency symbol by matching a locale against a fixed table of tags, and builds the
 * number-format texts that use such a symbol. A configured locale goes straight to the match;
 * without one the system locale is taken, read from the environment on first use. The resulting
 * symbol is then passed to the format-code functions, which leave the wording to the datatable
 * code.
 */
#include "src/bars/currency.h"

#include <array>
#include <cstdlib>

#include "datatable/history/number_formats.h"
#include "datatable/render/format.h"

namespace vantorix {

namespace {

// The euro row fills all ten slots, so an eleventh tag needs a larger array.
struct CurrencyLocales {
    std::string_view symbol;
    std::array<std::string_view, 10> tags;  // unused slots are empty
};

// In table order: the first currency with the longest matching tag wins.
constexpr std::array<CurrencyLocales, 19> kCurrencies = {{
    {"$", {"en-US", "en-AS"}},
    {"€", {"de", "fr", "it", "es-ES", "nl", "pt-PT", "el", "fi", "sk", "sl"}},
    {"£", {"en-GB"}},
    {"¥", {"ja"}},
    {"CA$", {"en-CA", "fr-CA"}},
    {"A$", {"en-AU"}},
    {"Fr", {"de-CH", "fr-CH", "it-CH"}},
    {"¥", {"zh"}},
    {"₹", {"hi", "en-IN"}},
    {"MX$", {"es-MX"}},
    {"R$", {"pt-BR"}},
    {"₩", {"ko"}},
    {"kr", {"sv"}},
    {"kr", {"nb", "nn"}},
    {"kr", {"da"}},
    {"S$", {"en-SG"}},
    {"HK$", {"zh-HK"}},
    {"NZ$", {"en-NZ"}},
    {"R", {"en-ZA"}},
}};

}  // namespace

std::string currency_for_locale(std::optional<std::string_view> locale) {
    // The view stays valid because `system_locale` returns a reference to a static string.
    std::string_view text = locale ? *locale : std::string_view(system_locale());
    std::string_view best = "$";
    std::size_t best_len = 0;
    for (const CurrencyLocales& c : kCurrencies) {
        for (std::string_view tag : c.tags) {
            if (tag.empty() || !text.starts_with(tag)) continue;
            // Strictly longer is required, so the earlier row keeps a tie. "zh-HK" first matches
            // "zh" with length 2, then "zh-HK" with length 5, giving "HK$".
            if (tag.size() > best_len) {
                best = c.symbol;
                best_len = tag.size();
            }
        }
    }
    return std::string(best);
}

std::string locale_from_environment(const std::function<const char*(const char*)>& getenv) {
    std::string value;
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* v = getenv(name);
        if (v && *v) {
            // A list that starts with a colon leaves an empty value; the search still ends here,
            // and the result is "en-US".
            value = v;
            // LANGUAGE lists preferences separated by colons: the first counts.
            if (std::string_view(name) == "LANGUAGE") value = value.substr(0, value.find(':'));
            break;
        }
    }
    // "de_DE.UTF-8" is cut to "de_DE" and becomes "de-DE", the hyphenated form the table uses.
    // "C.UTF-8" becomes "C", which matches no tag.
    if (auto dot = value.find('.'); dot != std::string::npos) value.resize(dot);
    for (char& ch : value)
        if (ch == '_') ch = '-';
    if (value.empty()) value = "en-US";
    return value;
}

const std::string& system_locale() {
    // The static is initialised once, even with several threads calling; later changes to the
    // environment are not seen.
    static const std::string locale = locale_from_environment([](const char* name) { return std::getenv(name); });
    return locale;
}

std::string configured_currency_symbol(const std::optional<std::string>& currency_locale) {
    if (currency_locale) return currency_for_locale(std::string_view(*currency_locale));
    return currency_for_locale(std::nullopt);
}

std::string currency_format_code(std::string_view symbol) { return datatable::currency_format_code(symbol); }

std::string currency_rounded_format_code(std::string_view symbol) {
    return datatable::currency_rounded_format_code(symbol);
}

std::string accounting_format_code(std::string_view symbol) { return datatable::accounting_format_code(symbol); }

std::string format_thousands(uint64_t n) { return datatable::render::group_thousands(std::to_string(n)); }

}  // namespace vantorix
