// Reading invite links and the texts the connect step shows back.
#include "src/collab/modal_connect.h"

#include <gtest/gtest.h>

namespace vantorix {
namespace {

TEST(InviteLink, TheLenientReaderTakesEveryWrittenVariant) {
    struct Case {
        const char* text;
        bool tls;
        const char* address;
        const char* token;
    } cases[] = {
        {"vantor://h:1/#t", false, "h:1", "t"},
        {"vantor://h:1#t", false, "h:1", "t"},
        {"vantors://h:1/#t", true, "h:1", "t"},
        {"  vantor://h:1/#t \n", false, "h:1", "t"},
        {"vantor://h:1/ #  t", false, "h:1", "t"},
        {"\xc2\xa0vantor://h:1/#t\xe3\x80\x80", false, "h:1", "t"},
        {"vantor://h:1///#t", false, "h:1", "t"},
        {"h:1/#t", false, "h:1", "t"},
        {"VANTOR://h:1/#t", false, "VANTOR://h:1", "t"},
        {"vantor://h:1/#a#b#", false, "h:1", "a#b#"},
    };
    for (const auto& c : cases) {
        auto link = parse_invite_link(c.text);
        ASSERT_TRUE(link) << c.text;
        EXPECT_EQ(link->tls, c.tls) << c.text;
        EXPECT_EQ(link->address, c.address) << c.text;
        EXPECT_EQ(link->token, c.token) << c.text;
    }
}

TEST(InviteLink, TextWithoutAnAddressAndATokenIsNoLink) {
    for (const char* text : {"vantor://h:1/", "vantor://#t", "vantors:// / #t", "vantor://h:1/#", "vantor://h:1/#  ",
                             "", "   ", "#"})
        EXPECT_FALSE(parse_invite_link(text)) << text;
}

TEST(InviteLink, AddressesAndBaseUrlsFollowTheScheme) {
    EXPECT_EQ(server_address(*parse_invite_link("vantors://h:1/#t")), "https://h:1");
    EXPECT_EQ(server_address(*parse_invite_link("vantor://h:1/#t")), "h:1");
    EXPECT_EQ(server_base_url("https://h:1"), "https://h:1");
    EXPECT_EQ(server_base_url("h:1"), "http://h:1");
}

TEST(InviteLink, SavedLoginsAreWrittenBackInTheOneForm) {
    EXPECT_EQ(invite_link_text("https://h:1", "tok"), "vantors://h:1/#tok");
    EXPECT_EQ(invite_link_text("h:1", "tok"), "vantor://h:1/#tok");
    for (const char* server : {"https://h:1", "h:1"}) {
        auto back = parse_invite_link(invite_link_text(server, "tok"));
        ASSERT_TRUE(back);
        EXPECT_EQ(server_address(*back), server);
    }
}

TEST(InviteLink, FingerprintsShowAsUpperCasePairs) {
    std::string fingerprint = "3fa0" + std::string(60, 'b');
    std::string shown = fingerprint_display(fingerprint);
    EXPECT_EQ(shown.size(), 95u);
    EXPECT_EQ(shown.substr(0, 6), "3F:A0:");
    EXPECT_EQ(shown.substr(shown.size() - 2), "BB");
}

}  // namespace
}  // namespace vantorix
