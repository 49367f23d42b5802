# Reference values for stat_power_analysis, from R's pwr package.
#   Rscript src/assistant/tests/data/power_references.R
# prints one line per case: the tool's arguments and the value pwr gives;
# the table in acp_resources_test.cpp holds them as constants.
suppressPackageStartupMessages(library(pwr))
show <- function(args, value) cat(sprintf("%s\t%.10g\n", args, value))

show('{"test":"t_two_sample","effect_size":0.5,"n":64}', pwr.t.test(n = 64, d = 0.5)$power)
show('{"test":"t_two_sample","effect_size":0.5,"n":40,"n2":60}', pwr.t2n.test(n1 = 40, n2 = 60, d = 0.5)$power)
show('{"test":"t_one_sample","effect_size":0.3,"n":50,"tails":1}',
     pwr.t.test(n = 50, d = 0.3, type = "one.sample", alternative = "greater")$power)
show('{"test":"t_one_sample","effect_size":0.3,"n":50}', pwr.t.test(n = 50, d = 0.3, type = "one.sample")$power)
show('{"test":"anova","effect_size":0.25,"n":20,"k":3}', pwr.anova.test(k = 3, n = 20, f = 0.25)$power)
show('{"test":"linear_f2","effect_size":0.1,"u":3,"v":100}', pwr.f2.test(u = 3, v = 100, f2 = 0.1)$power)
show('{"test":"chisq","effect_size":0.3,"n":100,"df":2}', pwr.chisq.test(w = 0.3, N = 100, df = 2)$power)
show('{"test":"two_proportion","effect_size":0.3,"n":80}', pwr.2p.test(h = 0.3, n = 80)$power)
show('{"test":"two_proportion","effect_size":0.3,"n":80,"tails":1}',
     pwr.2p.test(h = 0.3, n = 80, alternative = "greater")$power)
show('{"test":"one_proportion","effect_size":0.2,"n":100}', pwr.p.test(h = 0.2, n = 100)$power)
show('{"test":"correlation","effect_size":0.3,"n":50}', pwr.r.test(n = 50, r = 0.3)$power)
show('{"test":"t_two_sample","solve_for":"sample_size","effect_size":0.5}', pwr.t.test(d = 0.5, power = 0.8)$n)
show('{"test":"anova","solve_for":"sample_size","effect_size":0.25,"k":4,"power":0.9}',
     pwr.anova.test(k = 4, f = 0.25, power = 0.9)$n)
show('{"test":"t_two_sample","solve_for":"effect_size","n":64}', pwr.t.test(n = 64, power = 0.8)$d)
show('{"test":"chisq","solve_for":"effect_size","n":200,"df":3}', pwr.chisq.test(N = 200, df = 3, power = 0.8)$w)
