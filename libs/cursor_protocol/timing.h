#pragma once
// How long each side waits for a native skin request, kept in one place so the two sides agree.
//
// The main program gives a request kNativeSkinDeadline from the moment it is queued. It writes the
// request to the pipe only while at least kNativeSkinWriteBudget of that time is left, and the
// overlay program answers within kOverlayNativeSkinWait of reading it (with its own timeout text
// when the skin could not be applied in time). Because kOverlayNativeSkinWait is strictly shorter
// than the budget, the main program never reports a timeout for a request the overlay then
// applies.

#include <chrono>

namespace cursor_protocol {

inline constexpr std::chrono::milliseconds kNativeSkinDeadline{15000};
inline constexpr std::chrono::milliseconds kOverlayNativeSkinWait{12000};
// The overlay's wait plus room for the answer to travel and be read (the reader polls every 5 ms).
inline constexpr std::chrono::milliseconds kNativeSkinWriteBudget{13000};

static_assert(kOverlayNativeSkinWait < kNativeSkinWriteBudget);
static_assert(kNativeSkinWriteBudget < kNativeSkinDeadline);

// The text both sides give when a request could not be applied in time.
inline constexpr char kNativeSkinTimedOut[] = "Timed out while applying the Windows cursor skin";

}  // namespace cursor_protocol
