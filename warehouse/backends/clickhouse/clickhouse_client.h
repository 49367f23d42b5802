// ClickHouseClient: the HTTP interface of a ClickHouse server, over
// platform/http. Credentials go in the X-ClickHouse-User and
// X-ClickHouse-Key headers; the database and settings such as query_id are
// URL parameters; the statement is the request's body, sent exactly as
// given (no placeholder scan: our own statements quote their values with
// clickhouse_literal). Rows are read as they arrive, a run of whole lines
// at a time, never held whole. Every call blocks: run it on the blocking pool or a thread
// of its own.
//
// Failures are texts: "bad response: " + the server's error text (an error
// status, or an exception the server writes into the rows), "network error:
// " + the transport's, "invalid params: " + why the URL does not serve, and
// "decompression error: " + the decoder's.
#pragma once

#include "platform/core/result.h"
#include "warehouse/core/secret_text.h"

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace warehouse::clickhouse {

// `value` as a single-quoted literal; a quote, backslash, backtick, tab and
// line feed are each preceded by a backslash.
std::string clickhouse_literal(std::string_view value);

class ClickHouseClient {
public:
    ClickHouseClient(std::string url, std::string user, SecretText password, std::optional<std::string> database);

    // A setting sent as a URL parameter with every request.
    void set_option(std::string name, std::string value);
    // PEM file of the roots an HTTPS server's chain must end in.
    void set_ca_file(std::string path) { ca_file_ = std::move(path); }

    // Sends a statement and discards the answer.
    platform::Result<void> execute(std::string_view sql) const;

    // The non-empty lines of an answer, without their line ends, in order:
    // each run the whole lines of one piece of the answer as it arrived,
    // viewed only for the call. False stops reading (still a success).
    using LineRuns = std::function<bool(std::span<const std::string_view>)>;

    // Sends a read-only statement and hands over its answer's lines in runs.
    // `keep_going`, when set, is asked at least once a second while the
    // server is quiet; false stops the request, which then fails.
    platform::Result<void> fetch_lines(std::string_view sql, const LineRuns& on_lines,
                                       const std::function<bool()>& keep_going = {}) const;

    // Every line of a read-only statement's answer.
    platform::Result<std::vector<std::string>> fetch_all_lines(std::string_view sql) const;

private:
    platform::Result<void> send(std::string_view sql, bool read_only, const LineRuns* on_lines,
                                const std::function<bool()>& keep_going) const;

    std::string url_;
    std::string user_;
    SecretText password_;
    std::optional<std::string> database_;
    std::vector<std::pair<std::string, std::string>> options_;
    std::string ca_file_;
};

}  // namespace warehouse::clickhouse
