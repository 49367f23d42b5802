// The compact JSON text of document records, written in one pass straight
// into one growing buffer: no whitespace, keys in the records' declaration
// order, no tree built on the way.
//
// Number forms:
//   - unsigned integers in plain decimal;
//   - floats with the fewest digits that read back to the same value at the
//     float's own width, laid out by the decimal exponent e of the first
//     significant digit: plain notation with at least one decimal for e in
//     -6..12 (32-bit) or -5..15 (64-bit): 80.0, 0.000001, 12.5; otherwise
//     the digits with an exponent that always carries its sign: 1e-7,
//     1.5e+13. Zero is 0.0, negative zero -0.0.
// A float that is not finite would be written as nothing a reader takes;
// the entry writers map it to a finite value first (`finite_or`), so a text
// they write always reads back.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

namespace projectdef::records {

void append_u64(std::string& out, std::uint64_t v);
// A finite float; a NaN or an infinity is written as null, which no record
// reader accepts where it expects a number.
void append_f32(std::string& out, float v);
void append_f64(std::string& out, double v);
// A JSON string: `"` and `\` escaped, 8, 9, 10, 12, 13 as \b \t \n \f \r,
// other controls as \u00xx in lower-case hex, everything else as UTF-8.
void append_text(std::string& out, std::string_view s);
void append_bool(std::string& out, bool v);

// The value written in place of a NaN or an infinity: `fallback` (0.0 for
// every record float, 80.0 for a column width). The project file's writer
// maps the same values the same way.
inline float finite_or(float v, float fallback = 0.0f) { return std::isfinite(v) ? v : fallback; }
inline double finite_or(double v, double fallback = 0.0) { return std::isfinite(v) ? v : fallback; }

// An object under construction. Opened in state First ("{" written), or
// as Empty ("{}" written at once, for an object known to have no entries).
// Each entry writes a comma unless the state is First, then the key, a
// colon and (through the buffer `key` returns) the value; the state is
// then Rest. `close` writes "}" unless the state is Empty.
class ObjectWriter {
public:
    enum class State : std::uint8_t { Empty, First, Rest };

    explicit ObjectWriter(std::string& out) : out_(out) { out_ += '{'; }
    static ObjectWriter empty(std::string& out) { return ObjectWriter(out, State::Empty); }

    // Starts an entry; the caller appends its value to the returned buffer.
    std::string& key(std::string_view k);
    void close() {
        if (state_ != State::Empty) out_ += '}';
    }

    std::string& out() { return out_; }
    State state() const { return state_; }

private:
    ObjectWriter(std::string& out, State state) : out_(out), state_(state) { out_ += "{}"; }

    std::string& out_;
    State state_ = State::First;
};

}  // namespace projectdef::records
