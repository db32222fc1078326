/*
 * Checks the countdown windows on two levels: the plain functions for places and stored records,
 * and the commands run against fake windows. Host builds Window objects and keeps them, Window
 * records the calls it gets and passes events to the installed handler, and the CountdownWindows
 * fixture ties both to an app and a config store in a temporary directory. Many tests run a
 * command, move a window with place(), close it and compare config.json. Window geometry is in
 * physical pixels while options and records are logical, so the scale links the two.
 */
#include "desktop/window/countdown/countdown.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "desktop/command/ports.h"
#include "desktop/window/countdown/countdown_port.h"
#include "shell/main_loop.h"
#include "shell/store.h"
#include "shell/webview/null_window.h"

namespace {

namespace fs = std::filesystem;
namespace countdown = tamberlo_desktop_lib::window::countdown;
namespace command = tamberlo_desktop_lib::command;
using countdown::Area;
using countdown::Geometry;
using countdown::Place;
using nlohmann::json;
using shell::webview::WindowEvent;
using shell::webview::WindowOptions;
using shell::webview::WindowState;

// 1920 x 1080 at the origin, the taskbar taking the bottom 40 physical pixels.
Area monitor(double x, double y, double scale) { return {x, y, 1920, 1080, x, y, 1920, 1040, scale}; }

// The place is worked out in logical pixels: the monitor's right edge minus the window width of
// 140 minus a margin of 40. At scale 1.5 the monitor is 1920 / 1.5 = 1280 wide, which gives x =
// 1100.
TEST(CountdownFloatingPlace, TopRightFortyPixelsInWithTheScaleTakenAsAtLeastOne) {
    struct Case {
        Area primary;
        Place place;
    };
    // In the last case the left edge is -1920 / 2 = -960 and the width 960, so the right edge is 0
    // and x is -180; y is 200 / 2 + 40 = 140.
    const Case cases[] = {
        {monitor(0, 0, 1.5), {1100, 40}},   // 1280 - 140 - 40
        {monitor(0, 0, 0.8), {1740, 40}},   // a scale below 1 counts as 1
        {monitor(0, 0, 1.0), {1740, 40}},
        {monitor(-1920, 200, 2.0), {-960 + 960 - 180, 100 + 40}},  // left of and below the origin
    };
    for (const auto& c : cases) {
        EXPECT_EQ(countdown::default_floating_place(c.primary), c.place) << c.primary.scale;
    }
}

// A geometry needs width, height, x and y as numbers, a place only x and y. One record can
// therefore be a good place and no geometry, as with the width "200". Neither null nor true passes
// for a number.
TEST(CountdownRecords, OnlyObjectsWithFiniteNumbersInEveryFieldAreRead) {
    struct Case {
        const char* text;
        std::optional<Geometry> geometry;
        std::optional<Place> place;
    };
    const Case cases[] = {
        {R"({"width":200,"height":300,"x":10,"y":20})", Geometry{200, 300, 10, 20}, Place{10, 20}},
        {R"({"width":400.5,"height":600,"x":-1200,"y":0.25})", Geometry{400.5, 600, -1200, 0.25}, Place{-1200, 0.25}},
        {R"({"x":5,"y":6})", std::nullopt, Place{5, 6}},
        {R"({"width":"200","height":300,"x":10,"y":20})", std::nullopt, Place{10, 20}},
        {R"({"width":200,"height":300,"x":null,"y":20})", std::nullopt, std::nullopt},
        {R"({"width":200,"height":300,"x":true,"y":20})", std::nullopt, std::nullopt},
        {R"([200,300,10,20])", std::nullopt, std::nullopt},
        {R"("200x300")", std::nullopt, std::nullopt},
        {R"(null)", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        // Each text is valid JSON, so parsing succeeds and the array, string and null cases reach
        // the two readers as values, which must answer nullopt.
        const auto record = json::parse(c.text);
        EXPECT_EQ(countdown::parse_geometry(record), c.geometry) << c.text;
        EXPECT_EQ(countdown::parse_place(record), c.place) << c.text;
    }
}

TEST(CountdownRecords, AreWrittenInLogicalPixelsAndNotForAnUnusableScale) {
    // The arguments are width, height, x and y in physical pixels, then the scale: 1440 / 1.5 =
    // 960 and 300 / 1.5 = 200.
    EXPECT_EQ(countdown::geometry_record(1440, 960, 300, 150, 1.5),
              json({{"width", 960.0}, {"height", 640.0}, {"x", 200.0}, {"y", 100.0}}));
    EXPECT_EQ(countdown::place_record(2610, 60, 1.5), json({{"x", 1740.0}, {"y", 40.0}}));
    EXPECT_EQ(countdown::place_record(-100, 7, 1.0), json({{"x", -100.0}, {"y", 7.0}}));
    // A zero, negative or NaN scale gives no record at all, so no number derived from it can reach
    // the store.
    for (double bad : {0.0, -1.0, std::nan("")}) {
        EXPECT_FALSE(countdown::geometry_record(1, 1, 1, 1, bad)) << bad;
        EXPECT_FALSE(countdown::place_record(1, 1, bad)) << bad;
    }
}

// Width and height are raised independently to 320 and 500: 1000 x 400 becomes 1000 x 500. A
// negative x passes through unchanged, as moving a window back on screen is the job of
// keep_on_screen.
TEST(CountdownRecords, AStoredSizeBelowTheMinimumIsRaisedAndThePlaceKept) {
    EXPECT_EQ(countdown::opening_geometry({200, 300, 50, 60}), (Geometry{320, 500, 50, 60}));
    EXPECT_EQ(countdown::opening_geometry({1000, 400, 0, 0}), (Geometry{1000, 500, 0, 0}));
    EXPECT_EQ(countdown::opening_geometry({960, 640, -5, 9}), (Geometry{960, 640, -5, 9}));
}

// A place on a listed monitor stands; otherwise each axis is clamped on its own so that the window
// fits the primary work area. With the second monitor unplugged, x goes from 2500 to 1920 - 320 =
// 1600, while y = 300 already fits and stays.
TEST(CountdownOffScreen, APlaceOnNoMonitorMovesIntoThePrimaryWorkArea) {
    const Area primary = monitor(0, 0, 1.0);
    const Area right = monitor(1920, 0, 1.0);
    const Area hidpi = monitor(0, 0, 2.0);  // 960 x 540 logical, work area 960 x 520
    struct Case {
        const char* what;
        Place stored;
        std::vector<Area> monitors;
        Area primary;
        Place placed;
    };
    // In the last case 1500, 800 would lie on this monitor at scale 1, but at scale 2 it is only
    // 960 x 540 logical, so the place becomes 640, 20.
    const Case cases[] = {
        {"on the primary monitor", {100, 100}, {primary}, primary, {100, 100}},
        {"on the second monitor", {2500, 300}, {primary, right}, primary, {2500, 300}},
        {"the second monitor unplugged", {2500, 300}, {primary}, primary, {1920 - 320, 300}},
        {"above the desktop", {100, -900}, {primary}, primary, {100, 0}},
        {"left of the desktop", {-3000, 1000}, {primary}, primary, {0, 1040 - 500}},
        {"the scale rose since it was stored", {1500, 800}, {hidpi}, hidpi, {960 - 320, 520 - 500}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(countdown::keep_on_screen(c.stored, 320, 500, c.monitors, c.primary), c.placed) << c.what;
    }
    // Larger than the work area: its corner goes to the work area's corner.
    EXPECT_EQ(countdown::keep_on_screen({5000, 5000}, 3000, 2000, {primary}, primary), (Place{0, 0}));
    // Nothing known about the monitors: the stored place stands.
    EXPECT_EQ(countdown::keep_on_screen({5000, 5000}, 320, 500, {}, std::nullopt), (Place{5000, 5000}));
}

// A window that keeps its geometry and records what it was asked to do.
class Window : public shell::webview::NullWebviewWindow {
public:
    // The base class is initialized before the members, so the label is read before the options
    // are moved from.
    Window(shell::App& app, WindowOptions options)
        : NullWebviewWindow(options.label), app_(app), options(std::move(options)) {}

    // Removes the window without raising CloseRequested, so code that stores geometry on that
    // event does not run. Tests use it to make a window vanish.
    base::Status close() override {
        calls.push_back("close");
        app_.remove_window(label_);
        return {};
    }
    // Raises CloseRequested before the window leaves the app, so the handler can still read its
    // geometry. Removing it from the app does not destroy it, because Host::created holds another
    // reference.
    base::Status request_close() override {
        calls.push_back("request_close");
        if (handler) handler({WindowEvent::Kind::CloseRequested});
        app_.remove_window(label_);
        return {};
    }
    base::Status show() override { return note("show"); }
    base::Status hide() override { return note("hide"); }
    base::Status unminimize() override { return note("unminimize"); }
    base::Status set_focus() override { return note("focus"); }
    base::Status set_always_on_top(bool on) override { return note(on ? "on top" : "not on top"); }
    base::Result<double> scale_factor() const override { return scale; }
    base::Result<WindowState> state() const override { return geometry; }
    // Keeps one handler; a later registration replaces the earlier one.
    void on_event(std::function<void(const WindowEvent&)> h) override { handler = std::move(h); }

    // The user moves or resizes it (physical pixels).
    void place(int x, int y, int w, int h, bool fullscreen = false) {
        // The new values are stored before the event goes out, so a handler that asks for state()
        // sees them. A plain move is reported as Resized too.
        geometry.outer_position = {x, y};
        geometry.inner_size = {w, h};
        geometry.fullscreen = fullscreen;
        if (handler) handler({WindowEvent::Kind::Resized});
    }
    base::Status note(std::string call) {
        calls.push_back(std::move(call));
        return {};
    }

    shell::App& app_;
    WindowOptions options;
    std::vector<std::string> calls;
    // Copied from the host at creation, so a later change of Host::scale does not affect a window
    // that already exists.
    double scale = 1.0;
    WindowState geometry;
    std::function<void(const WindowEvent&)> handler;
};

// Stands in for the platform's window creation and remembers each window it made, including those
// closed since.
class Host : public shell::webview::Host {
public:
    base::Result<std::shared_ptr<shell::webview::WebviewWindow>> create(shell::App& app,
                                                                        const WindowOptions& options) override {
        // A label is free again only after the window was removed from the app, so code that
        // builds a second window without closing the first gets an error here.
        if (app.window(options.label)) return base::fail("a window with this label exists");
        auto w = std::make_shared<Window>(app, options);
        w->scale = scale;
        // Options are logical and the window state physical: a width of 320 at scale 1.5 becomes
        // 480. Without a requested size or position the state keeps its default.
        if (options.inner_size)
            w->geometry.inner_size = {int(options.inner_size->width * scale), int(options.inner_size->height * scale)};
        if (options.position)
            w->geometry.outer_position = {int(options.position->x * scale), int(options.position->y * scale)};
        created.push_back(w);
        app.add_window(w);
        return w;
    }
    // Searches from the newest, as a reopened window has the same label as its closed predecessor.
    // Gives nullptr when none was made.
    std::shared_ptr<Window> last(const std::string& label) {
        for (auto it = created.rbegin(); it != created.rend(); ++it)
            if ((*it)->options.label == label) return *it;
        return nullptr;
    }
    // Counts windows created, not windows open: one closed and reopened counts as two.
    int count(const std::string& label) {
        int n = 0;
        for (auto& w : created) n += w->options.label == label;
        return n;
    }
    double scale = 1.0;
    std::vector<std::shared_ptr<Window>> created;
};

// Builds a fresh app with the countdown port registered for each test, and takes the port from the
// app as a caller would.
class CountdownWindows : public ::testing::Test {
protected:
    CountdownWindows() {
        dir = fs::temp_directory_path() / ("countdown-windows-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
        // Clears what an aborted run may have left, since a stored record would change where
        // windows open.
        fs::remove_all(dir);
        stores = std::make_shared<shell::StoreCollection>(dir);
        // Auto save is off, so the records that saved() reads are expected to come from a save by
        // the countdown code itself.
        config = *stores->open("config.json", {.defaults = {}, .auto_save = false});
        command::ports(app).set(stores);
        shell::webview::install_host(app, host);
        // The port has to be fetched after this call, which replaces the registered overlay port
        // with the countdown one.
        countdown::use_countdown_side(app);
        port = command::ports(app).overlay();
    }
    ~CountdownWindows() override { fs::remove_all(dir); }
    // Asks the app, not the host, so a closed window counts as not open although the host still
    // holds it.
    bool open(const char* label) { return bool(app.window(label)); }
    // Reads the file rather than the store, which proves that the record reached the disk. A
    // missing file makes the parse throw and fails the test.
    json saved() {
        std::ifstream in(dir / "config.json");
        return json::parse(in);
    }

    // Declared first and so destroyed last: the windows held by host keep a reference to it.
    shell::App app{shell::Identity{"P", "1", "id"}, shell::Paths{}, std::make_unique<shell::QueueLoop>()};
    std::shared_ptr<Host> host = std::make_shared<Host>();
    fs::path dir;
    std::shared_ptr<shell::StoreCollection> stores;
    std::shared_ptr<shell::Store> config;
    std::shared_ptr<command::OverlayPort> port;
};

TEST_F(CountdownWindows, TheTwoWindowsAreBuiltWithTheirSettings) {
    ASSERT_TRUE(port->open_countdown_window(app));
    ASSERT_TRUE(port->show_countdown_floating_window(app));
    const auto& big = host->last("countdown")->options;
    EXPECT_EQ(big.route, "/countdown");
    EXPECT_EQ(big.title, "Tamberlo鼠标助手");
    EXPECT_EQ(big.inner_size, (shell::webview::LogicalSize{960, 640}));
    EXPECT_EQ(big.min_inner_size, (shell::webview::LogicalSize{320, 500}));
    // Nothing is stored yet, so no position is requested for the countdown window.
    EXPECT_FALSE(big.position);
    EXPECT_TRUE(big.resizable && big.transparent && big.always_on_top && big.focus && big.accept_first_mouse);
    EXPECT_FALSE(big.decorations || big.shadow || big.skip_taskbar);
    const auto& small = host->last("countdown_floating")->options;
    EXPECT_EQ(small.route, "/countdown-floating");
    EXPECT_EQ(small.title, "Countdown Floating");
    EXPECT_EQ(small.inner_size, (shell::webview::LogicalSize{140, 92}));
    EXPECT_FALSE(small.min_inner_size);
    EXPECT_TRUE(small.transparent && small.always_on_top && small.skip_taskbar && small.accept_first_mouse);
    EXPECT_FALSE(small.resizable || small.decorations || small.shadow || small.focus);
}

// Follows one record through a full round at scale 1.5: read with its size raised, overwritten on
// closing, then read again by the next window.
TEST_F(CountdownWindows, OpeningTwiceClosesAndTheNextWindowOpensWhereTheLastWasStoredInLogicalPixels) {
    host->scale = 1.5;
    config->set("countdown_window_2", json({{"width", 200}, {"height", 300}, {"x", 40}, {"y", 60}}));
    ASSERT_TRUE(port->open_countdown_window(app));
    auto first = host->last("countdown");
    EXPECT_EQ(first->options.inner_size, (shell::webview::LogicalSize{320, 500}));
    EXPECT_EQ(first->options.position->x, 40);
    EXPECT_EQ(first->options.position->y, 60);

    // Physical values: divided by 1.5 they give the 960 x 640 at 200, 100 expected in the file.
    first->place(300, 150, 1440, 960);
    // The window is open, so this second call closes it and stores its geometry.
    ASSERT_TRUE(port->open_countdown_window(app));
    EXPECT_FALSE(open("countdown"));
    EXPECT_EQ(saved()["countdown_window_2"], json({{"width", 960.0}, {"height", 640.0}, {"x", 200.0}, {"y", 100.0}}));

    ASSERT_TRUE(port->open_countdown_window(app));
    auto second = host->last("countdown");
    // The host still holds the first window, so a different pointer proves that a new one was
    // built.
    ASSERT_NE(second, first);
    EXPECT_EQ(second->options.inner_size, (shell::webview::LogicalSize{960, 640}));
    EXPECT_EQ(second->options.position->x, 200);
}

TEST_F(CountdownWindows, AMalformedRecordIsIgnored) {
    // One record is not an object, the other has a text for x. The second has a usable width and
    // height, yet the whole record is dropped and no position is requested.
    for (const json& record : {json("960x640"), json({{"width", 960}, {"height", 640}, {"x", "left"}, {"y", 0}})}) {
        config->set("countdown_window_2", record);
        config->set("countdown_floating_window", json::array({1, 2}));
        countdown::open_countdown(app);
        countdown::open_floating(app);
        EXPECT_EQ(host->last("countdown")->options.inner_size, (shell::webview::LogicalSize{960, 640}));
        EXPECT_FALSE(host->last("countdown")->options.position);
        // The default place: the primary monitor's top right, or the shell's placement without one.
        const auto placed = host->last("countdown_floating")->options.position;
        auto primary = shell::webview::platform_screen()->primary_monitor();
        if (primary && *primary) {
            const auto& m = **primary;
            // The work area is passed as zeros, so the comparison relies on the default place
            // coming from the full monitor bounds.
            const auto expected = countdown::default_floating_place(
                {double(m.position.x), double(m.position.y), double(m.size.width), double(m.size.height), 0, 0, 0, 0,
                 m.scale_factor});
            ASSERT_TRUE(placed);
            EXPECT_EQ((Place{placed->x, placed->y}), expected);
        } else {
            EXPECT_FALSE(placed);
        }
        countdown::hide_floating(app);
        // Frees the label, so the next round can build a new countdown window from the second
        // record.
        host->last("countdown")->close();
    }
}

// The full-screen size must not be stored, or the next window would open as large as the monitor.
// The code has to remember the geometry from the earlier event, because at closing the state only
// shows 1920 x 1080.
TEST_F(CountdownWindows, ClosingWhileFullScreenKeepsTheLastWindowedGeometry) {
    countdown::open_countdown(app);
    auto w = host->last("countdown");
    w->place(100, 80, 800, 600);
    w->place(0, 0, 1920, 1080, /*fullscreen=*/true);
    ASSERT_TRUE(w->request_close());
    EXPECT_EQ(saved()["countdown_window_2"], json({{"width", 800.0}, {"height", 600.0}, {"x", 100.0}, {"y", 80.0}}));
}

// Walks through entering twice, leaving, and leaving after the countdown window has gone.
TEST_F(CountdownWindows, FloatingModeHidesTheCountdownAndLeavingItBringsItBackOrMakesANewOne) {
    ASSERT_TRUE(port->open_countdown_window(app));
    auto big = host->last("countdown");
    ASSERT_TRUE(port->enter_countdown_floating_mode(app));
    ASSERT_TRUE(port->enter_countdown_floating_mode(app));
    EXPECT_EQ(host->count("countdown_floating"), 1) << "entering twice shows the one floating window again";
    auto small = host->last("countdown_floating");
    // The first entry creates the window, which records no call; these two calls come from the
    // second entry.
    EXPECT_EQ(small->calls, (std::vector<std::string>{"show", "on top"}));
    EXPECT_EQ(big->calls, (std::vector<std::string>{"hide", "hide"}));

    small->place(1500, 30, 140, 92);
    ASSERT_TRUE(port->exit_countdown_floating_mode(app));
    EXPECT_EQ(small->calls.back(), "hide");
    // Unminimizing and showing come before the focus, so that the focus goes to a visible window.
    EXPECT_EQ(big->calls, (std::vector<std::string>{"hide", "hide", "unminimize", "show", "focus"}));
    EXPECT_EQ(saved()["countdown_floating_window"], json({{"x", 1500.0}, {"y", 30.0}}));

    // The countdown window closed meanwhile: leaving floating mode makes a new one.
    ASSERT_TRUE(port->enter_countdown_floating_mode(app));
    // close() raises no CloseRequested, so the floating window is not closed along with it and the
    // app stays in floating mode without a countdown window.
    big->close();
    ASSERT_TRUE(port->exit_countdown_floating_mode(app));
    EXPECT_EQ(host->count("countdown"), 2);
    EXPECT_TRUE(open("countdown"));
}

// Closing the countdown window while floating mode is on must not leave the floating window
// behind, and both places have to be stored on the way.
TEST_F(CountdownWindows, ClosingTheCountdownClosesTheFloatingWindowAndStoresBothPlaces) {
    ASSERT_TRUE(port->open_countdown_window(app));
    ASSERT_TRUE(port->enter_countdown_floating_mode(app));
    host->last("countdown")->place(10, 20, 640, 700);
    host->last("countdown_floating")->place(900, 50, 140, 92);
    // Goes through the CloseRequested handler, which a direct close() would skip.
    ASSERT_TRUE(host->last("countdown")->request_close());
    EXPECT_FALSE(open("countdown_floating"));
    EXPECT_EQ(saved()["countdown_window_2"], json({{"width", 640.0}, {"height", 700.0}, {"x", 10.0}, {"y", 20.0}}));
    EXPECT_EQ(saved()["countdown_floating_window"], json({{"x", 900.0}, {"y", 50.0}}));

    // The next floating window opens at the stored place.
    ASSERT_TRUE(port->show_countdown_floating_window(app));
    // The earlier floating window was closed, so this is a new one whose options come from the
    // stored record; at scale 1 the numbers are unchanged.
    EXPECT_EQ(host->last("countdown_floating")->options.position->x, 900);
    EXPECT_EQ(host->last("countdown_floating")->options.position->y, 50);
    // Hiding it keeps it alive.
    ASSERT_TRUE(port->hide_countdown_floating_window(app));
    EXPECT_TRUE(open("countdown_floating"));
}

// Absent windows are no error: the command still succeeds, no window is created as a side effect,
// and no config file is written.
TEST_F(CountdownWindows, OperationsOnAbsentWindowsDoNothing) {
    countdown::close_floating(app);
    countdown::hide_floating(app);
    EXPECT_TRUE(port->hide_countdown_floating_window(app));
    EXPECT_TRUE(host->created.empty());
    EXPECT_FALSE(fs::exists(dir / "config.json"));
}

}  // namespace
