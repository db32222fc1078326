#pragma once
// For tests: the largest single allocation made on any thread while the probe is on.

#include <atomic>
#include <cstddef>

namespace cursor_protocol::testing {

extern std::atomic<bool> g_tracking;
extern std::atomic<std::size_t> g_largest;

}  // namespace cursor_protocol::testing
