/*
 * Checks the window options, the event mapping and the wiring made by install_toolbar, without
 * real windows. The ToolbarInstall fixture installs a toolbar whose window lookup returns a fake
 * and whose window builders fail. Its tests then call the command port and the services as pages
 * and start-up would, and read the effect from the fake's rectangle and call list. Steps within a
 * test build on the state left by earlier ones, so their order matters.
 */
#include "desktop/window/toolbar/toolbar_services.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "base/log.h"
#include "desktop/command/ports.h"
#include "desktop/window/toolbar/toolbar_test_fakes.h"
#include "shell/main_loop.h"
#include "shell/store.h"

namespace {

using namespace tamberlo_desktop_lib;
using namespace tamberlo_desktop_lib::window::toolbar;

// Both protection values are tried to show that it changes content_protected and leaves the other
// options alone.
TEST(ToolbarWindowOptions, MakeAFramelessTopMostToolWindowThatCannotBeClosedByTheUser) {
    for (bool protect : {false, true}) {
        const auto o = toolbar_window_options(protect);
        EXPECT_EQ(o.label, "toolbar");
        EXPECT_EQ(o.route, "/toolbar");
        EXPECT_EQ(o.title, "Tamberlo鼠标助手");
        EXPECT_FALSE(o.decorations || o.shadow || o.resizable || o.closable);
        EXPECT_TRUE(o.transparent && o.always_on_top && o.skip_taskbar && o.focus && o.visible);
        // Neither a size nor a position may be requested in the options.
        EXPECT_FALSE(o.inner_size || o.position);
        EXPECT_EQ(o.content_protected, protect);
    }
}

// The guide is asked for at 300, which differs from the State's default width of 272, so the size
// check fails if the argument is ignored.
TEST(ToolbarWindowOptions, TheGuideAndTheMenuAreHiddenUnfocusedTopMostHelpersOfTheirOwnSize) {
    const auto guide = hover_guide_window_options(true, 300);
    const auto menu = context_menu_window_options();
    EXPECT_EQ(guide.route, "/toolbar?view=hover-guide");
    EXPECT_EQ(guide.title, "Floating Ball Guide");
    EXPECT_EQ(guide.inner_size, (shell::webview::LogicalSize{300, 74}));
    EXPECT_TRUE(guide.content_protected);
    EXPECT_EQ(menu.label, "floating_ball_context_menu");
    EXPECT_EQ(menu.route, "/toolbar?view=context-menu");
    EXPECT_EQ(menu.title, "Floating Ball Menu");
    EXPECT_EQ(menu.inner_size, (shell::webview::LogicalSize{180, 114}));
    EXPECT_FALSE(menu.content_protected || menu.minimizable || menu.maximizable);
    // What the two helpers share is checked in one loop; the label is printed to tell which of
    // them failed.
    for (const auto& o : {guide, menu}) {
        EXPECT_FALSE(o.visible || o.focus || o.decorations || o.shadow || o.resizable || o.closable) << o.label;
        EXPECT_TRUE(o.transparent && o.always_on_top && o.skip_taskbar) << o.label;
    }
}

TEST(ToolbarWindowEvents, ShellEventsMapToTheKindsTheToolbarHandles) {
    using K = shell::webview::WindowEvent::Kind;
    // Pairs a shell event with the kind expected for it. The last field of the two Focused rows is
    // the focused flag, which alone decides between FocusLost and FocusGained. Resized stands for
    // the kinds that have no mapping of their own.
    struct Case {
        shell::webview::WindowEvent event;
        WindowEventKind want;
    } cases[] = {
        {{K::Moved}, WindowEventKind::Moved},
        {{K::Focused, 1.0, 0, 0, false}, WindowEventKind::FocusLost},
        {{K::Focused, 1.0, 0, 0, true}, WindowEventKind::FocusGained},
        {{K::ScaleFactorChanged, 1.5}, WindowEventKind::ScaleFactorChanged},
        {{K::ThemeChanged}, WindowEventKind::ThemeChanged},
        {{K::Destroyed}, WindowEventKind::Destroyed},
        {{K::Resized}, WindowEventKind::Other},
    };
    for (const auto& c : cases) EXPECT_EQ(event_kind(c.event), c.want) << int(c.event.kind);
}

// Stores are left unset in the Env, so whatever needs toolbar.json fails in a known way until a
// test registers some.
class ToolbarInstall : public ::testing::Test {
protected:
    ToolbarInstall() : app({"P", "1", "id"}, shell::Paths{}, std::make_unique<shell::QueueLoop>()) {
        services = services::missing_services();
        window = std::make_shared<fakes::FakeWindow>();
        Env env;
        env.desktop = std::make_shared<fakes::FakeDesktop>();
        // The controller gets the same fake that the fixture holds, which lets a test see the
        // controller's moves and calls.
        env.find_window = [this]() -> std::shared_ptr<ToolbarWindow> { return window; };
        env.build_window = [](bool, EventHandler) -> base::Result<std::shared_ptr<ToolbarWindow>> {
            return base::fail("CreateWindowExW failed");
        };
        tamberlo_desktop_lib::window::context_menu::Env menu;
        // With find unset and create failing, no menu window can be had, which the
        // open_context_menu check relies on.
        menu.create = [] { return base::Status(base::fail("CreateWindowExW failed")); };
        install_toolbar(app, services, std::move(env), std::move(menu));
    }
    shell::App app;
    services::Services services;
    std::shared_ptr<fakes::FakeWindow> window;
};

// Runs as one sequence: size, expansion, drag, guide, menu, file icons and bookmarks.
TEST_F(ToolbarInstall, PortServesTheToolbarItsDragsGuideAndMenu) {
    auto port = command::ports(app).toolbar();
    ASSERT_TRUE(port);
    // A refused size comes back as an error value and does not throw.
    EXPECT_EQ(port->set_toolbar_ball_size(app, 54).error(), "invalid toolbar size percentage");
    port->set_toolbar_expanded(app, true);
    EXPECT_TRUE(port->is_toolbar_expanded());
    EXPECT_EQ(window->rect.width, 403);
    command::Caller caller;
    caller.label = "toolbar";
    EXPECT_TRUE(port->start_toolbar_touch_drag(app, 1, 7));
    // Drag 7 was started just above, so its first move is accepted and the fake window's x becomes
    // 5.
    EXPECT_EQ(port->set_toolbar_drag_position(app, 5, 6, 7, 1, 0).value(), true);
    EXPECT_EQ(window->rect.x, 5);
    port->stop_toolbar_touch_drag(app, 7);
    // The same id with a later sequence number is refused, because drag 7 has been stopped.
    EXPECT_EQ(port->set_toolbar_drag_position(app, 50, 60, 7, 2, 0).value(), false);
    // The guide reads toolbar.json: without stores that is the answer; from another window, false.
    port->set_toolbar_expanded(app, false);
    EXPECT_EQ(port->show_floating_ball_hover_guide(caller).error(), "the toolbar store is not available");
    EXPECT_EQ(port->show_floating_ball_hover_guide(command::Caller{"settings"}).value(), false);
    // The menu window is missing and cannot be built: the open answers so, and the payload stays.
    command::ContextMenuPayload payload;
    payload.items.push_back({"toolbar_expanded", "Expand"});
    EXPECT_EQ(port->open_context_menu(app, caller, payload).error(), "CreateWindowExW failed");
    EXPECT_EQ(port->get_context_menu_payload(), payload);
    // A local file of this system is looked up, which this build cannot; a network path never is.
    const auto local = (std::filesystem::temp_directory_path() / "x.txt").string();
    // This has to be an ASSERT: the next line reads error(), which makes sense only for a failed
    // result.
    ASSERT_FALSE(port->get_local_file_icon(local).has_value());
    EXPECT_EQ(port->get_local_file_icon(local).error(), "the file icon of a bookmark is not available yet");
    EXPECT_EQ(port->get_local_file_icon("//server/share/x.txt").value(), std::nullopt);
    // Bookmarks are checked against toolbar.json: without the stores nothing passes, with them
    // what the user stored does.
    EXPECT_EQ(port->check_toolbar_bookmark(app, "https://example.com").error(),
              "failed to open target: https://example.com");
    // The directory name is fixed, so leftovers of an interrupted run are removed before the store
    // is opened.
    const auto dir = std::filesystem::temp_directory_path() / "tamberlo-toolbar-install-bookmarks";
    std::filesystem::remove_all(dir);
    auto stores = std::make_shared<shell::StoreCollection>(dir);
    // Registered after install_toolbar and still found, because the bookmark check looks the
    // stores up through app when it is called. The Env's own stores remain unset.
    command::ports(app).set(stores);
    (*stores->open(kStoreFile, shell::StoreOptions{{}, false}))
        ->set("bookmarks", nlohmann::json::array({{{"type", "website"}, {"value", "https://example.com"}}}));
    EXPECT_TRUE(port->check_toolbar_bookmark(app, "https://example.com"));
    // Only the host's ending differs from the stored address, which shows that a similar target
    // does not pass.
    EXPECT_EQ(port->check_toolbar_bookmark(app, "https://example.org").error(),
              "failed to open target: https://example.org");
    std::filesystem::remove_all(dir);
}

// Once installed, it gives the app a webview host, so Service no longer logs and returns but asks
// the controller and throws the error it gets.
struct RefusingHost final : shell::webview::Host {
    base::Result<std::shared_ptr<shell::webview::WebviewWindow>> create(shell::App&,
                                                                         const shell::webview::WindowOptions&) override {
        return base::fail("CreateWindowExW failed");
    }
};

// Covers both start-up outcomes in order: first without a host, then with one that cannot create
// windows.
TEST_F(ToolbarInstall, StartUpCreationThatFailsIsFatalAndVisibilityReachesTheWindow) {
    {
        base::log::Capture log;
        EXPECT_NO_THROW(services.toolbar->create_toolbar_window(app));  // no webview runtime at all
        EXPECT_TRUE(log.contains("the toolbar window cannot be built: no webview backend is installed"));
    }
    shell::webview::install_host(app, std::make_shared<RefusingHost>());
    EXPECT_THROW(services.toolbar->create_toolbar_window(app), std::runtime_error);
    apply_toolbar_visibility(app, false);
    EXPECT_EQ(window->calls, (std::vector<std::string>{"hide", "native hide"}));
    services.toolbar->toggle_toolbar_visible(app);  // no key, hidden fake says visible: hides
    EXPECT_EQ(window->calls.back(), "native hide");
}

// This app never had install_toolbar called, so there is no Holder; the last two calls pass by
// returning quietly.
TEST(ToolbarVisibility, WithoutAToolbarNothingHappens) {
    shell::App app({"P", "1", "id"}, shell::Paths{}, std::make_unique<shell::QueueLoop>());
    EXPECT_EQ(find_controller(app), nullptr);
    apply_toolbar_visibility(app, true);
    resume_show_after_capture(app);
}

}  // namespace
