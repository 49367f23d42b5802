// The collaboration client's one source of TLS settings and HTTP clients.
// A server may present a self-signed certificate, so trust on first use is
// added to the ordinary check against the compiled-in roots: a server's
// certificate whose SHA-256 fingerprint the user pinned is accepted as it
// is. The module never asks the user anything; when a certificate is
// refused its fingerprint waits in the client's rejected slot for the
// caller to offer.
//
// A server is named by its address as the session stores it: "https://"
// and host:port for a TLS server, host:port alone for a plain one. Only the
// exact prefix "https://" means TLS.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/core/result.h"

typedef struct ssl_ctx_st SSL_CTX;
typedef struct x509_st X509;

namespace vantorix::collab_tls {

// ---- the pin store

// Pin key (the address without "https://") to fingerprint.
using CertPins = std::unordered_map<std::string, std::string>;

// VANTORIX_COLLAB_PINS unchanged when set; else HOME, USERPROFILE or "."
// (a variable set to nothing is used as it is) joined with
// ".config/vantorix/collab-cert-pins.json".
std::filesystem::path cert_pins_path();

// The stored pins; empty on any failure (no file, not UTF-8, not one JSON
// object of strings, trailing text), silently.
CertPins load_cert_pins();

// Adds or replaces one pin and rewrites the store atomically. Load, change
// and write run under one process-wide lock, so concurrent saves keep every
// pin. A failed write is logged; the pin is then not kept.
void save_cert_pins(std::string_view key, std::string_view fingerprint);

// The store's text: "{}" when empty, else one "key": "value" per line,
// two spaces in, no line break after the closing brace.
std::string cert_pins_text(const CertPins& pins);

// The address without a leading "https://" (a view of the argument).
std::string_view pin_key(std::string_view server);

// Whether the address names a TLS server.
bool is_tls_address(std::string_view server);

// SHA-256 of the certificate's DER form as 64 lower-case hex digits.
std::string cert_fingerprint(X509* cert);

// ---- the verifier's report

// The fingerprint of the last certificate a verifier refused. One slot
// belongs to one client or configuration; the verifier writes it from the
// handshake's thread, the caller reads it after a failed request.
class RejectedSlot {
public:
    void store(std::string fingerprint);
    std::optional<std::string> peek() const;
    // The value, leaving the slot empty.
    std::optional<std::string> take();

private:
    mutable std::mutex mutex_;
    std::optional<std::string> fingerprint_;
};
using Rejected = std::shared_ptr<RejectedSlot>;

// ---- the TLS configuration

// Replaces the compiled-in roots with the certificates of `pem` for every
// configuration built afterwards (tests install a CA of their own); an empty
// text restores the compiled-in set.
void set_trust_roots_for_testing(std::string pem);

// Configures a client context for one TLS server: TLS 1.2 and 1.3, the nine
// signature schemes, the compiled-in roots as the only trust store, the
// host name or address of `server`, and the verifier (a pin match accepts;
// otherwise the standard check, whose refusal records the fingerprint in
// `rejected`). `pin` is the fingerprint pinned for the server, if any.
// Errors: "tls verifier: …" when the roots cannot be read, "tls: …".
platform::Result<void> configure_client_context(SSL_CTX* ctx, std::string_view server, std::optional<std::string> pin,
                                                Rejected rejected);

// A new client context for a TLS server with its pin looked up in the
// store, and its own rejected slot. For the websocket's TLS stream.
struct ClientConfig {
    std::shared_ptr<SSL_CTX> context;
    Rejected rejected;
};
platform::Result<ClientConfig> client_config(std::string_view server);

// ---- the blocking HTTP client

struct HttpResponse {
    long status = 0;
    std::string body;
    // Names in lower case, in arrival order.
    std::vector<std::pair<std::string, std::string>> headers;
    // The first header of that name (compared without case).
    std::optional<std::string> header(std::string_view name) const;
};

// One server's client: every request verifies the certificate through the
// configuration the client was built with (a pin saved later takes effect
// for clients built later). Requests through one client run one at a time.
class HttpClient {
public:
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // One exchange; any status is a response. Fails with libcurl's text when
    // nothing arrives (refused, timed out, handshake refused).
    platform::Result<HttpResponse> request(std::string_view method, std::string_view url,
                                           const std::vector<std::string>& headers,
                                           std::optional<std::string_view> body = std::nullopt);
    platform::Result<HttpResponse> get(std::string_view url, const std::vector<std::string>& headers) {
        return request("GET", url, headers);
    }

    std::chrono::milliseconds timeout() const;

    struct Impl;

private:
    friend struct HttpClientBuilder;
    explicit HttpClient(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

struct PinnedClient {
    std::unique_ptr<HttpClient> client;
    Rejected rejected;
};

// The whole-request time limit when the caller gives none.
inline constexpr std::chrono::milliseconds kDefaultTimeout{30'000};

// A client for `server`: TLS with the verifier for a "https://" address
// (which then speaks only HTTPS), plain HTTP otherwise (only HTTP; its slot
// stays empty). Errors: those of `configure_client_context` or libcurl's.
platform::Result<PinnedClient> http_client(std::string_view server,
                                           std::optional<std::chrono::milliseconds> timeout = std::nullopt);

}  // namespace vantorix::collab_tls
