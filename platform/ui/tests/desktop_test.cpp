// Desktop services against a fake desktop: the appearance's sources in
// order, the URL scheme allow-list, file dialogs answered through their
// receiver; and the real desktop answering (or not) without hanging.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/ui/desktop.h"
#include "platform/ui/window.h"

namespace ui {
namespace {

// Checks the desktop services, first against an in-memory desktop and at the end against the
// system's own. A test sets the fake's answers, calls a free function such as appearance() or
// open_url(), and compares the result with what the fake recorded. A file dialog request only
// stores its callback; the test calls that callback to play the user's answer, so the request must
// come before the answer and the answer before the receiver is read.
struct FakeDesktop final : Desktop {
    // Empty means that no portal answered, which differs from 0, an answer that states no
    // preference.
    std::optional<uint32_t> portal;
    std::map<std::string, std::string> settings;  // key -> gsettings output
    std::vector<std::string> launched;
    std::vector<std::pair<bool, FileDialogOptions>> dialogs;
    // Holds the callback of the latest dialog only, so a dialog has to be answered before the next
    // one is requested.
    FilesFn pending;

    std::optional<uint32_t> portal_color_scheme() override { return portal; }
    // The first argument is ignored and the key alone selects the answer. A key that is not in the
    // map gives nullopt, as if the setting could not be read.
    std::optional<std::string> gsettings_get(const std::string&, const std::string& key) override {
        auto it = settings.find(key);
        if (it == settings.end()) return std::nullopt;
        return it->second;
    }
    platform::Result<void> launch_url(const std::string& url) override {
        launched.push_back(url);
        return platform::Ok();
    }
    void file_dialog(bool save, const FileDialogOptions& o, FilesFn done) override {
        dialogs.emplace_back(save, o);
        pending = std::move(done);
    }
};

TEST(DesktopTest, AppearanceFromThePortalThenGsettingsElseLight) {
    struct Case {
        const char* name;
        std::optional<uint32_t> portal;
        std::map<std::string, std::string> settings;
        // The portal cases carry a gsettings value that points the other way, so the result shows
        // which source won. With portal 0 and 'prefer-dark' the answer is Light: the portal's
        // reply ends the search even without a preference. The theme name counts when color-scheme
        // is 'default' or absent, and "Yaru-Dark" shows that its case does not matter.
        Appearance want;
    } cases[] = {
        {"portal dark", 1, {{"color-scheme", "'prefer-light'\n"}}, Appearance::Dark},
        {"portal light", 2, {{"color-scheme", "'prefer-dark'\n"}}, Appearance::Light},
        {"portal without preference", 0, {{"color-scheme", "'prefer-dark'\n"}}, Appearance::Light},
        {"gsettings dark", std::nullopt, {{"color-scheme", "'prefer-dark'\n"}}, Appearance::Dark},
        {"gsettings default, dark theme", std::nullopt, {{"color-scheme", "'default'\n"}, {"gtk-theme", "'Adwaita-dark'\n"}}, Appearance::Dark},
        {"gsettings default", std::nullopt, {{"color-scheme", "'default'\n"}, {"gtk-theme", "'Adwaita'\n"}}, Appearance::Light},
        {"only a dark theme", std::nullopt, {{"gtk-theme", "'Yaru-Dark'"}}, Appearance::Dark},
        {"nobody answers", std::nullopt, {}, Appearance::Light},
    };
    for (const Case& c : cases) {
        // A new fake for each case, so no setting carries over from the one before.
        FakeDesktop d;
        d.portal = c.portal;
        d.settings = c.settings;
        EXPECT_EQ(appearance(d), c.want) << c.name;
    }
}

TEST(DesktopTest, OnlyAllowedSchemesOpen) {
    FakeDesktop d;
    // Schemes are listed in lower case, while the HTTPS case must open too: the comparison ignores
    // case.
    const std::vector<std::string> allowed{"https", "http", "mailto"};
    struct Case {
        const char* url;
        bool opens;
        const char* error;
    } cases[] = {
        {"https://example.org/a?b=c", true, ""},
        {"HTTPS://example.org", true, ""},
        {"mailto:someone@example.org", true, ""},
        {"file:///etc/passwd", false, "open_url: the scheme \"file\" is not allowed"},
        {"javascript:alert(1)", false, "open_url: the scheme \"javascript\" is not allowed"},
        {"example.org", false, "open_url: not a URL: \"example.org\""},
        {"1http://x", false, "open_url: not a URL: \"1http://x\""},
        {"https://a b", false, "open_url: not a URL: \"https://a b\""},
        {"", false, "open_url: not a URL: \"\""},
    };
    for (const Case& c : cases) {
        // The result converts to true on success; its message is read only on failure.
        platform::Result<void> r = open_url(d, c.url, allowed);
        EXPECT_EQ(static_cast<bool>(r), c.opens) << c.url;
        if (!r) {
            EXPECT_EQ(r.message(), c.error);
        }
    }
    // Of the nine cases just these three reach launch_url(), in order and with their spelling
    // unchanged, so "HTTPS" is not rewritten to lower case.
    EXPECT_EQ(d.launched, (std::vector<std::string>{"https://example.org/a?b=c", "HTTPS://example.org", "mailto:someone@example.org"}));
}

TEST(DesktopTest, FileDialogsAnswerThroughTheirReceiver) {
    FakeDesktop d;
    FileDialogOptions o;
    o.title = "Open data";
    o.multiple = true;
    o.filters = {{"CSV files", {"*.csv", "*.tsv"}}};
    OneshotReceiver<std::vector<std::string>> rx = open_file_dialog(d, o);
    ASSERT_EQ(d.dialogs.size(), 1u);
    // The first member of the pair is the save flag: false for an open dialog, true for the save
    // dialog further down.
    EXPECT_FALSE(d.dialogs[0].first);
    EXPECT_TRUE(d.dialogs[0].second.multiple);
    ASSERT_EQ(d.dialogs[0].second.filters.size(), 1u);
    EXPECT_EQ(d.dialogs[0].second.filters[0].patterns.size(), 2u);
    EXPECT_FALSE(rx.await_ready());  // asynchronous
    // Calling the stored callback completes the receiver directly, so no event loop has to run.
    d.pending(std::vector<std::string>{"/tmp/a.csv", "/tmp/b.csv"});
    ASSERT_TRUE(rx.await_ready());
    EXPECT_EQ(rx.await_resume(), (std::vector<std::string>{"/tmp/a.csv", "/tmp/b.csv"}));

    FileDialogOptions s;
    s.current_name = "report.xlsx";
    OneshotReceiver<std::vector<std::string>> saved = save_file_dialog(d, s);
    EXPECT_TRUE(d.dialogs[1].first);
    d.pending(std::nullopt);  // cancelled
    // Cancelling still completes the receiver. It becomes ready with an empty optional, which a
    // waiting caller can tell from a list of paths.
    ASSERT_TRUE(saved.await_ready());
    EXPECT_FALSE(saved.await_resume());
}

TEST(DesktopTest, TheRealDesktopAnswersWithoutHanging) {
    ensure_platform();
    std::unique_ptr<Desktop> d = system_desktop();
    const Appearance a = appearance(*d);
    // The setting of the machine running the test is unknown, so either value passes; what counts
    // is that the call returns.
    EXPECT_TRUE(a == Appearance::Light || a == Appearance::Dark);
    // The scheme is missing from the allow-list, so the URL is refused and the test opens nothing
    // on the real desktop.
    EXPECT_FALSE(open_url(*d, "file:///", {"https"}));
    // Without a portal the dialog's receiver is closed, not left waiting.
    FileDialogOptions o;
    o.filters = {{"CSV files", {"*.csv"}}};
    OneshotReceiver<std::vector<std::string>> rx = open_file_dialog(*d, o);
    // Events are pumped until the receiver is ready. The ten-second limit turns a hang into a
    // failed check, and the content of the answer is not examined.
    EXPECT_TRUE(pump_events_until([&] { return rx.await_ready(); }, std::chrono::seconds(10)));
}

}  // namespace
}  // namespace ui
