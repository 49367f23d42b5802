// Display texts of the survival procedures' failure value.
#include "biostat/error.h"

#include <cmath>

namespace biostat {

// Leaves message empty, so display() must pick its text by kind. The defaulted equality compares
// every field, so swapping the two inputs gives a different error value.
BiostatError BiostatError::length_mismatch(std::string first, std::size_t first_len, std::string second,
                                           std::size_t second_len) {
    BiostatError e;
    e.kind = Kind::LengthMismatch;
    e.first_name = std::move(first);
    e.second_name = std::move(second);
    e.first_len = first_len;
    e.second_len = second_len;
    return e;
}

BiostatError BiostatError::invalid_input(std::string message) {
    BiostatError e;
    e.kind = Kind::InvalidInput;
    e.message = std::move(message);
    return e;
}

std::optional<BiostatError> check_times(std::string_view op, std::span<const double> times) {
    for (double t : times) {
        // A NaN compares false with everything, so t < 0 alone would let it through and the
        // callers' sorts by time would lose their ordering.
        if (!std::isfinite(t) || t < 0) {
            return BiostatError::invalid_input(std::string(op) + ": time must be a finite non-negative number");
        }
    }
    return std::nullopt;
}

// times is the reference for both comparisons, so passing them also proves events equal to groups.
// With lengths 3, 2, 4 only the events mismatch is reported.
std::optional<BiostatError> check_lengths(std::size_t times, std::size_t events, std::size_t groups) {
    if (events != times) return BiostatError::length_mismatch("times", times, "events", events);
    if (groups != times) return BiostatError::length_mismatch("times", times, "groups", groups);
    return std::nullopt;
}

std::string BiostatError::display() const {
    if (kind == Kind::LengthMismatch) {
        return "length mismatch: " + first_name + " has " + std::to_string(first_len) + " elements but " +
               second_name + " has " + std::to_string(second_len);
    }
    return "invalid input: " + message;
}

}  // namespace biostat
