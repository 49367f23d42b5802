/*
 * Feeds JSON texts to read_rpc_request and compares the outcome exactly: the parsed fields, or the
 * error's syntax flag and full message with its path, line and column. The refusal table and the
 * nesting test pin the wording, so a reworded message or a column shifted by one fails here. The
 * two reply writers are held to their complete output text in the same way. The tests share no
 * state and can run in any order.
 */
#include "mcp/rpc/request.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/json/writer.h"

namespace {

using mcp::rpc::read_rpc_request;

// One text that must be refused. syntax separates malformed JSON (true) from JSON of the wrong
// shape (false), with one exception in the table: a fifth array element is valid JSON but counts
// as trailing characters, so it is true.
struct Refusal {
    std::string body;
    bool syntax;
    std::string message;
};

TEST(RpcRequestReader, RefusalsNameTheReasonAndThePlace) {
    // Columns count the characters read so far, including spaces skipped up to the next token. In
    // {"id":1,"id":2 the second key ends at column 12, which is reported; on the line with
    // "method" followed by a space, the key ends at 10 and the skipped space makes it 11. An error
    // inside a member or element carries its path, as in params.a[1], while missing and duplicate
    // fields carry none. A first value of null still makes a second jsonrpc a duplicate.
    const Refusal cases[] = {
        {"", true, "EOF while parsing a value at line 1 column 0"},
        {"   ", true, "EOF while parsing a value at line 1 column 3"},
        {"x", true, "expected value at line 1 column 1"},
        {"5", false, "invalid type: integer `5`, expected struct RpcRequest at line 1 column 1"},
        {R"("call")", false, "invalid type: string \"call\", expected struct RpcRequest at line 1 column 6"},
        {R"({"jsonrpc":"2.0","id":1})", false, "missing field `method` at line 1 column 24"},
        {R"({"id":1,"id":2,"method":"x"})", false, "duplicate field `id` at line 1 column 12"},
        {"{\n  \"method\": \"a\",\n  \"method\" : \"b\"}", false, "duplicate field `method` at line 3 column 11"},
        {R"({"method":"m","params":1,"params":2})", false, "duplicate field `params` at line 1 column 33"},
        {R"({"jsonrpc":null,"jsonrpc":"2.0","method":"m"})", false, "duplicate field `jsonrpc` at line 1 column 25"},
        {R"({"method":5})", false, "method: invalid type: integer `5`, expected a string at line 1 column 11"},
        {R"({"method":null})", false, "method: invalid type: null, expected a string at line 1 column 14"},
        {R"({"method":[1]})", false, "method: invalid type: sequence, expected a string at line 1 column 10"},
        {R"({"jsonrpc":2,"method":"m"})", false, "jsonrpc: invalid type: integer `2`, expected a string at line 1 column 12"},
        {R"(["2.0",3])", false, "invalid length 2, expected struct RpcRequest with 4 elements at line 1 column 9"},
        {R"([])", false, "invalid length 0, expected struct RpcRequest with 4 elements at line 1 column 2"},
        {R"([{"jsonrpc":"2.0","id":1,"method":"tools/list"}])", false,
         "[0]: invalid type: map, expected a string at line 1 column 1"},
        {R"(["2.0",1,"m",null,5])", true, "trailing characters at line 1 column 19"},
        {R"({"method":"x"} x)", true, "trailing characters at line 1 column 16"},
        {R"({"method":"x",})", true, "trailing comma at line 1 column 15"},
        {R"({"method":"m","params":{"a":[1,tru]}})", true, "params.a[1]: expected ident at line 1 column 35"},
        {R"({"method":"m","params":{"a":[1,}})", true, "params.a[1]: expected value at line 1 column 32"},
        {R"({"method":"m","extra":[1,}]})", true, "extra: expected value at line 1 column 26"},
        {R"({"method":"m\q"})", true, "method: invalid escape at line 1 column 14"},
    };
    for (const Refusal& c : cases) {
        auto r = read_rpc_request(c.body);
        // The assertion must come before error() is read. It ends the whole test at the first body
        // that is accepted, and the body is printed because every row fails on the same source
        // lines.
        ASSERT_FALSE(r.ok()) << c.body;
        EXPECT_EQ(r.error().syntax, c.syntax) << c.body;
        EXPECT_EQ(r.error().message, c.message) << c.body;
    }
}

TEST(RpcRequestReader, ObjectAndPositionalForms) {
    // Members may come in any order, an unknown one is skipped whatever its depth, and a missing
    // jsonrpc is accepted and left empty.
    auto r = read_rpc_request(R"({"id":7,"method":"initialize","other":{"deep":[1,2]},"params":{"a":1}})");
    ASSERT_TRUE(r.ok()) << r.error().message;
    EXPECT_FALSE(r->jsonrpc.has_value());
    ASSERT_TRUE(r->id.has_value());
    EXPECT_EQ(*r->id, json::Value(7));
    EXPECT_EQ(r->method, "initialize");
    EXPECT_EQ(json::to_string(r->params), R"({"a":1})");

    // The positional order is jsonrpc, id, method, params. Only params may be left off here: three
    // elements give null params, while the two-element array in the refusal table fails.
    // Whitespace around the array is allowed.
    auto p = read_rpc_request(R"( ["2.0", 3, "tools/list"] )");
    ASSERT_TRUE(p.ok()) << p.error().message;
    EXPECT_EQ(p->jsonrpc, "2.0");
    EXPECT_EQ(*p->id, json::Value(3));
    EXPECT_EQ(p->method, "tools/list");
    EXPECT_TRUE(p->params.is_null());

    // A null in the first two places is accepted and leaves the id empty, whereas a null method is
    // refused.
    auto q = read_rpc_request(R"([null, null, "m", [1]])");
    ASSERT_TRUE(q.ok()) << q.error().message;
    EXPECT_FALSE(q->id.has_value());
    EXPECT_EQ(json::to_string(q->params), "[1]");
}

TEST(RpcRequestReader, NullIdCountsAsAbsentAndOtherIdsStayAsSent) {
    auto n = read_rpc_request(R"({"id":null,"method":"m"})");
    ASSERT_TRUE(n.ok());
    EXPECT_FALSE(n->id.has_value());
    // Each id is raw JSON spliced into the request, so the string carries its own quotes. The ids
    // are written without spaces because the result is compared with the serializer's compact
    // output.
    for (std::string id : {R"("abc")", "1.5", R"({"k":[true]})", "-3", "false"}) {
        auto r = read_rpc_request(R"({"method":"m","id":)" + id + "}");
        ASSERT_TRUE(r.ok()) << id;
        EXPECT_EQ(json::to_string(*r->id), id);
    }
}

TEST(RpcRequestReader, NestingStopsAfter128Levels) {
    const std::string head = R"({"method":"x","params":)";
    // Builds params as that many arrays inside one another, the innermost one empty.
    auto nest = [&](int arrays) { return head + std::string(arrays, '[') + std::string(arrays, ']') + "}"; };
    EXPECT_TRUE(read_rpc_request(nest(127)).ok());  // 128 levels with the request object
    auto deep = read_rpc_request(nest(128));
    ASSERT_FALSE(deep.ok());
    EXPECT_TRUE(deep.error().syntax);
    std::string path = "params";
    // 127 arrays are entered, each at its first element, and the 128th is refused, hence 127 steps
    // in the path. The text before the arrays is 23 characters long, so the refused bracket stands
    // at column 23 + 128 = 151.
    for (int i = 0; i < 127; ++i) path += "[0]";
    EXPECT_EQ(deep.error().message, path + ": recursion limit exceeded at line 1 column 151");
    // Skipped members are not limited.
    EXPECT_TRUE(read_rpc_request(R"({"method":"x","skip":)" + std::string(300, '[') + std::string(300, ']') + "}").ok());
}

TEST(RpcReply, EnvelopeMembersInOrder) {
    std::string out;
    // The id mixes a tab and a quote, which must come out escaped, with a two-byte UTF-8
    // character, which must pass through unchanged.
    mcp::rpc::write_rpc_result(out, json::Value("a\tb\"\xc3\xa9"), json::Object{{"x", 1.5}});
    EXPECT_EQ(out, "{\"jsonrpc\":\"2.0\",\"id\":\"a\\tb\\\"\xc3\xa9\",\"result\":{\"x\":1.5}}");
    out.clear();
    // An absent id is written as null rather than left out.
    mcp::rpc::write_rpc_error(out, std::nullopt, {-32601, "Method not found: ping"});
    EXPECT_EQ(out, R"({"jsonrpc":"2.0","id":null,"error":{"code":-32601,"message":"Method not found: ping"}})");
}

}  // namespace
