// Value storage, copying, equality and the ordered object's index.
#include "platform/json/value.h"

#include <functional>
#include <limits>

namespace json {

Value::Value(const char* s) : type_(Type::String) { u_.s = new std::string(s); }
Value::Value(std::string_view s) : type_(Type::String) { u_.s = new std::string(s); }
Value::Value(std::string s) : type_(Type::String) { u_.s = new std::string(std::move(s)); }
Value::Value(Array a) : type_(Type::Array) { u_.a = new Array(std::move(a)); }
Value::Value(Object o) : type_(Type::Object) { u_.o = new Object(std::move(o)); }

Value::Value(const Value& o) : type_(o.type_), negative_(o.negative_), u_(o.u_) {
    switch (type_) {
        case Type::String: u_.s = new std::string(*o.u_.s); break;
        case Type::Array: u_.a = new Array(*o.u_.a); break;
        case Type::Object: u_.o = new Object(*o.u_.o); break;
        default: break;
    }
}

Value& Value::operator=(const Value& o) {
    if (this != &o) *this = Value(o);
    return *this;
}

Value& Value::operator=(Value&& o) noexcept {
    if (this != &o) {
        // `o` may live inside this value (v = std::move(v.as_array()[0])):
        // take its contents before releasing ours.
        Type t = o.type_;
        bool neg = o.negative_;
        auto u = o.u_;
        o.type_ = Type::Null;
        o.u_.u = 0;
        release();
        type_ = t;
        negative_ = neg;
        u_ = u;
    }
    return *this;
}

void Value::release() noexcept {
    switch (type_) {
        case Type::String: delete u_.s; break;
        case Type::Array: delete u_.a; break;
        case Type::Object: delete u_.o; break;
        default: break;
    }
    type_ = Type::Null;
    u_.u = 0;
}

std::optional<int64_t> Value::as_i64() const {
    if (type_ != Type::Integer) return std::nullopt;
    if (negative_) return u_.i;
    if (u_.u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return std::nullopt;
    return static_cast<int64_t>(u_.u);
}

std::optional<uint64_t> Value::as_u64() const {
    if (type_ != Type::Integer || negative_) return std::nullopt;
    return u_.u;
}

double Value::as_double() const {
    if (type_ == Type::Float) return u_.d;
    if (type_ == Type::Integer) return negative_ ? static_cast<double>(u_.i) : static_cast<double>(u_.u);
    return 0;
}

const Value* Value::find(std::string_view key) const { return is_object() ? u_.o->find(key) : nullptr; }
Value* Value::find(std::string_view key) { return is_object() ? u_.o->find(key) : nullptr; }

bool operator==(const Value& a, const Value& b) {
    if (a.type_ != b.type_) return false;
    switch (a.type_) {
        case Type::Null: return true;
        case Type::Bool: return a.u_.b == b.u_.b;
        case Type::Integer: return a.negative_ == b.negative_ && a.u_.u == b.u_.u;
        case Type::Float: return a.u_.d == b.u_.d;
        case Type::String: return *a.u_.s == *b.u_.s;
        case Type::Array: return *a.u_.a == *b.u_.a;
        case Type::Object: return *a.u_.o == *b.u_.o;
    }
    return false;
}

// ---------------------------------------------------------------------------
// Object

namespace {
size_t hash_key(std::string_view key) { return std::hash<std::string_view>{}(key); }
}  // namespace

Object::Object(std::initializer_list<Entry> entries) {
    entries_.reserve(entries.size());
    for (const Entry& e : entries) insert_or_assign(e.first, e.second);
}

long Object::index_of(std::string_view key) const {
    if (index_.empty()) {
        for (size_t i = 0; i < entries_.size(); ++i)
            if (entries_[i].first == key) return static_cast<long>(i);
        return -1;
    }
    const size_t mask = index_.size() - 1;
    for (size_t slot = hash_key(key) & mask;; slot = (slot + 1) & mask) {
        uint32_t at = index_[slot];
        if (at == 0) return -1;
        if (entries_[at - 1].first == key) return static_cast<long>(at - 1);
    }
}

void Object::index_insert(size_t entry) {
    if (index_.empty()) {
        if (entries_.size() <= kIndexFrom) return;
        rebuild_index();
        return;
    }
    if (entries_.size() * 2 > index_.size()) {
        rebuild_index();
        return;
    }
    const size_t mask = index_.size() - 1;
    size_t slot = hash_key(entries_[entry].first) & mask;
    while (index_[slot] != 0) slot = (slot + 1) & mask;
    index_[slot] = static_cast<uint32_t>(entry + 1);
}

void Object::rebuild_index() {
    index_.clear();
    if (entries_.size() <= kIndexFrom) return;
    size_t slots = 32;
    while (slots < entries_.size() * 4) slots *= 2;
    index_.assign(slots, 0);
    const size_t mask = slots - 1;
    for (size_t i = 0; i < entries_.size(); ++i) {
        size_t slot = hash_key(entries_[i].first) & mask;
        while (index_[slot] != 0) slot = (slot + 1) & mask;
        index_[slot] = static_cast<uint32_t>(i + 1);
    }
}

const Value* Object::find(std::string_view key) const {
    long i = index_of(key);
    return i < 0 ? nullptr : &entries_[static_cast<size_t>(i)].second;
}

Value* Object::find(std::string_view key) {
    long i = index_of(key);
    return i < 0 ? nullptr : &entries_[static_cast<size_t>(i)].second;
}

Value& Object::operator[](std::string_view key) {
    long i = index_of(key);
    if (i >= 0) return entries_[static_cast<size_t>(i)].second;
    entries_.emplace_back(std::string(key), Value());
    index_insert(entries_.size() - 1);
    return entries_.back().second;
}

Value& Object::insert_or_assign(std::string key, Value value) {
    long i = index_of(key);
    if (i >= 0) {
        Value& slot = entries_[static_cast<size_t>(i)].second;
        slot = std::move(value);
        return slot;
    }
    entries_.emplace_back(std::move(key), std::move(value));
    index_insert(entries_.size() - 1);
    return entries_.back().second;
}

bool Object::erase(std::string_view key) {
    long i = index_of(key);
    if (i < 0) return false;
    entries_.erase(entries_.begin() + i);
    rebuild_index();
    return true;
}

bool operator==(const Object& a, const Object& b) {
    if (a.size() != b.size()) return false;
    for (const auto& [key, value] : a) {
        const Value* other = b.find(key);
        if (!other || !(*other == value)) return false;
    }
    return true;
}

void merge_objects(Value& target, const Value& overlay) {
    if (!target.is_object() || !overlay.is_object()) return;
    Object& t = target.as_object();
    for (const auto& [key, value] : overlay.as_object()) {
        Value& slot = t[key];
        if (slot.is_object() && value.is_object()) merge_objects(slot, value);
        else slot = value;
    }
}

}  // namespace json
