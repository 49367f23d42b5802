// The rows of a result answer read from its text: whatever the body, its
// rows must be the texts and nulls the parsed JSON document holds, and a
// body whose document does not read as rows must be refused, whether the
// rows are kept or handed to a visitor. The bodies are odd on purpose:
// escapes, whitespace, bytes of every value, cuts and one-byte changes.
#include "platform/json/reader.h"
#include "platform/json/value.h"
#include "snowflake-rest/statement.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace snowflake_rest {
namespace {

// The rows of `body` as its parsed document holds them, or none when it is
// no answer of rows: an object whose `data`, where there is one, is an
// array of arrays of texts and nulls. The bodies here hold no other known
// key than a `statementStatusUrl`, a text or null, and none twice.
std::optional<std::vector<Row>> document_rows(std::string_view body) {
    auto doc = json::parse(body);
    if (!doc || !doc->is_object()) return std::nullopt;
    if (const json::Value* url = doc->find("statementStatusUrl"); url && !url->is_string() && !url->is_null())
        return std::nullopt;
    std::vector<Row> rows;
    const json::Value* data = doc->find("data");
    if (!data) return rows;
    if (!data->is_array()) return std::nullopt;
    for (const auto& r : data->as_array()) {
        if (!r.is_array()) return std::nullopt;
        Row row;
        for (const auto& c : r.as_array()) {
            if (c.is_null()) row.emplace_back();
            else if (c.is_string()) row.emplace_back(c.as_string());
            else return std::nullopt;
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

struct CopiedRows final : RowVisitor {
    std::vector<Row> rows;
    void row(std::span<const std::optional<std::string_view>> cells) override {
        Row copy;
        for (const auto& c : cells) copy.push_back(c ? Cell(std::in_place, *c) : Cell());
        rows.push_back(std::move(copy));
    }
};

std::string shown(std::string_view body) {
    std::string out;
    for (char c : body) {
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0x20 && b < 0x7F) {
            out += c;
        } else {
            static constexpr char kHex[] = "0123456789abcdef";
            out += "\\x";
            out += kHex[b >> 4];
            out += kHex[b & 15];
        }
    }
    return out;
}

std::string shown(const std::vector<Row>& rows) {
    std::string out = "[";
    for (const auto& row : rows) {
        out += "[";
        for (const auto& c : row) out += (c ? "\"" + shown(*c) + "\"" : std::string("null")) + ",";
        out += "]";
    }
    return out + "]";
}

// Both decodes of `body` against its document: the same rows, or the same
// refusal with the decoder's one message.
::testing::AssertionResult decodes_as_document(std::string_view body) {
    const auto want = document_rows(body);
    const auto kept = snowflake_decode_result(body);
    CopiedRows visitor;
    const auto visited = snowflake_decode_result(body, visitor);
    auto failure = [&](std::string what) { return ::testing::AssertionFailure() << what << " for " << shown(body); };
    if (bool(kept) != want.has_value()) return failure(kept ? "decoded, not refused" : "refused, not decoded");
    if (bool(visited) != want.has_value())
        return failure(visited ? "decoded with a visitor, not refused" : "refused with a visitor, not decoded");
    if (!want) {
        for (const auto* r : {&kept, &visited})
            if (r->error().display() != "decode: error decoding response body")
                return failure("refused as \"" + r->error().display() + "\"");
        return ::testing::AssertionSuccess();
    }
    if (kept->rows != *want) return failure("kept rows " + shown(kept->rows) + " against " + shown(*want));
    if (visitor.rows != *want) return failure("visited rows " + shown(visitor.rows) + " against " + shown(*want));
    if (kept->total_rows != want->size() || visited->total_rows != want->size()) return failure("another row count");
    return ::testing::AssertionSuccess();
}

// What the document reads is spelled out for a few bodies, so that the
// decoder and the document cannot be wrong alike.
TEST(SnowflakeRows, EscapesBlanksAndNullsReadAsSpelledOut) {
    struct Case {
        std::string body;
        std::vector<Row> rows;
    } cases[] = {
        {R"({"data":[["a\"b","\\","\/","\b\f\n\r\t"]]})", {{"a\"b", "\\", "/", "\b\f\n\r\t"}}},
        {R"({"data":[["caf\u00e9","\ud83d\ude00","\uD83D\uDE00 end","\u0000"]]})",
         {{"caf\xC3\xA9", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80 end", std::string(1, '\0')}}},
        {"{\"data\":[[\"caf\xC3\xA9\",\"\xF0\x9F\x98\x80\",\"\x7F\"]]}",
         {{"caf\xC3\xA9", "\xF0\x9F\x98\x80", "\x7F"}}},
        {"{ \"data\" :\r\n[ [ \"1\" ,\tnull ] ,\n\t[\r\"2\"] , [ ] ]\n}\n", {{"1", std::nullopt}, {"2"}, {}}},
        {R"({"data":[[null,"",null],[""],[null]]})", {{std::nullopt, "", std::nullopt}, {""}, {std::nullopt}}},
        {R"({"data":[["9223372036854775807","-9223372036854775808","9223372036854775808","-0"]]})",
         {{"9223372036854775807", "-9223372036854775808", "9223372036854775808", "-0"}}},
        // An escape after eight plain bytes, and a row of plain cells after one with escapes.
        {R"({"data":[["12345678\n90","x\u0041"],["plain","cells"]]})", {{"12345678\n90", "xA"}, {"plain", "cells"}}},
        {R"({"d\u0061ta":[["k"]]})", {{"k"}}},
        {R"({"data":[]})", {}},
        {R"({})", {}},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(decodes_as_document(c.body));
        auto kept = snowflake_decode_result(c.body);
        ASSERT_TRUE(kept) << shown(c.body);
        EXPECT_EQ(kept->rows, c.rows) << shown(c.body);
    }
}

TEST(SnowflakeRows, OddBodiesDecodeOrFailAsTheirDocumentReads) {
    const std::string bodies[] = {
        // Escapes the reader refuses.
        R"({"data":[["\ud83d"]]})", R"({"data":[["\ude00"]]})", R"({"data":[["\ud83d\u0041"]]})",
        R"({"data":[["\ud83dx"]]})", R"({"data":[["\ud83d\"]]})", R"({"data":[["\u00"]]})",
        R"({"data":[["\u00zz"]]})", R"({"data":[["\x41"]]})", R"({"data":[["\a"]]})", R"({"data":[["\"]]})",
        R"({"data":[["abc\"]]})",
        // Raw bytes: control bytes and ill-formed UTF-8.
        "{\"data\":[[\"a\x01" "b\"]]}", "{\"data\":[[\"a\nb\"]]}", "{\"data\":[[\"a\tb\"]]}",
        std::string("{\"data\":[[\"a\0b\"]]}", 16), "{\"data\":[[\"\xC3\"]]}", "{\"data\":[[\"\xC0\x80\"]]}",
        "{\"data\":[[\"\xED\xA0\x80\"]]}", "{\"data\":[[\"\xF4\x90\x80\x80\"]]}", "{\"data\":[[\"\xFF\"]]}",
        "{\"data\":[[\"12345678\xC3\xA9\",\"\xC3\xA9\xC3\"]]}",
        // Blanks that JSON does not count as blanks.
        "{\"data\":[[\"1\",\f\"2\"]]}", "{\"data\":[[\"1\"\v]]}", "{\"data\":[\xC2\xA0[\"1\"]]}",
        "\xEF\xBB\xBF{\"data\":[]}",
        // Cells of other types, and nulls misspelt.
        R"({"data":[[1]]})", R"({"data":[["1",-1]]})", R"({"data":[["1",true]]})", R"({"data":[[false]]})",
        R"({"data":[[["a"]]]})", R"({"data":[["a",{"b":"c"}]]})", R"({"data":[[nul]]})", R"({"data":[[nulll]]})",
        R"({"data":[[null1]]})", R"({"data":[[NULL]]})", R"({"data":[[Null]]})", R"({"data":[["a",n]]})",
        R"({"data":[[nullnull]]})", R"({"data":[[null"a"]]})",
        // Rows and arrays laid out wrongly.
        R"({"data":[["a"],]})", R"({"data":[["a",]]})", R"({"data":[,["a"]]})", R"({"data":[[,"a"]]})",
        R"({"data":[["a"]["b"]]})", R"({"data":[["a" "b"]]})", R"({"data":[["a"],["b"]})",
        R"({"data":[["a"],["b"]]]})", R"({"data":[["a"],null]})", R"({"data":["a"]})", R"({"data":[null]})",
        R"({"data":null})", R"({"data":{}})", R"({"data":"[]"})", R"({"data":[["a"]]})" " x",
        R"({"data":[["a"]]},)", R"({"data":[["a"]],})", R"({"data":[["a"]]:})", R"({"data" [["a"]]})",
        R"([["a"]])", R"("data")", "", " ", R"({"data":[[]]})", R"({"data":[[],[]]})",
        R"({"data":[["a"],[null],["b","c"]],"other":[1,{"x":null}]})",
        // Every cell form at once, with blanks everywhere.
        " { \"data\" : [ [ \"a\" , null , \"\\u0041\" , \"\" ] , [ ] , [ null ] ] } ",
    };
    for (const auto& body : bodies) EXPECT_TRUE(decodes_as_document(body));
}

// A body with rows of every layout: plain cells of each length up to past
// two words of eight bytes, escaped ones, nulls, empty rows, blanks.
std::string rich_body() {
    std::string data;
    for (int n = 0; n <= 20; ++n) {
        std::string cell;
        for (int i = 0; i < n; ++i) cell += char('a' + i % 26);
        data += (data.empty() ? "[\"" : ",\"") + cell + "\"";
    }
    data += "]";
    return "{\"data\":[" + data +
           R"(,["x\"y",null,"\u00e9\ud83d\ude00",""],[],[ null , "p" ],["12345678\t","\/12345678"]],)"
           "\"statementStatusUrl\":\"/s\"}";
}

TEST(SnowflakeRows, EveryCutOfABodyIsRefused) {
    const std::string body = rich_body();
    ASSERT_TRUE(decodes_as_document(body));
    ASSERT_TRUE(document_rows(body)->size() == 5);
    for (size_t n = 0; n < body.size(); ++n) {
        const std::string_view cut = std::string_view(body).substr(0, n);
        ASSERT_FALSE(document_rows(cut)) << n;
        EXPECT_TRUE(decodes_as_document(cut)) << n;
    }
}

TEST(SnowflakeRows, EveryByteAnywhereInACellReadsAsTheDocumentReadsIt) {
    const std::string plain = "abcdefghijklmnopqrstu";
    for (int b = 0; b < 256; ++b) {
        for (size_t at = 0; at < plain.size(); ++at) {
            std::string cell = plain;
            cell[at] = char(b);
            const std::string body = "{\"data\":[[\"" + cell + "\",\"" + cell.substr(at) + "\"],[\"" +
                                     cell.substr(0, at + 1) + "\",null]]}";
            EXPECT_TRUE(decodes_as_document(body)) << "byte " << b << " at " << at;
        }
    }
}

TEST(SnowflakeRows, EveryOneByteChangeOfABodyDecodesAsItsDocumentReads) {
    const std::string body = rich_body();
    const char replacements[] = {'"', '\\', '[', ']', ',', ' ', '\t', '\n', '\r', '\f', '\v', 'n', 'u', 'l',
                                 '0', '-', '{', '}', ':', 'x', '\x01', '\x1f', '\x7f', '\x80', '\xc3', '\xff', '\0'};
    for (size_t at = 0; at < body.size(); ++at) {
        std::string dropped = body;
        dropped.erase(at, 1);
        EXPECT_TRUE(decodes_as_document(dropped)) << "without byte " << at;
        for (char r : replacements) {
            std::string changed = body;
            changed[at] = r;
            EXPECT_TRUE(decodes_as_document(changed)) << "byte " << at << " changed";
            std::string inserted = body;
            inserted.insert(at, 1, r);
            EXPECT_TRUE(decodes_as_document(inserted)) << "byte inserted at " << at;
        }
    }
}

}  // namespace
}  // namespace snowflake_rest
