// The function catalogue: one record per documented built-in function, with
// the name as typed in formulas, the call shape shown to the user, a one-line
// summary and the reference text. Completion, signature help and the
// assistant's formula reference read it. It documents functions and decides
// nothing: whether a name can be called is the native table's and the
// by-name dispatcher's business (ISLOGICAL is callable and has no record).
#pragma once

#include <span>
#include <string_view>
#include <vector>

namespace functions {

struct FunctionDoc {
    std::string_view name;       // upper case: "NORM.S.DIST", "STR.REPLACE_ALL"
    std::string_view signature;  // optional arguments in brackets, "..." repeats
    std::string_view short_description;
    std::string_view long_description;
};

// The 360 records in their fixed order (not alphabetical). Static data: no
// allocation, no initialisation.
std::span<const FunctionDoc> function_catalogue();

// The record of an upper-case name; null when the name has none.
const FunctionDoc* find_function_doc(std::string_view upper_name);

// Every record whose name starts with the upper-case prefix, in catalogue
// order; all of them for an empty prefix.
std::vector<const FunctionDoc*> function_docs_with_prefix(std::string_view upper_prefix);

}  // namespace functions
