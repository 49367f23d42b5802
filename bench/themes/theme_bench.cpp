// Resolving the application theme the way the theme picker does on every
// highlight move: `Config::apply_system_theme` for "default-dark" with one
// colour override and 20 custom app themes in the settings, no user theme
// folder. In the same run, nlohmann::json::parse of the built-in text gives
// the yardstick: the ratio says what one resolution costs in parses of the
// document it starts from.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "configs/config.h"
#include "platform/json/reader.h"

namespace {

// A HOME without a configuration folder, for the whole run.
void use_empty_home() {
    static const std::filesystem::path home = [] {
        auto p = std::filesystem::temp_directory_path() / ("vx-bench-themes-" + std::to_string(::getpid()));
        std::filesystem::create_directories(p);
        ::setenv("HOME", p.c_str(), 1);
        std::atexit([] { std::filesystem::remove_all(home); });
        return p;
    }();
}

configs::Config picker_settings() {
    configs::Config c = configs::Config::defaults();
    c.theme_overrides = *json::parse(R"({"colors": {"accent": "#ff8800"}})");
    for (int i = 0; i < 20; ++i) {
        configs::ThemeDefinition t = *configs::builtin_app_theme(i % 2 ? "default-light" : "default-dark");
        t.name = "Custom " + std::to_string(i);
        c.custom_themes.app.push_back(std::move(t));
    }
    c.system_dark_theme = "default-dark";
    return c;
}

void BM_ResolveAppTheme(benchmark::State& state) {
    use_empty_home();
    configs::Config c = picker_settings();
    const std::string text(*configs::builtin_app_theme_text("default-dark"));
    for (auto _ : state) {
        c.apply_system_theme(true);
        benchmark::DoNotOptimize(c.theme);
    }
    if (c.theme.accent != *configs::parse_theme_color("#ff8800")) state.SkipWithError("override not applied");

    // The ratio: both timed in alternating chunks, so that load on the
    // machine falls on both alike.
    using clock = std::chrono::steady_clock;
    double resolve_ns = 0, parse_ns = 0;
    constexpr long kChunk = 50;
    const long chunks = std::max(20L, static_cast<long>(state.iterations()) / kChunk);
    for (long k = 0; k < chunks; ++k) {
        auto t0 = clock::now();
        for (long i = 0; i < kChunk; ++i) {
            c.apply_system_theme(true);
            benchmark::DoNotOptimize(c.theme);
        }
        auto t1 = clock::now();
        for (long i = 0; i < kChunk; ++i) {
            nlohmann::json doc = nlohmann::json::parse(text);
            benchmark::DoNotOptimize(doc);
        }
        auto t2 = clock::now();
        resolve_ns += std::chrono::duration<double, std::nano>(t1 - t0).count();
        parse_ns += std::chrono::duration<double, std::nano>(t2 - t1).count();
    }
    const double n = static_cast<double>(chunks * kChunk);
    state.counters["resolve_us"] = resolve_ns / n / 1000.0;
    state.counters["nlohmann_parse_us"] = parse_ns / n / 1000.0;
    state.counters["resolve_over_parse"] = resolve_ns / parse_ns;
}
BENCHMARK(BM_ResolveAppTheme)->Unit(benchmark::kMicrosecond);

void BM_NlohmannParseBuiltInTheme(benchmark::State& state) {
    const std::string text(*configs::builtin_app_theme_text("default-dark"));
    for (auto _ : state) {
        nlohmann::json doc = nlohmann::json::parse(text);
        benchmark::DoNotOptimize(doc);
    }
}
BENCHMARK(BM_NlohmannParseBuiltInTheme)->Unit(benchmark::kMicrosecond);

}  // namespace
