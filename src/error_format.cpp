// Error card texts.
#include "src/error_format.h"

#include <nlohmann/json.hpp>

namespace vantorix::error_format {

// Turns a failure into a card's two texts. describe_error adds a fixed phrase to the title, but
// sends Internal errors on to json_error_summary, which starts from the raw text and replaces it
// only when one of its four keys gives a line.
CardText json_error_summary(std::string_view title, std::string_view error) {
    CardText out{std::string(title), std::string(error)};
    // Exceptions are off, so text that is not JSON gives a discarded value, which is no object.
    const nlohmann::json parsed = nlohmann::json::parse(error, nullptr, false);
    if (!parsed.is_object()) return out;
    std::string summary;
    for (const char* key : {"code", "status", "reason", "message"}) {
        auto it = parsed.find(key);
        if (it == parsed.end() || it->is_null()) continue;
        if (!summary.empty()) summary += '\n';
        // dump() would keep a string's quotes; {"code":7,"reason":"x"} gives "code: 7", then
        // "reason: x".
        summary += std::string(key) + ": " + (it->is_string() ? it->get<std::string>() : it->dump());
    }
    if (!summary.empty()) out.detail = std::move(summary);
    return out;
}

CardText describe_error(std::string_view title, const WarehouseError& error) {
    using Kind = WarehouseError::Kind;
    const std::string t(title);
    switch (error.kind) {
        case Kind::Cancelled: return CardText{t + ": cancelled", ""};
        case Kind::Authentication: return CardText{t + ": authentication failed", error.message};
        case Kind::Network: return CardText{t + ": connection failed", error.message};
        case Kind::Sql:
            return CardText{t + ": SQL error" + (error.sqlstate ? " " + *error.sqlstate : std::string()), error.message};
        case Kind::Internal: break;
    }
    return json_error_summary(title, error.message);
}

}  // namespace vantorix::error_format
