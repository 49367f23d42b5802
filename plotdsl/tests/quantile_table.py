#!/usr/bin/python3
# Prints the reference quantiles of quantiles_test.cpp (Debian package
# python3-scipy): rows {p, norm.ppf(p)} and {df, p, t.ppf(p, df)} with 17
# significant digits, to paste between the markers of the test.
from scipy.stats import norm, t

NORMAL_P = [1e-300, 1e-20, 1e-10, 1e-5, 0.001, 0.01, 0.025, 0.05, 0.075, 0.1, 0.25, 0.4, 0.5,
            0.6, 0.75, 0.9, 0.925, 0.95, 0.975, 0.99, 0.995, 0.999, 1 - 1e-10]
T_CASES = [(1, 0.975), (1, 0.995), (2, 0.975), (3, 0.9), (4, 0.975), (9, 0.975), (29, 0.975),
           (30, 0.995), (100, 0.975), (1000, 0.95), (0.5, 0.975), (2.5, 0.6)]

print("// normal: {p, z}")
for p in NORMAL_P:
    print("    {%r, %.17g}," % (p, norm.ppf(p)))
print("// student t: {df, p, t}")
for df, p in T_CASES:
    print("    {%r, %r, %.17g}," % (df, p, t.ppf(p, df)))
