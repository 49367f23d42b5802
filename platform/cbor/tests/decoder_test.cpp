// The CBOR decoder: heads, buffered items, limits, tag values and the first
// pass over a tagged message, on fixtures from nlohmann's encoder and on
// hand-written bytes.
#include "platform/cbor/decoder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include <nlohmann/json.hpp>

#include "platform/cbor/content_source.h"

// The bytes this test program asks of operator new while `counting`.
namespace {
// Both are constant-initialised, so `operator new` can read them even while other globals are
// being constructed. Being per thread, they count only what the thread that sets `counting` asks
// for.
thread_local bool counting = false;
// A running sum of sizes asked for. Deletes never lower it, so a buffer that grows by reallocation
// counts every one of its sizes.
thread_local size_t requested = 0;
}  // namespace

// Replaces the global allocator for the whole test program; the default `new[]` comes through here
// too. `malloc(0)` may return null, which would look like exhaustion, so a size of zero asks for
// one byte.
void* operator new(size_t size) {
    if (counting) requested += size;
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
// Memory from the replaced `operator new` comes from `malloc`, so both forms of delete must hand
// it to `free`. The compiler may call either the sized or the unsized one.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }

namespace cbor {
namespace {

using Bytes = std::vector<uint8_t>;
using K = BufferedValue::Kind;

// Borrows the vector's storage: the bytes must outlive, and not be resized under, a decoder built
// on the view.
std::string_view view(const Bytes& b) { return {reinterpret_cast<const char*>(b.data()), b.size()}; }

// Reads the first item only. Bytes left after it are no error here.
DecodeResult<BufferedValue> buffer(const Bytes& b) {
    Decoder d(view(b));
    return d.buffer_cbor_item();
}

// Folds success and failure into one string, so a table row needs a single expected value. The
// error's kind is not part of it.
std::string outcome(const DecodeResult<BufferedValue>& r) { return r ? describe(*r) : r.error().message; }

TEST(CborDecoder, BuffersWhatTheEncoderWrote) {
    const nlohmann::json doc = {{"a", 1},         {"neg", -5},  {"f", 1.5},     {"t", "x\xc3\xa9"},
                                {"arr", {1, 2}},  {"n", nullptr}, {"b", true}, {"big", 18446744073709551615ull}};
    const Bytes bytes = nlohmann::json::to_cbor(doc);
    auto v = buffer(bytes);
    ASSERT_TRUE(v) << v.error().message;
    ASSERT_EQ(v->kind(), K::Map);
    const auto& e = v->entries();
    ASSERT_EQ(e.size(), 8u);
    // nlohmann keeps object keys sorted; the decoder keeps input order.
    EXPECT_EQ(e[0].first, BufferedValue::text("a"));
    EXPECT_EQ(e[0].second, BufferedValue::u64(1));
    // The sorted keys are a, arr, b, big, f, n, neg, t, which fixes the indices used here and
    // below. A key added to the fixture shifts those after it.
    EXPECT_EQ(e[1].second, BufferedValue::seq({BufferedValue::u64(1), BufferedValue::u64(2)}));
    EXPECT_EQ(e[2].second, BufferedValue::boolean(true));
    // 2^64-1 is beyond i64, so this holds only if unsigned integers stay unsigned.
    EXPECT_EQ(e[3].second, BufferedValue::u64(18446744073709551615ull));
    EXPECT_EQ(e[4].second, BufferedValue::f64(1.5));
    // CBOR null becomes none, whereas null in JSON text becomes unit.
    EXPECT_EQ(e[5].second, BufferedValue::none());
    // CBOR stores a negative integer as -1 - n, so -5 travels with the argument 4.
    EXPECT_EQ(e[6].second, BufferedValue::i64(-5));
    EXPECT_EQ(e[7].second, BufferedValue::text("x\xc3\xa9"));
    auto bin = buffer(nlohmann::json::to_cbor(nlohmann::json::binary({1, 2, 3})));
    ASSERT_TRUE(bin);
    EXPECT_EQ(*bin, BufferedValue::bytes("\x01\x02\x03"));
}

TEST(CborDecoder, ItemsAndLimits) {
    struct Case {
        const char* what;
        // The top three bits of a head are its type, the low five its argument or how that
        // follows. 0x3B is a negative integer with eight argument bytes: an argument of 2^63-1
        // gives -1 - (2^63-1) = -2^63, the lowest i64, and an argument of 2^63 gives one less,
        // which is refused.
        Bytes bytes;
        // Offsets in the messages point at a head, not at the bad byte: in 82 01 62 C3 28 the
        // broken sequence starts at 3, but the error names 2, where the string's head 0x62 stands.
        std::string outcome;
    } cases[] = {
        {"half float", {0xF9, 0x3C, 0x00}, "floating point `1.0`"},
        {"single float", {0xFA, 0x3F, 0xC0, 0x00, 0x00}, "floating point `1.5`"},
        {"1 in eight bytes", {0x1B, 0, 0, 0, 0, 0, 0, 0, 1}, "integer `1`"},
        {"-2^63", {0x3B, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, "integer `-9223372036854775808`"},
        {"below -2^63", {0x3B, 0x80, 0, 0, 0, 0, 0, 0, 0},
         "invalid type: integer `-9223372036854775809`, expected i64"},
        {"undefined", {0xF7}, "Option value"},
        {"simple 16", {0xF0}, "invalid type: simple, expected known simple value"},
        {"break", {0xFF}, "invalid type: break, expected non-break"},
        {"tag", {0xC0, 0x61, 0x61}, "untagged and internally tagged enums do not support enum input"},
        {"bignum", {0xC2, 0x41, 0x01}, "invalid type: integer of 128 bits, expected a 64-bit integer"},
        {"reserved additional information", {0x1C}, "reserved additional information 28 at offset 0"},
        {"indefinite integer", {0x3F}, "invalid additional information 31 at offset 0"},
        {"invalid UTF-8", {0x82, 0x01, 0x62, 0xC3, 0x28}, "invalid UTF-8 at offset 2"},
        {"chunk of another type", {0x7F, 0x41, 0x61, 0xFF}, "a chunk of another type in an indefinite string at offset 1"},
        {"end inside a string", {0x63, 0x61}, "EOF while parsing a value"},
        {"a length beyond the input", {0x5B, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, "EOF while parsing a value"},
        {"an array count beyond the input", {0x9B, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01},
         "EOF while parsing a value"},
        {"indefinite text", {0x7F, 0x62, 0x6B, 0x69, 0x62, 0x6E, 0x64, 0xFF}, "string \"kind\""},
        {"indefinite array", {0x9F, 0x01, 0x9F, 0xFF, 0xFF}, "sequence"},
        {"indefinite map", {0xBF, 0x01, 0x02, 0xFF}, "map"},
        {"bytes after the item", {0x01, 0xFF, 0xFF}, "integer `1`"},
    };
    // EXPECT rather than ASSERT, so one failing row does not hide those after it.
    for (const Case& c : cases) EXPECT_EQ(outcome(buffer(c.bytes)), c.outcome) << c.what;

    // 256 levels decode, the 257th is refused.
    Bytes deep(256, 0x81);
    // 0x81 is an array of one element, so each such byte opens one level. The integer completes
    // the innermost array and takes no level itself; without it the input would end early and fail
    // for that reason instead.
    deep.push_back(0x01);
    EXPECT_TRUE(buffer(deep));
    Bytes deeper(257, 0x81);
    deeper.push_back(0x01);
    auto refused = buffer(deeper);
    ASSERT_FALSE(refused);
    // The kind is checked because a bare failure could also come from another cause, such as the
    // end of input.
    EXPECT_EQ(refused.error().kind, DecodeError::Kind::RecursionLimit);
}

std::string tagged_outcome(const Bytes& b) {
    // The order counts: the index `read_tagged` returns points into this list, and the
    // unknown-variant message lists the names in the same order.
    static constexpr std::string_view names[] = {"Ack", "Ping"};
    Decoder d(view(b));
    auto r = d.read_tagged("kind", names, "ClientMsg");
    if (!r) return r.error().message;
    // Turns the index back into its name and describes what remains without the tag: ["Ack", 5]
    // gives "Ack sequence of 1". For a map no count is added, so the rows do not show how many
    // entries were kept.
    return std::string(names[r->first]) + " " + describe(r->second) +
           (r->second.kind() == K::Seq ? " of " + std::to_string(r->second.items().size()) : "");
}

TEST(CborDecoder, TaggedMessages) {
    using nlohmann::json;
    struct Case {
        const char* what;
        // Hand-written rows hold forms such as a key in two chunks (7F 62 "ki" 62 "nd" FF) or a
        // repeated key. In D8 20 the tag number 32 sits in the byte after the head, and is skipped
        // before the name is matched.
        Bytes bytes;
        std::string outcome;
    } cases[] = {
        {"kind first", json::to_cbor(json::array({"Ping"})), "Ping sequence of 0"},
        {"kind and a field", json::to_cbor(json::array({"Ack", 5})), "Ack sequence of 1"},
        {"map", json::to_cbor({{"a", 1}, {"kind", "Ping"}}), "Ping map"},
        {"byte-string key", {0xA1, 0x44, 'k', 'i', 'n', 'd', 0x64, 'P', 'i', 'n', 'g'}, "Ping map"},
        {"key in two chunks", {0xA1, 0x7F, 0x62, 'k', 'i', 0x62, 'n', 'd', 0xFF, 0x63, 'A', 'c', 'k'}, "Ack map"},
        {"tag before the value", {0xA1, 0x64, 'k', 'i', 'n', 'd', 0xD8, 0x20, 0x64, 'P', 'i', 'n', 'g'}, "Ping map"},
        {"two kinds", {0xA2, 0x64, 'k', 'i', 'n', 'd', 0x63, 'A', 'c', 'k', 0x64, 'k', 'i', 'n', 'd', 0x63, 'A', 'c', 'k'},
         "duplicate field `kind`"},
        {"no kind", json::to_cbor({{"a", 1}}), "missing field `kind`"},
        {"empty array", json::to_cbor(json::array()), "missing field `kind`"},
        {"empty indefinite array", {0x9F, 0xFF}, "missing field `kind`"},
        {"other case", json::to_cbor(json::array({"ping"})), "unknown variant `ping`, expected `Ack` or `Ping`"},
        {"number", json::to_cbor(json::array({10})), "invalid type: integer `10`, expected str or bytes"},
        {"top-level text", json::to_cbor("Ping"), "invalid type: string \"Ping\", expected internally tagged enum ClientMsg"},
        {"top-level null", {0xF6}, "invalid type: Option value, expected internally tagged enum ClientMsg"},
        {"top-level tag", {0xC1, 0x01}, "invalid type: enum, expected internally tagged enum ClientMsg"},
        {"tagged field", {0x82, 0x63, 'A', 'c', 'k', 0xC2, 0x41, 0x05},
         "invalid type: integer of 128 bits, expected a 64-bit integer"},
    };
    for (const Case& c : cases) EXPECT_EQ(tagged_outcome(c.bytes), c.outcome) << c.what;
}

TEST(CborContent, JsonTextKeepsUnitApartFromNone) {
    json::TextReader reader(R"({"a": null, "b": [1, -2, 2.5, "x"], "a": true})");
    auto v = buffer_json(reader);
    ASSERT_TRUE(v);
    ASSERT_EQ(v->entries().size(), 3u);  // the repeated key is kept
    EXPECT_EQ(v->entries()[0].second, BufferedValue::unit());
    // Numbers are sorted by form: 1 becomes unsigned, -2 signed and 2.5 floating point.
    EXPECT_EQ(v->entries()[1].second, BufferedValue::seq({BufferedValue::u64(1), BufferedValue::i64(-2),
                                                          BufferedValue::f64(2.5), BufferedValue::text("x")}));
    EXPECT_EQ(describe(BufferedValue::unit()), "unit value");
    EXPECT_EQ(describe(BufferedValue::none()), "Option value");
}

// Malformed input of any shape is refused with an error, never a crash or
// an allocation the input does not pay for: every cut of a fixture, and
// random bytes.
TEST(CborDecoder, RefusesTruncatedAndRandomInput) {
    const Bytes fixture = nlohmann::json::to_cbor(
        {{"kind", "Snapshot"}, {"text_docs", {{nlohmann::json::binary({1, 2, 3}), {1, 2}}}}, {"n", -7}, {"f", 0.25}});
    // The fixture is one map, complete only at its last byte, so every shorter prefix must fail,
    // including the empty one at cut 0.
    for (size_t cut = 0; cut < fixture.size(); ++cut) {
        Bytes part(fixture.begin(), fixture.begin() + static_cast<long>(cut));
        EXPECT_FALSE(buffer(part)) << cut;
    }
    // A fixed seed, so each run tries the same inputs and a failure can be repeated.
    uint32_t state = 12345;
    auto next = [&]() {
        // Unsigned arithmetic wraps modulo 2^32 by definition. The top byte is used because the
        // low bits of such a generator repeat after short periods.
        state = state * 1664525u + 1013904223u;
        return static_cast<uint8_t>(state >> 24);
    };
    static constexpr std::string_view names[] = {"Ping"};
    for (int round = 0; round < 5000; ++round) {
        // Lengths run from 1 to 24 bytes.
        Bytes random(1 + next() % 24);
        for (uint8_t& b : random) b = next();
        (void)buffer(random);
        // Random bytes can form a valid item (a lone 0x05 is the integer 5), so neither result is
        // checked: a round passes by returning.
        Decoder d(view(random));
        (void)d.read_tagged("kind", names, "ClientMsg");
    }
}

// Containers nested to the deepest level allowed, each declaring four
// thousand million elements, reserve no more than the frame could hold:
// a frame of some sixty kilobytes asked for hundreds of megabytes before
// its end was found.
TEST(CborDecoder, NestedHugeCountsReserveNoMoreThanTheInputHolds) {
    // 0x9A and 0xBA announce a count in the next four bytes, here 2^32-1. In the map case each
    // nested map is the first key of the one around it.
    for (const uint8_t major : {uint8_t{0x9A}, uint8_t{0xBA}}) {  // arrays, maps
        Bytes frame;
        // Exactly the allowance: one level more would be refused for its depth before the end of
        // input is reached.
        for (unsigned level = 0; level < Decoder::kNesting; ++level) {
            frame.push_back(major);
            for (int i = 0; i < 4; ++i) frame.push_back(0xFF);
        }
        // Each zero byte is the integer 0, so the innermost container goes on taking elements
        // until the input runs out. The frame is 256 * 5 + 60,000 = 61,280 bytes.
        frame.resize(frame.size() + 60'000, 0x00);
        requested = 0;
        counting = true;
        auto decoded = buffer(frame);
        // Switched off before the assertions, whose own allocations would otherwise be counted.
        counting = false;
        ASSERT_FALSE(decoded);
        EXPECT_EQ(decoded.error().message, "EOF while parsing a value");
        // The bound is 64 * 61,280 = 3,921,920 bytes. If each of the 256 arrays reserved its full
        // 32768 elements, that would be 8,388,608 elements, beyond the bound even at one byte
        // each; 16384 pairs per map would exceed it too.
        EXPECT_LT(requested, 64 * frame.size()) << (major == 0x9A ? "arrays" : "maps");
    }
}

}  // namespace
}  // namespace cbor
