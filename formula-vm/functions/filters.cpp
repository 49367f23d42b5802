/*
 * Decides by exact spelling which function names belong to five groups, using constant tables and
 * a linear search. Each accessor wraps its table in a NameSet that views the names without copying
 * them, so the tables must have static storage. The range statistics also get their dispatch entry
 * here, which checks the name before passing the call on.
 */
#include "formula-vm/functions/filters.h"

#include "formula-vm/functions/stat_dispatch.h"

#include <array>

namespace functions::filters {
namespace {

// Spelling counts to the character: RANK.EQ has a dot and RANK_AVG an underscore, so "RANK.AVG"
// finds nothing. A declared size above the number of names would leave empty entries, which an
// empty name would match.
constexpr std::array<std::string_view, 15> kStatistics = {
    "CV",     "MAD",    "IQR",     "COV",      "RSQ",      "COV_P",     "STEYX",          "ZSCORE",
    "SKEW.P", "KURT_P", "RANK.EQ", "RANK_AVG", "RANK_MAX", "WINSORISE", "PERCENT_RANK_R"};

constexpr std::array<std::string_view, 39> kMathematics = {
    "LN",      "PI",     "ABS",    "INT",    "MOD",     "POW",     "LOG",      "EXP",      "GCD",       "ODD",
    "LCM",     "COS",    "SIN",    "TAN",    "SQRT",    "SIGN",    "EVEN",     "FACT",     "RAND",      "ACOS",
    "ASIN",    "ATAN",   "ROUND",  "FLOOR",  "POWER",   "LOG10",   "TRUNC",    "ATAN2",    "MROUND",    "COMBIN",
    "PERMUT",  "ROUNDUP", "CEILING", "DEGREES", "RADIANS", "QUOTIENT", "RANDNORM", "ROUNDDOWN", "RANDBETWEEN"};

// No prefix is stripped when comparing, hence separate entries for TRIM and STR.TRIM.
constexpr std::array<std::string_view, 36> kText = {
    "LEN",          "MID",         "TRIM",         "LEFT",          "FIND",         "REPT",
    "TEXT",         "CHAR",        "CODE",         "UPPER",         "LOWER",        "RIGHT",
    "CLEAN",        "FIXED",       "CONCAT",       "PROPER",        "SEARCH",       "DOLLAR",
    "REPLACE",      "STR.SUB",     "STR.PAD",      "TEXTJOIN",      "STR.TRIM",     "REGEXTEST",
    "TEXTAFTER",    "SUBSTITUTE",  "TEXTBEFORE",   "CONCATENATE",   "STR.REPLACE",  "REGEXEXTRACT",
    "REGEXREPLACE", "STR.CONTAINS", "STR.ENDS_WITH", "STR.STARTS_WITH", "STR.TITLE",   "STR.EXTRACT"};

// DATEDIF and DATEDIFF are two entries, one letter apart.
constexpr std::array<std::string_view, 22> kDate = {
    "NOW",     "DAY",     "DATE",    "YEAR",    "HOUR",    "DAYS",     "TODAY",    "MONTH",
    "EDATE",   "MINUTE",  "SECOND",  "DATEDIF", "DATEADD", "EOMONTH",  "WEEKDAY",  "WEEKNUM",
    "WORKDAY", "DAYS360", "DATEDIFF", "YEARFRAC", "DATEVALUE", "NETWORKDAYS"};

// Also covers ranking and conditional aggregates such as LARGE and SUMIFS.
constexpr std::array<std::string_view, 27> kLookup = {
    "ROW",      "ROWS",     "RANK",     "MATCH",     "INDEX",      "SUMIF",      "LARGE",
    "SMALL",    "LOOKUP",   "CHOOSE",   "COLUMN",    "OFFSET",     "SUMIFS",     "MINIFS",
    "MAXIFS",   "VLOOKUP",  "HLOOKUP",  "XLOOKUP",   "COLUMNS",    "ADDRESS",    "COUNTIF",
    "INDIRECT", "COUNTIFS", "AVERAGEIF", "AVERAGEIFS", "COUNTBLANK", "SUMPRODUCT"};

}  // namespace

// Case-sensitive, so the caller must pass the name in upper case; the order of a table does not
// affect the result.
bool NameSet::contains(std::string_view name) const {
    for (std::string_view n : names_) {
        if (n.size() == name.size() && n == name) return true;
    }
    return false;
}

const NameSet& statistics() {
    static constexpr NameSet kSet{kStatistics};
    return kSet;
}
const NameSet& mathematics() {
    static constexpr NameSet kSet{kMathematics};
    return kSet;
}
const NameSet& text() {
    static constexpr NameSet kSet{kText};
    return kSet;
}
const NameSet& date() {
    static constexpr NameSet kSet{kDate};
    return kSet;
}
const NameSet& lookup() {
    static constexpr NameSet kSet{kLookup};
    return kSet;
}

// "RANK" is not in the set, though "RANK.EQ" is, so it comes back NotHandled with its arguments
// untouched. For a listed name the outcome is returned unchanged.
DispatchOutcome statistics_entry(std::string_view name, const std::vector<CallArg>& args, const EvalContext& ctx) {
    if (!statistics().contains(name)) return DispatchOutcome::not_handled();
    return stat::dispatch_range_stat(name, args, ctx);
}

}  // namespace functions::filters
