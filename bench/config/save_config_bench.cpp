// Saving the settings, as every settings change does on the UI thread: a
// record with 20 custom plot themes and 10 edited binding lists written to
// config.json in a private HOME. The frame budget at 60 Hz is 16.7 ms.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/config/edited_config.h"
#include "configs/config_file.h"

namespace {

void BM_SaveConfig(benchmark::State& state) {
    const std::filesystem::path home =
        std::filesystem::temp_directory_path() / ("vx-bench-home-" + std::to_string(::getpid()));
    std::filesystem::create_directories(home);
    ::setenv("HOME", home.c_str(), 1);
    const configs::Config c = bench::edited_config();
    for (auto _ : state) configs::save_config(c);
    state.counters["file_bytes"] =
        static_cast<double>(std::filesystem::file_size(home / ".config" / "vantorix" / "config.json"));
    std::filesystem::remove_all(home);
}
BENCHMARK(BM_SaveConfig)->Unit(benchmark::kMillisecond);

}  // namespace
