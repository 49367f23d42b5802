// Reading one tool call's arguments key by key, each with its kind: text as
// given, trimmed text (empty counts as absent), counts (non-negative JSON
// integers only: 5.0, -5 and "5" are not counts), numbers, flags and lists.
// A value of another kind reads as absent. Required reads record the first
// failure ("Missing required arg: key"); later reads still run but the call
// ends with that first failure.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/json/value.h"

namespace mcp::dispatch {

class ArgReader {
public:
    // Arguments that are no JSON object count as all absent.
    explicit ArgReader(const json::Value& arguments) : args_(arguments) {}

    const json::Value& whole() const { return args_; }
    const json::Value* get(std::string_view key) const { return args_.find(key); }

    std::optional<std::string> text(std::string_view key) const;
    // Unicode white space trimmed; an empty result is absent.
    std::optional<std::string> trimmed_text(std::string_view key) const;
    // Absent also when it is the empty text.
    std::optional<std::string> non_empty_text(std::string_view key) const;
    std::optional<uint64_t> count(std::string_view key) const;
    std::optional<uint32_t> small_count(std::string_view key) const;
    std::optional<double> number(std::string_view key) const;
    std::optional<bool> flag(std::string_view key) const;
    // The array's strings (or numbers), others dropped; no array: empty.
    std::vector<std::string> text_list(std::string_view key) const;
    std::vector<double> number_list(std::string_view key) const;
    bool is_array(std::string_view key) const;

    std::string required_text(std::string_view key);
    uint64_t required_count(std::string_view key);
    // A required JSON array; nullptr (and the failure) otherwise.
    const json::Array* required_array(std::string_view key);

    // Records `message` unless a failure came first.
    void fail(std::string message);
    bool failed() const { return failure_.has_value(); }
    const std::string& failure() const { return *failure_; }

private:
    void missing(std::string_view key);

    const json::Value& args_;
    std::optional<std::string> failure_;
};

}  // namespace mcp::dispatch
