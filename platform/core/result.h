// Result<T>: the value of an operation that can fail, or the English message
// saying why it failed. The message begins with the operation's name
// ("kaplan_meier: time must be a finite non-negative number"). Failures cross
// component boundaries as Results, never as exceptions.
#pragma once

#include <cassert>
#include <concepts>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace platform {

struct Error {
    std::string message;
};

// Err("op: what went wrong") converts into any Result<T>.
inline Error Err(std::string message) { return Error{std::move(message)}; }

// Result<T, E>: a T or the error E. Components whose failures are data of
// their own (a parse error with a position, a statistics error with lengths)
// use their own E; everything else uses Error.
template <class T, class E = Error>
class [[nodiscard]] Result {
public:
    static_assert(!std::is_same_v<T, E>, "Result<E, E> is ambiguous");

    Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    Result(E error) : state_(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & { assert(ok()); return std::get<0>(state_); }
    const T& value() const& { assert(ok()); return std::get<0>(state_); }
    T&& value() && { assert(ok()); return std::get<0>(std::move(state_)); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T&& operator*() && { return std::move(*this).value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    const E& error() const { assert(!ok()); return std::get<1>(state_); }
    const std::string& message() const
        requires requires(const E& e) { { e.message } -> std::convertible_to<std::string>; }
    {
        return error().message;
    }

    template <class U>
    T value_or(U&& fallback) const& {
        return ok() ? value() : static_cast<T>(std::forward<U>(fallback));
    }

private:
    std::variant<T, E> state_;
};

template <class E>
class [[nodiscard]] Result<void, E> {
public:
    Result() = default;
    Result(E error) : error_(std::move(error)), failed_(true) {}

    bool ok() const { return !failed_; }
    explicit operator bool() const { return ok(); }
    const E& error() const { assert(failed_); return error_; }
    const std::string& message() const
        requires requires(const E& e) { { e.message } -> std::convertible_to<std::string>; }
    {
        return error().message;
    }

private:
    E error_{};
    bool failed_ = false;
};

inline Result<void> Ok() { return {}; }

}  // namespace platform
