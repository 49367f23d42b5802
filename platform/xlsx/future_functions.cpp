/*
 * Puts the storage prefix before newer function names in a formula. The name tables are built at
 * compile time and only read afterwards. future_function_prefix looks one name up in them;
 * prefix_future_functions walks the formula once from left to right, copies quoted stretches
 * whole, cuts the rest into name tokens and single characters, and asks for a prefix only where a
 * token is directly followed by "(".
 */
#include "platform/xlsx/future_functions.h"

#include <algorithm>
#include <array>

namespace xlsx {

namespace {

// Sorted, for binary search.
constexpr std::array<std::string_view, 158> kPrefixed = [] {
    // The names may be listed in any order here, since they are sorted below. The array size must
    // follow the list: one name too many does not compile, and one too few leaves an empty view
    // that would match an empty name.
    std::array<std::string_view, 158> names = {
        // plain group
        "ACOTH", "ACOT", "AGGREGATE", "ARABIC", "ARRAYTOTEXT", "BASE", "BETA.DIST", "BETA.INV",
        "BINOM.DIST.RANGE", "BINOM.DIST", "BINOM.INV", "BITAND", "BITLSHIFT", "BITOR", "BITRSHIFT",
        "BITXOR", "CEILING.MATH", "CEILING.PRECISE", "CHISQ.DIST.RT", "CHISQ.DIST", "CHISQ.INV.RT",
        "CHISQ.INV", "CHISQ.TEST", "COMBINA", "CONCAT", "CONFIDENCE.NORM", "CONFIDENCE.T", "COTH",
        "COT", "COVARIANCE.P", "COVARIANCE.S", "CSCH", "CSC", "DAYS", "DECIMAL", "ERF.PRECISE",
        "ERFC.PRECISE", "EXPON.DIST", "F.DIST.RT", "F.DIST", "F.INV.RT", "F.INV", "F.TEST",
        "FIELDVALUE", "FILTERXML", "FLOOR.MATH", "FLOOR.PRECISE", "FORECAST.ETS.CONFINT",
        "FORECAST.ETS.SEASONALITY", "FORECAST.ETS.STAT", "FORECAST.ETS", "FORECAST.LINEAR",
        "FORMULATEXT", "GAMMA.DIST", "GAMMA.INV", "GAMMALN.PRECISE", "GAMMA", "GAUSS",
        "HYPGEOM.DIST", "IFNA", "IFS", "IMAGE", "IMCOSH", "IMCOT", "IMCSCH", "IMCSC", "IMSECH",
        "IMSEC", "IMSINH", "IMTAN", "ISFORMULA", "ISOMITTED", "ISOWEEKNUM", "LET", "LOGNORM.DIST",
        "LOGNORM.INV", "MAXIFS", "MINIFS", "MODE.MULT", "MODE.SNGL", "MUNIT", "NEGBINOM.DIST",
        "NORM.DIST", "NORM.INV", "NORM.S.DIST", "NORM.S.INV", "NUMBERVALUE", "PDURATION",
        "PERCENTILE.EXC", "PERCENTILE.INC", "PERCENTRANK.EXC", "PERCENTRANK.INC", "PERMUTATIONA",
        "PHI", "POISSON.DIST", "PQSOURCE", "PYTHON_STR", "PYTHON_TYPE", "PYTHON_TYPENAME",
        "QUARTILE.EXC", "QUARTILE.INC", "QUERYSTRING", "RANK.AVG", "RANK.EQ", "RRI", "SECH", "SEC",
        "SHEETS", "SHEET", "SKEW.P", "STDEV.P", "STDEV.S", "T.DIST.2T", "T.DIST.RT", "T.DIST",
        "T.INV.2T", "T.INV", "T.TEST", "TEXTAFTER", "TEXTBEFORE", "TEXTJOIN", "UNICHAR", "UNICODE",
        "VALUETOTEXT", "VAR.P", "VAR.S", "WEBSERVICE", "WEIBULL.DIST", "XMATCH", "XOR", "Z.TEST",
        // dynamic-array group
        "ANCHORARRAY", "BYCOL", "BYROW", "CHOOSECOLS", "CHOOSEROWS", "DROP", "EXPAND", "HSTACK",
        "LAMBDA", "MAKEARRAY", "MAP", "RANDARRAY", "REDUCE", "SCAN", "SEQUENCE", "SINGLE", "SORTBY",
        "SWITCH", "TAKE", "TEXTSPLIT", "TOCOL", "TOROW", "UNIQUE", "VSTACK", "WRAPCOLS", "WRAPROWS",
        "XLOOKUP",
    };
    std::sort(names.begin(), names.end());
    return names;
}();

// None of these may also stand in kPrefixed, which is searched first and would give them the
// shorter prefix.
constexpr std::array<std::string_view, 3> kWorksheetGroup = {"FILTER", "PY", "SORT"};

// Bytes from 0x80 up count as name characters, so a UTF-8 letter stays in its token: "ÄDAYS(" is
// one unknown name and not a call of DAYS. The cast is needed because char may be signed.
bool is_name_char(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '_' || static_cast<unsigned char>(c) >= 0x80;
}

bool is_upper_name(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.';
    });
}

}  // namespace

std::string_view future_function_prefix(std::string_view name) {
    if (std::binary_search(kPrefixed.begin(), kPrefixed.end(), name)) return "_xlfn.";
    if (std::find(kWorksheetGroup.begin(), kWorksheetGroup.end(), name) != kWorksheetGroup.end()) {
        return "_xlfn._xlws.";
    }
    // The empty view lets the caller append the result without a test.
    return {};
}

std::string prefix_future_functions(std::string_view formula) {
    // One prefix anywhere, even inside a string, stops the whole rewrite. This makes a second pass
    // over the result harmless.
    if (formula.find("_xlfn.") != std::string_view::npos) return std::string(formula);
    std::string out;
    out.reserve(formula.size() + 16);
    std::size_t i = 0;
    const std::size_t n = formula.size();
    while (i < n) {
        char c = formula[i];
        if (c == '"' || c == '\'') {
            // A string, or a quoted sheet name ('DAYS(old)'!A1), runs to the
            // next lone quote of its kind; a doubled one stands for itself.
            // Nothing inside is a call.
            std::size_t j = i + 1;
            // For "a""b" the quote at index 2 is followed by another, so j jumps to 4; the quote
            // at 5 ends the text.
            while (j < n) {
                if (formula[j] == c) {
                    if (j + 1 < n && formula[j + 1] == c) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            // Steps past the closing quote. With no closing quote j is already n, and the rest of
            // the formula is copied as it stands.
            j = std::min(n, j + 1);
            out.append(formula, i, j - i);
            i = j;
            continue;
        }
        if (is_name_char(c)) {
            // The token is taken whole, so MYDAYS( is never matched by its tail. SUM(DAYS(A1,B1))
            // becomes SUM(_xlfn.DAYS(A1,B1)).
            std::size_t j = i;
            while (j < n && is_name_char(formula[j])) ++j;
            std::string_view name = formula.substr(i, j - i);
            if (j < n && formula[j] == '(' && is_upper_name(name)) out += future_function_prefix(name);
            out += name;
            i = j;
            continue;
        }
        out += c;
        ++i;
    }
    return out;
}

}  // namespace xlsx
