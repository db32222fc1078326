#pragma once
// Two presses of the middle button in quick succession anywhere on the desktop toggle the
// spotlight. The portable half: the enabled flag and the double-press test; the global mouse hook
// is spotlight_middle_click_win.cpp.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

namespace shell {
class App;
class StoreCollection;
}  // namespace shell

namespace tamberlo_desktop_lib::spotlight_middle_click {

inline constexpr char kTarget[] = "tamberlo_desktop_lib::spotlight_middle_click";

// The hook acts only while set: from middleButtonInvoke at install, then from
// set_spotlight_middle_button_invoke.
inline std::atomic<bool> ENABLED{false};

using Clock = std::chrono::steady_clock;

struct Metrics {
    std::uint32_t double_click_ms = 500;
    std::int32_t width = 4, height = 4;  // the double-click rectangle
};

// Half of a rectangle side, the side raised to 2 when below 3: at least 1 pixel.
std::int32_t allowed_distance(std::int32_t side);

// The first press of a possible pair. A press that completes a pair empties it, so a third press
// starts a new pair. Thread-safe.
class PressPairs {
public:
    // True when this press completes a double press.
    bool press(Clock::time_point now, std::int32_t x, std::int32_t y, const Metrics& metrics);

private:
    struct Press {
        Clock::time_point at;
        std::int32_t x, y;
    };
    std::mutex mutex_;
    std::optional<Press> last_;
};

// Installs the WH_MOUSE_LL hook once for the run (main thread); a second call only warns.
void install(shell::App& app, std::shared_ptr<shell::StoreCollection> stores);

// What the hook does with one mouse event (its window message and screen position) before it
// passes the event on; true when it asked for the toggle. Windows only; the benchmark times it.
bool on_mouse_event(std::uint32_t message, std::int32_t x, std::int32_t y);

}  // namespace tamberlo_desktop_lib::spotlight_middle_click
