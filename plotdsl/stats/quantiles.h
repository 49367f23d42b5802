// The critical values of the stats' bands and error bars: the standard
// normal quantile (the smooth and survival bands) and the Student t
// quantile (the summary's confidence interval).
#pragma once

namespace plotdsl::stat {

// The standard normal quantile at p, by Wichura's algorithm AS 241
// (PPND16), accurate to about 1e-16 relative: 0.975 gives 1.959963984540054.
// p = 0 gives -infinity, p = 1 +infinity, and p outside [0, 1] or NaN
// gives NaN.
double normal_quantile(double p);

// The quantile of Student's t distribution with `df` degrees of freedom at
// p; NaN when df is not positive or p lies outside (0, 1).
double student_t_quantile(double df, double p);

// The two-sided critical value of a band at `level`: the normal quantile at
// 0.5 + level / 2 when 0 <= level < 1, otherwise that of 0.975.
double band_critical_value(double level);

}  // namespace plotdsl::stat
