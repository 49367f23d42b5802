/*
 * Answers a client's HTTP requests from a local server, playing the part of the service. `answer`
 * sorts a request by method and target, has `check` note what is wrong with it, records the call
 * and picks the scripted answer, all under `mutex_`. A failed check changes nothing in the answer;
 * it shows up later in `violations()`, so a test has to look there. The free functions build the
 * JSON bodies that scripts are made of. The accessors lock the same mutex and return copies, so
 * they can be called while the server runs.
 */
#include "snowflake-rest/testing/fake_snowflake.h"

#include "platform/http/testing/test_keys.h"
#include "platform/json/reader.h"
#include "platform/json/writer.h"


#include <algorithm>

namespace snowflake_rest::testing {

using platform::http::testing::FakeServer;

namespace {

// Bytes outside a-z stay as they are, so the expected subject fits ASCII accounts and users: the
// client turns a sharp s into "SS", this does not.
std::string upper_ascii(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return s;
}

std::string json_text(const std::string& s) {
    std::string out;
    json::append_quoted(out, s);
    return out;
}

}  // namespace

FakeResponse json_answer(int status, std::string body) { return platform::http::testing::reply(status, std::move(body)); }

// The 202 status is what marks the statement as running. The same body under status 200 would
// count as final, because it has a `code` and no `executionStatus`.
FakeResponse running_answer() {
    return json_answer(202, std::string(R"({"code":"333334","message":"Asynchronous execution in progress. Use provided )"
                                        R"(query id to perform query monitoring and management.","statementHandle":")") +
                                kFakeHandle + R"(","statementStatusUrl":"/api/v2/statements/)" + kFakeHandle + R"("})");
}

// Precision follows from the type: 38 for "fixed", null for others. A missing `scale` is written
// as null, so ("N", "fixed", 0) gives "precision":38 and "scale":0.
std::string column_json(const std::string& name, const std::string& type, std::optional<int> scale, bool nullable) {
    std::string out = "{\"name\":" + json_text(name) +
                      R"(,"database":"VX_DB","schema":"PUBLIC","table":"T","precision":)" +
                      (type == "fixed" ? std::string("38") : std::string("null")) + R"(,"byteLength":null,"type":)" +
                      json_text(type) + ",\"scale\":" + (scale ? std::to_string(*scale) : std::string("null")) +
                      ",\"nullable\":" + (nullable ? "true" : "false") + R"(,"collation":null,"length":null})";
    return out;
}

// For example, the rows {"a", nullopt} and {} give [["a",null],[]].
std::string rows_json(const std::vector<std::vector<std::optional<std::string>>>& rows) {
    std::string out = "[";
    for (size_t i = 0; i < rows.size(); ++i) {
        if (i) out += ',';
        out += '[';
        for (size_t j = 0; j < rows[i].size(); ++j) {
            if (j) out += ',';
            if (rows[i][j]) json::append_quoted(out, *rows[i][j]);
            else out += "null";
        }
        out += ']';
    }
    return out + "]";
}

// `columns` and `data_json` are pasted in unquoted, so they must already be JSON, as `column_json`
// and `rows_json` return it. The counts are not compared with the data: a test may announce 3
// partitions and 500 rows over a single row. Without `status` the `executionStatus` key is left
// out, and the answer is final through its `code`.
std::string first_partition_json(const std::vector<std::string>& columns, const std::string& data_json,
                                 uint64_t num_rows, size_t partitions, std::optional<std::string> status) {
    std::string info;
    for (size_t i = 0; i < partitions; ++i) info += std::string(i ? "," : "") + R"({"rowCount":1,"uncompressedSize":64})";
    std::string row_type;
    for (size_t i = 0; i < columns.size(); ++i) row_type += (i ? "," : "") + columns[i];
    std::string out = R"({"resultSetMetaData":{"numRows":)" + std::to_string(num_rows) +
                      R"(,"format":"jsonv2","partitionInfo":[)" + info + R"(],"rowType":[)" + row_type +
                      R"(]},"data":)" + data_json +
                      R"(,"code":"090001","statementStatusUrl":"/api/v2/statements/)" + kFakeHandle +
                      R"(?requestId=5b4f","requestId":"5b4f","sqlState":"00000","statementHandle":")" + kFakeHandle +
                      R"(","message":"Statement executed successfully.","createdOn":1706702096000)";
    if (status) out += ",\"executionStatus\":" + json_text(*status);
    return out + "}";
}

std::string partition_json(const std::string& data_json) { return "{\"data\":" + data_json + "}"; }

FakeSnowflake::FakeSnowflake(std::string account, std::string user, std::string fingerprint, bool tls)
    : account_(std::move(account)), user_(std::move(user)), fingerprint_(std::move(fingerprint)), tls_(tls) {
    // Set here rather than in the header because the body needs the handle; a test may replace it.
    cancel_answer = json_answer(200, R"({"code":"000604","message":"SQL execution canceled","statementHandle":")" +
                                         std::string(kFakeHandle) + "\"}");
    std::optional<platform::http::testing::TlsIdentity> identity;
    if (tls_) {
        authority_ = std::make_unique<platform::http::testing::TestAuthority>("DNS:" + account_ + "." + std::string(kSnowflakeDomain));
        identity = platform::http::testing::TlsIdentity{authority_->cert_pem(), authority_->key_pem()};
    }
    // Started last: the handler uses `this`, and a request may come in as soon as the server
    // listens.
    server_ = std::make_unique<FakeServer>([this](const FakeRequest& r) { return answer(r); }, identity);
}

// The handler reads the script and locks `mutex_`, so the server goes before they do.
FakeSnowflake::~FakeSnowflake() { server_.reset(); }

SnowflakeService FakeSnowflake::service(platform::runtime::ClockRef clock) const {
    SnowflakeService s;
    s.scheme = tls_ ? "https" : "http";
    // curl's connect-to form, HOST:PORT:CONNECT-HOST:CONNECT-PORT. The two empty fields match
    // every host and port, so the connection is redirected while the URL and the Host header keep
    // the account's name, which `check` compares.
    s.http.connect_to = {"::127.0.0.1:" + std::to_string(server_->port())};
    s.http.ca_file = authority_ ? authority_->ca_file() : std::string();
    s.clock = std::move(clock);
    return s;
}

std::vector<SeenCall> FakeSnowflake::calls() const {
    std::lock_guard l(mutex_);
    return calls_;
}

// Must not be called by a thread that holds `lock()`, since the mutex is not recursive; the same
// goes for the other accessors that return copies.
size_t FakeSnowflake::count(Call call) const {
    std::lock_guard l(mutex_);
    return size_t(std::count_if(calls_.begin(), calls_.end(), [&](const SeenCall& c) { return c.call == call; }));
}

// Waits in real time, whatever clock the client has. The mutex is free between looks, so the
// server can record calls meanwhile. A call is recorded before its answer is sent, so true does
// not mean that the client has the answer.
bool FakeSnowflake::wait_for_calls(Call call, size_t n, std::chrono::milliseconds timeout) const {
    auto until = std::chrono::steady_clock::now() + timeout;
    while (count(call) < n) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

std::vector<std::string> FakeSnowflake::violations() const {
    std::lock_guard l(mutex_);
    return violations_;
}

std::vector<std::string> FakeSnowflake::tokens() const {
    std::lock_guard l(mutex_);
    return tokens_;
}

// The caller holds `mutex_`, as this writes `violations_`, `tokens_` and the verified token.
// Checks go on after a failure, so one request can add several entries; only a token that cannot
// be read ends them early.
void FakeSnowflake::check(const FakeRequest& r, Call call) {
    auto bad = [&](std::string what) { violations_.push_back(r.method + " " + r.target + ": " + what); };
    std::vector<std::string> own = r.own_header_names();
    std::vector<std::string> expected = {"X-Snowflake-Authorization-Token-Type", "authorization", "User-Agent"};
    if (call == Call::Submit) expected.push_back("Content-Type");
    // Compared as a whole list, so a missing, additional or reordered header is one violation that
    // shows the names received.
    if (own != expected) {
        std::string got;
        for (const auto& n : own) got += (got.empty() ? "" : ", ") + n;
        bad("headers [" + got + "]");
    }
    const std::string* host = r.header("Host");
    if (!host || *host != account_ + "." + std::string(kSnowflakeDomain)) bad("host " + (host ? *host : "(none)"));
    const std::string* type = r.header("X-Snowflake-Authorization-Token-Type");
    if (!type || *type != "KEYPAIR_JWT") bad("token type");
    const std::string* ua = r.header("User-Agent");
    if (!ua || *ua != kUserAgent) bad("user agent");
    if (call == Call::Submit) {
        const std::string* ct = r.header("Content-Type");
        if (!ct || *ct != "application/json") bad("content type");
        if (expected_submit_body && r.body != *expected_submit_body) bad("body " + r.body);
    } else if (!r.body.empty()) {
        bad("a body on a request that takes none");
    }
    const std::string* auth = r.header("authorization");
    if (!auth || !auth->starts_with("Bearer ")) {
        bad("no bearer token");
        return;
    }
    std::string token = auth->substr(7);
    // Noted before verification, so a token that fails it is listed too.
    if (std::find(tokens_.begin(), tokens_.end(), token) == tokens_.end()) tokens_.push_back(token);
    // Only a success is remembered. A bad token is verified again on its next request and reported
    // each time, while the last good token and its claims stay paired.
    if (!verified_ || verified_token_ != token) {
        auto checked = platform::http::testing::verify_rs256_token(token, platform::http::testing::test_rsa_key().public_pem);
        if (!checked) {
            bad("token: " + checked.message());
            return;
        }
        verified_token_ = token;
        verified_ = std::move(*checked);
    }
    const platform::http::testing::VerifiedToken* verified = &*verified_;
    // Compared as text, so key order and blanks count.
    if (verified->header_json != R"({"typ":"JWT","alg":"RS256"})") bad("token header " + verified->header_json);
    auto claims = json::parse(verified->claims_json);
    if (!claims || !claims->is_object()) {
        bad("token claims");
        return;
    }
    const auto& o = claims->as_object();
    // The account counts up to its first dot: "xy12345.eu-west-1" and "jdoe" give "XY12345.JDOE".
    // Without a dot the whole account is taken.
    std::string sub = upper_ascii(account_.substr(0, account_.find('.'))) + "." + upper_ascii(user_);
    std::vector<std::string> keys;
    for (const auto& [k, v] : o) keys.push_back(k);
    if (keys != std::vector<std::string>{"iss", "sub", "iat", "exp"}) bad("claim keys " + verified->claims_json);
    const auto* iss = o.find("iss");
    const auto* s = o.find("sub");
    const auto* iat = o.find("iat");
    const auto* exp = o.find("exp");
    if (!s || !s->is_string() || s->as_string() != sub) bad("sub in " + verified->claims_json);
    // The fingerprint is compared in its own letter case, unlike the account and user.
    if (!iss || !iss->is_string() || iss->as_string() != sub + "." + fingerprint_) bad("iss in " + verified->claims_json);
    // The tests for missing and non-integer claims come first, since the subtraction dereferences
    // both. Lifetimes of 3540 and 3541 s pass. The current time is not looked at here, so a client
    // on a manual clock passes too.
    if (!iat || !exp || !iat->as_i64() || !exp->as_i64() || *exp->as_i64() - *iat->as_i64() < 3540 ||
        *exp->as_i64() - *iat->as_i64() > 3541)
        bad("lifetime in " + verified->claims_json);
}

FakeResponse FakeSnowflake::answer(const FakeRequest& r) {
    const std::string prefix = "/api/v2/statements";
    const std::string path = r.path();
    Call call = Call::Other;
    uint32_t partition = 0;
    // The whole target is compared, so a submission with any other query falls to `Call::Other`
    // and becomes a violation.
    if (r.method == "POST" && r.target == prefix + "?async=true") {
        call = Call::Submit;
    } else if (r.method == "POST" && path == prefix + "/" + kFakeHandle + "/cancel") {
        call = Call::Cancel;
    } else if (r.method == "GET" && path == prefix + "/" + kFakeHandle &&
               r.target.substr(path.size()).starts_with("?partition=")) {
        call = Call::Fetch;
        // 11 is the length of "?partition=", so "?partition=3" gives 3.
        partition = uint32_t(std::stoul(r.target.substr(path.size() + 11)));
    }
    std::function<void(Call, uint32_t)> hook;
    // Stays the answer for an unexpected request, for partition 0 without a script and for a
    // partition that is not in `partitions`.
    FakeResponse out = json_answer(404, R"({"code":"390404","message":"not found"})");
    {
        // Check, record and choice share one lock, so whoever sees a call in `calls()` also finds
        // its violations.
        std::lock_guard l(mutex_);
        check(r, call);
        calls_.push_back({call, partition, call == Call::Submit ? r.body : std::string()});
        hook = on_call;
        switch (call) {
            case Call::Submit:
                out = submit_answer ? *submit_answer
                                    : json_answer(202, std::string(R"({"code":"333334","statementHandle":")") +
                                                           kFakeHandle + R"(","message":"Asynchronous execution in )"
                                                                         R"(progress."})");
                break;
            case Call::Cancel: out = cancel_answer; break;
            case Call::Fetch:
                if (partition == 0) {
                    // With three scripted answers, successive fetches get entries 0, 1, 2, 2, 2:
                    // the counter runs on and the index is capped at the last entry.
                    if (!partition0.empty())
                        out = partition0[std::min(partition0_served_++, partition0.size() - 1)];
                } else if (auto it = partitions.find(partition); it != partitions.end()) {
                    out = it->second;
                }
                break;
            case Call::Other: violations_.push_back("unexpected request " + r.method + " " + r.target); break;
        }
    }
    // Called after the lock is released, so the hook may use `lock()` or `count()`. The answer is
    // already chosen: a script changed in the hook takes effect from the next request, and a hook
    // that blocks holds this answer back.
    if (hook) hook(call, partition);
    return out;
}

}  // namespace snowflake_rest::testing
