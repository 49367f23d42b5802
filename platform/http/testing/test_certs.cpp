#include "platform/http/testing/test_certs.h"

#include <openssl/evp.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace platform::http::testing {
namespace {

std::string pem_of(X509* x) {
    BIO* b = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(b, x);
    char* data;
    long n = BIO_get_mem_data(b, &data);
    std::string s(data, size_t(n));
    BIO_free(b);
    return s;
}

std::string pem_of(EVP_PKEY* k) {
    BIO* b = BIO_new(BIO_s_mem());
    PEM_write_bio_PrivateKey(b, k, nullptr, nullptr, 0, nullptr, nullptr);
    char* data;
    long n = BIO_get_mem_data(b, &data);
    std::string s(data, size_t(n));
    BIO_free(b);
    return s;
}

void add_ext(X509* x, X509* issuer, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx(&ctx, issuer, x, nullptr, nullptr, 0);
    X509_EXTENSION* e = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (e) {
        X509_add_ext(x, e, -1);
        X509_EXTENSION_free(e);
    }
}

}  // namespace

KeyCert::~KeyCert() {
    EVP_PKEY_free(static_cast<EVP_PKEY*>(key));
    X509_free(static_cast<X509*>(cert));
}

std::unique_ptr<KeyCert> make_cert(const char* cn, const KeyCert* issuer, long serial, const std::string& san) {
    auto kc = std::make_unique<KeyCert>();
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* x = X509_new();
    kc->key = key;
    kc->cert = x;
    X509_set_version(x, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(x), serial);
    X509_gmtime_adj(X509_getm_notBefore(x), -3600);
    X509_gmtime_adj(X509_getm_notAfter(x), 7 * 86400);
    X509_set_pubkey(x, key);
    X509_NAME* name = X509_get_subject_name(x);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(cn), -1, -1, 0);
    X509* issuer_cert = issuer ? static_cast<X509*>(issuer->cert) : nullptr;
    X509_set_issuer_name(x, issuer_cert ? X509_get_subject_name(issuer_cert) : name);
    X509* signer_cert = issuer_cert ? issuer_cert : x;
    add_ext(x, signer_cert, NID_subject_key_identifier, "hash");
    if (!issuer) {
        add_ext(x, signer_cert, NID_basic_constraints, "critical,CA:TRUE");
        add_ext(x, signer_cert, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        add_ext(x, signer_cert, NID_authority_key_identifier, "keyid");
        add_ext(x, signer_cert, NID_basic_constraints, "critical,CA:FALSE");
        add_ext(x, signer_cert, NID_key_usage, "critical,digitalSignature");
        add_ext(x, signer_cert, NID_ext_key_usage, "serverAuth");
        add_ext(x, signer_cert, NID_subject_alt_name, san.c_str());
    }
    X509_sign(x, issuer ? static_cast<EVP_PKEY*>(issuer->key) : key, EVP_sha256());
    kc->cert_pem = pem_of(x);
    kc->key_pem = pem_of(key);
    return kc;
}

TestAuthority::TestAuthority(const std::string& san) {
    static std::atomic<int> serial{0};
    auto ca = make_cert("vx-test-authority", nullptr, 1);
    auto cert = make_cert("vx test server", ca.get(), 2, san);
    cert_pem_ = cert->cert_pem;
    key_pem_ = cert->key_pem;
    ca_file_ = (std::filesystem::temp_directory_path() /
                ("vx-test-ca-" + std::to_string(getpid()) + "-" + std::to_string(serial++) + ".pem"))
                   .string();
    std::ofstream(ca_file_) << ca->cert_pem;
}

TestAuthority::~TestAuthority() { std::remove(ca_file_.c_str()); }

}  // namespace platform::http::testing
