// Small text helpers shared by the project save, the collaboration client
// and the status bar: the current UTC time stamp in ISO 8601 form.
// (Grouped integers and currency symbols live with the number-format
// menus, in src/currency.h.)
#pragma once

#include <cstdint>
#include <string>

namespace ui_components {

// "2026-03-01T09:05:07Z" for `seconds` since 1970-01-01T00:00:00 UTC; a
// negative count is taken as 0.
std::string utc_timestamp(int64_t seconds);
// The wall clock's time stamp, in whole seconds.
std::string today_utc();

}  // namespace ui_components
