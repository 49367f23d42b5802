#include "platform/http/testing/test_keys.h"

#include "platform/jwt/jwt.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

namespace platform::http::testing {
namespace {

std::string bio_text(BIO* b) {
    char* data;
    long n = BIO_get_mem_data(b, &data);
    std::string s(data, size_t(n));
    BIO_free(b);
    return s;
}

// A 2048-bit key made once for these tests (openssl genpkey), so that no
// test process pays for generating one.
constexpr const char* kTestKeyPkcs8 =
    "-----BEGIN PRIVATE KEY-----\n"
    "MIIEvQIBADANBgkqhkiG9w0BAQEFAASCBKcwggSjAgEAAoIBAQCHKc0PoS5W4ISh\n"
    "7dWCs4xSH8aeWeGduBqNChpnsTQKen/9crHG7NCT6o1IiVwDUS3EyiMGt/IQsU/k\n"
    "L6VQ/jid4BKikP/HD08QXqI6mBgVbryFI885bBbi0cEIc+hSDKfsClQDYnT6OPT1\n"
    "NqfvFtN6QFlgVWjNptrkONGI4ZNUCZf0UTBeBRan6WyyGIQfv6wthzBsEU1PEIVl\n"
    "fdf25y65AGT/NzxEo40K0Vcq1Joa+Qk4nqDHCYK4Fd8XRW07CvgPpsn8JllOIWBx\n"
    "w8OGTuxGL62Uxag9iyYdNxA3pNv3O0+H1urZMpVKcii0Faqd+xJwhNhcXOYr8rJl\n"
    "1y250/fTAgMBAAECggEAQnEx9HTvKpXDnTYkttM8L0KfiEf2uGk/5AULZd2eD2iY\n"
    "ciZnbboL7ipmuTmMmbTWIt6ayTqzK7F97FXflijh+/miL3fHxDqqSwm6BcOuUxrU\n"
    "YT5xJ3ES7vzdPyJ7GZpPEaEiG2fSyQ4mnEP52XYHDxmC1fAmTLGw+G9V0UvR+ITn\n"
    "09/fTb+RKe4qwsGLv2DvKk/9BQCjHAGYT207suL757pxTlvYbmol9BbteFreBi4a\n"
    "2FEY/ppZ1EPl/xJkyj0ccfuWtV834KjD1gm/orzpbltcpvc8f028j40GOIRgh0AR\n"
    "Y1a5LuHKieuHXIcoq7QZWZ8S1ayEiJeubA3o3zhggQKBgQC+7m6w7Pzx8EYF/mJP\n"
    "KdPJ5fsOz/CWQf4RHwLYi0XBS36BawzOTYOGMTEWz43tKl8/gU3m4rM6WLyZg3ve\n"
    "ZF1E57IaONSnr6iQsTdmCBOqp/4Xh6jP+cwYGhttwxIJtee1TPxATpJZX4m4Ms5/\n"
    "JGEJiTeFNcb9/OrY8JyE00xaawKBgQC1OfOi/x8qLCtHSmd0VV4h413LHSG7NbhX\n"
    "BksaoLkFmE3ArAcHubHzaVIshzNtK3+GaDOp8CJ4D8aoybE+QehSmV2zQHFwA8x/\n"
    "qY4JWmeoxH0l5McfqpYVmT/zhx2WmMuehpDzmn64jPctgDWE9cgFG32KKldmNEYH\n"
    "lKmNRR0COQKBgQCbwvZInj3IvoTRtPLMtEnURyumrNsQKew0WYE/2Xbht04QFJ4Q\n"
    "28m1uwHaIx8c4Vls/HbqKf2fVu8dqddu2aABa6evnrdVyYcR65FPSr2Ilp5C4ehF\n"
    "Kvtmmj3QMLjRdTX/gTu01qSsBrXasJAnxyzm06uYoAOkByYsLzbxYVPD2wKBgCnr\n"
    "1egGi/b9cKV1GKlYdgXwymmJu5vKuXGoCweF1kbtDE9de+LVmcxsuI2EWOkP/tfg\n"
    "ktLksZSEUbgJr+5u4Ib64ynr5lG7DzsYxbp0JzZq/Wgem9E/bKhiYuC6iKWlgrSQ\n"
    "/EbdniKiuSrVVYwELti/mzKyyLTjsq9ePDppmmRBAoGADNopw1XDZY0Wbh8INZRn\n"
    "oNDrlMLRvpogqjPQVHI3rTEIbHO0mTdp5K4HIKcIzkSkQLpXxcXH8/hF7SC+E40t\n"
    "LWZg1JhfpLRMWiOenD/F7/VSXxYuoG0ieCBbumD0e02cmJ/Q7i5Qpn3dX19ocrrJ\n"
    "k7Wy12tS8HPcHxPfDBqS3z8=\n"
    "-----END PRIVATE KEY-----\n";

TestRsaKey make_key() {
    TestRsaKey k;
    BIO* in = BIO_new_mem_buf(kTestKeyPkcs8, -1);
    EVP_PKEY* key = PEM_read_bio_PrivateKey(in, nullptr, nullptr, nullptr);
    BIO_free(in);
    BIO* b = BIO_new(BIO_s_mem());
    PEM_write_bio_PrivateKey_traditional(b, key, nullptr, nullptr, 0, nullptr, nullptr);
    k.pkcs1_pem = bio_text(b);
    b = BIO_new(BIO_s_mem());
    PEM_write_bio_PrivateKey(b, key, nullptr, nullptr, 0, nullptr, nullptr);
    k.pkcs8_pem = bio_text(b);
    b = BIO_new(BIO_s_mem());
    PEM_write_bio_PUBKEY(b, key);
    k.public_pem = bio_text(b);
    EVP_PKEY_free(key);
    return k;
}

}  // namespace

const TestRsaKey& test_rsa_key() {
    static const TestRsaKey key = make_key();
    return key;
}

Result<VerifiedToken> verify_rs256_token(const std::string& token, const std::string& public_pem) {
    size_t a = token.find('.');
    size_t b = a == std::string::npos ? a : token.find('.', a + 1);
    if (b == std::string::npos || token.find('.', b + 1) != std::string::npos)
        return Err("the token does not have three parts");
    auto header = jwt::base64url_decode(std::string_view(token).substr(0, a));
    auto claims = jwt::base64url_decode(std::string_view(token).substr(a + 1, b - a - 1));
    auto sig = jwt::base64url_decode(std::string_view(token).substr(b + 1));
    if (!header || !claims || !sig) return Err("a part of the token is not base64url");
    for (std::string_view part : {std::string_view(token).substr(0, b), std::string_view(token).substr(b + 1)})
        if (part.find('=') != std::string_view::npos) return Err("the token carries base64 padding");
    BIO* bio = BIO_new_mem_buf(public_pem.data(), int(public_pem.size()));
    EVP_PKEY* key = PEM_read_bio_PUBKEY(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    if (!key) return Err("the public key cannot be read");
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    std::string input = token.substr(0, b);
    bool ok = EVP_DigestVerifyInit(ctx, nullptr, EVP_sha256(), nullptr, key) == 1 &&
              EVP_DigestVerify(ctx, reinterpret_cast<const unsigned char*>(sig->data()), sig->size(),
                               reinterpret_cast<const unsigned char*>(input.data()), input.size()) == 1;
    EVP_MD_CTX_free(ctx);
    EVP_PKEY_free(key);
    if (!ok) return Err("the signature does not verify");
    return VerifiedToken{std::move(*header), std::move(*claims)};
}

}  // namespace platform::http::testing
