// =SPARKLINE(A:A) over a column of 100,000 numbers, recalculated as the
// sheet's job for that one cell: the whole column read, thinned to 1,001
// slots and written as the payload.
#include "datatable/data_table.h"
#include "datatable/recalc/recalc.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

using datatable::Cell;

class NullHost final : public datatable::SheetHost {
public:
    void notify() override {}
    void spawn_background(std::function<UiStep()>) override {}
};

void BM_SparklineOverAColumn100k(benchmark::State& state) {
    datatable::DataTable sheet(std::make_unique<NullHost>());
    for (uint64_t r = 0; r < 100'000; ++r) sheet.set_cell_text(r, 0, std::to_string((r * 37) % 1000) + ".25");
    sheet.set_cell_text(0, 1, "=SPARKLINE(A:A)");
    sheet.set_formula(0, 1, "=SPARKLINE(A:A)");
    const Cell cell{0, 1};
    size_t payload = 0;
    for (auto _ : state) {
        const auto result = datatable::recalc::run(sheet.build_recalc_job({cell}, {{cell}}, {}, false));
        payload = result.values->at(cell).is_text() ? result.strings.get(result.values->at(cell).text_id()).size() : 0;
    }
    if (payload < 1000) state.SkipWithError("no payload");
    state.counters["payload_bytes"] = static_cast<double>(payload);
}
BENCHMARK(BM_SparklineOverAColumn100k)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
