// One key press tested against all 90 binding lists of both tables (what a
// grid key handler does at worst), with the real matcher and, in the same
// run, a naive one that splits each binding into std::string tokens. The
// counters give the ratio and the real matcher's heap allocations per key
// press (counted by the replaced global operator new).
#include <benchmark/benchmark.h>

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

    // The naive matcher over the same number of key presses.
    const auto presses = static_cast<long>(state.iterations());
    const auto t0 = std::chrono::steady_clock::now();
    for (long i = 0; i < presses; ++i) {
        for (const BindingList* l : lists) hits += naive_matches(*l, kKey, true, true, false);
        benchmark::DoNotOptimize(hits);
    }
    const double naive_ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
    const auto t1 = std::chrono::steady_clock::now();
    for (long i = 0; i < presses; ++i) {
        for (const BindingList* l : lists) hits += configs::keystroke_matches_binding(*l, kKey, true, true, false);
        benchmark::DoNotOptimize(hits);
    }
    const double real_ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t1).count();

    state.counters["naive_ns_per_press"] = naive_ns / static_cast<double>(presses);
    state.counters["naive_over_real"] = naive_ns / real_ns;
    state.counters["allocs_per_press"] = static_cast<double>(allocations) / static_cast<double>(presses);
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
