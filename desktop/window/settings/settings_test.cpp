/*
 * Exercises the settings window, its update and hotkey-conflict siblings, and the preparation for
 * an installer. Size, route and options are checked as plain values. The window tests share a
 * fixture whose fake host records created windows and whose fake windows record the calls made on
 * them, so order and absence of calls can both be asserted. The last test builds its own App and
 * goes through the real port and a store on disk, since it has to see a file written.
 */
#include "desktop/window/settings/settings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>

#include "base/log.h"
#include "desktop/window/hotkey_conflict/hotkey_conflict.h"
#include "desktop/window/settings/settings_test_fakes.h"
#include "desktop/window/update/update.h"
#include "desktop/window/settings/settings_port.h"
#include "desktop/app/services/settings_services.h"
#include "desktop/command/records.h"

namespace {

namespace fs = std::filesystem;
namespace settings = tamberlo_desktop_lib::window::settings;
namespace update = tamberlo_desktop_lib::window::update;
namespace hotkey_conflict = tamberlo_desktop_lib::window::hotkey_conflict;
namespace services = tamberlo_desktop_lib::services;
namespace command = tamberlo_desktop_lib::command;
using tamberlo_desktop_lib::window::make_shell_windows_port;
using tamberlo_desktop_lib::window::testing::FakeHost;
using tamberlo_desktop_lib::window::testing::FakeWindow;
using tamberlo_desktop_lib::window::testing::PlainWindow;
using shell::webview::LogicalSize;
using shell::webview::Monitor;

TEST(SettingsSize, NinetyFourPercentOfTheMonitorInLogicalPixelsCappedPerAxis) {
    struct Case {
        base::Result<std::optional<Monitor>> monitor;
        LogicalSize size;
    };
    const Case cases[] = {
        {std::optional<Monitor>{{1920, 1080, 2.0}}, {0.94 * 960, 0.94 * 540}},  // 902.4 x 507.6
        {std::optional<Monitor>{{1920, 1080, 1.0}}, {960, 640}},
        {std::optional<Monitor>{{1280, 1024, 1.5}}, {0.94 * 1280 / 1.5, 640}},  // only the width is below its cap
        {std::optional<Monitor>{{1000, 600, 0.5}}, {940, 564}},          // a scale below 1 counts as 1
        {std::optional<Monitor>{}, {960, 640}},                          // on no monitor
        {base::fail("the question failed"), {960, 640}},
    };
    for (const auto& c : cases) {
        const auto size = settings::size_for(c.monitor);
        EXPECT_DOUBLE_EQ(size.width, c.size.width);
        EXPECT_DOUBLE_EQ(size.height, c.size.height);
    }
    // The table repeats the formula, so these literal numbers check the result independently of
    // it.
    const auto hidpi = settings::size_for(std::optional<Monitor>{{1920, 1080, 2.0}});
    EXPECT_NEAR(hidpi.width, 902.4, 1e-9);
    EXPECT_NEAR(hidpi.height, 507.6, 1e-9);
}

TEST(SettingsRoute, ThePathIsAppendedExactlyAsGiven) {
    EXPECT_EQ(settings::route(std::nullopt), "/settings");
    EXPECT_EQ(settings::route("hotkey"), "/settings/hotkey");
    // An empty path keeps the slash, which sets it apart from no path at all.
    EXPECT_EQ(settings::route(""), "/settings/");
    EXPECT_EQ(settings::route("features/brush"), "/settings/features/brush");
}

TEST(WindowOptions, TheThreeWindowsAsTheyAreBuilt) {
    const auto s = settings::options("hotkey");
    EXPECT_EQ(s.label, "settings");
    EXPECT_EQ(s.route, "/settings/hotkey");
    EXPECT_EQ(s.title, "Tamberlo鼠标助手");
    // No size is given at creation, because open() works it out afterwards from the window's
    // monitor.
    EXPECT_FALSE(s.inner_size);
    EXPECT_FALSE(s.resizable || s.decorations || s.shadow || s.always_on_top || s.focus);
    EXPECT_TRUE(s.transparent && s.visible && !s.skip_taskbar);
    // The two dialogs must agree in everything but their route, so one set of checks serves both.
    for (const auto& [o, route] : {std::pair{update::options(), "/update"}, std::pair{hotkey_conflict::options(), "/hotkey_conflict"}}) {
        EXPECT_EQ(o.route, route);
        EXPECT_EQ(o.title, "Tamberlo鼠标助手");
        EXPECT_EQ(o.inner_size, (LogicalSize{400, 500}));
        EXPECT_FALSE(o.resizable || o.decorations || o.shadow);
        EXPECT_TRUE(o.transparent && o.always_on_top && o.focus && o.visible && !o.skip_taskbar);
    }
}

// Gives each test a fresh App with a recording host. Tests that need the canvas to be missing
// remove it themselves.
class ShellWindowsTest : public ::testing::Test {
protected:
    ShellWindowsTest() {
        app = std::make_unique<shell::App>(shell::Identity{"P", "1", "id"}, shell::Paths{},
                                           std::make_unique<shell::QueueLoop>());
        host = std::make_shared<FakeHost>();
        shell::webview::install_host(*app, host);
        // With a canvas present, open() skips its re-creation branch and goes straight to the
        // settings window.
        app->add_window(std::make_shared<PlainWindow>("canvas"));
    }
    // Finds the created window with this label, or null when there is none, and fails the test if
    // there are several. It reads the host's record of creations, so a test that opens the same
    // label again clears that record first.
    std::shared_ptr<FakeWindow> only(const std::string& label) {
        std::shared_ptr<FakeWindow> found;
        int count = 0;
        for (const auto& w : host->created)
            if (w->options.label == label) found = w, ++count;
        EXPECT_LE(count, 1);
        return found;
    }
    std::unique_ptr<shell::App> app;
    std::shared_ptr<FakeHost> host;
};

TEST_F(ShellWindowsTest, OpeningSettingsZoomsSizesCentresFocusesInThatOrder) {
    // Set before opening, because open() asks for the monitor while it is placing the window.
    host->next_monitor = std::optional<Monitor>{{1920, 1080, 2.0}};
    settings::open(*app, "hotkey");
    auto w = only("settings");
    ASSERT_TRUE(w);
    EXPECT_EQ(w->options.route, "/settings/hotkey");
    // The size must come before the centring, or the window would be centred for the wrong
    // dimensions.
    EXPECT_EQ(w->calls, (std::vector<std::string>{"zoom 1.000000", "size", "center", "focus"}));
    EXPECT_NEAR(w->size->width, 902.4, 1e-9);
    // The handler is attached as the last step, so its presence shows that the opening ran to its
    // end.
    EXPECT_TRUE(w->handler);
}

TEST_F(ShellWindowsTest, AFailedZoomIsLoggedAndTheOpeningGoesOn) {
    base::log::Capture log;
    host->next_monitor = base::Result<std::optional<Monitor>>(base::fail("no monitor"));
    // The zoom error must be set before creation returns; a host that fails it for every window:
    struct ZoomFails : FakeHost {
        base::Result<std::shared_ptr<shell::webview::WebviewWindow>> create(shell::App& a, const shell::webview::WindowOptions& o) override {
            auto w = FakeHost::create(a, o);
            // The base class has just appended the new window, so back() is the one about to be
            // returned.
            created.back()->zoom_error = "zoom refused";
            return w;
        }
    };
    auto failing = std::make_shared<ZoomFails>();
    // From here on windows are created by this host, so the checks read failing->created and not
    // the fixture's list.
    shell::webview::install_host(*app, failing);
    settings::open(*app, std::nullopt);
    ASSERT_EQ(failing->created.size(), 1u);
    // The refused zoom leaves no entry, and the three later steps still run.
    EXPECT_EQ(failing->created[0]->calls, (std::vector<std::string>{"size", "center", "focus"}));
    EXPECT_EQ(failing->created[0]->size, (LogicalSize{960, 640}));
    EXPECT_TRUE(log.contains("failed to set settings zoom to 1.0: zoom refused"));
}

// open() is the gentle entry: it neither focuses nor navigates a window that exists, even when a
// page is named. Bringing it forward is left to show_or_open.
TEST_F(ShellWindowsTest, OpenLeavesAnExistingSettingsWindowAlone) {
    settings::open(*app, std::nullopt);
    auto w = only("settings");
    // Drops the calls made while opening, so that what follows shows only the second request.
    w->calls.clear();
    settings::open(*app, "hotkey");
    EXPECT_EQ(host->created.size(), 1u);
    EXPECT_TRUE(w->calls.empty());
}

TEST_F(ShellWindowsTest, TheCommandRestoresShowsFocusesAndNavigatesToARequestedPage) {
    settings::open(*app, std::nullopt);
    auto w = only("settings");
    w->calls.clear();
    EXPECT_EQ(settings::open_settings_window(*app, std::nullopt), nlohmann::json(nullptr));
    // Without a path there is no navigation, so the user stays on the page already shown.
    EXPECT_EQ(w->calls, (std::vector<std::string>{"unminimize", "show", "focus"}));
    w->calls.clear();
    settings::open_settings_window(*app, "hotkey");
    // Navigation comes last, after the window has been restored and focused.
    EXPECT_EQ(w->calls, (std::vector<std::string>{"unminimize", "show", "focus", "navigate /settings/hotkey"}));
    EXPECT_EQ(host->created.size(), 1u);
}

TEST_F(ShellWindowsTest, TheCommandOpensANewWindowAtItsRoute) {
    struct Case {
        std::optional<std::string> path;
        const char* route;
    };
    for (const auto& c : {Case{"hotkey", "/settings/hotkey"}, Case{std::nullopt, "/settings"}, Case{"", "/settings/"}}) {
        settings::open_settings_window(*app, c.path);
        auto w = only("settings");
        ASSERT_TRUE(w);
        EXPECT_EQ(w->options.route, c.route);
        // Both the window and the record have to go; otherwise the next round would find the open
        // window and navigate it instead of creating one.
        w->close();
        host->created.clear();
    }
}

TEST_F(ShellWindowsTest, AMissingCanvasIsRecreatedAndSettingsOpenAnyway) {
    app->remove_window("canvas");
    int recreated = 0;
    settings::Env env;
    env.recreate_canvas = [&](shell::App& a) {
        ++recreated;
        // Adding the window makes the callback behave as a real re-creation, which the look-up
        // below confirms.
        a.add_window(std::make_shared<PlainWindow>("canvas"));
    };
    settings::open(*app, std::nullopt, env);
    EXPECT_EQ(recreated, 1);
    EXPECT_TRUE(app->window("canvas"));
    EXPECT_TRUE(only("settings"));

    // Without the canvas subsystem the settings window still opens.
    only("settings")->close();
    app->remove_window("canvas");
    host->created.clear();
    // The default Env has no re-creation callback, so open() logs the missing canvas and carries
    // on.
    settings::open(*app, std::nullopt);
    EXPECT_TRUE(only("settings"));
}

TEST_F(ShellWindowsTest, NothingOpensWhileTheProgramQuits) {
    // The exit check is reached only when the canvas is missing, so it is removed before the
    // program is told to quit.
    app->remove_window("canvas");
    app->exit(0);
    int recreated = 0;
    settings::Env env;
    env.recreate_canvas = [&](shell::App&) { ++recreated; };
    settings::open(*app, std::nullopt, env);
    // Neither window may come back during exit, so the callback must stay unused as well.
    EXPECT_EQ(recreated, 0);
    EXPECT_TRUE(host->created.empty());
}

TEST_F(ShellWindowsTest, DestroyingTheSettingsWindowEndsTheTutorialSession) {
    int finished = 0;
    settings::Env env;
    env.finish_session = [&](shell::App&) { ++finished; };
    settings::open(*app, std::nullopt, env);
    auto w = only("settings");
    // The handler is called directly here to show that events other than the destruction, a close
    // request included, do not end the session.
    w->handler({shell::webview::WindowEvent::Kind::Resized});
    w->handler({shell::webview::WindowEvent::Kind::CloseRequested});
    EXPECT_EQ(finished, 0);
    // Closing the fake delivers the Destroyed event to the handler, and the session ends exactly
    // once.
    w->close();
    EXPECT_EQ(finished, 1);
    // Without a tutorial hook the destruction is harmless.
    host->created.clear();
    settings::open(*app, std::nullopt);
    only("settings")->close();
}

TEST_F(ShellWindowsTest, ARefusedCreationIsLoggedAndNothingElseHappens) {
    base::log::Capture log;
    // The host now refuses each creation. Both windows must cope with that by logging, each under
    // its own name.
    host->refuse = true;
    settings::open(*app, std::nullopt);
    update::open(*app);
    EXPECT_TRUE(log.contains("failed to create settings window: the event loop has ended"));
    EXPECT_TRUE(log.contains("failed to create update window: the event loop has ended"));
}

TEST_F(ShellWindowsTest, UpdateOpensCentredOnceAndASecondRequestLeavesItAlone) {
    EXPECT_EQ(update::open_update_window(*app), nlohmann::json(nullptr));
    auto w = only("update");
    ASSERT_TRUE(w);
    EXPECT_EQ(w->calls, (std::vector<std::string>{"center"}));
    update::open_update_window(*app);
    // The list is unchanged, so the second request neither created nor centred anything again.
    EXPECT_EQ(w->calls, (std::vector<std::string>{"center"}));
}

// Only a readable record with ignore set to true suppresses the window. A missing record, text
// that is not JSON and an explicit false all let it open.
TEST_F(ShellWindowsTest, HotkeyConflictHonoursTheIgnoreFlag) {
    const auto dir = fs::temp_directory_path() / "tamberlo_window_hotkey_conflict_test";
    // Clears what an earlier, interrupted run may have left, so the first case really starts
    // without a record.
    fs::remove_all(dir);
    fs::create_directories(dir);
    shell::StoreCollection stores(dir);
    auto config = stores.open("config.json");
    ASSERT_TRUE(config);
    struct Case {
        std::optional<std::string> record;
        bool opens;
    };
    const Case cases[] = {
        {std::nullopt, true}, {"not json", true}, {R"({"ignore":false})", true}, {R"({"ignore":true})", false}};
    for (const auto& c : cases) {
        if (c.record)
            (*config)->set("hotkey_conflict", *c.record);
        else
            (*config)->remove("hotkey_conflict");
        hotkey_conflict::open(*app, stores);
        auto w = only("hotkey_conflict");
        EXPECT_EQ(bool(w), c.opens) << c.record.value_or("<none>");
        if (w) {
            EXPECT_EQ(w->calls, (std::vector<std::string>{"center"}));
            // An open one is left alone, whatever the flag says now.
            (*config)->set("hotkey_conflict", R"({"ignore":true})");
            hotkey_conflict::open(*app, stores);
            EXPECT_EQ(w->calls.size(), 1u);
            // Closed before the next case, since an open window would be left alone and its flag
            // would go unnoticed.
            w->close();
        }
        host->created.clear();
    }
    fs::remove_all(dir);
}

}  // namespace

namespace {

// Through the product's wiring: the command's port, over the program's real stores.
TEST(PrepareUpdate, OnlyTheUpdateWindowMayAskAndTheProgramsStoresAreSavedOffTheCallingThread) {
    const fs::path dir = fs::temp_directory_path() / ("prepare-update-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    fs::remove_all(dir);
    auto stores = std::make_shared<shell::StoreCollection>(dir);
    // With automatic saving off, the file can appear only through an explicit save, which gives
    // the absence check below its meaning.
    auto config = *stores->open("config.json", {.defaults = {}, .auto_save = false});
    services::Services s = services::missing_services();
    services::use_store_services(s, stores);
    shell::App app({"P", "2.5.5", "id"}, shell::Paths{}, std::make_unique<shell::QueueLoop>());
    auto port = make_shell_windows_port(app, s, stores);

    // Leaves a change waiting in memory for the accepted call to write out.
    config->set("lang", "en");
    // The empty label is included so that a caller without a name is refused like any other
    // window.
    for (const char* label : {"settings", "toolbar", ""}) {
        auto refused = port->prepare_update(app, command::Caller{label});
        ASSERT_FALSE(refused) << label;
        EXPECT_EQ(refused.error(), "Update preparation must be requested by the update window");
    }
    EXPECT_FALSE(fs::exists(dir / "config.json")) << "a refused call saves nothing";

    // A default id stands for no thread, so a later change proves that the hook ran.
    std::thread::id saved_on;
    config->set_save_hook([&](shell::SaveStage) {
        saved_on = std::this_thread::get_id();
        return true;
    });
    base::log::Capture log;
    // The hook's write to saved_on is read only after this call has come back.
    EXPECT_TRUE(port->prepare_update(app, command::Caller{"update"}));
    ASSERT_TRUE(fs::exists(dir / "config.json"));
    std::ifstream in(dir / "config.json");
    EXPECT_EQ(nlohmann::json::parse(in), nlohmann::json({{"lang", "en"}}));
    EXPECT_TRUE(log.contains(" version=2.5.5 settings saved before installer handoff"));
    EXPECT_NE(saved_on, std::thread::id());
    // Together with the check above, this rules out both a save that never happened and one made
    // on the calling thread.
    EXPECT_NE(saved_on, std::this_thread::get_id()) << "saved on the blocking pool, not the caller's thread";
    fs::remove_all(dir);
}

}  // namespace
