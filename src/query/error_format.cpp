// Error card texts.
#include "src/query/error_format.h"

#include <array>
#include <utility>
#include <vector>

namespace vantorix::error_format {

namespace {

// The result is a view into the caller's text, so it must not outlive that text. A blank or empty
// input gives an empty view.
std::string_view trim(std::string_view s) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

// Whole codes only: a prefix such as "2350" is not looked up by class.
std::optional<std::string_view> sqlstate_phrase(std::string_view code) {
    if (code.size() != 5) return std::nullopt;
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 18> kPhrases{{
        {"23502", "not-null violation"},
        {"23503", "foreign-key violation"},
        {"23505", "duplicate key"},
        {"23514", "check constraint failed"},
        {"28000", "authentication failed"},
        {"28P01", "authentication failed"},
        {"42501", "permission denied"},
        {"42601", "syntax error"},
        {"42703", "column does not exist"},
        {"42883", "function does not exist"},
        {"42P01", "table does not exist"},
        {"42P02", "parameter does not exist"},
        {"53300", "too many connections"},
        {"53400", "configuration limit exceeded"},
        {"57014", "query cancelled"},
        {"08000", "connection failure"},
        {"08003", "connection failure"},
        {"08006", "connection failure"},
    }};
    // A code missing from the table is no failure: the caller then writes the code itself into the
    // title, so "22012" reads "SQL error 22012".
    for (const auto& [c, phrase] : kPhrases)
        if (c == code) return phrase;
    return std::nullopt;
}

// The unquoted `code: ` value: up to a line feed, blank, ")", "," or "}".
std::optional<std::string> find_code(std::string_view text) {
    // Only the first "code: " counts. A JSON key does not match, since in `"code": 404` a quote
    // stands between the word and the colon.
    const size_t at = text.find("code: ");
    if (at == std::string_view::npos) return std::nullopt;
    std::string_view rest = text.substr(at + 6);
    // A quoted value ends the search at once; no later "code: " is tried.
    if (!rest.empty() && rest.front() == '"') return std::nullopt;
    // With no end mark, `end` is npos and the value runs to the end of the text. "code: 404,
    // message: ..." gives "404".
    const size_t end = rest.find_first_of("\n ),}");
    const std::string_view value = trim(rest.substr(0, end));
    if (value.empty()) return std::nullopt;
    return std::string(value);
}

}  // namespace

std::optional<std::string> extract_quoted_field(std::string_view text, std::string_view key) {
    // The debug form is tried over the whole text before the JSON form, so it wins even when the
    // JSON form stands earlier.
    const std::string needles[] = {std::string(key) + ": \"", "\"" + std::string(key) + "\": \""};
    for (const std::string& needle : needles) {
        const size_t at = text.find(needle);
        if (at == std::string_view::npos) continue;
        const size_t start = at + needle.size();
        // A backslash shields the character after it, so `say \"hi\"` does not end at its inner
        // quotes. If the text runs out before a closing quote, the loop falls through to the next
        // form instead of returning a cut-off value.
        bool escaped = false;
        for (size_t i = start; i < text.size(); ++i) {
            if (escaped) {
                escaped = false;
            } else if (text[i] == '\\') {
                escaped = true;
            } else if (text[i] == '"') {
                return std::string(text.substr(start, i - start));
            }
        }
    }
    return std::nullopt;
}

std::string humanize_code(std::string_view text) {
    // One lower-case letter or blank is enough to return the text as it came, so a status that is
    // already prose keeps its wording. An empty text passes this test and comes out empty.
    for (char c : text)
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return std::string(text);
    std::string out;
    size_t from = 0;
    for (;;) {
        const size_t us = text.find('_', from);
        const std::string_view piece = text.substr(from, us == std::string_view::npos ? std::string_view::npos : us - from);
        // Testing `out` rather than the piece number means that a leading "_" adds no space:
        // "_NOT_FOUND" gives "Not found".
        if (!out.empty()) out.push_back(' ');
        // The first character written keeps its case; later letters go lower.
        for (char c : piece) out.push_back(!out.empty() && c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
        if (us == std::string_view::npos) break;
        from = us + 1;
    }
    return out;
}

// Splits the message at its first line feed: the line before it goes to the title, the rest is
// filtered into the detail. The prefixes are those `run_statement_on` puts before DuckDB's text,
// and at most one is removed.
FormattedError database_error(std::string_view context, std::string_view error, std::string_view statement) {
    for (std::string_view prefix : {"Query prepare failed: ", "Query execution failed: ", "DESCRIBE failed: ",
                                    "DESCRIBE execution failed: "})
        if (error.starts_with(prefix)) {
            error.remove_prefix(prefix.size());
            break;
        }
    const size_t end = error.find('\n');
    FormattedError out;
    const std::string_view first = trim(error.substr(0, end));
    out.title = std::string(context) + ": " + std::string(first.empty() ? std::string_view("unknown error") : first);
    out.detail = std::string(trim(statement));
    // A message of one line is already whole in the title, so the detail is the statement alone.
    if (end == std::string_view::npos) return out;
    std::string rest;
    std::string_view lines = error.substr(end + 1);
    while (!lines.empty()) {
        const size_t nl = lines.find('\n');
        const std::string_view line = lines.substr(0, nl);
        lines = nl == std::string_view::npos ? std::string_view() : lines.substr(nl + 1);
        const std::string_view bare = trim(line);
        // The tests use the trimmed line because the caret is indented to point into the
        // statement: "        ^" trims to "^".
        const bool echo = bare.starts_with("LINE ") || (!bare.empty() && bare.find_first_not_of('^') == std::string_view::npos);
        if (bare.empty() || echo) continue;
        if (!rest.empty()) rest.push_back('\n');
        // The untrimmed line is kept, so any indentation in the database's hints survives.
        rest += line;
    }
    if (!rest.empty()) out.detail += "\n\n" + rest;
    return out;
}

FormattedError json_error_summary(std::string_view context, std::string_view error) {
    const std::optional<std::string> code = find_code(error);
    const std::optional<std::string> status = extract_quoted_field(error, "status");
    const std::optional<std::string> reason = extract_quoted_field(error, "reason");
    const std::optional<std::string> message = extract_quoted_field(error, "message");

    std::string phrase;
    // The status is preferred; without one the phrase is the message up to its first ":" or ".",
    // so "Not found: Table x" gives "Not found". A phrase that ends up empty takes the fallback
    // title below.
    if (status && !status->empty()) {
        phrase = humanize_code(*status);
    } else if (message) {
        phrase = std::string(trim(std::string_view(*message).substr(0, message->find_first_of(":."))));
    }
    FormattedError out;
    out.title = std::string(context) + ": " + (phrase.empty() ? std::string("unable to parse error response") : phrase);

    std::vector<std::string> parts;
    if (code) parts.push_back("HTTP " + *code);
    if (status) parts.push_back(humanize_code(*status));
    if (reason) parts.push_back("(" + *reason + ")");
    // Without a `message` field the whole error text becomes the body, so nothing the server said
    // is lost.
    const std::string body = message ? *message : std::string(error);
    if (parts.empty()) {
        out.detail = body;
    } else {
        // Code 404, status NOT_FOUND and reason notFound give the header "HTTP 404 Not found
        // (notFound)", then a blank line and the body.
        for (size_t i = 0; i < parts.size(); ++i) {
            if (i > 0) out.detail.push_back(' ');
            out.detail += parts[i];
        }
        out.detail += "\n\n" + body;
    }
    return out;
}

FormattedError describe_error(std::string_view context, const WarehouseError& error) {
    using Kind = WarehouseError::Kind;
    const std::string head = std::string(context) + ": ";
    // A case that returns has its own fixed title; a case that breaks leaves the switch for the
    // text search at the end.
    switch (error.kind) {
        case Kind::Authentication: return {head + "authentication failed", error.message};
        case Kind::Network: return {head + "connection failed", error.message};
        case Kind::Cancelled: return {head + "cancelled", ""};
        case Kind::Sql: {
            if (!error.sqlstate) break;
            const std::string& code = *error.sqlstate;
            const auto phrase = sqlstate_phrase(code);
            std::string detail = "SQLSTATE " + code;
            if (!error.message.empty()) detail += "\n\n" + error.message;
            // "42P01" gives the phrase "table does not exist", while the detail still opens with
            // "SQLSTATE 42P01" so that the exact code stays visible.
            return {head + (phrase ? std::string(*phrase) : "SQL error " + code), std::move(detail)};
        }
        case Kind::Internal: break;
    }
    return json_error_summary(context, error.message);
}

std::string_view kind_name(WarehouseError::Kind kind) {
    using Kind = WarehouseError::Kind;
    switch (kind) {
        case Kind::Authentication: return "Auth";
        case Kind::Network: return "Network";
        case Kind::Sql: return "Sql";
        case Kind::Cancelled: return "Cancelled";
        case Kind::Internal: return "Internal";
    }
    // Reached only by a value outside the enumerators.
    return "Internal";
}

}  // namespace vantorix::error_format
