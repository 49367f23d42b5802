// Method dispatch of the assistant server and the checks before it.
#include "mcp/rpc/handler.h"

#include <algorithm>
#include <variant>

#include "mcp/bridge/exchange.h"
#include "mcp/dispatch/dispatcher.h"
#include "mcp/rpc/prompts.h"
#include "mcp/rpc/resources.h"
#include "mcp/tool_result.h"
#include "mcp/tools/catalog.h"
#include "mcp/tools/precheck.h"
#include "platform/json/writer.h"

namespace mcp {
namespace {

using rpc::RpcError;

// A header value counts only when every byte is visible ASCII or a tab.
bool usable_header(std::string_view v) {
    // A space (0x20) passes too, while DEL (0x7f) and bytes from 0x80 up fail. An empty value
    // passes, since all_of holds on an empty range.
    return std::all_of(v.begin(), v.end(), [](char ch) {
        const auto c = static_cast<unsigned char>(ch);
        return c == '\t' || (c >= 0x20 && c <= 0x7e);
    });
}

// A missing member and one of another type both come back as an empty string, so callers cannot
// tell the two apart: a "name" of 5 reads like no name at all.
std::string text_member(const json::Value& params, std::string_view key) {
    const json::Value* v = params.find(key);
    return v && v->is_string() ? v->as_string() : std::string();
}

// Returns a copy, so the caller may move it onward while the request's params stay untouched. A
// missing member gives a default-constructed Value.
json::Value value_member(const json::Value& params, std::string_view key) {
    const json::Value* v = params.find(key);
    return v ? *v : json::Value();
}

// A method's outcome: a result (written in place, or a value) or an error.
struct Outcome {
    // When set, the result lives elsewhere and is written from there without a copy; the pointee
    // must stay alive until the reply body has been written.
    const json::Value* borrowed = nullptr;
    json::Value owned;
    // When set, this wins over both results above; mcp_handle_request tests it first.
    std::optional<RpcError> error;
};

Outcome result(json::Value v) { return Outcome{nullptr, std::move(v), std::nullopt}; }
Outcome failure(int32_t code, std::string message) {
    return Outcome{nullptr, json::Value(), RpcError{code, std::move(message)}};
}

// Failures here stay inside a JSON-RPC result as tool error results and never become an RpcError,
// so the client sees a completed call that reports an error.
boost::asio::awaitable<Outcome> call_tool(const McpServerState& state, const json::Value& params) {
    std::string name = text_member(params, "name");
    json::Value arguments = value_member(params, "arguments");
    // Must run before the bridge call below, which moves both name and arguments away. A call that
    // fails here never reaches the bridge.
    tools::ParamCheck check = tools::check_required_params(name, arguments);
    if (!std::holds_alternative<tools::ParamsPassed>(check))
        co_return result(tool_result_to_json(tool_error_result(tools::param_check_message(check))));
    auto outcome = co_await mcp_call_tool(std::move(name), std::move(arguments), state.bridge, state.limits.tool_call);
    if (!outcome) co_return result(tool_result_to_json(tool_error_result(outcome.message())));
    co_return result(tool_result_to_json(*outcome));
}

// resources/list and resources/read of workspace resources: the
// application answers; its failures and the bridge's are -32603.
boost::asio::awaitable<Outcome> ask_application(const McpServerState& state, BridgeRequest::Kind kind,
                                                std::chrono::nanoseconds limit, std::string_view what) {
    // `what` is a view used after this suspension, so it must refer to text that outlives the
    // wait; the callers pass string literals.
    Exchange ex = co_await bridge_exchange(state.bridge, std::move(kind), limit);
    switch (ex.status) {
        case ExchangeStatus::Closed: co_return failure(rpc::kInternalError, "Bridge channel closed");
        case ExchangeStatus::TimedOut: co_return failure(rpc::kInternalError, std::string(what) + " timed out");
        case ExchangeStatus::Dropped: co_return failure(rpc::kInternalError, std::string(what) + " reply dropped");
        case ExchangeStatus::Answered: break;
    }
    // Only Answered gets past the switch, so the reply is not touched for a closed, timed-out or
    // dropped exchange.
    if (!ex.reply->ok()) co_return failure(rpc::kInternalError, ex.reply->message());
    // The first dereference reaches the reply, the second the JSON value in it, which can be moved
    // out because `ex` is local to this coroutine.
    co_return result(std::move(**ex.reply));
}

// Holds `state` and `request` by reference across suspensions; mcp_handle_request keeps the
// request in its own frame until this has finished.
boost::asio::awaitable<Outcome> run_method(const McpServerState& state, const rpc::RpcRequest& request) {
    const std::string& method = request.method;
    const json::Value& params = request.params;
    if (method == "initialize") co_return result(initialize_result(params));
    if (method == "notifications/initialized") co_return result(json::Object{});
    // Lends the cached catalog through `borrowed`, so listing the tools does not copy it for each
    // request.
    if (method == "tools/list") co_return Outcome{&tools::cached_tool_catalog(), json::Value(), std::nullopt};
    if (method == "tools/call") co_return co_await call_tool(state, params);
    if (method == "prompts/list") co_return result(list_prompts());
    if (method == "prompts/get") {
        const std::string name = text_member(params, "name");
        if (auto prompt = get_prompt(name, value_member(params, "arguments"))) co_return result(std::move(*prompt));
        co_return failure(rpc::kInvalidParams, "Unknown prompt: " + name);
    }
    if (method == "resources/list") {
        BridgeRequest::Kind list = BridgeRequest::McpResourcesList{};
        Outcome listed = co_await ask_application(state, std::move(list), state.limits.resource_list, "ResourceList");
        // The built-in resources are added only to a successful listing; on an error the outcome
        // goes back as it came.
        if (!listed.error) listed.owned = with_builtin_resources(std::move(listed.owned));
        co_return listed;
    }
    if (method == "resources/read") {
        std::string uri = text_member(params, "uri");
        // Built-in resources are answered without asking the application. This has to come first,
        // as the next step moves the uri away.
        if (auto builtin = read_builtin_resource(uri)) co_return result(std::move(*builtin));
        BridgeRequest::Kind read = BridgeRequest::McpResourceRead{std::move(uri)};
        co_return co_await ask_application(state, std::move(read), state.limits.resource_read, "ResourceRead");
    }
    co_return failure(rpc::kMethodNotFound, "Method not found: " + method);
}

}  // namespace

HttpAnswer plain_answer(unsigned status, std::string body) {
    return HttpAnswer{status, std::string(kPlainText), std::move(body)};
}

bool token_accepted(const std::optional<std::string>& token, const std::optional<std::string>& authorization) {
    // With no token configured the header is not even looked at.
    if (!token) return true;
    constexpr std::string_view kScheme = "Bearer ";
    std::string_view presented;
    // The scheme is matched with its case and its one space, so "bearer abc" leaves `presented`
    // empty. A value shorter than the scheme simply compares unequal, as compare clips its range
    // to the string's length.
    if (authorization && usable_header(*authorization) && authorization->compare(0, kScheme.size(), kScheme) == 0)
        presented = std::string_view(*authorization).substr(kScheme.size());
    if (presented.size() != token->size()) return false;
    unsigned char diff = 0;
    // Differences are gathered with OR and the loop never stops early: 'a' (0x61) against 'b'
    // (0x62) leaves 0x03 in `diff`, and no later equal byte can clear it. The length test above
    // keeps the index within the token.
    for (size_t i = 0; i < presented.size(); ++i)
        diff |= static_cast<unsigned char>(presented[i] ^ (*token)[i]);
    return diff == 0;
}

json::Value initialize_result(const json::Value& params) {
    // The first entry of kSupportedVersions is the fallback, so its order matters: a client asking
    // for "2024-11-05" gets that back, one asking for "2023-01-01" or for nothing gets
    // "2025-06-18".
    std::string version(kSupportedVersions[0]);
    if (const json::Value* asked = params.find("protocolVersion"); asked && asked->is_string()) {
        for (std::string_view v : kSupportedVersions)
            if (asked->as_string() == v) version = v;
    }
    // An empty object still announces the capability; it only names no optional features under it.
    json::Object capabilities;
    capabilities["tools"] = json::Object{};
    capabilities["resources"] = json::Object{};
    capabilities["prompts"] = json::Object{};
    json::Object info;
    info["name"] = "vantorix";
    info["version"] = "0.5.6";
    info["toolCatalogVersion"] = 101;
    json::Object out;
    out["protocolVersion"] = version;
    out["capabilities"] = std::move(capabilities);
    out["serverInfo"] = std::move(info);
    return out;
}

boost::asio::awaitable<HttpAnswer> mcp_handle_body(const McpServerState& state, const RpcHeaders& headers,
                                                   std::string_view body) {
    auto request = rpc::read_rpc_request(body);
    if (!request) {
        // Text that is not JSON gives 400, JSON that does not fit a request gives 422.
        const auto& e = request.error();
        if (e.syntax) co_return plain_answer(400, "Failed to parse the request body as JSON: " + e.message);
        co_return plain_answer(422, "Failed to deserialize the JSON body into the target type: " + e.message);
    }
    co_return co_await mcp_handle_request(state, headers, std::move(*request));
}

boost::asio::awaitable<HttpAnswer> mcp_handle_request(const McpServerState& state, const RpcHeaders& headers,
                                                      rpc::RpcRequest request) {
    if (!token_accepted(state.token, headers.authorization)) co_return plain_answer(401, "unauthorized");
    // A request without this header goes on; only a header that was sent can be refused. Unusable
    // bytes are replaced by an empty string, which matches no version, so they are refused without
    // being echoed in the message.
    if (headers.protocol_version) {
        const std::string value = usable_header(*headers.protocol_version) ? *headers.protocol_version : std::string();
        const bool known = std::find(std::begin(kSupportedVersions), std::end(kSupportedVersions), value) !=
                           std::end(kSupportedVersions);
        if (!known) co_return plain_answer(400, "unsupported MCP-Protocol-Version: " + value);
    }
    Outcome outcome = co_await run_method(state, request);
    HttpAnswer answer{200, std::string(kJsonType), {}};
    // Both branches carry the request's id and keep status 200, so a client must read the envelope
    // to learn whether the method failed.
    if (outcome.error) rpc::write_rpc_error(answer.body, request.id, *outcome.error);
    else rpc::write_rpc_result(answer.body, request.id, outcome.borrowed ? *outcome.borrowed : outcome.owned);
    co_return answer;
}

}  // namespace mcp
