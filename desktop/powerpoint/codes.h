#pragma once
// Error codes that both the page commands and the monitor answer, for one definition when a file
// needs both.

namespace tamberlo_desktop_lib::powerpoint {

inline constexpr char kNotConnected[] = "NOT_CONNECTED";
inline constexpr char kPageChanged[] = "PAGE_CHANGED";
inline constexpr char kAutoEntrySkipped[] = "AUTO_ENTRY_SKIPPED";

}  // namespace tamberlo_desktop_lib::powerpoint
