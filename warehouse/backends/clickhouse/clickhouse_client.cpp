/*
 * Turns a statement into one blocking HTTP POST and its answer into runs of lines. The public
 * calls all go through `send`, differing only in whether the request is marked read-only and who
 * receives the lines. `send` checks the URL, builds the parameters and then cuts the body into
 * lines while it arrives, carrying an unfinished line from one piece to the next. An exception
 * found among the lines or a receiver that stops ends the reading early, and the outcome is sorted
 * into success or a prefixed error text afterwards.
 */
#include "warehouse/backends/clickhouse/clickhouse_client.h"

#include "platform/http/client.h"

#include <curl/curl.h>

namespace warehouse::clickhouse {

namespace {

// Error answers are read up to this size; the rest is not needed.
constexpr size_t kErrorBodyLimit = 64 * 1024;

std::string trimmed(std::string_view s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.remove_suffix(1);
    while (!s.empty() && (s.front() == '\n' || s.front() == '\r' || s.front() == ' ')) s.remove_prefix(1);
    return std::string(s);
}

// A line the server writes into a streamed answer when the statement fails
// after the rows began: "Code: 241. DB::Exception: ...".
bool is_exception_line(std::string_view line) {
    // Both tests are needed: a JSON row begins with '{', so a value that merely contains
    // "DB::Exception" stays a row.
    return line.starts_with("Code: ") && line.find("DB::Exception") != std::string_view::npos;
}

// The URL's own check: a scheme of http or https and a host.
std::optional<std::string> url_problem(const std::string& url) {
    CURLU* u = curl_url();
    if (!u) return "out of memory";
    std::optional<std::string> problem;
    if (CURLUcode rc = curl_url_set(u, CURLUPART_URL, url.c_str(), 0); rc != CURLUE_OK) {
        problem = std::string(curl_url_strerror(rc)) + ": " + url;
    } else {
        char* scheme = nullptr;
        // If no scheme comes back the pointer stays null, which becomes an empty name and is
        // refused below.
        curl_url_get(u, CURLUPART_SCHEME, &scheme, 0);
        std::string s = scheme ? scheme : "";
        curl_free(scheme);
        if (s != "http" && s != "https") problem = "unsupported URL scheme '" + s + "': " + url;
    }
    curl_url_cleanup(u);
    return problem;
}

}  // namespace

std::string clickhouse_literal(std::string_view value) {
    std::string out = "'";
    for (char c : value) {
        switch (c) {
            // One pass over the input, so the backslashes added here are not escaped again: it's
            // becomes 'it\'s', and a\b becomes 'a\\b'.
            case '\'': case '\\': case '`': out += '\\'; out += c; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            default: out += c;
        }
    }
    return out + "'";
}

ClickHouseClient::ClickHouseClient(std::string url, std::string user, SecretText password,
                                   std::optional<std::string> database)
    : url_(std::move(url)), user_(std::move(user)), password_(std::move(password)), database_(std::move(database)) {}

void ClickHouseClient::set_option(std::string name, std::string value) {
    // Appends without replacing, so a name set twice is sent twice; dropping a setting takes a new
    // client.
    options_.emplace_back(std::move(name), std::move(value));
}

platform::Result<void> ClickHouseClient::send(std::string_view sql, bool read_only, const LineRuns* on_lines,
                                              const std::function<bool()>& keep_going) const {
    if (auto problem = url_problem(url_)) return platform::Err("invalid params: " + *problem);
    std::vector<std::pair<std::string, std::string>> params;
    if (database_) params.emplace_back("database", *database_);
    for (const auto& o : options_) params.push_back(o);
    if (read_only) params.emplace_back("readonly", "1");
    std::string url = url_;
    // A base URL without a path gets one; its own query string is kept.
    if (url.find('?') == std::string::npos) {
        size_t scheme_end = url.find("://");
        if (url.find('/', scheme_end == std::string::npos ? 0 : scheme_end + 3) == std::string::npos) url += '/';
    }
    char sep = url.find('?') == std::string::npos ? '?' : '&';
    for (const auto& [k, v] : params) {
        url += sep + platform::http::percent_encode(k) + "=" + platform::http::percent_encode(v);
        sep = '&';
    }

    platform::http::ClientOptions options;
    options.ca_file = ca_file_;
    auto client = platform::http::Client::create(options);
    if (!client) return platform::Err("network error: " + client.message());

    platform::http::Request req;
    req.method = "POST";
    req.url = std::move(url);
    req.headers = {{"X-ClickHouse-User", user_}, {"X-ClickHouse-Key", std::string(password_.view())},
                   {"Content-Type", "text/plain; charset=utf-8"}};
    req.body = std::string(sql);

    // Rows are split into lines as they arrive, and the whole lines of each
    // piece that arrived are handed over together; an error answer is kept
    // (up to its limit) for the message.
    std::string pending, joined, error_body;
    std::vector<std::string_view> run;  // views into the piece, or into `joined`
    bool stopped = false;
    std::optional<std::string> failure;
    auto hand_over = [&] {
        // Without a receiver, as for `execute`, the lines are dropped here, but they have still
        // passed through `take`, so an exception among them is noticed.
        if (run.empty() || !on_lines) {
            run.clear();
            return true;
        }
        const bool go = (*on_lines)(std::span<const std::string_view>(run));
        run.clear();
        stopped = !go;
        return go;
    };
    // False once the answer ends here: the server's exception, written after
    // the rows began, ends it once the lines before it are handed over.
    auto take = [&](std::string_view line) {
        // The carriage return goes before the test for emptiness, so a line holding only "\r" is
        // skipped too.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty()) return true;
        if (is_exception_line(line)) {
            // If the receiver stops at the earlier lines, the exception is not recorded and the
            // call counts as a success.
            if (hand_over()) failure = "bad response: " + trimmed(line);
            return false;
        }
        run.push_back(line);
        return true;
    };
    req.on_body = [&](int status, std::string_view piece) {
        if (status != 200) {
            if (error_body.size() < kErrorBodyLimit) error_body.append(piece.substr(0, kErrorBodyLimit - error_body.size()));
            // Going on reading past the limit lets the request finish normally, so that its status
            // can be reported below.
            return true;
        }
        size_t start = 0;
        if (!pending.empty()) {
            size_t nl = piece.find('\n');
            if (nl == std::string_view::npos) {
                pending.append(piece);
                return true;
            }
            pending.append(piece.substr(0, nl));
            // `run` will hold a view of this line, so its text moves to `joined`, which stays
            // untouched until the run is handed over; `pending` is then free for the next tail.
            // After "ab\ncd", the piece "e\nf" yields "cde" and leaves "f" pending.
            joined = std::move(pending);
            pending.clear();
            if (!take(joined)) return false;
            start = nl + 1;
        }
        for (;;) {
            size_t nl = piece.find('\n', start);
            if (nl == std::string_view::npos) break;
            if (!take(piece.substr(start, nl - start))) return false;
            start = nl + 1;
        }
        // This must happen before returning, since the views point into a piece that is lent only
        // for this call.
        if (!hand_over()) return false;
        pending.append(piece.substr(start));
        return true;
    };
    if (keep_going) req.keep_going = keep_going;

    auto answer = (*client)->perform(req);
    // Index 1 is the X-ClickHouse-Key header, so the order of the header list above matters.
    // Wiping comes before the returns below so that each of them leaves this copy of the password
    // cleared.
    SecretText::wipe(req.headers[1].value);
    // These two come before the transport's result: ending the body from `on_body` was deliberate
    // and must not be reported as a network error.
    if (failure) return platform::Err(*failure);
    if (stopped) return {};
    if (!answer) return platform::Err("network error: " + answer.message());
    if (answer->status != 200) {
        std::string text = trimmed(error_body);
        if (text.empty()) text = platform::http::status_text(answer->status);
        return platform::Err("bad response: " + text);
    }
    // Lines handed over before the body broke off stay with the receiver; the unfinished one in
    // `pending` is not delivered, as it may be cut short.
    if (answer->body_error) {
        if (answer->body_error->starts_with(curl_easy_strerror(CURLE_BAD_CONTENT_ENCODING)))
            return platform::Err("decompression error: " + *answer->body_error);
        return platform::Err("network error: " + *answer->body_error);
    }
    // A last line without a line feed is still waiting here. If it is an exception, `take` sets
    // `failure` for the check below.
    if (!pending.empty() && take(pending) && !hand_over()) return {};
    if (failure) return platform::Err(*failure);
    return {};
}

platform::Result<void> ClickHouseClient::execute(std::string_view sql) const { return send(sql, false, nullptr, {}); }

platform::Result<void> ClickHouseClient::fetch_lines(std::string_view sql, const LineRuns& on_lines,
                                                     const std::function<bool()>& keep_going) const {
    return send(sql, true, &on_lines, keep_going);
}

platform::Result<std::vector<std::string>> ClickHouseClient::fetch_all_lines(std::string_view sql) const {
    std::vector<std::string> lines;
    LineRuns keep = [&](std::span<const std::string_view> run) {
        // The views end with this call, so each line is copied into a string of its own.
        lines.insert(lines.end(), run.begin(), run.end());
        return true;
    };
    auto r = send(sql, true, &keep, {});
    // A failure discards the lines gathered so far, so a caller gets a whole answer or none.
    if (!r) return platform::Err(r.message());
    return lines;
}

}  // namespace warehouse::clickhouse
