// A sheet's display order of columns (display position -> data column),
// kept as runs of consecutive data columns, so that a sheet whose used
// columns reach far right costs as much as its hidden and moved columns,
// not as its last column. Reads like a list of column numbers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <vector>

namespace datatable {

class ColumnList {
public:
    // Data columns first .. first + count - 1 at consecutive positions.
    struct Run {
        uint64_t first = 0;
        uint64_t count = 0;
        friend bool operator==(const Run&, const Run&) = default;
    };

    class const_iterator {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = uint64_t;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = uint64_t;

        const_iterator() = default;
        const_iterator(const ColumnList* list, uint64_t p) : list_(list), p_(p) {}
        uint64_t operator*() const { return (*list_)[p_]; }
        uint64_t operator[](difference_type d) const { return (*list_)[p_ + d]; }
        const_iterator& operator++() { ++p_; return *this; }
        const_iterator operator++(int) { auto t = *this; ++p_; return t; }
        const_iterator& operator--() { --p_; return *this; }
        const_iterator operator--(int) { auto t = *this; --p_; return t; }
        const_iterator& operator+=(difference_type d) { p_ += d; return *this; }
        const_iterator& operator-=(difference_type d) { p_ -= d; return *this; }
        friend const_iterator operator+(const_iterator i, difference_type d) { return i += d; }
        friend const_iterator operator+(difference_type d, const_iterator i) { return i += d; }
        friend const_iterator operator-(const_iterator i, difference_type d) { return i -= d; }
        friend difference_type operator-(const const_iterator& a, const const_iterator& b) {
            return static_cast<difference_type>(a.p_) - static_cast<difference_type>(b.p_);
        }
        friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.p_ == b.p_; }
        friend auto operator<=>(const const_iterator& a, const const_iterator& b) { return a.p_ <=> b.p_; }

    private:
        const ColumnList* list_ = nullptr;
        uint64_t p_ = 0;
    };
    using iterator = const_iterator;
    using value_type = uint64_t;
    using size_type = uint64_t;

    ColumnList() = default;
    ColumnList(std::initializer_list<uint64_t> cols);
    // From an explicit list (a project file's, a moved order).
    ColumnList(const std::vector<uint64_t>& cols);

    // The columns first .. first + count - 1.
    static ColumnList range(uint64_t first, uint64_t count);
    // The columns 0 .. n - 1 less `hidden` (ascending, any duplicates
    // ignored): one run per gap.
    static ColumnList all_but(uint64_t n, const std::vector<uint64_t>& hidden);

    uint64_t size() const { return ends_.empty() ? 0 : ends_.back(); }
    bool empty() const { return ends_.empty(); }
    uint64_t operator[](uint64_t p) const;
    uint64_t at(uint64_t p) const;
    uint64_t front() const { return runs_.front().first; }
    uint64_t back() const { return runs_.back().first + runs_.back().count - 1; }
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }

    void push_back(uint64_t col) { append(col, 1); }
    // Appends first .. first + count - 1 (joined to the last run when it
    // continues it).
    void append(uint64_t first, uint64_t count);
    void clear() {
        runs_.clear();
        ends_.clear();
    }

    const std::vector<Run>& runs() const { return runs_; }
    bool ascending() const { return ascending_; }
    // The position of data column `col`; none when the list leaves it out.
    std::optional<uint64_t> position_of(uint64_t col) const;
    // The position of the first entry not below `col` in an ascending list
    // (size() when none is).
    uint64_t lower_bound(uint64_t col) const;
    std::vector<uint64_t> to_vector() const;
    // The leading entries from which the rest of the list follows one by
    // one (through the first entry of its last run), or its first
    // `at_least` entries when those are more: what a saved column order
    // needs, so that a sheet reaching far right writes its moved and
    // hidden columns, not a number per column.
    std::vector<uint64_t> leading_entries(uint64_t at_least) const;

    // Two lists are equal when they show the same columns in the same order.
    friend bool operator==(const ColumnList& a, const ColumnList& b) { return a.runs_ == b.runs_; }

private:
    uint64_t run_of(uint64_t p) const;

    std::vector<Run> runs_;       // no empty run; no run continuing the previous one
    std::vector<uint64_t> ends_;  // ends_[i]: the positions through runs_[i]
    bool ascending_ = true;
};

}  // namespace datatable
