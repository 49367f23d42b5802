// The presence readers over values made from JSON text and from CBOR: every
// JSON case is also written as CBOR (JSON null as CBOR null) and read again;
// a few cases exist only in CBOR (number keys, byte strings).
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "collab-protocol/presence_read.h"
#include "platform/cbor/buffered_value.h"
#include "platform/cbor/decoder.h"
#include "platform/core/uuid.h"

namespace collab {
namespace {

using K = BufValue::Kind;
using Bytes = std::vector<std::uint8_t>;

// Runs the presence readers over the same values from two sources, JSON text and CBOR bytes, and
// compares the outcomes as strings. A JSON case is buffered and read, then written as CBOR by
// to_cbor, decoded, and read again, so one table row tests both routes. Inputs that JSON cannot
// express are spelled in hex and decoded directly. The shown overloads turn a result into "ok"
// with the record written back as JSON, or into the error message. The last test goes the other
// way and reads back what the writers produce.
BufValue presence_read_json_value(std::string_view text) {
    json::TextReader in(text);
    auto v = buffer_json_value(in);
    EXPECT_TRUE(v) << text;
    return v ? std::move(*v) : BufValue();
}

// Writes the head of a CBOR item: the major type in the top three bits, and below them either the
// number itself or a code for how many bytes follow. An array of 5 items is the single byte 0x85.
void head(Bytes& out, std::uint8_t major, std::uint64_t n) {
    const auto m = static_cast<std::uint8_t>(major << 5);
    if (n < 24) {
        out.push_back(static_cast<std::uint8_t>(m | n));
        return;
    }
    // The shortest of the four lengths is chosen. 200 takes one extra byte and 256 takes two, so
    // an unsigned 256 is written as 19 01 00.
    int len = n <= 0xFF ? 1 : n <= 0xFFFF ? 2 : n <= 0xFFFFFFFF ? 4 : 8;
    out.push_back(static_cast<std::uint8_t>(m | (len == 1 ? 24 : len == 2 ? 25 : len == 4 ? 26 : 27)));
    // The number follows with its most significant byte first, as CBOR requires.
    for (int i = len - 1; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(n >> (8 * i)));
}

// A value read from JSON written as CBOR, in order and with repeated keys.
void to_cbor(const BufValue& v, Bytes& out) {
    // Each kind that JSON text can give has one CBOR spelling here; containers write a head and
    // then call this function for their elements.
    switch (v.kind()) {
        // JSON null becomes CBOR null. The readers word some failures differently for it, which is
        // why a test case can carry a second answer.
        case K::Unit: out.push_back(0xF6); break;
        case K::Bool: out.push_back(v.as_bool() ? 0xF5 : 0xF4); break;
        case K::U64: head(out, 0, v.as_u64()); break;
        case K::I64:
            // A signed value may still be positive, and then it is written as an unsigned CBOR
            // integer. A negative n is stored as -1 - n, so -1 becomes the byte 0x20. This form
            // cannot overflow, even for the smallest 64-bit integer.
            if (v.as_i64() >= 0)
                head(out, 0, static_cast<std::uint64_t>(v.as_i64()));
            else
                head(out, 1, static_cast<std::uint64_t>(-1 - v.as_i64()));
            break;
        case K::F64: {
            // A double is written in full width even when its value is whole. 3.0 therefore stays
            // a floating point number in CBOR, and the cases that expect a type error for it get
            // the same answer on both routes.
            out.push_back(0xFB);
            std::uint64_t bits;
            const double d = v.as_f64();
            // Copying the bytes gives the bit pattern of the double without a conversion; the loop
            // below then writes it from the highest byte down.
            std::memcpy(&bits, &d, 8);
            for (int i = 7; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
            break;
        }
        case K::Text:
            // The head counts bytes and not characters, so a two-byte UTF-8 letter adds 2.
            head(out, 3, v.as_text().size());
            out.insert(out.end(), v.as_text().begin(), v.as_text().end());
            break;
        case K::Seq:
            head(out, 4, v.size());
            for (const BufValue& e : v.items()) to_cbor(e, out);
            break;
        case K::Map:
            // A map head counts pairs, not keys and values separately. Going by position keeps
            // repeated keys, so the duplicate field cases reach the reader in CBOR as well.
            head(out, 5, v.size());
            for (std::size_t i = 0; i < v.size(); ++i) {
                to_cbor(v.key(i), out);
                to_cbor(v.value(i), out);
            }
            break;
        // The test is marked as failed and nothing is written for this value.
        default: ADD_FAILURE() << "no JSON value has this kind";
    }
}

// Decodes an item into the decoder's own form and then converts it to BufValue, the type that the
// JSON route also ends in. A failed decode is reported, and a default value is returned in its
// place.
BufValue cbor_value(const Bytes& bytes) {
    cbor::Decoder d(std::span<const std::uint8_t>(bytes.data(), bytes.size()));
    auto item = d.buffer_cbor_item();
    EXPECT_TRUE(item);
    return item ? from_cbor(*item) : BufValue();
}

// The JSON text is parsed first and then encoded, so both routes start from the same parsed value.
BufValue cbor_of_json(std::string_view text) {
    Bytes b;
    to_cbor(presence_read_json_value(text), b);
    return cbor_value(b);
}

// Hex, with 'text' for a text string (head and bytes).
Bytes presence_read_hex(std::string_view spec) {
    Bytes out;
    // The loop has no step of its own: a space moves on by one, a hex pair by two, and a quoted
    // text to just after its closing quote.
    for (std::size_t i = 0; i < spec.size();) {
        if (spec[i] == ' ') {
            ++i;
        } else if (spec[i] == '\'') {
            const std::size_t end = spec.find('\'', i + 1);
            const std::string_view t = spec.substr(i + 1, end - i - 1);
            // The head is computed from the quoted text, so 'Guest' gives 65 47 75 65 73 74. A
            // byte string has to be spelled in hex, where the same word starts with 45.
            head(out, 3, t.size());
            out.insert(out.end(), t.begin(), t.end());
            i = end + 1;
        } else {
            // Two characters make one byte, so the digits of a pair must stand together and a
            // single digit needs a leading zero.
            out.push_back(static_cast<std::uint8_t>(std::stoi(std::string(spec.substr(i, 2)), nullptr, 16)));
            i += 2;
        }
    }
    return out;
}

// The serializer writes into the string it is given, so each call starts with an empty one.
template <class T>
std::string presence_read_json_of(const T& v) {
    std::string s;
    v.serialize_json(s);
    return s;
}

// The overloads differ in the result type alone, which lets presence_read_run call shown without
// knowing which reader it was given.
std::string shown(const ReadResult<Focus>& r) { return r ? "ok " + presence_read_json_of(*r) : r.error().message; }
std::string shown(const ReadResult<PeerInfo>& r) { return r ? "ok " + presence_read_json_of(*r) : r.error().message; }
std::string shown(const ReadResult<std::vector<PeerInfo>>& r) {
    if (!r) return r.error().message;
    std::string s = "ok";
    for (const PeerInfo& p : *r) s += " " + presence_read_json_of(p);
    return s;
}
std::string shown(const ReadResult<std::vector<PresenceUpdate>>& r) {
    if (!r) return r.error().message;
    std::string s = "ok";
    // The id is shortened to its first byte in decimal. An id that starts with 3f prints as 63 and
    // one that starts with 7e as 126, enough to tell the two test ids apart.
    for (const auto& [id, f] : r.value()) s += " " + std::to_string(id.bytes[0]) + ":" + presence_read_json_of(f);
    return s;
}
std::string shown(const ReadResult<ResyncReason>& r) {
    // The enum is printed as its number, so the expected texts also fix the numeric values of the
    // reasons.
    return r ? "ok " + std::to_string(static_cast<int>(*r)) : r.error().message;
}

// The ids are string literals with their JSON quotes inside, so they can be joined with
// neighbouring literals at compile time.
#define C "\"3f2a9c1e-5b7d-4e0a-8c6b-2d9e1f4a7b3c\""
#define S "\"7e4b2a9f-1c3d-4f6e-a8b0-5c2d9e7f1a4b\""
// Used both as input and as expected output, so its keys stand in the order in which the writer
// puts them out, and the absent anchor is spelled as null.
#define SHEET_FOCUS R"({"Sheet":{"sheet":)" S R"(,"cursor":[2,5],"anchor":null,"editing":false}})"
#define PEER R"({"client_id":)" C R"(,"display_name":"Guest","color":3,"focus":)" SHEET_FOCUS R"(,"active":true})"
// The same peer with no focus; the cases about id spellings and CBOR keys expect this text.
#define NONE_PEER R"({"client_id":)" C R"(,"display_name":"Guest","color":3,"focus":"None","active":true})"

// `cbor`: the answer when the same value comes as CBOR, if it differs.
struct PresenceReadCase {
    const char* input;
    // The success text of shown or the full error message, compared character by character.
    std::string expected;
    const char* cbor = nullptr;
};

// Reads each case twice, once from the JSON value and once after the trip through CBOR. The labels
// in the messages say which route failed.
template <class Read>
void presence_read_run(const char* what, std::span<const PresenceReadCase> cases, Read read) {
    for (const PresenceReadCase& c : cases) {
        EXPECT_EQ(shown(read(presence_read_json_value(c.input))), c.expected) << what << " from JSON " << c.input;
        // Without an answer of its own for CBOR, the case must give the same outcome on both
        // routes.
        EXPECT_EQ(shown(read(cbor_of_json(c.input))), c.cbor ? std::string(c.cbor) : c.expected)
            << what << " from CBOR " << c.input;
    }
}

// Keys may come in any order, and an unknown key is skipped together with its nested value, but a
// missing or repeated field is an error. The array form needs exactly five elements. The color is
// an integer from 0 to 255: 256 and -1 are bad values, while 3.0 is the wrong type. An id may be
// written without hyphens, in braces or with the urn prefix, and comes back in the hyphenated
// lower-case form.
TEST(PresenceRead, PeerInfo) {
    const std::string ok = "ok " PEER;
    const PresenceReadCase cases[] = {
        {PEER, ok},
        {R"({"active":true,"focus":)" SHEET_FOCUS R"(,"color":3,"display_name":"Guest","client_id":)" C "}", ok},
        {R"({"client_id":)" C R"(,"x":{"a":[1,{"b":null}]},"display_name":"Guest","color":3,"focus":)" SHEET_FOCUS
         R"(,"active":true})",
         ok},
        {R"({"client_id":)" C R"(,"display_name":"Guest","color":3,"focus":"None"})", "missing field `active`"},
        {R"({"client_id":)" C R"(,"color":1,"display_name":"Guest","color":3,"focus":"None","active":true})",
         "duplicate field `color`"},
        {"[" C R"(,"Guest",3,"None"])", "invalid length 4, expected struct PeerInfo with 5 elements"},
        {"[" C R"(,"Guest",3,"None",true,1])", "invalid length 6, expected 5 elements in sequence"},
        {"[" C R"(,"Guest",3,"None",true])", "ok " NONE_PEER},
        {R"({"client_id":)" C R"(,"display_name":"Guest","color":3,"focus":null,"active":true})",
         "invalid type: null, expected string or map", "invalid type: Option value, expected string or map"},
        {R"({"client_id":)" C R"(,"display_name":"Guest","color":256,"focus":"None","active":true})",
         "invalid value: integer `256`, expected u8"},
        {R"({"client_id":)" C R"(,"display_name":"Guest","color":-1,"focus":"None","active":true})",
         "invalid value: integer `-1`, expected u8"},
        {R"({"client_id":)" C R"(,"display_name":"Guest","color":3.0,"focus":"None","active":true})",
         "invalid type: floating point `3.0`, expected u8"},
        {R"({"client_id":)" C R"(,"display_name":"Guest","color":3,"focus":"None","active":1})",
         "invalid type: integer `1`, expected a boolean"},
        // The four UUID text forms.
        {R"({"client_id":"3F2A9C1E5B7D4E0A8C6B2D9E1F4A7B3C","display_name":"Guest","color":3,"focus":"None","active":true})",
         "ok " NONE_PEER},
        {R"({"client_id":"{3f2a9c1e-5b7d-4e0a-8c6b-2d9e1f4a7b3c}","display_name":"Guest","color":3,"focus":"None","active":true})",
         "ok " NONE_PEER},
        {R"({"client_id":"urn:uuid:3f2a9c1e-5b7d-4e0a-8c6b-2d9e1f4a7b3c","display_name":"Guest","color":3,"focus":"None","active":true})",
         "ok " NONE_PEER},
        {R"({"client_id":[1,2],"display_name":"Guest","color":3,"focus":"None","active":true})",
         "invalid type: sequence, expected a formatted UUID string"},
        {"7", "invalid type: integer `7`, expected struct PeerInfo"},
    };
    presence_read_run("PeerInfo", cases, PeerInfo::deserialize);
}

TEST(PresenceRead, PeerInfoInCborOnly) {
    // 50 is the head of a byte string of 16 bytes, the binary form of the id. The cases with 4f
    // and 51 announce 15 and 17 bytes and are refused for their length.
    const std::string id = "50 3f 2a 9c 1e 5b 7d 4e 0a 8c 6b 2d 9e 1f 4a 7b 3c";
    struct HexCase {
        std::string hex;
        std::string expected;
    };
    // An integer key stands for a field by position: 0 is the client id and 2 the color. Key 9
    // lies past the last field and is ignored like an unknown name, while 20, which is -1, is
    // refused. Byte strings are accepted for the key and for the display name as long as they hold
    // valid text; the single byte ff does not.
    const HexCase cases[] = {
        // Key 2 in place of "color"; key 0 for the id, bytes for the name key.
        {"a5 'client_id' " + id + " 'display_name' 'Guest' 02 03 'focus' 'None' 'active' f5", "ok " NONE_PEER},
        {"a5 00 " + id + " 4c 64 69 73 70 6c 61 79 5f 6e 61 6d 65 'Guest' 'color' 03 'focus' 'None' 'active' f5",
         "ok " NONE_PEER},
        {"a6 'client_id' " + id + " 09 f6 'display_name' 'Guest' 'color' 03 'focus' 'None' 'active' f5",
         "ok " NONE_PEER},
        {"a5 20 " + id + " 'display_name' 'Guest' 'color' 03 'focus' 'None' 'active' f5",
         "invalid type: integer `-1`, expected field identifier"},
        {"a5 'client_id' 4f 3f 2a 9c 1e 5b 7d 4e 0a 8c 6b 2d 9e 1f 4a 7b 'display_name' 'Guest' 'color' 03 'focus' "
         "'None' 'active' f5",
         "UUID parsing failed: invalid length: expected 16 bytes, found 15"},
        {"a5 'client_id' 51 3f 2a 9c 1e 5b 7d 4e 0a 8c 6b 2d 9e 1f 4a 7b 3c 00 'display_name' 'Guest' 'color' 03 "
         "'focus' 'None' 'active' f5",
         "UUID parsing failed: invalid length: expected 16 bytes, found 17"},
        {"a5 'client_id' " + id + " 'display_name' 45 47 75 65 73 74 'color' 03 'focus' 'None' 'active' f5",
         "ok " NONE_PEER},
        {"a5 'client_id' " + id + " 'display_name' 41 ff 'color' 03 'focus' 'None' 'active' f5",
         "invalid value: byte array, expected a string"},
    };
    for (const HexCase& c : cases) EXPECT_EQ(shown(PeerInfo::deserialize(cbor_value(presence_read_hex(c.hex)))), c.expected) << c.hex;
}

// A variant is either a bare name or a map with exactly one key. None has no fields, so its value
// may be null or an empty map but not an empty array, and in CBOR a null is refused. Sheet and
// Paper need their fields, so the bare name "Sheet" is an error. In the map form cursor, anchor
// and sel_anchor may be left out and are read as null; the array form needs a place for each
// field. A cell is exactly two unsigned 32-bit numbers, so 4294967295 is accepted and 4294967296
// is not.
TEST(PresenceRead, Focus) {
    const PresenceReadCase cases[] = {
        {SHEET_FOCUS, "ok " SHEET_FOCUS},
        {R"("None")", R"(ok "None")"},
        {R"({"None":{}})", R"(ok "None")"},
        {R"({"None":null})", R"(ok "None")", "invalid type: Option value, expected unit"},
        {R"({"None":[]})", "invalid type: sequence, expected unit"},
        {R"({"Sheet":{"sheet":)" S R"(,"editing":true}})",
         R"(ok {"Sheet":{"sheet":)" S R"(,"cursor":null,"anchor":null,"editing":true}})"},
        {R"({"Sheet":{"sheet":)" S "}}", "missing field `editing`"},
        {R"({"Sheet":{"editing":true}})", "missing field `sheet`"},
        {R"({"Sheet":{"sheet":)" S R"(,"sheet":)" S R"(,"editing":true}})", "duplicate field `sheet`"},
        {R"({"Sheet":[)" S R"(,[2,5],null,false]})", "ok " SHEET_FOCUS},
        {R"({"Sheet":[)" S R"(,[2,5],null]})", "invalid length 3, expected struct variant Focus::Sheet with 4 elements"},
        {R"("Sheet")", "invalid type: unit variant, expected struct variant"},
        {R"({"Sheet":5})", "invalid type: integer `5`, expected struct variant"},
        {R"({"Sheet":{},"None":{}})", "invalid value: map, expected map with a single key"},
        {R"({})", "invalid value: map, expected map with a single key"},
        {R"("none")", "unknown variant `none`, expected one of `Sheet`, `Paper`, `None`"},
        {"null", "invalid type: null, expected string or map", "invalid type: Option value, expected string or map"},
        {"[]", "invalid type: sequence, expected string or map"},
        {R"({"Paper":{"paper":)" S R"(,"caret":[1,200],"sel_anchor":null}})",
         R"(ok {"Paper":{"paper":)" S R"(,"caret":[1,200],"sel_anchor":null}})"},
        {R"({"Paper":{"paper":)" S R"(,"caret":[]}})", R"(ok {"Paper":{"paper":)" S R"(,"caret":[],"sel_anchor":null}})"},
        {R"({"Paper":{"paper":)" S R"(,"caret":[0],"sel_anchor":[255,7]}})",
         R"(ok {"Paper":{"paper":)" S R"(,"caret":[0],"sel_anchor":[255,7]}})"},
        {R"({"Paper":{"paper":)" S R"(,"sel_anchor":[]}})", "missing field `caret`"},
        {R"({"Paper":{"caret":[]}})", "missing field `paper`"},
        {R"({"Paper":{"paper":)" S R"(,"caret":[256]}})", "invalid value: integer `256`, expected u8"},
        {R"({"Paper":{"paper":)" S R"(,"caret":"ab"}})", R"(invalid type: string "ab", expected a sequence)"},
        {R"({"Paper":[)" S R"(,[1]]})", "invalid length 2, expected struct variant Focus::Paper with 3 elements"},
        // Cells.
        {R"({"Sheet":{"sheet":)" S R"(,"cursor":[1,2,3],"editing":true}})",
         "invalid length 3, expected 2 elements in sequence"},
        {R"({"Sheet":{"sheet":)" S R"(,"cursor":[1],"editing":true}})", "invalid length 1, expected a tuple of size 2"},
        {R"({"Sheet":{"sheet":)" S R"(,"anchor":[4294967296,0],"editing":true}})",
         "invalid value: integer `4294967296`, expected u32"},
        {R"({"Sheet":{"sheet":)" S R"(,"anchor":[4294967295,0],"editing":true}})",
         R"(ok {"Sheet":{"sheet":)" S R"(,"cursor":null,"anchor":[4294967295,0],"editing":true}})"},
        {R"({"Sheet":{"sheet":)" S R"(,"cursor":{"a":1},"editing":true}})",
         "invalid type: map, expected a tuple of size 2"},
        {R"({"Sheet":{"sheet":)" S R"(,"cursor":[3,4],"editing":true}})",
         R"(ok {"Sheet":{"sheet":)" S R"(,"cursor":[3,4],"anchor":null,"editing":true}})"},
        {R"({"Sheet":{"sheet":)" S R"(,"cursor":[-1,4],"editing":true}})", "invalid value: integer `-1`, expected u32"},
        {R"({"Sheet":{"sheet":)" S R"(,"cursor":[3.0,4],"editing":true}})",
         "invalid type: floating point `3.0`, expected u32"},
        // Record rules inside the variants.
        {R"({"Sheet":{"Sheet":1,"sheet":)" S R"(,"editing":true}})",
         R"(ok {"Sheet":{"sheet":)" S R"(,"cursor":null,"anchor":null,"editing":true}})"},
        {R"({"Sheet":{}})", "missing field `sheet`"},
        {R"({"Sheet":{"sheet":)" S R"(,"editing":true,"editing":true}})", "duplicate field `editing`"},
        {R"({"Sheet":{"sheet":)" S R"(,"editing":1}})", "invalid type: integer `1`, expected a boolean"},
        {R"({"Paper":[)" S R"(,[1,2],null]})", R"(ok {"Paper":{"paper":)" S R"(,"caret":[1,2],"sel_anchor":null}})"},
        {R"({"Paper":[)" S R"(,[1,2],null,1]})", "invalid length 4, expected 3 elements in sequence"},
        {"0", "invalid type: integer `0`, expected string or map"},
    };
    // The whole table goes through both entry points, so a difference between them would show up
    // as a failure in one of the two runs.
    presence_read_run("Focus", cases, Focus::deserialize);
    // The server's frame reader calls the same reader by its own name.
    presence_read_run("Focus::from_buffered", cases, Focus::from_buffered);
}

TEST(PresenceRead, FocusInCborOnly) {
    const std::string s = "50 7e 4b 2a 9f 1c 3d 4f 6e a8 b0 5c 2d 9e 7f 1a 4b";
    // a1 starts a map with one pair, whose key picks the variant. Keys 0, 1 and 2 are Sheet, Paper
    // and None, and 3 is out of range. A byte string works as a key but not in place of the whole
    // focus. The caret must be an array, so 42 01 02 is refused where 81 01 is read. f7, the
    // undefined value, counts as an absent anchor. In the last case the invalid byte ff appears in
    // the message as the replacement character.
    const std::pair<std::string, std::string> cases[] = {
        {"a1 02 a0", R"(ok "None")"},
        {"a1 03 a0", "invalid value: integer `3`, expected variant index 0 <= i < 3"},
        {"a1 45 53 68 65 65 74 a2 'sheet' " + s + " 'editing' f4",
         R"(ok {"Sheet":{"sheet":)" S R"(,"cursor":null,"anchor":null,"editing":false}})"},
        {"a1 01 a2 00 " + s + " 01 80", R"(ok {"Paper":{"paper":)" S R"(,"caret":[],"sel_anchor":null}})"},
        {"a1 'Paper' a2 'paper' " + s + " 'caret' 42 01 02", "invalid type: byte array, expected a sequence"},
        {"a1 'Paper' a3 'paper' " + s + " 'caret' 81 01 'sel_anchor' f7",
         R"(ok {"Paper":{"paper":)" S R"(,"caret":[1],"sel_anchor":null}})"},
        {"44 4e 6f 6e 65", "invalid type: byte array, expected string or map"},
        {"a1 00 a2 'sheet' " + s + " 'editing' f4",
         R"(ok {"Sheet":{"sheet":)" S R"(,"cursor":null,"anchor":null,"editing":false}})"},
        {"a1 'Sheet' a3 07 01 'sheet' " + s + " 'editing' f4",
         R"(ok {"Sheet":{"sheet":)" S R"(,"cursor":null,"anchor":null,"editing":false}})"},
        {"a1 'Sheet' a2 20 01 'sheet' " + s, "invalid type: integer `-1`, expected field identifier"},
        {"a1 20 a0", "invalid type: integer `-1`, expected variant identifier"},
        {"a1 f5 a0", "invalid type: boolean `true`, expected variant identifier"},
        {"a1 42 ff 4e a0", "unknown variant `\xEF\xBF\xBDN`, expected one of `Sheet`, `Paper`, `None`"},
    };
    for (const auto& [h, expected] : cases) EXPECT_EQ(shown(Focus::deserialize(cbor_value(presence_read_hex(h)))), expected) << h;
}

// A list fails as a whole on its first bad element.
TEST(PresenceRead, ListsAndResyncReason) {
    const PresenceReadCase peers[] = {
        {"[]", "ok"},
        {"[" NONE_PEER "," PEER "]", "ok " NONE_PEER " " PEER},
        {"[" NONE_PEER ",7]", "invalid type: integer `7`, expected struct PeerInfo"},
        {"{}", "invalid type: map, expected a sequence"},
    };
    presence_read_run("peers", peers, PeerInfo::deserialize_list);
    // An update is an array of exactly two elements, an id and a focus. Two updates for the same
    // id are both kept, in their order, so the reader does not merge them.
    const PresenceReadCase updates[] = {
        {"[]", "ok"},
        {"[[" C R"(,"None"],[)" S "," SHEET_FOCUS "]]", R"(ok 63:"None" 126:)" SHEET_FOCUS},
        {"[[" C R"(,"None"],[)" C R"(,"None"]])", R"(ok 63:"None" 63:"None")"},
        {"[[" C R"(,"None",1]])", "invalid length 3, expected 2 elements in sequence"},
        {"[[" C "]]", "invalid length 1, expected a tuple of size 2"},
        {"[" C "]", R"(invalid type: string "3f2a9c1e-5b7d-4e0a-8c6b-2d9e1f4a7b3c", expected a tuple of size 2)"},
        {R"([["ab","None"]])",
         "UUID parsing failed: invalid length: expected length 32 for simple format, found 2"},
        {"7", "invalid type: integer `7`, expected a sequence"},
    };
    presence_read_run("updates", updates, deserialize_presence_updates);
    // The reasons follow the rules of variants without fields: the exact name, or a map with one
    // key and an empty value. A number standing alone is refused.
    const PresenceReadCase reasons[] = {
        {R"("BroadcastLag")", "ok 0"},
        {R"("SeqGap")", "ok 1"},
        {R"({"SeqGap":null})", "ok 1", "invalid type: Option value, expected unit"},
        {R"({"ServerReloaded":{}})", "ok 2"},
        {R"({"SeqGap":1})", "invalid type: integer `1`, expected unit"},
        {R"("seqgap")", "unknown variant `seqgap`, expected one of `BroadcastLag`, `SeqGap`, `ServerReloaded`"},
        {R"({"SeqGap":null,"BroadcastLag":null})", "invalid value: map, expected map with a single key"},
        {"1", "invalid type: integer `1`, expected string or map"},
    };
    presence_read_run("ResyncReason", reasons, deserialize_resync_reason);
    // Keys in JSON are text, so choosing a reason by its index can be tried in CBOR alone. There
    // are three reasons, which makes 2 the last valid index and 3 the first invalid one.
    EXPECT_EQ(shown(deserialize_resync_reason(cbor_value(presence_read_hex("a1 03 a0")))),
              "invalid value: integer `3`, expected variant index 0 <= i < 3");
    EXPECT_EQ(shown(deserialize_resync_reason(cbor_value(presence_read_hex("a1 02 a0")))), "ok 2");
}

// What the writers make, the readers take back unchanged: each record as
// CBOR and as JSON text, alone, in a peer list and in presence updates.
TEST(PresenceRead, WrittenRecordsReadBack) {
    // The ids are dereferenced without a check because the texts are fixed and well formed.
    const Uuid client = *parse_uuid_text("3f2a9c1e-5b7d-4e0a-8c6b-2d9e1f4a7b3c");
    const Uuid sheet = *parse_uuid_text("7e4b2a9f-1c3d-4f6e-a8b0-5c2d9e7f1a4b");
    // The records sit on the edges of the encodings. 23 is the last number that fits in a CBOR
    // head and 24 the first that needs another byte; 255 and 4294967295 are the largest values of
    // their fields. One name is empty, and one holds an accented letter, quotes and a newline that
    // JSON must escape. One paper focus has an empty anchor and another has none, and the two must
    // not be confused.
    const PeerInfo peers[] = {
        {client, "Guest", 3, focus::Sheet{sheet, CellPair{2, 5}, std::nullopt, false}, true},
        {client, "", 0, focus::None{}, false},
        {client, "\xC3\xA9 \"q\"\n", 255, focus::Paper{sheet, {0, 23, 24, 255}, Bytes{}}, true},
        {client, "x", 200, focus::Sheet{sheet, CellPair{4294967295u, 0}, CellPair{0, 4294967295u}, true}, false},
        {sheet, "y", 24, focus::Paper{client, {}, std::nullopt}, true},
    };
    Bytes list_cbor;
    // The test writes the head for the five records itself, and the loop below appends the records
    // one after another, which is all that a CBOR array consists of.
    head(list_cbor, 4, std::size(peers));
    std::string list_json = "[";
    Bytes updates_cbor;
    head(updates_cbor, 4, std::size(peers));
    std::string updates_json = "[";
    std::vector<PresenceUpdate> updates;
    for (const PeerInfo& p : peers) {
        Bytes b;
        p.serialize_cbor(b);
        auto from_cbor = PeerInfo::deserialize(cbor_value(b));
        ASSERT_TRUE(from_cbor) << from_cbor.error().message;
        // The comparison is made on the records and not on their texts, so an error shared by the
        // two JSON renderings cannot hide a lost field.
        EXPECT_TRUE(*from_cbor == p) << presence_read_json_of(p);
        const std::string text = presence_read_json_of(p);
        auto from_json = PeerInfo::deserialize(presence_read_json_value(text));
        ASSERT_TRUE(from_json) << from_json.error().message;
        EXPECT_TRUE(*from_json == p) << text;

        list_cbor.insert(list_cbor.end(), b.begin(), b.end());
        // A size above 1 means that something already follows the opening bracket, so the comma
        // goes between records and not before the first.
        list_json += (list_json.size() > 1 ? "," : "") + text;
        // The expected updates are collected in the same loop as both encodings, which keeps the
        // three in the same order.
        updates.emplace_back(p.client_id, p.focus);
        // 82 opens an array of two elements and 50 a byte string of 16 bytes. The id's bytes
        // follow, and the focus is then appended to the same buffer as the second element.
        updates_cbor.push_back(0x82);
        updates_cbor.push_back(0x50);
        updates_cbor.insert(updates_cbor.end(), p.client_id.bytes.begin(), p.client_id.bytes.end());
        p.focus.serialize_cbor(updates_cbor);
        updates_json += std::string(updates_json.size() > 1 ? "," : "") + "[\"" + platform::uuid_text(p.client_id.bytes) +
                        "\"," + presence_read_json_of(p.focus) + "]";
    }
    list_json += "]";
    updates_json += "]";
    const std::vector<PeerInfo> all(std::begin(peers), std::end(peers));
    // The same list from both sources; one loop then checks them against the original records.
    BufValue lists[] = {cbor_value(list_cbor), presence_read_json_value(list_json)};
    for (BufValue& v : lists) {
        // The reader is given the buffered value by move, so each value is read once and not used
        // again.
        auto r = PeerInfo::deserialize_list(std::move(v));
        ASSERT_TRUE(r) << r.error().message;
        // Comparing whole vectors also checks the number and the order of the records.
        EXPECT_TRUE(*r == all);
    }
    BufValue update_lists[] = {cbor_value(updates_cbor), presence_read_json_value(updates_json)};
    for (BufValue& v : update_lists) {
        auto r = deserialize_presence_updates(std::move(v));
        ASSERT_TRUE(r) << r.error().message;
        // The pairs must match in id and focus, in the order in which they were written.
        EXPECT_TRUE(*r == updates);
    }
}

}  // namespace
}  // namespace collab

// The macros above are this file's own; a unity batch compiles other sources after it.
#undef NONE_PEER
#undef PEER
#undef SHEET_FOCUS
#undef S
#undef C
