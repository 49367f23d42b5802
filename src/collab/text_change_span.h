// Small pure helpers of the collaboration client: the one contiguous
// replacement between two versions of a text (a Paper's whole-text change
// as one edit), and the folder a hosted server serves.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vantorix {

// Bytes [start, old_end) of the old text replaced by `inserted`; offsets
// in UTF-8 bytes, always on character boundaries of both texts.
struct TextSpan {
    size_t start = 0;
    size_t old_end = 0;
    std::string inserted;
    friend bool operator==(const TextSpan&, const TextSpan&) = default;
};

// None for equal texts; otherwise the common prefix and suffix (never
// overlapping, each ending on character boundaries) kept and the middle
// replaced.
std::optional<TextSpan> text_change_span(std::string_view old_text, std::string_view new_text);

// The configured server folder without Unicode white space at its ends,
// taken as written; when that is empty, collab_server_home_dir (HOME, else
// USERPROFILE, else ".", joined with "VantorixServer").
std::filesystem::path effective_server_home(std::string_view configured);

}  // namespace vantorix
