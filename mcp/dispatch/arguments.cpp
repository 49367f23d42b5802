/*
 * Looks up one key per call, checks the kind of its value and answers with the value, an empty
 * optional or, for lists, an empty vector. The optional reads leave no trace, so the caller
 * supplies the default. The required reads test the same kinds but also store a failure in the
 * reader, then return a placeholder. A caller must therefore test failed() before it acts on what
 * was read.
 */
#include "mcp/dispatch/arguments.h"

#include <limits>

#include "sheetcore/text_space.h"

namespace mcp::dispatch {

std::optional<std::string> ArgReader::text(std::string_view key) const {
    const json::Value* v = get(key);
    if (!v || !v->is_string()) return std::nullopt;
    return v->as_string();
}

std::optional<std::string> ArgReader::trimmed_text(std::string_view key) const {
    const json::Value* v = get(key);
    if (!v || !v->is_string()) return std::nullopt;
    const std::string_view t = sheetcore::trim(v->as_string());
    if (t.empty()) return std::nullopt;
    return std::string(t);
}

std::optional<std::string> ArgReader::non_empty_text(std::string_view key) const {
    auto t = text(key);
    if (t && t->empty()) return std::nullopt;
    return t;
}

std::optional<uint64_t> ArgReader::count(std::string_view key) const {
    const json::Value* v = get(key);
    if (!v || !v->is_integer() || v->is_negative()) return std::nullopt;
    return v->as_u64();
}

std::optional<uint32_t> ArgReader::small_count(std::string_view key) const {
    auto c = count(key);
    // The range is tested before the cast, which would otherwise wrap: 4294967296 would turn into
    // 0. Here it reads as absent, so a caller's default applies.
    if (!c || *c > std::numeric_limits<uint32_t>::max()) return std::nullopt;
    return static_cast<uint32_t>(*c);
}

std::optional<double> ArgReader::number(std::string_view key) const {
    const json::Value* v = get(key);
    if (!v || !v->is_number()) return std::nullopt;
    return v->as_double();
}

std::optional<bool> ArgReader::flag(std::string_view key) const {
    const json::Value* v = get(key);
    if (!v || !v->is_bool()) return std::nullopt;
    return v->as_bool();
}

std::vector<std::string> ArgReader::text_list(std::string_view key) const {
    std::vector<std::string> out;
    const json::Value* v = get(key);
    if (!v || !v->is_array()) return out;
    for (const json::Value& e : v->as_array())
        if (e.is_string()) out.push_back(e.as_string());
    return out;
}

std::vector<double> ArgReader::number_list(std::string_view key) const {
    std::vector<double> out;
    const json::Value* v = get(key);
    if (!v || !v->is_array()) return out;
    for (const json::Value& e : v->as_array())
        if (e.is_number()) out.push_back(e.as_double());
    return out;
}

bool ArgReader::is_array(std::string_view key) const {
    const json::Value* v = get(key);
    return v && v->is_array();
}

std::string ArgReader::required_text(std::string_view key) {
    auto t = text(key);
    if (!t) {
        missing(key);
        return {};
    }
    return std::move(*t);
}

uint64_t ArgReader::required_count(std::string_view key) {
    auto c = count(key);
    if (!c) {
        missing(key);
        return 0;
    }
    return *c;
}

const json::Array* ArgReader::required_array(std::string_view key) {
    const json::Value* v = get(key);
    if (!v || !v->is_array()) {
        missing(key);
        return nullptr;
    }
    // The pointer leads into the arguments the reader refers to, so it is good only while they
    // live unchanged.
    return &v->as_array();
}

void ArgReader::fail(std::string message) {
    // Later failures are dropped, so the order in which a caller reads its keys decides which
    // message the user sees.
    if (!failure_) failure_ = std::move(message);
}

void ArgReader::missing(std::string_view key) { fail("Missing required arg: " + std::string(key)); }

}  // namespace mcp::dispatch
