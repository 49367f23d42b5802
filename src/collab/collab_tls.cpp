/*
 * Talks to a collaboration server over HTTP or TLS and decides which certificates are accepted:
 * one that checks out against the trusted roots and the host, or one whose fingerprint is pinned
 * for that address. http_client reads the pin and prepares a libcurl handle; for a TLS connection
 * libcurl calls back into configure_client_context, which installs roots, host and verify
 * callback. A refused certificate leaves its fingerprint in the slot returned with the client, and
 * once that is saved as a pin, a client built afterwards accepts it. The parsed roots and the pin
 * file are shared by the whole process.
 */
#include "src/collab/collab_tls.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>

#include "platform/core/atomic_write.h"
#include "platform/core/log.h"
#include "platform/http/client.h"
#include "warehouse/backends/postgres/postgres_tls.h"

namespace vantorix::collab_tls {
namespace {

constexpr std::string_view kTlsPrefix = "https://";
constexpr std::string_view kLogTarget = "Vantorix::collab_tls";

// ECDSA P-384 and P-256, Ed25519, RSA-PSS and RSA PKCS#1 v1.5 with SHA-512,
// -384 and -256: the schemes offered, strongest first.
constexpr const char* kSignatureSchemes =
    "ecdsa_secp384r1_sha384:ecdsa_secp256r1_sha256:ed25519:rsa_pss_rsae_sha512:rsa_pss_rsae_sha384:"
    "rsa_pss_rsae_sha256:rsa_pkcs1_sha512:rsa_pkcs1_sha384:rsa_pkcs1_sha256";

// Load, change and save of the pin store, across every thread.
std::mutex& pins_mutex() {
    static std::mutex m;
    return m;
}

std::string openssl_error_text() {
    unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code == 0) return "unknown error";
    char buffer[256];
    ERR_error_string_n(code, buffer, sizeof buffer);
    return buffer;
}

// ---- the roots: parsed once per root text, shared read-only by every context

struct RootsCache {
    std::mutex mutex;
    std::optional<std::string> replacement;
    X509_STORE* store = nullptr;  // one reference held here
};

RootsCache& roots_cache() {
    static RootsCache c;
    return c;
}

// The caller owns the returned store. Reading stops where no further certificate can be read;
// those added until then stay, and only a store without one is an error.
platform::Result<X509_STORE*> parse_roots(std::string_view pem) {
    X509_STORE* store = X509_STORE_new();
    if (!store) return platform::Err("tls verifier: " + openssl_error_text());
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    if (!bio) {
        X509_STORE_free(store);
        return platform::Err("tls verifier: " + openssl_error_text());
    }
    size_t added = 0;
    while (X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)) {
        if (X509_STORE_add_cert(store, cert) == 1) ++added;
        X509_free(cert);
    }
    ERR_clear_error();  // the end of the text reads as a PEM error
    BIO_free(bio);
    if (added == 0) {
        X509_STORE_free(store);
        return platform::Err("tls verifier: no usable root certificate");
    }
    return store;
}

// A new reference to the root store, the caller's to release.
platform::Result<X509_STORE*> trust_roots() {
    RootsCache& c = roots_cache();
    std::lock_guard lock(c.mutex);
    if (!c.store) {
        auto parsed = parse_roots(c.replacement ? std::string_view(*c.replacement)
                                                : warehouse::postgres::compiled_in_roots_pem());
        if (!parsed) return parsed.error();
        c.store = *parsed;
    }
    // Taken under the lock, so that set_trust_roots_for_testing cannot free the store between the
    // look at it and the new reference.
    X509_STORE_up_ref(c.store);
    return c.store;
}

// The host of host:port, "[v6]:port" or a bare host.
std::string host_of(std::string_view address) {
    if (!address.empty() && address.front() == '[') {
        // "[::1]:8443" has its closing bracket at 4 and gives the three characters from 1, "::1".
        // Without a closing bracket the rest of the text is the host.
        size_t close = address.find(']');
        return std::string(address.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
    }
    size_t slash = address.find('/');
    if (slash != std::string_view::npos) address = address.substr(0, slash);
    // Exactly one colon means host:port, so "host:9000" loses its port, while a bare "::1" has two
    // colons and stays whole.
    if (std::count(address.begin(), address.end(), ':') == 1) address = address.substr(0, address.find(':'));
    return std::string(address);
}

bool is_ip_literal(const std::string& host) {
    unsigned char buffer[16];
    return inet_pton(AF_INET, host.c_str(), buffer) == 1 || inet_pton(AF_INET6, host.c_str(), buffer) == 1;
}

// What the verify callback needs, owned by whoever owns the context.
struct Verifier {
    std::optional<std::string> pin;
    Rejected rejected;
};

// Replaces OpenSSL's own verification in a handshake; 1 accepts the certificate and 0 refuses it.
// The pin is tried first because a self-signed certificate, for one, would fail the chain check.
// Where the pin does not match, the ordinary check still decides.
int verify_certificate(X509_STORE_CTX* store_ctx, void* arg) {
    auto* verifier = static_cast<Verifier*>(arg);
    X509* leaf = X509_STORE_CTX_get0_cert(store_ctx);
    if (!leaf) return 0;
    std::string fingerprint = cert_fingerprint(leaf);
    if (verifier->pin && *verifier->pin == fingerprint) {
        // Chain, names and dates are not looked at: the user vouched for
        // exactly this certificate. The result must read as verified, or
        // libcurl refuses the connection afterwards.
        X509_STORE_CTX_set_error(store_ctx, X509_V_OK);
        return 1;
    }
    // Applies the roots and the host name or address that configure_client_context set on the
    // context. Only a certificate refused here has its fingerprint put into the slot.
    if (X509_verify_cert(store_ctx) == 1) return 1;
    verifier->rejected->store(std::move(fingerprint));
    return 0;
}

int verifier_index() {
    // Registered once per process, on first use. The free function ties the Verifier's life to the
    // context: OpenSSL calls it when the context is freed, and for a context without one it
    // deletes null, which does nothing.
    static const int index = SSL_CTX_get_ex_new_index(
        0, nullptr, nullptr, nullptr, [](void*, void* ptr, CRYPTO_EX_DATA*, int, long, void*) {
            delete static_cast<Verifier*>(ptr);
        });
    return index;
}

}  // namespace

// ---- the pin store

std::filesystem::path cert_pins_path() {
    if (const char* pins = std::getenv("VANTORIX_COLLAB_PINS")) return std::filesystem::path(pins);
    const char* base = std::getenv("HOME");
    if (!base) base = std::getenv("USERPROFILE");
    std::filesystem::path folder = base ? std::filesystem::path(base) : std::filesystem::path(".");
    return folder / ".config/vantorix/collab-cert-pins.json";
}

// Takes no lock, as save_cert_pins calls it while holding pins_mutex, and a std::mutex must not be
// locked twice by one thread. A missing file, bad JSON or a single value that is not a string
// gives an empty map, not part of one.
CertPins load_cert_pins() {
    std::ifstream in(cert_pins_path(), std::ios::binary);
    if (!in) return {};
    std::stringstream text;
    text << in.rdbuf();
    CertPins pins;
    try {
        // The parser refuses invalid UTF-8 and anything after the value.
        nlohmann::json doc = nlohmann::json::parse(text.str());
        if (!doc.is_object()) return {};
        for (auto& [key, value] : doc.items()) {
            if (!value.is_string()) return {};
            pins[key] = value.get<std::string>();
        }
    } catch (const nlohmann::json::exception&) {
        return {};
    }
    return pins;
}

// The text is put together by hand to fix its layout: each pair on a line of its own, indented by
// two spaces. Quoting is left to the JSON library, which here replaces invalid UTF-8 instead of
// throwing.
std::string cert_pins_text(const CertPins& pins) {
    if (pins.empty()) return "{}";
    auto quoted = [](const std::string& s) {
        return nlohmann::json(s).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    };
    std::string out = "{";
    bool first = true;
    for (const auto& [key, value] : pins) {
        if (!first) out += ",";
        first = false;
        out += "\n  " + quoted(key) + ": " + quoted(value);
    }
    out += "\n}";
    return out;
}

void save_cert_pins(std::string_view key, std::string_view fingerprint) {
    // Held from the load to the write, or two threads saving at once could each write a file
    // without the other's pin.
    std::lock_guard lock(pins_mutex());
    CertPins pins = load_cert_pins();
    pins[std::string(key)] = std::string(fingerprint);
    std::filesystem::path path = cert_pins_path();
    if (path.has_parent_path()) {
        std::error_code ignored;
        std::filesystem::create_directories(path.parent_path(), ignored);
    }
    auto written = platform::write_file_atomic(path, cert_pins_text(pins), 0600);
    if (!written)
        VX_LOG_WARN(kLogTarget, "collab tls: cannot write pin store {}: {}", path.string(), written.message());
}

// Pins are kept under the address without its scheme, so "host:8443" with and without the prefix
// shares one entry. The port stays part of the key.
std::string_view pin_key(std::string_view server) {
    if (server.size() >= kTlsPrefix.size() && server.starts_with(kTlsPrefix)) return server.substr(kTlsPrefix.size());
    return server;
}

bool is_tls_address(std::string_view server) { return server.starts_with(kTlsPrefix); }

std::string cert_fingerprint(X509* cert) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (X509_digest(cert, EVP_sha256(), digest, &length) != 1) return {};
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(length * 2);
    // High half first: the byte 0xaf becomes "af". The 32 bytes of SHA-256 give 64 lower-case
    // digits, and as pins are compared as text, that spelling is part of the stored format.
    for (unsigned int i = 0; i < length; ++i) {
        out += kHex[digest[i] >> 4];
        out += kHex[digest[i] & 15];
    }
    return out;
}

// ---- the rejected slot

void RejectedSlot::store(std::string fingerprint) {
    std::lock_guard lock(mutex_);
    fingerprint_ = std::move(fingerprint);
}

std::optional<std::string> RejectedSlot::peek() const {
    std::lock_guard lock(mutex_);
    return fingerprint_;
}

std::optional<std::string> RejectedSlot::take() {
    // Hands the fingerprint out once: a second call returns nothing until another certificate is
    // refused, while peek leaves it in place.
    std::lock_guard lock(mutex_);
    return std::exchange(fingerprint_, std::nullopt);
}

// ---- the TLS configuration

void set_trust_roots_for_testing(std::string pem) {
    RootsCache& c = roots_cache();
    std::lock_guard lock(c.mutex);
    // Only the cache's reference is dropped; contexts made earlier hold their own and keep the old
    // roots. An empty text goes back to the compiled-in ones.
    if (c.store) X509_STORE_free(c.store);
    c.store = nullptr;
    if (pem.empty())
        c.replacement.reset();
    else
        c.replacement = std::move(pem);
}

platform::Result<void> configure_client_context(SSL_CTX* ctx, std::string_view server, std::optional<std::string> pin,
                                                Rejected rejected) {
    auto roots = trust_roots();
    if (!roots) return roots.error();
    SSL_CTX_set_cert_store(ctx, *roots);  // takes the reference

    if (SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION) != 1 ||
        SSL_CTX_set_max_proto_version(ctx, TLS1_3_VERSION) != 1 ||
        SSL_CTX_set1_sigalgs_list(ctx, kSignatureSchemes) != 1)
        return platform::Err("tls: " + openssl_error_text());

    X509_VERIFY_PARAM* param = SSL_CTX_get0_param(ctx);
    std::string host = host_of(pin_key(server));
    // A certificate lists addresses and host names as separate kinds of entry, so OpenSSL has to
    // be told which kind to match.
    int named = is_ip_literal(host) ? X509_VERIFY_PARAM_set1_ip_asc(param, host.c_str())
                                    : X509_VERIFY_PARAM_set1_host(param, host.c_str(), host.size());
    if (named != 1) return platform::Err("tls: " + openssl_error_text());

    auto* verifier = new Verifier{std::move(pin), std::move(rejected)};
    // Once this succeeds the context owns the verifier and frees it; until then it has to be
    // deleted by hand.
    if (SSL_CTX_set_ex_data(ctx, verifier_index(), verifier) != 1) {
        delete verifier;
        return platform::Err("tls: " + openssl_error_text());
    }
    // With SSL_VERIFY_NONE a client handshake would go on even when the callback returns 0.
    SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
    SSL_CTX_set_cert_verify_callback(ctx, verify_certificate, verifier);
    return platform::Ok();
}

namespace {

std::optional<std::string> stored_pin(std::string_view server) {
    CertPins pins = load_cert_pins();
    auto it = pins.find(std::string(pin_key(server)));
    if (it == pins.end()) return std::nullopt;
    return it->second;
}

}  // namespace

platform::Result<ClientConfig> client_config(std::string_view server) {
    std::shared_ptr<SSL_CTX> ctx(SSL_CTX_new(TLS_client_method()), SSL_CTX_free);
    if (!ctx) return platform::Err("tls: " + openssl_error_text());
    auto rejected = std::make_shared<RejectedSlot>();
    // The pin is read from disk at this moment; one saved later counts only for configurations
    // built afterwards. The slot is shared by the caller and the verifier inside the context.
    auto configured = configure_client_context(ctx.get(), server, stored_pin(server), rejected);
    if (!configured) return configured.error();
    return ClientConfig{std::move(ctx), std::move(rejected)};
}

// ---- the blocking HTTP client

std::optional<std::string> HttpResponse::header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
        // The lengths are compared first because std::equal reads as many characters of `name` as
        // the key has. The first matching header wins.
        if (key.size() == name.size() &&
            std::equal(key.begin(), key.end(), name.begin(),
                       [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) ==
                                                   std::tolower(static_cast<unsigned char>(b)); }))
            return value;
    }
    return std::nullopt;
}

// Stays at one address for the client's whole life: only the pointer to it is moved, and libcurl
// holds that same address as the argument of on_ssl_context.
struct HttpClient::Impl {
    CURL* curl = nullptr;
    std::string server;
    bool tls = false;
    std::optional<std::string> pin;
    Rejected rejected;
    std::chrono::milliseconds timeout{kDefaultTimeout};
    // The verifier of the last context libcurl asked for; curl makes one
    // context per connection and each gets its own.
    std::string context_error;

    ~Impl() {
        if (curl) curl_easy_cleanup(curl);
    }
};

namespace {

CURLcode on_ssl_context(CURL*, void* ssl_ctx, void* user) {
    auto* impl = static_cast<HttpClient::Impl*>(user);
    auto configured = configure_client_context(static_cast<SSL_CTX*>(ssl_ctx), impl->server, impl->pin,
                                               impl->rejected);
    if (configured) return CURLE_OK;
    // The reason is kept for `request`, which reports it in place of libcurl's general text; the
    // code returned here stops the connection.
    impl->context_error = configured.message();
    return CURLE_SSL_CERTPROBLEM;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
    static_cast<std::string*>(user)->append(data, size * count);
    // Any other count makes libcurl abort the transfer.
    return size * count;
}

size_t on_header(char* data, size_t size, size_t count, void* user) {
    auto* response = static_cast<HttpResponse*>(user);
    std::string_view line(data, size * count);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    if (line.starts_with("HTTP/")) {
        response->headers.clear();  // a new answer (after a 100 Continue)
        return size * count;
    }
    size_t colon = line.find(':');
    if (colon == std::string_view::npos) return size * count;
    std::string name(line.substr(0, colon));
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
    response->headers.emplace_back(std::move(name), std::string(value));
    return size * count;
}

}  // namespace

HttpClient::HttpClient(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
HttpClient::~HttpClient() = default;

std::chrono::milliseconds HttpClient::timeout() const { return impl_->timeout; }

// One call at a time per client, since its calls share one libcurl handle. Any HTTP status is a
// success here; an error means that no complete answer came.
platform::Result<HttpResponse> HttpClient::request(std::string_view method, std::string_view url,
                                                   const std::vector<std::string>& headers,
                                                   std::optional<std::string_view> body) {
    CURL* curl = impl_->curl;
    const std::string url_text(url);
    const std::string method_text(method);
    curl_easy_setopt(curl, CURLOPT_URL, url_text.c_str());
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method_text == "GET" ? nullptr : method_text.c_str());
    // Clearing POSTFIELDS at the end of the previous call leaves the handle set to POST, so each
    // call starts again from GET.
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    // Declared outside the block since libcurl does not copy POSTFIELDS: the bytes have to live
    // until the transfer is over.
    std::string body_text;
    if (body) {
        body_text.assign(*body);
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body_text.data());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body_text.size()));
        // Matters for a GET with a body: its method was cleared above, and POSTFIELDS alone would
        // send it as a POST.
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method_text.c_str());
    }
    curl_slist* list = nullptr;
    for (const auto& h : headers) list = curl_slist_append(list, h.c_str());
    // A name with no value removes the header, so libcurl does not wait for a 100 Continue before
    // sending a larger body.
    list = curl_slist_append(list, "Expect:");
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list);

    HttpResponse response;
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &response.body);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &response);
    char error_buffer[CURL_ERROR_SIZE] = {0};
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_buffer);
    impl_->context_error.clear();

    CURLcode code = curl_easy_perform(curl);
    // The handle outlives this call, so it must let go of the pointers to the list, the buffer and
    // the body before they disappear.
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, nullptr);
    curl_slist_free_all(list);
    if (code != CURLE_OK) {
        if (!impl_->context_error.empty()) return platform::Err(impl_->context_error);
        std::string text = curl_easy_strerror(code);
        if (error_buffer[0]) text += std::string(": ") + error_buffer;
        return platform::Err(std::move(text));
    }
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &response.status);
    return response;
}

struct HttpClientBuilder {
    static std::unique_ptr<HttpClient> make(std::unique_ptr<HttpClient::Impl> impl) {
        return std::unique_ptr<HttpClient>(new HttpClient(std::move(impl)));
    }
};

platform::Result<PinnedClient> http_client(std::string_view server, std::optional<std::chrono::milliseconds> timeout) {
    platform::http::initialize();
    auto impl = std::make_unique<HttpClient::Impl>();
    impl->server = std::string(server);
    impl->tls = server.size() >= kTlsPrefix.size() && is_tls_address(server);
    impl->rejected = std::make_shared<RejectedSlot>();
    impl->timeout = timeout.value_or(kDefaultTimeout);
    if (impl->tls) {
        impl->pin = stored_pin(server);
        // The roots are read here so a broken root set fails the build of
        // the client, not each request.
        auto roots = trust_roots();
        if (!roots) return roots.error();
        // Only the check was wanted; the cache keeps its own reference, so on_ssl_context finds
        // the roots already parsed.
        X509_STORE_free(*roots);
    }
    impl->curl = curl_easy_init();
    if (!impl->curl) return platform::Err("the HTTP client could not be created (curl_easy_init failed)");
    CURL* curl = impl->curl;
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(impl->timeout.count()));
    // A redirect comes back as its 3xx status, so the bearer token in the headers is not sent on
    // to another address; the presence request counts it as a failure.
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_PROXY, "");  // a collaboration server is reached directly
    if (impl->tls) {
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
        // The trust store is the one the context function installs; libcurl
        // must not read the system's.
        curl_easy_setopt(curl, CURLOPT_CAINFO, nullptr);
        curl_easy_setopt(curl, CURLOPT_CAPATH, nullptr);
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 0L);  // the verifier checks the name, or the pin
        curl_easy_setopt(curl, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
        // A resumed session brings no certificate, so the verify callback would not run. Without
        // the cache each new connection is checked.
        curl_easy_setopt(curl, CURLOPT_SSL_SESSIONID_CACHE, 0L);
        curl_easy_setopt(curl, CURLOPT_SSL_CTX_FUNCTION, on_ssl_context);
        curl_easy_setopt(curl, CURLOPT_SSL_CTX_DATA, impl.get());
    } else {
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http");
    }
    // Copied before `impl` is moved away, so the caller and the client look at the same slot. For
    // a plain HTTP server it stays empty.
    Rejected rejected = impl->rejected;
    return PinnedClient{HttpClientBuilder::make(std::move(impl)), std::move(rejected)};
}

}  // namespace vantorix::collab_tls
