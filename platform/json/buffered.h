// A JSON value held exactly as its text gave it, for readers that must look
// at a value before they know how to read it (a part of a plot theme given
// either by id or inline). Unlike a parsed `Value`, an object keeps every
// member in document order, a repeated key included, so that the record
// reader run over the copy still refuses the repeated key.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/json/value.h"

namespace json {

class Buffered {
public:
    using Member = std::pair<std::string, Buffered>;
    enum class Kind : uint8_t { Scalar, Array, Object };

    Buffered() = default;
    // Null, a boolean, a number or a string.
    static Buffered scalar(Value v);
    static Buffered array(std::vector<Buffered> elements);
    static Buffered object(std::vector<Member> members);
    // A parsed value, which holds each key once.
    static Buffered of(const Value& v);

    Kind kind() const { return kind_; }
    bool is_array() const { return kind_ == Kind::Array; }
    bool is_object() const { return kind_ == Kind::Object; }
    // Scalar only.
    const Value& value() const { return scalar_; }
    bool is_string() const { return kind_ == Kind::Scalar && scalar_.is_string(); }
    bool is_null() const { return kind_ == Kind::Scalar && scalar_.is_null(); }

    const std::vector<Buffered>& elements() const { return elements_; }
    const std::vector<Member>& members() const { return members_; }

    // As a parse of its text would give it: a repeated key keeps its first
    // place and its last value.
    Value to_value() const;

private:
    Kind kind_ = Kind::Scalar;
    Value scalar_;
    std::vector<Buffered> elements_;
    std::vector<Member> members_;
};

}  // namespace json
