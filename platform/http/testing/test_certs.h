// Certificates for tests that run TLS servers on 127.0.0.1: a CA and server
// certificates it signs, made with OpenSSL (P-256 keys, valid from an hour
// ago for a week), handed out as PEM text.
#pragma once

#include <memory>
#include <string>

namespace platform::http::testing {

struct KeyCert {
    std::string key_pem;
    std::string cert_pem;
    void* key = nullptr;   // EVP_PKEY, for signing further certificates
    void* cert = nullptr;  // X509
    KeyCert() = default;
    KeyCert(const KeyCert&) = delete;
    KeyCert& operator=(const KeyCert&) = delete;
    ~KeyCert();
};

// A CA certificate (issuer null) or a server certificate issued by `issuer`
// for the subject alternative names `san` ("IP:127.0.0.1,DNS:localhost").
std::unique_ptr<KeyCert> make_cert(const char* common_name, const KeyCert* issuer, long serial,
                                   const std::string& san = "IP:127.0.0.1,DNS:localhost");

// A test CA with one server certificate for `san`, the CA written to a PEM
// file of its own (removed with the object) for clients to trust.
class TestAuthority {
public:
    explicit TestAuthority(const std::string& san);
    ~TestAuthority();
    TestAuthority(const TestAuthority&) = delete;
    TestAuthority& operator=(const TestAuthority&) = delete;

    const std::string& cert_pem() const { return cert_pem_; }
    const std::string& key_pem() const { return key_pem_; }
    const std::string& ca_file() const { return ca_file_; }

private:
    std::string cert_pem_, key_pem_, ca_file_;
};

}  // namespace platform::http::testing
