/*
 * Turns one HTTP request into one response. `serving_router` wraps a shared router in two
 * callbacks: the first runs `read_head` on the header alone and may answer early, the second hands
 * the whole request to `answer`, which runs `read_head` again and so needs nothing kept from the
 * first pass. Short answers are built directly on the awaiting task, while session and file work
 * is packed into a job that owns its inputs, sent through `run_blocking` and awaited. The handlers
 * share only the server state and the router's options.
 */
#include "collab-server/http_api.h"

#include <exception>
#include <variant>
#include <vector>

#include <boost/asio/async_result.hpp>
#include <boost/asio/associated_executor.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <fmt/format.h>

#include "collab-protocol/op_writers.h"
#include "collab-protocol/server_msg_json.h"
#include "collab-server/apply.h"
#include "collab-server/http_files.h"
#include "collab-server/http_inputs.h"
#include "collab-server/session.h"
#include "collab-server/text_route.h"
#include "collab-server/token_store.h"
#include "platform/core/log.h"
#include "projectdef/xlsx/write.h"

namespace collab::http {
namespace {

namespace asio = boost::asio;
template <class T>
using Task = asio::awaitable<T>;

constexpr std::string_view kHttpTarget = "collab_server::http";

// Views the same characters without a copy, so the result is valid only as long as the header or
// target it came from.
std::string_view sv(boost::beast::string_view s) { return {s.data(), s.size()}; }

// Every answer is complete when built (its length set), so that the
// fields set afterwards ("allow", "x-your-role") follow it.
Response bare(unsigned status) {
    // 11 is Beast's number for HTTP/1.1. With an empty body, `prepare_payload` writes a
    // Content-Length of 0, so a client on a kept connection knows that nothing follows.
    Response res{static_cast<bhttp::status>(status), 11};
    res.prepare_payload();
    return res;
}

Response plain(unsigned status, std::string text) {
    Response res{static_cast<bhttp::status>(status), 11};
    res.set(bhttp::field::content_type, "text/plain; charset=utf-8");
    // The body has to be in place before `prepare_payload`, which measures it for the
    // Content-Length.
    res.body() = std::move(text);
    res.prepare_payload();
    return res;
}

Response json_ok(std::string body) {
    Response res{bhttp::status::ok, 11};
    res.set(bhttp::field::content_type, "application/json");
    res.body() = std::move(body);
    res.prepare_payload();
    return res;
}

Response refused(const Refusal& r) { return plain(static_cast<unsigned>(r.status), r.text); }

// Runs `job` on the blocking pool and resumes on the awaiting task's
// executor with its value; none when it threw.
template <class R, class F>
Task<std::optional<R>> run_blocking(const asio::any_io_executor& pool, F job) {
    // The references are good because this coroutine's frame holds `job` and stays suspended until
    // the handler is called; `pool` belongs to the caller, which is awaiting too. The initiation
    // can run only once, as it moves `job` away.
    auto initiation = [&job, &pool](auto handler) {
        // Taken before `handler` is moved into the posted job, since a moved-from handler could no
        // longer be asked for its executor.
        auto ex = asio::get_associated_executor(handler);
        asio::post(pool, [job = std::move(job), handler = std::move(handler), ex]() mutable {
            std::optional<R> out;
            // An exception must not leave this block: it would skip the post below, and the
            // awaiting task would not be resumed with a result. Its text is dropped here, and the
            // caller sees only the empty optional.
            try {
                out.emplace(job());
            } catch (...) {
                out.reset();
            }
            // The handler is not called on the pool thread. Posting it to its own executor keeps
            // the rest of the awaiting coroutine off the blocking pool.
            asio::post(ex, [handler = std::move(handler), out = std::move(out)]() mutable {
                std::move(handler)(std::move(out));
            });
        });
    };
    // The completion signature has no error code or exception pointer, so `co_await` yields the
    // optional itself and does not throw on behalf of the job.
    co_return co_await asio::async_initiate<decltype(asio::use_awaitable), void(std::optional<R>)>(
        initiation, asio::use_awaitable);
}

// --- The route table ---------------------------------------------------------

enum class Route {
    // Folders stands for both the listing and the deletion, told apart later by `folders_delete`.
    // The other routes each have one meaning, with HEAD counted as GET.
    Healthz, Version, Status, Files, CreateFile, Folders, CreateFolder, MoveFile, DocFile, Blob, Presence, Edit, Ops,
    Text,
};

// `doc_segment` is the raw path text, not yet checked as an id, and points into the request
// target. It is empty exactly for the routes without a document, which is how `read_head` knows
// whether to parse an id.
struct Match {
    Route route;
    std::string_view doc_segment;  // for the routes under "/files/{doc_id}"
};

// Splits the path at each slash and compares whole parts, with case and without percent-decoding.
// "/files/abc/ops" gives "files", "abc", "ops" and so Ops with segment "abc"; "/files/" gives
// "files" and an empty part, which matches nothing.
std::optional<Match> match_path(std::string_view path) {
    if (path.empty() || path.front() != '/') return std::nullopt;
    std::vector<std::string_view> parts;
    std::string_view rest = path.substr(1);
    // The last part is pushed before the loop ends: with no slash left, `substr(0, npos)` takes
    // the whole rest. At least one part therefore exists afterwards, an empty one for "/".
    while (true) {
        const std::size_t slash = rest.find('/');
        parts.push_back(rest.substr(0, slash));
        if (slash == std::string_view::npos) break;
        rest = rest.substr(slash + 1);
    }
    if (parts.size() == 1) {
        if (parts[0] == "healthz") return Match{Route::Healthz, {}};
        if (parts[0] == "version") return Match{Route::Version, {}};
        if (parts[0] == "status") return Match{Route::Status, {}};
        if (parts[0] == "files") return Match{Route::Files, {}};
        if (parts[0] == "folders") return Match{Route::Folders, {}};
        return std::nullopt;
    }
    if (parts.size() == 2) {
        if (parts[0] == "folders" && parts[1] == "create") return Match{Route::CreateFolder, {}};
        if (parts[0] != "files" || parts[1].empty()) return std::nullopt;
        // Tested before the general case, so "/files/create" is never taken for a document whose
        // id is "create".
        if (parts[1] == "create") return Match{Route::CreateFile, {}};
        return Match{Route::DocFile, parts[1]};
    }
    if (parts.size() == 3 && parts[0] == "files" && !parts[1].empty()) {
        const std::string_view leaf = parts[2];
        if (leaf == "move") return Match{Route::MoveFile, parts[1]};
        if (leaf == "blob") return Match{Route::Blob, parts[1]};
        if (leaf == "presence") return Match{Route::Presence, parts[1]};
        if (leaf == "edit") return Match{Route::Edit, parts[1]};
        if (leaf == "ops") return Match{Route::Ops, parts[1]};
        if (leaf == "text") return Match{Route::Text, parts[1]};
    }
    return std::nullopt;
}

// False covers the POST routes but also Folders and DocFile, which have method sets of their own.
// Both callers deal with those two before they ask here.
bool is_get_route(Route r) {
    switch (r) {
        case Route::Healthz:
        case Route::Version:
        case Route::Status:
        case Route::Files:
        case Route::Blob:
        case Route::Ops: return true;
        default: return false;
    }
}

// The methods a route takes, as its 405 lists them.
std::string_view allowed(Route r) {
    // Has to agree with `method_fits`: a method accepted there but missing here would be left out
    // of the Allow field of a 405.
    if (r == Route::Folders) return "GET,HEAD,DELETE";
    if (r == Route::DocFile) return "DELETE";
    return is_get_route(r) ? "GET,HEAD" : "POST";
}

// Writes `folders_delete` only for Folders, so the caller must start it at false. A DELETE on
// Folders sets it and fits; a POST there leaves it false and does not fit.
bool method_fits(Route r, bhttp::verb method, bool& folders_delete) {
    const bool get = method == bhttp::verb::get || method == bhttp::verb::head;
    if (r == Route::Folders) {
        folders_delete = method == bhttp::verb::delete_;
        return get || folders_delete;
    }
    if (r == Route::DocFile) return method == bhttp::verb::delete_;
    return is_get_route(r) ? get : method == bhttp::verb::post;
}

// Reuses the JSON writer for the id and cuts off the first and last character, the quotes, to get
// the bare text for log lines.
std::string doc_text(const Uuid& id) {
    std::string out;
    json_append_id(out, id);
    return out.substr(1, out.size() - 2);
}

std::string_view error_name(ErrorCode code) { return wire_name(code); }

}  // namespace

// Returns a copy of the table's entry, so a coroutine can keep it across suspensions. A missing
// header and an unknown token give the same empty result, which `answer` turns into 401.
std::optional<Identity> bearer_identity(const ServerState& state, const bhttp::fields& headers) {
    auto it = headers.find(bhttp::field::authorization);
    if (it == headers.end()) return std::nullopt;
    const Identity* found = identity_for_authorization(state.identities(), sv(it->value()));
    if (!found) return std::nullopt;
    return *found;
}

Router::Router(std::shared_ptr<ServerState> state, RouterOptions options)
    : state_(std::move(state)), options_(std::move(options)) {
    // Filled in once here so that `presence` can call the clock without a test; calling an empty
    // `std::function` would throw.
    if (!options_.clock) options_.clock = [] { return HeartbeatClock::now(); };
}

std::shared_ptr<const Router> collab_router(std::shared_ptr<ServerState> state, RouterOptions options) {
    return std::make_shared<const Router>(std::move(state), std::move(options));
}

namespace {

// Lives in the frame of `answer`, which awaits each coroutine method before it returns. That is
// what keeps `this`, the borrowed `options` and arguments passed by reference valid while a method
// is suspended.
struct Handlers {
    std::shared_ptr<ServerState> state;
    const RouterOptions& options;

    // The answer `job` builds on the blocking pool; 500 when it threw.
    template <class F>
    Task<Response> on_pool(F job) const {
        auto done = co_await run_blocking<Response>(options.blocking, std::move(job));
        if (!done) co_return bare(500);
        co_return std::move(*done);
    }

    Response version() const {
        std::string out;
        JsonObjectWriter w(out);
        json_append_string(w.key("server"), "0.5.6");
        json_append_u32(w.key("protocol"), 1);
        json_append_u32(w.key("ws_port"), state->ws_port());
        // The writer appends to `out`, so the object is closed before the string is moved into the
        // response. The other JSON answers keep the same order.
        w.close();
        return json_ok(std::move(out));
    }

    // The two counts are read one after the other, so they need not describe the same moment.
    Response status() const {
        const std::size_t open = state->live_sessions();
        const std::size_t files = state->catalog()->with([](const Catalog& c) { return c.by_id.size(); });
        std::string out;
        JsonObjectWriter w(out);
        json_append_u64(w.key("open_docs"), open);
        json_append_u64(w.key("files"), files);
        w.close();
        return json_ok(std::move(out));
    }

    Response list_files(const Identity& who) const {
        struct Row {
            Uuid id;
            std::string path;
            bool own;
        };
        // Copies what the answer needs while inside `with` and builds the JSON after it has
        // returned, so no reference into the catalog is used later. A file without a recorded
        // creator counts as not the caller's own.
        std::vector<Row> rows = state->catalog()->with([&](const Catalog& c) {
            std::vector<Row> out;
            out.reserve(c.by_id.size());
            for (const auto& [id, entry] : c.by_id)
                out.push_back(Row{id, entry.path, entry.creator && *entry.creator == who.user_id});
            return out;
        });
        const std::string_view role = role_name(who.role);
        std::string out;
        JsonArrayWriter list(out);
        for (const Row& r : rows) {
            JsonObjectWriter w(list.next());
            json_append_id(w.key("doc_id"), r.id);
            json_append_string(w.key("path"), r.path);
            // The name is what follows the last slash: "plans/a.xlsx" gives "a.xlsx", and a path
            // without a slash is its own name.
            const std::size_t slash = r.path.rfind('/');
            json_append_string(w.key("name"),
                               slash == std::string::npos ? std::string_view(r.path)
                                                          : std::string_view(r.path).substr(slash + 1));
            // The role comes from the caller's identity, not from the file, so it is the same in
            // every row and in the header set below.
            json_append_string(w.key("your_role"), role);
            JsonObjectWriter section(w.key("section"));
            json_append_string(section.key("section"), r.own ? "Own" : "Org");
            if (!r.own) json_append_string(section.key("name"), state->name());
            // The inner object must be closed before the outer one, because both write to the same
            // string.
            section.close();
            w.close();
        }
        list.close();
        Response res = json_ok(std::move(out));
        res.set("x-your-role", boost::beast::string_view(role.data(), role.size()));
        return res;
    }

    Task<Response> edit(Uuid doc_id, const Identity& who, EditBody body) const {
        struct Outcome {
            unsigned status = 0;
            std::uint64_t seq = 0;
        };
        // The job owns its state pointer, name and body, as it runs on another thread. It is
        // `mutable` so that the ops can be moved out of the captured body.
        auto job = [state = state, doc_id, name = who.display_name, body = std::move(body)]() mutable {
            auto session = state->get_or_open_session(doc_id);
            if (!session) return Outcome{404, 0};
            // Counted before the ops are moved into `apply_doc_ops`, because the log line below
            // still needs the number.
            const std::size_t count = body.ops.size();
            ApplyAnswer answer = apply_doc_ops(**session, body.origin, std::move(body.ops));
            // Whatever the reason for a rejection, the client gets a bare 422; the error's name
            // goes only to the debug log.
            if (!answer.ok()) {
                VX_LOG_DEBUG(kHttpTarget, "doc {}: '{}' http edit rejected ({})", doc_text(doc_id), name,
                             error_name(*answer.error));
                return Outcome{422, 0};
            }
            VX_LOG_DEBUG(kHttpTarget, "doc {}: '{}' applied {} op(s) via http \u2192 seq {}", doc_text(doc_id), name,
                         count, answer.seq);
            return Outcome{200, answer.seq};
        };
        auto done = co_await run_blocking<Outcome>(options.blocking, std::move(job));
        // An empty `done` means the job threw. Failures the job foresaw come back as an Outcome
        // with their own status instead.
        if (!done) co_return bare(500);
        if (done->status != 200) co_return bare(done->status);
        std::string out = "{\"seq\":";
        json_append_u64(out, done->seq);
        out += '}';
        co_return json_ok(std::move(out));
    }

    // The Paper text route: the base64 fields first (400), then the
    // synchronisation on the blocking pool. Websocket peers hear nothing.
    Task<Response> text(Uuid doc_id, TextSyncBody body) const {
        auto input = decode_text_sync(std::move(body));
        if (!input) co_return bare(400);
        auto job = [state = state, doc_id, in = std::move(*input)] { return sync_paper_text(*state, doc_id, in); };
        auto done = co_await run_blocking<TextSyncAnswer>(options.blocking, std::move(job));
        if (!done) co_return bare(500);
        // Only a 200 carries the body that the synchronisation built; with another status just the
        // number is passed on.
        if (done->status != 200) co_return bare(done->status);
        co_return json_ok(std::move(done->body));
    }

    Task<Response> ops(Uuid doc_id, std::uint64_t since) const {
        using Feed = std::optional<std::vector<ServerMsg>>;
        // The result has two levels: the outer optional is empty when the job threw (500), the
        // inner one when no session could be had (404).
        auto job = [state = state, doc_id, since]() -> Feed {
            auto session = state->get_or_open_session(doc_id);
            if (!session) return std::nullopt;
            // When `ops_since` returns no value, the client gets an empty list with status 200,
            // the same answer as for an empty feed.
            return (*session)->ops_since(since).value_or(std::vector<ServerMsg>{});
        };
        auto done = co_await run_blocking<Feed>(options.blocking, std::move(job));
        if (!done) co_return bare(500);
        if (!*done) co_return bare(404);
        std::string out;
        serialize_json(std::span<const ServerMsg>(**done), out);
        co_return json_ok(std::move(out));
    }

    Response presence(Uuid doc_id, const Identity& who, Heartbeat beat) const {
        // The identity's name replaces the one in the heartbeat, except when it is empty or
        // "admin". A caller known as "admin" who sends the name "Ann" is shown as "Ann"; one known
        // as "Bea" is shown as "Bea" whatever was sent.
        if (!who.display_name.empty() && who.display_name != "admin") beat.name = who.display_name;
        const auto now = options.clock();
        // One call both records this heartbeat and returns the peers to list, so the answer comes
        // from the same step that stored the beat.
        auto peers = state->heartbeat_peers().record(doc_id, std::move(beat), now);
        std::string out;
        JsonArrayWriter list(out);
        // Writes an optional pair as a two-number array or as null: (3, 7) becomes [3,7]. The key
        // is written either way, so a client finds the same fields on each peer.
        auto pair = [](std::string& o, const std::optional<std::pair<std::uint32_t, std::uint32_t>>& p) {
            if (!p) {
                o += "null";
                return;
            }
            o += '[';
            json_append_u32(o, p->first);
            o += ',';
            json_append_u32(o, p->second);
            o += ']';
        };
        for (const auto& [id, peer] : peers) {
            JsonObjectWriter w(list.next());
            json_append_id(w.key("peer_id"), id);
            json_append_string(w.key("name"), peer.name);
            json_append_u32(w.key("color"), peer.color);
            if (peer.sheet)
                json_append_string(w.key("sheet"), *peer.sheet);
            else
                w.key("sheet") += "null";
            pair(w.key("cursor"), peer.cursor);
            pair(w.key("anchor"), peer.anchor);
            w.close();
        }
        list.close();
        return json_ok(std::move(out));
    }

    Task<Response> blob(Uuid doc_id) const {
        struct Outcome {
            unsigned status = 0;
            std::uint64_t seq = 0;
            std::string bytes;
            HeldDocIds held;
        };
        auto job = [state = state, doc_id]() -> Outcome {
            // A document without a session ends here as 404. The handle is not used again but
            // stays in scope while `to_project` works from the state and the id.
            auto session = state->get_or_open_session(doc_id);
            if (!session) return Outcome{404, 0, {}, {}};
            // The number and the state are read under one hold of the
            // session lock, so the body holds exactly the batches up to it.
            std::uint64_t seq = 0;
            HeldDocIds held;
            auto project = DocSession::to_project(*state, doc_id, &seq, &held);
            // The document is looked up by id a second time in `to_project`, so NotFound is still
            // possible here and stays a 404. Other errors, like a failed write of the workbook
            // below, are 500.
            if (!project) return Outcome{project.error() == ErrorCode::NotFound ? 404u : 500u, 0, {}, {}};
            auto bytes = projectdef::xlsx_write(*project, std::nullopt);
            if (!bytes) return Outcome{500, 0, {}, {}};
            return Outcome{200, seq, std::move(*bytes), std::move(held)};
        };
        auto done = co_await run_blocking<Outcome>(options.blocking, std::move(job));
        if (!done) co_return bare(500);
        if (done->status != 200) co_return bare(done->status);
        Response res{bhttp::status::ok, 11};
        std::string seq;
        json_append_u64(seq, done->seq);
        // Tells the client which sequence number the downloaded copy stands at.
        res.set("x-base-seq", seq);
        // Renamed sheets and Papers keep their ids; the copy names them by
        // their new names, so the client learns the ids here.
        if (!done->held.sheets.empty()) res.set(std::string(kHeldSheetIdsHeader), held_ids_text(done->held.sheets));
        if (!done->held.papers.empty()) res.set(std::string(kHeldPaperIdsHeader), held_ids_text(done->held.papers));
        // The bytes are moved in rather than copied, and the length is taken only after that.
        res.body() = std::move(done->bytes);
        res.prepare_payload();
        co_return res;
    }
};

// Returns a view into the header fields, or an empty view when the field is absent. `Head` keeps
// this view, so the request must outlive it.
std::string_view content_type_of(const bhttp::fields& headers) {
    auto it = headers.find(bhttp::field::content_type);
    return it == headers.end() ? std::string_view() : sv(it->value());
}

// The body's own refusal when it could not be read whole.
std::optional<Refusal> body_refusal(const Request& request) {
    if (request.body == Request::Body::TooLarge)
        return Refusal{413, "Failed to buffer the request body: length limit exceeded"};
    if (request.body == Request::Body::Failed)
        return Refusal{400, "Failed to buffer the request body: " + request.body_error};
    return std::nullopt;
}

// What the request line and the header fields give: the route and the
// inputs read before the body.
struct Head {
    // The defaults stand for inputs the route does not take: `doc_id`, `since` and `path` carry
    // meaning only for the routes that `read_head` fills them for.
    Route route = Route::Healthz;
    bool folders_delete = false;
    Uuid doc_id;
    std::uint64_t since = 0;
    std::string path;  // the `path` query of the folder and create routes
    std::string_view content_type;
    bool json_body = false;
};

// The steps before the body, in order: path (404), method (405), document
// id, query, and for a JSON body its content type (415). Either the answer
// or the head.
std::variant<Response, Head> read_head(const bhttp::fields& fields, bhttp::verb method, std::string_view target) {
    // Runs twice for a request served through `serving_router`, so it must only read and change
    // nothing. For "/files/x/ops?since=4" the path is "/files/x/ops" and the query "since=4";
    // without a question mark the path is the whole target.
    const std::size_t q = target.find('?');
    const std::string_view path = target.substr(0, q);
    const std::string_view query = q == std::string_view::npos ? std::string_view() : target.substr(q + 1);
    auto match = match_path(path);
    if (!match) return bare(404);
    Head head;
    head.route = match->route;
    // An unknown path has already been answered with 404, so a 405 tells the client that the path
    // exists and which methods it takes.
    if (!method_fits(head.route, method, head.folders_delete)) {
        Response r = bare(405);
        const std::string_view allow = allowed(head.route);
        r.set(bhttp::field::allow, boost::beast::string_view(allow.data(), allow.size()));
        return r;
    }
    const Route route = head.route;
    if (!match->doc_segment.empty()) {
        auto id = read_doc_id(match->doc_segment);
        if (!id) return refused(id.error());
        head.doc_id = *id;
    }
    if (route == Route::Ops) {
        auto s = read_since_query(query);
        if (!s) return refused(s.error());
        head.since = *s;
    }
    // Listing folders takes no path, so its query is ignored; only the DELETE form of that route
    // needs one.
    if (route == Route::CreateFile || route == Route::CreateFolder || (route == Route::Folders && head.folders_delete)) {
        auto p = read_path_query(query);
        if (!p) return refused(p.error());
        head.path = std::move(*p);
    }
    head.content_type = content_type_of(fields);
    head.json_body =
        route == Route::MoveFile || route == Route::Presence || route == Route::Edit || route == Route::Text;
    if (head.json_body && !is_json_content_type(head.content_type))
        return plain(415, "Expected request with `Content-Type: application/json`");
    return head;
}

// One request through the steps in order: the head, the body,
// authentication, role gate, handler.
Task<Response> answer(const std::shared_ptr<ServerState>& state_, const RouterOptions& options_,
                      const Request& request) {
    const auto& msg = request.message;
    // Repeated here because `Router::route` can be called without the header screen before it.
    // `read` stays in this frame, so the reference `h` is valid to the end of the request.
    auto read = read_head(msg, msg.method(), sv(msg.target()));
    if (auto* early = std::get_if<Response>(&read)) co_return std::move(*early);
    const Head& h = std::get<Head>(read);
    const Route route = h.route;
    const bool folders_delete = h.folders_delete;
    const Uuid doc_id = h.doc_id;
    const std::uint64_t since = h.since;
    const std::string_view content_type = h.content_type;
    const bool json_body = h.json_body;
    {
        // Only routes that use the body report that it could not be read. A DELETE of a file, for
        // example, goes on regardless.
        if (json_body || route == Route::CreateFile) {
            if (auto r = body_refusal(request)) co_return refused(*r);
        }
        // Each of these is filled only in the branch of its own route, and a bad body returns at
        // once. The dereferences in the switch below rely on that.
        std::optional<EditBody> edit;
        std::optional<Heartbeat> beat;
        bool text_update = false;
        std::optional<TextSyncBody> text_body;
        std::string move_to;
        // Bodies are parsed before the token is looked at, so a malformed one gets its own refusal
        // rather than a 401.
        if (route == Route::Edit) {
            auto b = EditBody::from_request(content_type, msg.body());
            if (!b) co_return refused(b.error());
            edit = std::move(*b);
        } else if (route == Route::Presence) {
            auto b = read_heartbeat_body(content_type, msg.body());
            if (!b) co_return refused(b.error());
            beat = std::move(*b);
        } else if (route == Route::MoveFile) {
            auto b = read_move_body(content_type, msg.body());
            if (!b) co_return refused(b.error());
            move_to = std::move(b->to);
        } else if (route == Route::Text) {
            auto b = read_text_sync_body(content_type, msg.body());
            if (!b) co_return refused(b.error());
            // Read before `b` is moved from. A text request with no update, or an empty one, only
            // reads, so the role gate below lets a viewer send it.
            text_update = b->update && !b->update->empty();
            text_body = std::move(*b);
        }

        Handlers handlers{state_, options_};
        // These two answer without a token, so they have to stay above the identity lookup.
        if (route == Route::Healthz) co_return plain(200, "ok");
        if (route == Route::Version) co_return handlers.version();

        // Authentication, then the role gate of the changing routes.
        auto who = bearer_identity(*state_, msg);
        if (!who) co_return bare(401);
        // A route not named here is open to viewers, so a new changing route must be added. A
        // viewer may list folders and send heartbeats, but a DELETE on folders gives 403.
        const bool changes = route == Route::CreateFile || route == Route::CreateFolder || route == Route::MoveFile ||
                             route == Route::DocFile || route == Route::Edit ||
                             (route == Route::Folders && folders_delete) || (route == Route::Text && text_update);
        if (changes && who->role == Role::Viewer) co_return bare(403);

        switch (route) {
            case Route::Status: co_return handlers.status();
            case Route::Files: co_return handlers.list_files(*who);
            case Route::Edit: co_return co_await handlers.edit(doc_id, *who, std::move(*edit));
            case Route::Ops: co_return co_await handlers.ops(doc_id, since);
            case Route::Presence: co_return handlers.presence(doc_id, *who, std::move(*beat));
            case Route::Blob: co_return co_await handlers.blob(doc_id);
            case Route::Text: co_return co_await handlers.text(doc_id, std::move(*text_body));
            case Route::CreateFile: {
                // Each job is named first: GCC mishandles a temporary inside a co_await expression.
                auto job = [state = state_, path = h.path, who = *who, bytes = msg.body()] {
                    // The job works on its own copies of the path, the identity and the body, none
                    // of which it shares with the suspended request.
                    return create_file(*state, path, who, bytes);
                };
                co_return co_await handlers.on_pool(std::move(job));
            }
            case Route::MoveFile: {
                auto job = [state = state_, doc_id, to = std::move(move_to)] { return move_file(*state, doc_id, to); };
                co_return co_await handlers.on_pool(std::move(job));
            }
            case Route::DocFile: {
                auto job = [state = state_, doc_id] { return delete_file(*state, doc_id); };
                co_return co_await handlers.on_pool(std::move(job));
            }
            case Route::CreateFolder: {
                auto job = [state = state_, path = h.path] { return create_folder(*state, path); };
                co_return co_await handlers.on_pool(std::move(job));
            }
            case Route::Folders: {
                auto job = [state = state_, path = h.path, folders_delete] {
                    // One job serves both forms of the route, as both functions return a Response.
                    // HEAD takes the listing branch, because `folders_delete` is set by DELETE
                    // alone.
                    return folders_delete ? delete_folder(*state, path) : list_folders(*state);
                };
                co_return co_await handlers.on_pool(std::move(job));
            }
            default:
                // Routed and checked; their work is not served by this build.
                co_return bare(501);
        }
    }
}

}  // namespace

// Takes the request by value so that this coroutine's frame owns it while `answer` refers to it.
// The router itself must outlive the call, since its members are passed by reference.
Task<Response> Router::route(Request request) const {
    // A HEAD answer keeps the length of its GET; the serving task sends
    // its header alone.
    co_return co_await answer(state_, options_, request);
}

// Both callbacks hold the shared pointer, so the router lives as long as either of them does.
runtime::HttpRouter serving_router(std::shared_ptr<const Router> router) {
    runtime::HttpRouter out;
    out.screen = [router](const runtime::HttpRequest& header) -> std::optional<Response> {
        auto read = read_head(header, header.method(), sv(header.target()));
        if (auto* early = std::get_if<Response>(&read)) return std::move(*early);
        // None means that the header passed and the body may be read. The parsed head is thrown
        // away.
        return std::nullopt;
    };
    // A coroutine lambda keeps its captures in the closure, not in the coroutine frame, so the
    // stored callback has to outlive each task it starts.
    out.handle = [router](runtime::HttpRequest& request) -> Task<Response> {
        Request whole;
        // Empties the caller's request. `body` keeps its default, Complete, so `body_refusal` lets
        // through every request that comes this way; its 413 and 400 apply when a caller of
        // `Router::route` sets the field.
        whole.message = std::move(request);
        co_return co_await router->route(std::move(whole));
    };
    return out;
}

}  // namespace collab::http
