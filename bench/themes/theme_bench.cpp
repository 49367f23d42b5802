// Theme resolution on the user's paths, each against a yardstick timed in
// the same run:
//   BM_ResolveAppTheme    `Config::apply_system_theme` for "default-dark"
//                         with one colour override and 20 custom app themes,
//                         as the theme picker does on every highlight move;
//                         against nlohmann::json::parse of the built-in text.
//   BM_ResolvePlotTheme   `builtin_plot_theme` for "vantor_dark" with
//                         overrides on its frame, palette and typography;
//                         against nlohmann::json::parse of the four built-in
//                         part texts.
//   BM_ConfigDefault      `Config::defaults` with both themes resolved, which
//                         every settings save builds; against that save
//                         (the settings save benchmark's record).
// No user theme folder exists.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench/config/edited_config.h"
#include "configs/config.h"
#include "configs/config_file.h"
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

// Both timed in alternating chunks, so that load on the machine falls on
// both alike; nanoseconds per call of each.
template <class A, class B>
std::pair<double, double> alternate(long iterations, A&& a, B&& b) {
    using clock = std::chrono::steady_clock;
    double a_ns = 0, b_ns = 0;
    constexpr long kChunk = 50;
    const long chunks = std::max(20L, iterations / kChunk);
    for (long k = 0; k < chunks; ++k) {
        auto t0 = clock::now();
        for (long i = 0; i < kChunk; ++i) a();
        auto t1 = clock::now();
        for (long i = 0; i < kChunk; ++i) b();
        auto t2 = clock::now();
        a_ns += std::chrono::duration<double, std::nano>(t1 - t0).count();
        b_ns += std::chrono::duration<double, std::nano>(t2 - t1).count();
    }
    const double n = static_cast<double>(chunks * kChunk);
    return {a_ns / n, b_ns / n};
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

    const auto [resolve_ns, parse_ns] = alternate(
        state.iterations(),
        [&] {
            c.apply_system_theme(true);
            benchmark::DoNotOptimize(c.theme);
        },
        [&] {
            nlohmann::json doc = nlohmann::json::parse(text);
            benchmark::DoNotOptimize(doc);
        });
    state.counters["resolve_us"] = resolve_ns / 1000.0;
    state.counters["nlohmann_parse_us"] = parse_ns / 1000.0;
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

// "vantor_dark" as a custom plot theme of that name, which wins over the
// built-in composition, with an override on each of its parts.
configs::CustomThemesConfig dark_with_overrides() {
    configs::PlotThemeDefinition def = *configs::PlotThemeDefinition::from_json_text(
        *configs::builtin_plot_theme_text("vantor_dark"));
    def.name = "vantor_dark";
    def.overrides.frame = *json::parse(R"({"ticks": {"length": 6}, "grid": {"x_minor": true}})");
    def.overrides.palette = *json::parse(R"({"bg": "#000000", "series": ["#ff0000", "#00ff00"]})");
    def.overrides.typography = *json::parse(R"({"weight_axis": "500"})");
    configs::CustomThemesConfig custom;
    custom.plot.push_back(std::move(def));
    return custom;
}

void BM_ResolvePlotTheme(benchmark::State& state) {
    use_empty_home();
    const configs::CustomThemesConfig custom = dark_with_overrides();
    std::vector<std::string> parts;
    for (const char* id : {"frame_vantor", "palette_vantor_light", "palette_vantor_dark", "type_vantor"})
        parts.emplace_back(*configs::builtin_plot_part_text(id));
    configs::ResolvedPlotTheme t;
    for (auto _ : state) {
        t = configs::builtin_plot_theme("vantor_dark", custom);
        benchmark::DoNotOptimize(t);
    }
    if (t.ticks.length != 6.0f || t.series.size() != 2 || t.weight_axis != "500") state.SkipWithError("overrides not applied");

    const auto [resolve_ns, parse_ns] = alternate(
        state.iterations(),
        [&] {
            t = configs::builtin_plot_theme("vantor_dark", custom);
            benchmark::DoNotOptimize(t);
        },
        [&] {
            for (const std::string& text : parts) {
                nlohmann::json doc = nlohmann::json::parse(text);
                benchmark::DoNotOptimize(doc);
            }
        });
    state.counters["resolve_us"] = resolve_ns / 1000.0;
    state.counters["nlohmann_parts_us"] = parse_ns / 1000.0;
    state.counters["resolve_over_parse"] = resolve_ns / parse_ns;
}
BENCHMARK(BM_ResolvePlotTheme)->Unit(benchmark::kMicrosecond);

void BM_ConfigDefault(benchmark::State& state) {
    use_empty_home();
    for (auto _ : state) {
        configs::Config d = configs::Config::defaults();
        benchmark::DoNotOptimize(d);
    }
    // The save that builds these defaults to compare against: the settings
    // save benchmark's record, written into the same empty HOME.
    const configs::Config edited = bench::edited_config();
    const auto [defaults_ns, save_ns] = alternate(
        std::min<long>(state.iterations(), 400),
        [&] {
            configs::Config d = configs::Config::defaults();
            benchmark::DoNotOptimize(d);
        },
        [&] { configs::save_config(edited); });
    state.counters["defaults_ms"] = defaults_ns / 1e6;
    state.counters["save_ms"] = save_ns / 1e6;
    state.counters["share_of_save"] = defaults_ns / save_ns;
}
BENCHMARK(BM_ConfigDefault)->Unit(benchmark::kMillisecond);

}  // namespace
