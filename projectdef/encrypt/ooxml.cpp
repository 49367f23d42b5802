// Agile encryption of workbook packages, both ways.
#include "projectdef/encrypt/ooxml.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <pugixml.hpp>

#include <fmt/format.h>

#include "platform/core/utf8.h"
#include "platform/core/utf8_error.h"
#include "platform/ole2/cfb.h"
#include "projectdef/metadata/text_forms.h"

namespace projectdef {
namespace {

constexpr BlockKey kVerifierInputBlock{0xfe, 0xa7, 0xd2, 0x76, 0x3b, 0x4b, 0x9e, 0x79};
constexpr BlockKey kVerifierValueBlock{0xd7, 0xaa, 0x0f, 0x6d, 0x30, 0x61, 0x34, 0x4e};
constexpr BlockKey kKeyValueBlock{0x14, 0x6e, 0x0b, 0xe7, 0xab, 0xac, 0xd0, 0xd6};
constexpr BlockKey kHmacKeyBlock{0x5f, 0xb2, 0xad, 0x01, 0x0c, 0xb9, 0xe1, 0xf6};
constexpr BlockKey kHmacValueBlock{0xa0, 0x67, 0x7f, 0x02, 0xb2, 0x2c, 0x84, 0x33};
constexpr std::size_t kSegment = 4096;
constexpr int kSpinCount = 100000;

// Bytes that are wiped when released: passwords, keys, verifiers.
struct Secret {
    std::string bytes;
    Secret() = default;
    explicit Secret(std::string b) : bytes(std::move(b)) {}
    Secret(const Secret&) = delete;
    Secret& operator=(const Secret&) = delete;
    Secret(Secret&& o) noexcept : bytes(std::move(o.bytes)) { o.bytes.clear(); }
    Secret& operator=(Secret&& o) noexcept {
        if (this != &o) {
            wipe();
            bytes = std::move(o.bytes);
            o.bytes.clear();
        }
        return *this;
    }
    ~Secret() { wipe(); }
    void wipe() {
        if (!bytes.empty()) OPENSSL_cleanse(bytes.data(), bytes.size());
        bytes.clear();
    }
    std::string_view view() const { return bytes; }
};

template <std::size_t N>
std::string_view as_view(const std::array<std::uint8_t, N>& a) {
    return {reinterpret_cast<const char*>(a.data()), N};
}

// The password's UTF-16LE units; a byte that is not UTF-8 counts as U+FFFD.
Secret utf16le(std::string_view text) {
    Secret out;
    out.bytes.reserve(text.size() * 2);
    auto unit = [&](std::uint32_t u) {
        out.bytes.push_back(static_cast<char>(u & 0xFF));
        out.bytes.push_back(static_cast<char>(u >> 8));
    };
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        std::uint32_t cp = 0xFFFD;
        std::size_t len = 1;
        if (c < 0x80) {
            cp = c;
        } else {
            len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
            if (len > 1 && i + len <= text.size() && platform::utf8_valid(text.substr(i, len))) {
                cp = c & (0x7F >> len);
                for (std::size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
            } else {
                len = 1;
            }
        }
        i += len;
        if (cp >= 0x10000) {
            cp -= 0x10000;
            unit(0xD800 + (cp >> 10));
            unit(0xDC00 + (cp & 0x3FF));
        } else {
            unit(cp);
        }
    }
    return out;
}

struct MdCtx {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    ~MdCtx() { EVP_MD_CTX_free(ctx); }
};

// SHA-512 of the concatenated parts.
std::array<std::uint8_t, 64> sha512(std::initializer_list<std::string_view> parts) {
    MdCtx md;
    std::array<std::uint8_t, 64> out{};
    EVP_DigestInit_ex2(md.ctx, EVP_sha512(), nullptr);
    for (std::string_view p : parts) EVP_DigestUpdate(md.ctx, p.data(), p.size());
    unsigned int len = 0;
    EVP_DigestFinal_ex(md.ctx, out.data(), &len);
    return out;
}

std::string le32(std::uint32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    return s;
}

// The password and salt hashed through every round, before a block key.
struct Spun {
    std::array<std::uint8_t, 64> h{};
    ~Spun() { OPENSSL_cleanse(h.data(), h.size()); }
};

void spin(std::string_view password, std::string_view salt, Spun& out) {
    const Secret p = utf16le(password);
    out.h = sha512({salt, p.view()});
    MdCtx md;
    unsigned char buf[68];
    for (int i = 0; i < kSpinCount; ++i) {
        const auto u = static_cast<std::uint32_t>(i);
        buf[0] = static_cast<unsigned char>(u & 0xFF);
        buf[1] = static_cast<unsigned char>((u >> 8) & 0xFF);
        buf[2] = static_cast<unsigned char>((u >> 16) & 0xFF);
        buf[3] = static_cast<unsigned char>(u >> 24);
        std::memcpy(buf + 4, out.h.data(), 64);
        EVP_DigestInit_ex2(md.ctx, EVP_sha512(), nullptr);
        EVP_DigestUpdate(md.ctx, buf, sizeof buf);
        unsigned int len = 0;
        EVP_DigestFinal_ex(md.ctx, out.h.data(), &len);
    }
    OPENSSL_cleanse(buf, sizeof buf);
}

Secret finish(const Spun& spun, const BlockKey& block) {
    auto f = sha512({as_view(spun.h), as_view(block)});
    Secret key(std::string(reinterpret_cast<const char*>(f.data()), 32));
    OPENSSL_cleanse(f.data(), f.size());
    return key;
}

std::string zero_padded(std::string_view data) {
    std::string s(data);
    s.resize((s.size() + 15) / 16 * 16, '\0');
    return s;
}

struct CipherCtx {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    ~CipherCtx() { EVP_CIPHER_CTX_free(ctx); }
};

// AES-256-CBC without padding over a multiple of 16 bytes.
std::optional<std::string> aes_cbc(std::string_view key, std::string_view iv, std::string_view data, bool encrypt) {
    if (key.size() != 32 || iv.size() != 16 || data.size() % 16 != 0) return std::nullopt;
    CipherCtx c;
    if (!c.ctx || EVP_CipherInit_ex(c.ctx, EVP_aes_256_cbc(), nullptr, reinterpret_cast<const unsigned char*>(key.data()),
                                    reinterpret_cast<const unsigned char*>(iv.data()), encrypt ? 1 : 0) != 1)
        return std::nullopt;
    EVP_CIPHER_CTX_set_padding(c.ctx, 0);
    std::string out(data.size() + 16, '\0');
    int n = 0, m = 0;
    if (EVP_CipherUpdate(c.ctx, reinterpret_cast<unsigned char*>(out.data()), &n,
                         reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size())) != 1 ||
        EVP_CipherFinal_ex(c.ctx, reinterpret_cast<unsigned char*>(out.data()) + n, &m) != 1)
        return std::nullopt;
    out.resize(static_cast<std::size_t>(n + m));
    return out;
}

std::string iv_from_digest(std::string_view a, std::string_view b) {
    auto d = sha512({a, b});
    return std::string(reinterpret_cast<const char*>(d.data()), 16);
}

// The standard's IV of a salt: cut or padded with 0x36 to the block size.
std::string salt_iv(std::string_view salt) {
    std::string iv(salt.substr(0, std::min<std::size_t>(salt.size(), 16)));
    iv.resize(16, '\x36');
    return iv;
}

const std::string kZeroIv(16, '\0');

std::string hmac_sha512(std::string_view key, std::string_view data) {
    unsigned char out[64];
    unsigned int len = 0;
    HMAC(EVP_sha512(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(data.data()),
         data.size(), out, &len);
    return std::string(reinterpret_cast<const char*>(out), len);
}

bool random_bytes(std::string& out, std::size_t n) {
    out.assign(n, '\0');
    return RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(n)) == 1;
}

// The segments of `package`, each under its IV.
template <class IvOf>
std::optional<std::string> crypt_segments(std::string_view data, std::string_view key, IvOf iv_of, bool encrypt) {
    std::string out;
    out.reserve(data.size() + 16);
    std::uint32_t index = 0;
    for (std::size_t at = 0; at < data.size(); at += kSegment, ++index) {
        const std::string piece = zero_padded(data.substr(at, kSegment));
        auto done = aes_cbc(key, iv_of(index), piece, encrypt);
        if (!done) return std::nullopt;
        out += *done;
    }
    return out;
}

}  // namespace

AgileKey agile_derive_key(std::string_view password, std::string_view salt, const BlockKey& block_key) {
    Spun spun;
    spin(password, salt, spun);
    const Secret k = finish(spun, block_key);
    AgileKey out{};
    std::memcpy(out.data(), k.bytes.data(), 32);
    return out;
}

platform::Result<std::string> ooxml_encrypt(std::string_view package, std::string_view password) {
    std::string key_data_salt, password_salt;
    Secret verifier, secret_key, hmac_key;
    if (!random_bytes(key_data_salt, 16) || !random_bytes(password_salt, 16) || !random_bytes(verifier.bytes, 16) ||
        !random_bytes(secret_key.bytes, 32) || !random_bytes(hmac_key.bytes, 64))
        return platform::Err("CFB create error: the random generator failed");

    Spun spun;
    spin(password, password_salt, spun);
    const std::string iv = salt_iv(password_salt);
    const auto digest = sha512({verifier.view()});
    auto enc_verifier = aes_cbc(finish(spun, kVerifierInputBlock).view(), iv, verifier.view(), true);
    auto enc_digest = aes_cbc(finish(spun, kVerifierValueBlock).view(), iv, as_view(digest), true);
    auto enc_key = aes_cbc(finish(spun, kKeyValueBlock).view(), iv, secret_key.view(), true);

    std::string stream(8, '\0');
    const std::uint64_t n = package.size();
    for (int i = 0; i < 8; ++i) stream[i] = static_cast<char>((n >> (8 * i)) & 0xFF);
    auto segments = crypt_segments(
        package, secret_key.view(), [&](std::uint32_t i) { return iv_from_digest(key_data_salt, le32(i)); }, true);
    if (!enc_verifier || !enc_digest || !enc_key || !segments)
        return platform::Err("CFB create error: the cipher could not be set up");
    stream += *segments;
    segments->clear();

    const std::string hmac = hmac_sha512(hmac_key.view(), stream);
    auto enc_hmac_key = aes_cbc(secret_key.view(), iv_from_digest(key_data_salt, as_view(kHmacKeyBlock)),
                                hmac_key.view(), true);
    auto enc_hmac_value =
        aes_cbc(secret_key.view(), iv_from_digest(key_data_salt, as_view(kHmacValueBlock)), hmac, true);
    if (!enc_hmac_key || !enc_hmac_value) return platform::Err("CFB create error: the cipher could not be set up");

    const std::string xml = fmt::format(
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<encryption xmlns=\"http://schemas.microsoft.com/office/2006/encryption\" "
        "xmlns:p=\"http://schemas.microsoft.com/office/2006/keyEncryptor/password\" "
        "xmlns:c=\"http://schemas.microsoft.com/office/2006/keyEncryptor/certificate\">\n"
        "  <keyData saltSize=\"16\" blockSize=\"16\" keyBits=\"256\" hashSize=\"64\" cipherAlgorithm=\"AES\" "
        "cipherChaining=\"ChainingModeCBC\" hashAlgorithm=\"SHA512\" saltValue=\"{}\"/>\n"
        "  <dataIntegrity encryptedHmacKey=\"{}\" encryptedHmacValue=\"{}\"/>\n"
        "  <keyEncryptors>\n"
        "    <keyEncryptor uri=\"http://schemas.microsoft.com/office/2006/keyEncryptor/password\">\n"
        "      <p:encryptedKey spinCount=\"100000\" saltSize=\"16\" blockSize=\"16\" keyBits=\"256\" hashSize=\"64\" "
        "cipherAlgorithm=\"AES\" cipherChaining=\"ChainingModeCBC\" hashAlgorithm=\"SHA512\" saltValue=\"{}\" "
        "encryptedVerifierHashInput=\"{}\" encryptedVerifierHashValue=\"{}\" encryptedKeyValue=\"{}\"/>\n"
        "    </keyEncryptor>\n"
        "  </keyEncryptors>\n"
        "</encryption>",
        base64_encode(key_data_salt), base64_encode(*enc_hmac_key), base64_encode(*enc_hmac_value),
        base64_encode(password_salt), base64_encode(*enc_verifier), base64_encode(*enc_digest),
        base64_encode(*enc_key));
    std::string info("\x04\x00\x04\x00\x40\x00\x00\x00", 8);
    info += xml;

    auto file = platform::ole2::write_cfb({{"EncryptionInfo", std::move(info)}, {"EncryptedPackage", std::move(stream)}});
    if (!file) return platform::Err("CFB create error: " + file.message());
    return std::move(*file);
}

namespace {

struct Descriptor {
    std::optional<std::string> key_data_salt, key_salt, verifier, verifier_digest, secret_key, hmac_key, hmac_value;
};

std::string_view local_name(std::string_view name) {
    const std::size_t colon = name.find(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

void take(std::optional<std::string>& slot, std::string_view raw) {
    auto decoded = base64_decode(raw);
    if (decoded) {
        slot = std::move(*decoded);
    } else {
        slot.reset();
    }
}

void read_descriptor(const pugi::xml_node& node, Descriptor& d) {
    for (pugi::xml_node child : node.children()) {
        if (child.type() != pugi::node_element) continue;
        const std::string_view element = local_name(child.name());
        const bool key_data = element == "keyData", key = element == "encryptedKey",
                   integrity = element == "dataIntegrity";
        if (key_data || key || integrity) {
            std::vector<std::string_view> seen;
            for (pugi::xml_attribute a : child.attributes()) {
                const std::string_view name = local_name(a.name());
                if (std::find(seen.begin(), seen.end(), name) != seen.end()) continue;  // the first one counts
                seen.push_back(name);
                if (key_data && name == "saltValue") take(d.key_data_salt, a.value());
                if (key && name == "saltValue") take(d.key_salt, a.value());
                if (key && name == "encryptedVerifierHashInput") take(d.verifier, a.value());
                if (key && name == "encryptedVerifierHashValue") take(d.verifier_digest, a.value());
                if (key && name == "encryptedKeyValue") take(d.secret_key, a.value());
                if (integrity && name == "encryptedHmacKey") take(d.hmac_key, a.value());
                if (integrity && name == "encryptedHmacValue") take(d.hmac_value, a.value());
            }
        }
        read_descriptor(child, d);
    }
}

constexpr std::string_view kUnpad = "AES-CBC decrypt error: Unpad Error";

}  // namespace

platform::Result<std::string> ooxml_decrypt(std::string_view file, std::string_view password) {
    if (!platform::ole2::has_cfb_signature(file)) return platform::Err(std::string(kNotOle2Encrypted));
    auto cfb = platform::ole2::CfbReader::open(file);
    if (!cfb) return platform::Err("CFB open error: " + cfb.message());
    if (!cfb->has_stream("EncryptionInfo"))
        return platform::Err("Cannot open EncryptionInfo: no stream 'EncryptionInfo' in the root storage");
    auto info = cfb->read_stream("EncryptionInfo");
    if (!info) return platform::Err("Read EncryptionInfo: " + info.message());
    if (info->size() < 8) return platform::Err("EncryptionInfo too short");
    std::string_view text = std::string_view(*info).substr(8);
    if (!platform::utf8_valid(text)) return platform::Err("EncryptionInfo XML invalid UTF-8: " + platform::utf8_error_text(text));
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);

    pugi::xml_document doc;
    const unsigned flags = pugi::parse_default & ~pugi::parse_escapes & ~pugi::parse_eol;
    const pugi::xml_parse_result parsed = doc.load_buffer(text.data(), text.size(), flags, pugi::encoding_utf8);
    if (!parsed) return platform::Err(fmt::format("XML parse error: {} at offset {}", parsed.description(), parsed.offset));
    Descriptor d;
    read_descriptor(doc, d);
    if (!d.key_data_salt) return platform::Err("Missing keyData saltValue");
    if (!d.key_salt) return platform::Err("Missing encryptedKey saltValue");
    if (!d.verifier) return platform::Err("Missing encryptedVerifierHashInput");
    if (!d.verifier_digest) return platform::Err("Missing encryptedVerifierHashValue");
    if (!d.secret_key) return platform::Err("Missing encryptedKeyValue");
    if (!d.hmac_key) return platform::Err("Missing encryptedHmacKey");
    if (!d.hmac_value) return platform::Err("Missing encryptedHmacValue");

    // The standard IVs first, then the zero IVs of files written that way.
    Spun spun;
    spin(password, *d.key_salt, spun);
    const Secret verifier_key = finish(spun, kVerifierInputBlock);
    const Secret digest_key = finish(spun, kVerifierValueBlock);
    if (d.verifier->size() % 16 != 0 || d.verifier_digest->size() % 16 != 0) return platform::Err(std::string(kUnpad));
    std::optional<bool> standard;
    for (bool try_standard : {true, false}) {
        const std::string iv = try_standard ? salt_iv(*d.key_salt) : kZeroIv;
        auto verifier = aes_cbc(verifier_key.view(), iv, *d.verifier, false);
        if (!verifier) return platform::Err(std::string(kUnpad));
        const Secret v(std::move(*verifier));
        if (v.bytes.size() < 16) return platform::Err("corrupt EncryptionInfo: verifier too short");
        auto digest = aes_cbc(digest_key.view(), iv, *d.verifier_digest, false);
        if (!digest) return platform::Err(std::string(kUnpad));
        const auto expected = sha512({v.view().substr(0, 16)});
        if (digest->size() >= 64 && CRYPTO_memcmp(digest->data(), expected.data(), 64) == 0) {
            standard = try_standard;
            break;
        }
    }
    if (!standard) return platform::Err(std::string(kWrongPassword));

    const std::string key_iv = *standard ? salt_iv(*d.key_salt) : kZeroIv;
    if (d.secret_key->size() % 16 != 0) return platform::Err(std::string(kUnpad));
    auto key_plain = aes_cbc(finish(spun, kKeyValueBlock).view(), key_iv, *d.secret_key, false);
    if (!key_plain) return platform::Err(std::string(kUnpad));
    Secret secret_key(std::move(*key_plain));
    if (secret_key.bytes.size() < 32) return platform::Err("corrupt EncryptionInfo: session key too short");
    secret_key.bytes.resize(32);

    if (!cfb->has_stream("EncryptedPackage"))
        return platform::Err("Cannot open EncryptedPackage: no stream 'EncryptedPackage' in the root storage");
    auto stream = cfb->read_stream("EncryptedPackage");
    if (!stream) return platform::Err("Read EncryptedPackage: " + stream.message());
    if (stream->size() < 8) return platform::Err("EncryptedPackage too short");
    std::uint64_t stated = 0;
    for (int i = 7; i >= 0; --i) stated = (stated << 8) | static_cast<unsigned char>((*stream)[i]);

    if (d.hmac_key->size() % 16 != 0 || d.hmac_value->size() % 16 != 0) return platform::Err(std::string(kUnpad));
    std::optional<std::string> hmac_key_plain, hmac_value_plain;
    if (*standard) {
        hmac_key_plain = aes_cbc(secret_key.view(), iv_from_digest(*d.key_data_salt, as_view(kHmacKeyBlock)),
                                 *d.hmac_key, false);
        hmac_value_plain = aes_cbc(secret_key.view(), iv_from_digest(*d.key_data_salt, as_view(kHmacValueBlock)),
                                   *d.hmac_value, false);
    } else {
        Spun data_spun;
        spin(password, *d.key_data_salt, data_spun);
        hmac_key_plain = aes_cbc(finish(data_spun, kHmacKeyBlock).view(), kZeroIv, *d.hmac_key, false);
        hmac_value_plain = aes_cbc(finish(data_spun, kHmacValueBlock).view(), kZeroIv, *d.hmac_value, false);
    }
    if (!hmac_key_plain || !hmac_value_plain) return platform::Err(std::string(kUnpad));
    const Secret hmac_key(std::move(*hmac_key_plain));
    if (hmac_key.bytes.size() < 64) return platform::Err("Decrypted HMAC key too short");
    if (hmac_value_plain->size() < 64) return platform::Err("Decrypted HMAC value too short");
    const std::string_view covered = *standard ? std::string_view(*stream) : std::string_view(*stream).substr(8);
    const std::string hmac = hmac_sha512(hmac_key.view().substr(0, 64), covered);
    if (CRYPTO_memcmp(hmac.data(), hmac_value_plain->data(), 64) != 0) return platform::Err(std::string(kHmacMismatch));

    const std::string salt = *d.key_data_salt;
    auto plain = crypt_segments(
        std::string_view(*stream).substr(8), secret_key.view(),
        [&](std::uint32_t i) {
            return *standard ? iv_from_digest(salt, le32(i)) : iv_from_digest(secret_key.view(), le32(i));
        },
        false);
    if (!plain) return platform::Err(std::string(kUnpad));
    if (plain->size() > stated) plain->resize(stated);
    return std::move(*plain);
}

}  // namespace projectdef
