#include "platform/http/testing/test_certs.h"
#include "platform/http/testing/test_keys.h"
#include "platform/jwt/jwt.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

namespace platform::jwt {
namespace {

using http::testing::test_rsa_key;
using http::testing::verify_rs256_token;

// `pem`'s key as a pass-phrase-protected PKCS#8 key.
std::string encrypted_pkcs8(const std::string& pem) {
    BIO* in = BIO_new_mem_buf(pem.data(), int(pem.size()));
    EVP_PKEY* key = PEM_read_bio_PrivateKey(in, nullptr, nullptr, nullptr);
    BIO_free(in);
    BIO* out = BIO_new(BIO_s_mem());
    char phrase[] = "phrase";
    PEM_write_bio_PKCS8PrivateKey(out, key, EVP_aes_256_cbc(), phrase, int(sizeof phrase - 1), nullptr, nullptr);
    EVP_PKEY_free(key);
    char* data = nullptr;
    const long n = BIO_get_mem_data(out, &data);
    std::string text(data, size_t(n));
    BIO_free(out);
    return text;
}

TEST(Base64Url, RfcVectorsWithoutPaddingAndTheUrlSafeAlphabet) {
    struct Case {
        std::string_view bytes, text;
    } cases[] = {{"", ""},         {"f", "Zg"},           {"fo", "Zm8"},        {"foo", "Zm9v"},
                 {"foob", "Zm9vYg"}, {"fooba", "Zm9vYmE"}, {"foobar", "Zm9vYmFy"}, {"\xfb\xff", "-_8"},
                 {"\xff\xfe\xfd", "__79"}};
    for (const auto& c : cases) {
        EXPECT_EQ(base64url(c.bytes), c.text);
        auto back = base64url_decode(c.text);
        ASSERT_TRUE(back) << c.text;
        EXPECT_EQ(*back, c.bytes);
    }
    EXPECT_FALSE(base64url_decode("Zm9v+g"));
    EXPECT_FALSE(base64url_decode("Z"));
}

TEST(Rs256, SignsWithPkcs1AndPkcs8KeysAndTheSignatureVerifies) {
    const auto& key = test_rsa_key();
    std::string header = R"({"typ":"JWT","alg":"RS256"})", claims = R"({"sub":"A.B","iat":1})";
    for (const std::string* pem : {&key.pkcs1_pem, &key.pkcs8_pem}) {
        auto k = RsaKey::from_pem(*pem);
        ASSERT_TRUE(k) << k.message();
        auto token = encode_rs256(header, claims, *k);
        ASSERT_TRUE(token) << token.message();
        EXPECT_EQ(token->find('='), std::string::npos);
        auto verified = verify_rs256_token(*token, key.public_pem);
        ASSERT_TRUE(verified) << verified.message();
        EXPECT_EQ(verified->header_json, header);
        EXPECT_EQ(verified->claims_json, claims);
        // PKCS#1 v1.5 signatures are deterministic: both forms of one key agree.
        EXPECT_EQ(*token, *encode_rs256(header, claims, *RsaKey::from_pem(key.pkcs1_pem)));
    }
}

TEST(Rs256, RefusesTextThatIsNoRsaKeyAndKeysThatCannotSign) {
    EXPECT_FALSE(RsaKey::from_pem("not a key"));
    EXPECT_FALSE(RsaKey::from_pem("-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n"));

    // The test certificates' keys are P-256 keys.
    std::string ec_pem = http::testing::make_cert("vx-jwt-test", nullptr, 1)->key_pem;
    auto not_rsa = RsaKey::from_pem(ec_pem);
    ASSERT_FALSE(not_rsa);
    EXPECT_EQ(not_rsa.message(), "the PEM key is not an RSA key");

    // An encrypted key is refused without asking for its pass phrase.
    EXPECT_FALSE(RsaKey::from_pem(encrypted_pkcs8(test_rsa_key().pkcs8_pem)));

    // A public key is read, but signing fails.
    auto pub = RsaKey::from_pem(test_rsa_key().public_pem);
    ASSERT_TRUE(pub) << pub.message();
    EXPECT_FALSE(pub->is_private());
    auto signed_ = sign_rs256(*pub, "x");
    ASSERT_FALSE(signed_);
    EXPECT_EQ(signed_.message(), "a public key cannot make signatures");
}

}  // namespace
}  // namespace platform::jwt
