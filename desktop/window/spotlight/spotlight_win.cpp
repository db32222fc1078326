#include "desktop/window/spotlight/spotlight_win.h"

#include <windows.h>

#include <optional>

#include "base/log.h"
#include "d2d/draw_win.h"
#include "d2d/layered/canvas_win.h"
#include "d2d/layered/dirty.h"
#include "d2d/lens.h"
#include "desktop/window/spotlight/spotlight.h"
#include "desktop/window/common/tool_window.h"
#include "desktop/window/common/raw_input_win.h"
#include "desktop/window/common/tick_pacer.h"
#include "desktop/window/common/tool_window_win.h"
#include "shell/app.h"
#include "shell/store.h"
#include "shell/webview/window.h"

namespace tamberlo_desktop_lib::window::spotlight {
namespace {

tool_window::StoresSlot g_stores;

// Posted by wake() from any thread: look again, the timer may be stopped.
constexpr UINT kWakeMessage = WM_APP + 0x53;

std::shared_ptr<shell::StoreCollection> stores() { return g_stores.get(); }

using tool_window::to_d2d;

// The subclass reference data of one open spotlight window.
struct WindowData {
    shell::App* app = nullptr;
    State* state = nullptr;
    HWND hwnd = nullptr;
    std::uint32_t width = 0, height = 0;
    std::optional<d2d::layered::LayeredCanvas> canvas;
    WindowLogic logic;
    // The window's top-left corner on the virtual screen: client and window coincide.
    POINT origin{};
    // What the window shows now, so a frame redraws only what changed.
    d2d::layered::DirtyRegion region{std::int32_t(width), std::int32_t(height)};
    bool recreated = false;  // a lost device is given one new target
    // The 16 ms timer runs while the spotlight moves or animates.
    tool_window::TickPacer pacer{true};
    // The tutorial's try-out the window was opened for, 0 for none.
    std::uint64_t trial = 0;
};

// How often a spotlight at rest looks at the pointer.
constexpr UINT kRestPeriodMs = 100;

void post_wake(Handle window) {
    (void)::PostMessageW(reinterpret_cast<HWND>(window), kWakeMessage, 0, 0);
}

class WinEffects final : public Effects {
public:
    explicit WinEffects(shell::App& app) : app_(app) {}
    void hide(Handle window) override {
        // The slot is cleared whatever this does.
        (void)::SetWindowPos(reinterpret_cast<HWND>(window), nullptr, 0, 0, 0, 0,
                             tool_window::kFlagsHide);
    }
    void destroy(Handle window) override {
        if (auto asked = shell::destroy_native_window(app_, window); !asked)
            base::log::warn(kTarget, "spotlight destroy not scheduled: " + asked.error());
    }
    void schedule_restore_guide_focus() override {
        shell::App* app = &app_;
        (void)app_.loop().post([app] { restore_guide_focus(*app); });
    }
    void end_trial(std::uint64_t trial) override { (void)spotlight::end_trial(app_, trial, true); }

private:
    shell::App& app_;
};

// One server call: the window sits at its monitor's corner, so the client position is the screen
// position less that corner.
std::optional<Point> pointer_in(const WindowData& d) {
    POINT p{};
    if (!::GetCursorPos(&p)) return std::nullopt;
    return Point{p.x - d.origin.x, p.y - d.origin.y};
}

// True when the window shows the frame (or already did).
bool draw(WindowData& d, const Frame& f) {
    if (!d.canvas) return true;
    const d2d::layered::LensFrame next{d2d::lens_outline(f.cx, f.cy, f.radius, to_d2d(f.shape)),
                                       f.alpha};
    const d2d::layered::PixelRect dirty = d.region.to_redraw(next);
    if (dirty.empty()) return true;
    auto drawn = d.canvas->bind(dirty);
    if (drawn)
        drawn = d2d::draw_spotlight_mask(d.canvas->factory(), d.canvas->target(),
                                         f.cx - float(dirty.left), f.cy - float(dirty.top),
                                         f.radius, f.alpha, to_d2d(f.shape));
    if (drawn) drawn = d.canvas->present(d.hwnd, dirty);
    if (drawn) {
        d.region.drawn(next);
        d.state->frames_drawn.fetch_add(1, std::memory_order_relaxed);
        return true;
    }
    d.region.forget();
    d.logic.redraw();
    if (drawn.error().code != d2d::kRecreateTarget) return false;  // dropped: the next tick draws
    
    // A lost device fails every frame for good: one new target, else the spotlight closes.
    if (!d.recreated) {
        d.recreated = true;
        if (auto fresh = d2d::layered::LayeredCanvas::create(d.width, d.height)) {
            d.canvas = std::move(*fresh);
            base::log::warn(kTarget, "spotlight render target re-created after a lost device");
            return false;
        }
    }
    base::log::warn(kTarget, "spotlight closes: its render target cannot draw any more");
    d.canvas.reset();
    d.logic.begin_close(Clock::now());
    return false;
}

void handle_wheel_message(WindowData& d, std::int16_t delta) {
    auto s = stores();
    if (!s) return;
    // The click-through spotlight never has the keyboard: Alt is read from the keyboard itself.
    const bool alt = (::GetAsyncKeyState(VK_MENU) & 0x8000) != 0;
    if (!handle_wheel(*d.state, *s, delta, alt)) return;
    auto pointer = pointer_in(d);
    if (!pointer) return;
    (void)draw(d, d.logic.frame_at(Clock::now(), *pointer, read_params(*d.state)));
}

// One tick. False when the close finished: the window's data may be gone by the time the caller
// looks again.
bool tick(HWND hwnd, WindowData& d) {
    // At rest the timer is stopped; a tick reads the pointer and nothing else (Escape is input).
    const auto result =
        d.logic.tick(Clock::now(), pointer_in(d), false, [&d] { return read_params(*d.state); });
    const bool shown = !result.draw || draw(d, *result.draw);
    if (result.finish_close) {
        WinEffects effects(*d.app);
        // Nothing of the window's data is touched from here on: the destroy may come at any time.
        finish_close(*d.state, reinterpret_cast<Handle>(hwnd), d.trial, effects);
        return false;
    }
    if (!d.pacer.running()) {
        // A look at rest found a move that no input announced: run at the frame rate again.
        if (result.draw && d.pacer.wake() && !tool_window::start_timer(hwnd)) d.pacer.stopped();
        return true;
    }
    // At rest the timer slows down instead of stopping: raw input is not delivered in every case
    // (under Wine not while a window of another program has the focus), and a spotlight that
    // waited for it alone would stay where the pointer was.
    if (d.pacer.after_tick(result.busy || !shown)) (void)::SetTimer(hwnd, tool_window::kTimerId, kRestPeriodMs, nullptr);
    return true;
}

// Input or a request that may change the picture: a stopped timer starts again with a tick now.
void wake(HWND hwnd, WindowData& d) {
    if (!d.pacer.wake()) return;
    if (!tool_window::start_timer(hwnd)) {
        d.pacer.stopped();
        base::log::warn(kTarget, "spotlight timer not restarted: SetTimer failed");
    }
    (void)tick(hwnd, d);
}

// Raw input from the process's owner: Escape of any length closes the spotlight, whichever window
// has the keyboard; the click-through window gets no mouse messages, so the raw mouse says that
// the pointer may have moved.
void on_raw_input(HWND hwnd, WindowData& d, const RAWINPUT& input) {
    if (tool_window::is_escape_press(input)) {
        d.logic.begin_close(Clock::now());
        wake(hwnd, d);
    } else if (input.header.dwType == RIM_TYPEMOUSE) {
        if (input.data.mouse.usButtonFlags & RI_MOUSE_WHEEL)
            handle_wheel_message(d, static_cast<std::int16_t>(input.data.mouse.usButtonData));
        wake(hwnd, d);
    }
}

LRESULT spotlight_procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, void* data) {
    auto* d = static_cast<WindowData*>(data);
    switch (message) {
        case WM_TIMER:
            if (wparam == tool_window::kTimerId && !tick(hwnd, *d))
                return tool_window::call_next(hwnd, message, wparam, lparam);
            break;
        case kWakeMessage:
            wake(hwnd, *d);
            return 0;
        case WM_DESTROY:
            raw_input::unsubscribe(hwnd);
            // Fails harmlessly when the timer never started.
            (void)::KillTimer(hwnd, tool_window::kTimerId);
            break;
        case WM_NCDESTROY: {
            WinEffects effects(*d->app);
            on_spotlight_destroyed(*d->state, reinterpret_cast<Handle>(hwnd), effects);
            delete d;
            return tool_window::call_next(hwnd, message, wparam, lparam);
        }
        default:
            break;
    }
    return tool_window::call_next(hwnd, message, wparam, lparam);
}

// Main thread: the slot holds our claim.
void open_claimed(shell::App& app, State& state) {
    auto opened = tool_window::open(app, window_attributes, true);
    if (!opened) {
        base::log::warn(kTarget, "spotlight not opened: " + opened.error());
        release_claim(state);
        return;
    }
    HWND hwnd = opened->hwnd;
    const auto handle = reinterpret_cast<Handle>(hwnd);
    if (!store_opened(state, handle)) {
        (void)opened->window->close();
        return;
    }
    auto give_up = [&](const std::string& why) {
        base::log::warn(kTarget, "spotlight not opened: " + why);
        (void)clear_if_holds(state, handle);
        (void)opened->window->close();
    };
    // The Direct2D objects belong to the main thread, which draws with them.
    auto canvas = d2d::layered::LayeredCanvas::create(opened->client_width, opened->client_height);
    if (!canvas) return give_up(canvas.error().text());
    if (auto shown = canvas->present(hwnd); !shown) return give_up(shown.error().text());
    auto* data = new WindowData{&app,
                                &state,
                                hwnd,
                                opened->client_width,
                                opened->client_height,
                                std::move(*canvas),
                                WindowLogic(Clock::now(), state.close_requested),
                                POINT{opened->monitor.left, opened->monitor.top}};
    data->trial = trial_of("spotlight");
    if (!tool_window::install_procedure(hwnd, &spotlight_procedure, data)) {
        delete data;
        return give_up("the window procedure could not be installed");
    }
    // From here the teardown owns the data and the slot's bookkeeping.
    state.waker.store(&post_wake);
    (void)raw_input::subscribe(hwnd, raw_input::kMouse | raw_input::kKeyboard,
                               [hwnd, data](const RAWINPUT& input) { on_raw_input(hwnd, *data, input); });
    if (!tool_window::start_timer(hwnd)) {
        base::log::warn(kTarget, "spotlight not opened: SetTimer failed");
        (void)opened->window->close();
        return;
    }
    base::log::info(kTarget, "spotlight opened on the monitor at " +
                                 std::to_string(opened->monitor.left) + "," +
                                 std::to_string(opened->monitor.top) + " (" +
                                 std::to_string(opened->client_width) + " x " +
                                 std::to_string(opened->client_height) + ")");
}

}  // namespace

void set_stores(std::shared_ptr<shell::StoreCollection> s) {
    g_stores.set(std::move(s));
}

void open_spotlight(shell::App& app) {
    State* state = app.try_state<State>();
    if (!state) {
        base::log::warn(kTarget, "spotlight state is not registered");
        return;
    }
    if (claim_or_request_close(*state) == Toggle::closing) return;
    if (app.on_main_thread()) return open_claimed(app, *state);
    if (!app.loop().post([&app, state] { open_claimed(app, *state); })) release_claim(*state);
}

void open_on_main_thread(shell::App& app) {
    shell::App* target = &app;
    (void)app.loop().post([target] { open_spotlight(*target); });
}

void restore_guide_focus(shell::App& app) {
    auto settings = shell::webview::find_window(app, "settings");
    if (!settings) return;
    if (auto focused = settings->set_focus(); !focused)
        base::log::warn(kTarget,
                        "could not restore guide focus after spotlight: " + focused.error());
    app.emit_to("settings", "onboarding-spotlight-closed", "null");
}

}  // namespace tamberlo_desktop_lib::window::spotlight
