// Writing JSON text: a `Writer` that streams values into a string (large
// documents need no Value tree), and `to_string` / `to_pretty_string` for a
// whole Value.
//
// Layout: compact text has no blanks; pretty text puts one key or element
// per line, indented by `indent` spaces a level, with ": " after a key and
// "{}" / "[]" for empty containers, and no newline at the end. Strings are
// escaped the minimal way: the quote, the backslash and the control
// characters (\b \f \n \r \t by name, the others as \u00xx with lower-case
// hex); everything else, non-ASCII text included, is written as it is.
// Floats are written in the shortest form that reads back to the same
// double, with ".0" after whole values (12.0); not-finite floats as null.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/json/value.h"

namespace json {

class Writer {
public:
    // `indent` < 0: compact; otherwise pretty with that many spaces a level.
    explicit Writer(std::string& out, int indent = -1) : out_(out), indent_(indent) {}

    void begin_object();
    void end_object();
    void begin_array();
    void end_array();
    // Inside an object: the next member's key.
    void key(std::string_view k);

    void null();
    void boolean(bool b);
    void integer(int64_t i);
    void unsigned_integer(uint64_t u);
    void number(double d);
    void string(std::string_view s);
    void value(const Value& v);

private:
    void before_value();
    void newline_indent();

    struct Level {
        bool object;
        bool empty = true;
    };
    std::string& out_;
    int indent_;
    std::vector<Level> stack_;
    bool after_key_ = false;
};

std::string to_string(const Value& v);
std::string to_pretty_string(const Value& v, int indent = 2);

// The number and string forms the writer uses, for callers composing text.
void append_double(std::string& out, double d);
void append_quoted(std::string& out, std::string_view s);

// A double in plain decimal notation (never an exponent), shortest digits
// that read back to it, ".0" after whole values: 8080.0, 0.0000001, 1.5.
std::string plain_decimal(double d);

}  // namespace json
