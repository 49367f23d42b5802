// The presence records as CBOR and JSON, byte for byte.
#include <gtest/gtest.h>

#include <string>

#include "collab-protocol/presence.h"
#include "collab-protocol/tests/msg_dom.h"
#include "platform/core/uuid.h"

namespace collab {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Gives lowercase two-digit pairs with one space between them and none at either end, so the
// result compares directly with the literals below: {0x0a, 0xff} becomes "0a ff", and no bytes
// become an empty string.
std::string presence_hex(const Bytes& b) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string s;
    for (std::uint8_t c : b) {
        if (!s.empty()) s += ' ';
        s += kHex[c >> 4];
        s += kHex[c & 15];
    }
    return s;
}

// The parse result is dereferenced at once, so the text must be a well-formed UUID.
Uuid uuid(std::string_view text) { return *parse_uuid_text(text); }

const Uuid kClient = uuid("3f2a9c1e-5b7d-4e0a-8c6b-2d9e1f4a7b3c");
const Uuid kSheet = uuid("7e4b2a9f-1c3d-4f6e-a8b0-5c2d9e7f1a4b");

// Shared by the CBOR and JSON tests: a changed field here changes both expected texts, and often
// the size of 126 too.
PeerInfo example() { return {kClient, "Guest", 3, focus::Sheet{kSheet, CellPair{2, 5}, std::nullopt, false}, true}; }

template <class T>
Bytes presence_cbor_of(const T& v) {
    Bytes out;
    v.serialize_cbor(out);
    return out;
}

template <class T>
std::string presence_json_of(const T& v) {
    std::string out;
    v.serialize_json(out);
    return out;
}

TEST(Presence, ThePeerInfoExampleInCbor) {
    // Read head by head: a5 opens a map of five entries, 69 a text of nine bytes (client_id), 50 a
    // byte string of 16 (the id). The focus is a map of one entry, a1, whose key names the form;
    // f6 is the absent anchor, f4 false and f5 true.
    const char* expected =
        "a5 69 63 6c 69 65 6e 74 5f 69 64 50 3f 2a 9c 1e 5b 7d 4e 0a 8c 6b 2d 9e 1f 4a 7b 3c "
        "6c 64 69 73 70 6c 61 79 5f 6e 61 6d 65 65 47 75 65 73 74 65 63 6f 6c 6f 72 03 65 66 "
        "6f 63 75 73 a1 65 53 68 65 65 74 a4 65 73 68 65 65 74 50 7e 4b 2a 9f 1c 3d 4f 6e a8 "
        "b0 5c 2d 9e 7f 1a 4b 66 63 75 72 73 6f 72 82 02 05 66 61 6e 63 68 6f 72 f6 67 65 64 "
        "69 74 69 6e 67 f4 66 61 63 74 69 76 65 f5";
    const Bytes b = presence_cbor_of(example());
    EXPECT_EQ(b.size(), 126u);
    EXPECT_EQ(presence_hex(b), expected);
}

TEST(Presence, FocusForms) {
    struct Case {
        const char* what;
        Focus focus;
        std::string cbor;
        // 0 leaves the size unchecked; the bytes are compared in any case.
        std::size_t size;
    };
    // Each byte brings its own leading space, so the text can follow the head "50" directly.
    std::string id_hex;
    for (std::uint8_t c : kSheet.bytes) id_hex += " " + presence_hex({c});
    // Carets and anchors are arrays of integers, not byte strings, so 200 takes two bytes, 18 c8.
    // An absent anchor is f6 while an empty one is 80, and the two must stay distinct.
    const Case cases[] = {
        {"None", focus::None{}, "64 4e 6f 6e 65", 5},
        {"Paper, caret 1 200, no anchor", focus::Paper{kSheet, {1, 200}, std::nullopt},
         "a1 65 50 61 70 65 72 a3 65 70 61 70 65 72 50" + id_hex +
             " 65 63 61 72 65 74 82 01 18 c8 6a 73 65 6c 5f 61 6e 63 68 6f 72 f6",
         53},
        {"Paper, empty caret, empty anchor", focus::Paper{kSheet, {}, Bytes{}},
         "a1 65 50 61 70 65 72 a3 65 70 61 70 65 72 50" + id_hex +
             " 65 63 61 72 65 74 80 6a 73 65 6c 5f 61 6e 63 68 6f 72 80",
         50},
        {"Sheet, both cells, editing", focus::Sheet{kSheet, CellPair{0, 24}, CellPair{4294967295u, 256}, true},
         "a1 65 53 68 65 65 74 a4 65 73 68 65 65 74 50" + id_hex +
             " 66 63 75 72 73 6f 72 82 00 18 18 66 61 6e 63 68 6f 72 82 1a ff ff ff ff 19 01 00 67 65 64 69 74 69 "
             "6e 67 f5",
         0},
    };
    for (const Case& c : cases) {
        const Bytes b = presence_cbor_of(c.focus);
        EXPECT_EQ(presence_hex(b), c.cbor) << c.what;
        if (c.size) {
            EXPECT_EQ(b.size(), c.size) << c.what;
        }
        // Decoding the bytes again checks the expected hex itself against the value it stands for.
        EXPECT_TRUE(testing::Dom::from_cbor(b) == testing::to_dom(c.focus)) << c.what;
    }
}

TEST(Presence, JsonFormKeyForKey) {
    EXPECT_EQ(presence_json_of(example()),
              R"({"client_id":"3f2a9c1e-5b7d-4e0a-8c6b-2d9e1f4a7b3c","display_name":"Guest","color":3,)"
              R"("focus":{"Sheet":{"sheet":"7e4b2a9f-1c3d-4f6e-a8b0-5c2d9e7f1a4b","cursor":[2,5],"anchor":null,)"
              R"("editing":false}},"active":true})");
    struct Case {
        Focus focus;
        const char* json;
    };
    const Case cases[] = {
        {focus::None{}, R"("None")"},
        {focus::Paper{kSheet, {1, 200}, std::nullopt},
         R"({"Paper":{"paper":"7e4b2a9f-1c3d-4f6e-a8b0-5c2d9e7f1a4b","caret":[1,200],"sel_anchor":null}})"},
        {focus::Paper{kSheet, {}, Bytes{0}},
         R"({"Paper":{"paper":"7e4b2a9f-1c3d-4f6e-a8b0-5c2d9e7f1a4b","caret":[],"sel_anchor":[0]}})"},
    };
    for (const Case& c : cases) EXPECT_EQ(presence_json_of(c.focus), c.json);
    // Covers the largest color a byte holds, a name whose quotes need escaping, and a focus
    // without fields, which is a bare string rather than an object.
    const PeerInfo quoted{kClient, "A \"B\"", 255, focus::None{}, false};
    EXPECT_EQ(presence_json_of(quoted), R"({"client_id":"3f2a9c1e-5b7d-4e0a-8c6b-2d9e1f4a7b3c","display_name":"A \"B\"",)"
                               R"("color":255,"focus":"None","active":false})");
}

}  // namespace
}  // namespace collab
