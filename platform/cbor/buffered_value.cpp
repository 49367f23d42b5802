/*
 * Builds, copies, moves, compares and describes a tagged union whose larger kinds own a heap
 * object. The kind says which union member is live, so each function here switches on it before
 * touching the union. Factories start from a default None value and set kind and payload together;
 * release() frees the payload and returns to None. Copy assignment is built on the copy
 * constructor and move assignment, so ownership is handed over in few places.
 */
#include "platform/cbor/buffered_value.h"

#include "platform/core/utf8.h"
#include "platform/json/writer.h"

namespace cbor {

BufferedValue BufferedValue::boolean(bool b) {
    BufferedValue v;
    v.kind_ = Kind::Bool;
    v.u_.b = b;
    return v;
}
BufferedValue BufferedValue::u64(uint64_t x) {
    BufferedValue v;
    v.kind_ = Kind::U64;
    v.u_.u = x;
    return v;
}
BufferedValue BufferedValue::i64(int64_t x) {
    BufferedValue v;
    v.kind_ = Kind::I64;
    v.u_.i = x;
    return v;
}
BufferedValue BufferedValue::f64(double x) {
    BufferedValue v;
    v.kind_ = Kind::F64;
    v.u_.d = x;
    return v;
}
BufferedValue BufferedValue::text(std::string s) {
    BufferedValue v;
    v.kind_ = Kind::Text;
    // The new string belongs to v alone and is freed by release(), which the destructor calls.
    v.u_.s = new std::string(std::move(s));
    return v;
}
BufferedValue BufferedValue::bytes(std::string s) {
    BufferedValue v;
    v.kind_ = Kind::Bytes;
    v.u_.s = new std::string(std::move(s));
    return v;
}
BufferedValue BufferedValue::none() { return BufferedValue(); }
BufferedValue BufferedValue::unit() {
    BufferedValue v;
    v.kind_ = Kind::Unit;
    return v;
}
BufferedValue BufferedValue::seq(std::vector<BufferedValue> items) {
    BufferedValue v;
    v.kind_ = Kind::Seq;
    v.u_.items = new std::vector<BufferedValue>(std::move(items));
    return v;
}
BufferedValue BufferedValue::map(std::vector<Entry> entries) {
    BufferedValue v;
    v.kind_ = Kind::Map;
    v.u_.entries = new std::vector<Entry>(std::move(entries));
    return v;
}

// The union is first copied bit by bit, which is enough for scalars. For heap kinds that leaves a
// pointer shared with o, so the switch replaces it with a fresh copy; copying a vector calls this
// constructor again for nested items.
BufferedValue::BufferedValue(const BufferedValue& o) : kind_(o.kind_), u_(o.u_) {
    switch (kind_) {
        case Kind::Text:
        case Kind::Bytes: u_.s = new std::string(*o.u_.s); break;
        case Kind::Seq: u_.items = new std::vector<BufferedValue>(*o.u_.items); break;
        case Kind::Map: u_.entries = new std::vector<Entry>(*o.u_.entries); break;
        default: break;
    }
}

BufferedValue& BufferedValue::operator=(const BufferedValue& o) {
    // The copy is finished before anything of this value is freed, so an allocation that throws
    // leaves it unchanged.
    if (this != &o) *this = BufferedValue(o);
    return *this;
}

BufferedValue& BufferedValue::operator=(BufferedValue&& o) noexcept {
    // Without this test a self-move would free the payload and then take over the dangling
    // pointer.
    if (this != &o) {
        release();
        kind_ = o.kind_;
        u_ = o.u_;
        // The source gives up its pointer; if it kept its kind, both destructors would delete the
        // same object.
        o.kind_ = Kind::None;
        o.u_.u = 0;
    }
    return *this;
}

void BufferedValue::release() noexcept {
    switch (kind_) {
        case Kind::Text:
        case Kind::Bytes: delete u_.s; break;
        case Kind::Seq: delete u_.items; break;
        case Kind::Map: delete u_.entries; break;
        default: break;
    }
    // The pointer is left in the union, and it is this kind that makes a second release() do
    // nothing.
    kind_ = Kind::None;
}

bool operator==(const BufferedValue& a, const BufferedValue& b) {
    using K = BufferedValue::Kind;
    // Values of different kinds are never equal: u64(1) differs from i64(1), and a text differs
    // from a byte string of the same bytes.
    if (a.kind_ != b.kind_) return false;
    switch (a.kind_) {
        case K::Bool: return a.u_.b == b.u_.b;
        case K::U64: return a.u_.u == b.u_.u;
        case K::I64: return a.u_.i == b.u_.i;
        // Ordinary floating point comparison: NaN is unequal to itself, and 0.0 equals -0.0.
        case K::F64: return a.u_.d == b.u_.d;
        case K::Text:
        case K::Bytes: return *a.u_.s == *b.u_.s;
        case K::None:
        case K::Unit: return true;
        case K::Seq: return *a.u_.items == *b.u_.items;
        // Entries are compared in place, so two maps with the same pairs in another order are
        // unequal.
        case K::Map: return *a.u_.entries == *b.u_.entries;
    }
    return false;
}

std::string describe(const BufferedValue& v) {
    using K = BufferedValue::Kind;
    switch (v.kind()) {
        case K::Bool: return v.as_bool() ? "boolean `true`" : "boolean `false`";
        case K::U64: return "integer `" + std::to_string(v.as_u64()) + "`";
        case K::I64: return "integer `" + std::to_string(v.as_i64()) + "`";
        case K::F64: return "floating point `" + json::plain_decimal(v.as_f64()) + "`";
        case K::Text: return "string " + platform::quoted_text(v.as_string());
        case K::Bytes: return "byte array";
        case K::None: return "Option value";
        case K::Unit: return "unit value";
        case K::Seq: return "sequence";
        case K::Map: return "map";
    }
    return "map";
}

}  // namespace cbor
