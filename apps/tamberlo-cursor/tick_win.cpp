// The overlay tick: on every turn of the event loop it keeps the skin's images loaded (at the size
// they are drawn at, made by the loader threads one image at a time: skin_loads.h), redraws the
// layered window on the processor when something changed (skin_surface_win.h), keeps the skin's hot spot on the pointer, shows or hides
// the overlay, keeps the Windows cursors in step in native cursor mode, serves parked native-skin
// requests, and ends the program when told to. Nothing wakes the loop: every tick polls the cells.

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "base/log.h"
#include "cursor_app.h"
#include "d2d/layered/frame.h"
#include "native_tick.h"
#include "program.h"
#include "skin_bitmap_win.h"
#include "skin_surface_win.h"
#include "skin_loads.h"
#include "system_cursor/diagnostics_win.h"
#include "system_cursor/system_cursors.h"
#include "tick_model.h"

namespace tamberlo_cursor {

namespace diag = system_cursor::diagnostics;
using namespace std::chrono_literals;

static_assert(tick::max_overlay_px == d2d::layered::max_side_px);

struct TickState {
    // First, so that it goes last: its drop reloads the user's scheme while a change is pending.
    system_cursor::SystemCursors system_cursors;
    SkinSurface surface;
    SkinPixels normal_bitmap, left_bitmap, right_bitmap;  // at the side they were loaded at
    SkinLoads loads;
    // Normal images on one loader, pressed ones on another (each made on its first load), so that
    // a switch never waits for the skin before's pressed image to finish decoding.
    std::optional<SkinLoader> loaders[2];
    // The skin being switched to: the one shown (loaded_skin) stays, pressed images and all,
    // until this one's normal image is ready.
    std::optional<cursor_protocol::SkinData> switching_to;
    std::uint64_t asked = 0;  // the load whose result is wanted; 0: none
    std::uint64_t serial = 0;
    std::optional<SwitchTrace> trace;  // a skin switch not yet on screen
    bool skin_refused = false;  // the refusal of an unusable skin is logged once
    std::uint64_t hooked_moves = 0;  // the mouse hook's count of moves at the last tick
    tick::PointerChoice pointer_choice;
    // The virtual screen, read again after a display change and at least every screen_refresh:
    // under Wine each of its four metrics costs server calls, on every move.
    std::optional<tick::ScreenRect> screen;
    Instant screen_read{};
};

base::Status prepare_tick(CursorApp& app) {
    // The surface and the loaders are made when first needed; nothing here can fail any more.
    app.tick_state = std::make_shared<TickState>();
    return {};
}

namespace {

bool windows_cursor_showing() {
    CURSORINFO info{};
    info.cbSize = sizeof info;  // 24 on x64
    const bool ok = GetCursorInfo(&info) != FALSE;
    return tick::cursor_flags_showing(ok, info.flags);
}

constexpr auto screen_refresh = 1s;

const tick::ScreenRect& virtual_screen(TickState& t, Instant now) {
    if (!t.screen || now - t.screen_read >= screen_refresh) {
        const int x = GetSystemMetrics(SM_XVIRTUALSCREEN), y = GetSystemMetrics(SM_YVIRTUALSCREEN);
        t.screen = tick::ScreenRect{x, y, x + GetSystemMetrics(SM_CXVIRTUALSCREEN),
                                    y + GetSystemMetrics(SM_CYVIRTUALSCREEN)};
        t.screen_read = now;
    }
    return *t.screen;
}

const SkinPixels& image_bitmap(const TickState& t, tick::Image image) {
    switch (image) {
        case tick::Image::left:
            return t.left_bitmap;
        case tick::Image::right:
            return t.right_bitmap;
        case tick::Image::normal:
            break;
    }
    return t.normal_bitmap;
}

void reassert_topmost(CursorApp& app) {
    const Instant now = Clock::now();
    if (!app.topmost.due(now)) return;
    diag::set_stage(app.diagnostics, diag::OverlayStage::MoveWindow);
    // Nothing above it: already on top, which is far cheaper to ask than to place it again.
    if (!GetWindow(app.hwnd, GW_HWNDPREV)) {
        app.topmost.placed(now);
        return;
    }
    if (SetWindowPos(app.hwnd, HWND_TOPMOST, 0, 0, 0, 0,
                     SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE)) {
        app.topmost.placed(now);
    } else {
        diag::record_topmost_failure(app.diagnostics, diag::hresult_code(GetLastError()));
        app.topmost.failed();
    }
}

void serve_native_request(CursorApp& app, TickState& t, bool native_mode,
                          PendingNativeRequest request) {
    const bool visible = app.cells.visible->get();
    const cursor_protocol::SkinData skin = app.cells.skin->get();
    const double size = app.cells.size->get();
    auto outcome = system_cursor::serve_native_skin_request(t.system_cursors, native_mode,
                                                            request.request, skin, size, visible);
    if (outcome.store) {
        app.cells.skin->set(std::move(outcome.store->first));
        app.cells.size->set(outcome.store->second);
    }
    // Nobody may wait any more (the pipe client gives up after 15 s): then it is dropped.
    request.reply.send(std::move(outcome.result));
}

const std::string& image_path(const cursor_protocol::SkinData& skin, SkinImage image) {
    if (image == SkinImage::left) return skin.left;
    if (image == SkinImage::right) return skin.right;
    return skin.normal;
}

}  // namespace

void CursorApp::window_event(EventLoop&, WindowEvent event) {
    switch (event) {
        case WindowEvent::Resized:
        case WindowEvent::ScaleFactorChanged:
            cells.dirty->set(true);
            break;
        case WindowEvent::CloseRequested:
            base::log::info(program().target, window_event_name(event));
            cells.exit->set(true);
            break;
        case WindowEvent::OrderChanged:
            topmost.note_order_changed();
            break;
        case WindowEvent::DisplayChanged:
            if (tick_state) tick_state->screen.reset();
            break;
    }
}

void CursorApp::about_to_wait(EventLoop& loop) {
    TickState& t = *tick_state;
    const Instant now = Clock::now();
    diag::tick_started(diagnostics, now);
    loop.wait_until(now + 1ms);
    const auto end = [&] { diag::set_stage(diagnostics, diag::OverlayStage::Waiting); };

    if (cells.exit->get()) {
        t.system_cursors.restore();
        mouse_hook.unhook_all();
        loop.exit();
        return end();
    }

    auto mode = cells.native_cursor_mode->lock();
    if (!mode->has_value()) return end();  // before the first Init
    const bool native = **mode;

    if (native) {
        returned_from_native = true;
        if (overlay_shown) {
            window->hide();
            overlay_shown = false;
        }
    }

    if (auto request = std::exchange(*cells.pending_native_request->lock(), std::nullopt)) {
        diag::set_stage(diagnostics, diag::OverlayStage::SystemCursor);
        mode.unlock();
        serve_native_request(*this, t, native, std::move(*request));
        return end();
    }

    if (native) {
        diag::set_stage(diagnostics, diag::OverlayStage::SystemCursor);
        native_mode_step(cells, std::move(mode), t.system_cursors);
        loop.wait_until(now + 16ms);
        return end();
    }

    // Overlay mode.
    const double s = cells.size->get();
    std::optional<cursor_protocol::SkinData> new_skin;
    {
        auto skin = cells.skin->lock();
        cursor_protocol::SkinData shown = tick::overlay_skin(*skin);
        const bool refused =
            !skin->native_pack && !skin->normal.empty() && !tick::skin_numbers_usable(*skin);
        if (refused && !t.skin_refused) {
            base::log::warn(
                program().target,
                "Skin refused for the overlay: its size must be a number above 0 and its hot spot "
                "finite; skin " +
                    skin->normal);
        }
        t.skin_refused = refused;
        if (shown != (t.switching_to ? *t.switching_to : loaded_skin)) new_skin = std::move(shown);
    }
    bool redraw = std::exchange(*cells.dirty->lock(), false);
    mode.unlock();

    const MouseState mouse = cells.mouse_state->get();
    if (mouse != drawn_mouse_state) {
        drawn_mouse_state = mouse;
        redraw = true;
    }
    if (tick::size_changed(s, last_size)) {
        last_size = s;
        redraw = true;
    }
    const std::uint32_t side = tick::overlay_side_px(s);
    const bool skin_changed = new_skin.has_value();
    if (new_skin) {
        t.asked = 0;  // what the loader is making for the skin before is of no use now
        t.trace.reset();
        if (!new_skin->normal.empty()) {
            const Instant received = cells.skin_received->get();
            t.trace = SwitchTrace{received, std::max(now - received, Clock::duration::zero()), {}, {}};
        }
        t.switching_to = std::move(*new_skin);
    }

    // A finished image takes its place here; an image with no path is finished at once with none.
    bool skin_loaded_now = false;
    const auto install = [&](LoadResult done) {
        diag::set_stage(diagnostics, diag::OverlayStage::LoadSkin);
        SkinPixels bitmap;
        if (done.bgra) bitmap = SkinPixels{done.side, std::move(*done.bgra)};
        t.loads.loaded(done.image, done.side);
        switch (done.image) {
            case SkinImage::normal:
                if (t.switching_to) {
                    loaded_skin = std::move(*std::exchange(t.switching_to, std::nullopt));
                    // The skin before's pressed images go with it.
                    t.left_bitmap = {};
                    t.right_bitmap = {};
                }
                t.normal_bitmap = std::move(bitmap);
                if (t.trace) t.trace->times = done.times;
                skin_loaded_now = true;
                redraw = true;
                break;
            case SkinImage::left:
            case SkinImage::right:
                (done.image == SkinImage::left ? t.left_bitmap : t.right_bitmap) = std::move(bitmap);
                if (drawn_mouse_state != MouseState::Release) redraw = true;  // it may be the one drawn
                break;
            case SkinImage::none:
                break;
        }
    };
    for (std::optional<SkinLoader>& loader : t.loaders) {
        if (!loader) continue;
        if (auto done = loader->take(); done && t.asked != 0 && done->serial == t.asked) {
            t.asked = 0;
            install(std::move(*done));
        }
    }
    if (t.asked == 0) {
        if (const SkinImage image = t.loads.next(skin_changed, side, now); image != SkinImage::none) {
            // Only the normal image can be asked for while a switch waits (SkinLoads).
            const cursor_protocol::SkinData& skin = t.switching_to ? *t.switching_to : loaded_skin;
            const std::string& path = image_path(skin, image);
            if (path.empty()) {
                install(LoadResult{0, image, side, std::nullopt, {}});
            } else {
                std::optional<SkinLoader>& loader = t.loaders[image == SkinImage::normal ? 0 : 1];
                if (!loader) loader.emplace(skin_load_job(), [waker = loop.waker()] { waker.wake(); });
                t.asked = ++t.serial;
                loader->request({t.asked, image, path, skin.encrypted, side, Clock::now()});
            }
        }
    }
    std::optional<d2d::layered::LayeredFrameSample> sample;
    bool sample_after_native = false;
    bool click_effect = false;
    if (redraw) {
        window_size_px = {0, 0};
        const std::uint32_t n = side;
        if (n != 0 && t.normal_bitmap) {
            click_effect = cells.click_effect->get();
            const SkinPixels& bitmap =
                image_bitmap(t, tick::choose_image(click_effect, drawn_mouse_state,
                                                   bool(t.left_bitmap), bool(t.right_bitmap)));
            const double opacity = cells.opacity->get();
            const std::string position = cells.position->get();
            diag::set_stage(diagnostics, diag::OverlayStage::Draw);
            const Instant started = Clock::now();
            auto drawn = t.surface.draw(hwnd, n, bitmap, static_cast<float>(opacity), position,
                                         skin_loaded_now || returned_from_native);
            const Clock::duration draw_time = Clock::now() - started;
            diag::record_draw(diagnostics, drawn ? std::nullopt : std::optional(drawn.error().code),
                              draw_time, opacity);
            if (skin_loaded_now && t.trace) t.trace->draw = draw_time;
            if (!drawn) {
                base::log::error(program().target,
                                 "Could not draw the cursor overlay: " + drawn.error().text());
            } else {
                window_size_px = {n, n};
                sample_after_native = std::exchange(returned_from_native, false);
                sample = std::move(*drawn);
            }
        }
    }

    // A move the mouse hook saw is read at once, quiet or not (the loop may have woken for
    // something else first), and may be placed at the hook's position (tick::PointerChoice).
    const HookedPointer::Seen hooked = cells.hooked_pointer->seen();
    const bool hook_moved = hooked.moves != t.hooked_moves;
    t.hooked_moves = hooked.moves;
    if (hook_moved) loop.note_activity();
    using Read = tick::PointerPoll::Read;
    if (const Read how = pointer_poll.due(loop.quiet(), redraw, hook_moved, now); how != Read::none) {
        diag::set_stage(diagnostics, diag::OverlayStage::ReadPosition);
        POINT p{};
        bool ok = false;
        std::optional<bool> showing;
        if (how == Read::with_visibility) {
            CURSORINFO info{};
            info.cbSize = sizeof info;
            ok = GetCursorInfo(&info) != FALSE;
            p = info.ptScreenPos;
            if (ok) showing = tick::cursor_flags_showing(ok, info.flags);
        } else {
            ok = GetCursorPos(&p) != FALSE;
        }
        if (ok) {
            const auto at = t.pointer_choice.choose(now, {p.x, p.y}, hook_moved ? std::optional(hooked.at) : std::nullopt);
            p = POINT{at.first, at.second};
            if (showing) cursor_showing.remember(now, at, mouse, *showing);
            diag::record_pointer_read(diagnostics, diag::Point{p.x, p.y});
        } else {
            diag::record_pointer_read(diagnostics, std::nullopt,
                                      diag::hresult_code(GetLastError()));
        }
        pointer_poll.read(now, ok, {p.x, p.y});
    }
    const bool read = pointer_poll.ok();
    const POINT pointer{pointer_poll.pointer().first, pointer_poll.pointer().second};

    const bool visible = cells.visible->get();
    const bool always_visible = cells.always_visible->get();
    const tick::ShowDecision decision = tick::decide_show(
        {read, window_size_px, bool(t.normal_bitmap), visible, always_visible}, [&] {
            return cursor_showing.get(now, {pointer.x, pointer.y}, mouse, windows_cursor_showing);
        });
    bool shows = false;
    if (decision.show) {
        const std::pair<std::int32_t, std::int32_t> at{pointer.x, pointer.y};
        if (overlay_shown && placed_at == at && !redraw) {
            reassert_topmost(*this);
            shows = true;
        } else {
            const auto [w, h] = window_size_px;
            const auto [dx, dy] = tick::hotspot_offset(loaded_skin, w, h);
            const std::string position = cells.position->get();
            const auto [x, y] =
                tick::window_position(pointer.x, pointer.y, w, h, dx, dy,
                                      tick::placement_for(position), virtual_screen(t, now));
            diag::set_stage(diagnostics, diag::OverlayStage::MoveWindow);
            const bool moved =
                SetWindowPos(hwnd, HWND_TOPMOST, x, y, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE) != FALSE;
            diag::record_window_move(
                diagnostics, diag::Point{x, y},
                moved ? std::nullopt : std::optional(diag::hresult_code(GetLastError())));
            if (moved) {
                placed_at = at;
                topmost.placed(Clock::now());
                shows = true;
            } else {
                shows = overlay_shown;  // it stays where it was
            }
        }
    }

    diag::set_stage(diagnostics, diag::OverlayStage::SystemCursor);
    const bool system_cursor_visible = cells.system_cursor_visible->get();
    if (shows) {
        const bool in_force = t.system_cursors.set_windows_cursor_visible(system_cursor_visible);
        if (in_force != overlay_shown) {
            if (in_force) {
                window->show();
            } else {
                window->hide();
            }
            overlay_shown = in_force;
        }
        if (!in_force) t.system_cursors.restore();
    } else {
        if (overlay_shown) {
            window->hide();
            overlay_shown = false;
        }
        // The Windows cursors are never left hidden while the overlay is not shown.
        t.system_cursors.restore();
    }

    // The switch is over once its first frame is at the pointer; one that is not shown (hidden,
    // or its image failed) is not traced.
    if (skin_loaded_now && t.trace) {
        if (shows && window_size_px.first != 0)
            base::log::info(program().target, switch_trace_text(*t.trace, Clock::now() - t.trace->received));
        t.trace.reset();
    }

    const diag::HwndProbe probe(hwnd);
    if (sample) {
        diag::log_frame_sample(diagnostics, probe, loaded_skin.normal,
                               mouse_state_name(drawn_mouse_state), click_effect,
                               sample_after_native, d2d::layered::debug_string(*sample));
    }
    diag::OverlayStatus status;
    status.size_px = window_size_px;
    status.windows_cursor_showing = decision.windows_cursor_showing;
    status.skin_selected = !loaded_skin.normal.empty();
    status.bitmap_ready = bool(t.normal_bitmap);
    status.manual_visible = visible;
    status.always_visible = always_visible;
    status.system_cursor_requested_visible = system_cursor_visible;
    status.overlay_visible = overlay_shown;
    diag::log_overlay_status(diagnostics, probe, status, now);
    end();
}

}  // namespace tamberlo_cursor
