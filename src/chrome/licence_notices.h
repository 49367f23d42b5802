// The licence notices of the components the application is built with, and
// the "Third-Party Licenses" tab that shows them (Help > View Dependency
// Licenses) in a read-only plain-text view the find bar searches.
#pragma once

#include <string_view>

namespace vantorix {

// The notices document: a title block, then one section per component,
// each introduced by a rule of 78 "=", a heading line beginning with a
// space and a second rule, with a blank line after them.
std::string_view licence_notices_text();

}  // namespace vantorix
