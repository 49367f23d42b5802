// The FlatBuffers tables are laid out front to back: every table is preceded
// by its vtable, and every offset field points forward to an object written
// later, at which point the offset is patched in.
#include "platform/arrow/ipc_schema.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace platform::arrow {
namespace {

// Union and enum codes of the Arrow format's Message, Schema and Type tables.
constexpr uint8_t kHeaderSchema = 1;
constexpr int16_t kMetadataV5 = 4;
constexpr uint8_t kTypeInt = 2, kTypeFloatingPoint = 3, kTypeBinary = 4, kTypeUtf8 = 5, kTypeBool = 6;
constexpr int16_t kPrecisionSingle = 1, kPrecisionDouble = 2;

class Writer {
public:
    std::string buf;

    size_t size() const { return buf.size(); }
    void align(size_t a) {
        while (buf.size() % a) buf.push_back('\0');
    }
    template <class T>
    void put(T v) {
        char b[sizeof(T)];
        std::memcpy(b, &v, sizeof(T));  // little-endian host
        buf.append(b, sizeof(T));
    }
    template <class T>
    void put_at(size_t at, T v) {
        std::memcpy(buf.data() + at, &v, sizeof(T));
    }
    // Makes the offset field at `at` point here, or at `to`.
    void target(size_t at) { patch(at, size()); }
    void patch(size_t at, size_t to) { put_at<uint32_t>(at, uint32_t(to - at)); }

    struct Slot {
        int kind;  // 1, 2, 4 bytes of value, or 0 for an offset
        uint64_t value;
    };

    // Writes a vtable and its table with the given slots (by field id; an
    // absent field has kind -1). Returns the table's start and the positions
    // of its offset fields, by field id.
    size_t table(const std::vector<Slot>& slots, std::vector<size_t>* offsets) {
        align(4);
        size_t vt = size();
        put<uint16_t>(uint16_t(4 + 2 * slots.size()));
        size_t table_size_at = size();
        put<uint16_t>(0);
        size_t field_at = size();
        for (size_t i = 0; i < slots.size(); ++i) put<uint16_t>(0);
        align(4);
        size_t t = size();
        put<int32_t>(int32_t(t - vt));  // the vtable lies before the table
        offsets->assign(slots.size(), 0);
        for (size_t i = 0; i < slots.size(); ++i) {
            const Slot& s = slots[i];
            if (s.kind < 0) continue;
            size_t width = s.kind == 0 ? 4 : size_t(s.kind);
            align(width);
            put_at<uint16_t>(field_at + 2 * i, uint16_t(size() - t));
            if (s.kind == 0) {
                (*offsets)[i] = size();
                put<uint32_t>(0);
            } else if (s.kind == 1) {
                put<uint8_t>(uint8_t(s.value));
            } else if (s.kind == 2) {
                put<uint16_t>(uint16_t(s.value));
            } else {
                put<uint32_t>(uint32_t(s.value));
            }
        }
        put_at<uint16_t>(table_size_at, uint16_t(size() - t));
        return t;
    }

    void string(std::string_view s) {
        align(4);
        put<uint32_t>(uint32_t(s.size()));
        buf.append(s);
        buf.push_back('\0');
    }
};

constexpr Writer::Slot absent{-1, 0};
constexpr Writer::Slot offset{0, 0};
Writer::Slot u8(uint64_t v) { return {1, v}; }
Writer::Slot i16(int64_t v) { return {2, uint64_t(uint16_t(v))}; }
Writer::Slot i32(int64_t v) { return {4, uint64_t(uint32_t(v))}; }

uint8_t union_code(Type t) {
    switch (t) {
        case Type::Boolean: return kTypeBool;
        case Type::Int16:
        case Type::Int32:
        case Type::Int64: return kTypeInt;
        case Type::Float32:
        case Type::Float64: return kTypeFloatingPoint;
        case Type::Utf8: return kTypeUtf8;
        case Type::Binary: return kTypeBinary;
    }
    return kTypeUtf8;
}

size_t type_table(Writer& w, Type t) {
    std::vector<size_t> none;
    switch (t) {
        case Type::Int16:
        case Type::Int32:
        case Type::Int64:
            // Int { bitWidth: int; is_signed: bool }
            return w.table({i32(type_width(t) * 8), u8(1)}, &none);
        case Type::Float32:
        case Type::Float64:
            // FloatingPoint { precision: short }
            return w.table({i16(t == Type::Float32 ? kPrecisionSingle : kPrecisionDouble)}, &none);
        default:
            return w.table({}, &none);  // Bool, Utf8 and Binary have no fields
    }
}

}  // namespace

std::string serialize_schema_message(const Schema& schema) {
    Writer w;
    w.put<uint32_t>(0);  // root offset
    // Message { version: short; header_type: ubyte; header: Schema }
    std::vector<size_t> msg;
    w.patch(0, w.table({i16(kMetadataV5), u8(kHeaderSchema), offset}, &msg));
    // Schema { endianness (Little, the default); fields: [Field] }
    std::vector<size_t> sch;
    w.patch(msg[2], w.table({absent, offset}, &sch));
    w.align(4);
    w.target(sch[1]);
    w.put<uint32_t>(uint32_t(schema.size()));
    std::vector<size_t> field_slots;
    for (size_t i = 0; i < schema.size(); ++i) {
        field_slots.push_back(w.size());
        w.put<uint32_t>(0);
    }
    for (size_t i = 0; i < schema.size(); ++i) {
        const Field& f = schema.field(i);
        // Field { name; nullable; type_type; type; dictionary; children }
        std::vector<size_t> fo;
        w.patch(field_slots[i],
                w.table({offset, u8(f.nullable ? 1 : 0), u8(union_code(f.type)), offset, absent, offset}, &fo));
        w.align(4);
        w.target(fo[0]);
        w.string(f.name);
        w.patch(fo[3], type_table(w, f.type));
        w.align(4);
        w.target(fo[5]);
        w.put<uint32_t>(0);  // no children
    }
    w.align(8);
    std::string out;
    auto put32 = [&](uint32_t v) {
        char b[4];
        std::memcpy(b, &v, 4);
        out.append(b, 4);
    };
    put32(0xFFFFFFFFu);
    put32(uint32_t(w.size()));
    out += w.buf;
    return out;
}

std::string base64_encode(std::string_view bytes) {
    static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        uint32_t n = uint32_t(uint8_t(bytes[i])) << 16 | uint32_t(uint8_t(bytes[i + 1])) << 8 | uint8_t(bytes[i + 2]);
        for (int k = 3; k >= 0; --k) out += alphabet[(n >> (6 * k)) & 63];
    }
    size_t rest = bytes.size() - i;
    if (rest > 0) {
        uint32_t n = uint32_t(uint8_t(bytes[i])) << 16 | (rest > 1 ? uint32_t(uint8_t(bytes[i + 1])) << 8 : 0);
        out += alphabet[(n >> 18) & 63];
        out += alphabet[(n >> 12) & 63];
        out += rest > 1 ? alphabet[(n >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

std::string schema_metadata_value(const Schema& schema) { return base64_encode(serialize_schema_message(schema)); }

}  // namespace platform::arrow
