// OrderedMap: the insertion-ordered map behind a plot's aesthetic and
// parameter maps. Iteration yields entries in the order their keys were first
// inserted; inserting a key that is already present replaces its value where
// it stands. Plot maps hold a handful of entries, so lookup is a linear scan.
#pragma once

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

namespace plotdsl {

template <class Key, class Value>
class OrderedMap {
public:
    using Entry = std::pair<Key, Value>;
    using const_iterator = typename std::vector<Entry>::const_iterator;

    // Replaces the value of an existing key in place, else appends.
    void insert(Key key, Value value) {
        if (Value* existing = find(key)) {
            *existing = std::move(value);
            return;
        }
        entries_.emplace_back(std::move(key), std::move(value));
    }

    template <class K>
    Value* find(const K& key) {
        auto it = std::find_if(entries_.begin(), entries_.end(),
                               [&](const Entry& e) { return e.first == key; });
        return it == entries_.end() ? nullptr : &it->second;
    }
    template <class K>
    const Value* find(const K& key) const {
        return const_cast<OrderedMap*>(this)->find(key);
    }
    template <class K>
    bool contains(const K& key) const { return find(key) != nullptr; }

    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    const_iterator begin() const { return entries_.begin(); }
    const_iterator end() const { return entries_.end(); }
    const Entry& operator[](std::size_t i) const { return entries_[i]; }

    friend bool operator==(const OrderedMap&, const OrderedMap&) = default;

private:
    std::vector<Entry> entries_;
};

}  // namespace plotdsl
