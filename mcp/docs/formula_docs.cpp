// The formula reference for assistants and its section lookup.
#include "mcp/docs/formula_docs.h"

#include <string>
#include <vector>

#include "mcp/docs/unicode_upper.h"
#include "sheetcore/text_space.h"

namespace mcp {

// clang-format off
const std::string_view FORMULA_REFERENCE =
R"VXDOC(
# Zorbel Formula Reference

## Overview

Zorbel formulas come in two groups.

- **Spill functions** (`SEQ.*`, `SAMPLE.*`) write multiple values into a column from a single anchor cell. The anchor stores the formula; the cells below it are filled automatically and cleared again when the formula changes.
- **Scalar functions** (solver, probability, text, regex) return one value in their own cell.

All formulas start with `=`.

---

## Solver Functions

`SOLVE`, `MINIMIZE` and `MAXIMIZE` are click-to-run anchors: the solver only runs when the user clicks the button drawn on the anchor cell. When an input changes afterwards, the cached value is marked stale and drawn with faded text until the next run. Solvers run on a background thread; a second click while one runs cancels it. A solver call must be the whole formula of its cell, otherwise the cell shows `#SOLVE_NESTED!`.

### `SOLVE(formula_cell, target [, variable_cell [, low, high]])`

Goal seek by Brent's method: finds the value of `variable_cell` for which `formula_cell` evaluates to `target`.

- `formula_cell` — the cell whose formula is driven towards the target
- `target` — the value to reach
- `variable_cell` — the cell that is changed; defaults to the first cell reference in `formula_cell`'s formula
- `low`, `high` — the search interval, [-1e6, 1e6] by default; it must bracket the root

Returns `#VALUE!` when the interval does not bracket a root and `#NUM!` when the search does not converge.

```
A1: 2
B1: =A1^2 - 10
C1: =SOLVE(B1, 0)              → 3.16227766 (A1 such that B1 = 0)
C2: =SOLVE(B1, 6, A1, 0, 10)   → 4
```

### `MINIMIZE(objective, range, constraint, method, direction)`
### `MAXIMIZE(objective, range, constraint, method, direction)`

Optimises `objective` (a cell whose formula depends on the variable cells in `range`) subject to the constraint cells. The result spills: the objective value goes into the anchor, the optimal variable values next to it.

- `objective` — the cell to minimise or maximise
- `range` — the variable cells; they keep their initial guesses, the optimum is only written to the spill
- `constraint` — a range of TRUE/FALSE constraint cells, or empty
- `method` — `"nlp"` (Nelder-Mead, the default), `"lp"` (revised simplex) or `"evo"` (differential evolution)
- `direction` — `"down"` (default) or `"right"`: where the optimal variables spill

```
A1: 1          ← x, initial guess
A2: 1          ← y, initial guess
B1: =(A1-3)^2 + (A2+1)^2
C1: =MINIMIZE(B1, A1:A2, , "nlp")       → 0, then 3 and -1 below
C5: =MAXIMIZE(B2, A1:A2, D1:D2, "lp", "right")
```

| Error | Meaning |
|---|---|
| `#VALUE!` | an argument has the wrong type or the method is unknown |
| `#NUM!` | the search did not converge |
| `#INFEASIBLE!` | no point satisfies the constraints |
| `#ARG!` | wrong number of arguments |
| `#REF!` | the objective or a variable cell does not exist |
| `#SOLVE_NESTED!` | the solver call is not the whole formula |
| `#SPILL!` | the cells the result spills into are not empty |
| `#CANCELLED!` | the run was cancelled by a second click |

---

## Sequence Functions

### `SEQ.LINEAR(from, to, n)`

Spills `n` evenly spaced values from `from` to `to`, both included.

```
=SEQ.LINEAR(0, 1, 5)     → 0, 0.25, 0.5, 0.75, 1
```

### `SEQ.LOG(from, to, n)`

Spills `n` values evenly spaced on a logarithmic scale. Both bounds must be positive.

```
=SEQ.LOG(1, 1000, 4)     → 1, 10, 100, 1000
```

### `SEQ.STEPS(from, to, by)`

Spills the values from `from` towards `to` in steps of `by`; the row count is inferred from the step. The step may be negative.

```
=SEQ.STEPS(0, 10, 2.5)   → 0, 2.5, 5, 7.5, 10
=SEQ.STEPS(5, 1, -2)     → 5, 3, 1
```

---

## Higher-Order Functions (LAMBDA)

`LAMBDA(param1, …, body)` defines an anonymous function. It is never used alone: it is passed to one of the functions below, which call it for each element. These functions round-trip through `.xlsx`.

### `REDUCE(initial_value, array, LAMBDA(acc, x, body))`

Folds `array` into one value, starting from `initial_value`.

```
=REDUCE(0, A1:A10, LAMBDA(acc, x, acc + x^2))   → sum of squares
```

### `SCAN(initial_value, array, LAMBDA(acc, x, body))`

Like `REDUCE`, but spills every intermediate accumulator.

```
=SCAN(0, A1:A5, LAMBDA(acc, x, acc + x))        → running totals
```

### `MAP(array1, …, LAMBDA(x1, …, body))`

Applies the lambda element by element to one or more arrays of the same shape.

```
=MAP(A1:A5, B1:B5, LAMBDA(a, b, a * b))          → element-wise products
```

### `BYROW(range, LAMBDA(row, body))` / `BYCOL(range, LAMBDA(col, body))`

Applies the lambda to each row (or column) of `range` and spills one value per row (or column).

```
=BYROW(A1:C10, LAMBDA(r, MAX(r)))                → the maximum of each row
=BYCOL(A1:C10, LAMBDA(c, AVERAGE(c)))            → the mean of each column
```

---

## Sampling Functions

Every `SAMPLE` / `SAMPLE.*` / `SAMPLE.WEIGHTED` function accepts an optional trailing `seed=N` (an integer literal) for reproducible draws. With a seed the draw is the same on every recalculation and on reopening the file, the resample button is hidden, and the sample no longer changes when upstream cells change. Without one, every recalculation draws afresh.

### `SAMPLE(range, n, [replacement], [seed=N])`

Draws `n` values from `range`. `replacement` defaults to TRUE. On Data View sheets sampling runs asynchronously; files of more than 500 K rows use a random 100 K-row window, and `n` must be at most 100 000.

```
=SAMPLE(A2:A1000, 50)                 → 50 draws with replacement
=SAMPLE(A2:A1000, 50, FALSE, seed=7)  → the same 50 distinct rows every time
```

### `SAMPLE.NORMAL(mu, sigma, n)`

Spills `n` draws from the normal distribution with mean `mu` and standard deviation `sigma` (σ).

```
=SAMPLE.NORMAL(0, 1, 1000, seed=42)
```

### `SAMPLE.BETA(alpha, beta, n)`

Spills `n` draws from the beta distribution with shape parameters `alpha` and `beta` (both positive); every value lies in [0, 1], which suits proportions and probabilities.

```
=SAMPLE.BETA(2, 5, 500)
```

### `SAMPLE.GAMMA(shape, rate, n)`

Spills `n` draws from the gamma distribution with `shape` and `rate` (the mean is shape / rate). Useful for positive, right-skewed quantities such as waiting times or costs.

```
=SAMPLE.GAMMA(2, 0.5, 500)
```

### `SAMPLE.T(df, n)`

Spills `n` draws from Student's t distribution with `df` degrees of freedom: heavier tails than the normal for small `df`.

```
=SAMPLE.T(5, 200)
```

### `SAMPLE.CHI2(df, n)`

Spills `n` draws from the chi-square distribution with `df` degrees of freedom.

```
=SAMPLE.CHI2(3, 200)
```

### `SAMPLE.F(df1, df2, n)`

Spills `n` draws from the F distribution with numerator `df1` and denominator `df2` degrees of freedom.

```
=SAMPLE.F(4, 20, 200)
```

### `SAMPLE.LOGNORMAL(mu, sigma, n)`

`mu` and `sigma` (σ) are the mean and standard deviation of the logarithm.

```
=SAMPLE.LOGNORMAL(0, 0.5, 1000)
```

### `SAMPLE.EXP(rate, n)`

Spills `n` draws from the exponential distribution with `rate` (mean 1 / rate): times between independent events.

```
=SAMPLE.EXP(1.5, 100)
```

### `SAMPLE.UNIFORM(min, max, n)`

Spills `n` draws spread evenly over [`min`, `max`).

```
=SAMPLE.UNIFORM(0, 10, 100)
```

### `SAMPLE.WEIBULL(shape, scale, n)`

Spills `n` draws from the Weibull distribution; `shape` below 1 gives a falling hazard, above 1 a rising one (wear-out).

```
=SAMPLE.WEIBULL(1.5, 2, 100)
```

### `SAMPLE.CAUCHY(location, scale, n)`

Spills `n` draws from the Cauchy distribution: no mean and no variance, useful to test how robust a statistic is.

```
=SAMPLE.CAUCHY(0, 1, 100)
```

### `SAMPLE.BINOMIAL(n_trials, p, n)`

Spills `n` counts of successes in `n_trials` independent trials with success probability `p`.

```
=SAMPLE.BINOMIAL(10, 0.3, 100)
```

### `SAMPLE.POISSON(lambda, n)`

Spills `n` counts from the Poisson distribution with mean `lambda`: events in a fixed interval.

```
=SAMPLE.POISSON(4, 100)
```

### `SAMPLE.NBINOM(r, p, n)`

Number of failures before the `r`-th success.

```
=SAMPLE.NBINOM(3, 0.4, 100)
```

### `SAMPLE.GEOMETRIC(p, n)`

Spills `n` counts of failures before the first success, with success probability `p`.

```
=SAMPLE.GEOMETRIC(0.2, 100)
```

### `SAMPLE.WEIGHTED(values_range, weights_range, n)`

Draws `n` values from `values_range` with probabilities proportional to `weights_range`.

```
=SAMPLE.WEIGHTED(A2:A5, B2:B5, 20, seed=1)
```

---

## Survival analysis (Kaplan-Meier, log-rank)

The `times` and `events` columns are read row-aligned: 1 or TRUE is an event, 0 is censored. The canonical names are `SURV.*`; `KM.MEDIAN`, `LOGRANK.P` and the like are accepted as aliases. Most functions take an optional trailing group filter (`group_range`, `group_value`) that keeps only the rows of one group.

### `SURV.AT(times, events, t, [group, value])`

The Kaplan-Meier survival probability at time `t`.

```
=SURV.AT(A2:A100, B2:B100, 12)              → 0.74
=SURV.AT(A2:A100, B2:B100, 12, C2:C100, "drug")
```

### `SURV.AT.LO` / `SURV.AT.HI(times, events, t, [group, value], [level])`

Lower and upper confidence bounds of `SURV.AT` by the log transform. `level` is 0.95 by default and always comes last.

```
=SURV.AT.LO(A2:A100, B2:B100, 12)           → 0.63
=SURV.AT.HI(A2:A100, B2:B100, 12, 0.9)
```

### `SURV.MEDIAN(times, events, [group, value])`

The median survival time; `#N/A` when the curve never reaches 0.5.

```
=SURV.MEDIAN(A2:A100, B2:B100)              → 18
```

### `SURV.QUANTILE(times, events, p, [group, value])`

The time at which survival first drops to `p` or below; `SURV.QUANTILE(…, 0.5)` equals `SURV.MEDIAN`, `SURV.QUANTILE(…, 0.25)` is the time by which three quarters have had the event, and `SURV.QUANTILE(…, 1)` is 0.

```
=SURV.QUANTILE(A2:A100, B2:B100, 0.25)      → 7
```

### `SURV.NRISK(times, events, t, [group, value])`

The number at risk just before time `t`: rows whose time is at least `t`.

```
=SURV.NRISK(A2:A100, B2:B100, 12)           → 61
```

### `SURV.RMST(times, events, tau, [group, value])`

The restricted mean survival time up to `tau` (the area under the Kaplan-Meier curve from 0 to `tau`), a summary that stays defined when the median is not reached.

```
=SURV.RMST(A2:A100, B2:B100, 24)            → 17.4
```

### `SURV.LOGRANK.P(times, events, groups)` and `SURV.LOGRANK.CHISQ(...)`

The log-rank test of equal survival across the groups in `groups`: its p-value and its chi-square statistic.

```
=SURV.LOGRANK.P(A2:A100, B2:B100, C2:C100)  → 0.031
```

### `SURV.HR(times, events, groups)` (+ `SURV.HR.LO` / `SURV.HR.HI` / `SURV.HR.P`)

The two-group Cox hazard ratio, with the first-appearing group as reference; `.LO` / `.HI` give its 95% confidence bounds (always at 95%, they take no level) and `.P` the Wald p-value. A ratio below 1 means the second group has the lower hazard.

```
=SURV.HR(A2:A100, B2:B100, C2:C100)         → 0.58
=SURV.HR.P(A2:A100, B2:B100, C2:C100)       → 0.027
```

### `SURV.CIF.AT(times, event_code, cause, t, [group, value])`

The cumulative incidence of `cause` at time `t` under competing risks (Aalen-Johansen). `event_code` is 0 for censored rows and the cause number otherwise; unlike 1 − KM, it does not overstate the risk when other causes remove subjects.

```
=SURV.CIF.AT(A2:A200, B2:B200, 1, 36)       → 0.21
```

### Spill tables: `SURV.CURVE`, `SURV.CUMHAZ`, `SURV.CIF`

| Function | Spilled columns |
|---|---|
| `SURV.CURVE(times, events)` | time, n_risk, n_event, survival, ci_lower, ci_upper |
| `SURV.CUMHAZ(times, events)` | time, cum_hazard, std_err |
| `SURV.CIF(times, event_code, cause)` | time, cif, ci_lower, ci_upper |

`KM.CURVE` is an alias of `SURV.CURVE`.

---

## Epidemiology 2×2 and diagnostic tests (`EPI.*`)

The 2×2 functions take the cells in a fixed orientation:

```
             outcome +   outcome −
exposed +        a           b
exposed −        c           d
```

The diagnostic functions take `tp, fp, fn, tn` (true positives, false positives, false negatives, true negatives). Intervals: Woolf for the odds ratio, the log method for the relative risk, Wald for the risk difference, Wilson score for the diagnostic proportions and the Simel (1991) log method for likelihood ratios. A zero cell gets the Haldane-Anscombe 0.5 correction.

### `EPI.OR` / `EPI.RR` / `EPI.RD(a, b, c, d, [level])` (+ `.LO` / `.HI`)

Odds ratio, relative risk and risk difference, with their confidence bounds (`level` 0.95 by default).

```
=EPI.OR(20, 80, 10, 90)      → 2.25
=EPI.OR.LO(20, 80, 10, 90)   → 0.99
=EPI.RR(20, 80, 10, 90)      → 2
```

### `EPI.NNT(a, b, c, d)`

The number needed to treat (or harm): 1 / risk difference, with its sign (negative when the unexposed risk is the higher).

```
=EPI.NNT(20, 80, 10, 90)     → 10
```

### `EPI.SENS` / `EPI.SPEC` / `EPI.PPV` / `EPI.NPV(tp, fp, fn, tn)` (+ `.LO` / `.HI`)

Sensitivity, specificity and the positive and negative predictive values, with Wilson score bounds.

```
=EPI.SENS(90, 30, 10, 870)   → 0.9
=EPI.SPEC(90, 30, 10, 870)   → 0.967
```

### `EPI.LR.POS` / `EPI.LR.NEG(tp, fp, fn, tn)` (+ `.LO` / `.HI`)

The positive and negative likelihood ratios: sensitivity / (1 − specificity) and (1 − sensitivity) / specificity.

```
=EPI.LR.POS(90, 30, 10, 870)   → 27
=EPI.LR.NEG(90, 30, 10, 870)   → 0.103
```

---

## Bayesian conjugate updating (`BAYES.*`)

Closed-form posterior updates for the conjugate families. `.LO` / `.HI` are credible bounds with an optional trailing `level` (0.95 by default).

### `BAYES.BETA.MEAN` / `.MODE` / `.LO` / `.HI(prior_a, prior_b, successes, trials, [level])`

Beta prior, binomial data. `.MODE` is `#NUM!` unless both posterior shapes exceed 1.

```
=BAYES.BETA.MEAN(1, 1, 7, 10)   → 0.667
=BAYES.BETA.LO(1, 1, 7, 10)     → 0.39
```

### `BAYES.NORMAL.MEAN` / `.LO` / `.HI(prior_mean, prior_var, data, known_var, [level])`

Normal prior on the mean of normal data with known variance. `data` is a range of observations.

```
=BAYES.NORMAL.MEAN(0, 100, A2:A21, 4)       → posterior mean of μ
=BAYES.NORMAL.HI(0, 100, A2:A21, 4, 0.9)
```

### `BAYES.POISSON.MEAN` / `.LO` / `.HI(prior_shape, prior_rate, counts, [level])`

Gamma prior on the rate of Poisson counts. `counts` is a range of observed counts.

```
=BAYES.POISSON.MEAN(2, 1, A2:A11)           → posterior mean rate
=BAYES.POISSON.LO(2, 1, A2:A11)
```

### Spill table: `BAYES.BETA.CURVE(prior_a, prior_b, successes, trials, points)`

Spills a header row x, prior, posterior and then `points` rows of the two densities over [0, 1], ready for a line plot.

```
=BAYES.BETA.CURVE(2, 2, 7, 10, 101)         → x | prior | posterior
```

---

## Probability Functions — Density / Mass

Scalar functions returning one density or probability mass.

### Continuous distributions

)VXDOC"
R"VXDOC(| Function | Args | Returns |
|---|---|---|
| `PROB.DNORM` | x, [mean=0], [sd=1] | normal density |
| `PROB.DT` | x, df | Student t density |
| `PROB.DCHISQ` | x, df | chi-square density |
| `PROB.DF` | x, df1, df2 | F density |
| `PROB.DBETA` | x, alpha, beta | beta density |
| `PROB.DGAMMA` | x, shape, rate | gamma density |
| `PROB.DLNORM` | x, meanlog, sdlog | log-normal density |
| `PROB.DEXP` | x, rate | exponential density |
| `PROB.DUNIF` | x, min, max | uniform density |
| `PROB.DWEIBULL` | x, shape, scale | Weibull density |
| `PROB.DCAUCHY` | x, location, scale | Cauchy density |

### Discrete distributions

| Function | Args | Returns |
|---|---|---|
| `PROB.DBINOM` | k, n, p | binomial mass |
| `PROB.DPOIS` | k, lambda | Poisson mass |
| `PROB.DNBINOM` | k, r, p | negative binomial mass |
| `PROB.DGEOM` | k, p | geometric mass |
| `PROB.DHYPER` | k, K, N, n | hypergeometric mass |

---

## Probability Functions — Log-Density / Log-Mass

The log variants, for numerically stable likelihoods: sum them instead of multiplying densities.

| Function | Args |
|---|---|
| `PROB.LOG.DNORM` | x, [mean=0], [sd=1] |
| `PROB.LOG.DT` | x, df |
| `PROB.LOG.DCHISQ` | x, df |
| `PROB.LOG.DF` | x, df1, df2 |
| `PROB.LOG.DBETA` | x, alpha, beta |
| `PROB.LOG.DGAMMA` | x, shape, rate |
| `PROB.LOG.DLNORM` | x, meanlog, sdlog |
| `PROB.LOG.DEXP` | x, rate |
| `PROB.LOG.DUNIF` | x, min, max |
| `PROB.LOG.DWEIBULL` | x, shape, scale |
| `PROB.LOG.DCAUCHY` | x, location, scale |
| `PROB.LOG.DBINOM` | k, n, p |
| `PROB.LOG.DPOIS` | k, lambda |
| `PROB.LOG.DNBINOM` | k, r, p |
| `PROB.LOG.DGEOM` | k, p |
| `PROB.LOG.DHYPER` | k, K, N, n |

---

## Probability Functions — CDF & Quantile

| Function | Description |
|---|---|
| `PROB.PNORM(x, [mean], [sd])` | normal cumulative probability |
| `PROB.QNORM(p, [mean], [sd])` | normal quantile |
| `PROB.PT(x, df)` | Student t cumulative probability |
| `PROB.QT(p, df)` | Student t quantile |
| `PROB.PCHISQ(x, df)` | chi-square cumulative probability |
| `PROB.QCHISQ(p, df)` | chi-square quantile |
| `PROB.PF(x, df1, df2)` | F cumulative probability |
| `PROB.QF(p, df1, df2)` | F quantile |
| `PROB.PBETA(x, alpha, beta)` | beta cumulative probability |
| `PROB.QBETA(p, alpha, beta)` | beta quantile |
| `PROB.PGAMMA(x, shape, rate)` | gamma cumulative probability |
| `PROB.QGAMMA(p, shape, rate)` | gamma quantile |
| `PROB.PEXP(x, rate)` | exponential cumulative probability |
| `PROB.QEXP(p, rate)` | exponential quantile |

---

## Text & Regex Functions

The three regex functions use a linear-time dialect: no look-behind and no back-references. For anything beyond it, write a JavaScript macro.

### `REGEXTEST(text, pattern, [case_sensitivity])`

1 when `pattern` matches somewhere in `text`, else 0 (numbers, not TRUE and FALSE). `case_sensitivity` is 1 or 0: 0 (the default) is case-sensitive, 1 insensitive. A bad or empty pattern gives `#VALUE!`.

```
=REGEXTEST("Order 42", "\d+")          → 1
=REGEXTEST("abc", "B")                 → 0
=REGEXTEST("abc", "B", 1)              → 1
```

### `REGEXEXTRACT(text, pattern, [return_mode], [case_sensitivity])`

The first match of `pattern` in `text`. Only `return_mode` 0 is supported. `#N/A` when nothing matches.

```
=REGEXEXTRACT("ID: AB-123", "[A-Z]+-\d+")   → AB-123
```

### `REGEXREPLACE(text, pattern, replacement, [occurrence], [case_sensitivity])`

Replaces matches of `pattern`. `occurrence` 0 replaces all of them, N only the Nth. In `replacement`, `$1` is a numbered group, `${name}` a named group, `$0` the whole match and `$$` a literal dollar sign (Zorbel's choice); `$0` and `${name}` are Zorbel extensions.

```
=REGEXREPLACE("hello world", "world", "Zorbel")      → hello Zorbel
=REGEXREPLACE("a1b2", "(\d)", "<$1>")                 → a<1>b<2>
```

### `TEXTBEFORE(text, delimiter, [instance], [match_mode], [match_end], [if_not_found])`

The text before the `instance`-th delimiter. A negative `instance` counts from the end; 0 gives `#VALUE!`. Only `match_end` 0 is supported. `#N/A` when the delimiter is not found and no `if_not_found` is given.

```
=TEXTBEFORE("a.b.c", ".")         → a
=TEXTBEFORE("a.b.c", ".", -1)     → a.b
```

### `TEXTAFTER(text, delimiter, [instance], [match_mode], [match_end], [if_not_found])`

The mirror of `TEXTBEFORE`: the text after the `instance`-th delimiter.

```
=TEXTAFTER("a.b.c", ".")          → b.c
=TEXTAFTER("a.b.c", ".", -1)      → c
```

---

## Example Workflows

### Grid-approximation Bayesian inference

```
A2: =SEQ.LINEAR(0, 1, 101)                       ← grid of p values
B2: =BETA.DIST(A2, 2, 2, FALSE)                 ← prior on each row
C2: =BINOM.DIST(7, 10, A2, FALSE)               ← likelihood of 7 of 10
D2: =B2 * C2                                     ← unnormalised posterior
E2: =D2 / SUM(D$2:D$102)                         ← posterior
F1: =SUMPRODUCT(A2:A102, E2:E102)                ← posterior mean
```

### Prior predictive simulation

```
A2: =SAMPLE.BETA(2, 2, 1000, seed=1)             ← draws of p from the prior
B2: =MAP(A2:A1001, LAMBDA(p, SUM(SAMPLE.BINOMIAL(1, p, 10))))  ← simulated successes
C1: =AVERAGE(B2:B1001)                           ← expected successes
```

### Importance sampling (self-normalised)

```
A2: =SAMPLE.NORMAL(0, 2, 5000, seed=3)           ← proposal draws
B2: =T.DIST(A2, 3, FALSE) / NORM.DIST(A2, 0, 2, FALSE)   ← importance weights
C1: =SUMPRODUCT(A2:A5001^2, B2:B5001) / SUM(B2:B5001)   ← E[x²] under t(3)
```

### Bootstrap confidence interval

```
A2:A101: observed values
C2: =SEQ.LINEAR(1, 1000, 1000)                   ← replicate numbers
D2: =MAP(C2:C1001, LAMBDA(i, AVERAGE(SAMPLE(A2:A101, 100))))  ← bootstrap means
E1: =PERCENTILE(D2:D1001, 0.025)                 ← lower 95% bound
E2: =PERCENTILE(D2:D1001, 0.975)                 ← upper 95% bound
```

### Log-space likelihood computation (avoids underflow)

```
A2:A501: observations
B1: =SUM(MAP(A2:A501, LAMBDA(x, NORM.LOGPDF(x, 10, 2))))   ← log-likelihood
B2: =SOLVE(B1, -1000)                            ← drive it to a target value
```
)VXDOC";
// clang-format on

namespace formula_docs {

// Finds the first level-three heading that contains the query and copies it with the lines under
// it, up to the next heading of level two or three. A single pass over FORMULA_REFERENCE does both
// jobs, with `collecting` separating the search from the copy. For `seq.log` the copy starts at
// the heading of `SEQ.LOG(from, to, n)` and ends before that of `SEQ.STEPS`. lookup_formula sends
// the text on as its answer and turns nullopt into an error with a list of names.
std::optional<std::string> lookup_section(std::string_view query) {
    // Converted once before the loop, while a heading is converted when the scan reaches it. Both
    // sides have to go through the same function, or a query typed as `seq.log` would not be found
    // in a heading written in capitals. The comparison is a plain substring search, so dots and
    // brackets in the query stand for themselves, and blanks around the name count too.
    const std::string wanted = docs::unicode_upper(query);
    std::string out;
    // False while the scan looks for a heading, true from the matching one on. It is never set
    // back: once a section has begun, the loop ends at the next heading or at the end of the text,
    // so at most one section is returned.
    bool collecting = false;
    // A view that moves forward over the constant text. Cutting lines from it copies nothing;
    // characters are copied only when they are appended to `out`, or for the conversion of a
    // heading.
    std::string_view rest = FORMULA_REFERENCE;
    // Each pass removes one line together with its newline, so `rest` shrinks until it is empty.
    // This is also the normal end for the last section, which has no heading after it: the query
    // `underflow` matches the log-space heading near the end, neither break is reached, and the
    // text gathered so far is the result.
    while (!rest.empty()) {
        const size_t end = rest.find('\n');
        // Without a newline `end` is npos, and substr then takes everything that is left, so a
        // last line without a line end is still seen. The reference begins with a newline, which
        // makes the very first line empty; the tests below have to cope with a line of length
        // zero.
        std::string_view line = rest.substr(0, end);
        // The npos case needs its own branch: npos + 1 wraps round to 0, so substr would return
        // the same text again and the loop would never end. When the newline is the last
        // character, end + 1 equals the size, which substr accepts and answers with an empty view.
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        // Drops the carriage return of a CRLF line end, so the section comes back with plain
        // newlines whichever line ends the text holds. The empty test must stand first, because
        // back() on an empty view is undefined.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // The space after the three signs is part of the test, so neither `## ` nor `#### `
        // passes, and the signs must be the first characters of the line. The scan does not keep
        // track of code fences: an example line added to the reference that starts this way would
        // be taken for a heading and would cut its section short.
        if (line.size() >= 4 && line.substr(0, 4) == "### ") {
            // Must come before the match below, so that a following heading ends the section even
            // if it contains the query as well. `SURV.AT` shows this: the next heading, for
            // `SURV.AT.LO` and `SURV.AT.HI`, contains that name too, yet it closes the section and
            // is not added to it.
            if (collecting) break;
            // The whole heading line is searched, argument names included, and the first hit in
            // document order wins. `EPI.RR` is found in the heading it shares with `EPI.OR` and
            // `EPI.RD`. The short query `or` stops much earlier, at the SOLVE heading, because its
            // argument `formula_cell` contains those two letters. When sections are moved or
            // arguments renamed, short queries can therefore land elsewhere.
            if (docs::unicode_upper(line).find(wanted) == std::string::npos) continue;
            collecting = true;
            // Appends the line as the reference has it, not the converted copy used for the
            // comparison, so the answer keeps its letter case and its Markdown heading signs. The
            // newline was cut off with the line and is put back here.
            out.append(line);
            out.push_back('\n');
            // Leaves the rest of the loop body to ordinary lines; without it the heading would be
            // appended a second time below.
            continue;
        }
        // Has to stand before the level-two test. The reference opens with chapters such as `##
        // Overview`, and if one of these could reach the break before a match, the search would
        // end there and every lookup would come back empty.
        if (!collecting) continue;
        // Ends the last section of a chapter, which has no level-three heading after it.
        // `SEQ.STEPS` is followed by the chapter on higher-order functions, and without this test
        // the copy would run on into that chapter's introduction. Lines shorter than three
        // characters are no problem, since substr from position 0 returns what there is. The `---`
        // line above a chapter heading comes before this point and is copied with the section.
        if (line.substr(0, 3) == "## ") break;
        // Everything else is copied as it stands, blank lines, tables and code fences included, so
        // that the section is still valid Markdown when it is shown by itself.
        out.append(line);
        out.push_back('\n');
    }
    // Empty only when no heading matched, because a section starts with a heading line of at least
    // four characters. Body text is not searched: `goal seek` occurs in the description of SOLVE
    // but in no level-three heading, so it gives nullopt.
    if (out.empty()) return std::nullopt;
    // The copy ends with the newline added after its last line, often after a blank line that
    // separated it from the next heading, hence the trim. The explicit std::string gives the
    // caller text of its own, independent of the local `out`.
    return std::string(sheetcore::trim(out));
}

}  // namespace formula_docs
}  // namespace mcp
