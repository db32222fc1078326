/*
 * Runs the zoom's preview window on Windows, which shows either a grabbed picture of the monitor
 * enlarged (normal mode) or the live desktop through a fullscreen magnifier transform (realtime
 * mode). Opening begins on the blocking pool, which gathers monitor, settings and picture, and
 * goes on as a task on the main loop, which creates the window and hands a PreviewContext to its
 * subclass procedure. From then on timer ticks, window messages and raw Escape presses feed
 * PreviewLogic, and tick() carries out its answers. The context is freed on WM_NCDESTROY. State's
 * closing flag can stop an opening at several points.
 */
#include "desktop/window/screenzoom/screenzoom_win.h"

#include <windows.h>
// After windows.h, which they need.
#include <commctrl.h>
#include <psapi.h>
#include <wincodec.h>

#include <atomic>
#include <charconv>
#include <chrono>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/log.h"
#include "base/win/error_text.h"
#include "d2d/draw_win.h"
#include "d2d/error_win.h"
#include "desktop/screenshot/screencapture_win.h"
#include "desktop/window/canvas/canvas.h"
#include "desktop/window/canvas/canvas_seams.h"
#include "desktop/onboarding/onboarding.h"
#include "desktop/app/services/services.h"
#include "desktop/window/screenzoom/screenzoom.h"
#include "desktop/window/screenzoom/screenzoom_link.h"
#include "desktop/window/screenzoom/screenzoom_mag.h"
#include "desktop/window/common/tool_window.h"
#include "desktop/window/common/raw_input_win.h"
#include "desktop/window/common/tick_pacer.h"
#include "desktop/window/common/tool_window_win.h"
#include "shell/app.h"
#include "shell/native_window.h"
#include "shell/webview/window.h"

namespace tamberlo_desktop_lib::window::screenzoom {
namespace {

using std::chrono::milliseconds;

constexpr char kTitle[] = "ZovuDivide";
// Both timers belong to the preview window and are told apart by wparam in WM_TIMER: the first
// drives the view, the second limits the wait for the canvas.
constexpr UINT_PTR kTickTimer = 1;
constexpr UINT_PTR kCanvasTimer = 2;

// Counts the successful draws of a frozen picture and the transform updates of the realtime mode
// together, over all previews of the process. It is atomic, so frames_drawn() can read it from
// another thread.
std::atomic<std::uint64_t> g_frames{0};

std::string flag(bool v) {
    return v ? "true" : "false";
}

std::uint64_t ms_since(Clock::time_point since) {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<milliseconds>(Clock::now() - since).count());
}

// The frozen picture, grabbed on the blocking pool: premultiplied-free BGRA rows, alpha ignored.
struct Frozen {
    // The rows are packed without padding, four bytes a pixel, so the pixel at (x, y) starts at (y
    // * width + x) * 4. A picture of 1920 x 1080 takes 8,294,400 bytes.
    std::uint32_t width = 0, height = 0;
    std::vector<std::uint8_t> bgra;
    std::uint64_t capture_ms = 0;
};

// What the blocking pool found out before the main thread's setup.
struct Prepared {
    Clock::time_point started;
    // Starts as a failure, so that a monitor nobody has read yet is an error and not an empty
    // geometry.
    base::Result<shell::MonitorGeometry> monitor = base::fail("not read");
    Settings settings;
    // Has two levels: empty means that no grab was tried, an error inside means that one was tried
    // and failed. open_screen_zoom checks the outer level before it reads the inner one.
    std::optional<base::Result<Frozen>> frozen;  // normal mode only
};

base::Result<Frozen> grab(shell::App& app, const shell::MonitorGeometry& monitor) {
    // Pool threads cannot be assumed to have COM ready. S_FALSE, for a thread already initialized,
    // passes as success and still needs its CoUninitialize; a failure must not be paired with one,
    // hence the early return.
    const HRESULT init = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (FAILED(init)) return base::fail(d2d::from_hresult(init).text());
    base::Result<Frozen> out = base::fail("the monitor was not grabbed");
    {
        // This inner block ends before CoUninitialize, so the factory and the picture are released
        // while COM is still up on the thread.
        base::win::ComPtr<IWICImagingFactory> factory;
        const HRESULT made =
            ::CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                               IID_IWICImagingFactory, factory.put_void());
        if (FAILED(made)) {
            out = base::fail(d2d::from_hresult(made).text());
        } else {
            const auto started = Clock::now();
            const screencapture::MonitorRect rect{monitor.left, monitor.top, monitor.width,
                                                  monitor.height};
            auto picture = screencapture::capture_monitor(app, factory.get(), rect);
            if (!picture) {
                out = base::fail(picture.error().text());
            } else {
                Frozen f;
                UINT w = 0, h = 0;
                (*picture)->GetSize(&w, &h);
                f.width = w;
                f.height = h;
                // The product is formed in size_t, not in 32-bit UINT. CopyPixels then gets the
                // length of one row, 7680 bytes for 1920 pixels, and the size of the whole buffer.
                f.bgra.resize(std::size_t{w} * h * 4);
                const HRESULT copied = (*picture)->CopyPixels(
                    nullptr, w * 4, static_cast<UINT>(f.bgra.size()), f.bgra.data());
                if (FAILED(copied)) {
                    out = base::fail(d2d::from_hresult(copied).text());
                } else {
                    // Covers the grab and the copy of the pixels, but not the start of COM or the
                    // making of the factory.
                    f.capture_ms = ms_since(started);
                    out = std::move(f);
                }
            }
        }
    }
    ::CoUninitialize();
    return out;
}

// The monitor under the pointer; none there is SCREENZOOM_MONITOR_UNAVAILABLE.
base::Result<shell::MonitorGeometry> pointer_monitor() {
    POINT p{};
    if (!::GetCursorPos(&p))
        return base::fail("GetCursorPos failed: " + base::win::last_error_text());
    // With MONITOR_DEFAULTTONULL a point outside all monitors gives null. The other flags would
    // answer with the primary or the nearest monitor and hide the case.
    if (!::MonitorFromPoint(p, MONITOR_DEFAULTTONULL)) return base::fail(kMonitorUnavailable);
    return tool_window::monitor_under_pointer();
}

// The bitmap is made by the target and can only be drawn with it. Members are destroyed in reverse
// order, so the bitmap is released first.
struct Graphics {
    d2d::HwndTarget target;
    base::win::ComPtr<ID2D1Bitmap> bitmap;
};

class WinLinkHost;

// One preview window's data, the subclass's reference data; main thread only.
struct PreviewContext {
    // open_screen_zoom fills the fields from here to link with a positional brace list, so a field
    // added or moved among them shifts the values that follow.
    shell::App* app = nullptr;
    State* state = nullptr;
    std::shared_ptr<Magnification> magnification;
    Clock::time_point opened_at;
    HWND hwnd = nullptr;
    // Empty in realtime mode, where the magnifier works on the live desktop and there is no
    // picture to draw.
    std::optional<Graphics> graphics;
    PreviewLogic logic;
    services::Services* services = nullptr;
    // The link is built over logic and this host. It is declared after both, so it is destroyed
    // before them.
    std::unique_ptr<WinLinkHost> host;
    std::unique_ptr<AnnotationLink> link;
    // An Escape press seen as raw input since the last tick.
    bool escape_pressed = false;
    // The 16 ms timer runs while the view moves or zooms.
    tool_window::TickPacer pacer;
    // The annotation link stopped the tick for good: the canvas or the whiteboard has the input.
    bool handed_over = false;
};

// Draws the part s of the frozen picture over the window. Without graphics it does nothing, and a
// failed draw is not counted as a frame.
void draw(PreviewContext& c, const SourceRectF& s) {
    if (!c.graphics) return;
    const d2d::SourceRect rect{s.left, s.top, s.right, s.bottom};
    if (auto drawn =
            d2d::draw_zoom_frame(c.graphics->target.target.get(), c.graphics->bitmap.get(), rect);
        drawn)
        g_frames.fetch_add(1);
}

std::string last_error() {
    return base::win::last_error_text();
}

// For a SetWindowPos that changes visibility and nothing else: the zeros given for position and
// size are ignored, the stacking order stays, and the focus does not move.
constexpr UINT kQuietFlags = SWP_NOACTIVATE | SWP_NOZORDER | SWP_NOMOVE | SWP_NOSIZE;

// The annotation link's reach: the canvas webview window, the preview's timers and picture, the
// toolbar and the tutorial.
class WinLinkHost final : public LinkHost {
public:
    explicit WinLinkHost(PreviewContext& c) : c_(c) {}

    bool canvas_exists() override { return canvas() != nullptr; }
    std::optional<Handle> canvas_handle() override {
        auto w = canvas();
        if (!w) return std::nullopt;
        auto handle = w->native_handle();
        // A handle value can outlast its window, so IsWindow has to agree before it is given out.
        if (!handle || !::IsWindow(reinterpret_cast<HWND>(*handle))) return std::nullopt;
        return *handle;
    }
    bool window_visible(Handle w) override { return ::IsWindowVisible(hwnd(w)) != 0; }
    void hide_quietly(Handle w) override {
        (void)::SetWindowPos(hwnd(w), nullptr, 0, 0, 0, 0, SWP_HIDEWINDOW | kQuietFlags);
    }
    void show_quietly(Handle w) override {
        (void)::SetWindowPos(hwnd(w), nullptr, 0, 0, 0, 0, SWP_SHOWWINDOW | kQuietFlags);
    }
    bool canvas_fullscreen() override {
        auto w = canvas();
        if (!w) return false;
        auto state = w->state();
        return state && state->fullscreen;
    }
    void leave_canvas_fullscreen() override {
        if (auto w = canvas()) (void)w->set_fullscreen(false);
    }
    void place_canvas(std::int32_t x, std::int32_t y, std::uint32_t width,
                      std::uint32_t height) override {
        auto w = canvas();
        if (!w) return;
        (void)w->set_physical_size({static_cast<int>(width), static_cast<int>(height)});
        (void)w->set_physical_position({x, y});
    }
    base::Result<std::pair<std::int32_t, std::int32_t>> canvas_position() override {
        auto handle = canvas_handle();
        if (!handle) return base::fail("no canvas window");
        RECT r{};
        if (!::GetWindowRect(hwnd(*handle), &r)) return base::fail(last_error());
        return std::make_pair(std::int32_t(r.left), std::int32_t(r.top));
    }
    base::Result<double> canvas_scale_factor() override {
        auto w = canvas();
        if (!w) return base::fail("no canvas window");
        return w->scale_factor();
    }
    base::Status show_canvas() override {
        auto w = canvas();
        if (!w) return base::fail("no canvas window");
        return w->show();
    }
    // Puts the canvas among the topmost windows and shows it without activating it; the keyboard
    // focus is a separate step, focus_canvas().
    base::Status raise_canvas(Handle w) override {
        if (!::SetWindowPos(hwnd(w), HWND_TOPMOST, 0, 0, 0, 0,
                            SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE | SWP_SHOWWINDOW))
            return base::fail(last_error());
        return {};
    }
    base::Status focus_canvas() override {
        auto w = canvas();
        if (!w) return base::fail("no canvas window");
        return w->set_focus();
    }
    bool slide_show() override { return slide_show_flag(*c_.app); }
    bool whiteboard_exists() override {
        return shell::webview::find_window(*c_.app, "whiteboard") != nullptr;
    }
    bool trial_tool_is(const std::string& tool) override {
        return onboarding::trial_tool_is(*c_.app, tool);
    }
    bool read_auto_expand() override {
        auto* t = toolbar();
        return t && t->read_auto_expand(*c_.app);
    }
    void expand_toolbar() override {
        if (auto* t = toolbar()) t->set_toolbar_expanded(*c_.app, true);
    }
    void switch_tool(const std::string& name) override {
        if (auto* t = toolbar()) t->switch_tool(*c_.app, name, std::nullopt);
    }
    // The flag is what makes the stop final. With the timer killed and the pacer told, the next
    // input could still start the tick again through wake(), which is why wake() and the end of
    // tick() both look at handed_over.
    void stop_tick() override {
        (void)::KillTimer(c_.hwnd, kTickTimer);
        c_.pacer.stopped();
        c_.handed_over = true;
    }
    // Starting it again while it runs replaces the timer, so the full wait begins anew. False
    // means that Windows gave no timer and no timeout will come.
    bool start_readiness_timer() override {
        return ::SetTimer(c_.hwnd, kCanvasTimer, static_cast<UINT>(kReadinessTimeoutMs),
                          nullptr) != 0;
    }
    void stop_readiness_timer() override { (void)::KillTimer(c_.hwnd, kCanvasTimer); }
    // Takes the preview out of the topmost windows without hiding it, so that a canvas raised to
    // topmost can lie over it.
    void preview_topmost_off() override {
        (void)::SetWindowPos(c_.hwnd, HWND_NOTOPMOST, 0, 0, 0, 0,
                             SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE);
    }
    // True says that there was a picture to draw from, not that the draw succeeded; in realtime
    // mode the answer is false.
    bool draw_frame(const SourceRectF& source) override {
        if (!c_.graphics) return false;
        draw(c_, source);
        return true;
    }

private:
    static HWND hwnd(Handle w) { return reinterpret_cast<HWND>(w); }
    // Looked up by its label at every call and not kept, so a canvas that was closed or created in
    // the meantime is noticed. Each caller has to deal with null.
    std::shared_ptr<shell::webview::WebviewWindow> canvas() {
        return shell::webview::find_window(*c_.app, kCanvasLabel);
    }
    // Both the services and their toolbar may be absent. The calls above then do nothing, and
    // auto-expand reads as false.
    services::Toolbar* toolbar() {
        return c_.services && c_.services->toolbar ? c_.services->toolbar.get() : nullptr;
    }

    PreviewContext& c_;
};

// The high bit of GetKeyState is set while the key is down; the low bit is only the toggle state.
// The answer belongs to the message being handled, so a modifier let go just after the slide key
// still counts.
bool modifier_down(int key) {
    return (::GetKeyState(key) & 0x8000) != 0;
}

// A slide key released over a frozen zoom during a slide show: the task closes the zoom and turns
// the slide on the blocking pool, where it may wait.
bool start_slide_key(PreviewContext& c, WPARAM key) {
    // False hands the key on to the default handling, so keys keep their usual meaning in realtime
    // mode and outside a slide show.
    if (c.logic.realtime() || !slide_show_flag(*c.app)) return false;
    const auto direction = slide_key_direction(static_cast<std::uint32_t>(key),
                                               modifier_down(VK_CONTROL), modifier_down(VK_MENU),
                                               modifier_down(VK_SHIFT));
    if (!direction) return false;
    auto bridge = app_slide_bridge(*c.app);
    if (!bridge) return false;
    // The show the key was meant for: the task does nothing when another one runs by then.
    const std::string session_id = bridge->status_snapshot().session_id;
    shell::App* app = c.app;
    // The task captures the app and copies of the direction and the session id, but not the
    // context: closing the zoom frees the context, possibly while the task is still running. The
    // bridge is fetched again inside for the same reason, as it may be gone by then.
    app->blocking().spawn([app, d = *direction, session_id] {
        if (auto bridge = app_slide_bridge(*app))
            (void)navigate_slides_by_keyboard(state_of(*app), *bridge, d, session_id);
    });
    return true;
}

// The pointer in the window's client coordinates, or nothing when Windows cannot tell; the logic
// then gets no pointer for that tick.
std::optional<PointF> pointer_in(HWND hwnd) {
    POINT p{};
    if (!::GetCursorPos(&p) || !::ScreenToClient(hwnd, &p)) return std::nullopt;
    return PointF{double(p.x), double(p.y)};
}

void close_from_preview(PreviewContext& c, bool clear_ink) {
    close_screen_zoom(*c.state, clear_ink);
}

// Gives PreviewLogic one step and carries out its answer in a fixed order: a close ends the tick,
// then the window is shown, then the view is moved or drawn. The pacer comes last and decides
// whether the timer goes on.
void tick(PreviewContext& c) {
    // Escape comes as raw input in both modes, however briefly it was held: the realtime window
    // never has the focus, and a frozen one may not have it yet.
    const bool escape = std::exchange(c.escape_pressed, false);
    // Only realtime mode asks for the pointer here, because its click-through window gets no mouse
    // messages. A frozen preview learns of movement through WM_MOUSEMOVE.
    std::optional<PointF> pointer;
    if (c.logic.realtime()) pointer = pointer_in(c.hwnd);
    const auto out = c.logic.tick(c.state->closing.load(), escape, pointer, Clock::now());
    // The window is hidden first, so that the preview does not stay on the screen while the close
    // runs. Nothing after the close may touch c, since it is freed as soon as the window is
    // destroyed.
    if (out.close) {
        (void)::SetWindowPos(c.hwnd, nullptr, 0, 0, 0, 0, tool_window::kFlagsHide);
        return close_from_preview(c, out.close_clear_ink);
    }
    if (out.show) {
        // Shown activated, so that its key messages arrive.
        (void)::SetWindowPos(c.hwnd, nullptr, 0, 0, 0, 0,
                             SWP_SHOWWINDOW | SWP_NOZORDER | SWP_NOMOVE | SWP_NOSIZE);
        (void)::SetForegroundWindow(c.hwnd);
        (void)::SetFocus(c.hwnd);
    }
    if (out.transform) {
        (void)c.magnification->set_fullscreen_transform(out.transform->scale, out.transform->x,
                                                        out.transform->y);
        g_frames.fetch_add(1);
    }
    if (out.draw) draw(c, *out.draw);
    if (out.opened)
        base::log::info(kTarget, "[screenzoom] opening finished: session=" +
                                     std::to_string(c.logic.session_id()) +
                                     ", zoom=" + log_number(c.logic.zoom()));
    if (out.prewarm_zoom) c.link->prewarm(*out.prewarm_zoom);
    // Once the view is at rest the pacer lets the timer go, and wake() starts it again. After a
    // hand-over the pacer is not asked, because stop_tick() has already killed the timer.
    if (!c.handed_over && c.pacer.after_tick(out.busy)) (void)::KillTimer(c.hwnd, kTickTimer);
}

// Input that may change the view: a stopped timer starts again with a tick now.
void wake(PreviewContext& c) {
    // The pacer is asked last on purpose: it must not note a start that one of the other
    // conditions forbids.
    if (c.handed_over || c.logic.waiting_for_canvas() || c.logic.annotating() || !c.pacer.wake())
        return;
    if (!::SetTimer(c.hwnd, kTickTimer, 16, nullptr)) {
        // Without this the pacer would believe that the timer runs, and later input would not try
        // to start it again. The tick below still runs, so this input is not lost.
        c.pacer.stopped();
        base::log::warn(kTarget, "[screenzoom] tick not restarted: " + last_error());
    }
    tick(c);
}

// Undoes a preview that had been installed; WM_NCDESTROY calls it just before the context is
// deleted. The picture goes first, then the link and the canvas view, and then the State learns
// that the preview is gone.
void release_preview(PreviewContext& c) {
    const bool had_graphics = c.graphics.has_value();
    c.graphics.reset();
    if (c.link) c.link->release();
    emit_canvas_restore(*c.state, false);
    preview_released(*c.state);
    const auto id = std::to_string(c.logic.session_id());
    if (c.logic.realtime()) {
        // The transform goes back to scale 1 at (0, 0) while the magnifier is still initialized;
        // left enlarged, the desktop would stay so after the zoom. The release is tried even when
        // the reset failed, and the log shows both results.
        const bool restored = c.magnification->set_fullscreen_transform(1.0f, 0, 0);
        const bool released = c.magnification->uninitialize();
        if (!restored || !released)
            base::log::warn(kTarget, "[screenzoom] realtime cleanup failed: session=" + id +
                                         ", transform_restored=" + flag(restored) +
                                         ", magnifier_released=" + flag(released));
    }
    base::log::info(
        kTarget, "[screenzoom] preview released: session=" + id + ", mode=" +
                     std::string(mode_name(c.logic.realtime() ? ScreenZoomMode::Realtime
                                                              : ScreenZoomMode::Normal)) +
                     ", bitmap=" + flag(had_graphics) + ", lifetime_ms=" +
                     std::to_string(ms_since(c.opened_at)) + ", resources=" + resource_snapshot());
}

LRESULT CALLBACK preview_subclass_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam,
                                       UINT_PTR id, DWORD_PTR ref) {
    // The pointer given to SetWindowSubclass. It stays valid until WM_NCDESTROY, which removes
    // this procedure before it deletes the context.
    auto* c = reinterpret_cast<PreviewContext*>(ref);
    const std::string session = std::to_string(c->logic.session_id());
    const std::string mode = c->logic.realtime() ? "Realtime" : "Normal";
    switch (message) {
        case WM_TIMER:
            // KillTimer does not take back a WM_TIMER that is already queued, so a late one can
            // arrive while the canvas is being prepared or drawn on. It must not move the view
            // then.
            if (wparam == kTickTimer && !c->logic.waiting_for_canvas() && !c->logic.annotating())
                tick(*c);
            if (wparam == kCanvasTimer) c->link->on_readiness_timeout();
            break;
        case WM_KEYDOWN:
            if (wparam == VK_ESCAPE) {
                // An answer means close now, and says whether the ink goes too. Without one the
                // ticks have to finish what Escape began, so a timer that had stopped is started
                // again.
                if (auto now = c->logic.on_escape())
                    close_from_preview(*c, now->clear_ink);
                else
                    wake(*c);
                return 0;
            }
            break;
        case WM_KEYUP:
            if (start_slide_key(*c, wparam)) return 0;
            break;
        case WM_MOUSEMOVE:
            // The coordinates are signed 16-bit values, and LOWORD alone would lose the sign:
            // 0xFFFF has to become -1, one pixel left of the client area, and not 65535.
            c->logic.on_mouse_move({double(static_cast<std::int16_t>(LOWORD(lparam))),
                                    double(static_cast<std::int16_t>(HIWORD(lparam)))});
            // A stopped timer is woken only when the movement changed something for the logic to
            // show.
            if (c->logic.dirty()) wake(*c);
            break;
        case WM_LBUTTONUP:
            base::log::info(kTarget,
                            "[screenzoom] left click: session=" + session + ", mode=" + mode);
            if (!c->logic.realtime()) c->link->begin_annotation();
            break;
        case WM_RBUTTONUP:
            base::log::info(kTarget, "[screenzoom] right click: session=" + session +
                                         ", mode=" + mode + ", action=exit_preview");
            if (auto now = c->logic.on_right_click())
                close_from_preview(*c, now->clear_ink);
            else
                wake(*c);
            break;
        case WM_MOUSEWHEEL:
            if (c->logic.realtime()) break;
            // While annotating, the wheel goes to the canvas in notches of 120: a delta of 120
            // becomes 1.0, -240 becomes -2.0, and a fine wheel's 60 becomes 0.5. Otherwise the
            // logic gets the raw delta, and its answer tells whether a tick is needed.
            if (c->logic.annotating())
                c->link->emit_canvas_view(GET_WHEEL_DELTA_WPARAM(wparam) / 120.0);
            else if (c->logic.on_wheel(GET_WHEEL_DELTA_WPARAM(wparam)))
                wake(*c);
            break;
        case kCanvasAckMessage:
            c->link->on_canvas_ack(wparam, lparam);
            break;
        case kCanvasWheelMessage:
            c->link->on_canvas_wheel(wparam, lparam);
            break;
        case WM_DESTROY:
            // The raw input callback holds a bare pointer to the context, so it has to be gone
            // before WM_NCDESTROY frees that context.
            raw_input::unsubscribe(hwnd);
            (void)::KillTimer(hwnd, kTickTimer);
            (void)::KillTimer(hwnd, kCanvasTimer);
            break;
        case WM_NCDESTROY: {
            (void)::KillTimer(hwnd, kTickTimer);
            (void)::KillTimer(hwnd, kCanvasTimer);
            ::RemoveWindowSubclass(hwnd, &preview_subclass_proc, id);
            // This is the last message the window gets, and the subclass is already removed. After
            // the delete neither c nor anything reached through it may be used, so the case
            // returns by itself and still passes the message down the chain.
            release_preview(*c);
            delete c;
            return ::DefSubclassProc(hwnd, message, wparam, lparam);
        }
        default:
            break;
    }
    return ::DefSubclassProc(hwnd, message, wparam, lparam);
}

// Makes the render target in the size of the window's client area and uploads the picture in its
// own size. The two need not be equal, since each frame stretches a part of the picture over the
// target.
base::Result<Graphics> capture_preview_bitmap(HWND hwnd, std::uint32_t width, std::uint32_t height,
                                              const Frozen& frozen, std::uint64_t session_id) {
    const auto started = Clock::now();
    auto target = d2d::create_hwnd_target(hwnd, width, height);
    if (!target) return base::fail(target.error().text());
    Graphics g{std::move(*target), {}};
    // At 96 dpi one Direct2D unit is one pixel of the bitmap, so places in it can be given in
    // pixels. The alpha bytes are ignored, and the picture is drawn opaque.
    const D2D1_BITMAP_PROPERTIES properties{
        {DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_IGNORE}, 96.0f, 96.0f};
    // CreateBitmap copies the pixels, so the frozen buffer is not needed afterwards. The pitch,
    // width * 4, has to match the unpadded rows that grab() wrote.
    const HRESULT made =
        g.target.target->CreateBitmap({frozen.width, frozen.height}, frozen.bgra.data(),
                                      frozen.width * 4, &properties, g.bitmap.put());
    if (FAILED(made)) return base::fail(d2d::from_hresult(made).text());
    if (!g.bitmap) return base::fail(d2d::empty_error().text());
    base::log::info(kTarget, "[screenzoom] capture ready: session=" + std::to_string(session_id) +
                                 ", width=" + std::to_string(frozen.width) + ", height=" +
                                 std::to_string(frozen.height) + ", bitmap_bytes_estimate=" +
                                 std::to_string(std::uint64_t{frozen.width} * frozen.height * 4) +
                                 ", capture_ms=" + std::to_string(frozen.capture_ms) +
                                 ", graphics_ms=" + std::to_string(ms_since(started)));
    return g;
}

class WinEnv;

// Main thread: steps 6 to 19 of the opening. The window, once created, is always either handed
// to the subclass or destroyed again.
base::Status open_screen_zoom(shell::App& app, State& state, WinEnv& env, std::uint64_t session_id,
                              Prepared& prepared);

class WinEnv final : public Env, public std::enable_shared_from_this<WinEnv> {
public:
    WinEnv(shell::App& app, WinEnvParts parts) : app_(app), parts_(std::move(parts)) {
        // The caller may bring its own Magnification. The preview uses the pointer without testing
        // it, so it has to be filled before the first session.
        if (!parts_.magnification) parts_.magnification = system_magnification();
    }

    base::Status schedule_setup(std::uint64_t session_id) override {
        // The copy held by the task keeps the environment alive until the task has run.
        auto self = shared_from_this();
        // The grab runs here, on the blocking pool: it needs the main thread to hide the toolbar,
        // so the main thread must not be the one waiting for it.
        app_.blocking().spawn([self, session_id] { self->prepare_and_post(session_id); });
        // Success means only that the work was handed to the pool. Later failures are logged, and
        // the State is brought back by prepare_and_post() or setup_on_main_thread().
        return {};
    }
    base::Status emit_to_canvas(const std::string& event, const std::string& payload) override {
        app_.emit_to(kCanvasLabel, event, payload);
        return {};
    }
    void hide_window(Handle window) override {
        (void)::SetWindowPos(reinterpret_cast<HWND>(window), nullptr, 0, 0, 0, 0,
                             tool_window::kFlagsHide);
    }
    base::Status destroy_window(Handle window) override {
        return shell::destroy_native_window(app_, window);
    }
    bool post_to_preview(Handle window, std::uint32_t message, std::uint64_t wparam,
                         std::int64_t lparam) override {
        // The message is queued and this returns at once, so it may be called from any thread; the
        // window's own thread handles it later. True means queued, not handled.
        return ::PostMessageW(reinterpret_cast<HWND>(window), message, static_cast<WPARAM>(wparam),
                              static_cast<LPARAM>(lparam)) != 0;
    }
    void request_canvas_clear(bool exit_brush) override {
        canvas::request_canvas_clear(app_, exit_brush);
    }
    bool is_canvas_visible() override { return canvas::is_canvas_visible(app_); }
    bool trial_uses_canvas_tool() override {
        return canvas::canvas_seams(app_).try_out->trial_uses_canvas_tool(app_);
    }
    command::PowerPointState status_snapshot() override {
        return canvas::canvas_seams(app_).slide_show->status_snapshot(app_);
    }
    bool is_current_page(const command::PowerPointState& snapshot) override {
        return is_current_slide_page(app_, snapshot);
    }
    void spawn_blocking(std::function<void()> fn) override { app_.blocking().spawn(std::move(fn)); }
    base::Result<bool> close_magnifier_if_open() override {
        // Without the magnifier there is never one open to dismiss.
        if (!parts_.close_magnifier_if_open) return false;
        return parts_.close_magnifier_if_open(app_);
    }

    std::shared_ptr<Magnification> magnification() const { return parts_.magnification; }
    services::Services* services() const { return parts_.services; }
    bool slide_show() { return canvas::canvas_seams(app_).slide_show->slide_show(app_); }

private:
    void prepare_and_post(std::uint64_t session_id) {
        State& state = state_of(app_);
        auto prepared = std::make_shared<Prepared>();
        // The setup, elapsed and lifetime figures in the log all count from here, so they include
        // the grab and the wait for the main loop.
        prepared->started = Clock::now();
        prepared->monitor = pointer_monitor();
        prepared->settings = read_settings(parts_.stores.get());
        const bool normal = prepared->settings.mode == ScreenZoomMode::Normal;
        // Set before the slow grab, so that other threads can already see that a normal-mode setup
        // is under way.
        state.frozen_setup.store(normal);
        // The grab is skipped when the monitor could not be read or a close has already come. The
        // setup is posted all the same, because the main thread part reports the error or the
        // cancellation and finishes the session.
        if (normal && prepared->monitor && !state.closing.load())
            prepared->frozen = grab(app_, *prepared->monitor);
        auto self = shared_from_this();
        shell::App* app = &app_;
        const bool posted = app_.loop().post([app, self, session_id, prepared] {
            self->setup_on_main_thread(*app, session_id, *prepared);
        });
        if (!posted) {
            // The posted task will not run, and so neither will setup_finished(). The two values
            // are put back here, or the State would go on waiting for a preview that cannot come.
            state.frozen_setup.store(false);
            state.pending_session.store(0);
            base::log::warn(kTarget, "[screenzoom] could not schedule preview: session=" +
                                         std::to_string(session_id) +
                                         ", error=the main loop has ended");
        }
    }

    void setup_on_main_thread(shell::App& app, std::uint64_t session_id, Prepared& prepared) {
        State& state = state_of(app);
        const std::string id = std::to_string(session_id);
        // The close may have come during the grab. Checked here, it costs no window;
        // open_screen_zoom() looks at the flag again between its own steps.
        if (state.closing.load()) {
            base::log::info(kTarget,
                            "[screenzoom] setup cancelled before creating preview: session=" + id);
        } else {
            base::log::info(kTarget, "[screenzoom] preview resources before open: session=" + id +
                                         ", resources=" + resource_snapshot());
            if (auto opened = open_screen_zoom(app, state, *this, session_id, prepared); !opened)
                base::log::warn(kTarget, "[screenzoom] setup failed: session=" + id + ", error=" +
                                             opened.error() + ", resources=" + resource_snapshot());
        }
        // Reached on all three ways, cancelled, failed and opened, so the State does not keep a
        // setup pending.
        setup_finished(state);
    }

    shell::App& app_;
    WinEnvParts parts_;
};

// How a failure is undone depends on how far the opening got. Before the window exists a plain
// return is enough. After that, finish() destroys the window. Once the context exists, drop() has
// to run before finish(). From the moment the subclass is set, the context belongs to the window,
// and finish() alone is right again.
base::Status open_screen_zoom(shell::App& app, State& state, WinEnv& env, std::uint64_t session_id,
                              Prepared& prepared) {
    const std::string id = std::to_string(session_id);
    if (!prepared.monitor) return base::fail(prepared.monitor.error());
    const shell::MonitorGeometry monitor = *prepared.monitor;
    // A monitor without area would give an empty window and a render target of no size, so it is
    // treated like a missing one.
    if (monitor.width == 0 || monitor.height == 0) return base::fail(kMonitorUnavailable);
    const Settings& settings = prepared.settings;
    const bool realtime = settings.mode == ScreenZoomMode::Realtime;

    auto created = shell::create_native_window(app, [&] {
        return tool_window::attributes({kLabel, kTitle, false, false}, monitor);
    });
    if (!created) return base::fail(created.error());
    std::shared_ptr<shell::NativeWindow> window = *created;
    HWND hwnd = reinterpret_cast<HWND>(window->handle());
    if (!hwnd || !::IsWindow(hwnd)) return base::fail(kWindowUnavailable);

    base::Status result;
    bool cancelled = false;
    // The common way out once the window exists. It keeps the window only if no close came and no
    // step failed. A cancelled opening returns result as it stands, which is success unless a step
    // had failed before.
    const auto finish = [&]() -> base::Status {
        if (state.closing.load() || cancelled) {
            base::log::info(kTarget,
                            "[screenzoom] setup cancelled: session=" + id +
                                ", elapsed_ms=" + std::to_string(ms_since(prepared.started)));
            (void)shell::destroy_native_window(app, reinterpret_cast<Handle>(hwnd));
            return result;
        }
        if (!result) (void)shell::destroy_native_window(app, reinterpret_cast<Handle>(hwnd));
        return result;
    };

    (void)window->set_inner_size(monitor.width, monitor.height);
    (void)window->set_outer_position(monitor.left, monitor.top);
    ::SetWindowLongW(hwnd, GWL_STYLE, ::GetWindowLongW(hwnd, GWL_STYLE) | WS_POPUP);
    // Together the two styles let the mouse through to the windows below, so the desktop can still
    // be used while it is magnified. A frozen preview takes the mouse itself.
    if (realtime)
        ::SetWindowLongW(hwnd, GWL_EXSTYLE,
                         ::GetWindowLongW(hwnd, GWL_EXSTYLE) | WS_EX_LAYERED | WS_EX_TRANSPARENT);

    base::log::info(
        kTarget,
        "[screenzoom] open: session=" + id + ", mode=" + std::string(mode_name(settings.mode)) +
            ", scale=" + log_number(settings.scale) + ", smooth=" + flag(settings.smooth) +
            ", monitor_position=(" + std::to_string(monitor.left) + ", " +
            std::to_string(monitor.top) + "), monitor_size=(" + std::to_string(monitor.width) +
            ", " + std::to_string(monitor.height) + "), ppt_connected=" + flag(env.slide_show()));
    // Another thread may set the flag while the window is being made. Looking here spares the
    // magnifier and the graphics, and finish() then only has the window to remove.
    if (state.closing.load()) return finish();
    if (realtime) (void)window->set_ignore_cursor_events(true);

    RECT client{};
    ::GetClientRect(hwnd, &client);
    // The view starts from the pointer in client coordinates. With a client area that begins at
    // screen (1920, 0), a pointer at (2000, 100) becomes (80, 100).
    POINT cursor{};
    if (!::GetCursorPos(&cursor)) {
        result = base::fail("GetCursorPos failed: " + base::win::last_error_text());
        return finish();
    }
    ::ScreenToClient(hwnd, &cursor);

    std::optional<Graphics> graphics;
    auto magnification = env.magnification();
    if (realtime) {
        // From here on every way out has to reset the transform and uninitialize: drop() does it
        // before the subclass is set, release_preview() afterwards.
        if (!magnification->initialize()) {
            result = base::fail(kMagInitFailed);
            return finish();
        }
    } else {
        if (!prepared.frozen) {
            result = base::fail("the monitor was not grabbed");
            return finish();
        }
        if (!*prepared.frozen) {
            result = base::fail(prepared.frozen->error());
            return finish();
        }
        auto made = capture_preview_bitmap(hwnd, std::uint32_t(client.right - client.left),
                                           std::uint32_t(client.bottom - client.top),
                                           **prepared.frozen, session_id);
        if (!made) {
            result = base::fail(made.error());
            return finish();
        }
        graphics = std::move(*made);
    }
    // Held by a bare pointer because the window is its owner later: WM_NCDESTROY deletes it, or
    // drop() if it never got that far. Host and link start as null, since they refer to the
    // context and need its final address.
    auto* context =
        new PreviewContext{&app,
                           &state,
                           magnification,
                           prepared.started,
                           hwnd,
                           std::move(graphics),
                           PreviewLogic(session_id, settings, {double(cursor.x), double(cursor.y)},
                                        client.right - client.left, client.bottom - client.top,
                                        monitor.left, monitor.top, monitor.width, monitor.height),
                           env.services(),
                           nullptr,
                           nullptr};
    context->host = std::make_unique<WinLinkHost>(*context);
    context->link = std::make_unique<AnnotationLink>(state, context->logic, *context->host,
                                                     monitor.left, monitor.top, monitor.width,
                                                     monitor.height);
    // Tears a context down that never reached the subclass, as WM_NCDESTROY would.
    const auto drop = [&] {
        if (realtime) {
            (void)magnification->set_fullscreen_transform(1.0f, 0, 0);
            (void)magnification->uninitialize();
        }
        // Unlike release_preview(), this does not call preview_released(), as preview_installed()
        // has not run yet. The window is left to the finish() that follows.
        context->graphics.reset();
        context->link->release();
        emit_canvas_restore(state, false);
        delete context;
    };
    if (state.closing.load()) {
        drop();
        return finish();
    }
    if (!::SetWindowSubclass(hwnd, &preview_subclass_proc, kSubclassId,
                             reinterpret_cast<DWORD_PTR>(context))) {
        result = base::fail("SetWindowSubclass failed: " + base::win::last_error_text());
        drop();
        return finish();
    }
    // From here the context belongs to the subclass. Later failures call finish() alone, whose
    // destroy leads to WM_NCDESTROY and release_preview(); calling drop() as well would free the
    // context twice.
    preview_installed(state, reinterpret_cast<Handle>(hwnd), session_id);
    (void)raw_input::subscribe(hwnd, raw_input::kKeyboard, [context](const RAWINPUT& input) {
        if (!tool_window::is_escape_press(input)) return;
        // The flag has to be set before wake(), which may run a tick at once, and that tick takes
        // the flag.
        context->escape_pressed = true;
        wake(*context);
    });
    // Every 16 ms is about 60 ticks a second. The window is shown from a tick, so without the
    // timer the preview might never appear, and the opening counts as failed.
    if (!::SetTimer(hwnd, kTickTimer, 16, nullptr)) {
        result = base::fail(kTimerFailed);
        return finish();
    }
    base::log::info(kTarget, "[screenzoom] preview ready: session=" + id +
                                 ", mode=" + std::string(mode_name(settings.mode)) +
                                 ", bitmap=" + flag(!realtime) +
                                 ", setup_ms=" + std::to_string(ms_since(prepared.started)) +
                                 ", resources=" + resource_snapshot());
    // The successful way goes through finish() too, so a close that came during the last steps
    // still removes the window.
    return finish();
}

}  // namespace

// The environment has to be owned by a shared_ptr, since schedule_setup() calls
// shared_from_this(), which throws otherwise. The app is kept by reference and must outlive it.
std::shared_ptr<Env> windows_env(shell::App& app, WinEnvParts parts) {
    return std::make_shared<WinEnv>(app, std::move(parts));
}

// Gives the process's memory and GUI object counts as one line of JSON for the log, where readings
// before and after a preview can be compared. The ordered type keeps the keys in the order written
// here.
std::string resource_snapshot() {
    nlohmann::ordered_json out;
    out["pid"] = ::GetCurrentProcessId();
    PROCESS_MEMORY_COUNTERS_EX memory{};
    // The size has to be set before the call. It also tells Windows that the longer structure is
    // meant, the one with PrivateUsage, although the pointer is cast to the shorter type.
    memory.cb = sizeof memory;
    if (::K32GetProcessMemoryInfo(::GetCurrentProcess(),
                                  reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&memory),
                                  sizeof memory)) {
        out["workingSetBytes"] = static_cast<std::uint64_t>(memory.WorkingSetSize);
        out["privateBytes"] = static_cast<std::uint64_t>(memory.PrivateUsage);
    } else {
        // Null marks figures that could not be read, so they are not taken for zero bytes.
        out["workingSetBytes"] = nullptr;
        out["privateBytes"] = nullptr;
    }
    out["gdiObjects"] = ::GetGuiResources(::GetCurrentProcess(), GR_GDIOBJECTS);
    out["userObjects"] = ::GetGuiResources(::GetCurrentProcess(), GR_USEROBJECTS);
    return out.dump();
}

// A running total that is not reset between previews, so a measurement needs two readings: 120 and
// then 180 means 60 frames.
std::uint64_t frames_drawn() {
    return g_frames.load();
}

}  // namespace tamberlo_desktop_lib::window::screenzoom
