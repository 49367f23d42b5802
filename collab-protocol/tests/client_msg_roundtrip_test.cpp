// Client messages written by the project's CBOR writers read back as
// themselves, and so do the same messages re-encoded the other ways a
// client may write them: keys shuffled, positional arrays, integer keys,
// indefinite lengths.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <random>

#include <nlohmann/json.hpp>

#include "collab-protocol/client_msg_decode.h"
#include "collab-protocol/op_writers.h"
#include "collab-protocol/client_msg_cbor.h"
#include "collab-protocol/tests/value_gen.h"

namespace collab {
namespace {

using Bytes = std::vector<uint8_t>;
using Dom = nlohmann::ordered_json;
using client_msg::serialize_cbor;

// The forms a message can be re-encoded in. tagged() looks at positional first, so shuffle and
// int_keys have no effect beside it, while indefinite combines with either layout. Shuffling and
// integer keys reach only the message and the operations of a CellEdit; maps nested deeper keep
// their string keys and order.
struct Style {
    bool shuffle = false;
    bool int_keys = false;
    bool positional = false;
    bool indefinite = false;
};

// Walks a parsed message and writes it again in the chosen style. The DOM is an ordered_json
// because field positions carry meaning here: a json type that sorts its keys would renumber the
// integer keys and misplace the positional values.
class ReEncoder {
public:
    ReEncoder(Style style, uint32_t seed) : style_(style), rng_(seed) {}

    // Starts from an empty buffer on every call, but the generator runs on, so a second call on
    // the same encoder may shuffle differently.
    Bytes message(const Dom& msg) {
        out_.clear();
        tagged(msg, "kind", true);
        return out_;
    }

private:
    void head(uint8_t major, uint64_t n) { cbor_write_head(out_, major, n); }
    // In indefinite style the count is dropped and the low five bits are 31, so a map opens with
    // 0xBF and an array with 0x9F. Such an item ends only at the 0xFF that close() writes, so each
    // open() needs its close().
    void open(uint8_t major, size_t n) {
        if (style_.indefinite) out_.push_back(static_cast<uint8_t>(major << 5 | 31));
        else head(major, n);
    }
    void close() {
        if (style_.indefinite) out_.push_back(0xFF);
    }
    // Writes text (major 3) or bytes (major 2). Each chunk of an indefinite text must be valid
    // UTF-8 by itself, hence the move past continuation bytes 0x80 to 0xBF. For bytes the same
    // move only shifts the split.
    void string(uint8_t major, std::string_view s, bool definite = false) {
        // Indefinite: two chunks, split on a character boundary.
        size_t cut = s.size() / 2;
        while (cut > 0 && cut < s.size() && (static_cast<uint8_t>(s[cut]) & 0xC0) == 0x80) ++cut;
        // Strings that leave no two non-empty chunks stay definite. A single three-byte character
        // starts with cut 1, moves to 3, which is its size, and is written whole; a one-byte
        // string has cut 0.
        if (definite || !style_.indefinite || cut == 0 || cut >= s.size()) {
            head(major, s.size());
            out_.insert(out_.end(), s.begin(), s.end());
            return;
        }
        out_.push_back(static_cast<uint8_t>(major << 5 | 31));
        for (auto part : {s.substr(0, cut), s.substr(cut)}) {
            head(major, part.size());
            out_.insert(out_.end(), part.begin(), part.end());
        }
        out_.push_back(0xFF);
    }
    void value(const Dom& v) {
        switch (v.type()) {
            case Dom::value_t::object:
                open(5, v.size());
                for (const auto& [k, x] : v.items()) {
                    string(3, k);
                    value(x);
                }
                close();
                break;
            case Dom::value_t::array:
                open(4, v.size());
                for (const auto& x : v) value(x);
                close();
                break;
            case Dom::value_t::string: string(3, v.get_ref<const std::string&>()); break;
            case Dom::value_t::binary: {
                const auto& bin = v.get_binary();
                string(2, std::string_view(reinterpret_cast<const char*>(bin.data()), bin.size()));
                break;
            }
            case Dom::value_t::boolean: out_.push_back(v.get<bool>() ? 0xF5 : 0xF4); break;
            case Dom::value_t::null: out_.push_back(0xF6); break;
            case Dom::value_t::number_unsigned: head(0, v.get<uint64_t>()); break;
            // CBOR stores a negative i as -1 - i under major type 1, so -500 is written as 499.
            // The subtraction cannot overflow: the smallest int64 gives the largest one.
            case Dom::value_t::number_integer: {
                const int64_t i = v.get<int64_t>();
                if (i >= 0) head(0, static_cast<uint64_t>(i));
                else head(1, static_cast<uint64_t>(-1 - i));
                break;
            }
            // Floats go out as 64-bit doubles, most significant byte first, whatever width the
            // writer chose, so the decoder also has to accept the wide form.
            case Dom::value_t::number_float: {
                const double d = v.get<double>();
                uint64_t bits;
                std::memcpy(&bits, &d, sizeof bits);
                out_.push_back(0xFB);
                for (int i = 7; i >= 0; --i) out_.push_back(static_cast<uint8_t>(bits >> (8 * i)));
                break;
            }
            // Records a failure without stopping; nothing is written for the value, so the frame
            // is short of an item from here on.
            default: ADD_FAILURE() << "unexpected value " << v.dump();
        }
    }
    // A record tagged by `tag` (the writers put it first): the message, or
    // one operation of a CellEdit.
    void tagged(const Dom& rec, const char* tag, bool is_message) {
        std::vector<std::pair<std::string, const Dom*>> fields;
        const Dom* tag_value = nullptr;
        for (const auto& [k, x] : rec.items()) {
            if (k == tag) tag_value = &x;
            else fields.emplace_back(k, &x);
        }
        const bool cell_edit = is_message && tag_value && *tag_value == "CellEdit";
        auto field_value = [&](const std::string& key, const Dom& x) {
            // The operations are tagged records themselves, so they go back through tagged() and
            // get the same style with "op" as their tag. Other fields are written as plain values.
            if (cell_edit && key == "ops") {
                open(4, x.size());
                for (const auto& op : x) tagged(op, "op", false);
                close();
            } else {
                value(x);
            }
        };
        // The kind value is never indefinite: the server refuses that.
        auto write_tag = [&] {
            if (is_message) string(3, tag_value->get_ref<const std::string&>(), true);
            else value(*tag_value);
        };
        // The array holds the tag value first and then the fields in written order, without keys,
        // so its length is one more than the field count.
        if (style_.positional) {
            open(4, fields.size() + 1);
            write_tag();
            for (const auto& [k, x] : fields) field_value(k, *x);
            close();
            return;
        }
        // Slot 0 stands for the tag and slot i for fields[i - 1]. An order of 2, 0, 1 writes the
        // second field, then the tag, then the first field.
        std::vector<size_t> order(fields.size() + 1);
        for (size_t i = 0; i < order.size(); ++i) order[i] = i;  // 0 is the tag
        if (style_.shuffle) std::shuffle(order.begin(), order.end(), rng_);
        open(5, order.size());
        for (size_t i : order) {
            if (i == 0) {
                string(3, tag);
                write_tag();
                continue;
            }
            const auto& [k, x] = fields[i - 1];
            // The integer key is the field's place in written order, not counting the tag, and it
            // stays with the field when the order is shuffled. The tag itself keeps its string
            // key.
            if (style_.int_keys) head(0, i - 1);
            else string(3, k);
            field_value(k, *x);
        }
        close();
    }

    Style style_;
    std::mt19937 rng_;
    Bytes out_;
};

// The reader works on a view of the frame, so the frame has to live until decoding is done.
DecodeResult<ClientMsg> client_msg_roundtrip_decode(const Bytes& frame) {
    cbor::Decoder reader(std::span<const uint8_t>(frame.data(), frame.size()));
    return decode_client_msg(reader);
}

TEST(ClientFrameRoundTrip, WrittenMessagesDecodeToThemselvesInEveryForm) {
    testing::ValueGen gen(130);
    const std::pair<const char*, Style> styles[] = {
        {"shuffled", {.shuffle = true}},
        {"positional", {.positional = true}},
        {"integer keys", {.shuffle = true, .int_keys = true}},
        {"indefinite", {.shuffle = true, .indefinite = true}},
        {"positional indefinite", {.positional = true, .indefinite = true}},
    };
    // One counter for each message kind, indexed by the variant's index, so the array must be at
    // least as long as the variant has alternatives.
    std::array<int, 11> seen{};
    size_t ops = 0;
    for (int i = 0; i < 10000; ++i) {
        const ClientMsg m = gen.client_msg();
        ++seen[m.index()];
        if (const auto* edit = std::get_if<client_msg::CellEdit>(&m)) ops += edit->ops.size();
        const Bytes written = serialize_cbor(m);
        auto back = client_msg_roundtrip_decode(written);
        // The writer's own form is checked first and a failure ends the test, so the re-encoded
        // forms are built only from bytes already known to decode to m.
        ASSERT_TRUE(back) << i << " " << wire_name(kind_of(m)) << ": " << back.error().message;
        ASSERT_TRUE(*back == m) << i << " " << wire_name(kind_of(m));
        const Dom dom = Dom::from_cbor(written);
        for (const auto& [what, style] : styles) {
            // Seeding with the loop index ties each shuffle to the number printed on failure, so
            // one failing message can be encoded again in the same order.
            ReEncoder encoder(style, static_cast<uint32_t>(i));
            // The encoded frame is a temporary that is gone after this statement, so the decoded
            // message compared below must not point into it.
            auto again = client_msg_roundtrip_decode(encoder.message(dom));
            ASSERT_TRUE(again) << i << " " << what << " " << wire_name(kind_of(m)) << ": " << again.error().message;
            ASSERT_TRUE(*again == m) << i << " " << what << " " << wire_name(kind_of(m));
        }
    }
    // Guards against a generator that hardly produces some kind: an even draw of 10000 messages
    // over 11 kinds gives about 909 each. The operation count does the same for CellEdit, whose
    // lists could otherwise be mostly empty.
    for (int n : seen) EXPECT_GT(n, 700);
    EXPECT_GT(ops, 5000u);
}

}  // namespace
}  // namespace collab
