// SecretText: a password or key held in a buffer of its own that is
// overwritten with zeros before its memory is released, in every copy. Its
// bytes are never logged; callers log only its length.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace platform {

class SecretText {
public:
    SecretText() = default;
    explicit SecretText(std::string_view text);
    SecretText(const SecretText& other) : SecretText(other.view()) {}
    SecretText(SecretText&& other) noexcept : data_(std::move(other.data_)), size_(std::exchange(other.size_, 0)) {}
    SecretText& operator=(const SecretText& other);
    SecretText& operator=(SecretText&& other) noexcept;
    ~SecretText() { wipe(); }

    std::string_view view() const { return {data_ ? data_.get() : "", size_}; }
    // Zero-terminated, for C libraries.
    const char* c_str() const { return data_ ? data_.get() : ""; }
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

    bool operator==(const SecretText& other) const { return view() == other.view(); }

    // Overwrites a buffer this class does not own (a parsed document's copy).
    static void wipe(std::string& s);

private:
    void wipe();
    std::unique_ptr<char[]> data_;
    size_t size_ = 0;
};

}  // namespace platform
