#include "collab-server/tls_config.h"

#include <gtest/gtest.h>
#include <openssl/ssl.h>

#include <fstream>

#include "collab-server/tests/server_files.h"
#include "collab-server/tests/tls_fixture.h"

namespace collab::tls {
namespace {

using testing::CertAndKey;
using testing::Home;
using testing::KeyKind;
namespace fs = std::filesystem;

fs::path put(const fs::path& p, const std::string& text) {
    std::ofstream(p, std::ios::binary) << text;
    return p;
}

bool starts_with(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

const CertAndKey& rsa() {
    static const CertAndKey k = testing::make_cert_and_key(KeyKind::Rsa);
    return k;
}
const CertAndKey& p256() {
    static const CertAndKey k = testing::make_cert_and_key(KeyKind::P256);
    return k;
}

TEST(TlsConfig, LoadsEveryKeyFormOfRsaAndP256) {
    Home home;
    struct Case {
        const CertAndKey* pair;
        bool pkcs8;
    } cases[] = {{&rsa(), true}, {&rsa(), false}, {&p256(), true}, {&p256(), false}};
    for (const Case& c : cases) {
        // Text around and between sections, and sections of other kinds,
        // are passed over.
        const fs::path cert = put(home.path / "cert.pem", "issued for tests\n" + c.pair->cert_pem +
                                                              "-----BEGIN X509 CRL-----\nAAAA\n-----END X509 CRL-----\n");
        const fs::path key = put(home.path / "key.pem", c.pair->cert_pem +
                                                            (c.pkcs8 ? c.pair->key_pkcs8_pem : c.pair->key_traditional_pem));
        auto config = load_tls_config(cert, key);
        ASSERT_TRUE(config.ok()) << config.message();
        SSL_CTX* ctx = (*config)->native_handle();
        EXPECT_EQ(SSL_CTX_get_min_proto_version(ctx), TLS1_2_VERSION);
        EXPECT_EQ(SSL_CTX_get_max_proto_version(ctx), TLS1_3_VERSION);
        EXPECT_NE(SSL_CTX_get_options(ctx) & SSL_OP_CIPHER_SERVER_PREFERENCE, 0u);
        EXPECT_EQ(SSL_CTX_get_verify_mode(ctx), SSL_VERIFY_NONE);
    }
}

TEST(TlsConfig, RefusesWithTheStepThatFailed) {
    Home home;
    const fs::path rsa_cert = put(home.path / "rsa-cert.pem", rsa().cert_pem);
    const fs::path rsa_key = put(home.path / "rsa-key.pem", rsa().key_pkcs8_pem);
    const fs::path ec_key = put(home.path / "ec-key.pem", p256().key_traditional_pem);
    const fs::path key_only = put(home.path / "key-only.pem", rsa().key_pkcs8_pem);
    const fs::path certs_only = put(home.path / "certs-only.pem", rsa().cert_pem + p256().cert_pem);
    const fs::path missing = home.path / "missing.pem";
    const fs::path broken = put(home.path / "broken.pem", "-----BEGIN CERTIFICATE-----\n@@@@\n-----END CERTIFICATE-----\n");
    const fs::path unended = put(home.path / "unended.pem", "-----BEGIN PRIVATE KEY-----\nAAAA\n");
    struct Case {
        fs::path cert, key;
        std::string expected;  // the whole message, or its beginning when it ends in ": "
    } cases[] = {
        {key_only, rsa_key, "tls: no certificates found in " + key_only.string()},
        {rsa_cert, certs_only, "tls: no private key found in " + certs_only.string()},
        {rsa_cert, ec_key, "tls: certificate/key mismatch: "},
        // The certificate is reported first, the key never looked at.
        {missing, missing, "tls: cannot read certificate " + missing.string() + ": No such file or directory (os error 2)"},
        {rsa_cert, missing, "tls: cannot read private key " + missing.string() + ": No such file or directory (os error 2)"},
        {broken, rsa_key, "tls: bad certificate PEM " + broken.string() + ": "},
        {rsa_cert, unended, "tls: bad private key PEM " + unended.string() + ": "},
    };
    for (const Case& c : cases) {
        auto r = load_tls_config(c.cert, c.key);
        ASSERT_FALSE(r.ok()) << c.expected;
        if (c.expected.ends_with(": ")) {
            EXPECT_TRUE(starts_with(r.message(), c.expected)) << r.message();
            EXPECT_GT(r.message().size(), c.expected.size()) << "a reason follows";
        } else {
            EXPECT_EQ(r.message(), c.expected);
        }
    }
}

// A key under a passphrase is named as such: the server has no way to ask
// for the passphrase, and "no private key found" would send the user
// looking for a key that is there.
TEST(TlsConfig, AnEncryptedKeyIsNamedAsOne) {
    Home home;
    const fs::path cert = put(home.path / "cert.pem", rsa().cert_pem);
    for (const std::string* text : {&rsa().key_encrypted_pkcs8_pem, &rsa().key_encrypted_traditional_pem,
                                    &p256().key_encrypted_traditional_pem}) {
        const fs::path key = put(home.path / "key.pem", *text);
        auto r = load_tls_config(cert, key);
        ASSERT_FALSE(r.ok()) << *text;
        EXPECT_EQ(r.message(), "tls: bad private key PEM " + key.string() +
                                   ": the key is encrypted with a passphrase, which the server cannot ask for; "
                                   "give it the key decrypted (openssl pkey -in " +
                                   key.string() + " -out <new file>)")
            << *text;
    }
}

TEST(TlsConfig, TheFirstKeyOfTwoIsUsed) {
    Home home;
    const fs::path cert = put(home.path / "cert.pem", rsa().cert_pem);
    EXPECT_TRUE(load_tls_config(cert, put(home.path / "a.pem", rsa().key_pkcs8_pem + p256().key_pkcs8_pem)).ok());
    auto r = load_tls_config(cert, put(home.path / "b.pem", p256().key_pkcs8_pem + rsa().key_pkcs8_pem));
    ASSERT_FALSE(r.ok());
    EXPECT_TRUE(starts_with(r.message(), "tls: certificate/key mismatch: ")) << r.message();
}

}  // namespace
}  // namespace collab::tls
