// The HTTP router of this build.
#include "collab-server/edit_router.h"

#include <fmt/format.h>

#include "collab-server/apply.h"
#include "collab-server/edit_body.h"
#include "collab-server/session.h"
#include "collab-server/task_stop.h"
#include "collab-server/token_store.h"
#include "platform/core/utf8.h"
#include "platform/core/uuid.h"

namespace collab::runtime {

// The body has to be in place before prepare_payload, which derives the length header from it. An
// empty body gets no content type.
HttpResponse plain_response(http::status status, std::string body) {
    HttpResponse r{status, 11};
    if (!body.empty()) r.set(http::field::content_type, "text/plain; charset=utf-8");
    r.body() = std::move(body);
    r.prepare_payload();
    return r;
}

namespace {

// A view, not a copy: it is valid only as long as the request it came from.
std::string_view sv(boost::beast::string_view s) { return {s.data(), s.size()}; }

enum class Route { None, Health, Edit };

// The segment is still percent-encoded and points into the request's target. It is empty unless
// the route is Edit.
struct Target {
    Route route = Route::None;
    std::string_view doc_segment;
};

Target route_of(std::string_view target) {
    const std::string_view path = target.substr(0, target.find('?'));
    if (path == "/healthz") return {Route::Health, {}};
    constexpr std::string_view kFiles = "/files/", kEdit = "/edit";
    // The strict comparison demands at least one character between prefix and suffix:
    // "/files//edit" is 12 long, as are the two together, and does not match. It also keeps the
    // subtraction below from wrapping around. For "/files/ab/edit" the segment is "ab".
    if (path.size() > kFiles.size() + kEdit.size() && path.substr(0, kFiles.size()) == kFiles &&
        path.substr(path.size() - kEdit.size()) == kEdit) {
        const std::string_view segment = path.substr(kFiles.size(), path.size() - kFiles.size() - kEdit.size());
        if (segment.find('/') == std::string_view::npos) return {Route::Edit, segment};
    }
    return {};
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "%41" is "A"; a "%" without two hex digits stays as it is.
std::string percent_decoded(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        // Decoding is a single pass: "%2541" gives "%41", not "A", since the output is not looked
        // at again.
        if (s[i] == '%' && i + 2 < s.size() && hex_value(s[i + 1]) >= 0 && hex_value(s[i + 2]) >= 0) {
            out.push_back(static_cast<char>(hex_value(s[i + 1]) * 16 + hex_value(s[i + 2])));
            i += 2;
        } else {
            out.push_back(s[i]);
        }
    }
    return out;
}

// Decoding can yield any bytes, so the text is checked as UTF-8 before it is parsed and before it
// is quoted in an error message.
platform::Result<Uuid, std::string> doc_id_of(std::string_view segment) {
    const std::string text = percent_decoded(segment);
    if (!platform::utf8_valid(text)) return std::string("Invalid URL: Invalid UTF-8 in `doc_id`");
    auto id = platform::parse_uuid_text(text);
    if (!id) return fmt::format("Invalid URL: Cannot parse `doc_id` with value `{}`: {}", text, id.message());
    return Uuid{*id};
}

HttpResponse method_not_allowed(std::string_view allow) {
    HttpResponse r = plain_response(http::status::method_not_allowed);
    r.set(http::field::allow, boost::beast::string_view(allow.data(), allow.size()));
    return r;
}

// Decides what the target and method alone can settle. An empty result means the request may go
// on; for an edit it also means that the id in the path parses, which handle relies on.
std::optional<HttpResponse> screen(const HttpRequest& req) {
    const Target t = route_of(sv(req.target()));
    const http::verb verb = req.method();
    switch (t.route) {
        case Route::None: return plain_response(http::status::not_found);
        case Route::Health:
            if (verb != http::verb::get && verb != http::verb::head) return method_not_allowed("GET,HEAD");
            return std::nullopt;
        case Route::Edit: {
            if (verb != http::verb::post) return method_not_allowed("POST");
            auto id = doc_id_of(t.doc_segment);
            if (!id) return plain_response(http::status::bad_request, id.error());
            return std::nullopt;
        }
    }
    return plain_response(http::status::not_found);
}

// What the work on the pool hands back to the coroutine; seq counts only when status is ok.
struct EditOutcome {
    http::status status = http::status::ok;
    std::uint64_t seq = 0;
};

// The first stage to refuse gives the answer: screen, then body, identity and role, and last the
// apply on the pool. The request is held by reference, so it must outlive the coroutine.
asio::awaitable<HttpResponse> handle(std::shared_ptr<ServerState> state, asio::thread_pool& pool, HttpRequest& req) {
    if (std::optional<HttpResponse> early = screen(req)) co_return std::move(*early);
    const Target t = route_of(sv(req.target()));
    if (t.route == Route::Health) {
        HttpResponse ok = plain_response(http::status::ok, "ok");
        co_return ok;
    }
    // Dereferenced without a check because screen has just parsed the same segment.
    const Uuid doc_id = *doc_id_of(t.doc_segment);
    // A request without a Content-Type yields an empty view here, which from_request answers with
    // 415.
    auto body = EditBody::from_request(sv(req[http::field::content_type]), req.body());
    if (!body) co_return plain_response(static_cast<http::status>(body.error().status), body.error().text);
    // The pointer is used only before the co_await; the work below does not capture it.
    const Identity* who = bearer_identity(state->identities(), req);
    if (!who) co_return plain_response(http::status::unauthorized);
    if (who->role == Role::Viewer) co_return plain_response(http::status::forbidden);

    EditBody edit = std::move(*body);
    // Owns all it needs: a share of the state, copies of the ids and the moved operations. Moving
    // the operations out again makes it mutable and good for one run only.
    auto work = [state, doc_id, origin = edit.origin, ops = std::move(edit.ops)]() mutable -> EditOutcome {
        auto session = state->get_or_open_session(doc_id);
        // Any failure to open the session is answered as 404.
        if (!session) return {http::status::not_found};
        ApplyAnswer applied = apply_doc_ops(**session, origin, std::move(ops));
        if (!applied.ok()) return {http::status::unprocessable_entity};
        return {http::status::ok, applied.seq};
    };
    platform::Result<EditOutcome> done = co_await run_blocking(pool, work);
    // No outcome came back from the pool, as distinct from an outcome that carries a refusal,
    // which the next line passes on.
    if (!done) co_return plain_response(http::status::internal_server_error);
    if (done->status != http::status::ok) co_return plain_response(done->status);
    HttpResponse r{http::status::ok, 11};
    r.set(http::field::content_type, "application/json");
    // Doubled braces are literal ones in fmt, so seq 7 gives {"seq":7}.
    r.body() = fmt::format("{{\"seq\":{}}}", done->seq);
    r.prepare_payload();
    co_return r;
}

}  // namespace

// Returns null when the header is absent, holds a character outside printable ASCII and tab, or
// does not start with the scheme; callers must check before use.
const Identity* bearer_identity(const IdentityMap& identities, const HttpRequest& request) {
    auto field = request.find(http::field::authorization);
    if (field == request.end()) return nullptr;
    const std::string_view value(field->value().data(), field->value().size());
    for (char c : value) {
        const auto b = static_cast<unsigned char>(c);
        if (b != '\t' && (b < 32 || b > 126)) return nullptr;
    }
    constexpr std::string_view kScheme = "Bearer ";
    // The match is exact, including case and the single space; all that follows, further spaces
    // included, is looked up as the token.
    if (value.size() < kScheme.size() || value.substr(0, kScheme.size()) != kScheme) return nullptr;
    return identity_for_token(identities, value.substr(kScheme.size()));
}

// The router shares ownership of the state but only refers to the pool, so the pool must outlive
// the router and the requests it is handling. Screening needs no state, which lets it run on the
// header alone; handle screens again for itself.
HttpRouter edit_router(std::shared_ptr<ServerState> state, asio::thread_pool& pool) {
    HttpRouter router;
    router.screen = [](const HttpRequest& header) { return screen(header); };
    router.handle = [state = std::move(state), &pool](HttpRequest& request) { return handle(state, pool, request); };
    return router;
}

}  // namespace collab::runtime
