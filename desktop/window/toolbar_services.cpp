/*
 * Connects the toolbar's controller to the shell. application_env gathers what the controller
 * needs from the app into an Env, and install_toolbar moves it into a Holder owned by the app,
 * then sets up two adapters over that one controller: Port for page commands and Service for the
 * rest of the program. Both pass calls on to the controller, apart from features that are not
 * available yet and two calls that go to the earlier toolbar service. The adapters keep plain
 * references, so the Holder must outlive them. The functions at the end reach the controller
 * through the app.
 */
#include "desktop/window/toolbar_services.h"

#include <stdexcept>
#include <thread>

#include "base/log.h"
#include "desktop/command/ports.h"
#include "desktop/window/toolbar_click_through.h"
#include "shell/thread.h"

namespace tamberlo_desktop_lib::window::toolbar {
namespace {

using shell::webview::WindowEvent;

// For methods that return no status: the caller cannot be told, so the log is the only trace.
void not_yet(const std::string& what) { base::log::warn(kTarget, what + " is not available yet"); }
// Returns the bare error and not a Status, so the same helper fits the methods that return a
// Status and those that return a Result of some type.
std::unexpected<std::string> fail_not_yet(const std::string& what) { return base::fail(what + " is not available yet"); }

constexpr char kHoverGuide[] = "the floating-ball hover guide";
constexpr char kTouchDrag[] = "toolbar dragging";
constexpr char kContextMenu[] = "the floating-ball context menu";

// Owns the controller for the whole run; App keeps it as a managed state.
struct Holder {
    explicit Holder(Env env) : controller(std::move(env)) {}
    Controller controller;
};

// Drops the app argument of each command, since the controller already has its surroundings in its
// Env.
class Port final : public command::ToolbarPort {
public:
    explicit Port(Controller& c) : c_(c) {}

    base::Status dismiss_floating_ball_hover_guide(const command::Caller&) override { return fail_not_yet(kHoverGuide); }
    base::Status refresh_floating_ball_hover_guide(const command::Caller&, std::int32_t) override {
        return fail_not_yet(kHoverGuide);
    }
    base::Status set_toolbar_ball_size(shell::App&, std::uint64_t size) override { return c_.set_toolbar_ball_size(size); }
    void set_toolbar_hit_regions(std::vector<command::ToolbarHitRegion> regions) override {
        c_.set_toolbar_hit_regions(std::move(regions));
    }
    void set_toolbar_tool_metrics(shell::App&, std::int32_t width, bool frame, bool opacity_panel) override {
        c_.set_toolbar_tool_metrics(width, frame, opacity_panel);
    }
    base::Status start_toolbar_touch_drag(shell::App&, std::uint32_t, std::uint64_t) override {
        return fail_not_yet(kTouchDrag);
    }
    // Fails instead of returning false, so the page can tell a missing feature from a position
    // that was refused.
    base::Result<bool> set_toolbar_drag_position(shell::App&, std::int32_t, std::int32_t, std::uint64_t, std::uint64_t,
                                                 double) override {
        return fail_not_yet(kTouchDrag);
    }
    void stop_toolbar_touch_drag(shell::App&, std::uint64_t) override { not_yet(kTouchDrag); }
    void notify_toolbar_touch_interaction(shell::App&) override { not_yet(kTouchDrag); }
    void set_toolbar_dragging(shell::App&, bool) override { not_yet(kTouchDrag); }
    void set_toolbar_expanded(shell::App&, bool expanded) override { c_.set_toolbar_expanded(expanded); }
    bool is_toolbar_expanded() override { return c_.is_toolbar_expanded(); }
    void set_toolbar_layout(shell::App&, const std::string& old_layout, const std::string& new_layout) override {
        c_.set_toolbar_layout(old_layout, new_layout);
    }
    void set_toolbar_direction(shell::App&, const std::string& direction) override {
        c_.set_toolbar_direction(direction);
    }
    void set_toolbar_visible(shell::App&, bool visible) override { c_.set_toolbar_visible(visible); }
    base::Status set_toolbar_protected(shell::App&, bool enabled) override { return c_.set_toolbar_protected(enabled); }
    base::Result<bool> show_floating_ball_hover_guide(const command::Caller&) override { return fail_not_yet(kHoverGuide); }
    // Only whether a bookmark is hovered reaches the controller; the optional text that comes with
    // it is ignored.
    void set_toolbar_bookmark_hover(shell::App&, bool hovered, const std::optional<std::string>&) override {
        c_.set_toolbar_bookmark_hover(hovered);
    }
    base::Status refresh_toolbar_logo(shell::App&) override { return c_.refresh_toolbar_logo(); }
    // None is the only answer this signature leaves, as it has no place for an error.
    std::optional<command::ContextMenuPayload> get_context_menu_payload() override {
        not_yet(kContextMenu);
        return std::nullopt;
    }
    void hide_context_menu(shell::App&) override { not_yet(kContextMenu); }
    base::Status open_context_menu(shell::App&, const command::Caller&, const command::ContextMenuPayload&) override {
        return fail_not_yet(kContextMenu);
    }
    base::Result<std::optional<std::string>> get_website_favicon_cached(shell::App&, const std::string&) override {
        return fail_not_yet("the website icon of a bookmark");
    }
    base::Result<std::optional<std::string>> get_local_file_icon(const std::string&) override {
        return fail_not_yet("the file icon of a bookmark");
    }

private:
    Controller& c_;
};

class Service final : public services::Toolbar {
public:
    // previous is called without a null test, so a toolbar service must already be in place when
    // this one is installed, or the two forwarded calls have nowhere to go.
    Service(Controller& c, std::shared_ptr<services::Toolbar> previous) : c_(c), previous_(std::move(previous)) {}

    void create_toolbar_window(shell::App& app) override {
        // Without any webview runtime no page window can exist; the program still runs from its
        // tray and hotkeys. With one, a toolbar that cannot be built ends the program through the
        // panic report.
        if (!shell::webview::has_host(app)) {
            base::log::error(kTarget, "the toolbar window cannot be built: no webview backend is installed");
            return;
        }
        // The interface returns nothing, so the controller's error text leaves as an exception.
        if (auto created = c_.create_toolbar_window(); !created) throw std::runtime_error(created.error());
    }
    void create_context_menu_window(shell::App& app) override { previous_->create_context_menu_window(app); }
    void set_toolbar_expanded(shell::App&, bool expanded) override { c_.set_toolbar_expanded(expanded); }
    void set_toolbar_visible(shell::App&, bool visible) override { c_.set_toolbar_visible(visible); }
    void toggle_toolbar_visible(shell::App&) override { c_.toggle_toolbar_visible(); }
    bool read_auto_expand(shell::App&) override { return c_.read_auto_expand(); }
    // Handled by the service that was there before, not by the controller.
    void switch_tool(shell::App& app, const std::string& name, const std::optional<std::string>& source) override {
        previous_->switch_tool(app, name, source);
    }

private:
    Controller& c_;
    std::shared_ptr<services::Toolbar> previous_;
};

}  // namespace

// Describes a bare, see-through window that floats above others and stays off the taskbar. Capture
// protection is part of the options, so the window is created with it and needs no later call.
shell::webview::WindowOptions toolbar_window_options(bool content_protected) {
    shell::webview::WindowOptions o;
    o.label = kLabel;
    o.route = kRoute;
    o.title = kTitle;
    o.decorations = false;
    o.shadow = false;
    o.transparent = true;
    o.always_on_top = true;
    o.skip_taskbar = true;
    o.resizable = false;
    o.closable = false;
    o.maximizable = false;
    o.content_protected = content_protected;
    return o;
}

WindowEventKind event_kind(const WindowEvent& event) {
    switch (event.kind) {
    case WindowEvent::Kind::Moved: return WindowEventKind::Moved;
    // The shell reports both focus changes as one kind with a flag; the logic wants them apart, so
    // focused = false becomes FocusLost.
    case WindowEvent::Kind::Focused: return event.focused ? WindowEventKind::FocusGained : WindowEventKind::FocusLost;
    case WindowEvent::Kind::ScaleFactorChanged: return WindowEventKind::ScaleFactorChanged;
    case WindowEvent::Kind::ThemeChanged: return WindowEventKind::ThemeChanged;
    case WindowEvent::Kind::Destroyed: return WindowEventKind::Destroyed;
    // Kinds the logic has no name for still reach its handler, as Other.
    default: return WindowEventKind::Other;
    }
}

// The functions stored here capture the app by reference, so the app must outlive the Env and
// whatever still holds copies of them, including posted and delayed work.
Env application_env(shell::App& app, std::shared_ptr<shell::StoreCollection> stores, Adapter adapt,
                    std::shared_ptr<Desktop> desktop) {
    Env env;
    env.state = std::make_shared<State>();
    env.capture = std::make_shared<SharedCaptureHide>();
    env.desktop = std::move(desktop);
    env.stores = std::move(stores);
    // Looks the window up by label on each call, so one that was closed and built again is found.
    // With the Win32 adapter each call returns a new object; compare native_id() and not pointers
    // to recognise the same window.
    env.find_window = [&app, adapt]() -> std::shared_ptr<ToolbarWindow> {
        auto window = shell::webview::find_window(app, kLabel);
        return window ? adapt(window) : nullptr;
    };
    env.build_window = [&app, adapt](bool protect,
                                     EventHandler handler) -> base::Result<std::shared_ptr<ToolbarWindow>> {
        // A failed creation returns here with the shell's text, before any handler or adapter
        // exists.
        auto window = shell::webview::create_window(app, toolbar_window_options(protect));
        if (!window) return base::fail(window.error());
        (*window)->add_event_handler([handler](const WindowEvent& e) { handler(event_kind(e)); });
        // By now the handler is attached, so the caller need not register for events itself.
        return adapt(*window);
    };
    // The hover guide beside the ball comes with its own window; until then there is none to update.
    env.sync_hover_guide = [] {};
    // Does nothing when there is no guide window, and drops the result when there is one, so the
    // guide cannot make the toolbar's own protection fail.
    env.protect_hover_guide = [&app](bool on) {
        if (auto guide = shell::webview::find_window(app, kHoverGuideLabel)) (void)guide->set_content_protected(on);
    };
    // The callbacks hold the shared State itself and not env, which is moved away later. They and
    // the controller's Env thus work on the same object.
    auto state = env.state;
    env.update_click_through = [state](ToolbarWindow& w) { update_click_through(*state, w); };
    env.handle_escape_key = [state](ToolbarWindow& w, std::uintptr_t fg, std::uintptr_t previous) {
        handle_escape_key(*state, w, fg, previous);
    };
    // Hands the function to the app's loop and returns; the result is dropped, so callers must not
    // count on an error when it is not accepted.
    env.post_main = [&app](std::function<void()> fn) { (void)app.loop().post(std::move(fn)); };
    env.after = [&app](std::chrono::milliseconds delay, std::function<void()> fn) {
        (void)app.start_once(delay, std::move(fn));
    };
    // Only a failure to start is reported. The body's own end is not, and no handle is kept to
    // join it.
    env.start_thread = [](std::string name, std::function<void()> body) -> base::Status {
        auto thread = shell::spawn_thread(std::move(name), 0, std::move(body));
        if (!thread) return base::fail(thread.error());
        return {};  // detached: it ends when the window has gone
    };
    env.sleep = [](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); };
    return env;
}

// The controller has to exist first, because both adapters take a reference to it. Later calls
// through services or the ports then reach the same instance that is returned here.
Controller& install_toolbar(shell::App& app, services::Services& services, Env env) {
    Controller& controller = app.manage<Holder>(std::move(env)).controller;
    // The current service is passed in before the pointer is replaced, so the new one wraps it and
    // keeps it alive.
    services.toolbar = std::make_shared<Service>(controller, services.toolbar);
    command::ports(app).set(std::shared_ptr<command::ToolbarPort>(std::make_shared<Port>(controller)));
    return controller;
}

// Gives null until install_toolbar has run. The two functions below rely on that and quietly do
// nothing when called too early.
Controller* find_controller(shell::App& app) {
    auto* holder = app.try_state<Holder>();
    return holder ? &holder->controller : nullptr;
}

void apply_toolbar_visibility(shell::App& app, bool visible) {
    if (auto* c = find_controller(app)) c->apply_toolbar_visibility(visible);
}

void resume_show_after_capture(shell::App& app) {
    if (auto* c = find_controller(app)) c->resume_show_after_capture();
}

}  // namespace tamberlo_desktop_lib::window::toolbar
