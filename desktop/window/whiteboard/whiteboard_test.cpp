/*
 * Tests the whiteboard in two layers: the plain geometry rules through tables of numbers, and the
 * window's life through a real app object with a fake host and fake windows. Commands enter
 * through the overlay port or the module's functions, reach a fake window that records calls and
 * sizes, and come back as events that the fake sends synchronously to the registered handler.
 * Settings go through real JSON files in a temporary folder, so the tests read from disk what was
 * stored. The tutorial is replaced by hooks over the fixture's current try-out and its id. Quick
 * draw is covered here too because it shares the port.
 */
#include "desktop/window/whiteboard/whiteboard.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "desktop/command/ports.h"
#include "desktop/window/quick_draw/quick_draw.h"
#include "desktop/window/spotlight/spotlight.h"
#include "desktop/window/whiteboard/whiteboard_side.h"
#include "shell/main_loop.h"
#include "shell/store.h"
#include "shell/webview/null_window.h"

namespace {

namespace fs = std::filesystem;
namespace wb = tamberlo_desktop_lib::window::whiteboard;
namespace window = tamberlo_desktop_lib::window;
namespace command = tamberlo_desktop_lib::command;
namespace spotlight = tamberlo_desktop_lib::window::spotlight;
using nlohmann::json;
using shell::webview::LogicalSize;
using shell::webview::WindowEvent;
using shell::webview::WindowOptions;
using tamberlo_desktop_lib::window::countdown::Area;
using tamberlo_desktop_lib::window::countdown::Geometry;
using wb::SizingRect;

// ---- the rules

TEST(WhiteboardSizingGuard, SidesFitTheHeightAboutTheMiddleAndCornersMoveTheLooseEdge) {
    struct Case {
        const char* what;
        SizingRect proposed;
        int edge;
        SizingRect fitted;
    };
    // Worked numbers for the less obvious rows: 1778 wide about the middle 800 starts at 800 - 889
    // = -89 and ends at 1689. The bottom-left corner is 800 wide, which gives 450 high, measured
    // down from the fixed top; the top corners measure up from the fixed bottom instead. In the
    // negative row, 1000 wide gives 563 high and half of it counts as 281, so the bottom is set as
    // top plus 563 and the full height is kept.
    const Case cases[] = {
        // 1600 x 900 at the origin, its right edge dragged to 1920: 1080 high about the middle 450.
        {"right edge to 1920", {0, 0, 1920, 900}, 2, {0, -90, 1920, 990}},
        {"left edge to 1920 wide", {-320, 0, 1600, 900}, 1, {-320, -90, 1600, 990}},
        // Its bottom edge dragged to 1000: round(1000 * 16/9) = 1778 wide about the middle 800.
        {"bottom edge to 1000", {0, 0, 1600, 1000}, 6, {-89, 0, 1689, 1000}},
        {"top edge to 1000 high", {0, -100, 1600, 900}, 3, {-89, -100, 1689, 900}},
        // A 100-wide corner drag gets the height of a 160-wide window; the width stays 100.
        {"bottom-right corner 100 wide", {0, 0, 100, 300}, 8, {0, 0, 100, 90}},
        {"bottom-left corner", {50, 20, 850, 700}, 7, {50, 20, 850, 20 + 450}},
        {"top-left corner", {50, 20, 850, 700}, 4, {50, 700 - 450, 850, 700}},
        {"top-right corner",
         {0, 0, 1000, 1000},
         5,
         {0, 1000 - 563, 1000, 1000}},  // 562.5 rounds away
        {"a negative midpoint truncates toward zero",
         {-1001, -501, -1, -1},
         2,
         {-1001, -251 - 281, -1, -251 - 281 + 563}},
        {"no edge", {0, 0, 1000, 1000}, 0, {0, 0, 1000, 1000}},
        {"a code past the corners", {0, 0, 1000, 1000}, 9, {0, 0, 1000, 1000}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(wb::aspect_sizing_rect(c.proposed, c.edge), c.fitted) << c.what;
}

TEST(WhiteboardSnap, ShortensTheLongerSideUnlessTheRatioIsWithinTheTolerance) {
    struct Case {
        const char* what;
        int width, height;
        double scale, tolerance;
        std::optional<LogicalSize> size;
    };
    // A square has a ratio below 16:9, so its height shrinks to 1000 * 9/16 = 562.5; 2000 x 900 is
    // above it, so its width shrinks to 1600. At 150 % the fitted 2400 x 1350 is divided by 1.5.
    // The ratio 1.787 is about 0.0092 away from 16:9, between the two tolerances of 0.008 and
    // 0.01, so it tells them apart. 100 x 400 first counts as 160 x 400 and then becomes 160 x 90.
    const Case cases[] = {
        {"square", 1000, 1000, 1.0, wb::kRequestTolerance, LogicalSize{1000, 562.5}},
        {"too wide", 2000, 900, 1.0, wb::kRequestTolerance, LogicalSize{1600, 900}},
        {"logical pixels at 150 %", 3000, 1350, 1.5, wb::kRequestTolerance, LogicalSize{1600, 900}},
        {"ratio 1.787 on request", 1787, 1000, 1.0, wb::kRequestTolerance, std::nullopt},
        {"ratio 1.787 after a resize", 1787, 1000, 1.0, wb::kResizeTolerance,
         LogicalSize{1000 * 16.0 / 9.0, 1000}},
        {"already 16:9", 1920, 1080, 1.0, wb::kResizeTolerance, std::nullopt},
        {"smaller than 160 x 90 counts as that", 100, 50, 1.0, wb::kResizeTolerance, std::nullopt},
        {"narrow and tiny: the minimum width", 100, 400, 1.0, wb::kRequestTolerance,
         LogicalSize{160, 90}},
        {"an unusable scale", 1000, 1000, 0.0, wb::kRequestTolerance, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto got = wb::snap_size(c.width, c.height, c.scale, c.tolerance);
        // Both must agree on whether there is a size before either is read; a row that expects
        // none ends at the next line.
        ASSERT_EQ(got.has_value(), c.size.has_value()) << c.what;
        if (!got) continue;
        // Compared with a few units of rounding allowed, since 1000 * 16/9 has no exact binary
        // value.
        EXPECT_DOUBLE_EQ(got->width, c.size->width) << c.what;
        EXPECT_DOUBLE_EQ(got->height, c.size->height) << c.what;
    }
}

// 1920 x 1080, the taskbar taking the bottom 40 physical pixels.
Area monitor(double x, double y, double scale) {
    // The full rectangle comes first, then the work area, both in physical pixels, then the scale.
    // The work area is 1040 high, which is the limit the shrinking rows meet.
    return {x, y, 1920, 1080, x, y, 1920, 1040, scale};
}

TEST(WhiteboardStoredGeometry, OffScreenMovesIntoThePrimaryWorkAreaAndTooLargeShrinksToFit) {
    const Area primary = monitor(0, 0, 1.0);
    const Area right = monitor(1920, 0, 1.0);
    const Area hidpi = monitor(0, 0, 2.0);  // 960 x 520 logical work area
    struct Case {
        const char* what;
        Geometry stored;
        std::vector<Area> monitors;
        std::optional<Area> primary;
        Geometry applied;
    };
    // A corner at x 2100 lies on the second monitor only while that is attached. Without it, x
    // becomes 1920 - 960 = 960, the last place where the full width fits, and y stays at 50. The
    // tall window on the primary monitor keeps its corner at 10, 10, because only an off-screen
    // corner is moved. At scale 2 the monitor is 960 logical pixels wide, so a corner at x 1000 is
    // off screen: the size is cut to 960 x 520 and the corner goes to 0, 0.
    const Case cases[] = {
        {"on the primary monitor", {960, 640, 100, 100}, {primary}, primary, {960, 640, 100, 100}},
        {"on the second monitor",
         {960, 640, 2100, 50},
         {primary, right},
         primary,
         {960, 640, 2100, 50}},
        {"the second monitor unplugged",
         {960, 640, 2100, 50},
         {primary},
         primary,
         {960, 640, 1920 - 960, 50}},
        {"above the desktop", {960, 640, 100, -2000}, {primary}, primary, {960, 640, 100, 0}},
        {"off screen and larger than the work area",
         {4000, 3000, -5000, 10},
         {primary},
         primary,
         {1920, 1040, 0, 0}},
        {"on screen but taller than the work area",
         {800, 2000, 10, 10},
         {primary},
         primary,
         {800, 1040, 10, 10}},
        {"the scale rose since it was stored",
         {1600, 900, 1000, 500},
         {hidpi},
         hidpi,
         {960, 520, 0, 0}},
        {"nothing known of the monitors",
         {4000, 3000, -5000, 10},
         {},
         std::nullopt,
         {4000, 3000, -5000, 10}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(wb::fit_on_screen(c.stored, c.monitors, c.primary), c.applied) << c.what;
}

TEST(WhiteboardOptions, BorderlessTopMostResizableWithATaskbarEntryAndFullScreenWhenStored) {
    for (bool fullscreen : {false, true}) {
        const auto o = wb::whiteboard_options(fullscreen);
        EXPECT_EQ(o.label, "whiteboard");
        EXPECT_EQ(o.route, "/whiteboard");
        EXPECT_EQ(o.title, "Tamberlo鼠标助手");
        EXPECT_EQ(o.inner_size, (LogicalSize{960, 640}));
        EXPECT_EQ(o.min_inner_size, (LogicalSize{100, 100}));
        EXPECT_EQ(o.fullscreen, fullscreen);
        EXPECT_TRUE(o.resizable && o.always_on_top && o.accept_first_mouse && o.visible &&
                    o.focus && o.shadow);
        // No position is set here even for a windowed board; the opener adds one when a usable
        // geometry is stored.
        EXPECT_FALSE(o.decorations || o.skip_taskbar || o.transparent || o.position);
    }
    const auto q = window::quick_draw_options();
    EXPECT_EQ(q.label, "quick_draw");
    EXPECT_EQ(q.route, "/quick-draw");
    EXPECT_EQ(q.title, "快速抽签");
    EXPECT_EQ(q.inner_size, (LogicalSize{420, 414}));
    EXPECT_TRUE(q.transparent && q.always_on_top && q.center && q.accept_first_mouse && q.focus &&
                q.visible);
    EXPECT_FALSE(q.decorations || q.shadow || q.resizable || q.skip_taskbar);
}

// ---- the window through the shell

// A window that keeps its state and records what it is asked to do.
class Window : public shell::webview::NullWebviewWindow {
public:
    // The base is built before the members, so the label is read from the options before they are
    // moved away.
    Window(shell::App& app, WindowOptions o)
        : NullWebviewWindow(o.label), app_(app), options(std::move(o)) {}

    // Destroys the window without a CloseRequested event, so a test can get rid of a board without
    // going through the user's close path.
    base::Status close() override { return gone("close"); }
    base::Status request_close() override {
        calls.push_back("request_close");
        // Sent while the window is still registered and its state can be read, which is the moment
        // to store geometry. The handler cannot refuse: destruction follows in any case.
        if (handler) handler({WindowEvent::Kind::CloseRequested});
        return gone("destroy");
    }
    base::Status show() override { return note("show", show_answer); }
    base::Status set_focus() override { return note("focus", focus_answer); }
    base::Status set_fullscreen(bool on) override {
        // Changed before the call is recorded, so a later state query reports the new mode.
        state_.fullscreen = on;
        return note(on ? "full screen" : "windowed");
    }
    // Sends Resized from inside the call, so a snap made in the handler re-enters it. This ends
    // because the new size is within tolerance: 1777.78 x 1000 is kept as 1777 x 1000, a ratio of
    // 1.777, less than 0.001 from 16:9, and no second size is asked for.
    base::Status set_size(LogicalSize size) override {
        sizes.push_back(size);
        state_.inner_size = {int(size.width * scale), int(size.height * scale)};
        if (handler) handler({WindowEvent::Kind::Resized});
        return {};
    }
    base::Result<double> scale_factor() const override { return scale; }
    base::Result<shell::webview::WindowState> state() const override {
        // Makes the query fail while the window otherwise works, to show that closing and the
        // guard cope with an unknown state.
        if (state_fails) return base::fail("no state");
        return state_;
    }
    std::optional<std::uintptr_t> native_handle() const override { return handle; }
    void on_event(std::function<void(const WindowEvent&)> h) override { handler = std::move(h); }

    // The user resizes or moves it (physical pixels).
    void place(int x, int y, int w, int h) {
        state_.outer_position = {x, y};
        state_.inner_size = {w, h};
        if (handler) handler({WindowEvent::Kind::Resized});
    }

    shell::App& app_;
    WindowOptions options;
    std::vector<std::string> calls;
    std::vector<LogicalSize> sizes;
    double scale = 1.0;
    bool state_fails = false;
    base::Status show_answer, focus_answer;
    std::optional<std::uintptr_t> handle;
    shell::webview::WindowState state_;
    std::function<void(const WindowEvent&)> handler;
    // Runs once the label is free and before the window's Destroyed event.
    std::function<void()> on_label_freed;

private:
    base::Status note(std::string call, base::Status answer = {}) {
        calls.push_back(std::move(call));
        return answer;
    }
    // The order matters: the label is released, then the hook runs, then Destroyed is sent. Code
    // in the hook can therefore open a new window under the same label while the old one still has
    // its last event to deliver.
    base::Status gone(std::string call) {
        calls.push_back(std::move(call));
        app_.remove_window(label_);
        if (on_label_freed) on_label_freed();
        if (handler) handler({WindowEvent::Kind::Destroyed});
        return {};
    }
};

class Host : public shell::webview::Host {
public:
    base::Result<std::shared_ptr<shell::webview::WebviewWindow>> create(
        shell::App& app, const WindowOptions& options) override {
        if (refuse) return base::fail(*refuse);
        // Two windows with one label are refused, so a test that opens a second board must have
        // removed the first.
        if (app.window(options.label)) return base::fail("a window with this label exists");
        auto w = std::make_shared<Window>(app, options);
        w->handle = handle;
        w->scale = scale;
        const auto size = options.inner_size.value_or(LogicalSize{800, 600});
        // Options are in logical pixels and the state in physical ones. At scale 1.5, 960 x 640
        // becomes 1440 x 960; fractions are cut off.
        w->state_.inner_size = {int(size.width * scale), int(size.height * scale)};
        if (options.position)
            w->state_.outer_position = {int(options.position->x * scale),
                                        int(options.position->y * scale)};
        w->state_.fullscreen = options.fullscreen;
        // Holds a reference beside the app's, so tests can still inspect a window after it was
        // removed.
        created.push_back(w);
        app.add_window(w);
        return w;
    }
    std::shared_ptr<Window> last() { return created.empty() ? nullptr : created.back(); }

    std::optional<std::string> refuse;
    std::optional<std::uintptr_t> handle;
    double scale = 1.0;
    std::vector<std::shared_ptr<Window>> created;
};

class WhiteboardWindow : public ::testing::Test {
protected:
    WhiteboardWindow() {
        dir = fs::temp_directory_path() /
              ("whiteboard-window-" +
               std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
        // Clears what an earlier run may have left, because a leftover settings file would change
        // how the first board opens.
        fs::remove_all(dir);
        stores = std::make_shared<shell::StoreCollection>(dir);
        command::ports(app).set(stores);
        shell::webview::install_host(app, host);
        wb::register_aspect_state(app);
        command::ports(app).set(wb::whiteboard_overlay_port(nullptr));
        // Fetched back from the app's ports, so the tests use the port that is registered there.
        port = command::ports(app).overlay();
        // Three hooks over the fixture's fields: end whatever try-out runs, give the id of the
        // running try-out if it is for the named tool (0 otherwise), and end a try-out by id. Each
        // ending also records its collapse flag in the list of endings.
        spotlight::set_trial_hooks(
            {[this](shell::App&, bool collapse) {
                 ended.push_back(collapse);
                 trial.reset();
             },
             [this](std::string_view tool) -> std::uint64_t {
                 return trial && tool == *trial ? trial_id : 0;
             },
             [this](shell::App&, std::uint64_t id, bool collapse) {
                 // An id from an earlier try-out is refused, so a late event cannot end the one
                 // running now.
                 if (!trial || id != trial_id) return false;
                 ended.push_back(collapse);
                 trial.reset();
                 return true;
             }});
    }
    ~WhiteboardWindow() override {
        // The hooks capture this fixture and are not tied to an app, so they must be cleared
        // before it goes away; otherwise the next test would call into a dead object.
        spotlight::set_trial_hooks({});
        fs::remove_all(dir);
    }
    json saved(const char* name) {
        std::ifstream in(dir / name);
        // A file that was never written reads as JSON null, which lets a test tell "nothing
        // stored" from an empty or changed file.
        if (!in) return nullptr;
        return json::parse(in);
    }
    void store(const char* name, const char* key, json value) {
        auto s = *stores->open(name);
        s->set(key, std::move(value));
        // Saved at once, so the file on disk matches before a test takes its "before" copy.
        ASSERT_TRUE(s->save());
    }
    void lock(bool on) { ASSERT_TRUE(port->set_whiteboard_aspect_lock(app, on)); }

    shell::App app{shell::Identity{"P", "1", "id"}, shell::Paths{},
                   std::make_unique<shell::QueueLoop>()};
    std::shared_ptr<Host> host = std::make_shared<Host>();
    fs::path dir;
    std::shared_ptr<shell::StoreCollection> stores;
    std::shared_ptr<command::OverlayPort> port;
    std::optional<std::string> trial;
    std::uint64_t trial_id = 1;  // the running try-out's id
    std::vector<bool> ended;
};

TEST_F(WhiteboardWindow, OpeningWhileOpenChangesNothing) {
    wb::open_whiteboard(app);
    auto first = host->last();
    ASSERT_TRUE(first);
    wb::open_whiteboard(app);
    EXPECT_EQ(host->created.size(), 1u);
    // Creation is not recorded as a call, so an empty list means the second open did nothing to
    // the window.
    EXPECT_TRUE(first->calls.empty()) << "neither shown, focused nor moved";
}

TEST_F(WhiteboardWindow, StoredFullScreenOpensFullScreenWithoutTheStoredGeometry) {
    store("config.json", "whiteboard_window",
          {{"width", 700}, {"height", 500}, {"x", 30}, {"y", 40}});
    store("whiteboard.json", "fullscreen", true);
    wb::open_whiteboard(app);
    const auto& o = host->last()->options;
    EXPECT_TRUE(o.fullscreen);
    // The default size and the absent position show that the stored 700 x 500 at 30, 40 was not
    // used.
    EXPECT_EQ(o.inner_size, (LogicalSize{960, 640}));
    EXPECT_FALSE(o.position);
}

TEST_F(WhiteboardWindow, AFullScreenValueThatIsNotTrueOpensWindowedAtTheStoredGeometry) {
    store("config.json", "whiteboard_window",
          {{"width", 700}, {"height", 500}, {"x", 30}, {"y", 40}});
    // Only the JSON value true counts as full screen; the text "true" and the number 1 are not
    // converted.
    for (json value : {json(false), json("true"), json(1)}) {
        store("whiteboard.json", "fullscreen", value);
        wb::open_whiteboard(app);
        const auto& o = host->last()->options;
        EXPECT_FALSE(o.fullscreen) << value;
        EXPECT_EQ(o.inner_size, (LogicalSize{700, 500})) << value;
        ASSERT_TRUE(o.position) << value;
        EXPECT_EQ(o.position->x, 30);
        // Frees the label for the next value, as an open board would be left alone. Plain close()
        // is used so that no close request reaches the code that stores geometry.
        host->last()->close();
    }
}

TEST_F(WhiteboardWindow, AMalformedStoredGeometryIsIgnored) {
    // Not an object, a coordinate of the wrong type, and a missing y. Both objects carry the
    // default size, so the absent position is what shows that the record was dropped as a whole.
    for (json record :
         {json("960x640"), json({{"width", 960}, {"height", 640}, {"x", "left"}, {"y", 0}}),
          json({{"width", 960}, {"height", 640}, {"x", 1}})}) {
        store("config.json", "whiteboard_window", record);
        wb::open_whiteboard(app);
        EXPECT_EQ(host->last()->options.inner_size, (LogicalSize{960, 640})) << record;
        EXPECT_FALSE(host->last()->options.position) << record;
        host->last()->close();
    }
}

TEST_F(WhiteboardWindow, ClosingAWindowedOneStoresItsLogicalGeometryAndTheNextOpensThere) {
    host->scale = 1.5;
    ASSERT_TRUE(port->open_whiteboard_window(app));
    // Physical pixels at scale 1.5: 1440 x 960 at 300, 150 must be stored as 960 x 640 at 200,
    // 100. Without the division, the board would grow and drift each time it was reopened.
    host->last()->place(300, 150, 1440, 960);
    ASSERT_TRUE(port->close_whiteboard_window(app));
    EXPECT_FALSE(app.window("whiteboard"));
    EXPECT_EQ(saved("config.json")["whiteboard_window"],
              json({{"width", 960.0}, {"height", 640.0}, {"x", 200.0}, {"y", 100.0}}));
    wb::open_whiteboard(app);
    EXPECT_EQ(host->last()->options.inner_size, (LogicalSize{960, 640}));
    EXPECT_EQ(host->last()->options.position->x, 200);
    EXPECT_EQ(host->last()->options.position->y, 100);
}

TEST_F(WhiteboardWindow, ClosingAFullScreenOneOrOneWhoseStateFailsLeavesTheStoredGeometry) {
    store("config.json", "whiteboard_window",
          {{"width", 700.0}, {"height", 500.0}, {"x", 30.0}, {"y", 40.0}});
    const json before = saved("config.json");
    wb::open_whiteboard(app);
    ASSERT_TRUE(port->set_whiteboard_fullscreen(app, true));
    wb::close_whiteboard(app);
    EXPECT_EQ(saved("config.json"), before);
    EXPECT_EQ(saved("whiteboard.json")["fullscreen"], true);

    // The switch above was recorded as true. Without this reset, the next board would open full
    // screen and the failing state query would not be tested on a windowed one.
    store("whiteboard.json", "fullscreen", false);
    wb::open_whiteboard(app);
    host->last()->state_fails = true;
    wb::close_whiteboard(app);
    EXPECT_EQ(saved("config.json"), before);
    EXPECT_FALSE(app.window("whiteboard")) << "the window still closes";
}

TEST_F(WhiteboardWindow, ATryOutNeverStoresGeometryOrTheFullScreenChoiceAndItsEndFollowsTheWindow) {
    trial = "whiteboard";
    wb::open_whiteboard(app);
    ASSERT_TRUE(port->set_whiteboard_fullscreen(app, true));
    EXPECT_EQ(host->last()->calls, std::vector<std::string>{"full screen"})
        << "the switch itself happens";
    ASSERT_TRUE(port->set_whiteboard_fullscreen(app, false));
    // A size and place that would be stored on an ordinary close, so the missing file below is due
    // to the try-out.
    host->last()->place(10, 10, 800, 450);
    EXPECT_TRUE(ended.empty());
    host->last()->request_close();
    EXPECT_EQ(saved("config.json"), nullptr);
    EXPECT_EQ(saved("whiteboard.json"), nullptr);
    EXPECT_EQ(ended, std::vector<bool>{true})
        << "destroying the window ends the whiteboard try-out";

    // A window opened outside the try-out stores its geometry even if a try-out started since.
    wb::open_whiteboard(app);
    trial = "spotlight";
    host->last()->request_close();
    EXPECT_TRUE(saved("config.json").contains("whiteboard_window"));
    EXPECT_EQ(ended.size(), 1u) << "another tool's try-out is not ended";
}

// The tutorial stops the board's try-out and starts it again at once: the new start finds the
// label free and opens a new board before the old one's Destroyed event. That event ends only the
// try-out its board was opened for.
TEST_F(WhiteboardWindow, ABoardGoneAsItsTryOutStartsAgainLeavesTheNewTryOutAndBoard) {
    trial = "whiteboard";
    wb::open_whiteboard(app);
    auto old = host->last();
    trial.reset();  // stopped; its board is asked to close
    // Runs between the release of the label and the old board's Destroyed event. The new try-out
    // has id 2 while the old board still carries id 1, so the tool name alone could not tell them
    // apart.
    old->on_label_freed = [&] {
        trial = "whiteboard";
        trial_id = 2;
        wb::open_whiteboard(app);
    };
    old->request_close();
    ASSERT_EQ(host->created.size(), 2u) << "the new start opened its board";
    EXPECT_TRUE(ended.empty()) << "the new try-out was ended by the old board";
    EXPECT_EQ(trial, "whiteboard");
    EXPECT_TRUE(app.window("whiteboard"));
    // The new board's own end still ends its try-out.
    host->last()->request_close();
    EXPECT_EQ(ended, std::vector<bool>{true});
}

TEST_F(WhiteboardWindow, FullScreenAndSnapOnAnAbsentWindowDoNothing) {
    EXPECT_TRUE(port->set_whiteboard_fullscreen(app, true));
    EXPECT_TRUE(port->whiteboard_snap_to_aspect_16_9(app));
    wb::close_whiteboard(app);
    EXPECT_TRUE(host->created.empty());
    // The full-screen choice is not recorded either when there is no window to switch.
    EXPECT_EQ(saved("whiteboard.json"), nullptr);
}

TEST_F(WhiteboardWindow, TheSnapOnRequestMakesSixteenByNineAndSkipsAFullScreenWindow) {
    host->scale = 2.0;
    wb::open_whiteboard(app);
    auto w = host->last();
    w->place(0, 0, 2000, 2000);  // lock off: a resize snaps nothing
    EXPECT_TRUE(w->sizes.empty());
    ASSERT_TRUE(port->whiteboard_snap_to_aspect_16_9(app));
    ASSERT_EQ(w->sizes.size(), 1u);
    // The 2000 physical pixels are 1000 logical ones at scale 2, and the height follows as 562.5.
    EXPECT_EQ(w->sizes[0], (LogicalSize{1000, 562.5}));

    // A ratio of about 2.22 would be snapped in a windowed board, so the unchanged count below
    // comes from full screen alone.
    w->place(0, 0, 4000, 1800);
    ASSERT_TRUE(port->set_whiteboard_fullscreen(app, true));
    ASSERT_TRUE(port->whiteboard_snap_to_aspect_16_9(app));
    EXPECT_EQ(w->sizes.size(), 1u);
}

TEST_F(WhiteboardWindow, WithTheLockOnEveryResizeSnapsWithTheTighterTolerance) {
    wb::open_whiteboard(app);
    auto w = host->last();
    // The board is 960 x 640 here, far from 16:9, yet turning the lock on asks for no size; the
    // single entry counted below comes from the resize.
    lock(true);
    w->place(0, 0, 1787, 1000);
    ASSERT_EQ(w->sizes.size(), 1u) << "1.787 is corrected after a resize";
    EXPECT_DOUBLE_EQ(w->sizes[0].width, 1000 * 16.0 / 9.0);
    EXPECT_DOUBLE_EQ(w->sizes[0].height, 1000);
    lock(false);
    w->place(0, 0, 1000, 1000);
    EXPECT_EQ(w->sizes.size(), 1u);
}

TEST_F(WhiteboardWindow, TheGuardActsOnlyWhileLockedOpenAndWindowed) {
    EXPECT_FALSE(wb::guard_applies(app));
    // The conditions are changed one at a time from here: lock without window, then both, then
    // full screen, then the lock off again.
    lock(true);
    EXPECT_FALSE(wb::guard_applies(app)) << "no window";
    wb::open_whiteboard(app);
    EXPECT_TRUE(wb::guard_applies(app));
    host->last()->state_fails = true;
    EXPECT_TRUE(wb::guard_applies(app)) << "a failed full-screen query counts as windowed";
    host->last()->state_fails = false;
    ASSERT_TRUE(port->set_whiteboard_fullscreen(app, true));
    EXPECT_FALSE(wb::guard_applies(app));
    ASSERT_TRUE(port->set_whiteboard_fullscreen(app, false));
    lock(false);
    EXPECT_FALSE(wb::guard_applies(app));
}

TEST_F(WhiteboardWindow, TheGuardIsPostedToTheMainThreadForAWindowWithAHandle) {
    std::vector<std::uintptr_t> installed;
    wb::set_guard_installer(app,
                            [&](shell::App&, std::uintptr_t hwnd) { installed.push_back(hwnd); });
    wb::open_whiteboard(app);  // no handle: nothing to subclass
    // Frees the label, so the next open creates a new window, this time with the handle set below.
    host->last()->close();
    host->handle = 0x1234;
    wb::open_whiteboard(app);
    EXPECT_TRUE(installed.empty()) << "not installed on the calling thread";
    // Runs the posted installation. One entry is expected, since the first board had no handle.
    static_cast<shell::QueueLoop&>(app.loop()).drain();
    EXPECT_EQ(installed, std::vector<std::uintptr_t>{0x1234});
}

// Uses its own app because the fixture registers the aspect state. Before registration the command
// succeeds but has nowhere to keep the value, so the lock reads as off; afterwards the same
// command takes effect.
TEST(WhiteboardAspectLock, WithoutItsStateTheCommandAnswersNull) {
    shell::App app{shell::Identity{"P", "1", "id"}, shell::Paths{},
                   std::make_unique<shell::QueueLoop>()};
    auto port = wb::whiteboard_overlay_port(nullptr);
    EXPECT_TRUE(port->set_whiteboard_aspect_lock(app, true));
    EXPECT_FALSE(wb::aspect_locked(app));
    wb::register_aspect_state(app);
    EXPECT_TRUE(port->set_whiteboard_aspect_lock(app, true));
    EXPECT_TRUE(wb::aspect_locked(app));
    EXPECT_TRUE(port->set_whiteboard_aspect_lock(app, false));
    EXPECT_FALSE(wb::aspect_locked(app));
}

TEST_F(WhiteboardWindow, QuickDrawIsCreatedOnceThenShownAndFocusedWithTheFirstFailureAnswered) {
    ASSERT_TRUE(port->open_quick_draw_window(app));
    auto w = host->last();
    EXPECT_EQ(w->options.label, "quick_draw");
    ASSERT_TRUE(port->open_quick_draw_window(app));
    EXPECT_EQ(host->created.size(), 1u);
    // The first command only creates the window. These two calls come from the second one, show
    // before focus.
    EXPECT_EQ(w->calls, (std::vector<std::string>{"show", "focus"}));

    w->calls.clear();
    w->show_answer = base::fail("show refused");
    auto shown = port->open_quick_draw_window(app);
    ASSERT_FALSE(shown);
    EXPECT_EQ(shown.error(), "show refused");
    EXPECT_EQ(w->calls, std::vector<std::string>{"show"}) << "no focus after a failed show";

    w->show_answer = {};
    w->focus_answer = base::fail("focus refused");
    auto focused = port->open_quick_draw_window(app);
    ASSERT_FALSE(focused);
    EXPECT_EQ(focused.error(), "focus refused");

    // Removes the window so that the next command has to create one, which is where the host's
    // refusal applies.
    w->close();
    host->refuse = "creation refused";
    auto created = port->open_quick_draw_window(app);
    ASSERT_FALSE(created);
    EXPECT_EQ(created.error(), "creation refused");
}

}  // namespace
