// A loopback HTTP server for the collaboration client's tests and
// benchmarks: plain or TLS with a key and certificate made on the spot
// through OpenSSL (nothing on disk), answering every request with one
// canned response, or never answering at all.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>
#include <thread>

namespace vantorix::testing {

// Makes EC keys and X.509 certificates in memory and runs a one-thread HTTP/1.1 server that can
// present them. make_key and make_cert return owning pointers, while TestServer takes raw ones in
// its options. Its constructor binds, fills the TLS context and starts the thread, so the port is
// known once it returns. run accepts one client at a time, and serve keeps that client until it
// hangs up or the server stops, storing each request head under the mutex before answering. The
// destructor raises the stop flag and joins the thread before it frees the socket and context that
// thread uses.
struct KeyDeleter {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct CertDeleter {
    void operator()(X509* c) const { X509_free(c); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyDeleter>;
using Cert = std::unique_ptr<X509, CertDeleter>;

// A failed generation gives an empty Key, not an exception.
inline Key make_key() { return Key(EVP_EC_gen("P-256")); }

// The defaults describe a leaf certificate for the loopback address, valid from yesterday for 30
// more days.
struct CertSpec {
    std::string common_name = "127.0.0.1";
    // Written in OpenSSL's extension syntax, with a type prefix such as IP: or DNS:. It is left
    // out when empty, and also when `ca` is set.
    std::string san = "IP:127.0.0.1";
    // Days relative to now, negative for the past. For example, -2 here with -1 for the end gives
    // a certificate that has already expired.
    long not_before_days = -1;
    long not_after_days = 30;
    bool ca = false;
};

// Signed by `issuer` (with its key), or self-signed when there is none.
inline Cert make_cert(EVP_PKEY* key, const CertSpec& spec, X509* issuer = nullptr, EVP_PKEY* issuer_key = nullptr) {
    // Shared by all calls and atomic, so certificates made on several threads still get different
    // serial numbers.
    static std::atomic<long> serial{1};
    Cert cert(X509_new());
    // The stored version counts from zero, so 2 means X.509 v3, the version that allows the
    // extensions added below.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial++);
    // The offset is in seconds from now: -1 day becomes -86400.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), spec.not_before_days * 86400L);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), spec.not_after_days * 86400L);
    X509_set_pubkey(cert.get(), key);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(spec.common_name.c_str()), -1, -1, 0);
    // The name is copied here, so for a self-signed certificate the subject must already hold its
    // common name.
    X509_set_issuer_name(cert.get(), issuer ? X509_get_subject_name(issuer) : name);
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer ? issuer : cert.get(), cert.get(), nullptr, nullptr, 0);
    // Builds one extension from its text form. X509_add_ext stores a copy, which is why `ext` is
    // freed here.
    auto add = [&](int nid, const char* value) {
        X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
        if (!ext) throw std::runtime_error("make_cert: bad extension");
        X509_add_ext(cert.get(), ext, -1);
        X509_EXTENSION_free(ext);
    };
    if (spec.ca) {
        add(NID_basic_constraints, "critical,CA:TRUE");
        add(NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        add(NID_basic_constraints, "CA:FALSE");
        if (!spec.san.empty()) add(NID_subject_alt_name, spec.san.c_str());
    }
    // Signing comes last because the signature covers all the fields set above. A caller that
    // names an issuer passes the issuer's key too; otherwise the certificate's own key signs.
    X509_sign(cert.get(), issuer_key ? issuer_key : key, EVP_sha256());
    return cert;
}

inline std::string cert_pem(X509* cert) {
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, cert);
    char* data = nullptr;
    long n = BIO_get_mem_data(bio, &data);
    // `data` points into the BIO's own buffer, so the text is copied out before the BIO is freed.
    std::string out(data, static_cast<size_t>(n));
    BIO_free(bio);
    return out;
}

// Serves on 127.0.0.1 at an ephemeral port until destroyed.
class TestServer {
public:
    // The key and certificate are used only in the constructor, where the TLS context takes its
    // own references. They need not outlive it.
    struct Options {
        EVP_PKEY* key = nullptr;  // with `cert`: TLS
        X509* cert = nullptr;
        int status = 200;
        std::string reason = "OK";
        std::string body = "[]";
        std::string extra_headers;  // whole lines, each ending in "\r\n"
        bool silent = false;        // accept, read, never answer
        int port = 0;               // 0: any free port
        // When set, the whole answer to a request, by its head.
        std::function<std::string(const std::string& head)> respond;
    };

    static std::string http_response(int status, const std::string& reason, const std::string& body,
                                     const std::string& extra_headers = "") {
        // The connection stays open after an answer, so the client finds the end of the body by
        // Content-Length, counted in bytes.
        return "HTTP/1.1 " + std::to_string(status) + " " + reason +
               "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" +
               extra_headers + "\r\n" + body;
    }

    explicit TestServer(Options options) : options_(std::move(options)) {
        ::signal(SIGPIPE, SIG_IGN);  // a client that hangs up mid-write is no crash
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(static_cast<uint16_t>(options_.port));
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd_, 16) != 0)
            throw std::runtime_error("TestServer: cannot listen");
        // With port 0 the system picks the port at bind time, so the real number has to be read
        // back from the socket.
        socklen_t len = sizeof addr;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        if (options_.cert) {
            ctx_ = SSL_CTX_new(TLS_server_method());
            SSL_CTX_use_certificate(ctx_, options_.cert);
            SSL_CTX_use_PrivateKey(ctx_, options_.key);
        }
        // Started last, since run uses the listening socket and the TLS context at once.
        thread_ = std::thread([this] { run(); });
    }

    ~TestServer() {
        stop_ = true;
        thread_.join();
        ::close(fd_);
        if (ctx_) SSL_CTX_free(ctx_);
    }

    int port() const { return port_; }
    std::string host_port() const { return "127.0.0.1:" + std::to_string(port_); }
    // The count rises after the head has been stored, so a caller that sees n requests here finds
    // at least n heads.
    int requests() const { return requests_; }
    // The last request's head, as it arrived.
    std::string last_request() const {
        std::lock_guard lock(mutex_);
        return last_request_;
    }
    // Every request's head, in arrival order.
    std::vector<std::string> request_heads() const {
        std::lock_guard lock(mutex_);
        return heads_;
    }

private:
    void run() {
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            // A timeout and an error both go back to the loop test, so the stop flag is looked at
            // about every 20 ms.
            if (::poll(&p, 1, 20) <= 0) continue;
            int client = ::accept(fd_, nullptr, nullptr);
            if (client < 0) continue;
            // The handshake's last records go out in several writes; without
            // this the second waits for the client's delayed ACK.
            int one = 1;
            ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            serve(client);
            ::close(client);
        }
    }

    // Reads with a short poll so the stop flag is seen.
    bool read_some(int client, SSL* ssl, std::string& into) {
        char buffer[4096];
        for (;;) {
            if (stop_) return false;
            // Bytes that OpenSSL has already decrypted no longer make the socket readable. Polling
            // while some are pending could wait for data that is already here.
            if (!ssl || SSL_pending(ssl) == 0) {
                pollfd p{client, POLLIN, 0};
                if (::poll(&p, 1, 20) <= 0) continue;
            }
            int n = ssl ? SSL_read(ssl, buffer, sizeof buffer) : static_cast<int>(::read(client, buffer, sizeof buffer));
            // End of stream and read errors are treated alike: the caller ends this connection.
            if (n <= 0) return false;
            into.append(buffer, static_cast<size_t>(n));
            return true;
        }
    }

    void serve(int client) {
        SSL* ssl = nullptr;
        if (ctx_) {
            ssl = SSL_new(ctx_);
            SSL_set_fd(ssl, client);
            // A client that refuses the certificate ends here, before any head is read, so it does
            // not count as a request.
            if (SSL_accept(ssl) != 1) {
                SSL_free(ssl);
                return;
            }
        }
        for (;;) {  // keep-alive: one request after another
            std::string head;
            while (head.find("\r\n\r\n") == std::string::npos)
                if (!read_some(client, ssl, head)) goto done;
            {
                std::lock_guard lock(mutex_);
                last_request_ = head;
                heads_.push_back(head);
            }
            ++requests_;
            if (options_.silent) {
                // Keeps the connection open and reads on without answering, until the client gives
                // up or the server is destroyed.
                while (read_some(client, ssl, head)) {
                }
                goto done;
            }
            // The text from `respond` is written as it stands, so it has to include the status
            // line and headers; http_response builds such a text.
            std::string response = options_.respond ? options_.respond(head)
                                                    : http_response(options_.status, options_.reason, options_.body,
                                                                    options_.extra_headers);
            if (ssl)
                SSL_write(ssl, response.data(), static_cast<int>(response.size()));
            else
                (void)!::write(client, response.data(), response.size());
        }
    done:
        if (ssl) {
            SSL_shutdown(ssl);
            SSL_free(ssl);
        }
    }

    Options options_;
    int fd_ = -1;
    int port_ = 0;
    SSL_CTX* ctx_ = nullptr;
    std::atomic<bool> stop_{false};
    std::atomic<int> requests_{0};
    // Guards the two request records below, which the server thread writes and the tests read.
    mutable std::mutex mutex_;
    std::string last_request_;
    std::vector<std::string> heads_;
    std::thread thread_;
};

}  // namespace vantorix::testing
