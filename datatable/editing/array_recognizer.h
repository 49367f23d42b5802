// Recognizes a formula that is one call of an array-valued function (its
// result fills a block from the anchor down and right). Only a call that
// spans the whole trimmed formula is taken: =SORT(A1:A9)+1 is an ordinary
// formula. The call's evaluation is installed by the array-function code.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace datatable {

struct ArrayCallText {
    std::string name;               // upper case
    std::vector<std::string> args;  // trimmed argument texts
    std::string formula_text;       // the whole input text
    bool lambda = false;            // SCAN, MAP, BYROW or BYCOL with a LAMBDA last
};

// True for the names of the array-valued functions taken by name.
bool is_array_function_name(std::string_view upper_name);

std::optional<ArrayCallText> recognize_array_call(std::string_view text);

}  // namespace datatable
