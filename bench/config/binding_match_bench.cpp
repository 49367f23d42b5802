// One key press tested against all 90 binding lists of both tables (what a
// grid key handler does at worst), with the real matcher and, in the same
// run, a naive one that splits each binding into std::string tokens. The
// counters give the ratio and the real matcher's heap allocations per key
// press (counted by the replaced global operator new).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "configs/binding.h"
#include "configs/keybindings.h"

namespace {

std::atomic<long> g_allocations{0};

}  // namespace

// Replacing the global allocation functions; GCC takes the malloc/free
// pairing inside them for a mismatch.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t n) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using configs::BindingList;

std::vector<const BindingList*> all_lists(const configs::Keybindings& k) {
    std::vector<const BindingList*> lists;
    for (const auto& f : configs::global_binding_fields()) lists.push_back(&(k.global.*f.member));
    for (const auto& f : configs::table_binding_fields()) lists.push_back(&(k.table.*f.member));
    return lists;
}

// The obvious way: split, lower-case and compare std::strings.
bool naive_matches(const BindingList& bindings, const std::string& key, bool ctrl, bool shift, bool alt) {
    auto lower = [](std::string s) {
        for (char& c : s)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return s;
    };
    auto unify = [](const std::string& k) {
        return k == "page_down" ? std::string("pagedown") : k == "page_up" ? std::string("pageup") : k;
    };
    for (const std::string& b : bindings) {
        std::vector<std::string> tokens;
        std::string cur;
        for (char c : b) {
            if (c == '+') {
                tokens.push_back(cur);
                cur.clear();
            } else {
                cur += c;
            }
        }
        tokens.push_back(cur);
        bool c_ = false, s_ = false, a_ = false;
        std::string k;
        for (const std::string& t : tokens) {
            const std::string l = lower(t);
            if (l == "ctrl" || l == "cmd") c_ = true;
            else if (l == "alt" || l == "opt") a_ = true;
            else if (l == "shift") s_ = true;
            else if (l == "plus") k = "+";
            else if (l == "equal" || l == "equals") k = "=";
            else if (l == "minus") k = "-";
            else k = l;
        }
        if (c_ == ctrl && s_ == shift && a_ == alt && unify(k) == unify(lower(key))) return true;
    }
    return false;
}

// Control+Shift+PageDown: a chord no list holds, so every binding is tried.
const std::string kKey = "pagedown";

void BM_BindingMatch(benchmark::State& state) {
    const configs::Keybindings k = configs::Keybindings::for_preset(configs::KeybindingPreset::Windows);
    const std::vector<const BindingList*> lists = all_lists(k);
    if (lists.size() != 90) {
        state.SkipWithError("expected 90 binding lists");
        return;
    }
    const long before = g_allocations.load();
    long hits = 0;
    for (auto _ : state) {
        for (const BindingList* l : lists) hits += configs::keystroke_matches_binding(*l, kKey, true, true, false);
        benchmark::DoNotOptimize(hits);
    }
    const long allocations = g_allocations.load() - before;

    // The ratio: both matchers timed in alternating chunks of key presses,
    // so that load on the machine falls on both alike.
    using clock = std::chrono::steady_clock;
    double real_ns = 0, naive_ns = 0;
    constexpr long kChunk = 1000;
    const long chunks = std::max(10L, static_cast<long>(state.iterations()) / kChunk);
    for (long c = 0; c < chunks; ++c) {
        auto t0 = clock::now();
        for (long i = 0; i < kChunk; ++i) {
            for (const BindingList* l : lists) hits += configs::keystroke_matches_binding(*l, kKey, true, true, false);
            benchmark::DoNotOptimize(hits);
        }
        auto t1 = clock::now();
        for (long i = 0; i < kChunk; ++i) {
            for (const BindingList* l : lists) hits += naive_matches(*l, kKey, true, true, false);
            benchmark::DoNotOptimize(hits);
        }
        auto t2 = clock::now();
        real_ns += std::chrono::duration<double, std::nano>(t1 - t0).count();
        naive_ns += std::chrono::duration<double, std::nano>(t2 - t1).count();
    }
    const double presses = static_cast<double>(chunks * kChunk);
    state.counters["real_ns_per_press"] = real_ns / presses;
    state.counters["naive_ns_per_press"] = naive_ns / presses;
    state.counters["naive_over_real"] = naive_ns / real_ns;
    state.counters["allocs_per_press"] = static_cast<double>(allocations) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_BindingMatch);

void BM_BindingMatchNaive(benchmark::State& state) {
    const configs::Keybindings k = configs::Keybindings::for_preset(configs::KeybindingPreset::Windows);
    const std::vector<const BindingList*> lists = all_lists(k);
    long hits = 0;
    for (auto _ : state) {
        for (const BindingList* l : lists) hits += naive_matches(*l, kKey, true, true, false);
        benchmark::DoNotOptimize(hits);
    }
}
BENCHMARK(BM_BindingMatchNaive);

}  // namespace
