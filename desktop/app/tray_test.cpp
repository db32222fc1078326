/*
 * Runs the tray functions against fake services and checks what they leave behind. A test builds a
 * Fixture, calls into the tray namespace with the services of its FakeSet, then reads the fake
 * icon, the journal or the captured log. The fake tray and the fake windows write to the same
 * journal as the services, so a test can compare the order of calls across all of them. Building
 * the icon needs a context managed by the app beforehand, which the Fixture arranges.
 */
#include "desktop/app/tray.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/log.h"
#include "desktop/context/app_context.h"
#include "desktop/app/services/fakes.h"

namespace tray = tamberlo_desktop_lib::tray;
namespace fakes = tamberlo_desktop_lib::services::fakes;
using ::testing::ElementsAre;

namespace {

// Members are destroyed in reverse order, so the app, which owns the fake tray, goes before the
// fakes.
struct Fixture {
    fakes::FakeSet fakes;
    std::unique_ptr<shell::App> app;
    // Not owned: it points into the tray held by the app and is valid only while the app keeps
    // that tray.
    fakes::FakeTray* host = nullptr;
    explicit Fixture(std::string identifier = "com.dervaniapp.desktop") {
        app = std::make_unique<shell::App>(shell::Identity{"Tamberlo鼠标助手", "2.5.5", identifier}, shell::Paths{},
                                           std::make_unique<shell::QueueLoop>());
        // Without this, create_tray fails, as the bare app in the icon test shows.
        tamberlo_desktop_lib::context::manage(*app, context);
        auto owned = std::make_unique<fakes::FakeTray>(fakes.journal);
        // Taken before the move, which leaves the unique_ptr null.
        host = owned.get();
        app->set_tray(std::move(owned));
    }
    // Although declared after the constructor, it is initialised before the constructor's body
    // runs, so manage receives a finished context.
    std::shared_ptr<const tamberlo_desktop_lib::context::AppContext> context =
        std::make_shared<const tamberlo_desktop_lib::context::AppContext>(tamberlo_desktop_lib::context::build_app_context());
};

// Flattens a menu to one string per item, such as "quit=Quit", with "---" for a separator, so that
// one comparison covers ids, labels and order.
std::vector<std::string> labels(const shell::Menu& menu) {
    std::vector<std::string> out;
    for (const auto& item : menu.items) out.push_back(item.separator ? "---" : item.id + "=" + item.label);
    return out;
}

// A stored language decides first: "en" gives English even under the default identifier, while
// "ja" and "EN" give Chinese, the match being exact. With none stored the identifier decides, and
// "zovudivide" must have a dot on both sides: "com.x.zovudivide" lacks the second and stays
// Chinese.
TEST(TrayMenu, LanguageLabelsAndTooltip) {
    struct Case {
        std::string identifier;
        std::optional<std::string> lang;
        std::string settings_label, tooltip;
    } cases[] = {
        {"com.dervaniapp.desktop", std::nullopt, "打开设置", "Tamberlo鼠标助手"},
        {"com.x.zovudivide.desktop", std::nullopt, "Open Settings", "ZovuDivide"},
        {"com.x.zovudivide", std::nullopt, "打开设置", "Tamberlo鼠标助手"},  // needs both dots
        {"com.dervaniapp.desktop", "en", "Open Settings", "ZovuDivide"},
        {"com.dervaniapp.desktop", "ja", "打开设置", "Tamberlo鼠标助手"},
        {"com.x.zovudivide.desktop", "EN", "打开设置", "Tamberlo鼠标助手"},
    };
    for (const auto& c : cases) {
        Fixture f(c.identifier);
        f.fakes.config->lang_value = c.lang;
        base::log::Capture quiet;
        ASSERT_TRUE(tray::create_tray(*f.app, f.fakes.services()));
        ASSERT_TRUE(f.host->icon);
        EXPECT_EQ(f.host->icon->id, "tray");
        EXPECT_EQ(f.host->icon->tooltip, c.tooltip) << c.identifier << " " << c.lang.value_or("-");
        EXPECT_EQ(f.host->icon->menu.items[0].label, c.settings_label);
        // The left button is kept for opening the settings, so it must not bring up the menu as
        // well.
        EXPECT_FALSE(f.host->icon->menu_on_left_click);
    }
    // The id "darw" must match the one handle_menu_event acts on; "draw" runs nothing.
    EXPECT_THAT(labels(tray::build_menu("en")),
                ElementsAre("settings=Open Settings", "---", "darw=Draw", "screenzoom=Screen Zoom", "countdown=Countdown",
                            "magnifier=Magnifier", "spotlight=Spotlight", "---", "quit=Quit"));
    EXPECT_THAT(labels(tray::build_menu("zh")),
                ElementsAre("settings=打开设置", "---", "darw=画笔", "screenzoom=屏幕放大", "countdown=倒计时",
                            "magnifier=放大镜", "spotlight=聚光灯", "---", "quit=退出"));
    // A key with no text comes back as its own label.
    EXPECT_EQ(tray::label("en", "nonsense"), "nonsense");
}

TEST(TrayIcon, ShowsTheContextsDefaultWindowIconAndNeedsAContext) {
    Fixture f;
    base::log::Capture quiet;
    ASSERT_TRUE(tray::create_tray(*f.app, f.fakes.services()));
    const auto& image = f.host->icon->icon;
    EXPECT_EQ(image.width, 32u);
    EXPECT_EQ(image.height, 32u);
    const auto& expected = f.context->default_window_icon.rgba;
    // 32 × 32 pixels of four bytes each make 4096.
    ASSERT_EQ(image.rgba.size(), 4096u);
    // The form with both end iterators also compares lengths, so an expected image of another size
    // fails instead of being read past its end.
    EXPECT_TRUE(std::equal(image.rgba.begin(), image.rgba.end(), expected.begin(), expected.end()));

    // This app has a tray but no managed context, so the refusal can come only from the missing
    // context.
    shell::App bare({"Tamberlo鼠标助手", "2.5.5", "com.dervaniapp.desktop"}, {}, std::make_unique<shell::QueueLoop>());
    bare.set_tray(std::make_unique<fakes::FakeTray>(f.fakes.journal));
    auto refused = tray::create_tray(bare, f.fakes.services());
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "the application context is not available");
}

TEST(TrayMenu, UpdateMenuFollowsTheLanguageAndSkipsAMissingIcon) {
    Fixture f;
    base::log::Capture capture;
    // No icon has been created yet: the update succeeds and only logs that it was skipped.
    ASSERT_TRUE(tray::update_menu(*f.app, f.fakes.services()));
    EXPECT_TRUE(capture.contains("tray.menu_update skipped reason=tray_not_found"));
    ASSERT_TRUE(tray::create_tray(*f.app, f.fakes.services()));
    // The icon was created with no stored language, hence in Chinese; the update has to read the
    // setting again to get "Quit".
    f.fakes.config->lang_value = "en";
    ASSERT_TRUE(tray::update_menu(*f.app, f.fakes.services()));
    EXPECT_TRUE(capture.contains("tray.menu_update started lang=en"));
    EXPECT_TRUE(capture.contains("tray.menu_update succeeded elapsed_ms="));
    EXPECT_EQ(f.host->icon->menu.items.back().label, "Quit");
    EXPECT_EQ(f.host->icon->tooltip, "Tamberlo鼠标助手") << "the tooltip keeps the start-up language";
}

// The expected calls are the whole journal, so an extra action fails too. "darw" expands the
// toolbar before switching the tool, but only when auto-expand is on. "draw" and "Quit" show that
// ids match exactly, case included.
TEST(TrayMenu, EachItemIdRunsItsActionAndOtherIdsOnlyLog) {
    struct Case {
        const char* id;
        bool auto_expand;
        std::vector<std::string> calls;
    } cases[] = {
        {"settings", true, {"open_settings"}},
        {"darw", true, {"set_toolbar_expanded true", "switch_tool hotkey_tool_darw"}},
        {"darw", false, {"switch_tool hotkey_tool_darw"}},
        {"countdown", true, {"toggle_countdown"}},
        {"magnifier", true, {"open_magnifier"}},
        {"spotlight", true, {"open_spotlight"}},
        {"toolbar_expanded", true, {"set_toolbar_expanded true"}},
        {"toolbar_unexpanded", true, {"set_toolbar_expanded false"}},
        {"toolbar_invisible", true, {"set_toolbar_visible false"}},
        {"draw", true, {}},
        {"Quit", true, {}},
    };
    for (const auto& c : cases) {
        Fixture f;
        f.fakes.toolbar->auto_expand = c.auto_expand;
        base::log::Capture capture;
        tray::handle_menu_event(*f.app, f.fakes.services(), c.id);
        EXPECT_EQ(f.fakes.journal->list(), c.calls) << c.id;
        // Holds for unknown ids as well, so the click is logged whether or not an action follows.
        EXPECT_TRUE(capture.contains(std::string("tray.menu_item_clicked id=") + c.id));
    }
}

TEST(TrayMenu, ScreenZoomOpensOnAWorkerOnlyWhenASessionBegins) {
    for (bool begins : {true, false}) {
        Fixture f;
        // The 7 must reappear in the open call, which shows that the session just begun is the one
        // opened.
        f.fakes.overlay->next_session = begins ? std::optional<std::uint64_t>(7) : std::nullopt;
        base::log::Capture quiet;
        tray::handle_menu_event(*f.app, f.fakes.services(), "screenzoom");
        auto calls = f.fakes.journal->list();
        // The second call comes from a worker and may land after the handler returns, so the
        // journal is polled up to 2000 times, 1 ms apart, and the wait ends once both calls are
        // there.
        for (int i = 0; begins && i < 2000 && calls.size() < 2; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            calls = f.fakes.journal->list();
        }
        if (begins)
            EXPECT_THAT(calls, ElementsAre("begin_screenzoom_session", "open_prepared_screenzoom_session 7"));
        else
            EXPECT_THAT(calls, ElementsAre("begin_screenzoom_session"));
    }
}

TEST(TrayIcon, OnlyALeftReleaseOpensSettingsAndEveryClickIsLogged) {
    using shell::ButtonState;
    using shell::IconEvent;
    using shell::MouseButton;
    // A null line means that nothing may be logged, as for Move.
    struct Case {
        IconEvent event;
        const char* line;
        bool opens;
    } cases[] = {
        {{IconEvent::Kind::Click, MouseButton::Left, ButtonState::Up, 1700, 1050},
         "tray.icon_clicked button=Left state=Up position=PhysicalPosition { x: 1700.0, y: 1050.0 }", true},
        {{IconEvent::Kind::Click, MouseButton::Left, ButtonState::Down, 1.5, 2},
         "tray.icon_clicked button=Left state=Down position=PhysicalPosition { x: 1.5, y: 2.0 }", false},
        {{IconEvent::Kind::Click, MouseButton::Right, ButtonState::Up, 0, 0},
         "tray.icon_clicked button=Right state=Up position=PhysicalPosition { x: 0.0, y: 0.0 }", false},
        {{IconEvent::Kind::DoubleClick, MouseButton::Left, ButtonState::Up, 3, 4},
         "tray.icon_double_clicked button=Left position=PhysicalPosition { x: 3.0, y: 4.0 }", false},
        {{IconEvent::Kind::Move, MouseButton::Left, ButtonState::Up, 3, 4}, nullptr, false},
    };
    for (const auto& c : cases) {
        Fixture f;
        base::log::Capture capture;
        tray::handle_icon_event(*f.app, f.fakes.services(), c.event);
        const auto lines = capture.lines();
        if (c.line) {
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_EQ(lines[0].message, c.line);
            EXPECT_EQ(lines[0].target, "tamberlo_desktop_lib::tray");
        } else {
            EXPECT_TRUE(lines.empty());
        }
        // One click sends Down and then Up; reacting to Up alone opens the settings once.
        EXPECT_EQ(f.fakes.journal->list().size(), c.opens ? 1u : 0u);
    }
}

TEST(TrayQuit, ClosesWebviewsReleasesHotkeysSavesStoresThenLogsAndExitsZero) {
    Fixture f;
    f.app->add_window(std::make_shared<fakes::FakeWindow>("settings", f.fakes.journal));
    f.app->add_window(std::make_shared<fakes::FakeWindow>("toolbar", f.fakes.journal));
    // Built with false, this window is missing from the closes expected below: quit closes webview
    // windows only.
    f.app->add_window(std::make_shared<fakes::FakeWindow>("spotlight", f.fakes.journal, false));
    base::log::Capture capture;
    tray::handle_menu_event(*f.app, f.fakes.services(), "quit");
    EXPECT_THAT(f.fakes.journal->list(), ElementsAre("close settings", "close toolbar", "unregister_all", "save_all"));
    EXPECT_EQ(capture.lines().back().message, "============== Quit App ==============");
    // The loop first runs here, after quit was handled, so the exit request must be remembered
    // until then.
    EXPECT_EQ(f.app->loop().run(), 0);
}

}  // namespace
