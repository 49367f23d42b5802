// Currency symbols by locale and the number-format texts built from them:
// the default currency of the number-format menu entries and of the
// currency formats applied from the menus and keys.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vantorix {

// The symbol of the currency whose locale tags begin `locale` (byte for
// byte, the longest matching tag winning: "de-CH" → "Fr", "de-AT" → "€");
// "$" when none matches. Without a locale the system locale decides.
std::string currency_for_locale(std::optional<std::string_view> locale);

// The desktop's locale as the locale variables give it (LANGUAGE, LC_ALL,
// LC_MESSAGES, LANG, the first that is set and not empty): cut at the first
// ".", "_" written "-", "en-US" when nothing is left. `getenv` stands for the
// environment so that tests can pass their own.
std::string locale_from_environment(const std::function<const char*(const char*)>& getenv);
// The same from the process environment, read once and kept.
const std::string& system_locale();

// The currency symbol of the configured `currency_locale`: an absent setting
// uses the system locale, an empty one matches nothing ("$").
std::string configured_currency_symbol(const std::optional<std::string>& currency_locale);

// The number-format code of two-decimal amounts in `symbol`: "€#,##0.00".
std::string currency_format_code(std::string_view symbol);

// Whole amounts in `symbol`: "€#,##0".
std::string currency_rounded_format_code(std::string_view symbol);
// The four-section accounting form: positive amounts, negative ones in
// parentheses, zero as a dash, text.
std::string accounting_format_code(std::string_view symbol);

// Decimal digits with "," between groups of three: 1234567 → "1,234,567".
std::string format_thousands(uint64_t n);

}  // namespace vantorix
