# Reference values of the assistant's statistics tests, computed once with R
# (Rscript stat_references.R, run in this folder). It writes the fixture
# stat_fixture.csv and prints the constants that acp_stats_test.cpp holds.
set.seed(20261228)
n <- 200
x1 <- round(rnorm(n, 10, 3), 3)
x2 <- round(runif(n, 0, 5), 3)
y <- round(1.5 + 0.8 * x1 - 2.2 * x2 + rnorm(n, 0, 1.5), 3)
# Ties for Spearman: a coarse copy of x1.
g <- round(x1 / 2)
time <- round(rexp(n, 0.1), 1) + 0.5
event <- rbinom(n, 1, 0.7)
arm <- ifelse(seq_len(n) %% 3 == 0, "B", "A")
# Near x1's mean, so that the p-value of the t-test is of ordinary size.
z <- round(rnorm(n, 10.4, 4.5), 3)
write.csv(data.frame(x1, x2, y, g, time, event, arm, z), "stat_fixture.csv", row.names = FALSE, quote = FALSE)

p <- function(name, v) cat(sprintf("%s = {%s}\n", name, paste(sprintf("%.17g", v), collapse = ", ")))

tt <- t.test(x1, z, var.equal = FALSE)
p("welch x1 z (t, df, p, lower, upper)", c(tt$statistic, tt$parameter, tt$p.value, tt$conf.int))

tt <- t.test(x1, y, var.equal = FALSE)
p("welch x1 y (t, df, p, lower, upper)", c(tt$statistic, tt$parameter, tt$p.value, tt$conf.int))

fit <- summary(lm(y ~ x1 + x2))
p("lm estimates (intercept, x1, x2)", fit$coefficients[, 1])
p("lm stderr (intercept, x1, x2)", fit$coefficients[, 2])
p("lm (r2, adj r2, sigma)", c(fit$r.squared, fit$adj.r.squared, fit$sigma))

p("quantile type 7 of y (.01 .05 .25 .5 .75 .95 .99)", quantile(y, c(.01, .05, .25, .5, .75, .95, .99), type = 7))

p("spearman (g, x2), (g, y)", c(cor(g, x2, method = "spearman"), cor(g, y, method = "spearman")))
p("pearson (x1, y)", cor(x1, y))

suppressMessages(library(survival))
sd <- survdiff(Surv(time, event) ~ arm)
p("survdiff (chisq, observed A B, expected A B)", c(sd$chisq, sd$obs, sd$exp))
p("survdiff p", pchisq(sd$chisq, 1, lower.tail = FALSE))
