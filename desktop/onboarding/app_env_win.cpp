// The tutorial's view of the running program: windows and events through the shell, the canvas,
// hotkeys, spotlight, zoom and countdown through their modules, the cursor through its queue.

#include "desktop/onboarding/app_env_win.h"

#include <atomic>
#include <chrono>
#include <thread>

#include "base/log.h"
#include "desktop/command/canvas_input.h"
#include "desktop/hotkey/registration.h"
#include "desktop/onboarding/onboarding.h"
#include "desktop/onboarding/tutorial.h"
#include "desktop/powerpoint/show_state.h"
#include "desktop/app/services/services.h"
#include "desktop/window/canvas/canvas.h"
#include "desktop/window/countdown/countdown.h"
#include "desktop/window/cursor/cursor.h"
#include "desktop/window/cursor/cursor_store.h"
#include "desktop/window/magnifier/magnifier.h"
#include "desktop/window/magnifier/magnifier_win.h"
#include "desktop/window/quick_draw/quick_draw.h"
#include "desktop/window/screenzoom/screenzoom.h"
#include "desktop/window/spotlight/spotlight.h"
#include "desktop/window/spotlight/spotlight_win.h"
#include "desktop/window/whiteboard/whiteboard.h"
#include "shell/app.h"
#include "shell/store.h"
#include "shell/webview/window.h"

namespace tamberlo_desktop_lib::onboarding {
namespace {

void missing(const char* what) { base::log::warn(kTarget, std::string("not available yet: ") + what); }

bool slot_holds_window(window::spotlight::State& s) {
    std::lock_guard lock(s.window_mutex);
    return s.window.has_value();
}

// The window in the slot, 0 when there is none.
window::spotlight::Handle window_in_slot(window::spotlight::State& s) {
    std::lock_guard lock(s.window_mutex);
    return s.window.value_or(0);
}

class AppEnv final : public Env {
public:
    AppEnv(shell::App& app, services::Services& services, std::shared_ptr<shell::StoreCollection> stores)
        : app_(app), services_(services), stores_(std::move(stores)) {}

    void emit_all(const char* event) override { app_.emit(event, "null"); }
    void emit_to(const char* label, const char* event) override { app_.emit_to(label, event, "null"); }
    bool window_exists(const char* label) override { return app_.window(label) != nullptr; }
    void focus_window(const char* label) override {
        if (auto w = app_.window(label)) (void)w->set_focus();
    }

    bool canvas_visible() override { return window::canvas::is_canvas_visible(app_); }
    bool canvas_ignores_cursor() override { return command::CANVAS_IGNORE_CURSOR.load(); }
    void prepare_canvas_input(bool ignore) override { command::prepare_canvas_input(app_, ignore); }
    void set_canvas_visibility(bool visible) override {
        window::canvas::set_canvas_visibility(app_, visible, std::nullopt, false);
    }
    void raise_canvas(bool on_top) override { window::canvas::raise_canvas(app_, on_top); }
    void set_canvas_hotkeys(bool enabled) override {
        if (auto* rt = hotkey::runtime(app_)) rt->state.canvas_hotkeys_active.exchange(enabled);
        hotkey::set_canvas_hotkeys_enabled(app_, enabled);
    }

    bool magnifier_open() override {
        auto* m = app_.try_state<window::magnifier::State>();
        if (!m) return false;
        std::lock_guard lock(m->window_mutex);
        return m->window.has_value();
    }
    // An explicit open: the magnifier's toggle would close one that is open.
    void open_magnifier() override {
        if (!app_.try_state<window::magnifier::State>()) return missing("the magnifier");
        if (!magnifier_open()) window::magnifier::open_magnifier(app_);
    }
    // Asked only while one is open; the toggle closes it.
    void close_magnifier() override {
        if (!magnifier_open()) return;
        magnifier_closing_.store(true);
        window::magnifier::open_magnifier(app_);
    }

    bool spotlight_open() override {
        auto* s = app_.try_state<window::spotlight::State>();
        return s && slot_holds_window(*s);
    }
    void open_spotlight_returning_focus() override {
        auto* s = app_.try_state<window::spotlight::State>();
        if (!s) return missing("the spotlight");
        s->return_focus_to_settings.store(true);
        // An explicit open, never the toggle: a spotlight still closing from the last try-out is
        // waited for and then a new one opens.
        (void)wait_while_closing("spotlight");
        if (slot_holds_window(*s)) return;  // open already, or still closing: the start said so
        window::spotlight::open_spotlight(app_);
    }
    bool wait_while_closing(std::string_view tool) override {
        const auto closing = [&] {
            if (tool == "magnifier") return magnifier_closing_.load() && magnifier_open();
            if (tool == "whiteboard") return whiteboard_closing_.load() && window_exists("whiteboard");
            return tool == "spotlight" && spotlight_closing();
        };
        // The window goes on the main thread, which this call never holds. Its closing animation
        // takes a fraction of a second on an idle machine and far longer on a loaded one; the wait
        // ends as soon as it is gone, so only a window that never goes meets the ceiling.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (closing() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (tool == "magnifier" && !magnifier_open()) magnifier_closing_.store(false);
        if (tool == "whiteboard" && !window_exists("whiteboard")) whiteboard_closing_.store(false);
        if (!closing()) return true;
        base::log::warn(kTarget, "the " + std::string(tool) +
                                     " of the last try-out did not close within ten seconds");
        return false;
    }
    void request_spotlight_close() override {
        auto* s = app_.try_state<window::spotlight::State>();
        if (!s) return;
        // The window's own tick takes the request back when its closing animation starts, so the
        // window asked to close is remembered here until it has left the slot.
        const auto closing = window_in_slot(*s);
        if (auto asked = window::spotlight::close_spotlight_if_open(*s); asked && *asked) spotlight_closing_.store(closing);
    }

    bool whiteboard_available() override { return true; }
    void open_whiteboard() override { window::whiteboard::open_whiteboard(app_); }
    // Asked only by the end of a try-out: the board goes on the main thread, after its page.
    void close_whiteboard() override {
        whiteboard_closing_.store(true);
        window::whiteboard::close_whiteboard(app_);
    }
    void start_screen_zoom() override {
        if (app_.try_state<window::screenzoom::State>()) window::screenzoom::start_from_tutorial(window::screenzoom::state_of(app_));
    }
    void close_screen_zoom_keeping_ink() override {
        if (app_.try_state<window::screenzoom::State>())
            window::screenzoom::close_screen_zoom(window::screenzoom::state_of(app_), false);
    }
    void toggle_countdown() override { window::countdown::toggle_countdown(app_); }
    base::Status open_quick_draw() override { return window::open_quick_draw(app_); }
    void collapse_toolbar() override { services_.toolbar->set_toolbar_expanded(app_, false); }
    bool presentation_mode() override { return powerpoint::slide_show_running(app_); }

    base::Status show_skin(const std::optional<command::SkinData>& skin) override {
        return window::cursor::send_cursor_action(cursor(), cursor_protocol::Action::ChangeSkin{skin});
    }
    base::Status set_system_cursor_visible(bool visible) override {
        return window::cursor::send_cursor_action(cursor(), cursor_protocol::Action::SetSystemCursorVisible{visible});
    }
    base::Status set_always_visible_for_tutorial(bool visible) override {
        return window::cursor::set_temporary_always_visible(cursor(), "onboarding", visible);
    }
    std::optional<UserCursor> user_cursor() override {
        if (!stores_) return std::nullopt;
        auto store = stores_->open("cursor.json");
        if (!store) return std::nullopt;
        return user_cursor_from((*store)->get("skin"), (*store)->get("system_cursor_visible"));
    }
    base::Result<std::string> skins_folder() override {
        return (app_.paths().resources / "resources" / "skins").string();
    }

private:
    window::cursor::CursorState& cursor() { return app_.state<window::cursor::CursorState>(); }

    shell::App& app_;
    services::Services& services_;
    std::shared_ptr<shell::StoreCollection> stores_;
    // A spotlight window the try-out asked to close and still in the slot: closing, not open.
    bool spotlight_closing() {
        auto* s = app_.try_state<window::spotlight::State>();
        const auto asked = spotlight_closing_.load();
        return s && asked != 0 && window_in_slot(*s) == asked;
    }

    std::atomic<bool> magnifier_closing_{false};   // a try-out asked it to close
    std::atomic<bool> whiteboard_closing_{false};  // a try-out asked it to close
    std::atomic<window::spotlight::Handle> spotlight_closing_{0};  // the window a try-out asked to close
};

}  // namespace

std::shared_ptr<Env> app_env(shell::App& app, services::Services& services,
                             std::shared_ptr<shell::StoreCollection> stores) {
    return std::make_shared<AppEnv>(app, services, std::move(stores));
}

void use_onboarding(shell::App& app, services::Services& services, std::shared_ptr<shell::StoreCollection> stores) {
    install(app, app_env(app, services, std::move(stores)));
    shell::App* program = &app;
    window::spotlight::set_trial_hooks(
        {[](shell::App& a, bool collapse) { set_trial(a, collapse); },
         [program](std::string_view tool) { return trial_of(*program, tool); },
         [](shell::App& a, std::uint64_t trial, bool collapse) {
             return end_trial(a, trial, collapse);
         }});
}

}  // namespace tamberlo_desktop_lib::onboarding
