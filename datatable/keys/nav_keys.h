// The navigation and shortcut keys of a sheet with no editor open: the
// configured bindings in their fixed order, then a few keys by name, then
// typing into the cursor cell (DataTable::handle_nav_key in nav_keys.cpp).
#pragma once

#include <chrono>
#include <string>

namespace datatable {

// The insert-date and insert-time texts of the local clock (TZ honoured):
// "2026-12-19" and "23:30:05".
std::string current_date_text(std::chrono::system_clock::time_point now);
std::string current_time_text(std::chrono::system_clock::time_point now);

}  // namespace datatable
