// Buffered values: building them and turning them into parsed values.
#include "platform/json/buffered.h"

namespace json {

// The default kind_ is already Scalar, so storing the value is enough; an array or object goes
// through `of`, which splits it into children.
Buffered Buffered::scalar(Value v) {
    Buffered b;
    b.scalar_ = std::move(v);
    return b;
}

Buffered Buffered::array(std::vector<Buffered> elements) {
    Buffered b;
    b.kind_ = Kind::Array;
    b.elements_ = std::move(elements);
    return b;
}

Buffered Buffered::object(std::vector<Member> members) {
    Buffered b;
    b.kind_ = Kind::Object;
    b.members_ = std::move(members);
    return b;
}

// Copies v level by level, recursing into array elements and member values, and leaves v
// unchanged. What is neither array nor object ends up in scalar_.
Buffered Buffered::of(const Value& v) {
    if (v.is_array()) {
        std::vector<Buffered> elements;
        elements.reserve(v.as_array().size());
        for (const Value& e : v.as_array()) elements.push_back(of(e));
        return array(std::move(elements));
    }
    if (v.is_object()) {
        std::vector<Member> members;
        members.reserve(v.as_object().size());
        for (const auto& [key, value] : v.as_object()) members.emplace_back(key, of(value));
        return object(std::move(members));
    }
    return scalar(v);
}

// The way back from `of`: children are converted first and then put into their container, with one
// recursive call per nesting level.
Value Buffered::to_value() const {
    switch (kind_) {
        case Kind::Scalar: return scalar_;
        case Kind::Array: {
            Array out;
            out.reserve(elements_.size());
            for (const Buffered& e : elements_) out.push_back(e.to_value());
            return out;
        }
        case Kind::Object: {
            Object out;
            out.reserve(members_.size());
            // A plain append would keep both copies of a repeated key: members a:1, b:2, a:3 must
            // come out as a:3, b:2.
            for (const auto& [key, value] : members_) out.insert_or_assign(key, value.to_value());
            return out;
        }
    }
    return Value();
}

}  // namespace json
