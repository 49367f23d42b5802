// Building the server TLS configuration from PEM files with OpenSSL.
#include "collab-server/tls_config.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <cstring>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "platform/core/file_bytes.h"

namespace collab::tls {

namespace {

// The reason of the oldest queued OpenSSL error ("key values mismatch"),
// and the queue emptied.
std::string openssl_reason(std::string_view fallback = "unknown error") {
    // Takes the oldest code before clearing, because ERR_clear_error would discard it along with
    // the rest of the queue.
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code == 0) return std::string(fallback);
    // Some codes have no reason text and give null here; those fall through to the generic numeric
    // form below.
    if (const char* reason = ERR_reason_error_string(code)) return reason;
    char buf[256];
    ERR_error_string_n(code, buf, sizeof buf);
    return buf;
}

// One PEM block with its base64 already undone. When encrypted is set, der does not hold a plain
// key, so it must not go to the key decoder.
struct Section {
    std::string label;
    std::string der;
    bool encrypted = false;  // an "ENCRYPTED PRIVATE KEY", or a "Proc-Type: 4,ENCRYPTED" header
};

// Every PEM section of `text` in order, or the reader's reason for the
// first malformed one. Text outside sections is ignored, as PEM allows.
platform::Result<std::vector<Section>> pem_sections(const std::string& text) {
    // Errors left on this thread's queue by earlier OpenSSL calls would otherwise be reported as
    // the reason for a failure here.
    ERR_clear_error();
    // The BIO reads text in place without copying it, so text must stay alive and unchanged until
    // BIO_free.
    BIO* bio = BIO_new_mem_buf(text.data(), static_cast<int>(text.size()));
    if (!bio) return platform::Err(openssl_reason());
    std::vector<Section> sections;
    while (true) {
        char* name = nullptr;
        char* header = nullptr;
        unsigned char* data = nullptr;
        long len = 0;
        if (PEM_read_bio(bio, &name, &header, &data, &len) != 1) {
            // Peeks rather than takes, so that the queue is still intact for openssl_reason if
            // this turns out to be a real failure. The end of the input also arrives as an error,
            // which is why the code has to be examined. A text with no sections at all ends here
            // on the first pass and gives an empty vector, leaving the callers to report that
            // nothing was found.
            const unsigned long code = ERR_peek_last_error();
            // No further BEGIN line: the end of the sections.
            const bool at_end = ERR_GET_LIB(code) == ERR_LIB_PEM && ERR_GET_REASON(code) == PEM_R_NO_START_LINE;
            if (at_end) {
                ERR_clear_error();
                break;
            }
            BIO_free(bio);
            return platform::Err(openssl_reason("malformed section"));
        }
        const std::string_view label(name);
        // Encryption shows in two ways: PKCS#8 says it in the label, while the older formats keep
        // a label such as "RSA PRIVATE KEY" and say it only in the header lines.
        const bool encrypted = label == "ENCRYPTED PRIVATE KEY" ||
                               (header && std::string_view(header).find("ENCRYPTED") != std::string_view::npos);
        sections.push_back(
            {std::string(label), std::string(reinterpret_cast<const char*>(data), static_cast<size_t>(len)), encrypted});
        // PEM_read_bio allocates all three buffers anew for each section; the Section above holds
        // copies, so they can be released here.
        OPENSSL_free(name);
        OPENSSL_free(header);
        OPENSSL_free(data);
    }
    BIO_free(bio);
    return sections;
}

// These deleters let every early return in load_tls_config release the certificates and the key
// already decoded.
struct X509Free {
    void operator()(X509* x) const { X509_free(x); }
};
struct PkeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
using X509Ptr = std::unique_ptr<X509, X509Free>;
using PkeyPtr = std::unique_ptr<EVP_PKEY, PkeyFree>;

std::string tls_config_path_text(const std::filesystem::path& p) { return p.string(); }

// Lists only the labels of unencrypted keys. Other blocks are passed over, such as the "EC
// PARAMETERS" section that often stands before an EC key.
bool is_key_label(std::string_view label) {
    return label == "PRIVATE KEY" || label == "RSA PRIVATE KEY" || label == "EC PRIVATE KEY";
}

}  // namespace

platform::Result<ServerTlsConfig> load_tls_config(const std::filesystem::path& cert,
                                                  const std::filesystem::path& key) {
    auto cert_text = platform::read_file_bytes(cert);
    if (!cert_text)
        return platform::Err(
            fmt::format("tls: cannot read certificate {}: {}", tls_config_path_text(cert), cert_text.error().message));
    auto cert_sections = pem_sections(*cert_text);
    if (!cert_sections)
        return platform::Err(fmt::format("tls: bad certificate PEM {}: {}", tls_config_path_text(cert), cert_sections.message()));
    std::vector<X509Ptr> chain;
    for (const Section& s : *cert_sections) {
        if (s.label != "CERTIFICATE") continue;
        // d2i_X509 advances the pointer it is given, so it gets a local one rather than anything
        // belonging to the section.
        const auto* p = reinterpret_cast<const unsigned char*>(s.der.data());
        X509Ptr x(d2i_X509(nullptr, &p, static_cast<long>(s.der.size())));
        if (!x)
            return platform::Err(fmt::format("tls: bad certificate PEM {}: {}", tls_config_path_text(cert), openssl_reason()));
        // File order matters: the first certificate is later installed as the server's own and the
        // others as its chain, so the server's certificate must come first in the file.
        chain.push_back(std::move(x));
    }
    if (chain.empty()) return platform::Err(fmt::format("tls: no certificates found in {}", tls_config_path_text(cert)));

    auto key_text = platform::read_file_bytes(key);
    if (!key_text)
        return platform::Err(
            fmt::format("tls: cannot read private key {}: {}", tls_config_path_text(key), key_text.error().message));
    auto key_sections = pem_sections(*key_text);
    if (!key_sections)
        return platform::Err(fmt::format("tls: bad private key PEM {}: {}", tls_config_path_text(key), key_sections.message()));
    PkeyPtr pkey;
    for (const Section& s : *key_sections) {
        if (!is_key_label(s.label) && s.label != "ENCRYPTED PRIVATE KEY") continue;
        // The passphrase cannot be asked for; without this the key would be
        // "not found", or its encrypted bytes read as a malformed key.
        if (s.encrypted)
            return platform::Err(fmt::format(
                "tls: bad private key PEM {}: the key is encrypted with a passphrase, which the server cannot ask for; "
                "give it the key decrypted (openssl pkey -in {} -out <new file>)",
                tls_config_path_text(key), tls_config_path_text(key)));
        const auto* p = reinterpret_cast<const unsigned char*>(s.der.data());
        // PKCS#8, PKCS#1 RSA and SEC1 EC keys all decode here.
        pkey.reset(d2i_AutoPrivateKey(nullptr, &p, static_cast<long>(s.der.size())));
        // A malformed first key ends the load; a later key section in the same file is not tried
        // instead.
        if (!pkey)
            return platform::Err(fmt::format("tls: bad private key PEM {}: {}", tls_config_path_text(key), openssl_reason()));
        break;
    }
    if (!pkey) return platform::Err(fmt::format("tls: no private key found in {}", tls_config_path_text(key)));

    // From here on failures are described by the oldest queued error, so the queue must start
    // empty.
    ERR_clear_error();
    auto config = std::make_shared<boost::asio::ssl::context>(boost::asio::ssl::context::tls_server);
    SSL_CTX* ctx = config->native_handle();
    auto stack_error = [] { return platform::Err("tls: " + openssl_reason()); };
    if (SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION) != 1) return stack_error();
    if (SSL_CTX_set_max_proto_version(ctx, TLS1_3_VERSION) != 1) return stack_error();
    // OpenSSL keeps the TLS 1.3 suites apart from the older ones: this call sets only the 1.3
    // list, and the next sets only the 1.2 list. Changing one leaves the other as it was.
    if (SSL_CTX_set_ciphersuites(ctx, "TLS_AES_256_GCM_SHA384:TLS_AES_128_GCM_SHA256:TLS_CHACHA20_POLY1305_SHA256") != 1)
        return stack_error();
    if (SSL_CTX_set_cipher_list(ctx,
                                "ECDHE-ECDSA-AES256-GCM-SHA384:ECDHE-ECDSA-AES128-GCM-SHA256:"
                                "ECDHE-ECDSA-CHACHA20-POLY1305:ECDHE-RSA-AES256-GCM-SHA384:"
                                "ECDHE-RSA-AES128-GCM-SHA256:ECDHE-RSA-CHACHA20-POLY1305") != 1)
        return stack_error();
    if (SSL_CTX_set1_groups_list(ctx, "X25519:P-256:P-384") != 1) return stack_error();
    // Server preference is what gives the order of the lists above its meaning; without it the
    // client's order would decide.
    SSL_CTX_set_options(ctx, SSL_OP_CIPHER_SERVER_PREFERENCE | SSL_OP_NO_RENEGOTIATION);
    SSL_CTX_set_verify(ctx, SSL_VERIFY_NONE, nullptr);

    auto mismatch = [] { return platform::Err("tls: certificate/key mismatch: " + openssl_reason()); };
    // The certificate goes in before the key, so that the key can be compared with it when it is
    // added. The context takes its own references to the certificates and the key, so the smart
    // pointers here still release theirs on return.
    if (SSL_CTX_use_certificate(ctx, chain.front().get()) != 1) return mismatch();
    // Starts at 1 because the front certificate is already installed; a file with a single
    // certificate adds nothing here.
    for (size_t i = 1; i < chain.size(); ++i)
        if (SSL_CTX_add1_chain_cert(ctx, chain[i].get()) != 1) return mismatch();
    if (SSL_CTX_use_PrivateKey(ctx, pkey.get()) != 1) return mismatch();
    // OpenSSL stores certificates and keys by algorithm, so an RSA key beside an EC certificate
    // can pass the previous call. This check covers the pair as a whole.
    if (SSL_CTX_check_private_key(ctx) != 1) return mismatch();
    return config;
}

}  // namespace collab::tls
