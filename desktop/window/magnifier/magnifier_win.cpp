#include "desktop/window/magnifier/magnifier_win.h"

#include <windows.h>
// After windows.h, which it needs.
#include <wincodec.h>

#include <optional>
#include <vector>

#include "base/log.h"
#include "d2d/draw_win.h"
#include "d2d/error_win.h"
#include "d2d/layered/canvas_win.h"
#include "d2d/layered/dirty.h"
#include "d2d/lens.h"
#include "d2d/wic_win.h"
#include "desktop/screenshot/screencapture_win.h"
#include "desktop/window/canvas/canvas.h"
#include "desktop/window/canvas/canvas_seams.h"
#include "desktop/window/magnifier/magnifier.h"
#include "desktop/window/spotlight/spotlight.h"
#include "desktop/window/common/tool_window.h"
#include "desktop/window/common/raw_input_win.h"
#include "desktop/window/common/tick_pacer.h"
#include "desktop/window/common/tool_window_win.h"
#include "shell/app.h"
#include "shell/store.h"
#include "shell/webview/window.h"

namespace tamberlo_desktop_lib::window::magnifier {
namespace {

tool_window::StoresSlot g_stores;

std::shared_ptr<shell::StoreCollection> stores() {
    return g_stores.get();
}

using tool_window::to_d2d;

class AppEffects final : public Effects {
public:
    explicit AppEffects(shell::App& app) : app_(app) {}
    bool end_trial(std::uint64_t trial) override { return spotlight::end_trial(app_, trial, true); }
    bool ink_belongs_elsewhere() override {
        const auto seams = canvas::canvas_seams(app_);
        if (seams.slide_show->slide_show(app_) || seams.slide_show->connected(app_)) return true;
        return shell::webview::find_window(app_, canvas::kWhiteboardLabel) != nullptr;
    }
    void request_canvas_clear() override { canvas::request_canvas_clear(app_, false); }
    void emit_state(bool open) override { app_.emit(kStateEvent, open ? "true" : "false"); }
    base::Status destroy(Handle window) override {
        return shell::destroy_native_window(app_, window);
    }

private:
    shell::App& app_;
};

// The grab, as plain pixels, so that no imaging object crosses from the grabbing thread.
struct Frozen {
    shell::MonitorGeometry monitor;
    std::uint32_t stride = 0;
    std::vector<std::uint8_t> bgra;  // alpha ignored
};

// The subclass reference data of one open magnifier window.
struct WindowData {
    shell::App* app = nullptr;
    State* state = nullptr;
    HWND hwnd = nullptr;
    std::uint32_t width = 0, height = 0;
    d2d::layered::LayeredCanvas canvas;
    d2d::ComPtr<ID2D1Bitmap> frozen;
    Lens lens;
    std::uint64_t trial = 0;  // the tutorial's try-out it was opened for, 0 for none
    // What the window shows now: the picture around the lens stays, so a frame redraws only where
    // the lens was and is.
    d2d::layered::DirtyRegion region{std::int32_t(width), std::int32_t(height)};
    // The 16 ms timer runs while the lens moves or zooms.
    tool_window::TickPacer pacer;
};

void draw(WindowData& d) {
    const SourceRect s = d.lens.source(d.width, d.height);
    const Point p = d.lens.pointer();
    const float radius = float(d.lens.config().size);
    const d2d::LensShape shape = to_d2d(d.lens.config().shape);
    const d2d::layered::LensFrame next{d2d::lens_outline(float(p.x), float(p.y), radius, shape), 0,
                                       float(d.lens.zoom())};
    const d2d::layered::PixelRect dirty = d.region.to_redraw(next);
    if (dirty.empty()) {
        d.lens.drawn();
        return;
    }
    auto drawn = d.canvas.bind(dirty);
    if (drawn)
        drawn = d2d::draw_magnifier_lens(
            d.canvas.factory(), d.canvas.target(), d.frozen.get(), float(p.x), float(p.y),
            {s.left, s.top, s.right, s.bottom}, radius, shape,
            {float(dirty.left), float(dirty.top), float(d.width), float(d.height)});
    if (drawn) drawn = d.canvas.present(d.hwnd, dirty);
    // A failed frame stays due: the next tick draws again, whole.
    if (!drawn) return d.region.forget();
    d.region.drawn(next);
    d.lens.drawn();
    d.state->frames_drawn.fetch_add(1, std::memory_order_relaxed);
}

DoubleClick double_click_metrics() {
    return DoubleClick{::GetDoubleClickTime(), ::GetSystemMetrics(SM_CXDOUBLECLK),
                       ::GetSystemMetrics(SM_CYDOUBLECLK)};
}

// One tick. False when the close finished and the window's destroy was asked for.
bool tick(HWND hwnd, WindowData& d) {
    // Escape comes as input (the key message, or raw input without the focus).
    const Tick tick = d.lens.tick(false);
    if (tick.finish) {
        // The slot is freed by the teardown, which the destroy brings.
        (void)::SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, tool_window::kFlagsHide);
        (void)::KillTimer(hwnd, tool_window::kTimerId);
        d.pacer.stopped();
        if (auto asked = shell::destroy_native_window(*d.app, reinterpret_cast<Handle>(hwnd));
            !asked)
            base::log::warn(kTarget, "magnifier destroy not scheduled: " + asked.error());
        return false;
    }
    if (tick.draw) draw(d);
    // A frame that failed stays due, and the next tick is busy with it.
    if (d.pacer.after_tick(tick.busy))
        (void)::KillTimer(hwnd, tool_window::kTimerId);
    return true;
}

// Input that may change the picture: a stopped timer starts again with a tick now.
void wake(HWND hwnd, WindowData& d) {
    if (d.lens.finished() || !d.pacer.wake()) return;
    if (!tool_window::start_timer(hwnd)) {
        d.pacer.stopped();
        base::log::warn(kTarget, "magnifier timer not restarted: SetTimer failed");
    }
    (void)tick(hwnd, d);
}

LRESULT magnifier_procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, void* data) {
    auto* d = static_cast<WindowData*>(data);
    switch (message) {
        case WM_MOUSEMOVE:
            d->lens.mouse_move(
                {double(std::int16_t(LOWORD(lparam))), double(std::int16_t(HIWORD(lparam)))});
            wake(hwnd, *d);
            break;
        case WM_LBUTTONUP:
            if (d->lens.left_up(Clock::now(), std::int16_t(LOWORD(lparam)),
                                std::int16_t(HIWORD(lparam)), double_click_metrics()))
                wake(hwnd, *d);
            break;
        case WM_RBUTTONUP:
            d->lens.close();
            wake(hwnd, *d);
            break;
        case WM_KEYDOWN:
            if (wparam == VK_ESCAPE) {
                d->lens.close_by_escape();
                wake(hwnd, *d);
                return 0;
            }
            break;
        case WM_SYSKEYDOWN:
        case WM_SYSKEYUP:
            // Alt alone never opens the window menu.
            if (wparam == VK_MENU) return 0;
            break;
        case WM_SYSCOMMAND:
            if ((wparam & 0xFFF0) == SC_KEYMENU) return 0;
            break;
        case WM_MOUSEWHEEL: {
            auto s = stores();
            if (!s) break;
            const bool alt = (::GetKeyState(VK_MENU) & 0x8000) != 0;
            if (handle_wheel(d->lens, *s, std::int16_t(HIWORD(wparam)), alt) != Wheel::ignored)
                wake(hwnd, *d);
            break;
        }
        case WM_TIMER:
            if (wparam == tool_window::kTimerId) (void)tick(hwnd, *d);
            break;
        case WM_DESTROY:
            raw_input::unsubscribe(hwnd);
            // Fails harmlessly when the timer never started.
            (void)::KillTimer(hwnd, tool_window::kTimerId);
            break;
        case WM_NCDESTROY: {
            AppEffects effects(*d->app);
            on_magnifier_destroyed(
                *d->state, reinterpret_cast<Handle>(hwnd),
                {d->trial, d->lens.closed_by_escape(), d->lens.config().show_mouse_skin}, effects);
            delete d;
            return tool_window::call_next(hwnd, message, wparam, lparam);
        }
        default:
            break;
    }
    return tool_window::call_next(hwnd, message, wparam, lparam);
}

// Main thread: the slot holds our claim and the grab is done.
void open_window(shell::App& app, State& state, const Frozen& frozen, const MagnifierConfig& config,
                 std::uint64_t trial) {
    auto opened = tool_window::open(app, window_attributes, false);
    if (!opened) {
        base::log::warn(kTarget, "magnifier not opened: " + opened.error());
        release_claim(state);
        return;
    }
    HWND hwnd = opened->hwnd;
    const auto handle = reinterpret_cast<Handle>(hwnd);
    if (!store_opened(state, handle)) {
        // Toggled off while the screen was grabbed.
        release_claim(state);
        (void)opened->window->close();
        return;
    }
    auto give_up = [&](const std::string& why) {
        base::log::warn(kTarget, "magnifier not opened: " + why);
        (void)clear_if_holds(state, handle);
        (void)opened->window->close();
    };
    if (opened->monitor != frozen.monitor) return give_up("the pointer moved to another monitor");
    auto canvas = d2d::layered::LayeredCanvas::create(opened->client_width, opened->client_height);
    if (!canvas) return give_up(canvas.error().text());
    d2d::ComPtr<ID2D1Bitmap> bitmap;
    const D2D1_BITMAP_PROPERTIES props{
        {DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_IGNORE}, 96.0f, 96.0f};
    const HRESULT hr =
        canvas->target()->CreateBitmap({frozen.monitor.width, frozen.monitor.height},
                                       frozen.bgra.data(), frozen.stride, &props, bitmap.put());
    if (FAILED(hr) || !bitmap)
        return give_up("the frozen picture: " + d2d::from_hresult(hr).text());
    POINT screen{};
    (void)::GetCursorPos(&screen);
    const Point pointer{double(screen.x - frozen.monitor.left),
                        double(screen.y - frozen.monitor.top)};
    auto* data = new WindowData{&app,
                                &state,
                                hwnd,
                                opened->client_width,
                                opened->client_height,
                                std::move(*canvas),
                                std::move(bitmap),
                                Lens(config, pointer),
                                trial};
    if (!tool_window::install_procedure(hwnd, &magnifier_procedure, data)) {
        delete data;
        return give_up("the window procedure could not be installed");
    }
    // From here the teardown owns the data and the slot, and tells the pages of the end.
    if (!config.show_mouse_skin) app.emit(kStateEvent, "true");
    // Escape however briefly pressed, and whichever window has the keyboard.
    (void)raw_input::subscribe(hwnd, raw_input::kKeyboard, [hwnd, data](const RAWINPUT& input) {
        if (!tool_window::is_escape_press(input)) return;
        data->lens.close_by_escape();
        wake(hwnd, *data);
    });
    if (!tool_window::start_timer(hwnd)) {
        base::log::warn(kTarget, "magnifier not opened: SetTimer failed");
        (void)opened->window->close();
        return;
    }
    // The lens takes the keyboard as it takes the mouse: Escape, Alt and the wheel must reach it.
    // Left with the window beneath, releasing Alt would open that window's menu, which then
    // swallows the next click.
    ::SetForegroundWindow(hwnd);
    ::SetFocus(hwnd);
    base::log::info(kTarget, "magnifier opened on the monitor at " +
                                 std::to_string(frozen.monitor.left) + "," +
                                 std::to_string(frozen.monitor.top) + " (" +
                                 std::to_string(opened->client_width) + " x " +
                                 std::to_string(opened->client_height) + ")");
}

// Blocking pool: the grab through the capture service (toolbar hidden and the skin cursor kept
// out only for it), then the window on the main thread.
void grab_and_open(shell::App& app, State& state) {
    auto s = stores();
    auto monitor = tool_window::monitor_under_pointer();
    if (!monitor) {
        base::log::warn(kTarget, "magnifier not opened: " + monitor.error());
        return release_claim(state);
    }
    Frozen frozen;
    frozen.monitor = *monitor;
    // The pool's threads come and go: COM set up here for the grab is undone here, after its
    // last object, or each opening leaves an apartment behind on a thread that then ends.
    struct ComScope {
        HRESULT init = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        ~ComScope() {
            if (SUCCEEDED(init)) ::CoUninitialize();
        }
    } com;
    {
        auto factory = d2d::create_wic_factory();
        // Its own set-up (counted, as each one is) is given back at once; ours keeps COM up.
        if (SUCCEEDED(com.init)) ::CoUninitialize();
        if (!factory) {
            base::log::warn(kTarget, "magnifier capture failed: " + factory.error().text());
            return release_claim(state);
        }
        const screencapture::MonitorRect rect{monitor->left, monitor->top, monitor->width,
                                              monitor->height};
        auto picture = screencapture::capture_monitor(app, factory->get(), rect);
        if (!picture) {
            base::log::warn(kTarget, "magnifier capture failed: " + picture.error().text());
            return release_claim(state);
        }
        // Whatever layout the grab came in, the window takes 32-bit rows.
        d2d::ComPtr<IWICFormatConverter> converter;
        HRESULT hr = (*factory)->CreateFormatConverter(converter.put());
        if (SUCCEEDED(hr))
            hr = converter->Initialize(picture->get(), GUID_WICPixelFormat32bppBGR,
                                       WICBitmapDitherTypeNone, nullptr, 0.0,
                                       WICBitmapPaletteTypeCustom);
        frozen.stride = monitor->width * 4;
        frozen.bgra.resize(std::size_t(frozen.stride) * monitor->height);
        const WICRect all{0, 0, INT(monitor->width), INT(monitor->height)};
        if (SUCCEEDED(hr))
            hr = converter->CopyPixels(&all, frozen.stride, UINT(frozen.bgra.size()),
                                       frozen.bgra.data());
        if (FAILED(hr)) {
            base::log::warn(kTarget, "magnifier capture failed: " + d2d::from_hresult(hr).text());
            return release_claim(state);
        }
    }
    if (!claim_alive(state)) return release_claim(state);
    const MagnifierConfig config = s ? config_for_opening(*s) : MagnifierConfig{};
    const std::uint64_t trial = spotlight::trial_of("magnifier");
    auto shared = std::make_shared<Frozen>(std::move(frozen));
    if (!app.loop().post([&app, &state, shared, config, trial] {
            open_window(app, state, *shared, config, trial);
        }))
        release_claim(state);
}

}  // namespace

void set_stores(std::shared_ptr<shell::StoreCollection> s) {
    g_stores.set(std::move(s));
}

void open_magnifier(shell::App& app) {
    State* state = app.try_state<State>();
    if (!state) {
        base::log::warn(kTarget, "magnifier state is not registered");
        return;
    }
    const Toggle toggle = claim_or_close(*state);
    if (toggle.destroy) {
        // A second request closes at once, without the zoom-out.
        if (auto asked = shell::destroy_native_window(app, *toggle.destroy); !asked)
            base::log::warn(kTarget, "magnifier destroy not scheduled: " + asked.error());
        return;
    }
    if (!toggle.open) return;  // an opening still grabbing was cancelled
    // The grab waits for the main thread (the toolbar), so it never runs there.
    app.blocking().spawn([&app, state] { grab_and_open(app, *state); });
}

base::Result<bool> close_magnifier_if_open(shell::App& app) {
    State* state = app.try_state<State>();
    if (!state) return base::fail(kMissing);
    AppEffects effects(app);
    return magnifier::close_magnifier_if_open(*state, effects);
}

}  // namespace tamberlo_desktop_lib::window::magnifier
