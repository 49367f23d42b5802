// A local stand-in for the Snowflake SQL API v2, answering as the service
// documents it: submission (202 with a statement handle), partition 0
// (scripted answers: 202 while running, then 200 with the metadata and the
// first partition), partitions 1..n, cancellation. Every request is checked
// as the real service would see it: the three token headers in their order
// with nothing but curl's own besides, the user agent, an RS256 token that
// verifies with the test key's public half and carries the expected `sub`,
// `iss` and lifetime, and the exact submission body when one is expected.
// What fails a check is listed in `violations()`.
#pragma once

#include "platform/http/testing/fake_server.h"
#include "platform/http/testing/test_certs.h"
#include "platform/http/testing/test_keys.h"
#include "snowflake-rest/client.h"

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace snowflake_rest::testing {

using platform::http::testing::FakeRequest;
using platform::http::testing::FakeResponse;

inline constexpr const char* kFakeHandle = "01b2c3d4-0000-8e3d-0000-4a2f00017f22";

enum class Call : uint8_t { Submit, Fetch, Cancel, Other };

struct SeenCall {
    Call call;
    uint32_t partition = 0;  // Fetch
    std::string body;        // Submit
};

class FakeSnowflake {
public:
    // `account` and `user` give the expected host and token claims.
    FakeSnowflake(std::string account, std::string user, std::string fingerprint, bool tls = false);
    ~FakeSnowflake();

    // Where a client's requests must go to reach this fake.
    SnowflakeService service(platform::runtime::ClockRef clock = nullptr) const;

    // ---- the script (set before requests arrive, or under `lock()`) ----
    // The answer to a submission; default 202 with kFakeHandle.
    std::optional<FakeResponse> submit_answer;
    // Answers to partition 0 in turn; the last repeats.
    std::deque<FakeResponse> partition0;
    std::map<uint32_t, FakeResponse> partitions;
    FakeResponse cancel_answer;
    // The exact body a submission must have, when set.
    std::optional<std::string> expected_submit_body;
    // Runs for every request before it is answered (on the server's thread).
    std::function<void(Call, uint32_t partition)> on_call;

    std::unique_lock<std::mutex> lock() const { return std::unique_lock(mutex_); }

    std::vector<SeenCall> calls() const;
    size_t count(Call call) const;
    bool wait_for_calls(Call call, size_t n, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
    std::vector<std::string> violations() const;
    std::vector<FakeRequest> requests() const { return server_->requests(); }
    // Distinct tokens seen (each one made by a client).
    std::vector<std::string> tokens() const;

private:
    FakeResponse answer(const FakeRequest& r);
    void check(const FakeRequest& r, Call call);

    std::string account_, user_, fingerprint_;
    bool tls_;
    std::unique_ptr<platform::http::testing::TestAuthority> authority_;
    mutable std::mutex mutex_;
    std::vector<SeenCall> calls_;
    std::vector<std::string> violations_;
    std::vector<std::string> tokens_;
    // The last token whose signature verified and what it carried: the
    // client sends one token for many requests, and verifying the same text
    // against the same key again gives the same answer.
    std::string verified_token_;
    std::optional<platform::http::testing::VerifiedToken> verified_;
    size_t partition0_served_ = 0;
    std::unique_ptr<platform::http::testing::FakeServer> server_;
};

// ---- answer bodies, as the service writes them ----

// One rowType entry: {"name":…,"database":"DB",…,"type":…,"scale":…,…}.
std::string column_json(const std::string& name, const std::string& type, std::optional<int> scale = std::nullopt,
                        bool nullable = true);
// A cell list as "data" holds it: texts quoted, nullopt as null.
std::string rows_json(const std::vector<std::vector<std::optional<std::string>>>& rows);
// The 200 answer of partition 0: resultSetMetaData with numRows, format
// "jsonv2", `partitions` partitionInfo entries and the rowType, then the
// rows, code 090001 and the usual keys. `status`, when given, is written as
// executionStatus.
std::string first_partition_json(const std::vector<std::string>& columns, const std::string& data_json,
                                 uint64_t num_rows, size_t partitions,
                                 std::optional<std::string> status = std::nullopt);
// The 200 answer of a further partition: {"data": …}.
std::string partition_json(const std::string& data_json);
// The 202 answer while the statement runs.
FakeResponse running_answer();
FakeResponse json_answer(int status, std::string body);

}  // namespace snowflake_rest::testing
