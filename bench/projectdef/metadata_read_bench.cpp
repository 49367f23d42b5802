// Reading records back: 100,000 cell styles from a parsed value and from
// JSON text, against parsing the same text into a value alone; a `perm`
// list of 1,000,000 positions decoded from CBOR through buffered values,
// against nlohmann::json::from_cbor of the same bytes; and a message tag
// read from CBOR, counting the allocations it makes (none expected).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "collab-protocol/buffered.h"
#include "collab-protocol/message_fields.h"
#include "collab-protocol/value_readers.h"
#include "platform/json/reader.h"
#include "platform/json/writer.h"
#include "projectdef/metadata/record_read.h"
#include "projectdef/metadata/sheet_json.h"

// Allocations made while `g_counting` is on.
static std::atomic<bool> g_counting{false};
// The count stays meaningful only around a window that zeroes it, switches `g_counting` on and off
// again, then reads it, as BM_CborTagRead does. The flag is global, so an allocation on another
// thread during the window is counted as well.
static std::atomic<long> g_allocations{0};

// Replaces the global allocator for the whole program, so strings and vectors inside library code
// are counted too; the default array and nothrow forms forward here. Over-aligned allocations go
// through a separate overload and are not counted. A request for zero bytes becomes one byte,
// because malloc(0) may return null, which would be taken for exhausted memory and throw.
void* operator new(std::size_t n) {
    if (g_counting.load(std::memory_order_relaxed)) g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
// Memory from the operator above comes from malloc, so both delete forms must hand it to free. The
// compiler may call either the sized or the unsized one, hence the pair.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using namespace projectdef;

// Builds the text on the first call and keeps it, so the benchmarks here read identical input. The
// moduli mix which optional fields are present: record 35 has column 9, font size 14, both colours
// (35 divides by 5 and by 7) and the format "0.00", and is not bold.
const std::string& styles_text() {
    static const std::string text = [] {
        std::vector<CellStyleRecord> styles;
        styles.reserve(100'000);
        for (int i = 0; i < 100'000; ++i) {
            CellStyleRecord s;
            s.row = static_cast<std::uint64_t>(i);
            s.col = static_cast<std::uint64_t>(i % 26);
            s.bold = i % 3 == 0;
            s.font_size = 11.0f + static_cast<float>(i % 4);
            if (i % 5 == 0) s.font_color = RgbaColor{1, 0, 0, 1};
            if (i % 7 == 0) s.fill_color = RgbaColor{0.5f, 0.5f, 0.5f, 1};
            s.align = "left";
            s.vertical_align = "bottom";
            // The explicit optional gives both branches a common type; a bare string literal and
            // nullopt have none.
            s.number_format = i % 2 ? std::optional<std::string>("0.00") : std::nullopt;
            s.border_top = "thin";
            s.border_color = RgbaColor{0, 0, 0, 1};
            styles.push_back(s);
        }
        return json::to_string(to_json_array(styles));
    }();
    return text;
}

void BM_ParseCellStylesText(benchmark::State& state) {
    const std::string& text = styles_text();
    for (auto _ : state) {
        // The value dies at the end of each pass, so the time covers freeing the tree as well as
        // building it.
        auto v = json::parse(text);
        benchmark::DoNotOptimize(v);
    }
    state.SetItemsProcessed(state.iterations() * 100'000);
}
BENCHMARK(BM_ParseCellStylesText)->Unit(benchmark::kMillisecond);

void BM_ReadCellStyles_FromValue(benchmark::State& state) {
    // Parsed once before the loop, so the time holds only the conversion from value to records.
    // Adding BM_ParseCellStylesText gives the two-step cost to set against
    // BM_ReadCellStyles_FromText.
    const json::Value value = *json::parse(styles_text());
    for (auto _ : state) {
        auto r = json::from_value<std::vector<CellStyleRecord>>(value);
        if (!r || r->size() != 100'000) state.SkipWithError("read failed");
        benchmark::DoNotOptimize(r);
    }
    // Turns the time into records per second. The factor repeats the record count of styles_text
    // and must change with it, as must the size check in the loop.
    state.SetItemsProcessed(state.iterations() * 100'000);
}
BENCHMARK(BM_ReadCellStyles_FromValue)->Unit(benchmark::kMillisecond);

void BM_ReadCellStyles_FromText(benchmark::State& state) {
    const std::string& text = styles_text();
    for (auto _ : state) {
        auto r = json::from_text<std::vector<CellStyleRecord>>(text);
        if (!r || r->size() != 100'000) state.SkipWithError("read failed");
        benchmark::DoNotOptimize(r);
    }
    state.SetItemsProcessed(state.iterations() * 100'000);
}
BENCHMARK(BM_ReadCellStyles_FromText)->Unit(benchmark::kMillisecond);

const std::vector<std::uint8_t>& perm_cbor() {
    static const std::vector<std::uint8_t> bytes = [] {
        nlohmann::json perm = nlohmann::json::array();
        // The product wraps modulo 2^32 before the remainder is taken: i = 1 gives 2654435761 and
        // so 435761, i = 2 wraps to 1013904226 and gives 904226. Positions are thus scattered
        // below 1,000,000 and mix CBOR integer widths. The readers check only the length of the
        // list, not that each position occurs once.
        for (std::uint32_t i = 0; i < 1'000'000; ++i) perm.push_back((i * 2654435761u) % 1'000'000);
        return nlohmann::json::to_cbor(perm);
    }();
    return bytes;
}

void BM_CborPermList(benchmark::State& state) {
    const auto& bytes = perm_cbor();
    for (auto _ : state) {
        // A decoder is consumed by reading, so each pass starts a new one over the same bytes.
        // Buffering the item and turning it into a list are both inside the time.
        cbor::Decoder d(std::span<const std::uint8_t>(bytes.data(), bytes.size()));
        auto content = d.buffer_cbor_item();
        auto perm = collab::read_u32_list(collab::from_cbor(*content));
        if (!perm || perm->size() != 1'000'000) state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(perm);
    }
    state.SetItemsProcessed(state.iterations() * 1'000'000);
}
BENCHMARK(BM_CborPermList)->Unit(benchmark::kMillisecond);

void BM_CborPermList_NlohmannFromCbor(benchmark::State& state) {
    const auto& bytes = perm_cbor();
    for (auto _ : state) {
        // Builds a general JSON value for each element instead of a plain list of integers, which
        // is the cost the buffered path is compared with.
        auto j = nlohmann::json::from_cbor(bytes);
        benchmark::DoNotOptimize(j);
    }
    state.SetItemsProcessed(state.iterations() * 1'000'000);
}
BENCHMARK(BM_CborPermList_NlohmannFromCbor)->Unit(benchmark::kMillisecond);

void BM_CborTagRead(benchmark::State& state) {
    // The tag value of a message: a semantic tag, then "HistoryChanged".
    const std::vector<std::uint8_t> bytes = {0xD8, 0x20, 0x6E, 'H', 'i', 's', 't', 'o', 'r',
                                             'y', 'C', 'h', 'a', 'n', 'g', 'e', 'd'};
    long allocations = 0;
    for (auto _ : state) {
        cbor::Decoder d(std::span<const std::uint8_t>(bytes.data(), bytes.size()));
        // Zeroed after the decoder is built, so that only read_msg_kind falls in the counted
        // window. The flag goes off straight after it, before the error path or the benchmark
        // library can allocate.
        g_allocations = 0;
        g_counting = true;
        auto kind = collab::read_msg_kind<collab::ServerMsgKind>(d);
        g_counting = false;
        allocations += g_allocations;
        if (!kind) state.SkipWithError("tag read failed");
        benchmark::DoNotOptimize(kind);
    }
    // An average over the iterations: a single allocation in every read shows as 1, none at all as
    // 0. It is computed after the loop, when iterations() is final.
    state.counters["allocations_per_read"] =
        benchmark::Counter(static_cast<double>(allocations) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_CborTagRead);

}  // namespace
