// The JSON document model: `Value` (null, boolean, integer, float, string,
// array, object) and `Object`, whose keys keep the order in which they were
// inserted. Integers and floats are distinct kinds: 15 and 15.0 are
// different values, written back the way they were read. An integer holds
// any value of a signed or an unsigned 64-bit integer.
//
// A Value is 16 bytes; strings, arrays and objects live on the heap and are
// copied deeply with the value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <concepts>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace json {

class Value;
class Object;
using Array = std::vector<Value>;

enum class Type : uint8_t { Null, Bool, Integer, Float, String, Array, Object };

class Value {
public:
    Value() noexcept : type_(Type::Null) { u_.u = 0; }
    Value(std::nullptr_t) noexcept : Value() {}
    Value(bool b) noexcept : type_(Type::Bool) { u_.b = b; }
    template <std::integral I>
        requires(!std::same_as<I, bool> && !std::same_as<I, char>)
    Value(I i) noexcept : type_(Type::Integer) {
        if constexpr (std::is_signed_v<I>) {
            negative_ = i < 0;
            u_.i = static_cast<int64_t>(i);
        } else {
            u_.u = static_cast<uint64_t>(i);
        }
    }
    // A 32-bit float is widened to 64 bits: 14.1f is 14.100000381469727.
    Value(double d) noexcept : type_(Type::Float) { u_.d = d; }
    Value(float f) noexcept : Value(static_cast<double>(f)) {}
    Value(const char* s);
    Value(std::string_view s);
    Value(std::string s);
    Value(Array a);
    Value(Object o);

    Value(const Value& o);
    Value(Value&& o) noexcept : type_(o.type_), negative_(o.negative_), u_(o.u_) {
        o.type_ = Type::Null;
        o.u_.u = 0;
    }
    Value& operator=(const Value& o);
    Value& operator=(Value&& o) noexcept;
    ~Value() { release(); }

    Type type() const { return type_; }
    bool is_null() const { return type_ == Type::Null; }
    bool is_bool() const { return type_ == Type::Bool; }
    bool is_integer() const { return type_ == Type::Integer; }
    bool is_float() const { return type_ == Type::Float; }
    bool is_number() const { return type_ == Type::Integer || type_ == Type::Float; }
    bool is_string() const { return type_ == Type::String; }
    bool is_array() const { return type_ == Type::Array; }
    bool is_object() const { return type_ == Type::Object; }

    bool as_bool() const { return u_.b; }
    // For integers: whether the value is below zero.
    bool is_negative() const { return type_ == Type::Integer && negative_; }
    // The integer when it fits the type; nullopt otherwise (and for floats).
    std::optional<int64_t> as_i64() const;
    std::optional<uint64_t> as_u64() const;
    // Any number as a double (large integers round).
    double as_double() const;
    const std::string& as_string() const { return *u_.s; }
    std::string& as_string() { return *u_.s; }
    const Array& as_array() const { return *u_.a; }
    Array& as_array() { return *u_.a; }
    const Object& as_object() const { return *u_.o; }
    Object& as_object() { return *u_.o; }

    // The member `key` of an object; nullptr for a missing key or a value
    // that is no object.
    const Value* find(std::string_view key) const;
    Value* find(std::string_view key);

    // JSON equality: same kind; integers by value, floats by value (an
    // integer never equals a float); objects key by key in any order.
    friend bool operator==(const Value& a, const Value& b);

private:
    void release() noexcept;

    Type type_;
    bool negative_ = false;  // an Integer stored in `i` that is below zero
    union {
        bool b;
        int64_t i;
        uint64_t u;
        double d;
        std::string* s;
        Array* a;
        Object* o;
    } u_;
};

// An object: entries in insertion order, one per key. Lookups are linear
// for small objects and go through a hash index once an object grows.
class Object {
public:
    using Entry = std::pair<std::string, Value>;
    using iterator = std::vector<Entry>::iterator;
    using const_iterator = std::vector<Entry>::const_iterator;

    Object() = default;
    Object(std::initializer_list<Entry> entries);

    size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    iterator begin() { return entries_.begin(); }
    iterator end() { return entries_.end(); }
    const_iterator begin() const { return entries_.begin(); }
    const_iterator end() const { return entries_.end(); }
    const Entry& entry(size_t i) const { return entries_[i]; }

    const Value* find(std::string_view key) const;
    Value* find(std::string_view key);
    bool contains(std::string_view key) const { return find(key) != nullptr; }
    // The value under `key`, appended as null when missing.
    Value& operator[](std::string_view key);
    // Replaces the value in its place when the key exists, else appends.
    Value& insert_or_assign(std::string key, Value value);
    // Removes `key`, keeping the order of the others; false when missing.
    bool erase(std::string_view key);
    void reserve(size_t n) { entries_.reserve(n); }

    friend bool operator==(const Object& a, const Object& b);

private:
    long index_of(std::string_view key) const;
    void index_insert(size_t entry);
    void rebuild_index();

    std::vector<Entry> entries_;
    // Open-addressing table of entry positions plus one (0: empty slot),
    // kept from the moment the object passes kIndexFrom entries, so that
    // reading a shared object never writes.
    std::vector<uint32_t> index_;
    static constexpr size_t kIndexFrom = 12;
};

// Deep merge of objects: each member of `overlay`, in its order, is merged
// into `target` (an object into an object key by key at every depth; any
// other value replaces what it meets, a key `target` lacks is appended).
// Nothing happens unless both are objects.
void merge_objects(Value& target, const Value& overlay);

}  // namespace json
