/*
 * Exercises agile workbook encryption by round trips, by inspecting the two streams inside the
 * compound file, and by feeding the reader altered or hand-built files. The helpers take a file
 * apart with CfbReader, and the tests put streams back together with write_cfb, so a single value
 * can be changed while the rest stays valid. One test builds the zero-IV layout from raw OpenSSL
 * calls, independently of the writer. The last one exchanges files with a Python implementation in
 * both directions and is skipped where its modules are not installed.
 */
#include "projectdef/encrypt/ooxml.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/sha.h>

#include "platform/ole2/cfb.h"
#include "projectdef/metadata/text_forms.h"
#include "projectdef/xlsx/tests/fixtures.h"

namespace projectdef {
namespace {

namespace fs = std::filesystem;
using platform::ole2::CfbReader;

// The term i * 7 repeats every 256 bytes, so i >> 9 is added to make the 4096-byte segments
// differ. Byte 0 is 0 while byte 4096 is 8, so swapped or repeated segments would change the
// decrypted text.
std::string pattern(std::size_t n) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7 + (i >> 9)) & 0xFF);
    return s;
}

// Failures are recorded with EXPECT and yield an empty string. The early return keeps a failed
// reader from being dereferenced.
std::string stream_of(const std::string& file, std::string_view name) {
    auto reader = CfbReader::open(file);
    EXPECT_TRUE(reader) << reader.message();
    if (!reader) return {};
    auto bytes = reader->read_stream(name);
    EXPECT_TRUE(bytes) << bytes.message();
    return bytes ? *bytes : std::string();
}

// Returns the first match in the text, or an empty string if there is none. The leading space
// makes the whole attribute name match, so a name that is merely the tail of a longer one is not
// picked up.
std::string attribute(const std::string& xml, const std::string& name) {
    std::smatch m;
    if (!std::regex_search(xml, m, std::regex(" " + name + "=\"([^\"]*)\""))) return {};
    return m[1];
}

// The stream is an 8-byte size followed by segments of up to 4096 bytes, the last one padded to a
// multiple of 16. For 9000 bytes that is two full segments and 808 left over, padded to 816. An
// exact 4096 gets no extra padding block, and an empty package leaves the size field alone.
TEST(OoxmlEncryption, PackagesOfSegmentEdgesRoundTrip) {
    const struct {
        std::size_t size;
        std::size_t stream;
    } cases[] = {{0, 8}, {1, 8 + 16}, {4096, 8 + 4096}, {4097, 8 + 4096 + 16}, {9000, 8 + 8192 + 816}};
    for (const auto& c : cases) {
        const std::string package = pattern(c.size);
        auto file = ooxml_encrypt(package, "pw");
        ASSERT_TRUE(file) << file.message();
        const std::string stream = stream_of(*file, "EncryptedPackage");
        ASSERT_EQ(stream.size(), c.stream) << c.size;
        std::uint64_t stated = 0;
        // The size is little-endian, so reading runs from byte 7 down to byte 0. The cast to
        // unsigned char stops bytes of 0x80 and above from being sign-extended into the sum.
        for (int i = 7; i >= 0; --i) stated = (stated << 8) | static_cast<unsigned char>(stream[i]);
        EXPECT_EQ(stated, c.size);
        auto plain = ooxml_decrypt(*file, "pw");
        ASSERT_TRUE(plain) << plain.message();
        // Equality also shows that the padding is cut off again: the package of 1 byte comes back
        // as 1 byte, not 16.
        EXPECT_EQ(*plain, package) << c.size;
    }
}

TEST(OoxmlEncryption, DescriptorLayout) {
    auto file = ooxml_encrypt("package", "");
    ASSERT_TRUE(file);
    const std::string info = stream_of(*file, "EncryptionInfo");
    ASSERT_GT(info.size(), 8u);
    // Two 16-bit fours for version 4.4, then the 32-bit value 0x40, all little-endian. The
    // explicit length 8 is needed because the literal contains zero bytes and would otherwise end
    // at the first one.
    EXPECT_EQ(info.substr(0, 8), std::string("\x04\x00\x04\x00\x40\x00\x00\x00", 8));
    const std::string xml = info.substr(8);
    EXPECT_TRUE(xml.starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<encryption "));
    // Nine line breaks and none at the end make ten lines.
    EXPECT_EQ(std::count(xml.begin(), xml.end(), '\n'), 9);
    EXPECT_FALSE(xml.ends_with("\n"));
    const struct {
        const char* name;
        std::size_t length;
    } values[] = {{"saltValue", 24},           {"encryptedHmacKey", 88},           {"encryptedHmacValue", 88},
                  {"encryptedVerifierHashInput", 24}, {"encryptedVerifierHashValue", 88}, {"encryptedKeyValue", 44}};
    // The lengths are those of padded base64: 16 bytes give 24 characters, 32 give 44 and 64 give
    // 88. A 16-byte salt or verifier and a 64-byte digest fill whole AES blocks, so encryption
    // doesn't lengthen them.
    for (const auto& v : values) EXPECT_EQ(attribute(xml, v.name).size(), v.length) << v.name;
    EXPECT_EQ(attribute(xml, "spinCount"), "100000");
    EXPECT_EQ(attribute(xml, "keyBits"), "256");
    // The streams are the only two entries, in the root storage.
    EXPECT_EQ(CfbReader::open(*file)->root_streams(),
              (std::vector<std::string>{"EncryptedPackage", "EncryptionInfo"}));

    // The empty password opens it, any other does not.
    EXPECT_EQ(*ooxml_decrypt(*file, ""), "package");
    EXPECT_EQ(ooxml_decrypt(*file, " ").message(), "Wrong password");
}

// The emoji lies outside the 16-bit range and becomes two UTF-16 units in the key derivation,
// while the accented letter becomes one. The refused passwords differ in the case of the first
// letter or lack the ending.
TEST(OoxmlEncryption, TwoRunsDifferAndPasswordsAreExact) {
    const std::string package = pattern(5000);
    auto a = ooxml_encrypt(package, "Secr\xC3\xA9t \xF0\x9F\x94\x91");  // non-ASCII and a surrogate pair
    auto b = ooxml_encrypt(package, "Secr\xC3\xA9t \xF0\x9F\x94\x91");
    ASSERT_TRUE(a && b);
    // Equal input must still give different streams, because salts and keys are drawn anew on each
    // call.
    EXPECT_NE(stream_of(*a, "EncryptedPackage"), stream_of(*b, "EncryptedPackage"));
    EXPECT_NE(stream_of(*a, "EncryptionInfo"), stream_of(*b, "EncryptionInfo"));
    EXPECT_EQ(*ooxml_decrypt(*a, "Secr\xC3\xA9t \xF0\x9F\x94\x91"), package);
    EXPECT_EQ(ooxml_decrypt(*a, "secr\xC3\xA9t \xF0\x9F\x94\x91").message(), "Wrong password");
    EXPECT_EQ(ooxml_decrypt(*a, "Secr\xC3\xA9t").message(), "Wrong password");
}

// A file opens under the key parameters it states, so a right password is
// never "wrong"; parameters out of bounds are refused before any round.
TEST(OoxmlEncryption, FilesOpenWithTheirOwnSpinCountAndHash) {
    // 9000 bytes span three segments, so the keys are tested past the first one. The digests run
    // from 20 bytes (SHA1) to 64 (SHA512), which covers lengths below, equal to and above a
    // 32-byte key.
    const std::string package = pattern(9000);
    const struct {
        std::uint32_t spin;
        const char* hash;
    } cases[] = {{1000, "SHA512"}, {50'000, "SHA256"}, {10, "SHA1"}, {2000, "SHA384"}};
    for (const auto& c : cases) {
        auto file = ooxml_encrypt(package, "pw", OoxmlKeyParameters{c.spin, c.hash});
        ASSERT_TRUE(file) << file.message();
        const std::string info = stream_of(*file, "EncryptionInfo");
        // Confirms that the requested count really reached the descriptor. Without this, a writer
        // that ignored the parameters and used its defaults would still pass the round trip.
        EXPECT_NE(info.find("spinCount=\"" + std::to_string(c.spin) + "\""), std::string::npos);
        auto plain = ooxml_decrypt(*file, "pw");
        ASSERT_TRUE(plain) << c.hash << " " << c.spin << ": " << plain.message();
        EXPECT_EQ(*plain, package);
        EXPECT_EQ(ooxml_decrypt(*file, "pW").message(), "Wrong password") << c.hash;
    }

    auto file = ooxml_encrypt(package, "pw", OoxmlKeyParameters{1000, "SHA512"});
    ASSERT_TRUE(file);
    const std::string info = stream_of(*file, "EncryptionInfo");
    const std::string stream = stream_of(*file, "EncryptedPackage");
    // Rebuilds the file with the first occurrence of a piece of descriptor text replaced and the
    // package stream untouched. The EXPECT matters: if the text were not found, the file would be
    // unchanged and the refusal tests would be testing nothing.
    auto with = [&](const std::string& from, const std::string& to) {
        std::string changed = info;
        const auto at = changed.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos) changed.replace(at, from.size(), to);
        return *platform::ole2::write_cfb({{"EncryptionInfo", changed}, {"EncryptedPackage", stream}});
    };
    // One above the limit of 10,000,000. The message quotes the value as the descriptor wrote it.
    EXPECT_EQ(ooxml_decrypt(with("spinCount=\"1000\"", "spinCount=\"10000001\""), "pw").message(),
              "Unsupported encryption: spin count '10000001' (at most 10000000)");
    // A negative count must be refused as text, not wrapped round into a large unsigned number.
    EXPECT_EQ(ooxml_decrypt(with("spinCount=\"1000\"", "spinCount=\"-5\""), "pw").message(),
              "Unsupported encryption: spin count '-5' (at most 10000000)");
    EXPECT_EQ(ooxml_decrypt(with("hashAlgorithm=\"SHA512\" saltValue", "hashAlgorithm=\"MD5\" saltValue"), "pw")
                  .message(),
              "Unsupported encryption: hash algorithm 'MD5'");
}

TEST(OoxmlEncryption, TamperingAndBrokenFilesAreRefused) {
    auto file = ooxml_encrypt(pattern(6000), "pw");
    ASSERT_TRUE(file);
    const std::string info = stream_of(*file, "EncryptionInfo");
    std::string stream = stream_of(*file, "EncryptedPackage");
    // Packs two streams into a well-formed compound file, so that a refusal comes from the stream
    // contents and not from the container around them.
    auto rebuild = [](std::string info_bytes, std::string package_bytes) {
        return *platform::ole2::write_cfb(
            {{"EncryptionInfo", std::move(info_bytes)}, {"EncryptedPackage", std::move(package_bytes)}});
    };
    // Offset 100 lies past the 8-byte size field, at byte 92 of the first segment's ciphertext.
    std::string flipped = stream;
    flipped[100] ^= 1;
    std::string stated = stream;
    // 6000 is 0x1770, so flipping the lowest bit of its first byte states 6001, one more than the
    // 6000 bytes of ciphertext. The expected answer is still the integrity message.
    stated[0] ^= 1;  // the stated size is covered by the integrity value too
    // Removes the attribute together with its leading space wherever it occurs, which leaves the
    // XML well-formed. The reader must then name the missing value instead of reporting a parse
    // error.
    auto without = [&](const std::string& attr) {
        return std::regex_replace(info, std::regex(" " + attr + "=\"[^\"]*\""), "");
    };
    // Each row breaks one thing and leaves intact what the reader needs to get that far. The bare
    // signature passes as a compound file but cannot be opened, the 7-byte streams are one byte
    // short of their 8-byte headers, and the XML rows keep the real header. The two HMAC rows keep
    // a valid verifier, so the password "pw" is accepted before the integrity check fails.
    const struct {
        const char* what;
        std::string file;
        std::string message;
    } cases[] = {
        {"not a compound file", "PK\x03\x04 plain zip", "Not an OLE2-encrypted file"},
        {"too short", std::string(platform::ole2::kSignature), "CFB open error: "},
        {"no EncryptionInfo", *platform::ole2::write_cfb({{"EncryptedPackage", stream}}), "Cannot open EncryptionInfo: "},
        {"short EncryptionInfo", rebuild("1234567", stream), "EncryptionInfo too short"},
        {"bad UTF-8", rebuild(info.substr(0, 8) + "<a \xff/>", stream), "EncryptionInfo XML invalid UTF-8: "},
        {"bad XML", rebuild(info.substr(0, 8) + "<a><b></a>", stream), "XML parse error: "},
        {"no keyData salt", rebuild(std::regex_replace(info, std::regex("<keyData[^>]*/>"), ""), stream),
         "Missing keyData saltValue"},
        {"no verifier", rebuild(without("encryptedVerifierHashInput"), stream), "Missing encryptedVerifierHashInput"},
        {"no key", rebuild(without("encryptedKeyValue"), stream), "Missing encryptedKeyValue"},
        {"no HMAC value", rebuild(without("encryptedHmacValue"), stream), "Missing encryptedHmacValue"},
        {"no EncryptedPackage", *platform::ole2::write_cfb({{"EncryptionInfo", info}}),
         "Cannot open EncryptedPackage: "},
        {"short EncryptedPackage", rebuild(info, "1234567"), "EncryptedPackage too short"},
        {"a flipped ciphertext byte", rebuild(info, flipped), std::string(kHmacMismatch)},
        {"a changed stated size", rebuild(info, stated), std::string(kHmacMismatch)},
    };
    for (const auto& c : cases) {
        auto plain = ooxml_decrypt(c.file, "pw");
        ASSERT_FALSE(plain) << c.what;
        // Only the beginning is compared, because several messages go on with details from the
        // compound file or XML layer.
        EXPECT_TRUE(plain.message().starts_with(c.message)) << c.what << ": " << plain.message();
    }
}

// The other layout the reader accepts: zero IVs for the descriptor's
// values, integrity keys from the password and the key-data salt, segment
// IVs from the secret key, and the integrity value over the segments only.
std::string aes(std::string_view key, std::string_view iv, std::string_view data) {
    // Takes a 32-byte key, a 16-byte IV and data in whole 16-byte blocks. Padding is off and there
    // is no final call, so the output is exactly as long as the input. Callers pad beforehand, and
    // a partial block at the end would not be encrypted.
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    EVP_EncryptInit_ex(ctx, EVP_aes_256_cbc(), nullptr, reinterpret_cast<const unsigned char*>(key.data()),
                       reinterpret_cast<const unsigned char*>(iv.data()));
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    std::string out(data.size(), '\0');
    int n = 0;
    EVP_EncryptUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &n,
                      reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size()));
    EVP_CIPHER_CTX_free(ctx);
    return out;
}

// SHA-512 over the two pieces joined, as 64 raw bytes. With the second piece left out it is the
// plain digest of the first.
std::string digest(std::string_view a, std::string_view b = {}) {
    unsigned char out[64];
    std::string joined = std::string(a) + std::string(b);
    SHA512(reinterpret_cast<const unsigned char*>(joined.data()), joined.size(), out);
    return std::string(reinterpret_cast<const char*>(out), 64);
}

std::string key_text(const AgileKey& k) { return std::string(reinterpret_cast<const char*>(k.data()), k.size()); }

// The salts, verifier and keys are fixed bytes, each a different value, so mixing up two of them
// changes the result. The file is built step by step as the reader must undo it: segments, size
// field, integrity value, descriptor.
TEST(OoxmlEncryption, ZeroIvLayoutStillOpens) {
    const std::string password = "old";
    const std::string kd_salt(16, '\x11'), p_salt(16, '\x22'), verifier(16, '\x33'), secret(32, '\x44'),
        hmac_key(64, '\x55'), zero(16, '\0');
    const std::string package = pattern(4500);
    std::string segments;
    // 4500 bytes make two segments: 4096 bytes, and 404 padded with zeros to 416.
    for (std::uint32_t i = 0; i * 4096 < package.size(); ++i) {
        std::string piece = package.substr(i * 4096, 4096);
        piece.resize((piece.size() + 15) / 16 * 16, '\0');
        std::string index(4, '\0');
        // The segment number is hashed as four little-endian bytes. Setting only the lowest is
        // enough for numbers below 256, and here they are 0 and 1.
        index[0] = static_cast<char>(i);
        segments += aes(secret, digest(secret, index).substr(0, 16), piece);
    }
    std::string stream(8, '\0');
    // 4500 is 0x1194, so the size field starts with 0x94 and 0x11. Two bytes are enough for sizes
    // below 65,536.
    stream[0] = static_cast<char>(package.size() & 0xFF);
    stream[1] = static_cast<char>(package.size() >> 8);
    stream += segments;
    unsigned char mac[64];
    unsigned int mac_len = 0;
    // The HMAC leaves out the 8-byte size in front. This differs from the standard layout, where
    // the whole stream is covered.
    HMAC(EVP_sha512(), hmac_key.data(), 64, reinterpret_cast<const unsigned char*>(segments.data()), segments.size(),
         mac, &mac_len);
    // The block keys separate the uses of one password: vi for the verifier, vh for its hash, kv
    // for the secret key, hk for the HMAC key and hv for the HMAC value. The Python script below
    // lists the same five in the same order.
    const BlockKey vi{0xfe, 0xa7, 0xd2, 0x76, 0x3b, 0x4b, 0x9e, 0x79}, vh{0xd7, 0xaa, 0x0f, 0x6d, 0x30, 0x61, 0x34, 0x4e},
        kv{0x14, 0x6e, 0x0b, 0xe7, 0xab, 0xac, 0xd0, 0xd6}, hk{0x5f, 0xb2, 0xad, 0x01, 0x0c, 0xb9, 0xe1, 0xf6},
        hv{0xa0, 0x67, 0x7f, 0x02, 0xb2, 0x2c, 0x84, 0x33};
    // No spinCount or hashAlgorithm is stated, so the reader must fall back to 100,000 rounds of
    // SHA-512, which is what agile_derive_key uses. The two integrity values are derived with the
    // key-data salt, the three others with the password's own salt. The key element carries the
    // prefix x: and must still be found.
    const std::string xml =
        "<encryption><keyData saltValue=\"" + base64_encode(kd_salt) + "\"/><dataIntegrity encryptedHmacKey=\"" +
        base64_encode(aes(key_text(agile_derive_key(password, kd_salt, hk)), zero, hmac_key)) +
        "\" encryptedHmacValue=\"" +
        base64_encode(aes(key_text(agile_derive_key(password, kd_salt, hv)), zero,
                          std::string(reinterpret_cast<const char*>(mac), 64))) +
        "\"/><x:encryptedKey saltValue=\"" + base64_encode(p_salt) + "\" encryptedVerifierHashInput=\"" +
        base64_encode(aes(key_text(agile_derive_key(password, p_salt, vi)), zero, verifier)) +
        "\" encryptedVerifierHashValue=\"" +
        base64_encode(aes(key_text(agile_derive_key(password, p_salt, vh)), zero, digest(verifier))) +
        "\" encryptedKeyValue=\"" + base64_encode(aes(key_text(agile_derive_key(password, p_salt, kv)), zero, secret)) +
        "\"/></encryption>";
    // The header is eight zero bytes, so opening this layout must not depend on finding version
    // 4.4 there.
    const std::string file = *platform::ole2::write_cfb(
        {{"EncryptionInfo", std::string(8, '\0') + xml}, {"EncryptedPackage", stream}});
    auto plain = ooxml_decrypt(file, password);
    ASSERT_TRUE(plain) << plain.message();
    // The 12 zero bytes that padded the second segment must be gone, cut off by the stated size.
    EXPECT_EQ(*plain, package);
    EXPECT_EQ(ooxml_decrypt(file, "new").message(), "Wrong password");
}

// The interpreter the Debian packages install into.
std::string python() { return fs::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3"; }

// Tries the import in a separate interpreter and goes by its exit status. Error output is dropped
// because a missing module is an expected answer here. The name is pasted into a shell command, so
// it must be a plain module name.
bool python_has(const char* module) {
    return std::system((python() + " -c 'import " + module + "' 2>/dev/null").c_str()) == 0;
}

// Gives the interop test a scratch directory, or skips it when the Python modules are missing.
class OoxmlInterop : public ::testing::Test {
protected:
    void SetUp() override {
        // The skip returns before dir_ is set, and the test body is then not run.
        if (!python_has("msoffcrypto") || !python_has("openpyxl"))
            GTEST_SKIP() << "python3-msoffcrypto-tool and python3-openpyxl are not installed";
        // The process id in the name keeps test processes running at the same time out of each
        // other's files.
        dir_ = fs::temp_directory_path() / ("vx-ooxml-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override {
        // TearDown runs after a skip too, when dir_ is still empty and there is nothing to remove.
        if (!dir_.empty()) fs::remove_all(dir_);
    }
    fs::path dir_;
};

// A file that can't be opened reads as an empty string, so a missing output shows up as a failed
// comparison in the test.
std::string ooxml_test_slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(OoxmlInterop, OurFilesOpenThereAndStandardFilesOpenHere) {
    Project project = testing::one_sheet_project();
    const std::string package = testing::write_ok(project);
    auto ours = ooxml_encrypt(package, "p\xC3\xA4ss");
    ASSERT_TRUE(ours);
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before Python reads it.
    std::ofstream(dir_ / "ours.xlsx", std::ios::binary) << *ours;
    std::ofstream(dir_ / "plain.xlsx", std::ios::binary) << package;

    const std::string script = R"PY(
import io, sys, msoffcrypto, openpyxl
d = sys.argv[1]
with open(d + "/ours.xlsx", "rb") as f:
    office = msoffcrypto.OfficeFile(f)
    office.load_key(password="p\u00e4ss", verify_password=True)
    out = io.BytesIO()
    office.decrypt(out, verify_integrity=True)
plain = out.getvalue()
assert plain == open(d + "/plain.xlsx", "rb").read(), "decrypted bytes differ"
book = openpyxl.load_workbook(io.BytesIO(plain))
print(book.sheetnames[0])
# The installed msoffcrypto only decrypts: the other side's encryption is
# written here with its cipher library, after MS-OFFCRYPTO's agile rules.
import base64, hashlib, hmac, os, struct
from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes
def sha(*parts): return hashlib.sha512(b"".join(parts)).digest()
def cbc(key, iv, data):
    e = Cipher(algorithms.AES(key), modes.CBC(iv)).encryptor()
    return e.update(data) + e.finalize()
def pad(b): return b + b"\0" * (-len(b) % 16)
def derive(pw, salt, block):
    h = sha(salt, pw.encode("utf-16-le"))
    for i in range(100000): h = sha(struct.pack("<I", i), h)
    return sha(h, block)[:32]
pw = "th\u00e9irs"
kd_salt, p_salt, verifier, key, hkey = os.urandom(16), os.urandom(16), os.urandom(16), os.urandom(32), os.urandom(64)
blocks = [bytes.fromhex(x) for x in ("fea7d2763b4b9e79", "d7aa0f6d3061344e", "146e0be7abacd0d6", "5fb2ad010cb9e1f6", "a0677f02b22c8433")]
ev = cbc(derive(pw, p_salt, blocks[0]), p_salt, verifier)
eh = cbc(derive(pw, p_salt, blocks[1]), p_salt, sha(verifier))
ek = cbc(derive(pw, p_salt, blocks[2]), p_salt, key)
plain = open(d + "/plain.xlsx", "rb").read()
segs = b"".join(cbc(key, sha(kd_salt, struct.pack("<I", i))[:16], pad(plain[o:o + 4096]))
                for i, o in enumerate(range(0, len(plain), 4096)))
stream = struct.pack("<Q", len(plain)) + segs
mac = hmac.new(hkey, stream, hashlib.sha512).digest()
ehk = cbc(key, sha(kd_salt, blocks[3])[:16], hkey)
ehv = cbc(key, sha(kd_salt, blocks[4])[:16], mac)
b = lambda x: base64.b64encode(x).decode()
xml = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\r\n'
       '<encryption xmlns="http://schemas.microsoft.com/office/2006/encryption" '
       'xmlns:p="http://schemas.microsoft.com/office/2006/keyEncryptor/password">'
       '<keyData saltSize="16" blockSize="16" keyBits="256" hashSize="64" cipherAlgorithm="AES" '
       'cipherChaining="ChainingModeCBC" hashAlgorithm="SHA512" saltValue="%s"/>'
       '<dataIntegrity encryptedHmacKey="%s" encryptedHmacValue="%s"/>'
       '<keyEncryptors><keyEncryptor uri="http://schemas.microsoft.com/office/2006/keyEncryptor/password">'
       '<p:encryptedKey spinCount="100000" saltSize="16" blockSize="16" keyBits="256" hashSize="64" '
       'cipherAlgorithm="AES" cipherChaining="ChainingModeCBC" hashAlgorithm="SHA512" saltValue="%s" '
       'encryptedVerifierHashInput="%s" encryptedVerifierHashValue="%s" encryptedKeyValue="%s"/>'
       '</keyEncryptor></keyEncryptors></encryption>') % (b(kd_salt), b(ehk), b(ehv), b(p_salt), b(ev), b(eh), b(ek))
open(d + "/theirs.info", "wb").write(struct.pack("<HHI", 4, 4, 0x40) + xml.encode())
open(d + "/theirs.package", "wb").write(stream)
)PY";
    std::ofstream(dir_ / "check.py") << script;
    // Error output goes into the same file, so a Python traceback appears in the failure message
    // below.
    const std::string command = python() + " " + (dir_ / "check.py").string() + " " + dir_.string() + " > " +
                                (dir_ / "out.txt").string() + " 2>&1";
    const int rc = std::system(command.c_str());
    ASSERT_EQ(rc, 0) << ooxml_test_slurp(dir_ / "out.txt");
    // The output must be the sheet name and the newline from print, nothing else. A warning
    // printed by a module would also fail this line.
    EXPECT_EQ(ooxml_test_slurp(dir_ / "out.txt"), project.tabs[0].name + "\n");

    const std::string theirs_file = *platform::ole2::write_cfb(
        {{"EncryptionInfo", ooxml_test_slurp(dir_ / "theirs.info")}, {"EncryptedPackage", ooxml_test_slurp(dir_ / "theirs.package")}});
    auto theirs = ooxml_decrypt(theirs_file, "th\xC3\xA9irs");
    ASSERT_TRUE(theirs) << theirs.message();
    EXPECT_EQ(*theirs, package);
    EXPECT_EQ(ooxml_decrypt(theirs_file, "theirs").message(), "Wrong password");
}

}  // namespace
}  // namespace projectdef
