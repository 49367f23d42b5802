// Agile encryption of workbook packages, both ways.
#include "projectdef/encrypt/ooxml.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <algorithm>
#include <charconv>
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

// Encrypts a workbook package into an OLE2 file with two streams, and decrypts such a file. A
// random session key encrypts the package in segments, while the password, hashed through many
// rounds, only encrypts that session key and a verifier that tells whether the password is right.
// The `EncryptionInfo` stream carries the salts, parameters and encrypted values as XML, and
// `EncryptedPackage` carries the length and the segments. Decryption goes in a fixed order: read
// the descriptor, check the password, recover the session key, check the HMAC, then decrypt. It
// accepts two forms of file that differ in their IVs, in how the HMAC values are encrypted and in
// what the HMAC covers.
constexpr BlockKey kVerifierInputBlock{0xfe, 0xa7, 0xd2, 0x76, 0x3b, 0x4b, 0x9e, 0x79};
// Each block key turns the same spun hash into a different AES key, so the verifier, its digest
// and the session key are not encrypted under one key.
constexpr BlockKey kVerifierValueBlock{0xd7, 0xaa, 0x0f, 0x6d, 0x30, 0x61, 0x34, 0x4e};
constexpr BlockKey kKeyValueBlock{0x14, 0x6e, 0x0b, 0xe7, 0xab, 0xac, 0xd0, 0xd6};
// In standard files the two HMAC block keys are hashed into IVs; in files with zero IVs they go
// through `finish` and give keys.
constexpr BlockKey kHmacKeyBlock{0x5f, 0xb2, 0xad, 0x01, 0x0c, 0xb9, 0xe1, 0xf6};
constexpr BlockKey kHmacValueBlock{0xa0, 0x67, 0x7f, 0x02, 0xb2, 0x2c, 0x84, 0x33};
// A multiple of the 16-byte AES block, so that only the last segment of a package can need
// padding.
constexpr std::size_t kSegment = 4096;
// Used when a descriptor states no spin count, and by `agile_derive_key`.
constexpr std::uint32_t kSpinCount = 100000;
// A file may ask for this many rounds at most: more would hold the open for
// minutes on a wrong password.
constexpr std::uint32_t kMaxSpinCount = 10'000'000;

// Bytes that are wiped when released: passwords, keys, verifiers.
struct Secret {
    std::string bytes;
    Secret() = default;
    explicit Secret(std::string b) : bytes(std::move(b)) {}
    // Not copyable, so that a secret has one owner, which wipes it.
    Secret(const Secret&) = delete;
    Secret& operator=(const Secret&) = delete;
    Secret(Secret&& o) noexcept : bytes(std::move(o.bytes)) { o.bytes.clear(); }
    Secret& operator=(Secret&& o) noexcept {
        if (this != &o) {
            // The old bytes are wiped before the assignment lets go of their buffer.
            wipe();
            bytes = std::move(o.bytes);
            o.bytes.clear();
        }
        return *this;
    }
    ~Secret() { wipe(); }
    void wipe() {
        // `clear` alone would only set the length to zero and leave the bytes in memory, so they
        // are overwritten first.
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
    // Two bytes of output per byte of input is the most that can arise, so the string never grows
    // past this. A reallocation would leave an unwiped copy of the password in freed memory.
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
            // The lead byte gives the sequence length. If the sequence is cut off or invalid, only
            // this one byte is replaced and decoding goes on at the next: FF 61 gives U+FFFD, then
            // "a".
            len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
            if (len > 1 && i + len <= text.size() && platform::utf8_valid(text.substr(i, len))) {
                // The mask keeps the lead byte's payload bits, and each further byte adds six. E2
                // 82 AC gives 2, then 0x82, then 0x20AC, stored as AC 20.
                cp = c & (0x7F >> len);
                for (std::size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
            } else {
                len = 1;
            }
        }
        i += len;
        if (cp >= 0x10000) {
            // Code points above U+FFFF become a surrogate pair: U+1F600 less 0x10000 is 0xF600,
            // which gives D83D and DE00.
            cp -= 0x10000;
            unit(0xD800 + (cp >> 10));
            unit(0xDC00 + (cp & 0x3FF));
        } else {
            unit(cp);
        }
    }
    return out;
}

// Owns one digest context. `spin` starts the same one anew for each round, which spares an
// allocation per round.
struct MdCtx {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    ~MdCtx() { EVP_MD_CTX_free(ctx); }
};

// The digest a descriptor's hashAlgorithm names; null for one the
// container does not name.
const EVP_MD* digest_named(std::string_view name) {
    // Names are matched exactly, so "SHA-512" or "sha512" gives null. Callers turn null into an
    // error before any hashing.
    if (name == "SHA512") return EVP_sha512();
    if (name == "SHA384") return EVP_sha384();
    if (name == "SHA256") return EVP_sha256();
    if (name == "SHA1") return EVP_sha1();
    return nullptr;
}

// `md` of the concatenated parts.
std::string hash_of(const EVP_MD* md, std::initializer_list<std::string_view> parts) {
    MdCtx c;
    std::string out(static_cast<std::size_t>(EVP_MD_get_size(md)), '\0');
    EVP_DigestInit_ex2(c.ctx, md, nullptr);
    // Feeding the parts one by one gives the digest of their concatenation without a joined copy
    // of the secret parts.
    for (std::string_view p : parts) EVP_DigestUpdate(c.ctx, p.data(), p.size());
    unsigned int len = 0;
    EVP_DigestFinal_ex(c.ctx, reinterpret_cast<unsigned char*>(out.data()), &len);
    out.resize(len);
    return out;
}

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
    // Lowest byte first: 258 becomes 02 01 00 00.
    for (int i = 0; i < 4; ++i) s[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    return s;
}

// How a file derives its keys: the password key's digest, rounds and
// size, and the digest of the package's IVs and integrity code.
struct KeyParams {
    // The defaults stand for whatever attributes a descriptor leaves out. `key_bytes` is the size
    // of the keys derived from the password; the session key's size is read separately in
    // `ooxml_decrypt`.
    const EVP_MD* key_md = EVP_sha512();
    std::uint32_t spin_count = kSpinCount;
    std::size_t key_bytes = 32;
    const EVP_MD* data_md = EVP_sha512();
};

// The password and salt hashed through every round, before a block key.
struct Spun {
    // Holds the result of the costly rounds, so that `finish` can derive several block keys from
    // one `spin`. The digest and key size travel along because `finish` has to use the same ones.
    Secret h;
    const EVP_MD* md = EVP_sha512();
    std::size_t key_bytes = 32;
};

void spin(std::string_view password, std::string_view salt, Spun& out, const KeyParams& params = {}) {
    const Secret p = utf16le(password);
    out.md = params.key_md;
    out.key_bytes = params.key_bytes;
    // The starting value is the digest of the salt followed by the password. Every round then
    // hashes the round number, as four little-endian bytes, followed by the previous digest. With
    // a spin count of 0 this first digest is the result.
    out.h = Secret(hash_of(params.key_md, {salt, p.view()}));
    const std::size_t size = out.h.bytes.size();
    MdCtx md;
    // One buffer serves all rounds: 4 bytes of counter and the digest, 68 bytes in all for
    // SHA-512.
    Secret buf(std::string(4 + size, '\0'));
    for (std::uint32_t i = 0; i < params.spin_count; ++i) {
        buf.bytes[0] = static_cast<char>(i & 0xFF);
        buf.bytes[1] = static_cast<char>((i >> 8) & 0xFF);
        buf.bytes[2] = static_cast<char>((i >> 16) & 0xFF);
        buf.bytes[3] = static_cast<char>(i >> 24);
        std::memcpy(buf.bytes.data() + 4, out.h.bytes.data(), size);
        EVP_DigestInit_ex2(md.ctx, params.key_md, nullptr);
        EVP_DigestUpdate(md.ctx, buf.bytes.data(), buf.bytes.size());
        unsigned int len = 0;
        // The digest is written back over `h`, which already has the right size because the same
        // algorithm made it.
        EVP_DigestFinal_ex(md.ctx, reinterpret_cast<unsigned char*>(out.h.bytes.data()), &len);
    }
}

// The key for a block: the digest of the spun hash and the block key, cut
// to the key size or padded with 0x36.
Secret finish(const Spun& spun, const BlockKey& block) {
    Secret key(hash_of(spun.md, {spun.h.view(), as_view(block)}));
    // For a 32-byte key a SHA-512 digest loses its last 32 bytes, while a SHA1 digest of 20 bytes
    // gains twelve of 0x36.
    key.bytes.resize(spun.key_bytes, '\x36');
    return key;
}

std::string zero_padded(std::string_view data) {
    std::string s(data);
    // Rounds up to whole blocks: 0 stays 0, 20 becomes 32, 4096 stays 4096. The true length cannot
    // be told from the result, so it has to be recorded elsewhere.
    s.resize((s.size() + 15) / 16 * 16, '\0');
    return s;
}

struct CipherCtx {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    ~CipherCtx() { EVP_CIPHER_CTX_free(ctx); }
};

// AES-CBC (128, 192 or 256 bits by the key's size) without padding over a
// multiple of 16 bytes.
std::optional<std::string> aes_cbc(std::string_view key, std::string_view iv, std::string_view data, bool encrypt) {
    const EVP_CIPHER* cipher = key.size() == 32   ? EVP_aes_256_cbc()
                               : key.size() == 24 ? EVP_aes_192_cbc()
                               : key.size() == 16 ? EVP_aes_128_cbc()
                                                  : nullptr;
    // Unsupported key sizes, IVs that are not 16 bytes and partial blocks all give none, which
    // callers report with their own message.
    if (!cipher || iv.size() != 16 || data.size() % 16 != 0) return std::nullopt;
    CipherCtx c;
    if (!c.ctx || EVP_CipherInit_ex(c.ctx, cipher, nullptr, reinterpret_cast<const unsigned char*>(key.data()),
                                    reinterpret_cast<const unsigned char*>(iv.data()), encrypt ? 1 : 0) != 1)
        return std::nullopt;
    // With padding left on, encryption would append a block and decryption would reject data that
    // does not end in valid padding.
    EVP_CIPHER_CTX_set_padding(c.ctx, 0);
    // Leaves one spare block beyond the input for the cipher's output; the string is cut to the
    // bytes written below.
    std::string out(data.size() + 16, '\0');
    int n = 0, m = 0;
    if (EVP_CipherUpdate(c.ctx, reinterpret_cast<unsigned char*>(out.data()), &n,
                         reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size())) != 1 ||
        EVP_CipherFinal_ex(c.ctx, reinterpret_cast<unsigned char*>(out.data()) + n, &m) != 1)
        return std::nullopt;
    out.resize(static_cast<std::size_t>(n + m));
    return out;
}

std::string iv_from_digest(std::string_view a, std::string_view b, const EVP_MD* md = EVP_sha512()) {
    std::string d = hash_of(md, {a, b});
    // Each digest that `digest_named` knows is at least 20 bytes long, so for those this only
    // cuts.
    d.resize(16, '\x36');
    return d;
}

// The standard's IV of a salt: cut or padded with 0x36 to the block size.
std::string salt_iv(std::string_view salt) {
    // A salt of 16 bytes, as `ooxml_encrypt` makes, is used unchanged; one of 8 bytes is followed
    // by eight bytes of 0x36.
    std::string iv(salt.substr(0, std::min<std::size_t>(salt.size(), 16)));
    iv.resize(16, '\x36');
    return iv;
}

// The IV of the second file form, used only for decryption.
const std::string kZeroIv(16, '\0');

// Despite the name, `md` chooses the digest and thereby the result's length; SHA-512 is just the
// default.
std::string hmac_sha512(std::string_view key, std::string_view data, const EVP_MD* md = EVP_sha512()) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    HMAC(md, key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(data.data()),
         data.size(), out, &len);
    return std::string(reinterpret_cast<const char*>(out), len);
}

bool random_bytes(std::string& out, std::size_t n) {
    out.assign(n, '\0');
    // On false the contents of `out` must not be used as random bytes.
    return RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(n)) == 1;
}

// The segments of `package`, each under its IV.
template <class IvOf>
std::optional<std::string> crypt_segments(std::string_view data, std::string_view key, IvOf iv_of, bool encrypt) {
    std::string out;
    out.reserve(data.size() + 16);
    std::uint32_t index = 0;
    // Each segment is a CBC run of its own, with an IV made from its index. A package of 5000
    // bytes gives segments of 4096 and 904 bytes, the second padded to 912, so 5008 bytes come
    // out. Empty data gives an empty result.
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
    // Runs with the default parameters: SHA-512, `kSpinCount` rounds and a 32-byte key, which is
    // the length copied below.
    spin(password, salt, spun);
    Secret k = finish(spun, block_key);
    AgileKey out{};
    std::memcpy(out.data(), k.bytes.data(), 32);
    return out;
}

platform::Result<std::string> ooxml_encrypt(std::string_view package, std::string_view password) {
    return ooxml_encrypt(package, password, OoxmlKeyParameters{});
}

platform::Result<std::string> ooxml_encrypt(std::string_view package, std::string_view password,
                                            const OoxmlKeyParameters& key) {
    KeyParams params;
    // The caller's parameters shape only the password side. The package itself is always encrypted
    // with a 256-bit key and SHA-512 IVs, as the fixed `keyData` attributes in the XML state.
    params.spin_count = key.spin_count;
    params.key_md = digest_named(key.hash);
    if (!params.key_md) return platform::Err("CFB create error: unknown hash algorithm " + key.hash);
    // The two salts have separate uses: `password_salt` goes into the rounds and the IV of the
    // password-encrypted values, `key_data_salt` into the IVs of the segments and the HMAC values.
    std::string key_data_salt, password_salt;
    Secret verifier, secret_key, hmac_key;
    if (!random_bytes(key_data_salt, 16) || !random_bytes(password_salt, 16) || !random_bytes(verifier.bytes, 16) ||
        !random_bytes(secret_key.bytes, 32) || !random_bytes(hmac_key.bytes, 64))
        return platform::Err("CFB create error: the random generator failed");

    Spun spun;
    // The rounds run once; the three block keys below are all finished from this result.
    spin(password, password_salt, spun, params);
    const std::string iv = salt_iv(password_salt);
    const std::string digest = hash_of(params.key_md, {verifier.view()});
    auto enc_verifier = aes_cbc(finish(spun, kVerifierInputBlock).view(), iv, verifier.view(), true);
    // The digest is padded because CBC takes whole blocks: 20 bytes of SHA1 become 32. The
    // `hashSize` attribute states the unpadded length.
    auto enc_digest = aes_cbc(finish(spun, kVerifierValueBlock).view(), iv, zero_padded(digest), true);
    // The password protects only the session key; the package is encrypted under the session key
    // itself.
    auto enc_key = aes_cbc(finish(spun, kKeyValueBlock).view(), iv, secret_key.view(), true);

    std::string stream(8, '\0');
    const std::uint64_t n = package.size();
    // The package length goes first, little-endian, because the padding of the last segment hides
    // where the package ends: 5000 is stored as 88 13 and six zero bytes.
    for (int i = 0; i < 8; ++i) stream[i] = static_cast<char>((n >> (8 * i)) & 0xFF);
    auto segments = crypt_segments(
        package, secret_key.view(), [&](std::uint32_t i) { return iv_from_digest(key_data_salt, le32(i)); }, true);
    if (!enc_verifier || !enc_digest || !enc_key || !segments)
        return platform::Err("CFB create error: the cipher could not be set up");
    stream += *segments;
    segments->clear();

    // Covers the length and all segments, so it can be computed only now, and the stream must not
    // change afterwards.
    const std::string hmac = hmac_sha512(hmac_key.view(), stream);
    // The HMAC key and value are encrypted under the session key, each with an IV of its own made
    // from the data salt and a block key.
    auto enc_hmac_key = aes_cbc(secret_key.view(), iv_from_digest(key_data_salt, as_view(kHmacKeyBlock)),
                                hmac_key.view(), true);
    auto enc_hmac_value =
        aes_cbc(secret_key.view(), iv_from_digest(key_data_salt, as_view(kHmacValueBlock)), hmac, true);
    if (!enc_hmac_key || !enc_hmac_value) return platform::Err("CFB create error: the cipher could not be set up");

    // The attributes have to agree with what was done above: a reader derives its keys from them.
    // A change to the segment cipher, its digest or the key sizes has to be repeated here.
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
        "      <p:encryptedKey spinCount=\"{}\" saltSize=\"16\" blockSize=\"16\" keyBits=\"256\" hashSize=\"{}\" "
        "cipherAlgorithm=\"AES\" cipherChaining=\"ChainingModeCBC\" hashAlgorithm=\"{}\" saltValue=\"{}\" "
        "encryptedVerifierHashInput=\"{}\" encryptedVerifierHashValue=\"{}\" encryptedKeyValue=\"{}\"/>\n"
        "    </keyEncryptor>\n"
        "  </keyEncryptors>\n"
        "</encryption>",
        base64_encode(key_data_salt), base64_encode(*enc_hmac_key), base64_encode(*enc_hmac_value), key.spin_count,
        digest.size(), key.hash, base64_encode(password_salt), base64_encode(*enc_verifier), base64_encode(*enc_digest),
        base64_encode(*enc_key));
    // The length is passed explicitly because the literal contains zero bytes, at which a plain C
    // string would end. `ooxml_decrypt` skips the same eight bytes.
    std::string info("\x04\x00\x04\x00\x40\x00\x00\x00", 8);
    info += xml;

    auto file = platform::ole2::write_cfb({{"EncryptionInfo", std::move(info)}, {"EncryptedPackage", std::move(stream)}});
    if (!file) return platform::Err("CFB create error: " + file.message());
    return std::move(*file);
}

namespace {

// What the XML yields: salts and encrypted values already decoded from Base64, parameters still as
// text for `key_params` and `ooxml_decrypt` to check. An empty slot means the value was absent or
// did not decode.
struct Descriptor {
    std::optional<std::string> key_data_salt, key_salt, verifier, verifier_digest, secret_key, hmac_key, hmac_value;
    // The key parameters as written (absent: the defaults of this layout).
    std::optional<std::string> spin_count, key_hash, key_bits, key_cipher, data_hash, data_bits;
};

std::string_view local_name(std::string_view name) {
    // Strips a namespace prefix, "p:encryptedKey" to "encryptedKey", so files may choose any
    // prefix.
    const std::size_t colon = name.find(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

void take(std::optional<std::string>& slot, std::string_view raw) {
    auto decoded = base64_decode(raw);
    if (decoded) {
        slot = std::move(*decoded);
    } else {
        // Text that is not Base64 empties the slot, even one an earlier element filled, and the
        // value is then reported as missing.
        slot.reset();
    }
}

void read_descriptor(const pugi::xml_node& node, Descriptor& d) {
    // Elements are recognised at any depth, in document order. When an element occurs twice, the
    // later one replaces the values it states and leaves the others as they were.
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
                if (key_data && name == "hashAlgorithm") d.data_hash = a.value();
                if (key_data && name == "keyBits") d.data_bits = a.value();
                if (key && name == "spinCount") d.spin_count = a.value();
                if (key && name == "hashAlgorithm") d.key_hash = a.value();
                if (key && name == "keyBits") d.key_bits = a.value();
                if (key && name == "cipherAlgorithm") d.key_cipher = a.value();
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

// The shared message for encrypted values that are not whole blocks or that the cipher refuses.
constexpr std::string_view kUnpad = "AES-CBC decrypt error: Unpad Error";

std::optional<std::uint32_t> whole_number(const std::string& text) {
    std::uint32_t v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // The whole text has to be digits that fit 32 bits: "", "-1", "100 " and "4294967296" all give
    // none, while "0" is accepted.
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return v;
}

// The file's own key parameters, within bounds.
platform::Result<KeyParams> key_params(const Descriptor& d) {
    KeyParams p;
    if (d.spin_count) {
        // The bound is checked here, before `spin` could run the rounds.
        auto n = whole_number(*d.spin_count);
        if (!n || *n > kMaxSpinCount)
            return platform::Err(fmt::format("Unsupported encryption: spin count '{}' (at most {})", *d.spin_count,
                                             kMaxSpinCount));
        p.spin_count = *n;
    }
    auto md = [](const std::optional<std::string>& name, const EVP_MD*& out) -> platform::Result<void> {
        if (!name) return {};
        // An absent name keeps the SHA-512 default, an unknown one is an error; falling back to
        // the default there would end in a misleading wrong-password message.
        out = digest_named(*name);
        if (!out) return platform::Err(fmt::format("Unsupported encryption: hash algorithm '{}'", *name));
        return {};
    };
    if (auto r = md(d.key_hash, p.key_md); !r) return r.error();
    if (auto r = md(d.data_hash, p.data_md); !r) return r.error();
    if (d.key_cipher && *d.key_cipher != "AES")
        return platform::Err(fmt::format("Unsupported encryption: cipher '{}'", *d.key_cipher));
    if (d.key_bits) {
        auto bits = whole_number(*d.key_bits);
        if (!bits || (*bits != 128 && *bits != 192 && *bits != 256))
            return platform::Err(fmt::format("Unsupported encryption: key size '{}'", *d.key_bits));
        p.key_bytes = *bits / 8;
    }
    return p;
}

}  // namespace

platform::Result<std::string> ooxml_decrypt(std::string_view file, std::string_view password) {
    // Checked first, so that a file that is no OLE2 container at all gets its own message.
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
    // Without escape handling, character references in attributes stay as written, so a value
    // spelled with them is not recognised.
    const unsigned flags = pugi::parse_default & ~pugi::parse_escapes & ~pugi::parse_eol;
    const pugi::xml_parse_result parsed = doc.load_buffer(text.data(), text.size(), flags, pugi::encoding_utf8);
    // A descriptor without any element (nothing after the header, or only a
    // declaration and white space) is no syntax error: it lacks the values,
    // which the checks below name.
    if (!parsed && parsed.status != pugi::status_no_document_element)
        return platform::Err(fmt::format("XML parse error: {} at offset {}", parsed.description(), parsed.offset));
    Descriptor d;
    read_descriptor(doc, d);
    // The order of these checks decides which value is named when several are missing.
    if (!d.key_data_salt) return platform::Err("Missing keyData saltValue");
    if (!d.key_salt) return platform::Err("Missing encryptedKey saltValue");
    if (!d.verifier) return platform::Err("Missing encryptedVerifierHashInput");
    if (!d.verifier_digest) return platform::Err("Missing encryptedVerifierHashValue");
    if (!d.secret_key) return platform::Err("Missing encryptedKeyValue");
    if (!d.hmac_key) return platform::Err("Missing encryptedHmacKey");
    if (!d.hmac_value) return platform::Err("Missing encryptedHmacValue");

    auto params = key_params(d);
    if (!params) return params.error();
    const std::size_t key_hash_size = static_cast<std::size_t>(EVP_MD_get_size(params->key_md));
    const std::size_t data_hash_size = static_cast<std::size_t>(EVP_MD_get_size(params->data_md));
    // The session key's size comes from `keyData`, independently of the password key's size in
    // `params`; the two may differ.
    std::size_t secret_bytes = 32;
    if (d.data_bits) {
        auto bits = whole_number(*d.data_bits);
        if (!bits || (*bits != 128 && *bits != 192 && *bits != 256))
            return platform::Err(fmt::format("Unsupported encryption: key size '{}'", *d.data_bits));
        secret_bytes = *bits / 8;
    }

    // The standard IVs first, then the zero IVs of files written that way.
    Spun spun;
    // Done once for both attempts below: the forms share the password keys and differ in the IV,
    // so a second attempt costs two short decryptions and a hash, not another run of the rounds.
    spin(password, *d.key_salt, spun, *params);
    const Secret verifier_key = finish(spun, kVerifierInputBlock);
    const Secret digest_key = finish(spun, kVerifierValueBlock);
    if (d.verifier->size() % 16 != 0 || d.verifier_digest->size() % 16 != 0) return platform::Err(std::string(kUnpad));
    // None until the password is confirmed; then it tells which form the file has, and the rest of
    // the function follows it.
    std::optional<bool> standard;
    for (bool try_standard : {true, false}) {
        // In CBC the IV affects just the first decrypted block. The verifier's first 16 bytes
        // therefore come out right only under the IV the file was written with.
        const std::string iv = try_standard ? salt_iv(*d.key_salt) : kZeroIv;
        auto verifier = aes_cbc(verifier_key.view(), iv, *d.verifier, false);
        if (!verifier) return platform::Err(std::string(kUnpad));
        const Secret v(std::move(*verifier));
        // An empty value passes the block-size check above and decrypts to nothing, so it is
        // caught here before the verifier is hashed.
        if (v.bytes.size() < 16) return platform::Err("corrupt EncryptionInfo: verifier too short");
        auto digest = aes_cbc(digest_key.view(), iv, *d.verifier_digest, false);
        if (!digest) return platform::Err(std::string(kUnpad));
        const std::string expected = hash_of(params->key_md, {v.view().substr(0, 16)});
        // The decrypted digest may carry padding, as with 20 bytes of SHA1 in 32, so it may be
        // longer and only the digest's own length is compared.
        if (digest->size() >= key_hash_size && CRYPTO_memcmp(digest->data(), expected.data(), key_hash_size) == 0) {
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
    // The decrypted value comes in whole blocks and may exceed the key: a 24-byte key occupies 32
    // bytes and is cut back below.
    if (secret_key.bytes.size() < secret_bytes) return platform::Err("corrupt EncryptionInfo: session key too short");
    secret_key.bytes.resize(secret_bytes);

    if (!cfb->has_stream("EncryptedPackage"))
        return platform::Err("Cannot open EncryptedPackage: no stream 'EncryptedPackage' in the root storage");
    auto stream = cfb->read_stream("EncryptedPackage");
    if (!stream) return platform::Err("Read EncryptedPackage: " + stream.message());
    if (stream->size() < 8) return platform::Err("EncryptedPackage too short");
    std::uint64_t stated = 0;
    // Reads the little-endian length from its highest byte down: 88 13 followed by zeros gives
    // 5000.
    for (int i = 7; i >= 0; --i) stated = (stated << 8) | static_cast<unsigned char>((*stream)[i]);

    if (d.hmac_key->size() % 16 != 0 || d.hmac_value->size() % 16 != 0) return platform::Err(std::string(kUnpad));
    std::optional<std::string> hmac_key_plain, hmac_value_plain;
    // Standard files encrypt the HMAC values under the session key. The other form uses keys
    // derived from the password and the data salt, which takes a second full run of the rounds.
    if (*standard) {
        hmac_key_plain = aes_cbc(secret_key.view(),
                                 iv_from_digest(*d.key_data_salt, as_view(kHmacKeyBlock), params->data_md),
                                 *d.hmac_key, false);
        hmac_value_plain = aes_cbc(secret_key.view(),
                                   iv_from_digest(*d.key_data_salt, as_view(kHmacValueBlock), params->data_md),
                                   *d.hmac_value, false);
    } else {
        Spun data_spun;
        spin(password, *d.key_data_salt, data_spun, *params);
        hmac_key_plain = aes_cbc(finish(data_spun, kHmacKeyBlock).view(), kZeroIv, *d.hmac_key, false);
        hmac_value_plain = aes_cbc(finish(data_spun, kHmacValueBlock).view(), kZeroIv, *d.hmac_value, false);
    }
    if (!hmac_key_plain || !hmac_value_plain) return platform::Err(std::string(kUnpad));
    const Secret hmac_key(std::move(*hmac_key_plain));
    // Only the first `data_hash_size` bytes of key and value are used; shorter ones would make the
    // comparison below read past their end.
    if (hmac_key.bytes.size() < data_hash_size) return platform::Err("Decrypted HMAC key too short");
    if (hmac_value_plain->size() < data_hash_size) return platform::Err("Decrypted HMAC value too short");
    // In standard files the HMAC includes the 8-byte length; in the other form it starts after it.
    const std::string_view covered = *standard ? std::string_view(*stream) : std::string_view(*stream).substr(8);
    const std::string hmac = hmac_sha512(hmac_key.view().substr(0, data_hash_size), covered, params->data_md);
    // Compared before the segments are decrypted, so a mismatch returns without producing any of
    // the package.
    if (CRYPTO_memcmp(hmac.data(), hmac_value_plain->data(), data_hash_size) != 0)
        return platform::Err(std::string(kHmacMismatch));

    const std::string salt = *d.key_data_salt;
    auto plain = crypt_segments(
        std::string_view(*stream).substr(8), secret_key.view(),
        [&](std::uint32_t i) {
            // Segment IVs hash the data salt with the index in standard files, and the session key
            // with the index in the other form.
            return *standard ? iv_from_digest(salt, le32(i), params->data_md)
                             : iv_from_digest(secret_key.view(), le32(i), params->data_md);
        },
        false);
    if (!plain) return platform::Err(std::string(kUnpad));
    // Drops the padding of the last segment: 5008 decrypted bytes with a stated length of 5000 are
    // cut to 5000. A stated length beyond the data changes nothing.
    if (plain->size() > stated) plain->resize(stated);
    return std::move(*plain);
}

}  // namespace projectdef
