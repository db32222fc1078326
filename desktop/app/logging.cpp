/*
 * Thins out the moved-aside logs in the log folder. A walk over the folder hands each file name to
 * parse_log_timestamp, which accepts it only as the prefix, a valid date and time, and one of two
 * endings. Accepted names are sorted and those past the kept count are deleted. That name check
 * alone decides what may be deleted, so loosening it puts other files in the folder at risk.
 */
#include "desktop/app/logging.h"

#include <algorithm>
#include <system_error>
#include <vector>

#include "base/utf.h"
#include "shell/app.h"

namespace tamberlo_desktop_lib::logging {

std::filesystem::path log_folder(const shell::App& app) { return app.paths().local_app_data / "logs"; }

namespace {

bool valid_utf8(std::string_view text) {
    // The converter marks each ill-formed sequence with U+FFFD; a name that holds one on its own
    // is rare enough to count as not ours.
    const auto wide = base::utf8_to_utf16(text);
    return std::find(wide.begin(), wide.end(), u'\uFFFD') == wide.end();
}

// Does no bounds check: text must hold at least at + count bytes, which parse_stamp ensures by
// testing the length first.
bool digits(std::string_view text, std::size_t at, std::size_t count, int& value) {
    value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

bool leap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// Exactly "%Y-%m-%d_%H-%M-%S" with a valid date and time.
bool parse_stamp(std::string_view s) {
    if (s.size() != 19) return false;
    if (s[4] != '-' || s[7] != '-' || s[10] != '_' || s[13] != '-' || s[16] != '-') return false;
    int year, month, day, hour, minute, second;
    if (!digits(s, 0, 4, year) || !digits(s, 5, 2, month) || !digits(s, 8, 2, day) || !digits(s, 11, 2, hour) ||
        !digits(s, 14, 2, minute) || !digits(s, 17, 2, second))
        return false;
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return false;
    // February 2024 gives 28 + 1 = 29 days, February 2025 stays at 28. The month test above must
    // come first, as it keeps the index within the table.
    const int days = kDays[month - 1] + (month == 2 && leap(year) ? 1 : 0);
    if (day < 1 || day > days) return false;
    // A leap second (60) is accepted, as the time parser the names were written with does.
    return hour <= 23 && minute <= 59 && second <= 60;
}

bool ends_with(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

}  // namespace

bool parse_log_timestamp(std::string_view prefix, std::string_view name) {
    if (!valid_utf8(name)) return false;
    // The 4 is the length of ".log". A name of just prefix and ending passes here and fails later,
    // because its stamp is empty.
    if (name.substr(0, prefix.size()) != prefix || name.size() < prefix.size() + 4) return false;
    const auto rest = name.substr(prefix.size());
    std::string_view stamp;
    if (ends_with(rest, ".log"))
        stamp = rest.substr(0, rest.size() - 4);
    else if (rest.size() >= 8 && ends_with(rest, ".log.bak"))
        stamp = rest.substr(0, rest.size() - 8);
    else
        return false;
    return parse_stamp(stamp);
}

void prune_rotated_logs(const std::filesystem::path& folder, std::string_view product_name) {
    std::error_code ec;
    // With ec, a folder that is missing or cannot be opened ends the pruning quietly instead of
    // throwing.
    std::filesystem::directory_iterator it(folder, ec);
    if (ec) return;
    const std::string prefix = std::string(product_name) + "_";
    std::vector<std::pair<std::string, std::filesystem::path>> rotated;
    // Paths are only gathered during the walk and removed after it. An error part-way ends the
    // walk, and pruning goes on with the names found so far.
    for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        const auto name8 = it->path().filename().u8string();
        const std::string name(name8.begin(), name8.end());
        if (parse_log_timestamp(prefix, name)) rotated.emplace_back(name, it->path());
    }
    // Newest first by the names' bytes; the stamps sort as their times do.
    std::sort(rotated.begin(), rotated.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    // With six names or fewer the loop does not run. A file that cannot be removed only sets ec,
    // and the next one is still tried.
    for (std::size_t i = kKeptRotatedLogs; i < rotated.size(); ++i) std::filesystem::remove(rotated[i].second, ec);
}

void prune_rotated_logs(const shell::App& app) {
    const auto& product = app.identity().product_name;
    prune_rotated_logs(log_folder(app), product);
}

}  // namespace tamberlo_desktop_lib::logging
