// Vim's replacement syntax (the right side of ":s/pat/rep/") in RE2's
// rewrite syntax, shared by the grid's ":s" and the code editor's.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// "&" and "\0" the whole match, "\1" to "\9" the groups, "\&" a literal
// "&", "\\" a backslash, "\n" and "\r" a line break, "\t" a tab; "$", a
// trailing backslash and every other character stay literal.
std::string vim_replacement_rewrite(std::string_view replacement);

}  // namespace platform
