// Saving the settings, as every settings change does on the UI thread: a
// record with 20 custom plot themes and 10 edited binding lists written to
// config.json in a private HOME. The frame budget at 60 Hz is 16.7 ms.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "configs/config_file.h"
#include "platform/json/reader.h"

namespace {

configs::Config edited_config() {
    configs::Config c = configs::Config::defaults();
    for (int i = 0; i < 20; ++i) {
        const std::string text = R"({"name": "Theme )" + std::to_string(i) +
                                 R"(", "appearance": "light", "author": "bench",
            "frame": "frame_vantor",
            "palette": {"name": "pal)" + std::to_string(i) +
                                 R"(", "appearance": "light", "bg": "#ffffff", "panel_bg": "#fafafa",
                        "text": "#111111", "axis": "#333333", "grid_major": "#dddddd", "grid_minor": "#eeeeee",
                        "mark": "#1f6db5", "series": ["#1f6db5", "#217346", "#c55a11", "#c00000", "#7030a0", "#007070"]},
            "typography": "type_vantor",
            "overrides": {"frame": {"ticks": {"length": 6}}, "palette": {"bg": "#fefefe"}}})";
        c.custom_themes.plot.push_back(*configs::PlotThemeDefinition::deserialize(*json::parse(text)));
    }
    int edited = 0;
    for (const auto& f : configs::table_binding_fields()) {
        if (edited == 10) break;
        c.keybindings.table.*f.member = {"ctrl+alt+shift+f" + std::to_string(++edited)};
    }
    c.typography.font_size = 14.1f;
    return c;
}

void BM_SaveConfig(benchmark::State& state) {
    const std::filesystem::path home =
        std::filesystem::temp_directory_path() / ("vx-bench-home-" + std::to_string(::getpid()));
    std::filesystem::create_directories(home);
    ::setenv("HOME", home.c_str(), 1);
    const configs::Config c = edited_config();
    for (auto _ : state) configs::save_config(c);
    state.counters["file_bytes"] =
        static_cast<double>(std::filesystem::file_size(home / ".config" / "vantorix" / "config.json"));
    std::filesystem::remove_all(home);
}
BENCHMARK(BM_SaveConfig)->Unit(benchmark::kMillisecond);

}  // namespace
