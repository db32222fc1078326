/*
 * Tests the controls windows without native ones. The first group checks the geometry, the layout
 * bounds and the style masks as plain functions. The rest runs the real functions against a fake
 * host, fake windows, a fake desk and a recording affinity layer, which keep what they were told
 * so that tests can compare it. Work posted to the main loop waits in a queue until drain runs it,
 * so a test can look at the state before and after, or change it in between. The Controls fixture
 * wires these parts together, and Placing adds a connected show with its windows open.
 */
#include "desktop/powerpoint/controls.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <filesystem>
#include <future>
#include <thread>

#include "base/log.h"
#include "desktop/command/dispatcher.h"
#include "desktop/command/ports.h"
#include "desktop/powerpoint/service.h"
#include "shell/invoke.h"
#include "shell/store.h"
#include "desktop/powerpoint/test_support.h"
#include "desktop/window/toolbar/toolbar_capture.h"
#include "shell/webview/null_window.h"
#include "shell/webview/window.h"

namespace tamberlo_desktop_lib::powerpoint {
namespace {

using namespace std::chrono_literals;
using shell::webview::WindowEvent;
using shell::webview::WindowOptions;
using testing::BridgeApp;

// Enabled by default, since most cases need that; tests of disabled layouts or capture exclusion
// change the field afterwards.
ControlsLayout layout_of(std::string anchor, double w, double h, double offset = 0,
                         std::optional<ControlsContent> content = std::nullopt) {
    ControlsLayout l;
    l.anchor = std::move(anchor);
    l.width = w;
    l.height = h;
    l.enabled = true;
    l.offset = offset;
    l.content = content;
    return l;
}

// ---- pure rules

TEST(ControlsGeometry, PositionFollowsTheAnchorOffsetAndContentInset) {
    // Window size and margin are given directly in physical pixels. The layouts carry 0 × 0
    // because position_controls does not read their width and height.
    const ScreenRect fhd{0, 0, 1920, 1080};
    // With inset 0 the side-bar correction runs but leaves x at the plain margin: 1920 - (72 + 18)
    // + 0 = 1830.
    const ControlsContent inset0{72, 200, 0, 0};
    struct Case {
        const char* name;
        ScreenRect monitor;
        std::int32_t w, h, margin;
        ControlsLayout layout;
        double scale;
        std::int32_t cw;
        ScreenPoint expected;
    } cases[] = {
        // the worked example at scale 1.5 (margin 18)
        {"bottomRight", fhd, 300, 120, 18, layout_of("bottomRight", 0, 0, -40), 1.5, 300, {1542, 942}},
        {"bottomLeft", fhd, 300, 120, 18, layout_of("bottomLeft", 0, 0, 40), 1.5, 300, {78, 942}},
        {"left", fhd, 72, 291, 18, layout_of("left", 0, 0, 20, inset0), 1.5, 72, {18, 424}},
        {"right", fhd, 72, 291, 18, layout_of("right", 0, 0, -20, inset0), 1.5, 72, {1830, 364}},
        {"topRight", fhd, 66, 78, 18, layout_of("topRight", 0, 0, 0), 1.5, 66, {1836, 18}},
        // a bar taller than the monitor sits on its top edge
        {"left too tall", {0, 100, 800, 600}, 72, 700, 12, layout_of("left", 0, 0, 50), 1, 72, {12, 100}},
        {"right too tall", {0, 100, 800, 600}, 72, 700, 12, layout_of("right", 0, 0, -50), 1, 72, {716, 100}},
        // +300 stays right-most, -300 moves left but never past the left edge
        {"offset +300", fhd, 300, 120, 12, layout_of("bottomRight", 0, 0, 300), 1, 300, {1608, 948}},
        {"offset -300", fhd, 300, 120, 12, layout_of("bottomRight", 0, 0, -300), 1, 300, {1308, 948}},
        {"offset -300 narrow", {100, 0, 500, 400}, 300, 120, 12, layout_of("bottomRight", 0, 0, -300), 1, 300, {100, 268}},
        {"bottomLeft +300 capped", {0, 0, 400, 400}, 300, 120, 12, layout_of("bottomLeft", 0, 0, 300), 1, 300, {88, 268}},
        // a monitor lower than 2m + h: the button sits at yb
        {"topRight low monitor", {0, 0, 800, 90}, 66, 78, 12, layout_of("topRight", 0, 0, 0), 1, 66, {722, 0}},
        {"topRight lowish monitor", {0, 0, 800, 95}, 66, 78, 12, layout_of("topRight", 0, 0, 0), 1, 66, {722, 5}},
        // an unknown anchor is placed like bottomRight
        {"unknown anchor", fhd, 300, 120, 18, layout_of("middle", 0, 0, -40), 1.5, 300, {1542, 942}},
        // a right bar with inset 8 at scale 2: 16 pixels further right than R - (cw + m)
        {"right inset 8", fhd, 80, 300, 24, layout_of("right", 0, 0, 0, ControlsContent{40, 200, 0, 8}), 2, 80, {1832, 390}},
        {"left inset 8", fhd, 80, 300, 24, layout_of("left", 0, 0, 0, ControlsContent{40, 200, 0, 8}), 2, 80, {8, 390}},
        // the content correction applies to side bars only
        {"bottomRight inset ignored", fhd, 300, 120, 18, layout_of("bottomRight", 0, 0, 0, ControlsContent{40, 40, 0, 8}), 1.5, 300, {1602, 942}},
        // monitors off the origin
        {"negative origin", {-1280, -200, 0, 824}, 300, 120, 12, layout_of("bottomLeft", 0, 0, 0), 1, 300, {-1268, 692}},
    };
    // The side bars at scale 1.5: the centre is (1080 - 291) / 2 = 394, and offsets of 20 and -20
    // become 30 and -30, giving 424 and 364. For "offset -300 narrow", xr is 500 - 312 = 188, and
    // 188 - 300 is raised to the monitor's left edge at 100.
    for (const auto& c : cases) {
        EXPECT_EQ(position_controls(c.monitor, c.w, c.h, c.margin, c.layout, c.scale, c.cw), c.expected)
            << c.name;
    }
}

// The pair 2.5 and -2.5 tells rounding away from zero apart from rounding to even, which would
// give 2 and -2. The NaN and 1e300 rows cover the branches that come before the integer cast.
TEST(ControlsGeometry, CssPixelsRoundHalfAwayFromZeroAndSaturate) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double css, scale;
        std::int32_t expected;
    } cases[] = {
        {12, 1.5, 18},  {12, 1.25, 15}, {2.5, 1, 3},   {-2.5, 1, -3},
        {0.49, 1, 0},   {nan, 1, 0},    {1e300, 1, std::numeric_limits<std::int32_t>::max()},
        {-1e300, 1, std::numeric_limits<std::int32_t>::min()},
    };
    for (const auto& c : cases) EXPECT_EQ(to_physical(c.css, c.scale), c.expected) << c.css;
}

// The right-hand rows come from 500 - (200 + 16) = 284 and 284 + 200 = 484. An unknown anchor hugs
// the left here, although position_controls places it like bottomRight; layout_acceptable refuses
// such an anchor before either is reached through the command.
TEST(ControlsGeometry, RegionHugsTheAnchoredSide) {
    const ControlsContent box{100, 40, 5, 8};  // scale 2: 200 × 80 at top 10, inset 16
    struct Case {
        const char* anchor;
        ScreenRect expected;
    } cases[] = {
        {"bottomRight", {284, 10, 484, 90}},  // ends 16 px from the right side of a 500 px client
        {"topRight", {284, 10, 484, 90}},
        {"right", {284, 10, 484, 90}},
        {"bottomLeft", {16, 10, 216, 90}},    // starts 16 px from the left side
        {"left", {16, 10, 216, 90}},
        {"anything else", {16, 10, 216, 90}},
    };
    for (const auto& c : cases) EXPECT_EQ(controls_region(c.anchor, box, 2, 500), c.expected) << c.anchor;
}

// Accepted rows sit exactly on a limit and several refused ones just beyond it, such as 24 against
// 23.99 and 300 against 300.5. A change from an inclusive to an exclusive comparison therefore
// fails here.
TEST(ControlsLayoutRules, BoundsAreInclusiveAndTheAnchorMustMatchTheCallersRow) {
    // Top and inset are 0, their lowest accepted values, while width and height have to be at
    // least 1.
    const ControlsContent ok_box{10, 10, 0, 0};
    struct Case {
        const char* name;
        std::string label;
        ControlsLayout layout;
        bool accepted;
    } cases[] = {
        {"smallest", "powerpoint_controls", layout_of("bottomRight", 24, 32, -300), true},
        {"largest", "powerpoint_controls", layout_of("bottomRight", 800, 1000, 300), true},
        {"content top and inset 0", "powerpoint_controls_left", layout_of("left", 72, 291, 0, ok_box), true},
        {"content at its upper bounds", "powerpoint_controls_right",
         layout_of("right", 72, 291, 0, ControlsContent{800, 1000, 1000, 800}), true},
        {"end-show button", "powerpoint_end_show_button", layout_of("topRight", 66, 78), true},
        {"width 23.99", "powerpoint_controls", layout_of("bottomRight", 23.99, 82), false},
        {"width 800.5", "powerpoint_controls", layout_of("bottomRight", 800.5, 82), false},
        {"height 1000.5", "powerpoint_controls", layout_of("bottomRight", 288, 1000.5), false},
        {"height 31", "powerpoint_controls", layout_of("bottomRight", 288, 31), false},
        {"offset 300.5", "powerpoint_controls", layout_of("bottomRight", 288, 82, 300.5), false},
        {"offset -300.5", "powerpoint_controls", layout_of("bottomRight", 288, 82, -300.5), false},
        {"offset infinite", "powerpoint_controls",
         layout_of("bottomRight", 288, 82, std::numeric_limits<double>::infinity()), false},
        {"width NaN", "powerpoint_controls",
         layout_of("bottomRight", std::numeric_limits<double>::quiet_NaN(), 82), false},
        {"content width 0", "powerpoint_controls", layout_of("bottomRight", 288, 82, 0, ControlsContent{0, 10, 0, 0}), false},
        {"content top 1000.5", "powerpoint_controls", layout_of("bottomRight", 288, 82, 0, ControlsContent{1, 10, 1000.5, 0}), false},
        {"content inset -1", "powerpoint_controls", layout_of("bottomRight", 288, 82, 0, ControlsContent{1, 10, 0, -1}), false},
        {"left from powerpoint_controls", "powerpoint_controls", layout_of("left", 72, 291), false},
        {"label outside the table", "toolbar", layout_of("bottomRight", 288, 82), false},
    };
    for (const auto& c : cases) EXPECT_EQ(layout_acceptable(c.label, c.layout), c.accepted) << c.name;
}

TEST(ControlsFrameRules, CaptionBitsAndEdgesStayOffAndNoActivateStaysOn) {
    // The caption bits and scroll_bars together cover bits 16 to 23. The mask 0xFF30FFFF keeps
    // just 0x00300000 of them, so the first check would notice a mask that clears the whole byte.
    constexpr std::uint32_t caption_bits = 0x00CF0000;  // caption, system menu, frame, boxes
    constexpr std::uint32_t scroll_bars = 0x00300000;
    constexpr std::uint32_t popup_visible = 0x90000000;
    EXPECT_EQ(frameless_style(popup_visible | caption_bits | scroll_bars), popup_visible | scroll_bars);
    // These are exactly the bits that 0xFFFDFCFE clears; the bits of topmost_tool lie outside them
    // and have to come through.
    constexpr std::uint32_t edges = 0x00020301;  // static, client, window edge, dialog frame
    constexpr std::uint32_t topmost_tool = 0x00000088;
    EXPECT_EQ(frameless_ex_style(edges | topmost_tool | kNoActivate), topmost_tool | kNoActivate);
    // The input lacks kNoActivate on purpose: the guard has to add the bit, not merely keep it.
    EXPECT_EQ(guarded_ex_style(edges | topmost_tool), topmost_tool | kNoActivate);
}

// ---- windows through the shell, natively

struct FakeWindow final : shell::webview::NullWebviewWindow {
    // Keeps the options it was built with, so that the opening test can read them back, and the
    // handle under which FakeDesk and the affinity layers know this window.
    FakeWindow(shell::App& app, WindowOptions o, std::uintptr_t handle)
        : NullWebviewWindow(o.label), app(app), options(std::move(o)), handle(handle) {}
    std::optional<std::uintptr_t> native_handle() const override { return handle; }
    base::Result<double> scale_factor() const override { return scale; }
    bool is_visible() const override { return visible; }
    base::Status hide() override {
        // Recorded before the failure switch is looked at, so calls lists attempts and not
        // successes. set_size and close do the same.
        calls.push_back("hide");
        if (hide_fails) return base::fail("hide broke");
        visible = false;
        return {};
    }
    base::Status show() override {
        visible = true;
        return {};
    }
    base::Status set_size(shell::webview::LogicalSize size) override {
        // The sizes are cut to whole numbers for the text, so two sizes that differ only in a
        // fraction look alike in calls.
        calls.push_back("size " + std::to_string(int(size.width)) + "x" + std::to_string(int(size.height)));
        if (size_fails) return base::fail("resize broke");
        return {};
    }
    // Ids count up from 1 and are not reused, so removing one handler cannot hit a later one.
    HandlerId add_event_handler(std::function<void(const WindowEvent&)> handler) override {
        handlers.emplace(next, std::move(handler));
        return next++;
    }
    void remove_event_handler(HandlerId id) override { handlers.erase(id); }
    // Three outcomes: a failure that leaves the window alone, a success after which the window
    // lives on until a test destroys it, and the default, where it is gone before close returns.
    base::Status close() override {
        calls.push_back("close");
        if (close_fails) return base::fail("DestroyWindow failed");
        if (outlives_close) return {};  // the system takes its time
        destroy();
        return {};
    }
    void destroy() {
        // Taken out of the app first, so find_window no longer finds it. Then the handlers hear
        // Destroyed, and clearing them drops the senders they own, which also disconnects the
        // receivers.
        app.remove_window(label_);
        for (auto& [id, h] : handlers) h(WindowEvent{WindowEvent::Kind::Destroyed});
        handlers.clear();
    }

    shell::App& app;
    WindowOptions options;
    std::uintptr_t handle;
    double scale = 1.0;
    bool visible = false;
    bool hide_fails = false, size_fails = false, close_fails = false, outlives_close = false;
    std::vector<std::string> calls;
    std::map<HandlerId, std::function<void(const WindowEvent&)>> handlers;
    HandlerId next = 1;
};

struct FakeHost final : shell::webview::Host {
    base::Result<std::shared_ptr<shell::webview::WebviewWindow>> create(shell::App& app,
                                                                        const WindowOptions& o) override {
        // Refuses before anything is built, so a refused window uses up no handle and does not
        // appear in built.
        if (fail_label == o.label) return base::fail("the backend refused " + o.label);
        // Handles follow the order of building, starting at 0x100. The first opening therefore
        // gives the rows of kControlsWindows 0x100 to 0x104.
        auto w = std::make_shared<FakeWindow>(app, o, next_handle++);
        built.push_back(w);
        // Registered with the app as a real host would do; without this open_controls would not
        // find the window and would build it again on the next call.
        app.add_window(w);
        return w;
    }
    // Searches from the newest, because a label can occur twice in built once a window was closed
    // and opened again.
    std::shared_ptr<FakeWindow> last(std::string_view label) {
        for (auto it = built.rbegin(); it != built.rend(); ++it)
            if ((*it)->options.label == label) return *it;
        return nullptr;
    }
    std::vector<std::shared_ptr<FakeWindow>> built;
    std::string fail_label;
    std::uintptr_t next_handle = 0x100;
};

// Stands in for the native side. Moves and regions are recorded in order with their handles, and
// the switches make a single kind of call fail.
struct FakeDesk final : ControlsDesk {
    void prepare_frame(std::uintptr_t hwnd) override { prepared.push_back(hwnd); }
    std::optional<WindowMetrics> metrics(std::uintptr_t hwnd) override {
        ++metric_reads;
        if (metrics_fail) return std::nullopt;
        auto it = sizes.find(hwnd);
        // Unless a test sets a size, the window measures 288 × 82, the size the controls windows
        // are created with at scale 1.
        const auto [w, h] = it == sizes.end() ? std::pair{288, 82} : it->second;
        // The rectangle starts at 500, 500, so code that took right or bottom for the width or
        // height would be caught. The client width equals the outer width, as for a window without
        // a frame.
        return WindowMetrics{{500, 500, 500 + w, 500 + h}, w};
    }
    ScreenRect monitor_rect(std::uintptr_t, ScreenRect) override { return monitor; }
    bool is_visible(std::uintptr_t hwnd) override {
        ++visibility_checks;
        // A handle not seen before is entered as not visible, so the first placement of a window
        // is not skipped.
        return visible[hwnd];
    }
    bool move_topmost(std::uintptr_t hwnd, ScreenPoint at) override {
        // Recorded before the failure is reported: a failed move still counts as an attempt. A
        // successful one makes the window visible, as the ControlsDesk contract says.
        moves.push_back({hwnd, at});
        if (move_fails) return false;
        visible[hwnd] = true;
        return true;
    }
    RegionOutcome set_region(std::uintptr_t hwnd, ScreenRect r) override {
        regions.push_back({hwnd, r});
        return region_outcome;
    }
    std::vector<std::uintptr_t> prepared;
    std::map<std::uintptr_t, std::pair<int, int>> sizes;
    std::map<std::uintptr_t, bool> visible;
    std::vector<std::pair<std::uintptr_t, ScreenPoint>> moves;
    std::vector<std::pair<std::uintptr_t, ScreenRect>> regions;
    ScreenRect monitor{0, 0, 1920, 1080};
    RegionOutcome region_outcome = RegionOutcome::Applied;
    bool metrics_fail = false, move_fails = false;
    int metric_reads = 0, visibility_checks = 0;
};

// Reads as not excluded and refuses each change. A request for exclusion therefore gets past the
// "already so" shortcut and reaches set, which notes the value it was asked for.
struct FailingAffinity final : DisplayAffinity {
    base::Result<std::uint32_t> get(std::uintptr_t) override { return kAffinityNone; }
    base::Status set(std::uintptr_t, std::uint32_t affinity) override {
        tried.push_back(affinity);
        return base::fail("Invalid access to memory location. (0x800703E6)");
    }
    std::vector<std::uint32_t> tried;
};

// Puts the fakes behind the real functions. The affinity layer is the real RecordingAffinity, so
// its behaviour is tested along the way.
class Controls : public ::testing::Test {
protected:
    // The members below are initialised before this body runs, so the host, the desk and the
    // affinity layer exist when they are handed to the app.
    Controls() {
        shell::webview::install_host(app(), host);
        use_controls_windows(app(), desk, affinity);
    }
    shell::App& app() { return *fixture.app; }
    Bridge& bridge() { return fixture.bridge(); }
    // Runs what was posted to the main loop, here on the test's own thread. Until it is called,
    // posted frames, regions, placements and hides have not happened.
    void drain() { static_cast<shell::QueueLoop&>(app().loop()).drain(); }
    // Writes the flag that controls_layout and place_controls read, under the same mutex they use.
    void set_connected(bool on) {
        std::lock_guard lock(bridge().state->mutex);
        bridge().state->value.connected = on;
    }
    std::shared_ptr<FakeWindow> window(std::string_view label) { return host->last(label); }
    // Returns a copy, so the lock is free again when the test compares it.
    std::optional<ControlsLayout> stored(const std::string& anchor) {
        std::lock_guard lock(bridge().controls_layouts->mutex);
        auto& map = bridge().controls_layouts->value;
        auto it = map.find(anchor);
        if (it == map.end()) return std::nullopt;
        return it->second;
    }
    std::shared_ptr<FakeWindow> opened(std::string_view label) {
        ControlsIdle idle;
        // EXPECT and not ASSERT, because ASSERT returns without a value and so cannot be used in a
        // function that returns one.
        EXPECT_TRUE(open_controls(app(), idle));
        // Runs the posted frame preparation now, so that it does not mix with what the test posts
        // later.
        drain();
        return window(label);
    }

    BridgeApp fixture;
    std::shared_ptr<FakeHost> host = std::make_shared<FakeHost>();
    std::shared_ptr<FakeDesk> desk = std::make_shared<FakeDesk>();
    std::shared_ptr<RecordingAffinity> affinity = std::make_shared<RecordingAffinity>();
};

TEST_F(Controls, OpeningBuildsTheFiveWindowsHiddenFramelessAndPreparesEachFrame) {
    base::log::Capture log;
    ControlsIdle idle;
    ASSERT_TRUE(open_controls(app(), idle));
    // An ASSERT, because the loop below indexes built by table row and must not run past its end.
    ASSERT_EQ(host->built.size(), 5u);
    for (std::size_t i = 0; i < kControlsWindows.size(); ++i) {
        const auto& o = host->built[i]->options;
        EXPECT_EQ(o.label, kControlsWindows[i].label);
        EXPECT_EQ(o.route, "/powerpoint");
        EXPECT_EQ(o.title, "PPT 标注");
        ASSERT_TRUE(o.inner_size && o.min_inner_size);
        EXPECT_EQ(*o.inner_size, (shell::webview::LogicalSize{288, 82}));
        EXPECT_EQ(*o.min_inner_size, (shell::webview::LogicalSize{24, 32}));
        EXPECT_FALSE(o.visible);
        EXPECT_FALSE(o.decorations);
        EXPECT_FALSE(o.shadow);
        EXPECT_TRUE(o.transparent && o.always_on_top && o.skip_taskbar && o.center);
    }
    // Checked before drain: open_controls may not touch the frame itself, as it runs on the
    // monitor thread.
    EXPECT_TRUE(desk->prepared.empty()) << "the frame is prepared on the main thread";
    drain();
    EXPECT_EQ(desk->prepared, (std::vector<std::uintptr_t>{0x100, 0x101, 0x102, 0x103, 0x104}));
    EXPECT_TRUE(log.contains("powerpoint.controls opening"));
    EXPECT_TRUE(log.contains("powerpoint.controls created"));
}

TEST_F(Controls, OpeningAgainReusesEveryWindowAndStillLogsBothLines) {
    ControlsIdle idle;
    ASSERT_TRUE(open_controls(app(), idle));
    // This fake window is gone as soon as close returns, so the next opening misses exactly one
    // row.
    window("powerpoint_controls")->close();  // gone by another cause: built again
    // Starts after the first opening, so the two openings below account for the counts of 2. The
    // second of them builds nothing and still logs both lines.
    base::log::Capture log;
    ASSERT_TRUE(open_controls(app(), idle));
    EXPECT_EQ(host->built.size(), 6u);
    EXPECT_EQ(host->built.back()->options.label, "powerpoint_controls");
    ASSERT_TRUE(open_controls(app(), idle));
    EXPECT_EQ(host->built.size(), 6u);
    int opening = 0, created = 0;
    for (const auto& l : log.lines()) {
        opening += l.message == "powerpoint.controls opening";
        created += l.message == "powerpoint.controls created";
    }
    EXPECT_EQ(opening, 2);
    EXPECT_EQ(created, 2);
}

TEST_F(Controls, AFailedBuildIsLoggedAndStopsTheRowsAfterIt) {
    // The third row of the table, so two windows exist when the build fails and the two rows after
    // it are not tried.
    host->fail_label = "powerpoint_controls_left";
    base::log::Capture log;
    ControlsIdle idle;
    auto opened = open_controls(app(), idle);
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error(), "the backend refused powerpoint_controls_left");
    EXPECT_EQ(host->built.size(), 2u);  // the rows before it stay
    EXPECT_TRUE(log.contains("powerpoint.controls creation failed: the backend refused powerpoint_controls_left"));
    EXPECT_FALSE(log.contains("powerpoint.controls created"));
}

TEST_F(Controls, ReleaseDestroysTheWindowsAndTheMonitorLogsTheEndOnce) {
    opened("powerpoint_controls");
    // This bar accepts close but stays, so one receiver is left over and the end of the release
    // can be told apart from its start.
    window("powerpoint_controls_right")->outlives_close = true;
    base::log::Capture log;
    MonitorEnvironment env;
    Instant now = Instant{} + 1000s;
    // Captures now by reference: advancing the variable moves the monitor's clock without any real
    // waiting.
    env.now = [&] { return now; };
    Monitor monitor(app(), env, {bridge().state, bridge().page_ready, bridge().canvas_binding, bridge().controls_layouts},
                    std::make_unique<UnavailableDriver>(&app()));
    // Set by hand to 120 s ahead, so that the first turn comes before the deadline and the one
    // after 121 s comes past it.
    monitor.state().controls_idle.deadline = now + 120s;
    monitor.turn(std::nullopt);
    EXPECT_EQ(host->built[0]->calls, std::vector<std::string>{}) << "released before the deadline";

    now += 121s;
    monitor.turn(std::nullopt);
    for (const auto& w : host->built) EXPECT_EQ(w->calls, std::vector<std::string>{"close"}) << w->options.label;
    EXPECT_TRUE(log.contains("powerpoint.controls idle release scheduled count=5"));
    // The four windows that closed at once have sent their message and their receivers are already
    // gone from the list after the same turn.
    EXPECT_EQ(monitor.state().controls_idle.closing.size(), 1u) << "the right bar is still closing";
    EXPECT_FALSE(log.contains("powerpoint.controls idle release finished"));

    // Delivers the missing Destroyed event. The turn after the one that notices it has nothing
    // left to report, which is why two turns must log a single line.
    window("powerpoint_controls_right")->destroy();
    monitor.turn(std::nullopt);
    monitor.turn(std::nullopt);
    int finished = 0;
    for (const auto& l : log.lines()) finished += l.message == "powerpoint.controls idle release finished";
    EXPECT_EQ(finished, 1);
    EXPECT_TRUE(monitor.state().controls_idle.closing.empty());
}

TEST_F(Controls, AWindowThatCannotBeDestroyedKeepsNoReceiver) {
    opened("powerpoint_controls");
    window("powerpoint_controls_left")->close_fails = true;
    base::log::Capture log;
    ControlsIdle idle;
    release_idle_controls(idle, app());
    // Four and not five: the receiver of the window that refused to close is dropped, so a later
    // opening does not wait for it.
    EXPECT_EQ(idle.closing.size(), 4u);
    EXPECT_TRUE(log.contains("powerpoint.controls could not release powerpoint_controls_left: DestroyWindow failed"));
    // The handler was added before close was tried, so the failure has to take it off again; a
    // second release would otherwise add another to the same window.
    EXPECT_TRUE(window("powerpoint_controls_left")->handlers.empty());
    EXPECT_TRUE(log.contains("powerpoint.controls idle release scheduled count=4"));
}

TEST_F(Controls, OpeningWaitsForClosingWindowsAndRefusesWhileOneOutlivesTheWait) {
    opened("powerpoint_controls");
    window("powerpoint_end_show_button")->outlives_close = true;
    ControlsIdle idle;
    release_idle_controls(idle, app());
    // Receivers of windows already destroyed are listed too: release_idle_controls does not look
    // at them, and open_controls removes them on its next call.
    ASSERT_EQ(idle.closing.size(), 5u);

    base::log::Capture log;
    const auto started = std::chrono::steady_clock::now();
    // Four receivers answer at once; the fifth holds the call until the shared deadline of two
    // seconds.
    auto refused = open_controls(app(), idle);
    const auto waited = std::chrono::steady_clock::now() - started;
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "CONTROLS_CLOSING");
    // Slightly less than the two seconds, to leave room for the time between the two clock
    // readings and the wait itself.
    EXPECT_GE(waited, 1900ms);
    EXPECT_EQ(idle.closing.size(), 1u) << "the late window's receiver stays for the next attempt";
    EXPECT_TRUE(log.lines().empty()) << "nothing logged";
    EXPECT_EQ(host->built.size(), 5u) << "nothing created";

    // Destroyed during the next wait: the opening goes on.
    auto late = window("powerpoint_end_show_button");
    // Sends the event from another thread while open_controls is blocked in its wait, which shows
    // that the wait ends with the message and not just at the deadline.
    std::thread destroyer([&] {
        std::this_thread::sleep_for(200ms);
        // Calls the handler directly instead of destroy, so the window stays registered with the
        // app. The opening then finds that label and builds the other four, which gives 5 + 4 = 9.
        late->handlers.begin()->second(WindowEvent{WindowEvent::Kind::Destroyed});
    });
    auto opened_now = open_controls(app(), idle);
    destroyer.join();
    EXPECT_TRUE(opened_now);
    EXPECT_TRUE(idle.closing.empty());
    EXPECT_EQ(host->built.size(), 9u) << "the four that were gone are built again";
}

TEST_F(Controls, CancellingTheIdleTimerClearsItAndLogsOnlyWhenSet) {
    ControlsIdle idle;
    base::log::Capture log;
    // No deadline is set yet, so this call has to change nothing and log nothing.
    cancel_controls_idle_timer(idle);
    EXPECT_FALSE(log.contains("powerpoint.controls idle timer cancelled"));
    idle.deadline = Instant{} + 5s;
    cancel_controls_idle_timer(idle);
    EXPECT_FALSE(idle.deadline);
    EXPECT_TRUE(log.contains("powerpoint.controls idle timer cancelled"));
}

// ---- the layout command

TEST_F(Controls, AnEnabledLayoutWhileDisconnectedChangesNothing) {
    auto bar = opened("powerpoint_controls");
    // Wrong for this window in both anchor and size. A success below shows that the connection is
    // looked at before the rules.
    auto bad = layout_of("left", 1, 1);  // not even checked
    EXPECT_TRUE(controls_layout(app(), "powerpoint_controls", bad));
    EXPECT_TRUE(controls_layout(app(), "powerpoint_controls", layout_of("bottomRight", 300, 82)));
    EXPECT_TRUE(bar->calls.empty());
    EXPECT_FALSE(stored("bottomRight"));
    // No entry at all, which recorded can tell apart from an entry of kAffinityNone: the affinity
    // layer was not asked to change anything.
    EXPECT_FALSE(affinity->recorded(bar->handle));
}

TEST_F(Controls, ADisabledLayoutHidesAndIsStoredEvenWhileDisconnected) {
    auto bar = opened("powerpoint_controls_bottomLeft");
    auto l = layout_of("bottomLeft", 300, 82);
    l.enabled = false;
    ASSERT_TRUE(controls_layout(app(), "powerpoint_controls_bottomLeft", l));
    // The size is applied before the window is hidden, although the layout is disabled, and the
    // layout is stored as well, so a later report with the same size does not resize.
    EXPECT_EQ(bar->calls, (std::vector<std::string>{"size 300x82", "hide"}));
    EXPECT_EQ(stored("bottomLeft"), l);
}

TEST_F(Controls, LayoutsOutsideTheRulesAreInvalidAndNothingIsStored) {
    // Needed because the layouts are enabled: while disconnected they would be answered with
    // success before any check.
    set_connected(true);
    auto bar = opened("powerpoint_controls");
    // One case for each kind of refusal: another row's anchor, a label outside the table, a width
    // below its limit and an empty content box.
    struct Case {
        std::string label;
        ControlsLayout layout;
    } cases[] = {
        {"powerpoint_controls", layout_of("left", 72, 291)},
        {"settings", layout_of("bottomRight", 288, 82)},
        {"powerpoint_controls", layout_of("bottomRight", 23.99, 82)},
        {"powerpoint_controls", layout_of("bottomRight", 288, 82, 0, ControlsContent{0, 10, 0, 0})},
    };
    for (const auto& c : cases) {
        auto answer = controls_layout(app(), c.label, c.layout);
        ASSERT_FALSE(answer) << c.label;
        EXPECT_EQ(answer.error(), "INVALID_LAYOUT");
    }
    // The rules are checked before the first effect, so a refused layout leaves no resize behind
    // either.
    EXPECT_TRUE(bar->calls.empty());
    std::lock_guard lock(bridge().controls_layouts->mutex);
    EXPECT_TRUE(bridge().controls_layouts->value.empty());
}

TEST_F(Controls, TheSameSizeTwiceResizesOnce) {
    set_connected(true);
    auto bar = opened("powerpoint_controls");
    // Three reports: the first has no stored size to compare with, the second changes the offset
    // alone and the third changes the width. That makes two resizes, while the stored offset
    // follows the latest report.
    ASSERT_TRUE(controls_layout(app(), "powerpoint_controls", layout_of("bottomRight", 300, 82, 10)));
    ASSERT_TRUE(controls_layout(app(), "powerpoint_controls", layout_of("bottomRight", 300, 82, 20)));
    ASSERT_TRUE(controls_layout(app(), "powerpoint_controls", layout_of("bottomRight", 310, 82, 20)));
    EXPECT_EQ(bar->calls, (std::vector<std::string>{"size 300x82", "size 310x82"}));
    EXPECT_EQ(stored("bottomRight")->offset, 20);
}

TEST_F(Controls, ThroughTheCommandTheWindowIsTheCallerTheTransportNamed) {
    auto stores = std::make_shared<shell::StoreCollection>(std::filesystem::temp_directory_path() /
                                                           "tamberlo-controls-command-test");
    command::install(app(), stores);
    command::ports(app()).set(std::make_shared<BridgePort>());
    set_connected(true);
    auto bar = opened("powerpoint_controls_left");
    // Sends the command the way a page does, with the caller's label beside the payload and not
    // inside it. The shared promise is owned by the callback, so it lives until the answer
    // arrives, on whatever thread that is.
    const auto call = [&](std::string label, nlohmann::json layout) {
        auto promise = std::make_shared<std::promise<base::Result<shell::ReplyValue>>>();
        auto answer = promise->get_future();
        app().invoke_handler()(app(),
                               shell::InvokeRequest{std::move(label), "powerpoint_controls_layout",
                                                    nlohmann::json{{"layout", std::move(layout)}}, std::nullopt},
                               [promise](base::Result<shell::ReplyValue> r) { promise->set_value(std::move(r)); });
        // Bounds the wait for an answer and reports a late one as a failure; the get that follows
        // still blocks until the answer is there.
        EXPECT_EQ(answer.wait_for(10s), std::future_status::ready);
        return answer.get();
    };
    // Leaves out offset, content and the capture flag, so the command has to accept a layout
    // without them.
    const nlohmann::json left = {{"anchor", "left"}, {"width", 72}, {"height", 291}, {"enabled", true}};
    auto accepted = call("powerpoint_controls_left", left);
    ASSERT_TRUE(accepted) << accepted.error();
    EXPECT_EQ(*accepted, nullptr);
    EXPECT_EQ(bar->calls, std::vector<std::string>{"size 72x291"});
    // The same payload under another label is refused. The first layout stays stored, so one
    // window cannot replace the layout of another.
    auto refused = call("powerpoint_controls", left);  // another window claiming the left bar
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "INVALID_LAYOUT");
    EXPECT_EQ(stored("left")->width, 72);
}

TEST_F(Controls, AFailedResizeRejectsWithTheShellsTextAndStoresNothing) {
    set_connected(true);
    auto bar = opened("powerpoint_controls");
    bar->size_fails = true;
    auto answer = controls_layout(app(), "powerpoint_controls", layout_of("bottomRight", 300, 82));
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), "resize broke");
    // With nothing stored, a repeated report has no size to match and would try the resize again.
    EXPECT_FALSE(stored("bottomRight"));
}

TEST_F(Controls, CaptureExclusionFollowsTheLayoutAndAlwaysHoldsForTheEndShowButton) {
    set_connected(true);
    auto bar = opened("powerpoint_controls");
    auto button = window("powerpoint_end_show_button");
    auto l = layout_of("bottomRight", 300, 82);
    l.exclude_from_capture = true;
    ASSERT_TRUE(controls_layout(app(), "powerpoint_controls", l));
    EXPECT_EQ(affinity->recorded(bar->handle), kAffinityExclude);
    // The size is the same as before, so no resize takes place, yet the exclusion still has to
    // follow the flag in both directions.
    l.exclude_from_capture = false;
    ASSERT_TRUE(controls_layout(app(), "powerpoint_controls", l));
    EXPECT_EQ(affinity->recorded(bar->handle), kAffinityNone);

    auto b = layout_of("topRight", 66, 78);
    // The layout asks for no exclusion; the label alone forces it.
    b.exclude_from_capture = false;
    ASSERT_TRUE(controls_layout(app(), "powerpoint_end_show_button", b));
    EXPECT_EQ(affinity->recorded(button->handle), kAffinityExclude);
}

TEST_F(Controls, AnAffinityFailureFailsOnlyTheEndShowButtonsCommand) {
    auto failing = std::make_shared<FailingAffinity>();
    // controls_side points into the state held by the app, so this replaces the layer for all
    // later commands of the test.
    controls_side(app())->affinity = failing;
    set_connected(true);
    opened("powerpoint_controls");
    base::log::Capture log;
    auto l = layout_of("bottomRight", 300, 82);
    l.exclude_from_capture = true;
    EXPECT_TRUE(controls_layout(app(), "powerpoint_controls", l));
    // A failed exclusion is only a warning for this window: the command succeeds and the layout is
    // stored.
    EXPECT_TRUE(stored("bottomRight"));
    auto answer = controls_layout(app(), "powerpoint_end_show_button", layout_of("topRight", 66, 78));
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), "Invalid access to memory location. (0x800703E6)");
    // For the end-show button the command returns at the failure, before the store.
    EXPECT_FALSE(stored("topRight"));
    // One attempt per command. The first comes from the flag, the second from the label, since the
    // button's layout does not set the flag.
    EXPECT_EQ(failing->tried, (std::vector<std::uint32_t>{kAffinityExclude, kAffinityExclude}));
    EXPECT_TRUE(log.contains("Could not change capture exclusion for powerpoint_controls: Invalid access"));
    EXPECT_TRUE(log.contains("Could not change capture exclusion for powerpoint_end_show_button: Invalid access"));
}

TEST_F(Controls, AContentBoxClipsTheWindowOnTheMainThreadAndNoBoxLeavesTheRegion) {
    set_connected(true);
    auto bar = opened("powerpoint_controls_left");
    bar->scale = 2;
    // Physical pixels: the 80 × 300 layout at scale 2. The left-hand box does not depend on the
    // client width, but the metrics have to be readable for the region to be set.
    desk->sizes[bar->handle] = {160, 600};
    ASSERT_TRUE(controls_layout(app(), "powerpoint_controls_left",
                                layout_of("left", 80, 300, 0, ControlsContent{40, 200, 10, 8})));
    EXPECT_TRUE(desk->regions.empty());
    drain();
    ASSERT_EQ(desk->regions.size(), 1u);
    // All four sides are scaled by 2: inset 8 gives left 16, top 10 gives 20, width 40 gives right
    // 16 + 80 = 96, and height 200 gives bottom 20 + 400 = 420.
    EXPECT_EQ(desk->regions[0].second, (ScreenRect{16, 20, 96, 420}));
    // Without a box nothing is posted, so the region set before stays as it is and is not cleared.
    ASSERT_TRUE(controls_layout(app(), "powerpoint_controls_left", layout_of("left", 80, 300)));
    drain();
    EXPECT_EQ(desk->regions.size(), 1u);
}

TEST_F(Controls, ARegionThatCannotBeMadeOrSetIsLogged) {
    auto bar = opened("powerpoint_controls");
    base::log::Capture log;
    desk->region_outcome = RegionOutcome::NotCreated;
    // Called directly and not through the loop, so the log line is there as soon as the call
    // returns. The function returns nothing, so the log is where a failure shows.
    update_controls_region(app(), *bar, "bottomRight", ControlsContent{10, 10, 0, 0});
    EXPECT_TRUE(log.contains("powerpoint.controls region creation failed"));
    desk->region_outcome = RegionOutcome::NotApplied;
    update_controls_region(app(), *bar, "bottomRight", ControlsContent{10, 10, 0, 0});
    EXPECT_TRUE(log.contains("powerpoint.controls region update failed"));
}

// ---- placement

class Placing : public Controls {
protected:
    // The base constructor has already installed the fakes, so the windows can be opened here;
    // their posted work is drained before the test starts.
    Placing() {
        set_connected(true);
        bar = opened("powerpoint_controls");
    }
    // One turn of the monitor followed by the main loop. The slot is the same on each call, which
    // is what lets the second of two equal turns be recognised.
    void turn(const std::optional<ControlsLayout>& layout) {
        apply_controls_layout(app(), "powerpoint_controls", 0x42, {0, 0, 1920, 1080}, layout, slot);
        drain();
    }
    std::shared_ptr<FakeWindow> bar;
    std::shared_ptr<PlacementSlot> slot = std::make_shared<PlacementSlot>();
};

TEST_F(Placing, TheSamePlacementTwiceMovesOnceAndAHiddenWindowIsShownAgain) {
    const auto l = layout_of("bottomRight", 288, 82);
    turn(l);
    ASSERT_EQ(desk->moves.size(), 1u);
    // Scale 1 makes the margin 12 pixels, which gives 1620, 986, the same figures as in the slot
    // below.
    EXPECT_EQ(desk->moves[0].second, (ScreenPoint{1920 - 288 - 12, 1080 - 12 - 82}));
    EXPECT_EQ(slot->value, (Placement{1620, 986, 288, 82, "bottomRight"}));
    turn(l);
    EXPECT_EQ(desk->moves.size(), 1u);
    // The slot still holds the same placement, so only the visibility check can bring about the
    // second move.
    desk->visible[bar->handle] = false;  // hidden by someone else meanwhile
    turn(l);
    ASSERT_EQ(desk->moves.size(), 2u);
    EXPECT_EQ(desk->moves[1].second, desk->moves[0].second);
    turn(layout_of("bottomRight", 288, 82, -100));
    ASSERT_EQ(desk->moves.size(), 3u);
    // The offset of -100 moves the window left from 1620; the changed x makes the placement differ
    // from the slot, so the window moves although it is visible.
    EXPECT_EQ(desk->moves[2].second.x, 1520);
}

TEST_F(Placing, ADisabledOrMissingLayoutHidesAndEmptiesTheSlot) {
    turn(layout_of("bottomRight", 288, 82));
    ASSERT_TRUE(slot->value);
    auto off = layout_of("bottomRight", 288, 82);
    off.enabled = false;
    // Empties the slot at once, while the hide itself runs in the drain that follows.
    turn(off);
    EXPECT_FALSE(slot->value);
    EXPECT_EQ(bar->calls.back(), "hide");
    turn(layout_of("bottomRight", 288, 82));
    // The hide went to the FakeWindow, so FakeDesk still holds the handle as visible. The second
    // move therefore comes from the emptied slot alone, which is what this count checks.
    EXPECT_EQ(desk->moves.size(), 2u) << "enabled again: placed and shown";
    turn(std::nullopt);
    EXPECT_FALSE(slot->value);
}

TEST_F(Placing, AMissingWindowEmptiesTheSlot) {
    turn(layout_of("bottomRight", 288, 82));
    // Takes the window out of the app while bar keeps the object alive, so the lookup by label
    // fails and no request is posted.
    bar->destroy();
    turn(layout_of("bottomRight", 288, 82));
    EXPECT_FALSE(slot->value);
    EXPECT_EQ(desk->moves.size(), 1u);
}

TEST_F(Placing, NothingMovesWhileACaptureHidesOurWindows) {
    window::toolbar::begin_capture_hide();
    // Stopped in apply_controls_layout, before anything is posted.
    turn(layout_of("bottomRight", 288, 82));
    // A request posted before the capture began is dropped when it runs during it.
    window::toolbar::end_capture_hide();
    apply_controls_layout(app(), "powerpoint_controls", 0x42, {}, layout_of("bottomRight", 288, 82), slot);
    // Begins after the request was queued, so this time the check inside place_controls has to
    // stop it.
    window::toolbar::begin_capture_hide();
    drain();
    window::toolbar::end_capture_hide();
    EXPECT_TRUE(desk->moves.empty());
    EXPECT_FALSE(slot->value);
    // The slot was left empty throughout, so the first turn after the capture places the window.
    turn(layout_of("bottomRight", 288, 82));
    EXPECT_EQ(desk->moves.size(), 1u);
}

TEST_F(Placing, NothingMovesOnceTheShowIsDisconnectedOrTheWindowCannotBeMeasured) {
    apply_controls_layout(app(), "powerpoint_controls", 0x42, {}, layout_of("bottomRight", 288, 82), slot);
    // The request is already queued at this point; place_controls has to read the connection again
    // and drop it.
    set_connected(false);
    drain();
    EXPECT_TRUE(desk->moves.empty());
    set_connected(true);
    // Without metrics there is no size to place, so the function returns before it asks for a
    // move.
    desk->metrics_fail = true;
    turn(layout_of("bottomRight", 288, 82));
    EXPECT_TRUE(desk->moves.empty());
    desk->metrics_fail = false;
    desk->move_fails = true;
    turn(layout_of("bottomRight", 288, 82));
    // The attempt is counted although it failed, and because the slot stays empty a later turn
    // would try again.
    EXPECT_EQ(desk->moves.size(), 1u);
    EXPECT_FALSE(slot->value) << "a failed move leaves the slot as it was";
}

}  // namespace
}  // namespace tamberlo_desktop_lib::powerpoint
