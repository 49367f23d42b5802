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
    // Writing and reading back must give the same server text, or a saved login would no longer
    // match its server.
    for (const char* server : {"https://h:1", "h:1"}) {
        auto back = parse_invite_link(invite_link_text(server, "tok"));
        ASSERT_TRUE(back);
        EXPECT_EQ(server_address(*back), server);
    }
}

TEST(InviteLink, FingerprintsShowAsUpperCasePairs) {
    std::string fingerprint = "3fa0" + std::string(60, 'b');
    std::string shown = fingerprint_display(fingerprint);
    // 64 hex digits make 32 pairs, so 64 characters and 31 colons give 95.
    EXPECT_EQ(shown.size(), 95u);
    EXPECT_EQ(shown.substr(0, 6), "3F:A0:");
    EXPECT_EQ(shown.substr(shown.size() - 2), "BB");
}

// A blank name falls back to USER and, only if that is unset, to USERNAME: an empty USER stops the
// search and gives the missing-fields message. A blank link gives that message too, while a link
// without a token gives the other one.
TEST(JoinFields, TheNameFallsBackToUserThenUsernameAndBothMessagesShow) {
    struct Case {
        const char* name;
        const char* link;
        const char* user;  // null: unset
        const char* username;
        std::string expected;  // the name taken, or the message
    } cases[] = {
        {"Ann", "vantor://h:1/#t", nullptr, nullptr, "Ann"},
        {"  ", "vantor://h:1/#t", "unix-user", "win-user", "unix-user"},
        {"", "vantor://h:1/#t", nullptr, "win-user", "win-user"},
        {"", "vantor://h:1/#t", "", "win-user", std::string(kInviteFieldsMissing)},
        {"", "vantor://h:1/#t", nullptr, nullptr, std::string(kInviteFieldsMissing)},
        {"Ann", "   ", nullptr, nullptr, std::string(kInviteFieldsMissing)},
        {"Ann", "vantor://h:1/", nullptr, nullptr, std::string(kNotAnInviteLink)},
        {"Ann", "VANTOR://h:1/#t", nullptr, nullptr, "Ann"},
    };
    for (const auto& c : cases) {
        // Replaces the real environment, so the result does not depend on who runs the test.
        auto env = [&](const char* var) -> const char* {
            return std::string_view(var) == "USER" ? c.user : std::string_view(var) == "USERNAME" ? c.username : nullptr;
        };
        auto fields = read_join_fields(c.name, c.link, std::nullopt, env);
        EXPECT_EQ(fields ? fields->display_name : fields.message(), c.expected) << c.name << " | " << c.link;
    }
}

TEST(JoinFields, APendingPinIsSavedOnlyForTheSameServer) {
    auto none = [](const char*) -> const char* { return nullptr; };
    PendingPin pin{"h:1", std::string(64, 'a')};
    auto same = read_join_fields("Ann", " vantors://h:1/#t ", pin, none);
    ASSERT_TRUE(same);
    EXPECT_EQ(same->server, "https://h:1");
    ASSERT_TRUE(same->pin_to_save);
    EXPECT_EQ(same->pin_to_save->fingerprint, pin.fingerprint);
    // Another port, or a path after the same port, makes a different server; joining still works
    // but no pin is saved.
    for (const char* other : {"vantors://h:2/#t", "vantors://h:1/x/#t"}) {
        auto elsewhere = read_join_fields("Ann", other, pin, none);
        ASSERT_TRUE(elsewhere) << other;
        EXPECT_FALSE(elsewhere->pin_to_save) << other;
    }
    // The listing address is the base URL plus `/files`, so the link's scheme decides between
    // https and http.
    auto job = connection_check_job(same->link, "peer");
    EXPECT_EQ(job.listing_url, "https://h:1/files");
    EXPECT_EQ(connection_check_job(*parse_invite_link("vantor://h:1/#t"), "peer").listing_url, "http://h:1/files");
}

}  // namespace
}  // namespace vantorix
