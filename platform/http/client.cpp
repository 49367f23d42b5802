#include "platform/http/client.h"

#include "platform/runtime/detail/wakeup.h"
#include "platform/runtime/runtime.h"

#include <curl/curl.h>

#include <cctype>
#include <algorithm>
#include <charconv>
#include <deque>
#include <memory>
#include <mutex>

namespace platform::http {
namespace {

struct SlistDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
using Slist = std::unique_ptr<curl_slist, SlistDeleter>;

bool append(Slist& list, const std::string& line) {
    curl_slist* next = curl_slist_append(list.get(), line.c_str());
    if (!next) return false;
    (void)list.release();
    list.reset(next);
    return true;
}

// Room for the body a "Content-Length" header line declares, so that a
// large body is received into one buffer instead of one regrown (and copied)
// as it arrives. Only a hint: a body that is longer, shorter or decoded to
// another length is still received whole. Declarations past 256 MiB are not
// taken at their word.
void reserve_declared_length(std::string& body, std::string_view line) {
    constexpr std::string_view kName = "content-length:";
    if (line.size() <= kName.size()) return;
    for (size_t i = 0; i < kName.size(); ++i)
        if (char(std::tolower(static_cast<unsigned char>(line[i]))) != kName[i]) return;
    size_t i = kName.size();
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    uint64_t length = 0;
    const auto [end, ec] = std::from_chars(line.data() + i, line.data() + line.size(), length);
    if (ec != std::errc() || end == line.data() + i) return;
    if (length <= (256u << 20)) body.reserve(size_t(length));
}

constexpr long kReceiveBuffer = 64 << 10;

struct Exchange {
    std::string body;
    bool headers_done = false;
    CURL* curl = nullptr;
    const Request* request = nullptr;
};

size_t on_body(char* data, size_t size, size_t count, void* user) {
    auto* ex = static_cast<Exchange*>(user);
    if (ex->request->on_body) {
        long status = 0;
        curl_easy_getinfo(ex->curl, CURLINFO_RESPONSE_CODE, &status);
        // A short count stops the exchange with a write error.
        return ex->request->on_body(int(status), std::string_view(data, size * count)) ? size * count : 0;
    }
    ex->body.append(data, size * count);
    return size * count;
}

int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* ex = static_cast<Exchange*>(user);
    return ex->request->keep_going() ? 0 : 1;
}

// The blank line after a final (non-1xx) status's headers marks the start of
// its body; a failure after it is a failure to read the body.
size_t on_header(char* data, size_t size, size_t count, void* user) {
    std::string_view line(data, size * count);
    auto* ex = static_cast<Exchange*>(user);
    if (line.starts_with("HTTP/")) ex->headers_done = false;
    else if (line == "\r\n" || line == "\n") ex->headers_done = true;
    else if (!ex->request->on_body) reserve_declared_length(ex->body, line);
    return size * count;
}

std::string describe(CURLcode code, const char* errbuf) {
    std::string out = curl_easy_strerror(code);
    if (errbuf[0]) {
        out += ": ";
        out += errbuf;
    }
    return out;
}

}  // namespace

struct Client::Impl {
    std::mutex mutex;  // one exchange at a time on the handle
    CURL* curl = nullptr;
    ClientOptions options;
    Slist connect_to;
    // The thread `send` runs its exchanges on, made by the first `send`.
    // Every exchange of the client on one thread keeps the handle, its
    // buffers and its connection's socket on one core: handed round a shared
    // pool, each exchange took about twice as long as the same one on a
    // single thread. Nothing run there holds the client, so this thread is
    // never joined from itself.
    std::once_flag exchanges_once;
    std::unique_ptr<runtime::asio::thread_pool> exchanges;
    runtime::asio::thread_pool& exchange_thread() {
        std::call_once(exchanges_once, [&] { exchanges = std::make_unique<runtime::asio::thread_pool>(1); });
        return *exchanges;
    }
    ~Impl() {
        if (exchanges) exchanges->join();
        if (curl) curl_easy_cleanup(curl);
    }
};

Client::Client(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Client::~Client() = default;

Result<std::shared_ptr<Client>> Client::create(ClientOptions options) {
    initialize();
    auto impl = std::make_unique<Impl>();
    impl->curl = curl_easy_init();
    if (!impl->curl) return Err("the HTTP client could not be created (curl_easy_init failed)");
    for (const auto& entry : options.connect_to)
        if (!append(impl->connect_to, entry)) return Err("the HTTP client could not be created (out of memory)");
    impl->options = std::move(options);
    return std::shared_ptr<Client>(new Client(std::move(impl)));
}

Result<Response> Client::perform(const Request& request) {
    std::lock_guard lock(impl_->mutex);
    CURL* c = impl_->curl;
    // Options are set afresh for every exchange; the reset keeps the pool of
    // connections, the DNS cache and the TLS sessions.
    curl_easy_reset(c);
    char errbuf[CURL_ERROR_SIZE] = {};
    Exchange ex;
    ex.curl = c;
    ex.request = &request;
    Slist headers;
    for (const auto& h : request.headers)
        if (!append(headers, h.name + ": " + h.value)) return Err("building the request failed: out of memory");
    const bool has_content_type = [&] {
        for (const auto& h : request.headers)
            if (curl_strnequal(h.name.c_str(), "content-type", 13)) return true;
        return false;
    }();
    // An empty value removes the header curl would add on its own.
    if (!append(headers, "Expect:")) return Err("building the request failed: out of memory");
    if (request.method == "POST" && !has_content_type && !append(headers, "Content-Type:"))
        return Err("building the request failed: out of memory");

    curl_easy_setopt(c, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    // Large answers arrive in fewer, larger reads than with curl's 16 KiB.
    curl_easy_setopt(c, CURLOPT_BUFFERSIZE, kReceiveBuffer);
    curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(c, CURLOPT_MAXAGE_CONN, long(impl_->options.idle_timeout.count()));
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    if (!impl_->options.ca_file.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, impl_->options.ca_file.c_str());
    if (impl_->connect_to) curl_easy_setopt(c, CURLOPT_CONNECT_TO, impl_->connect_to.get());
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &on_body);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &ex);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &on_header);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &ex);
    if (request.keep_going) {
        curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &on_progress);
        curl_easy_setopt(c, CURLOPT_XFERINFODATA, &ex);
    }
    if (request.method == "GET") {
        curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    } else if (request.method == "POST") {
        const std::string* body = request.body ? &*request.body : nullptr;
        curl_easy_setopt(c, CURLOPT_POST, 1L);
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body ? body->size() : 0));
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, body ? body->data() : "");
    } else {
        return Err("building the request failed: unsupported method " + request.method);
    }

    CURLcode code = curl_easy_perform(c);
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, nullptr);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, nullptr);
    if (code != CURLE_OK) {
        std::string text = describe(code, errbuf);
        if (status >= 200 && ex.headers_done) return Response{int(status), std::move(ex.body), std::move(text)};
        return Err("error sending request for url (" + request.url + "): " + text);
    }
    return Response{int(status), std::move(ex.body), std::nullopt};
}

runtime::Task<Result<Response>> Client::send(Request request) {
    runtime::Runtime* rt = runtime::Runtime::current();
    if (!rt) co_return Err("HTTP requests must run on a worker of the shared runtime");
    // The exchange is handed straight to the client's own thread and its
    // outcome straight back to this task's executor; the runtime's shutdown
    // still waits for every exchange in flight. The exchange holds the
    // client only through this frame, which keeps it until the task resumes
    // on a worker: a last reference dropped on the exchange thread would join
    // that thread from itself.
    auto self = shared_from_this();
    auto exchange = [client = self.get(), request = std::move(request)] { return client->perform(request); };
    auto done = co_await rt->run_on(impl_->exchange_thread(), exchange);
    if (!done) co_return done.error();
    co_return std::move(*done);
}

struct Chain::State {
    Client* client = nullptr;
    runtime::Runtime* rt = nullptr;
    runtime::asio::thread_pool* thread = nullptr;
    std::function<std::optional<Request>(const Response&)> then;
    size_t waiting = 0;

    std::mutex mutex;
    std::deque<Result<Response>> ready;
    std::optional<Request> parked;  // the next request, while more than `waiting` answers wait
    bool running = false;           // a step is queued or under way
    bool ended = false;             // no answer comes after those in `ready`
    bool dropped = false;
    runtime::detail::Wakeup taker;
    // The client, handed over by a chain dropped while a step was under way:
    // let go of on a worker, never on the client's own thread.
    std::shared_ptr<Client> keep;

    static void post_step(const std::shared_ptr<State>& s, Request request) {
        s->rt->post_on(*s->thread, [s, request = std::move(request)]() mutable { step(s, std::move(request)); });
    }

    // One exchange and what `then` makes of its answer, on the client's
    // thread.
    static void step(const std::shared_ptr<State>& s, Request request) {
        std::optional<Result<Response>> answer;
        std::optional<Request> next;
        bool go = false;
        {
            std::lock_guard lock(s->mutex);
            go = !s->dropped;
        }
        if (go) {
            try {
                answer.emplace(s->client->perform(request));
                if (*answer) next = s->then(**answer);
            } catch (const std::exception& e) {
                answer.emplace(Err(std::string("the exchange failed: ") + e.what()));
                next.reset();
            }
        }
        runtime::detail::Wakeup wake;
        std::shared_ptr<Client> keep;
        {
            std::lock_guard lock(s->mutex);
            if (s->dropped) {
                s->running = false;
                s->ended = true;
                keep = std::move(s->keep);
            } else {
                s->ready.push_back(std::move(*answer));
                if (!next) {
                    s->running = false;
                    s->ended = true;
                } else if (s->ready.size() > s->waiting) {
                    s->parked = std::move(next);
                    next.reset();
                    s->running = false;
                }
                wake = std::exchange(s->taker, nullptr);
            }
        }
        if (keep) runtime::asio::post(s->rt->executor(), [keep = std::move(keep)] {});
        if (wake) wake();
        if (next) post_step(s, std::move(*next));
    }
};

Chain::Chain(std::shared_ptr<State> state, std::shared_ptr<Client> client)
    : state_(std::move(state)), client_(std::move(client)) {}

Chain::~Chain() {
    std::optional<Request> parked;
    runtime::detail::Wakeup taker;
    {
        std::lock_guard lock(state_->mutex);
        state_->dropped = true;
        parked = std::move(state_->parked);
        state_->parked.reset();
        taker = std::exchange(state_->taker, nullptr);
        if (state_->running) state_->keep = std::move(client_);
    }
}

runtime::Task<std::optional<Result<Response>>> Chain::next() {
    const std::shared_ptr<State> s = state_;
    for (;;) {
        std::optional<Result<Response>> item;
        std::optional<Request> resume;
        bool ended = false;
        {
            std::lock_guard lock(s->mutex);
            if (!s->ready.empty()) {
                item.emplace(std::move(s->ready.front()));
                s->ready.pop_front();
                if (s->parked && s->ready.size() <= s->waiting) {
                    resume = std::move(s->parked);
                    s->parked.reset();
                    s->running = true;
                }
            } else {
                ended = s->ended && !s->running;
            }
        }
        if (resume) State::post_step(s, std::move(*resume));
        if (item) co_return item;
        if (ended) co_return std::nullopt;
        auto arm = [s](runtime::detail::Wakeup w) {
            std::unique_lock lock(s->mutex);
            if (!s->ready.empty() || (s->ended && !s->running)) {
                lock.unlock();
                w();
                return;
            }
            s->taker = std::move(w);
        };
        co_await runtime::detail::suspend(arm);
    }
}

Result<std::unique_ptr<Chain>> Client::chain(Request first, std::function<std::optional<Request>(const Response&)> then,
                                             size_t waiting) {
    runtime::Runtime* rt = runtime::Runtime::current();
    if (!rt) return Err("HTTP requests must run on a worker of the shared runtime");
    auto state = std::make_shared<Chain::State>();
    state->client = this;
    state->rt = rt;
    state->thread = &impl_->exchange_thread();
    state->then = std::move(then);
    state->waiting = waiting;
    state->running = true;
    Chain::State::post_step(state, std::move(first));
    return std::make_unique<Chain>(std::move(state), shared_from_this());
}

void initialize() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::string_view reason_phrase(int status) {
    switch (status) {
        case 100: return "Continue";
        case 101: return "Switching Protocols";
        case 102: return "Processing";
        case 200: return "OK";
        case 201: return "Created";
        case 202: return "Accepted";
        case 203: return "Non Authoritative Information";
        case 204: return "No Content";
        case 205: return "Reset Content";
        case 206: return "Partial Content";
        case 207: return "Multi-Status";
        case 208: return "Already Reported";
        case 226: return "IM Used";
        case 300: return "Multiple Choices";
        case 301: return "Moved Permanently";
        case 302: return "Found";
        case 303: return "See Other";
        case 304: return "Not Modified";
        case 305: return "Use Proxy";
        case 307: return "Temporary Redirect";
        case 308: return "Permanent Redirect";
        case 400: return "Bad Request";
        case 401: return "Unauthorized";
        case 402: return "Payment Required";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 405: return "Method Not Allowed";
        case 406: return "Not Acceptable";
        case 407: return "Proxy Authentication Required";
        case 408: return "Request Timeout";
        case 409: return "Conflict";
        case 410: return "Gone";
        case 411: return "Length Required";
        case 412: return "Precondition Failed";
        case 413: return "Payload Too Large";
        case 414: return "URI Too Long";
        case 415: return "Unsupported Media Type";
        case 416: return "Range Not Satisfiable";
        case 417: return "Expectation Failed";
        case 418: return "I'm a teapot";
        case 421: return "Misdirected Request";
        case 422: return "Unprocessable Entity";
        case 423: return "Locked";
        case 424: return "Failed Dependency";
        case 426: return "Upgrade Required";
        case 428: return "Precondition Required";
        case 429: return "Too Many Requests";
        case 431: return "Request Header Fields Too Large";
        case 451: return "Unavailable For Legal Reasons";
        case 500: return "Internal Server Error";
        case 501: return "Not Implemented";
        case 502: return "Bad Gateway";
        case 503: return "Service Unavailable";
        case 504: return "Gateway Timeout";
        case 505: return "HTTP Version Not Supported";
        case 506: return "Variant Also Negotiates";
        case 507: return "Insufficient Storage";
        case 508: return "Loop Detected";
        case 510: return "Not Extended";
        case 511: return "Network Authentication Required";
        default: return {};
    }
}

std::string status_text(int status) {
    std::string_view phrase = reason_phrase(status);
    return std::to_string(status) + " " + std::string(phrase.empty() ? "<unknown status code>" : phrase);
}

std::string percent_encode(std::string_view text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                          c == '.' || c == '_' || c == '~';
        if (unreserved) {
            out += char(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

}  // namespace platform::http
