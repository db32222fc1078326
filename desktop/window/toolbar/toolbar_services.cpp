/*
 * Connects one toolbar controller and one context menu to the running application and presents
 * them through the interfaces that other code calls. The env and reach functions pack shell
 * operations into closures; install_toolbar moves those into a Holder kept by app, then registers
 * three thin adapters that forward to the held objects. Window closures look their window up by
 * label when they run, so a window that has gone appears as null, empty or an error. Closures that
 * use app hold it by reference, so app must outlive them. Until install_toolbar has run,
 * find_controller answers null and the visibility functions do nothing.
 */
#include "desktop/window/toolbar/toolbar_services.h"

#include <stdexcept>
#include <thread>

#include "base/log.h"
#include "desktop/command/ports.h"
#include "desktop/command/trial_records.h"
#include "desktop/window/toolbar/icons/favicon.h"
#include "desktop/window/toolbar/icons/file_icon.h"
#include "desktop/window/canvas/canvas_seams.h"
#include "desktop/window/toolbar/context_menu.h"
#include "desktop/window/toolbar/toolbar_bookmarks.h"
#include "shell/plugin/opener.h"
#include "shell/thread.h"

namespace tamberlo_desktop_lib::window::toolbar {
namespace {

using shell::webview::WindowEvent;

// Builds the error that get_local_file_icon gives for a local path in a build without the Windows
// lookup.
std::unexpected<std::string> fail_not_yet(const std::string& what) { return base::fail(what + " is not available yet"); }

namespace menu = context_menu;

// Owns the controller and the context menu for the whole run; App keeps it as a managed state.
struct Holder {
    // The adapters keep references to these two members, so a Holder has to stay at one address
    // after install_toolbar has handed them out.
    Holder(Env env, menu::Env menu_env) : controller(std::move(env)), context_menu(std::move(menu_env)) {}
    Controller controller;
    menu::ContextMenu context_menu;
};

// Carries page commands to the controller and the menu. The app argument is mostly unused because
// both objects already reach the application through their Env. Where the asking window matters,
// only caller.label is passed on: the hover guide, for instance, answers false to the label
// "settings".
class Port final : public command::ToolbarPort {
public:
    Port(shell::App& app, Controller& c, menu::ContextMenu& m) : app_(app), c_(c), menu_(m) {}

    base::Status dismiss_floating_ball_hover_guide(const command::Caller& caller) override {
        return c_.dismiss_floating_ball_hover_guide(caller.label);
    }
    base::Status refresh_floating_ball_hover_guide(const command::Caller& caller, std::int32_t width) override {
        return c_.refresh_floating_ball_hover_guide(caller.label, width);
    }
    base::Status refresh_context_menu(const command::Caller& caller, std::int32_t width) override {
        return menu_.refresh_width(caller.label, width);
    }
    base::Status set_toolbar_ball_size(shell::App&, std::uint64_t size) override { return c_.set_toolbar_ball_size(size); }
    void set_toolbar_hit_regions(std::vector<command::ToolbarHitRegion> regions) override {
        c_.set_toolbar_hit_regions(std::move(regions));
    }
    void set_toolbar_tool_metrics(shell::App&, std::int32_t width, bool frame, bool opacity_panel) override {
        c_.set_toolbar_tool_metrics(width, frame, opacity_panel);
    }
    base::Status start_toolbar_touch_drag(shell::App&, std::uint32_t pointer_id, std::uint64_t drag_id) override {
        return c_.start_toolbar_touch_drag(pointer_id, drag_id);
    }
    // drag_id ties a move to the drag that was started with it. After start with id 7, a move for
    // 7 is applied and answers true; once 7 has been stopped, a further move for 7 answers false
    // and is no error.
    base::Result<bool> set_toolbar_drag_position(shell::App&, std::int32_t x, std::int32_t y, std::uint64_t drag_id,
                                                 std::uint64_t sequence, double sent_at_ms) override {
        return c_.set_toolbar_drag_position(x, y, drag_id, sequence, sent_at_ms);
    }
    void stop_toolbar_touch_drag(shell::App&, std::uint64_t drag_id) override { c_.stop_toolbar_touch_drag(drag_id); }
    void notify_toolbar_touch_interaction(shell::App&) override { c_.notify_toolbar_touch_interaction(); }
    void set_toolbar_dragging(shell::App&, bool dragging) override { c_.set_toolbar_dragging(dragging); }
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
    base::Result<bool> show_floating_ball_hover_guide(const command::Caller& caller) override {
        return c_.show_floating_ball_hover_guide(caller.label);
    }
    // Only the hovered flag reaches the controller; the optional string is dropped here.
    void set_toolbar_bookmark_hover(shell::App&, bool hovered, const std::optional<std::string>&) override {
        c_.set_toolbar_bookmark_hover(hovered);
    }
    base::Status refresh_toolbar_logo(shell::App&) override { return c_.refresh_toolbar_logo(); }
    std::optional<command::ContextMenuPayload> get_context_menu_payload() override { return menu_.payload(); }
    void hide_context_menu(shell::App&) override { menu_.hide(); }
    base::Status open_context_menu(shell::App&, const command::Caller& caller,
                                   const command::ContextMenuPayload& payload) override {
        return menu_.open(caller.label, payload);
    }
    base::Result<std::optional<std::string>> get_website_favicon_cached(shell::App& app, const std::string& url) override {
        return favicon::lookup_for_app(app, url);
    }
    // Success with an empty optional means the path has no icon, while an error means the lookup
    // could not be done. The path check stands before the platform split, so a path that is not
    // local gets the empty answer in each build.
    base::Result<std::optional<std::string>> get_local_file_icon(const std::string& path) override {
        // Page text never makes Windows contact another host or open a device: such paths have no icon.
        if (!file_icon::is_local_path(path)) return std::optional<std::string>{};
#ifdef _WIN32
        return file_icon::get_local_file_icon(path);
#else
        return fail_not_yet("the file icon of a bookmark");
#endif
    }
    base::Status check_toolbar_bookmark(shell::App& app, const std::string& target) override {
        return check_stored_bookmark(app, target);
    }
    base::Status open_toolbar_bookmark(const std::string& target) override {
        return shell::plugin::open_stored_bookmark(app_, target);
    }

private:
    // Needed by open_toolbar_bookmark, whose signature brings no app of its own.
    shell::App& app_;
    Controller& c_;
    menu::ContextMenu& menu_;
};

// The canvas, the screen zoom and the slide show switch tools through the canvas's seam.
class CanvasToolbar final : public canvas::ToolbarReach {
public:
    explicit CanvasToolbar(Controller& c) : c_(c) {}
    // Makes the same controller call as Service::switch_tool, so a switch asked by the canvas and
    // one asked through the services take one path.
    void switch_tool(shell::App&, const std::string& name, const std::optional<std::string>& source) override {
        c_.switch_tool(name, source);
    }

private:
    Controller& c_;
};

// The side used by start-up and the menus. Its creation methods return void, so a failure that the
// controller or the menu reports as a value leaves here as a std::runtime_error carrying the same
// text. A missing webview host is the exception: it is logged and the method returns normally.
class Service final : public services::Toolbar {
public:
    Service(Controller& c, menu::ContextMenu& m) : c_(c), menu_(m) {}

    void create_toolbar_window(shell::App& app) override {
        // Without any webview runtime no page window can exist; the program still runs from its
        // tray and hotkeys. With one, a toolbar that cannot be built ends the program through the
        // panic report.
        if (!shell::webview::has_host(app)) {
            base::log::error(kTarget, "the toolbar window cannot be built: no webview backend is installed");
            return;
        }
        if (auto created = c_.create_toolbar_window(); !created) throw std::runtime_error(created.error());
    }
    void create_context_menu_window(shell::App& app) override {
        if (!shell::webview::has_host(app)) {
            base::log::error(menu::kTarget, "the context menu window cannot be built: no webview backend is installed");
            return;
        }
        // At start-up a menu that cannot be built ends the program like the toolbar's.
        if (auto created = menu_.create_window(); !created) throw std::runtime_error(created.error());
    }
    void set_toolbar_expanded(shell::App&, bool expanded) override { c_.set_toolbar_expanded(expanded); }
    void set_toolbar_visible(shell::App&, bool visible) override { c_.set_toolbar_visible(visible); }
    void toggle_toolbar_visible(shell::App&) override { c_.toggle_toolbar_visible(); }
    bool read_auto_expand(shell::App&) override { return c_.read_auto_expand(); }
    void switch_tool(shell::App&, const std::string& name, const std::optional<std::string>& source) override {
        c_.switch_tool(name, source);
    }

private:
    Controller& c_;
    menu::ContextMenu& menu_;
};

}  // namespace

// Only content_protected varies between calls. Size and position are left unset, and focus and
// visible keep their defaults, which the tests expect to be true; a changed default in
// WindowOptions would therefore change this window too.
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

// Reduces a shell event to the kind the controller works with and drops the rest of its data.
// Focused is the one kind that splits in two, by its focused flag.
WindowEventKind event_kind(const WindowEvent& event) {
    switch (event.kind) {
    case WindowEvent::Kind::Moved: return WindowEventKind::Moved;
    case WindowEvent::Kind::Focused: return event.focused ? WindowEventKind::FocusGained : WindowEventKind::FocusLost;
    case WindowEvent::Kind::ScaleFactorChanged: return WindowEventKind::ScaleFactorChanged;
    case WindowEvent::Kind::ThemeChanged: return WindowEventKind::ThemeChanged;
    case WindowEvent::Kind::Destroyed: return WindowEventKind::Destroyed;
    // Resized lands here, as does any shell kind without a case above, so a newly added kind is
    // reported as Other until it is mapped.
    default: return WindowEventKind::Other;
    }
}

namespace {

// The ball's floating helpers: hidden until placed, never focused when built, frameless,
// transparent, top-most and outside the taskbar.
shell::webview::WindowOptions floating_helper_options(const char* label, const char* route, const char* title,
                                                      double width, double height) {
    shell::webview::WindowOptions o;
    o.label = label;
    o.route = route;
    o.title = title;
    // The size is in logical units, unlike the physical positions used to place the menu.
    o.inner_size = shell::webview::LogicalSize{width, height};
    o.visible = false;
    o.focus = false;
    o.decorations = false;
    o.shadow = false;
    o.transparent = true;
    o.always_on_top = true;
    o.skip_taskbar = true;
    o.resizable = false;
    o.closable = false;
    return o;
}

}  // namespace

// The caller chooses the width while the height is fixed: a width of 300 gives a logical size of
// 300 by 74. Protection is set at creation because the guide may be built while the toolbar is
// already protected.
shell::webview::WindowOptions hover_guide_window_options(bool content_protected, std::int32_t width) {
    auto o = floating_helper_options(kHoverGuideLabel, kHoverGuideRoute, kHoverGuideTitle, width, kHoverGuideHeight);
    o.content_protected = content_protected;
    return o;
}

// Content protection stays at its default here, unlike the guide's, and the tests expect that
// default to be off.
shell::webview::WindowOptions context_menu_window_options() {
    auto o = floating_helper_options(context_menu::kLabel, context_menu::kRoute, context_menu::kTitle,
                                     context_menu::kWidth, context_menu::kHeight);
    o.minimizable = false;
    o.maximizable = false;
    return o;
}

namespace {

// The ball's helpers are kept on the monitor they are placed on, inside its work area.
base::Result<std::optional<MonitorArea>> monitor_area_at(Point p) {
    // There are three outcomes to keep apart: an error when the query itself fails, an empty
    // optional when there is no screen or no monitor for the point, and otherwise the monitor's
    // area.
    auto screen = shell::webview::platform_screen();
    if (!screen) return std::optional<MonitorArea>{};
    auto found = screen->monitor_from_point({p.x, p.y});
    if (!found) return base::fail(found.error());
    if (!*found) return std::optional<MonitorArea>{};
    // The first star opens the Result and the second the optional, so both checks above must come
    // before this line.
    const auto& m = **found;
    // The full monitor rectangle comes first, then the scale, then the work area. Both rectangles
    // have the same type, so swapping them would still compile.
    return std::optional<MonitorArea>{
        MonitorArea{Rect{m.position.x, m.position.y, m.size.width, m.size.height}, m.scale_factor,
                    Rect{m.work_position.x, m.work_position.y, m.work_size.width, m.work_size.height}}};
}

}  // namespace

// Without an adapter the reach is returned with its fields at their defaults, which is how a
// platform without a guide window is expressed. Otherwise adapt is copied into the closures, since
// they run long after this function has returned.
GuideReach guide_reach(shell::App& app, GuideAdapter adapt) {
    GuideReach reach;
    if (!adapt) return reach;  // no guide window on this platform
    // The lookup and the wrapping are repeated on each call, so state stored in a wrapper need not
    // be there the next time.
    reach.find = [&app, adapt]() -> std::shared_ptr<GuideWindow> {
        auto window = shell::webview::find_window(app, kHoverGuideLabel);
        return window ? adapt(window) : nullptr;
    };
    // Protection and width are applied as creation options; a creation error is passed on with its
    // text unchanged.
    reach.build = [&app, adapt](bool protect, std::int32_t width) -> base::Result<std::shared_ptr<GuideWindow>> {
        auto window = shell::webview::create_window(app, hover_guide_window_options(protect, width));
        if (!window) return base::fail(window.error());
        return adapt(*window);
    };
    reach.monitor_from_point = monitor_area_at;
    // Answers success in every case; the Status is there to fit the seam's signature.
    reach.emit = [&app](const std::string& event, const std::string& payload) -> base::Status {
        app.emit(event, payload);
        return {};
    };
    return reach;
}

// Each question is answered from the application's state when it is asked, not when this function
// runs. Ports and seams may therefore be bound later, but slide_show and zoom must be set by the
// time they are asked, because both are dereferenced directly.
EscapeReach escape_reach(shell::App& app) {
    EscapeReach reach;
    reach.tutorial_running = [&app] {
        // With no onboarding port bound, the answer is simply that no tutorial runs.
        auto onboarding = command::ports(app).onboarding();
        return onboarding && onboarding->guide_state().has_value();
    };
    // The screen zoom and the slide-show bridge reach the toolbar through the canvas's seams, so
    // their lanes bind them once for both.
    reach.annotating = [&app] { return canvas::canvas_seams(app).slide_show->annotation_active(app); };
    reach.zoom_active = [&app] { return canvas::canvas_seams(app).zoom->is_active(app); };
    reach.canvas = [&app]() -> std::optional<CanvasView> {
        auto window = shell::webview::find_window(app, "canvas");
        if (!window) return std::nullopt;
        // A canvas without a native handle is still returned, with handle 0, so nullopt is kept
        // for a canvas window that does not exist.
        return CanvasView{window->native_handle().value_or(0), window->is_visible()};
    };
    reach.ask_canvas_to_close = [&app] { app.emit_to("canvas", "toolbar-empty-escape-requested", "null"); };
    return reach;
}

namespace {

// Fits a shell window to the menu's window interface and shares its ownership, so the window
// object lives at least as long as this wrapper. Positions are physical while sizes are logical,
// so code that places the menu by its size has to bring in the scale factor.
class ShellMenuWindow final : public context_menu::MenuWindow {
public:
    explicit ShellMenuWindow(std::shared_ptr<shell::webview::WebviewWindow> w) : w_(std::move(w)) {}
    base::Status set_physical_position(Point p) override { return w_->set_physical_position({p.x, p.y}); }
    base::Result<Point> physical_position() override {
        auto state = w_->state();
        if (!state) return base::fail(state.error());
        return Point{state->outer_position.x, state->outer_position.y};
    }
    base::Status set_logical_size(double width, double height) override { return w_->set_size({width, height}); }
    base::Status show() override { return w_->show(); }
    base::Status focus() override { return w_->set_focus(); }
    base::Status hide() override { return w_->hide(); }
    bool is_visible() override { return w_->is_visible(); }

private:
    std::shared_ptr<shell::webview::WebviewWindow> w_;
};

}  // namespace

context_menu::Env context_menu_env(shell::App& app) {
    context_menu::Env env;
    // Each successful lookup makes a new wrapper around the same shell window.
    env.find = [&app]() -> std::shared_ptr<context_menu::MenuWindow> {
        auto window = shell::webview::find_window(app, context_menu::kLabel);
        return window ? std::make_shared<ShellMenuWindow>(window) : nullptr;
    };
    // Reports only success or failure; the new window itself is obtained through find afterwards.
    env.create = [&app]() -> base::Status {
        auto window = shell::webview::create_window(app, context_menu_window_options());
        if (!window) return base::fail(window.error());
        (*window)->add_event_handler([&app](const WindowEvent& e) {
            // Only the loss of focus is passed on. The menu is then fetched through app because
            // this Env is built before the Holder that will contain the menu; with no Holder the
            // event is dropped.
            if (e.kind != WindowEvent::Kind::Focused || e.focused) return;
            // A click anywhere outside the menu dismisses it.
            if (auto* holder = app.try_state<Holder>()) holder->context_menu.on_focus_lost();
        });
        return {};
    };
    // An unknown label is an error and not a position of 0,0, so the menu cannot be placed
    // relative to a window that is gone.
    env.caller_position = [&app](const std::string& label) -> base::Result<Point> {
        auto window = shell::webview::find_window(app, label);
        if (!window) return base::fail("no window labelled " + label);
        auto state = window->state();
        if (!state) return base::fail(state.error());
        return Point{state->outer_position.x, state->outer_position.y};
    };
    env.caller_scale = [&app](const std::string& label) -> base::Result<double> {
        auto window = shell::webview::find_window(app, label);
        if (!window) return base::fail("no window labelled " + label);
        return window->scale_factor();
    };
    env.monitor_from_point = monitor_area_at;
    env.emit = [&app](const std::string& event, const std::string& payload) -> base::Status {
        app.emit(event, payload);
        return {};
    };
    env.emit_to = [&app](const std::string& label, const std::string& event, const std::string& payload) {
        app.emit_to(label, event, payload);
    };
    return env;
}

Env application_env(shell::App& app, std::shared_ptr<shell::StoreCollection> stores, Adapter adapt,
                    std::shared_ptr<Desktop> desktop, GuideAdapter adapt_guide) {
    Env env;
    // The State is new for each Env, whereas SharedCaptureHide stores nothing itself and asks the
    // program-wide capture functions.
    env.state = std::make_shared<State>();
    env.capture = std::make_shared<SharedCaptureHide>();
    env.desktop = std::move(desktop);
    env.stores = std::move(stores);
    env.find_window = [&app, adapt]() -> std::shared_ptr<ToolbarWindow> {
        auto window = shell::webview::find_window(app, kLabel);
        return window ? adapt(window) : nullptr;
    };
    // The toolbar's handler is copied into the window's own handler and receives only what
    // event_kind returns.
    env.build_window = [&app, adapt](bool protect,
                                     EventHandler handler) -> base::Result<std::shared_ptr<ToolbarWindow>> {
        auto window = shell::webview::create_window(app, toolbar_window_options(protect));
        if (!window) return base::fail(window.error());
        (*window)->add_event_handler([handler](const WindowEvent& e) { handler(event_kind(e)); });
        return adapt(*window);
    };
    env.guide = guide_reach(app, std::move(adapt_guide));
    // With no guide window there is nothing to do: one built later receives its protection through
    // the protect argument of the guide's build.
    env.protect_hover_guide = [&app](bool on) {
        if (auto guide = shell::webview::find_window(app, kHoverGuideLabel)) (void)guide->set_content_protected(on);
    };
    env.escape = escape_reach(app);
    // The result of the post is dropped, so a caller must not assume that fn has run, or will run,
    // when this returns.
    env.post_main = [&app](std::function<void()> fn) { (void)app.loop().post(std::move(fn)); };
    env.after = [&app](std::chrono::milliseconds delay, std::function<void()> fn) {
        (void)app.start_once(delay, std::move(fn));
    };
    // Nothing here waits for the body to finish, so whatever it uses must be owned by it or
    // outlive it.
    env.start_thread = [](std::string name, std::function<void()> body) -> base::Status {
        auto thread = shell::spawn_thread(std::move(name), 0, std::move(body));
        if (!thread) return base::fail(thread.error());
        return {};  // detached: it ends when the window has gone
    };
    // Blocks the calling thread for the whole duration, so it suits a body run by start_thread and
    // not one posted to the main loop.
    env.sleep = [](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); };
    return env;
}

Controller& install_toolbar(shell::App& app, services::Services& services, Env env, context_menu::Env menu_env) {
    // This has to come first, since the three adapters below take references into the Holder.
    Holder& holder = app.manage<Holder>(std::move(env), std::move(menu_env));
    services.toolbar = std::make_shared<Service>(holder.controller, holder.context_menu);
    // The cast to the base pointer makes this register as the ToolbarPort; set also accepts other
    // pointer types, such as the store collection.
    command::ports(app).set(
        std::shared_ptr<command::ToolbarPort>(std::make_shared<Port>(app, holder.controller, holder.context_menu)));
    // Only the toolbar entry is filled in here.
    canvas::Seams seams;
    seams.toolbar = std::make_shared<CanvasToolbar>(holder.controller);
    canvas::set_canvas_seams(app, seams);
    return holder.controller;
}

// The pointer leads into the Holder that app owns: callers must not delete it, and must allow for
// null before install_toolbar.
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
