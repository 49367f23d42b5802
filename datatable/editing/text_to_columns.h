// Text to Columns: how one cell text splits into parts by the dialog's
// options. Where the parts go is the dialog's.
#pragma once

#include <string>
#include <vector>

namespace datatable {

struct SplitOptions {
    // One or more characters, compared byte for byte.
    std::string delimiter = ",";
    // Empty parts are dropped.
    bool collapse = false;
    // Unicode white space goes from both ends of each part.
    bool trim = false;
    // A part that starts with a double quote runs to the closing quote;
    // two quotes inside give one.
    bool quotes = false;
};

// The parts of `text`, never an empty list. An empty delimiter gives the
// text whole.
std::vector<std::string> split_column(const std::string& text, const SplitOptions& options);

}  // namespace datatable
