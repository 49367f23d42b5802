// SharedPages: a vector cut into fixed-size pages that copies of it share.
// Copying one copies only the page pointers; a write copies the page it
// lands in first when another copy still holds that page. The string table
// and the cell store keep their texts, rows and hash slots in these, so a
// snapshot of either (an undo step, a background job) costs the writer one
// page per touched page, never the whole store.
// A page is never written through while it is shared, so copies held on
// other threads stay valid as with any copy-on-write member.
#pragma once

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

namespace sheetcore {

template <class T, unsigned PageBits>
class SharedPages {
public:
    static constexpr std::size_t kPageSize = std::size_t{1} << PageBits;

    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = T;
        using difference_type = std::ptrdiff_t;
        using reference = const T&;
        using pointer = const T*;

        const_iterator() = default;
        const_iterator(const SharedPages* pages, std::size_t i) : pages_(pages), i_(i) {}
        reference operator*() const { return (*pages_)[i_]; }
        pointer operator->() const { return &(*pages_)[i_]; }
        const_iterator& operator++() {
            ++i_;
            return *this;
        }
        const_iterator operator++(int) {
            const_iterator before = *this;
            ++i_;
            return before;
        }
        friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.i_ == b.i_; }

    private:
        const SharedPages* pages_ = nullptr;
        std::size_t i_ = 0;
    };

    SharedPages() = default;
    SharedPages(const SharedPages&) = default;
    SharedPages& operator=(const SharedPages&) = default;
    // A moved-from vector is left empty and usable, as std::vector is.
    SharedPages(SharedPages&& other) noexcept
        : pages_(std::exchange(other.pages_, {})), size_(std::exchange(other.size_, 0)) {}
    SharedPages& operator=(SharedPages&& other) noexcept {
        if (this != &other) {
            pages_ = std::exchange(other.pages_, {});
            size_ = std::exchange(other.size_, 0);
        }
        return *this;
    }

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

    const T& operator[](std::size_t i) const { return (*pages_[i >> PageBits])[i & (kPageSize - 1)]; }
    // Element i for writing: its page becomes this copy's own first.
    T& mut(std::size_t i) { return own(i >> PageBits)[i & (kPageSize - 1)]; }
    // The page holding element i made this copy's own. The page list stays
    // as it is, so different pages may be made own side by side; mut() on
    // an own page copies nothing and may then run side by side too.
    void own_page_of(std::size_t i) { own(i >> PageBits); }

    const_iterator begin() const { return const_iterator(this, 0); }
    const_iterator end() const { return const_iterator(this, size_); }

    void push_back(T value) {
        if ((size_ & (kPageSize - 1)) == 0) {
            pages_.push_back(std::make_shared<Page>());
            // Later pages fill to the end; the first grows as it is used,
            // so a small vector stays small.
            if (size_ != 0) pages_.back()->reserve(kPageSize);
        }
        own(pages_.size() - 1).push_back(std::move(value));
        ++size_;
    }

    void pop_back() {
        own(pages_.size() - 1).pop_back();
        --size_;
        if ((size_ & (kPageSize - 1)) == 0) pages_.pop_back();
    }

    // `n` copies of `value`, every page this copy's own.
    void assign(std::size_t n, const T& value) {
        pages_.clear();
        for (std::size_t at = 0; at < n; at += kPageSize)
            pages_.push_back(std::make_shared<Page>(std::min(kPageSize, n - at), value));
        size_ = n;
    }

    void clear() {
        pages_.clear();
        size_ = 0;
    }

    // Room for `n` elements in the page list (pages come as they fill).
    void reserve(std::size_t n) { pages_.reserve((n + kPageSize - 1) >> PageBits); }

private:
    using Page = std::vector<T>;

    Page& own(std::size_t page) {
        std::shared_ptr<Page>& p = pages_[page];
        if (p.use_count() != 1) {
            auto copy = std::make_shared<Page>();
            // The last page may still grow: keep room for a full page.
            if (page + 1 == pages_.size() && page != 0) copy->reserve(kPageSize);
            copy->insert(copy->end(), p->begin(), p->end());
            p = std::move(copy);
        }
        return *p;
    }

    std::vector<std::shared_ptr<Page>> pages_;
    std::size_t size_ = 0;
};

}  // namespace sheetcore
