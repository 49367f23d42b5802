// The failure value shared by the survival procedures: either two inputs
// whose lengths differ, or an invalid input with a message that begins with
// the procedure's name.
#pragma once

#include <cassert>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "platform/core/result.h"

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

// The shared check of follow-up times: InvalidInput with "<op>: time must be
// a finite non-negative number" for the first NaN, infinite or negative time
// (negative zero passes), none when every time is usable.
std::optional<BiostatError> check_times(std::string_view op, std::span<const double> times);

// The shared length check of the grouped procedures: LengthMismatch of times
// against events, then of times against groups; none when all three agree.
std::optional<BiostatError> check_lengths(std::size_t times, std::size_t events, std::size_t groups);

// A procedure's result: its value or a BiostatError.
template <class T>
using BiostatResult = platform::Result<T, BiostatError>;

}  // namespace biostat
