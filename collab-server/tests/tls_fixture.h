// Self-signed certificates and keys made when a test runs, written as PEM
// text, for the server's TLS tests. Nothing of them is kept on disk.
#pragma once

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace collab::testing {

enum class KeyKind { Rsa, P256 };

// One key and its certificate for CN=localhost, in the key forms a user's
// files come in.
struct CertAndKey {
    std::string cert_pem;
    std::string key_pkcs8_pem;       // "PRIVATE KEY"
    std::string key_traditional_pem; // "RSA PRIVATE KEY" or "EC PRIVATE KEY"
    // The same key under the passphrase "secret": "ENCRYPTED PRIVATE KEY",
    // and the traditional form with its "Proc-Type: 4,ENCRYPTED" header.
    std::string key_encrypted_pkcs8_pem;
    std::string key_encrypted_traditional_pem;
};

inline std::string bio_text(BIO* bio) {
    char* data = nullptr;
    const long n = BIO_get_mem_data(bio, &data);
    std::string out(data, static_cast<size_t>(n));
    BIO_free(bio);
    return out;
}

inline CertAndKey make_cert_and_key(KeyKind kind) {
    EVP_PKEY* key = kind == KeyKind::Rsa ? EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", size_t{2048})
                                         : EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
    if (!key) throw std::runtime_error("key generation failed");
    X509* x = X509_new();
    X509_set_version(x, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(x), 1);
    X509_gmtime_adj(X509_getm_notBefore(x), -3600);
    X509_gmtime_adj(X509_getm_notAfter(x), 3600L * 24);
    X509_set_pubkey(x, key);
    X509_NAME* name = X509_get_subject_name(x);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("localhost"), -1, -1,
                               0);
    X509_set_issuer_name(x, name);
    if (X509_sign(x, key, EVP_sha256()) == 0) throw std::runtime_error("certificate signing failed");

    CertAndKey out;
    BIO* b = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(b, x);
    out.cert_pem = bio_text(b);
    b = BIO_new(BIO_s_mem());
    PEM_write_bio_PrivateKey(b, key, nullptr, nullptr, 0, nullptr, nullptr);
    out.key_pkcs8_pem = bio_text(b);
    b = BIO_new(BIO_s_mem());
    PEM_write_bio_PrivateKey_traditional(b, key, nullptr, nullptr, 0, nullptr, nullptr);
    out.key_traditional_pem = bio_text(b);
    static const char kPass[] = "secret";
    b = BIO_new(BIO_s_mem());
    PEM_write_bio_PKCS8PrivateKey(b, key, EVP_aes_128_cbc(), kPass, 6, nullptr, nullptr);
    out.key_encrypted_pkcs8_pem = bio_text(b);
    b = BIO_new(BIO_s_mem());
    PEM_write_bio_PrivateKey_traditional(b, key, EVP_aes_128_cbc(), reinterpret_cast<const unsigned char*>(kPass), 6,
                                         nullptr, nullptr);
    out.key_encrypted_traditional_pem = bio_text(b);
    X509_free(x);
    EVP_PKEY_free(key);
    return out;
}

}  // namespace collab::testing
