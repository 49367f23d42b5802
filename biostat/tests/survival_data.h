// Small survival data sets shared by the biostat tests, and a copy of event
// flags into contiguous storage (std::vector<bool> is packed).
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace biostat::testing {

struct GroupedSample {
    std::vector<double> times;
    std::vector<bool> events;
    std::vector<uint64_t> groups;
};

class Flags {
public:
    explicit Flags(const std::vector<bool>& v) : data_(std::make_unique<bool[]>(v.size() + 1)), size_(v.size()) {
        for (std::size_t i = 0; i < v.size(); ++i) data_[i] = v[i];
    }
    std::span<const bool> span() const { return {data_.get(), size_}; }

private:
    std::unique_ptr<bool[]> data_;
    std::size_t size_;
};

// Ten subjects in two groups of five, tied event times across the groups.
inline GroupedSample two_groups() {
    return {{1, 2, 2, 3, 4, 2, 3, 4, 5, 6},
            {true, true, true, false, true, true, false, true, true, false},
            {1, 1, 1, 1, 1, 2, 2, 2, 2, 2}};
}

// two_groups() with a third group of five.
inline GroupedSample three_groups() {
    GroupedSample s = two_groups();
    const double t[] = {1, 1, 2, 5, 7};
    const bool e[] = {true, true, false, true, true};
    for (int i = 0; i < 5; ++i) {
        s.times.push_back(t[i]);
        s.events.push_back(e[i]);
        s.groups.push_back(3);
    }
    return s;
}

// The acute myelogenous leukemia data: group 0 maintained, 1 not.
inline GroupedSample aml() {
    return {{9, 13, 13, 18, 23, 28, 31, 34, 45, 48, 161, 5, 5, 8, 8, 12, 16, 23, 27, 30, 33, 43, 45},
            {true, true, false, true, true, false, true, true, false, true, false, true,
             true, true, true, true, false, true, true, true, true, true, true},
            {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}};
}

}  // namespace biostat::testing
