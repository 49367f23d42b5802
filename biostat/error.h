// The failure value shared by the survival procedures: either two inputs
// whose lengths differ, or an invalid input with a message that begins with
// the procedure's name.
#pragma once

#include <cassert>
#include <cstddef>
#include <string>
#include <utility>
#include <variant>

namespace biostat {

struct BiostatError {
    enum class Kind { LengthMismatch, InvalidInput };

    Kind kind = Kind::InvalidInput;
    // LengthMismatch: the two inputs and their lengths.
    std::string first_name;
    std::string second_name;
    std::size_t first_len = 0;
    std::size_t second_len = 0;
    // InvalidInput: "kaplan_meier: time must be a finite non-negative number".
    std::string message;

    static BiostatError length_mismatch(std::string first, std::size_t first_len, std::string second,
                                        std::size_t second_len);
    static BiostatError invalid_input(std::string message);

    // "length mismatch: times has 3 elements but events has 2" or
    // "invalid input: <message>".
    std::string display() const;

    bool operator==(const BiostatError&) const = default;
};

// A procedure's result: its value or a BiostatError.
template <class T>
class BiostatResult {
public:
    BiostatResult(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    BiostatResult(BiostatError error) : state_(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }
    const T& value() const& { assert(ok()); return std::get<0>(state_); }
    T&& value() && { assert(ok()); return std::get<0>(std::move(state_)); }
    const T& operator*() const& { return value(); }
    const T* operator->() const { return &value(); }
    const BiostatError& error() const { assert(!ok()); return std::get<1>(state_); }

private:
    std::variant<T, BiostatError> state_;
};

}  // namespace biostat
