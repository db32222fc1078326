/*
 * Checks the canvas placement rules against FakeDesk, an in-memory desktop that starts out
 * settled. A test disturbs some of its fields, runs one turn or a single helper, and compares the
 * recorded changes and set_window_pos calls with the expected ones. Shell and style changes go
 * into the changes list in call order, placements into positions, and z_steps counts the steps of
 * the z-order walks. Calls such as hide_canvas also update the fake, so later steps of the same
 * turn see their effect.
 */
#include "desktop/powerpoint/canvas_over_show.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

#include "base/log.h"

namespace tamberlo_desktop_lib::powerpoint {
namespace {

constexpr DeskWindow kCanvas = 10, kToolbar = 20, kControls = 30, kEndShow = 40, kOther = 50;
// A monitor that does not start at 0,0, so a move to the wrong screen would show in the recorded
// position.
constexpr Rect kMonitor{1920, 0, 3840, 1080};

// A desktop: a z-list from the top down, styles, rectangles, visibility, and a record of changes.
struct FakeDesk : CanvasDesk {
    bool mode = true;
    bool opening = false;
    bool exists = true;
    base::Result<bool> fullscreen = true;
    bool move_fails = false;
    // The settled order: the canvas directly below the lowest own window, with a foreign window
    // under it.
    std::vector<DeskWindow> z{kToolbar, kControls, kEndShow, kCanvas, kOther};
    std::vector<DeskWindow> own{kToolbar, kControls, kEndShow};
    std::map<DeskWindow, bool> visible{{kCanvas, true}};
    std::uint32_t canvas_style = 0x96000000;     // WS_POPUP | WS_VISIBLE | WS_CLIPSIBLINGS
    std::uint32_t canvas_ex = kExTopmost | 0x80000;  // WS_EX_LAYERED
    std::optional<Rect> rect = kMonitor;

    std::vector<std::string> changes;
    int z_steps = 0;
    struct Pos {
        DeskWindow after;
        Rect rect;
        std::uint32_t flags;
    };
    // Placements are recorded but not applied: z, rect and visible stay as they were after
    // set_window_pos.
    std::vector<Pos> positions;

    bool presentation_mode() override { return mode; }
    bool zoom_opening() override { return opening; }
    Rect monitor_rect(DeskWindow, const Rect&) override { return kMonitor; }
    bool canvas_exists() override { return exists; }
    base::Result<bool> canvas_fullscreen() override { return fullscreen; }
    base::Status move_canvas(std::int32_t x, std::int32_t y) override {
        // Recorded before the failure is returned, so a failed move still appears in the list of
        // changes.
        changes.push_back("move " + std::to_string(x) + "," + std::to_string(y));
        if (move_fails) return base::fail("SetWindowPos failed");
        return {};
    }
    base::Status set_canvas_fullscreen(bool on) override {
        changes.push_back(on ? "fullscreen" : "windowed");
        fullscreen = on;
        return {};
    }
    base::Status post_frame_guard() override {
        changes.push_back("guard");
        return {};
    }
    void hide_canvas() override {
        changes.push_back("hide");
        // Makes the visibility check later in the same turn see a hidden canvas and stop there.
        visible[kCanvas] = false;
    }
    std::optional<DeskWindow> canvas_handle() override { return kCanvas; }
    std::vector<DeskWindow> own_windows() override { return own; }
    bool is_visible(DeskWindow w) override { return visible[w]; }
    std::uint32_t style(DeskWindow) override { return canvas_style; }
    std::uint32_t ex_style(DeskWindow) override { return canvas_ex; }
    void set_style(DeskWindow, std::uint32_t s) override {
        changes.push_back("style");
        canvas_style = s;
    }
    void set_ex_style(DeskWindow, std::uint32_t s) override {
        changes.push_back("exstyle");
        canvas_ex = s;
    }
    std::optional<Rect> window_rect(DeskWindow) override { return rect; }
    DeskWindow next_below(DeskWindow w) override {
        ++z_steps;
        auto it = std::find(z.begin(), z.end(), w);
        // Gives 0 both for a window that is not in the list and for the bottom one. The iterator
        // is advanced only after the first check, as moving past end() is not allowed.
        if (it == z.end() || ++it == z.end()) return 0;
        return *it;
    }
    void set_window_pos(DeskWindow, DeskWindow after, const Rect& r, std::uint32_t flags) override {
        positions.push_back({after, r, flags});
    }
};

bool same(const Rect& a, const Rect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Every case but the last changes a single fact of a settled canvas, which shows that each one
// alone is enough to cause a placement.
TEST(CanvasOverShow, PlacementFlagsFollowTakeOverAndStyleChanges) {
    struct Case {
        const char* name;
        PlacementFacts facts;
        std::optional<std::uint32_t> flags;
    };
    const PlacementFacts settled{true, true, true, true, false, false};
    auto with = [&](auto change) {
        PlacementFacts f = settled;
        change(f);
        return f;
    };
    // Added up from the flag constants: 0x10 | 0x40 = 0x50 shows without activating, a repaired
    // style adds 0x20 and gives 0x70. Hiding is 0x10 | 0x80 | 0x04 = 0x94, or 0xB4 with the
    // repaired style.
    const std::vector<Case> cases = {
        {"all in place", settled, std::nullopt},
        {"not top-most", with([](auto& f) { f.topmost = false; }), 0x50},
        {"hidden", with([](auto& f) { f.visible = false; }), 0x50},
        {"off the target", with([](auto& f) { f.matches = false; }), 0x50},
        {"misordered", with([](auto& f) { f.misordered = true; }), 0x50},
        {"a style was repaired", with([](auto& f) { f.styles_changed = true; }), 0x70},
        {"take-over false", with([](auto& f) { f.take_over = false; }), 0x94},
        {"take-over false with a repaired style", with([](auto& f) {
             f.take_over = false;
             f.styles_changed = true;
         }),
         0xB4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(placement_flags(c.facts), c.flags);
    }
}

TEST(CanvasOverShow, ZWalksFindTheLowestOwnWindowAndOwnWindowsBelowTheCanvas) {
    FakeDesk desk;
    EXPECT_EQ(insert_after_window(desk, desk.own), kEndShow);
    EXPECT_FALSE(misordered(desk, kCanvas, desk.own));
    // Controls now lie below the canvas and a foreign window, so the walk must go on past both to
    // find them, and the canvas counts as misordered.
    desk.z = {kToolbar, kEndShow, kCanvas, kOther, kControls};
    EXPECT_EQ(insert_after_window(desk, desk.own), kControls);
    EXPECT_TRUE(misordered(desk, kCanvas, desk.own));
    EXPECT_EQ(insert_after_window(desk, {}), kTopmost);
    // A z-order that never ends (a loop) is walked at most 1024 steps.
    struct Loop final : FakeDesk {
        DeskWindow next_below(DeskWindow w) override {
            ++z_steps;
            // The walk goes back and forth between two windows and meets neither the toolbar nor
            // the end, so the step limit alone stops it.
            return w == kCanvas ? kOther : kCanvas;
        }
    } loop;
    EXPECT_FALSE(misordered(loop, kCanvas, {kToolbar}));
    EXPECT_EQ(loop.z_steps, 1024);
}

TEST(CanvasOverShow, SettledCanvasCostsTwoZWalksAndNoWindowChange) {
    FakeDesk desk;
    enter_canvas_fullscreen(desk, 99, kMonitor, true);
    EXPECT_TRUE(desk.positions.empty());
    EXPECT_TRUE(desk.changes.empty());
    // Five steps from the toolbar: controls, end-show, canvas, other, then 0. Two from the canvas:
    // other, then 0.
    EXPECT_EQ(desk.z_steps, 5 + 2);  // from the toolbar down to the end, from the canvas down
}

// Each case runs one monitor turn on a fresh desk. An empty changes list with no positions means
// that the turn left the window alone.
TEST(CanvasOverShow, TakeOverCasesOfTheMonitorTurn) {
    struct Case {
        const char* name;
        std::function<void(FakeDesk&)> arrange;
        bool take_over;
        std::vector<std::string> changes;
        std::vector<FakeDesk::Pos> positions;
    };
    const std::vector<Case> cases = {
        {"presentation mode off leaves the canvas as it is",
         [](FakeDesk& d) {
             // The other two fields would each call for a change, so an empty result shows that
             // the mode check comes first.
             d.mode = false;
             d.fullscreen = false;
             d.rect = Rect{0, 0, 10, 10};
         },
         true, {}, {}},
        {"the zoom is opening", [](FakeDesk& d) {
             d.opening = true;
             d.fullscreen = false;
         },
         true, {}, {}},
        {"no canvas window", [](FakeDesk& d) { d.exists = false; }, true, {}, {}},
        {"take-over false and hidden: hidden first, made full-screen, no z-order work",
         [](FakeDesk& d) {
             d.fullscreen = false;
             d.visible[kCanvas] = false;
         },
         false, {"hide", "move 1920,0", "fullscreen", "guard"}, {}},
        {"take-over false and visible: hidden by SetWindowPos without z-order",
         [](FakeDesk&) {}, false, {}, {{kEndShow, kMonitor, 0x94}}},
        {"not full-screen yet with take-over: entered, then shown below the end-show button",
         [](FakeDesk& d) {
             d.fullscreen = false;
             d.visible[kCanvas] = false;
             d.rect = Rect{0, 0, 800, 600};
         },
         true, {"move 1920,0", "fullscreen", "guard"}, {{kEndShow, kMonitor, 0x50}}},
        {"no toolbar and no controls windows: HWND_TOPMOST",
         [](FakeDesk& d) {
             // With no own windows the canvas would otherwise be settled; taking its top-most bit
             // away is what causes the placement to be made.
             d.own.clear();
             d.canvas_ex = 0;
         },
         true, {}, {{kTopmost, kMonitor, 0x50}}},
        {"a controls window below the canvas: moved under it",
         [](FakeDesk& d) { d.z = {kToolbar, kEndShow, kCanvas, kControls, kOther}; }, true, {},
         {{kControls, kMonitor, 0x50}}},
        {"a caption and a client edge: repaired with a frame change",
         [](FakeDesk& d) {
             // Adds one bit group to each style word, both within the masks that
             // clear_frame_styles removes. The plain style is written before the extended one.
             d.canvas_style |= 0x00C00000;
             d.canvas_ex |= 0x200;
         },
         true, {"style", "exstyle"}, {{kEndShow, kMonitor, 0x70}}},
        {"the full-screen move fails: logged, the z-order work still runs",
         [](FakeDesk& d) {
             d.fullscreen = false;
             d.move_fails = true;
             // An unreadable rectangle never matches the target, so a placement follows even
             // though the move failed.
             d.rect = std::nullopt;
         },
         true, {"move 1920,0"}, {{kEndShow, kMonitor, 0x50}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeDesk desk;
        c.arrange(desk);
        base::log::Capture log;
        enter_canvas_fullscreen(desk, 99, kMonitor, c.take_over);
        EXPECT_EQ(desk.changes, c.changes);
        // Stops the case on a different count, as the loop below indexes both lists together.
        ASSERT_EQ(desk.positions.size(), c.positions.size());
        for (std::size_t i = 0; i < c.positions.size(); ++i) {
            EXPECT_EQ(desk.positions[i].after, c.positions[i].after);
            EXPECT_TRUE(same(desk.positions[i].rect, c.positions[i].rect));
            EXPECT_EQ(desk.positions[i].flags, c.positions[i].flags);
        }
        // The frame guard is posted only after full-screen was entered, so its entry in the
        // expected changes stands for a successful entry and its one log line.
        const bool entered = std::find(c.changes.begin(), c.changes.end(), "guard") != c.changes.end();
        int entered_lines = 0, failed_lines = 0;
        for (const auto& l : log.lines()) {
            if (l.message.starts_with("powerpoint.canvas entered fullscreen visible=")) ++entered_lines;
            if (l.message.starts_with("powerpoint.canvas could not enter fullscreen: SetWindowPos failed"))
                ++failed_lines;
        }
        EXPECT_EQ(entered_lines, entered ? 1 : 0);
        EXPECT_EQ(failed_lines, desk.move_fails ? 1 : 0);
    }
}

}  // namespace
}  // namespace tamberlo_desktop_lib::powerpoint
