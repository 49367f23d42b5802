// The password container both ways: layout, wrong passwords, damaged bytes.
#include <gtest/gtest.h>

#include <string>

#include "projectdef/encrypt/container.h"

namespace projectdef {
namespace {

// Wrong passwords and damaged bytes share this one text, so the tests below can't tell the two
// causes apart by message.
constexpr const char* kWrong = "Decryption failed: wrong password or corrupted file";

// Uses EXPECT rather than ASSERT because the ASSERT macros only work in functions returning void.
// A failed write is recorded and an empty string comes back, so the caller goes on to fail its own
// checks.
std::string seal(std::string_view package, std::string_view password) {
    auto sealed = encrypted_container_write(package, password);
    EXPECT_TRUE(sealed.ok()) << sealed.message();
    return sealed.ok() ? *sealed : std::string();
}

TEST(Container, LayoutAndRoundTrip) {
    const std::string package = "PK\x03\x04 the package bytes, any bytes \0\xFF";
    const std::string sealed = seal(package, "s3cret \xC3\xA9");
    // The 49 bytes of overhead are 4 of magic, 1 of version, 16 of salt, 12 of nonce and 16 of
    // tag. The ciphertext is as long as the package.
    ASSERT_EQ(sealed.size(), package.size() + 49);
    EXPECT_EQ(sealed.substr(0, 4), "ZRBX");
    EXPECT_EQ(sealed[4], '\x01');
    EXPECT_EQ(sealed.find(package), std::string::npos);
    EXPECT_TRUE(is_encrypted_container(sealed));

    auto opened = encrypted_container_read(sealed, "s3cret \xC3\xA9");
    ASSERT_TRUE(opened.ok()) << opened.message();
    EXPECT_EQ(*opened, package);

    // The password is taken byte for byte: no trimming, no case folding.
    for (const char* other : {"s3cret", "s3cret \xC3\xA9 ", "S3CRET \xC3\xA9", ""}) {
        auto refused = encrypted_container_read(sealed, other);
        ASSERT_FALSE(refused.ok()) << other;
        EXPECT_EQ(refused.message(), kWrong);
    }
}

TEST(Container, EmptyPasswordAndEmptyPackage) {
    const std::string sealed = seal("", "");
    ASSERT_EQ(sealed.size(), 49u);
    auto opened = encrypted_container_read(sealed, "");
    ASSERT_TRUE(opened.ok()) << opened.message();
    EXPECT_EQ(*opened, "");

    // With magic and version intact, 48 bytes is one short of the smallest container and gets its
    // own message.
    auto short_one = encrypted_container_read(sealed.substr(0, 48), "");
    ASSERT_FALSE(short_one.ok());
    EXPECT_EQ(short_one.message(), "ZRBX file too short");
}

TEST(Container, RefusesWhatIsNoContainer) {
    const std::string sealed = seal("abc", "pw");
    // Magic and version are judged before length: the bare 4-byte "ZRBX" must give the "Not a
    // ZRBX-encrypted file" text, not the too-short one.
    std::string version2 = sealed, version0 = sealed, magic = sealed;
    version2[4] = '\x02';
    version0[4] = '\x00';
    magic[0] = 'Y';
    for (const std::string& bytes : {std::string(), std::string("ZRBX"), version2, version0, magic}) {
        EXPECT_FALSE(is_encrypted_container(bytes));
        auto refused = encrypted_container_read(bytes, "pw");
        ASSERT_FALSE(refused.ok());
        EXPECT_EQ(refused.message(), "Not a ZRBX-encrypted file");
    }
}

TEST(Container, AnyDamagedByteGivesTheDecryptionMessage) {
    // Seven package bytes make a 56-byte file: salt at 5 to 20, nonce 21 to 32, ciphertext 33 to
    // 39, tag 40 to 55. The offsets below are the first and last byte of each part.
    const std::string sealed = seal("package", "pw");
    // One byte each of the salt, the nonce, the ciphertext and the tag.
    for (std::size_t at : {5u, 20u, 21u, 32u, 33u, 39u, 40u, 55u}) {
        std::string damaged = sealed;
        damaged[at] = static_cast<char>(damaged[at] ^ 0x01);
        auto refused = encrypted_container_read(damaged, "pw");
        ASSERT_FALSE(refused.ok()) << at;
        EXPECT_EQ(refused.message(), kWrong) << at;
    }
    // The layout has no length field, so an appended byte only shows up when decryption fails.
    std::string longer = sealed + "x";
    EXPECT_EQ(encrypted_container_read(longer, "pw").message(), kWrong);
}

TEST(Container, EveryWrapIsFresh) {
    const std::string first = seal("same package", "pw");
    const std::string second = seal("same package", "pw");
    EXPECT_NE(first.substr(5, 16), second.substr(5, 16));   // salt
    EXPECT_NE(first.substr(21, 12), second.substr(21, 12));  // nonce
    EXPECT_NE(first, second);
    // Both files open although their salts and nonces differ, since each file carries its own.
    EXPECT_EQ(*encrypted_container_read(first, "pw"), "same package");
    EXPECT_EQ(*encrypted_container_read(second, "pw"), "same package");
}

}  // namespace
}  // namespace projectdef
