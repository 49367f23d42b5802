// The version-history records read from CBOR fixtures (made with
// nlohmann::json::to_cbor and by hand) and from JSON text: one table of
// inputs, each read in both encodings where both can say it.
#include "collab-protocol/version_records.h"

#include <gtest/gtest.h>

#include <functional>

#include <deque>

#include <nlohmann/json.hpp>

#include "collab-protocol/buffered.h"
#include "collab-protocol/value_readers.h"

namespace collab {
namespace {

using Bytes = std::vector<uint8_t>;
using NJson = nlohmann::json;

// Buffered values as the CBOR decoder and the JSON reader give them.
BufValue version_records_cbor_content(const Bytes& bytes) {
    cbor::Decoder d(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    auto v = d.buffer_cbor_item();
    // EXPECT is used because ASSERT cannot appear in a function that returns a value. Bytes that
    // do not decode therefore mark the test as failed and go on as a default BufValue.
    EXPECT_TRUE(v) << v.error().message;
    return v ? from_cbor(*v) : BufValue();
}
BufValue version_records_cbor_content(const NJson& j) { return version_records_cbor_content(NJson::to_cbor(j)); }
// A deque leaves its existing elements in place when one is added at the end, so values made
// earlier in a test stay valid after later calls.
BufValue version_records_json_content(const std::string& text) {
    // The value refers into its text, so the texts are kept for the test.
    static std::deque<std::string> texts;
    ::json::TextReader reader(texts.emplace_back(text));
    auto v = buffer_json_value(reader);
    EXPECT_TRUE(v) << text;
    return v ? std::move(*v) : BufValue();
}

// Folds success and failure into one string, so a table row can state either outcome in a single
// `expect` column.
template <class T>
std::string version_records_outcome(const platform::Result<T>& r) {
    return r ? "ok" : r.error().message;
}

// The readers consume their argument, so a value cannot be read twice; tests that read the same
// content again build a new BufValue.
auto read_version_entries(BufValue v) { return VersionEntry::deserialize(std::move(v)); }
auto read_version_diff(BufValue v) { return VersionDiffDto::deserialize(std::move(v)); }
auto read_cell_range(BufValue v) { return CellRange::deserialize(std::move(v)); }

// The examples of a diff, read inside a diff whose other fields are kDiff's.
Bytes diff_around(const Bytes& changes);
// The outer fields are known to be good, so an error returned here comes from `changes`. The whole
// diff is read because the records offer no reader for a list of changes alone.
platform::Result<std::vector<CellChangeDto>> read_cell_changes(const Bytes& changes) {
    auto d = read_version_diff(version_records_cbor_content(diff_around(changes)));
    if (!d) return d.error();
    return d->cell_changes;
}

const NJson kEntry = {{"id", 2}, {"parent", 1}, {"created_at", "2026-01-02T03:04:05+00:00"}, {"author", "ann"},
                     {"message", "1 cell"}};
// Works on a copy, so kEntry stays the complete entry that each variation starts from.
NJson entry_with(std::function<void(NJson&)> change) {
    NJson e = kEntry;
    change(e);
    return e;
}

TEST(VersionRecords, VersionEntriesInBothEncodings) {
    struct Case {
        const char* name;
        NJson list;
        std::string expect;  // "ok" or a part of the error
    };
    // Rows 1, 2 and 7 are read again by index after the loop, so a row inserted before them
    // changes what those checks look at. The row lacking both `id` and `message` expects `id`, the
    // first missing field in declaration order.
    const Case cases[] = {
        {"full", NJson::array({kEntry}), "ok"},
        {"no parent, no author", NJson::array({entry_with([](NJson& e) { e.erase("parent"); e.erase("author"); })}), "ok"},
        {"null parent and author", NJson::array({entry_with([](NJson& e) { e["parent"] = nullptr; e["author"] = nullptr; })}), "ok"},
        {"no created_at", NJson::array({entry_with([](NJson& e) { e.erase("created_at"); })}), "missing field `created_at`"},
        {"no id nor message", NJson::array({entry_with([](NJson& e) { e.erase("id"); e.erase("message"); })}), "missing field `id`"},
        {"id 1.0", NJson::array({entry_with([](NJson& e) { e["id"] = 1.0; })}), "invalid type: floating point `1"},
        {"id -1", NJson::array({entry_with([](NJson& e) { e["id"] = -1; })}), "invalid value: integer `-1`, expected u64"},
        {"created_at no date", NJson::array({entry_with([](NJson& e) { e["created_at"] = "yesterday"; })}), "ok"},
        {"extra nested key", NJson::array({entry_with([](NJson& e) { e["extra"] = {{"a", {1, 2, {{"b", nullptr}}}}}; })}), "ok"},
        {"array form", NJson::array({NJson::array({2, 1, "t", nullptr, "m"})}), "ok"},
        {"not a list", kEntry, "expected a sequence"},
    };
    for (const Case& c : cases) {
        // Each factory builds its own value when called, first from CBOR and then from the dumped
        // JSON text. A failure prints the row's name but not the encoding.
        for (const std::function<BufValue()>& make :
             {std::function<BufValue()>([&] { return version_records_cbor_content(c.list); }),
              std::function<BufValue()>([&] { return version_records_json_content(c.list.dump()); })}) {
            const std::string got = version_records_outcome(read_version_entries(make()));
            // Failures are matched by a part of the message, so a row pins down only the text it
            // names: "floating point `1" leaves open how the rest of the number is printed.
            if (c.expect == "ok") EXPECT_EQ(got, "ok") << c.name;
            else EXPECT_NE(got.find(c.expect), std::string::npos) << c.name << ": " << got;
        }
    }
    // An absent key and an explicit null have to give the same record, with both optional members
    // empty.
    auto absent = read_version_entries(version_records_cbor_content(cases[1].list));
    auto null = read_version_entries(version_records_cbor_content(cases[2].list));
    ASSERT_TRUE(absent && null);
    EXPECT_EQ(*absent, *null);
    EXPECT_EQ((*absent)[0].parent, std::nullopt);
    EXPECT_EQ((*absent)[0].author, std::nullopt);
    // The text of `created_at` is kept as it came; no date is parsed from it.
    auto odd = read_version_entries(version_records_json_content(cases[7].list.dump()));
    ASSERT_TRUE(odd);
    EXPECT_EQ((*odd)[0].created_at, "yesterday");
}

// The numbers are repeated by position in `nine` and in `diff_with_keys` below, and those records
// are compared with this one, so a change here has to be made there too.
const NJson kDiff = {{"cells", 2},          {"formulas", 1},
                    {"styles", 3},         {"plots", 1},
                    {"sheets_added", 2},   {"sheets_removed", 1},
                    {"data_sheets_changed", 1}, {"summary", "2 cells"},
                    {"cell_changes", NJson::array({{{"sheet", "S"}, {"a1", "B3"}, {"before", "1"}, {"after", "2"}}})}};

TEST(VersionRecords, DiffsInBothEncodings) {
    struct Case {
        const char* name;
        NJson diff;
        std::string expect;
    };
    // The values stand in the member order of VersionDiffDto. The map form does not:
    // nlohmann::json sorts object keys, so kDiff is written with `cell_changes` first, and reading
    // it also shows that key order does not matter.
    NJson nine = NJson::array({2, 1, 3, 1, 2, 1, 1, "2 cells", kDiff["cell_changes"]});
    NJson eight = nine;
    eight.erase(eight.end() - 1);
    NJson ten = nine;
    ten.push_back(0);
    NJson big = kDiff;
    // 4294967295 is 2^32 - 1, the largest value `cells` can hold; the next row's 4294967296 is one
    // past it and has to be refused, not wrapped to 0.
    big["cells"] = 4294967295ull;
    NJson too_big = kDiff;
    too_big["cells"] = 4294967296ull;
    NJson as_map = kDiff;
    as_map["cell_changes"] = {{"a", 1}};
    NJson empty_changes = kDiff;
    empty_changes["cell_changes"] = NJson::array();
    NJson three = kDiff;
    // The outer diff is complete here, so the length error has to name the inner record,
    // CellChangeDto.
    three["cell_changes"] = NJson::array({NJson::array({"S", "A1", "x"})});
    const Case cases[] = {
        {"map", kDiff, "ok"},
        {"cells u32 max", big, "ok"},
        {"cells past u32", too_big, "invalid value: integer `4294967296`, expected u32"},
        {"nine values", nine, "ok"},
        {"eight values", eight, "invalid length 8"},
        {"ten values", ten, "invalid length 10"},
        {"cell_changes as a map", as_map, "expected a sequence"},
        {"cell_changes empty", empty_changes, "ok"},
        {"a change of three values", three, "invalid length 3, expected struct CellChangeDto with 4 elements"},
    };
    for (const Case& c : cases) {
        for (const std::function<BufValue()>& make :
             {std::function<BufValue()>([&] { return version_records_cbor_content(c.diff); }),
              std::function<BufValue()>([&] { return version_records_json_content(c.diff.dump()); })}) {
            const std::string got = version_records_outcome(read_version_diff(make()));
            if (c.expect == "ok") EXPECT_EQ(got, "ok") << c.name;
            else EXPECT_NE(got.find(c.expect), std::string::npos) << c.name << ": " << got;
        }
    }
    // An "ok" in the table says only that reading succeeded; these checks compare the values, by
    // name against by position.
    auto from_map = read_version_diff(version_records_cbor_content(kDiff));
    auto from_array = read_version_diff(version_records_cbor_content(nine));
    ASSERT_TRUE(from_map && from_array);
    EXPECT_EQ(*from_map, *from_array);
    EXPECT_EQ(from_map->cell_changes.at(0).a1, "B3");
    EXPECT_EQ(read_version_diff(version_records_cbor_content(big))->cells, 4294967295u);
}

// CBOR alone can key a map by numbers, repeat a key and carry byte strings.
TEST(VersionRecords, CborOnlyForms) {
    // Integer keys 0 to 8 in the order of the fields, then a key 9 skipped.
    auto diff_with_keys = [](bool with_nine) {
        // A CBOR map header is 0xA0 plus the number of pairs while that number is below 24: 0xA9
        // for nine pairs, 0xAA for ten.
        Bytes b = {static_cast<uint8_t>(0xA0 | (with_nine ? 10 : 9))};
        const NJson values[] = {2, 1, 3, 1, 2, 1, 1, "2 cells", kDiff["cell_changes"]};
        for (uint8_t k = 0; k < 9; ++k) {
            // CBOR writes an integer below 24 as the single byte of that value, so `k` is already
            // a complete key.
            b.push_back(k);
            Bytes v = NJson::to_cbor(values[k]);
            b.insert(b.end(), v.begin(), v.end());
        }
        // Position 9 is one past `cell_changes` at 8. Its value is nested, so skipping it has to
        // pass over the whole item.
        if (with_nine) {
            b.push_back(9);
            Bytes v = NJson::to_cbor(NJson::array({1, {{"x", 2}}}));
            b.insert(b.end(), v.begin(), v.end());
        }
        return b;
    };
    auto by_number = read_version_diff(version_records_cbor_content(diff_with_keys(false)));
    ASSERT_TRUE(by_number) << by_number.error().message;
    EXPECT_EQ(*by_number, *read_version_diff(version_records_cbor_content(kDiff)));
    auto with_nine = read_version_diff(version_records_cbor_content(diff_with_keys(true)));
    ASSERT_TRUE(with_nine) << with_nine.error().message;
    EXPECT_EQ(*with_nine, *by_number);

    // A negative or float key is no field identifier.
    Bytes negative = {0xA1, 0x20, 0x01};
    // The bytes are a map of one pair, key -1 (0x20) and value 1. The bad key is reported before
    // the four absent fields are.
    EXPECT_NE(version_records_outcome(read_cell_range(version_records_cbor_content(negative))).find("expected field identifier"), std::string::npos);

    // `cells` twice.
    Bytes twice = NJson::to_cbor(kDiff);
    // Counts the pair appended below: the header goes from 0xA9 to 0xAA. Without this the decoder
    // would end the map before the second `cells`.
    twice[0] = static_cast<uint8_t>(twice[0] + 1);
    Bytes again = NJson::to_cbor(NJson("cells"));
    twice.insert(twice.end(), again.begin(), again.end());
    // The second value, 5, differs from the first, 2; the repeat is refused and neither value
    // wins.
    twice.push_back(0x05);
    EXPECT_NE(version_records_outcome(read_version_diff(version_records_cbor_content(twice))).find("duplicate field `cells`"), std::string::npos);

}

// Leaves eight pairs, raises the header from 0xA8 to 0xA9 and appends the ninth by hand. `changes`
// goes in unaltered, so it has to be exactly one CBOR item, and it may hold forms that kDiff's
// JSON cannot.
Bytes diff_around(const Bytes& changes) {
    NJson rest = kDiff;
    rest.erase("cell_changes");
    Bytes out = NJson::to_cbor(rest);
    out[0] = static_cast<uint8_t>(out[0] + 1);
    const Bytes key = NJson::to_cbor(NJson("cell_changes"));
    out.insert(out.end(), key.begin(), key.end());
    out.insert(out.end(), changes.begin(), changes.end());
    return out;
}

TEST(VersionRecords, BytesAsTextAndCellRanges) {
    // Builds a list of one change (0x81) as a sequence of four values (0x84): the texts "S" and
    // "A1", `before` as a byte string, and the text "z". The header 0x40 | size is right for fewer
    // than 24 bytes; two bytes give 0x42.
    auto change_list = [](Bytes before) {
        Bytes b = {0x81, 0x84, 0x61, 'S', 0x62, 'A', '1'};
        b.push_back(static_cast<uint8_t>(0x40 | before.size()));
        b.insert(b.end(), before.begin(), before.end());
        b.insert(b.end(), {0x61, 'z'});
        return b;
    };
    auto valid = read_cell_changes(change_list({0xC3, 0xA9}));
    ASSERT_TRUE(valid) << valid.error().message;
    EXPECT_EQ((*valid)[0].before, "\xC3\xA9");
    // 0xC3 opens a two-byte UTF-8 sequence and 0x28 cannot continue it, so these bytes are refused
    // where C3 A9 was taken as text.
    EXPECT_EQ(version_records_outcome(read_cell_changes(change_list({0xC3, 0x28}))), "invalid value: byte array, expected a string");

    EXPECT_EQ(version_records_outcome(read_cell_range(version_records_cbor_content(NJson{{"row0", 1}, {"col0", 2}, {"row1", 3}, {"col1", 4}}))), "ok");
    EXPECT_NE(version_records_outcome(read_cell_range(version_records_cbor_content(NJson{{"row0", 1}, {"col0", 2}, {"row1", 3}}))).find("missing field `col1`"),
              std::string::npos);
    EXPECT_NE(version_records_outcome(read_cell_range(version_records_json_content(R"({"row0":1,"col0":2,"row1":3})"))).find("missing field `col1`"),
              std::string::npos);
    // A negative coordinate has to fail, not wrap into a large unsigned one.
    EXPECT_FALSE(read_cell_range(version_records_cbor_content(NJson{{"row0", -1}, {"col0", 2}, {"row1", 3}, {"col1", 4}})));
    auto from_array = read_cell_range(version_records_cbor_content(NJson::array({1, 2, 3, 4})));
    ASSERT_TRUE(from_array);
    EXPECT_EQ(*from_array, (CellRange{1, 2, 3, 4}));
}

}  // namespace
}  // namespace collab
