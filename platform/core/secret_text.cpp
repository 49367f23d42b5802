/*
 * Fills, hands over and zeroes the owned buffer. A non-null buffer holds size_ + 1 bytes, so
 * wiping covers the terminator too; a moved-from or wiped object has a null buffer and size 0.
 */
#include "platform/core/secret_text.h"

#include <cstring>
#include <string.h>  // explicit_bzero

namespace platform {

SecretText::SecretText(std::string_view text) : data_(new char[text.size() + 1]), size_(text.size()) {
    if (!text.empty()) std::memcpy(data_.get(), text.data(), text.size());
    data_[text.size()] = '\0';
}

SecretText& SecretText::operator=(const SecretText& other) {
    // Builds the copy first, so a failed allocation leaves the current text intact.
    if (this != &other) *this = SecretText(other.view());
    return *this;
}

SecretText& SecretText::operator=(SecretText&& other) noexcept {
    if (this != &other) {
        // Must come before the assignment below, which frees the old buffer as it stands.
        wipe();
        data_ = std::move(other.data_);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

void SecretText::wipe() {
    if (data_) explicit_bzero(data_.get(), size_ + 1);
    data_.reset();
    size_ = 0;
}

void SecretText::wipe(std::string& s) {
    if (!s.empty()) explicit_bzero(s.data(), s.size());
    s.clear();
}

}  // namespace platform
