// The collaboration client's TLS: the pin store on disk, the verifier
// against real handshakes with certificates made in the test, and the
// HTTP client's plain and TLS roads.
#include "src/collab/collab_tls.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "src/collab/tests/collab_test_server.h"

namespace vantorix {
namespace {

namespace fs = std::filesystem;
using collab_tls::cert_pins_path;
using collab_tls::load_cert_pins;
using collab_tls::save_cert_pins;
using testing::CertSpec;
using testing::TestServer;

// Sets or unsets variables for one test and puts them back afterwards.
class EnvGuard {
public:
    // Passing nullopt unsets the variable, while an empty string leaves it set but empty. The path
    // test depends on that difference.
    void set(const char* name, std::optional<std::string> value) {
        // Only the first call for a name records the old value. A test may then set the same
        // variable many times, as the loop over path cases does, and still get back the value from
        // before the test rather than its own previous one.
        if (!saved_.count(name)) {
            const char* old = std::getenv(name);
            // The text is copied at once, because the pointer from getenv may no longer be valid
            // after the setenv or unsetenv below.
            saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    ~EnvGuard() {
        for (auto& [name, value] : saved_) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
    }

private:
    // A nullopt entry means the variable did not exist before, so the destructor unsets it instead
    // of leaving it empty.
    std::map<std::string, std::optional<std::string>> saved_;
};

// A file that cannot be opened reads as an empty string. Binary mode keeps the bytes as stored, so
// exact comparisons with the saved form hold.
std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Replaces the whole content, which lets a test plant any bytes as the store without going through
// save_cert_pins.
void write_text(const fs::path& path, std::string_view text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Gives each test its own folder and points the pin store into it, so that saving pins leaves the
// user's real store alone. The process id and test name in the folder name keep parallel runs
// apart.
class CollabTls : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("collab-tls-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an interrupted run with the same process id may have left behind, since a
        // stale store would add pins to the test.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        pins_ = dir_ / "pins.json";
        env_.set("VANTORIX_COLLAB_PINS", pins_.string());
    }
    void TearDown() override {
        collab_tls::set_trust_roots_for_testing("");
        fs::remove_all(dir_);
    }

    fs::path dir_;
    fs::path pins_;
    EnvGuard env_;
};

// The first variable that is set wins, even when it is empty. An empty VANTORIX_COLLAB_PINS gives
// an empty path, and an empty HOME still beats USERPROFILE and leaves a relative path. With none
// of the three set, the path starts at the current folder.
TEST_F(CollabTls, PinStorePathFollowsTheVariablesInOrder) {
    struct Case {
        std::optional<std::string> pins, home, profile;
        std::string expected;
    } cases[] = {
        {"/tmp/p.json", "/home/a", "/u/b", "/tmp/p.json"},
        {"", "/home/a", std::nullopt, ""},
        {std::nullopt, "/home/a", "/u/b", "/home/a/.config/vantorix/collab-cert-pins.json"},
        {std::nullopt, std::nullopt, "/u/b", "/u/b/.config/vantorix/collab-cert-pins.json"},
        {std::nullopt, "", "/u/b", ".config/vantorix/collab-cert-pins.json"},
        {std::nullopt, std::nullopt, std::nullopt, "./.config/vantorix/collab-cert-pins.json"},
    };
    for (const auto& c : cases) {
        env_.set("VANTORIX_COLLAB_PINS", c.pins);
        env_.set("HOME", c.home);
        env_.set("USERPROFILE", c.profile);
        // Comparing strings checks the exact spelling; comparing fs::path objects would let
        // differences such as a doubled slash pass.
        EXPECT_EQ(cert_pins_path().string(), c.expected) << c.expected;
    }
}

// The samples are an array, a value that is no string, text after the object, a byte that is not
// valid UTF-8, and an empty file. One bad part discards the whole store: in the third sample "h:1"
// is well formed, yet it is not kept.
TEST_F(CollabTls, MalformedStoresReadAsEmptyAndTheNextSaveKeepsOnlyTheNewPin) {
    const char* stores[] = {
        R"(["a", "b"])",
        R"({"h:1": 5})",
        R"({"h:1": "ab"} x)",
        "{\"h:1\": \"\xff\"}",
        "",
    };
    for (const char* text : stores) {
        write_text(pins_, text);
        EXPECT_TRUE(load_cert_pins().empty()) << text;
        save_cert_pins("h:2", "cd");
        EXPECT_EQ(read_text(pins_), "{\n  \"h:2\": \"cd\"\n}") << text;
    }
    // Blanks and a newline around the object are accepted, unlike the stray x in the list above.
    write_text(pins_, " {\"h:1\": \"a\", \"h:1\": \"b\"} \n");
    EXPECT_EQ(load_cert_pins().at("h:1"), "b");  // the last of a repeated name
}

TEST_F(CollabTls, SavingCreatesFoldersReplacesAKeyAndWritesTheExactForm) {
    pins_ = dir_ / "a" / "b" / "pins.json";
    env_.set("VANTORIX_COLLAB_PINS", pins_.string());
    save_cert_pins("host:1", "aa");
    EXPECT_EQ(read_text(pins_), "{\n  \"host:1\": \"aa\"\n}");
    save_cert_pins("host:1", "bb");
    EXPECT_EQ(read_text(pins_), "{\n  \"host:1\": \"bb\"\n}");
    save_cert_pins("q\"x:2", "cc");
    auto pins = load_cert_pins();
    EXPECT_EQ(pins.size(), 2u);
    EXPECT_EQ(pins.at("q\"x:2"), "cc");
    EXPECT_EQ(collab_tls::cert_pins_text({}), "{}");
    std::string text = read_text(pins_);
    // Either order of the two entries passes, so callers must not rely on one. The quote inside
    // the key has to be escaped in both.
    EXPECT_TRUE(text == "{\n  \"host:1\": \"bb\",\n  \"q\\\"x:2\": \"cc\"\n}" ||
                text == "{\n  \"q\\\"x:2\": \"cc\",\n  \"host:1\": \"bb\"\n}")
        << text;
}

// A save keeps the pins already in the file, so it has to read the store, add one entry and write
// it back. If two threads interleaved those steps, one pin would be lost. Eight threads with ten
// distinct keys each must leave 80 entries.
TEST_F(CollabTls, ConcurrentSavesKeepEveryPin) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 10; ++i) save_cert_pins("h" + std::to_string(t) + ":" + std::to_string(i), "f");
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(load_cert_pins().size(), 80u);
}

TEST_F(CollabTls, PinKeyRemovesOnlyTheExactPrefix) {
    EXPECT_EQ(collab_tls::pin_key("https://h:1"), "h:1");
    EXPECT_EQ(collab_tls::pin_key("https://h:1/"), "h:1/");
    EXPECT_EQ(collab_tls::pin_key("HTTPS://h:1"), "HTTPS://h:1");
    EXPECT_EQ(collab_tls::pin_key("h:1"), "h:1");
    EXPECT_EQ(collab_tls::pin_key("https://"), "");
}

// ---- handshakes

struct Identity {
    // The order of these members matters: they are initialised as declared, the certificate needs
    // the key, and the fingerprint needs the certificate.
    testing::Key key = testing::make_key();
    testing::Cert cert;
    std::string fingerprint;
    explicit Identity(const CertSpec& spec = {}, X509* issuer = nullptr, EVP_PKEY* issuer_key = nullptr)
        : cert(testing::make_cert(key.get(), spec, issuer, issuer_key)),
          fingerprint(collab_tls::cert_fingerprint(cert.get())) {}
};

// The options hold raw pointers into id, so the Identity must outlive the server. The tests
// declare it first for that reason.
TestServer::Options tls_answer(const Identity& id) {
    TestServer::Options o;
    o.key = id.key.get();
    o.cert = id.cert.get();
    o.body = R"([{"name":"a.vantor"}])";
    return o;
}

platform::Result<collab_tls::HttpResponse> get_files(const std::string& server, collab_tls::Rejected* slot = nullptr) {
    auto built = collab_tls::http_client(server, std::chrono::seconds(5));
    if (!built) return built.error();
    // The slot is handed out before the request, so the caller can read a refused fingerprint even
    // though the call returns an error and the client is gone. If no client could be built, the
    // caller's slot stays as it was.
    if (slot) *slot = built->rejected;
    std::string base = server.starts_with("https://") ? server : "http://" + server;
    return built->client->get(base + "/files", {"Authorization: Bearer t"});
}

TEST_F(CollabTls, AnUnpinnedSelfSignedCertificateIsRefusedWithItsFingerprintInTheSlot) {
    Identity id;
    TestServer server(tls_answer(id));
    collab_tls::Rejected slot;
    auto answer = get_files("https://" + server.host_port(), &slot);
    ASSERT_FALSE(answer);
    ASSERT_TRUE(slot->peek());
    EXPECT_EQ(*slot->peek(), id.fingerprint);
    EXPECT_EQ(id.fingerprint.size(), 64u);
    EXPECT_EQ(id.fingerprint.find_first_not_of("0123456789abcdef"), std::string::npos);
    // The handshake fails before any HTTP is sent, so the Authorization header does not reach a
    // server that was refused.
    EXPECT_EQ(server.requests(), 0);
}

// The certificate ran out two days ago and names another host, so neither dates nor names could
// pass it. The pin alone decides.
TEST_F(CollabTls, APinnedCertificateIsAcceptedExpiredAndUnderAnotherName) {
    CertSpec spec;
    spec.common_name = "elsewhere.example";
    spec.san = "DNS:elsewhere.example";
    spec.not_before_days = -10;
    spec.not_after_days = -2;
    Identity id(spec);
    TestServer server(tls_answer(id));
    save_cert_pins(server.host_port(), id.fingerprint);
    collab_tls::Rejected slot;
    auto answer = get_files("https://" + server.host_port(), &slot);
    ASSERT_TRUE(answer) << answer.message();
    EXPECT_EQ(answer->status, 200);
    EXPECT_EQ(answer->body, R"([{"name":"a.vantor"}])");
    // The slot is filled on refusal only, so an accepted pin leaves it empty.
    EXPECT_FALSE(slot->peek());
    EXPECT_NE(server.last_request().find("Authorization: Bearer t"), std::string::npos);
}

TEST_F(CollabTls, PinsThatAreNotTheExactLowerCaseDigitsNeverMatch) {
    Identity id;
    TestServer server(tls_answer(id));
    std::string upper = id.fingerprint;
    // The cast to unsigned char is needed because toupper is undefined for negative values.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    std::string colons;
    // Puts a colon before every pair but the first, so 64 digits become 95 characters such as
    // "ab:cd:...".
    for (size_t i = 0; i < id.fingerprint.size(); i += 2) colons += (i ? ":" : "") + id.fingerprint.substr(i, 2);
    for (const std::string& pin : {upper, colons, id.fingerprint + " "}) {
        save_cert_pins(server.host_port(), pin);
        collab_tls::Rejected slot;
        EXPECT_FALSE(get_files("https://" + server.host_port(), &slot)) << pin;
        EXPECT_EQ(slot->peek().value_or(""), id.fingerprint);
    }
}

TEST_F(CollabTls, ANewCertificateOnAPinnedServerIsRefusedAndItsPinReplacesTheOld) {
    Identity first, second;
    int port = 0;
    {
        // The inner scope ends the first server and frees its port. The second must listen on the
        // same one, because the pin is stored under host and port.
        TestServer server(tls_answer(first));
        port = server.port();
        save_cert_pins(server.host_port(), first.fingerprint);
        ASSERT_TRUE(get_files("https://" + server.host_port()));
    }
    auto options = tls_answer(second);
    options.port = port;  // the server restarted with a new certificate
    TestServer server(options);
    collab_tls::Rejected slot;
    ASSERT_FALSE(get_files("https://" + server.host_port(), &slot));
    EXPECT_EQ(slot->peek().value_or(""), second.fingerprint);
    // Unlike peek, take empties the slot, which the next line checks.
    save_cert_pins(server.host_port(), *slot->take());
    EXPECT_FALSE(slot->peek());
    EXPECT_EQ(load_cert_pins().at(server.host_port()), second.fingerprint);
    EXPECT_EQ(load_cert_pins().size(), 1u);
    EXPECT_TRUE(get_files("https://" + server.host_port()));
}

TEST_F(CollabTls, ACertificateFromAnInstalledRootPassesForItsAddressOnly) {
    CertSpec ca_spec;
    ca_spec.common_name = "Test Root";
    ca_spec.ca = true;
    Identity ca(ca_spec);
    Identity leaf(CertSpec{}, ca.cert.get(), ca.key.get());
    collab_tls::set_trust_roots_for_testing(testing::cert_pem(ca.cert.get()));
    TestServer server(tls_answer(leaf));

    collab_tls::Rejected slot;
    auto by_address = get_files("https://" + server.host_port(), &slot);
    ASSERT_TRUE(by_address) << by_address.message();
    EXPECT_FALSE(slot->peek());

    // "localhost" reaches the same listener; the certificate names only the address.
    auto by_name = get_files("https://localhost:" + std::to_string(server.port()), &slot);
    // get_files replaced the slot with the new client's own, so the fingerprint found below cannot
    // stem from the first request.
    EXPECT_FALSE(by_name);
    EXPECT_EQ(slot->peek().value_or(""), leaf.fingerprint);

    // A pin that differs takes no trust away.
    save_cert_pins(server.host_port(), std::string(64, '0'));
    EXPECT_TRUE(get_files("https://" + server.host_port()));
}

TEST_F(CollabTls, ThePublicRootsDoNotVouchForATestRoot) {
    CertSpec ca_spec;
    ca_spec.ca = true;
    Identity ca(ca_spec);
    Identity leaf(CertSpec{}, ca.cert.get(), ca.key.get());
    TestServer server(tls_answer(leaf));
    collab_tls::Rejected slot;
    EXPECT_FALSE(get_files("https://" + server.host_port(), &slot));
    // The slot holds the server's own certificate, not its issuer's, so a pin made from it covers
    // that one certificate.
    EXPECT_EQ(slot->peek().value_or(""), leaf.fingerprint);
}

TEST_F(CollabTls, APlainAddressSpeaksOnlyPlainHttpAndNeverReachesTheVerifier) {
    TestServer::Options o;
    o.extra_headers = "X-Your-Role: viewer\r\n";
    TestServer plain(o);
    collab_tls::Rejected slot;
    auto answer = get_files(plain.host_port(), &slot);
    ASSERT_TRUE(answer) << answer.message();
    // The server sent "X-Your-Role", so this also shows that header lookup ignores case.
    EXPECT_EQ(answer->header("x-your-role").value_or(""), "viewer");

    // A plain client asked for an https URL refuses instead of verifying.
    Identity id;
    TestServer tls(tls_answer(id));
    auto built = collab_tls::http_client(tls.host_port());
    ASSERT_TRUE(built);
    // The address given to http_client fixes the kind of client; the URL of a later request cannot
    // switch it to TLS.
    EXPECT_FALSE(built->client->get("https://" + tls.host_port() + "/files", {}));
    EXPECT_FALSE(built->rejected->peek());
    EXPECT_EQ(tls.requests(), 0);

    // The prefix in capitals is no TLS prefix.
    auto capitals = collab_tls::http_client("HTTPS://" + plain.host_port());
    ASSERT_TRUE(capitals);
    EXPECT_FALSE(capitals->client->get("https://" + tls.host_port() + "/files", {}));
    EXPECT_FALSE(capitals->rejected->peek());
}

TEST_F(CollabTls, AListenerThatNeverAnswersEndsTheRequestAtItsLimit) {
    TestServer::Options o;
    o.silent = true;
    TestServer silent(o);
    auto built = collab_tls::http_client(silent.host_port(), std::chrono::milliseconds(300));
    ASSERT_TRUE(built);
    EXPECT_EQ(built->client->timeout(), std::chrono::milliseconds(300));
    auto answer = built->client->get("http://" + silent.host_port() + "/files", {});
    ASSERT_FALSE(answer);
    EXPECT_NE(answer.message().find("Timeout"), std::string::npos) << answer.message();

    // Only the default limit is read here. No request is sent, so the test does not wait 30
    // seconds.
    auto standard = collab_tls::http_client(silent.host_port());
    ASSERT_TRUE(standard);
    EXPECT_EQ(standard->client->timeout(), std::chrono::seconds(30));
}

// Drives the TLS context directly with OpenSSL, without the HTTP client, to show that the pin
// check travels with the context itself.
TEST_F(CollabTls, AClientConfigurationCarriesThePinForTheWebsocket) {
    Identity id;
    TestServer server(tls_answer(id));
    save_cert_pins(server.host_port(), id.fingerprint);
    auto config = collab_tls::client_config("https://" + server.host_port());
    ASSERT_TRUE(config) << config.message();

    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(server.port()));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    SSL* ssl = SSL_new(config->context.get());
    // SSL_set_fd does not hand over the descriptor, so SSL_free leaves it open and it is closed
    // separately.
    SSL_set_fd(ssl, fd);
    EXPECT_EQ(SSL_connect(ssl), 1);
    // The stored result must be OK as well as the handshake, since code that asks for it later
    // would otherwise still see the self-signed error.
    EXPECT_EQ(SSL_get_verify_result(ssl), X509_V_OK);
    SSL_shutdown(ssl);
    SSL_free(ssl);
    ::close(fd);
    EXPECT_FALSE(config->rejected->peek());
}

}  // namespace
}  // namespace vantorix
