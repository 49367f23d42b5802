/*
 * Sorts a function name into one of three classes by table lookup. The name is upper-cased once,
 * names beginning with "SAMPLE." are settled by that prefix, and the rest are looked up whole in
 * the aggregate table and then in the element-wise table. A name found in neither gets class 2, so
 * an unlisted function is never taken for an array-capable one. The tables are the only state;
 * they are built on first use and not changed afterwards.
 */
#include "formula-vm/functions/array_class.h"

#include "sheetcore/ascii.h"

#include <string>
#include <unordered_set>

namespace functions {

namespace {

// Entries must be upper case, because the caller looks up an upper-cased name; a lower-case entry
// could never match. The views point at string literals, which live as long as the program, so the
// set needs no copies of the text.
const std::unordered_set<std::string_view>& aggregate_names() {
    static const std::unordered_set<std::string_view> names{
        "CV", "SUM", "MAX", "MIN", "VAR", "IQR", "COV", "RSQ", "VARP", "MODE", "COUNT", "STDEV", "VAR.P", "SUMSQ",
        "DEVSQ", "SUMIF", "LARGE", "SMALL", "COV_P", "COVAR", "SLOPE", "STEYX", "COUNTA", "MEDIAN", "STDEVP",
        "SKEW.P", "SUMIFS", "MAXIFS", "MINIFS", "CORREL", "AVERAGE", "PRODUCT", "STDEV.P", "COUNTIF", "GEOMEAN",
        "HARMEAN", "QUARTILE", "COUNTIFS", "TEXTJOIN", "AVERAGEIF", "MODE.SNGL", "INTERCEPT", "LOGSUMEXP",
        "COUNTBLANK", "PERCENTILE", "SUMPRODUCT", "AVERAGEIFS", "QUARTILE.INC", "QUARTILE.EXC", "COVARIANCE.P",
        "COVARIANCE.S", "PERCENTILE.INC", "PERCENTILE.EXC", "PERCENT_RANK_R", "GCD", "LCM"};
    return names;
}

// A name listed here tells callers that the function may be applied row by row. Dotted names match
// as a whole, so each member of a family such as "PROB." needs its own entry: a new one left out
// is class 2.
const std::unordered_set<std::string_view>& elementwise_names() {
    static const std::unordered_set<std::string_view> names{
        "LN", "PI", "ABS", "EXP", "LOG", "POW", "INT", "MOD", "ODD", "SIN", "COS", "TAN", "LEN", "MID",
        "DAY", "NOT", "SIGN", "SQRT", "EVEN", "FACT", "ASIN", "ACOS", "ATAN", "SINH", "COSH", "TANH", "TRIM", "LEFT",
        "FIND", "REPT", "CHAR", "CODE", "TEXT", "YEAR", "HOUR", "DAYS", "DATE", "TIME", "ISNA", "LOG10", "POWER",
        "ROUND", "FLOOR", "TRUNC", "ATAN2", "T.INV", "GAMMA", "F.INV", "UPPER", "LOWER", "RIGHT", "CLEAN", "EXACT",
        "VALUE", "FIXED", "MONTH", "EDATE", "ISERR", "MROUND", "COMBIN", "PERMUT", "T.DIST", "F.DIST", "PROPER",
        "SEARCH", "DOLLAR", "MINUTE", "SECOND", "ISTEXT", "ROUNDUP", "CEILING", "DEGREES", "RADIANS", "GAMMALN",
        "REPLACE", "STR.SUB", "STR.PAD", "WEEKDAY", "WEEKNUM", "DATEDIF", "EOMONTH", "ISBLANK", "ISERROR",
        "QUOTIENT", "NORM.INV", "T.INV.2T", "T.LOGPDF", "BETA.INV", "GEOM.INV", "F.LOGPDF", "UNIF.INV", "STR.TRIM",
        "STR.LEFT", "DATEDIFF", "ISNUMBER", "ROUNDDOWN", "BINOM.INV", "NORM.DIST", "T.DIST.2T", "T.DIST.RT",
        "BETA.DIST", "GAMMA.INV", "GEOM.DIST", "EXPON.INV", "CHISQ.INV", "F.DIST.RT", "UNIF.DIST", "REGEXTEST",
        "TEXTAFTER", "STR.LOWER", "STR.UPPER", "STR.TITLE", "STR.RIGHT", "DATEVALUE", "BINOM.DIST", "NORM.S.INV",
        "GAMMA.DIST", "EXPON.DIST", "CAUCHY.INV", "CHISQ.DIST", "SUBSTITUTE", "TEXTBEFORE", "STR.SQUISH",
        "STR.LENGTH", "STR.DETECT", "NORM.LOGPDF", "NORM.S.DIST", "POISSON.INV", "BETA.LOGPDF", "GEOM.LOGPMF",
        "HYPGEOM.INV", "LOGNORM.INV", "WEIBULL.INV", "CAUCHY.DIST", "UNIF.LOGPDF", "STR.REPLACE", "STR.EXTRACT",
        "BINOM.LOGPMF", "POISSON.DIST", "GAMMA.LOGPDF", "NEGBINOM.INV", "HYPGEOM.DIST", "LOGNORM.DIST",
        "EXPON.LOGPDF", "WEIBULL.DIST", "CHISQ.LOGPDF", "REGEXEXTRACT", "REGEXREPLACE", "STR.CONTAINS",
        "NEGBINOM.DIST", "CAUCHY.LOGPDF", "CHISQ.DIST.RT", "STR.ENDS_WITH", "POISSON.LOGPMF", "GEOMETRIC.DIST",
        "HYPGEOM.LOGPMF", "LOGNORM.LOGPDF", "WEIBULL.LOGPDF", "NEGBINOM.LOGPMF", "STR.REPLACE_ALL",
        "STR.STARTS_WITH", "GEOMETRIC.LOGPMF", "STR.REPLACE_REGEX",
        "PROB.DNORM", "PROB.DT", "PROB.DCHISQ", "PROB.DF", "PROB.DBETA", "PROB.DGAMMA", "PROB.DLNORM", "PROB.DEXP",
        "PROB.DUNIF", "PROB.DWEIBULL", "PROB.DCAUCHY", "PROB.DBINOM", "PROB.DPOIS", "PROB.DNBINOM", "PROB.DGEOM",
        "PROB.DHYPER", "PROB.LOG.DNORM", "PROB.LOG.DT", "PROB.LOG.DCHISQ", "PROB.LOG.DF", "PROB.LOG.DBETA",
        "PROB.LOG.DGAMMA", "PROB.LOG.DLNORM", "PROB.LOG.DEXP", "PROB.LOG.DUNIF", "PROB.LOG.DWEIBULL",
        "PROB.LOG.DCAUCHY", "PROB.LOG.DBINOM", "PROB.LOG.DPOIS", "PROB.LOG.DNBINOM", "PROB.LOG.DGEOM",
        "PROB.LOG.DHYPER", "PROB.PNORM", "PROB.QNORM", "PROB.PT", "PROB.QT", "PROB.PCHISQ", "PROB.QCHISQ", "PROB.PF",
        "PROB.QF", "PROB.PBETA", "PROB.QBETA", "PROB.PGAMMA", "PROB.QGAMMA", "PROB.PEXP", "PROB.QEXP"};
    return names;
}

}  // namespace

// For example "sum" becomes "SUM" and gives 0, "Round" gives 1, and "VLOOKUP", in neither table,
// gives 2.
int array_function_class(std::string_view name) {
    const std::string upper = sheetcore::ascii_uppercase(name);
    // Tested before the tables, so an entry with this prefix added to either of them would have no
    // effect. Starting rfind at position 0 makes it a pure prefix test.
    if (upper.rfind("SAMPLE.", 0) == 0) return 2;
    // Aggregates are tried first: a name entered in both tables would count as an aggregate.
    if (aggregate_names().count(upper)) return 0;
    if (elementwise_names().count(upper)) return 1;
    return 2;
}

}  // namespace functions
