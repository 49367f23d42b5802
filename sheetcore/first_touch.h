// Room for large vectors whose pages are first touched side by side. The
// first write to each page of fresh memory is a page fault, and a vector of
// a hundred megabytes made on one thread spends most of its making there;
// faults taken on several threads at once overlap.
#pragma once

#include <cstddef>
#include <vector>

namespace sheetcore {

// From this much room on, its pages are touched on the pool.
inline constexpr std::size_t kTouchSideBySideBytes = std::size_t{4} << 20;

// Writes a zero byte into every page of [data, data + bytes), side by side
// on the pool. The room must hold no object yet.
void touch_pages(void* data, std::size_t bytes);

// Room for `n` elements of `v`; when the new room is large, the pages
// beyond its elements are first touched side by side.
template <class T>
void reserve_touched(std::vector<T>& v, std::size_t n) {
    if (n <= v.capacity()) return;
    v.reserve(n);
    const std::size_t bytes = (n - v.size()) * sizeof(T);
    if (bytes >= kTouchSideBySideBytes) touch_pages(v.data() + v.size(), bytes);
}

// The vector std::vector<T>(n, value...) makes, in room touched side by side.
template <class T, class... Value>
std::vector<T> touched_vector(std::size_t n, const Value&... value) {
    std::vector<T> v;
    reserve_touched(v, n);
    v.resize(n, value...);
    return v;
}

}  // namespace sheetcore
