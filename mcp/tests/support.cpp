/*
 * Implements the test client, the bridge-answering thread and the server fixture. A request goes
 * from Client through curl to the server; what the server puts on the bridge is taken by the
 * Drainer's thread, which runs the test's answer function, and curl's callbacks gather the
 * response into an HttpReply. The curl handle lives as long as its Client, so options set by one
 * request persist into the next unless set again. Shutdown order matters, since the Drainer's
 * thread ends only when its channel does.
 */
#include "support.h"

#include <gtest/gtest.h>

#include <cctype>

namespace mcp::test {
namespace {

// curl may deliver a body in several pieces, so each is appended. Returning anything other than
// the size received would make curl abort the transfer.
size_t collect_body(char* data, size_t size, size_t n, void* user) {
    static_cast<std::string*>(user)->append(data, size * n);
    return size * n;
}

// Runs once per header line; the status line and the closing blank line have no colon and are
// passed over. "Content-Type: text/plain" is stored as content-type with text/plain, and later
// colons stay in the value.
size_t collect_header(char* data, size_t size, size_t n, void* user) {
    std::string line(data, size * n);
    const size_t colon = line.find(':');
    if (colon != std::string::npos) {
        std::string name = line.substr(0, colon);
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        std::string value = line.substr(colon + 1);
        while (!value.empty() && (value.front() == ' ')) value.erase(0, 1);
        while (!value.empty() && (value.back() == '\n' || value.back() == '\r')) value.pop_back();
        static_cast<std::multimap<std::string, std::string>*>(user)->emplace(name, value);
    }
    return size * n;
}

struct CurlInit {
    CurlInit() { curl_global_init(CURL_GLOBAL_DEFAULT); }
};

}  // namespace

Client::Client() {
    // A function-local static runs the global setup once, before the first handle is created, even
    // if clients are constructed on several threads.
    static CurlInit init;
    curl_ = curl_easy_init();
}

Client::~Client() { curl_easy_cleanup(curl_); }

HttpReply Client::request(const std::string& method, const std::string& url, const std::optional<std::string>& body,
                          const std::vector<std::string>& headers) {
    HttpReply reply;
    curl_easy_setopt(curl_, CURLOPT_URL, url.c_str());
    // Keeps curl from using signals for timeouts, which is unsafe in a process with other threads.
    curl_easy_setopt(curl_, CURLOPT_NOSIGNAL, 1L);
    if (getenv("MCP_TEST_VERBOSE")) curl_easy_setopt(curl_, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(curl_, CURLOPT_TIMEOUT_MS, static_cast<long>(time_limit_.count()));
    if (method == "GET") {
        curl_easy_setopt(curl_, CURLOPT_HTTPGET, 1L);
        // Clears a verb such as DELETE left on the handle by an earlier request.
        curl_easy_setopt(curl_, CURLOPT_CUSTOMREQUEST, nullptr);
    } else if (body) {
        curl_easy_setopt(curl_, CURLOPT_POST, 1L);
        curl_easy_setopt(curl_, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
        // curl keeps this pointer without copying, so the body must outlive the transfer. The
        // explicit size lets it contain zero bytes.
        curl_easy_setopt(curl_, CURLOPT_POSTFIELDS, body->data());
        curl_easy_setopt(curl_, CURLOPT_CUSTOMREQUEST, method == "POST" ? nullptr : method.c_str());
    } else {
        // Starting from GET drops an earlier request's body; only the verb is then replaced.
        curl_easy_setopt(curl_, CURLOPT_HTTPGET, 1L);
        curl_easy_setopt(curl_, CURLOPT_CUSTOMREQUEST, method.c_str());
    }
    curl_slist* list = nullptr;
    for (const std::string& h : headers) list = curl_slist_append(list, h.c_str());
    curl_easy_setopt(curl_, CURLOPT_HTTPHEADER, list);
    curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, collect_body);
    curl_easy_setopt(curl_, CURLOPT_WRITEDATA, &reply.body);
    curl_easy_setopt(curl_, CURLOPT_HEADERFUNCTION, collect_header);
    curl_easy_setopt(curl_, CURLOPT_HEADERDATA, &reply.headers);
    const CURLcode rc = curl_easy_perform(curl_);
    curl_slist_free_all(list);
    // The handle must not keep pointing at the freed list.
    curl_easy_setopt(curl_, CURLOPT_HTTPHEADER, nullptr);
    // Only transport failures count here; a 404 reply is still CURLE_OK. The test continues and
    // the reply is returned either way.
    EXPECT_EQ(rc, CURLE_OK) << curl_easy_strerror(rc) << " for " << method << " " << url;
    curl_easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, &reply.status);
    return reply;
}

long Client::new_connections() const {
    long n = -1;
    curl_easy_getinfo(curl_, CURLINFO_NUM_CONNECTS, &n);
    return n;
}

// The thread starts after all members are initialized and captures this, so the object must stay
// at its address. The count rises after the answer function returns, so it can briefly lag a reply
// already sent.
Drainer::Drainer(BridgeReceiver rx, Answer answer) : rx_(std::move(rx)), answer_(std::move(answer)) {
    thread_ = std::thread([this] {
        while (true) {
            auto r = rx_.recv();
            if (!r.ok()) return;
            answer_(*r.value);
            ++handled_;
        }
    });
}

// Blocks until the channel closes and any running answer returns.
Drainer::~Drainer() {
    if (thread_.joinable()) thread_.join();
}

// On failure both members stay empty, and url() must not be called.
TestServer::TestServer(Drainer::Answer answer, ServerOptions options) {
    auto started = start_server(std::move(options));
    if (!started) {
        ADD_FAILURE() << "start_server: " << started.message();
        return;
    }
    handle.emplace(std::move(started->handle));
    drainer.emplace(std::move(started->bridge), std::move(answer));
}

// Members would otherwise be destroyed in reverse order, joining the drainer while the server
// still held the channel open.
TestServer::~TestServer() {
    // The server first: its end of the bridge goes, which ends the drainer.
    handle.reset();
    drainer.reset();
}

std::string TestServer::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(handle->port()) + path;
}

// params and id are inserted as raw JSON, so a string id needs its own quotes; method is quoted
// here but not escaped.
std::string rpc(const std::string& method, const std::string& params, const std::string& id) {
    return R"({"jsonrpc":"2.0","id":)" + id + R"(,"method":")" + method + R"(","params":)" + params + "}";
}

}  // namespace mcp::test
