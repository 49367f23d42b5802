// JSON Web Tokens signed with RS256 (RSASSA-PKCS1-v1_5 over SHA-256, RFC
// 7518), as service logins ask for them: base64url without padding (RFC
// 4648 section 5), RSA keys read from PEM text in PKCS#1 ("BEGIN RSA PRIVATE
// KEY") or PKCS#8 ("BEGIN PRIVATE KEY") form. Errors are OpenSSL's own
// descriptions; callers put their prefixes in front.
#pragma once

#include "platform/core/result.h"

#include <memory>
#include <string>
#include <string_view>

namespace platform::jwt {

// base64url of `bytes`, without "=" padding.
std::string base64url(std::string_view bytes);
// The bytes of base64url text (padding optional); nothing for invalid text.
Result<std::string> base64url_decode(std::string_view text);

// An RSA key read from PEM text. A public key is read too (it cannot sign:
// `sign_rs256` refuses it), so that the two faults stay apart: text that is
// no RSA key at all, and a key that cannot make signatures.
class RsaKey {
public:
    static Result<RsaKey> from_pem(std::string_view pem);
    RsaKey(RsaKey&&) noexcept;
    RsaKey& operator=(RsaKey&&) noexcept;
    ~RsaKey();

    bool is_private() const { return private_; }

private:
    friend Result<std::string> sign_rs256(const RsaKey& key, std::string_view input);
    RsaKey(void* pkey, bool is_private) : pkey_(pkey), private_(is_private) {}
    void* pkey_ = nullptr;  // EVP_PKEY
    bool private_ = false;
};

// The raw RS256 signature of `input`.
Result<std::string> sign_rs256(const RsaKey& key, std::string_view input);

// base64url(header) "." base64url(claims) "." base64url(signature), the
// header and claims being JSON texts given exactly as they are to be sent.
Result<std::string> encode_rs256(std::string_view header_json, std::string_view claims_json, const RsaKey& key);

}  // namespace platform::jwt
