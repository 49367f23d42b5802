// Time stamps.
#include "ui-components/text_helpers.h"

#include <chrono>
#include <cstdio>

namespace ui_components {

namespace {

// Turns a count of seconds into UTC calendar text by taking whole years and then whole months off
// a day count; the current time goes through the same conversion.
bool leap(int64_t y) { return y % 4 == 0 && (y % 100 != 0 || y % 400 == 0); }

}  // namespace

std::string utc_timestamp(int64_t seconds) {
    if (seconds < 0) seconds = 0;
    int64_t days = seconds / 86400;
    const int64_t s = seconds % 86400;
    int64_t year = 1970;
    while (days >= (leap(year) ? 366 : 365)) days -= leap(year++) ? 366 : 365;
    // Built after the year loop because February's length depends on the year reached.
    const int months[12] = {31, leap(year) ? 29 : 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The days left count from 0 within the year: 59 in 2100 loses 31 and 28, leaving month 2 and
    // day 0, printed as 03-01.
    int month = 0;
    while (month < 11 && days >= months[month]) days -= months[month++];
    char out[32];
    std::snprintf(out, sizeof out, "%04lld-%02d-%02lldT%02lld:%02lld:%02lldZ", static_cast<long long>(year), month + 1,
                  static_cast<long long>(days + 1), static_cast<long long>(s / 3600),
                  static_cast<long long>(s % 3600 / 60), static_cast<long long>(s % 60));
    return out;
}

std::string today_utc() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return utc_timestamp(std::chrono::duration_cast<std::chrono::seconds>(now).count());
}

}  // namespace ui_components
