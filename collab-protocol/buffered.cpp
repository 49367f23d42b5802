/*
 * Holds decoded JSON or CBOR as a tree of BufValue nodes and builds such trees from both formats.
 * JSON goes through buffer_json_value into the recursive buffer_at; CBOR goes through view_cbor,
 * which borrows its strings, or from_cbor, which copies them. Containers being read gather their
 * children on the thread's t_stack and move them into an array of their own when they close, while
 * from_cbor uses local vectors. A node does not free borrowed text, so the memory behind it must
 * outlive the tree.
 */
#include "collab-protocol/buffered.h"
#include "collab-protocol/buffered_records.h"

#include <charconv>
#include <cmath>

#include "platform/cbor/buffered_value.h"
#include "platform/core/utf8.h"
#include "platform/json/writer.h"

namespace collab {

static_assert(sizeof(BufValue) == 16, "a 4 MiB body can make millions of nodes");

BufValue& BufValue::operator=(BufValue&& o) noexcept {
    // Without this check release would destroy the very value about to be taken over. In the other
    // case o must forget its payload at the end, or two nodes would delete the same allocation.
    if (this != &o) {
        release();
        kind_ = o.kind_;
        owned_ = o.owned_;
        n_ = o.n_;
        u_ = o.u_;
        o.forget();
    }
    return *this;
}

void BufValue::release() noexcept {
    // The form of delete has to match the factories: some and newtype allocate a single node,
    // seq_of an array. Borrowed text is left alone.
    switch (kind_) {
        case Kind::Text:
        case Kind::Bytes:
            if (owned_) delete u_.s;
            break;
        case Kind::Some:
        case Kind::Newtype: delete u_.items; break;
        case Kind::Seq:
        case Kind::Map: delete[] u_.items; break;
        default: break;
    }
    forget();
}

BufValue BufValue::none() {
    BufValue v;
    v.kind_ = Kind::None;
    return v;
}
BufValue BufValue::some(BufValue inner) {
    BufValue v;
    v.kind_ = Kind::Some;
    v.u_.items = new BufValue(std::move(inner));
    return v;
}
BufValue BufValue::newtype(BufValue inner) {
    BufValue v;
    v.kind_ = Kind::Newtype;
    v.u_.items = new BufValue(std::move(inner));
    return v;
}
BufValue BufValue::boolean(bool b) {
    BufValue v;
    v.kind_ = Kind::Bool;
    v.u_.b = b;
    return v;
}
BufValue BufValue::unsigned_int(Kind width, uint64_t x) {
    BufValue v;
    v.kind_ = width;
    v.u_.u = x;
    return v;
}
BufValue BufValue::signed_int(Kind width, int64_t x) {
    BufValue v;
    v.kind_ = width;
    v.u_.i = x;
    return v;
}
BufValue BufValue::f32(float x) {
    BufValue v;
    v.kind_ = Kind::F32;
    v.u_.f = x;
    return v;
}
BufValue BufValue::f64(double x) {
    BufValue v;
    v.kind_ = Kind::F64;
    v.u_.d = x;
    return v;
}
BufValue BufValue::character(char32_t c) {
    BufValue v;
    v.kind_ = Kind::Char;
    v.u_.c = c;
    return v;
}
BufValue BufValue::text(std::string s) {
    BufValue v;
    v.kind_ = Kind::Text;
    v.owned_ = true;
    // The length of owned text lives in the string itself; n_ is set for borrowed text and for
    // containers.
    v.u_.s = new std::string(std::move(s));
    return v;
}
BufValue BufValue::text_ref(std::string_view s) {
    BufValue v;
    v.kind_ = Kind::Text;
    // Points into the caller's memory without copying, so that memory has to stay in place while
    // this node or a clone of it is in use. The length is kept in 32 bits.
    v.n_ = static_cast<uint32_t>(s.size());
    v.u_.ref = s.data();
    return v;
}
BufValue BufValue::bytes(std::string s) {
    // Text and bytes share one layout, so changing the kind is enough, and as_text and take_string
    // serve both.
    BufValue v = text(std::move(s));
    v.kind_ = Kind::Bytes;
    return v;
}
BufValue BufValue::bytes_ref(std::string_view s) {
    BufValue v = text_ref(s);
    v.kind_ = Kind::Bytes;
    return v;
}
BufValue BufValue::seq_of(std::span<BufValue> items) {
    BufValue v;
    v.kind_ = Kind::Seq;
    v.n_ = static_cast<uint32_t>(items.size());
    // Exactly as many nodes as needed, with no spare capacity. An empty container holds a null
    // pointer, which delete[] accepts.
    v.u_.items = items.empty() ? nullptr : new BufValue[items.size()];
    // The nodes are moved out, so the caller's span is fit only to be dropped or refilled
    // afterwards.
    for (size_t i = 0; i < items.size(); ++i) v.u_.items[i] = std::move(items[i]);
    return v;
}
BufValue BufValue::map_of(std::span<BufValue> keys_and_values) {
    BufValue v = seq_of(keys_and_values);
    v.kind_ = Kind::Map;
    // n_ counts entries while the array holds twice as many nodes, keys at even and values at odd
    // indexes: three entries make n_ 3 and six nodes. Code that walks the array has to double n_,
    // as clone and operator== do. The span must have an even length.
    v.n_ = static_cast<uint32_t>(keys_and_values.size() / 2);
    return v;
}
BufValue BufValue::seq(std::vector<BufValue> items) { return seq_of(items); }
BufValue BufValue::map(std::vector<std::pair<BufValue, BufValue>> entries) {
    std::vector<BufValue> flat;
    flat.reserve(entries.size() * 2);
    for (auto& [k, v] : entries) {
        flat.push_back(std::move(k));
        flat.push_back(std::move(v));
    }
    return map_of(flat);
}

std::string_view BufValue::as_text() const {
    if (owned_) return *u_.s;
    return {u_.ref, n_};
}

std::string BufValue::take_string() {
    // Owned text is moved out, so the node's text must not be relied on afterwards. Borrowed text
    // belongs to someone else and is copied.
    if (owned_) return std::move(*u_.s);
    return std::string(u_.ref, n_);
}

BufValue BufValue::clone() const {
    switch (kind_) {
        // A borrowed string stays borrowed, so such a clone depends on the same outside memory as
        // the original; an owned one gets its own copy.
        case Kind::Text: return owned_ ? text(*u_.s) : text_ref(as_text());
        case Kind::Bytes: return owned_ ? bytes(*u_.s) : bytes_ref(as_text());
        case Kind::Some: return some(inner().clone());
        case Kind::Newtype: return newtype(inner().clone());
        case Kind::Seq:
        case Kind::Map: {
            const size_t nodes = kind_ == Kind::Map ? 2 * size_t{n_} : n_;
            std::vector<BufValue> copy;
            copy.reserve(nodes);
            for (size_t i = 0; i < nodes; ++i) copy.push_back(u_.items[i].clone());
            return kind_ == Kind::Map ? map_of(copy) : seq_of(copy);
        }
        default: {
            BufValue v;
            v.kind_ = kind_;
            // The remaining kinds have their whole payload in the union and own nothing, so
            // copying it gives a full copy.
            v.u_ = u_;
            return v;
        }
    }
}

bool operator==(const BufValue& a, const BufValue& b) {
    using K = BufValue::Kind;
    // The kind, integer width included, is part of the value: a U64 of 1 differs from an I64 of 1
    // and from a U8 of 1.
    if (a.kind_ != b.kind_) return false;
    switch (a.kind_) {
        case K::Unit:
        case K::None: return true;
        case K::Some:
        case K::Newtype: return a.inner() == b.inner();
        case K::Bool: return a.u_.b == b.u_.b;
        case K::U8: case K::U16: case K::U32: case K::U64: return a.u_.u == b.u_.u;
        case K::I8: case K::I16: case K::I32: case K::I64: return a.u_.i == b.u_.i;
        // Floats follow the language's ==, so a NaN is unequal even to its own clone, and 0.0
        // equals -0.0.
        case K::F32: return a.u_.f == b.u_.f;
        case K::F64: return a.u_.d == b.u_.d;
        case K::Char: return a.u_.c == b.u_.c;
        case K::Text:
        // Compared by content, so an owned and a borrowed text with the same bytes are equal.
        case K::Bytes: return a.as_text() == b.as_text();
        case K::Seq:
        case K::Map: {
            if (a.n_ != b.n_) return false;
            const size_t nodes = a.kind_ == K::Map ? 2 * size_t{a.n_} : a.n_;
            // Map entries are compared in stored order: the same entries in another order make two
            // maps unequal.
            for (size_t i = 0; i < nodes; ++i)
                if (!(a.u_.items[i] == b.u_.items[i])) return false;
            return true;
        }
    }
    return false;
}

namespace {

std::string float_text(float f) {
    if (std::isnan(f)) return "NaN";
    if (std::isinf(f)) return f < 0 ? "-inf" : "inf";
    char buf[64];
    // Gives the shortest digits that read back as the same float, without an exponent. Formatting
    // the float itself matters: 0.1f gives "0.1", while widened to double it would give
    // "0.10000000149011612".
    auto r = std::to_chars(buf, buf + sizeof buf, f, std::chars_format::fixed);
    std::string s(buf, r.ptr);
    // A whole number comes out without a point, so 2 is turned into "2.0" and still reads as a
    // float.
    if (s.find('.') == std::string::npos) s += ".0";
    return s;
}

std::string double_text(double d) {
    if (std::isnan(d)) return "NaN";
    if (std::isinf(d)) return d < 0 ? "-inf" : "inf";
    return json::plain_decimal(d);
}

}  // namespace

std::string describe(const BufValue& v) {
    using K = BufValue::Kind;
    // Scalars and text are shown with their value, while options, newtypes, bytes and containers
    // are named by kind only.
    switch (v.kind()) {
        case K::Unit: return "null";
        case K::None:
        case K::Some: return "Option value";
        case K::Newtype: return "newtype struct";
        case K::Bool: return v.as_bool() ? "boolean `true`" : "boolean `false`";
        case K::U8: case K::U16: case K::U32: case K::U64: return "integer `" + std::to_string(v.as_u64()) + "`";
        case K::I8: case K::I16: case K::I32: case K::I64: return "integer `" + std::to_string(v.as_i64()) + "`";
        case K::F32: return "floating point `" + float_text(v.as_f32()) + "`";
        case K::F64: return "floating point `" + double_text(v.as_f64()) + "`";
        case K::Char: {
            std::string s = "character `";
            platform::append_utf8(s, v.as_char());
            return s + "`";
        }
        case K::Text: return "string " + platform::quoted_text(v.as_text());
        case K::Bytes: return "byte array";
        case K::Seq: return "sequence";
        case K::Map: return "map";
    }
    return "map";
}

namespace {

// The children of the containers being read, shared by the levels of one
// value: a container's nodes are moved from the top of the stack into one
// array of exact size when it closes. Per thread, so that readers on
// different threads do not meet.
thread_local std::vector<BufValue> t_stack;

json::PathResult<BufValue> buffer_at(json::TextReader& in, std::string& scratch) {
    auto c = in.peek();
    if (!c) return json::PathError::syntax(in.peek_error(json::reason::kEofValue));
    switch (*c) {
        case '"': {
            bool escaped = false;
            auto s = in.read_string_view(scratch, escaped);
            if (!s) return json::PathError::syntax(s.error());
            // An escaped string is copied because scratch is handed on to later reads. Any other
            // is kept as a view, so the memory it points to must outlive the node.
            return escaped ? BufValue::text(std::string(*s)) : BufValue::text_ref(*s);
        }
        case '[': {
            if (auto r = in.begin_array(); !r) return json::PathError::syntax(r.error());
            // An index and not a pointer, since nested containers push onto the same vector and
            // may make it reallocate. For [1,[2,3]] the outer base is 0 and the inner one 1; the
            // inner array takes 2 and 3 off the stack and is pushed in their place, so the outer
            // one closes with two nodes.
            const size_t base = t_stack.size();
            size_t index = 0;
            while (true) {
                auto more = in.next_element();
                if (!more) {
                    // Each error exit cuts the stack back to base, so a failed read leaves no
                    // nodes behind for whatever uses the stack next.
                    t_stack.resize(base);
                    return json::PathError::syntax(more.error());
                }
                if (!*more) break;
                auto item = buffer_at(in, scratch);
                if (!item) {
                    t_stack.resize(base);
                    // Each level adds its own index or key as the error passes outwards, which
                    // builds the path to the faulty element.
                    return item.error().in_index(index);
                }
                t_stack.push_back(std::move(*item));
                ++index;
            }
            if (auto r = in.end_array(); !r) {
                t_stack.resize(base);
                return json::PathError::syntax(r.error());
            }
            // seq_of does not touch t_stack, so the span stays valid while the nodes are moved
            // out. The resize then drops the emptied nodes but keeps the capacity for the next
            // container.
            BufValue out = BufValue::seq_of(std::span(t_stack).subspan(base));
            t_stack.resize(base);
            return out;
        }
        case '{': {
            if (auto r = in.begin_object(); !r) return json::PathError::syntax(r.error());
            const size_t base = t_stack.size();
            while (true) {
                std::string_view key;
                bool escaped = false;
                auto more = in.next_key_view(scratch, key, escaped);
                if (!more) {
                    t_stack.resize(base);
                    return json::PathError::syntax(more.error());
                }
                if (!*more) break;
                // The key becomes a node before the value is read, because that read uses the same
                // scratch and could overwrite an escaped key.
                BufValue k = escaped ? BufValue::text(std::string(key)) : BufValue::text_ref(key);
                if (auto r = in.object_colon(); !r) {
                    t_stack.resize(base);
                    return json::PathError::syntax(r.error());
                }
                auto value = buffer_at(in, scratch);
                if (!value) {
                    t_stack.resize(base);
                    return value.error().in_key(k.as_text());
                }
                // Key and value go on side by side, the order map_of expects. Keys are not
                // compared here, so a repeated key that the reader lets through is kept twice.
                t_stack.push_back(std::move(k));
                t_stack.push_back(std::move(*value));
            }
            if (auto r = in.end_object(); !r) {
                t_stack.resize(base);
                return json::PathError::syntax(r.error());
            }
            BufValue out = BufValue::map_of(std::span(t_stack).subspan(base));
            t_stack.resize(base);
            return out;
        }
        default: {
            auto v = in.read_value();
            if (!v) return json::PathError::syntax(v.error());
            switch (v->type()) {
                case json::Type::Bool: return BufValue::boolean(v->as_bool());
                case json::Type::Integer:
                    // The sign picks the kind: -5 is kept as I64 and 5 as U64, so values above
                    // INT64_MAX fit as well.
                    if (v->is_negative()) return BufValue::i64(*v->as_i64());
                    return BufValue::u64(*v->as_u64());
                case json::Type::Float: return BufValue::f64(v->as_double());
                // What remains is null, which is kept as Unit and not as None.
                default: return BufValue::unit();
            }
        }
    }
}

}  // namespace

json::PathResult<BufValue> buffer_json_value(json::TextReader& in) {
    std::string scratch;
    auto v = buffer_at(in, scratch);
    // A thread keeps the stack's room for the next value, but not the room
    // one huge array needed (a server thread would hold it for good).
    constexpr size_t kKeptNodes = 65536;
    // The stack may be swapped away only when empty, or a container still being built on this
    // thread would lose its nodes. Shrinking a vector's size does not give its memory back, hence
    // the swap with a fresh one. The kept 65536 nodes of 16 bytes come to 1 MiB.
    if (t_stack.empty() && t_stack.capacity() > kKeptNodes) std::vector<BufValue>().swap(t_stack);
    return v;
}

namespace {

// A container's nodes are laid out on top of the thread's stack, as JSON
// buffering does, and moved into one exact array when it closes.
BufValue view_node(const cbor::BufferedValue& v) {
    using C = cbor::BufferedValue::Kind;
    switch (v.kind()) {
        // Text and bytes point into v, so v must outlive the result.
        case C::Text: return BufValue::text_ref(v.as_string());
        case C::Bytes: return BufValue::bytes_ref(v.as_string());
        case C::Seq: {
            const size_t base = t_stack.size();
            for (const auto& item : v.items()) {
                // A nested call has cut the stack back to its own base by the time it returns, so
                // this container's children lie next to each other from base on.
                BufValue node = view_node(item);
                t_stack.push_back(std::move(node));
            }
            BufValue out = BufValue::seq_of(std::span(t_stack).subspan(base));
            t_stack.resize(base);
            return out;
        }
        case C::Map: {
            const size_t base = t_stack.size();
            for (const auto& [k, x] : v.entries()) {
                BufValue key = view_node(k);
                BufValue value = view_node(x);
                t_stack.push_back(std::move(key));
                t_stack.push_back(std::move(value));
            }
            BufValue out = BufValue::map_of(std::span(t_stack).subspan(base));
            t_stack.resize(base);
            return out;
        }
        // The kinds left over have no children and no text to borrow, so the copying version
        // serves for them.
        default: return from_cbor(v);
    }
}

}  // namespace

BufValue detail::view_cbor(const cbor::BufferedValue& v) {
    BufValue out = view_node(v);
    constexpr size_t kKeptNodes = 65536;
    // Applies the same limit as buffer_json_value, since both readers grow the same stack.
    if (t_stack.empty() && t_stack.capacity() > kKeptNodes) std::vector<BufValue>().swap(t_stack);
    return out;
}

BufValue from_cbor(const cbor::BufferedValue& v) {
    using C = cbor::BufferedValue::Kind;
    // Text and bytes are copied at each level, so the result stays valid after v is gone. None and
    // Unit are kept apart here, whereas a JSON null gives Unit.
    switch (v.kind()) {
        case C::Bool: return BufValue::boolean(v.as_bool());
        case C::U64: return BufValue::u64(v.as_u64());
        case C::I64: return BufValue::i64(v.as_i64());
        case C::F64: return BufValue::f64(v.as_f64());
        case C::Text: return BufValue::text(v.as_string());
        case C::Bytes: return BufValue::bytes(v.as_string());
        case C::None: return BufValue::none();
        case C::Unit: return BufValue::unit();
        case C::Seq: {
            std::vector<BufValue> items;
            items.reserve(v.items().size());
            for (const auto& item : v.items()) items.push_back(from_cbor(item));
            return BufValue::seq_of(items);
        }
        case C::Map: {
            std::vector<BufValue> flat;
            // Two slots for each entry, so the vector does not reallocate and move its nodes while
            // it is filled.
            flat.reserve(v.entries().size() * 2);
            for (const auto& [k, x] : v.entries()) {
                flat.push_back(from_cbor(k));
                flat.push_back(from_cbor(x));
            }
            return BufValue::map_of(flat);
        }
    }
    return BufValue::none();
}

}  // namespace collab
