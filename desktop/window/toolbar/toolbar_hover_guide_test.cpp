/*
 * Tests the guide's placement arithmetic on its own, then the controller commands against a fake
 * window. The fixture supplies the find, build, monitor and emit hooks and records what passes
 * through them, so a test can compare the rectangle given to the window with the message sent to
 * the page. Tests set the ball anchor in shared state before expecting a placement. The fake stays
 * findable after it is destroyed, so tests drop it themselves where a closed window is needed.
 */
#include "desktop/window/toolbar/toolbar_hover_guide.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "desktop/window/toolbar/toolbar_test_fixture.h"

namespace {

using namespace tamberlo_desktop_lib::window::toolbar;
using Strings = std::vector<std::string>;

// At scale 1 and ball scale 0.8 the gap is 6 + 32 = 38. Above the ball, y is 800 - 38 - 74 = 688.
// With the ball at y = 90 that would be -22, so the guide goes below, at 90 + 38 = 128, and its
// top edge faces the ball.
TEST(HoverGuidePlacement, AboveTheBallUnlessThatLeavesTheMonitorAndBesideAVerticalBar) {
    const MonitorArea fhd{{0, 0, 1920, 1080}, 1.0};
    struct Case {
        Anchor anchor;
        MonitorArea monitor;
        std::int32_t width;
        Rect rect;
        std::string side;
        double offset;
    } cases[] = {
        {{1000, 800, kHorizontal}, fhd, 272, {864, 688, 272, 74}, "bottom", 136},
        {{1000, 90, kHorizontal}, fhd, 272, {864, 128, 272, 74}, "top", 136},
        {{1820, 500, kVertical}, fhd, 272, {1820 - 38 - 272, 463, 272, 74}, "right", 37},
        {{300, 500, kVertical}, fhd, 272, {338, 463, 272, 74}, "left", 37},
        // Clamped at the left edge: the tip moves along the bubble.
        {{50, 800, kHorizontal}, fhd, 272, {0, 688, 272, 74}, "bottom", 50},
        // Scale 1.5: 408 × 111, gap 9 + 48.
        {{1000, 800, kHorizontal}, {{0, 0, 2880, 1620}, 1.5}, 272, {796, 632, 408, 111}, "bottom", 136},
    };
    for (const auto& c : cases) {
        const GuidePlacement p = place_guide(c.anchor, c.monitor, 0.8, c.width);
        EXPECT_EQ(p.rect, c.rect) << c.anchor.x << "," << c.anchor.y;
        EXPECT_EQ(p.side, c.side) << c.anchor.x << "," << c.anchor.y;
        // The offset is logical, so the scale 1.5 case gives the same 136 as scale 1: (1000 - 796)
        // / 1.5.
        EXPECT_DOUBLE_EQ(p.offset, c.offset) << c.anchor.x << "," << c.anchor.y;
    }
    // The offset is serialised as a floating-point number, hence 136.0 in the exact text.
    EXPECT_EQ(guide_anchor_payload(place_guide({1000, 800, kHorizontal}, fhd, 0.8, 272)), R"(["bottom",136.0])");
    EXPECT_EQ(clamp_guide_width(10), 64);
    EXPECT_EQ(clamp_guide_width(1000), 1000);
    EXPECT_EQ(clamp_guide_width(300), 300);
    // The upper bound applies before any scaling, so even the largest integer cannot overflow
    // later.
    EXPECT_EQ(clamp_guide_width(INT32_MAX), kHoverGuideMaxWidth);
}

// Measured widths are logical and expected ones physical, so the cap is reached at different
// inputs: 1858 at scale 1, but 1920 at scale 1.5, where 1920 × 1.5 = 2880. The rows around each
// limit pin the exact pixel where capping starts.
TEST(HoverGuidePlacement, TheGuideTakesThePagesMeasuredWidthUpToTheMonitorsWorkArea) {
    // A taskbar on the left: the work area is 62 px narrower than the monitor.
    const MonitorArea left_bar{{0, 0, 1920, 1080}, 1.0, Rect{62, 0, 1858, 1080}};
    const MonitorArea scaled{{0, 0, 2880, 1620}, 1.5, Rect{0, 0, 2880, 1560}};
    // Without a work area the full monitor width is the cap, so 2000 becomes 1920.
    const MonitorArea no_work{{0, 0, 1920, 1080}, 1.0, std::nullopt};
    struct Case {
        const char* what;
        MonitorArea monitor;
        std::int32_t measured;
        std::int32_t width;  // physical
    } cases[] = {
        {"below the smallest bubble", left_bar, 10, 64},
        {"the Chinese bubble", left_bar, 272, 272},
        {"the English bubble, wider than the old 420 px", left_bar, 437, 437},
        {"one pixel under the work area", left_bar, 1857, 1857},
        {"exactly the work area", left_bar, 1858, 1858},
        {"wider than the work area, narrower than the monitor", left_bar, 1900, 1858},
        {"wider than the monitor", left_bar, 5000, 1858},
        {"scale 1.5: the English bubble", scaled, 437, 656},
        {"scale 1.5: the work area in logical pixels", scaled, 1920, 2880},
        {"scale 1.5: above it", scaled, 2000, 2880},
        {"no work area known: the monitor caps", no_work, 2000, 1920},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const GuidePlacement p = place_guide({1000, 800, kHorizontal}, c.monitor, 0.8, c.measured);
        EXPECT_EQ(p.rect.width, c.width);
        // Still kept inside the monitor, and the tip still points at the ball.
        EXPECT_GE(p.rect.x, c.monitor.rect.x);
        // A capped guide cannot stay centred here. With width 1858, 1000 - 929 = 71 would end at
        // 1929, past the monitor's 1920, so it has to shift left.
        EXPECT_LE(p.rect.x + p.rect.width, c.monitor.rect.x + c.monitor.rect.width);
        // Computed from the actual x, so the tip is checked after any shift of the bubble and not
        // just when it is centred.
        EXPECT_DOUBLE_EQ(p.offset, (1000 - p.rect.x) / c.monitor.scale);
    }
}

// Records the order of calls and the last rectangle, and always succeeds. Setting content
// protection is not recorded; the tests check that flag through the build arguments instead.
struct FakeGuide final : GuideWindow {
    Strings calls;
    std::optional<Rect> rect;
    base::Status hide() override {
        calls.push_back("hide");
        return {};
    }
    base::Status set_topmost_rect(const Rect& r) override {
        calls.push_back("topmost");
        rect = r;
        return {};
    }
    base::Status destroy() override {
        calls.push_back("destroy");
        return {};
    }
    base::Status set_content_protected(bool) override { return {}; }
};

// Hooks the controller up to one fake guide. The lambdas capture the fixture and read its members
// when called, so a test can change the monitor or drop the guide halfway through.
class HoverGuide : public tamberlo_desktop_lib::window::toolbar::fakes::ToolbarController {
protected:
    void configure(Env& env) override {
        env.sync_hover_guide = nullptr;  // the controller's own
        // Returns null until build has run, which is how the controller decides whether a guide is
        // already open.
        env.guide.find = [this]() -> std::shared_ptr<GuideWindow> { return guide; };
        env.guide.build = [this](bool protect, std::int32_t width) -> base::Result<std::shared_ptr<GuideWindow>> {
            builds.push_back({protect, width});
            guide = std::make_shared<FakeGuide>();
            return std::static_pointer_cast<GuideWindow>(guide);
        };
        // An empty monitor is returned as a successful lookup that found nothing, not as an error.
        env.guide.monitor_from_point = [this](Point) -> base::Result<std::optional<MonitorArea>> { return monitor; };
        env.guide.emit = [this](const std::string& event, const std::string& payload) -> base::Status {
            events.push_back(event + " " + payload);
            return {};
        };
    }
    std::shared_ptr<FakeGuide> guide;
    std::vector<std::pair<bool, std::int32_t>> builds;
    std::optional<MonitorArea> monitor = MonitorArea{{0, 0, 1920, 1080}, 1.0};
    Strings events;
};

// The refusals run one at a time, with each condition undone before the next, so a false result
// can be pinned to a single cause. The anchor is set from the start, so a missing position cannot
// be the reason.
TEST_F(HoverGuide, ShowBuildsAndPlacesTheGuideOnlyFromTheBallWhenItApplies) {
    state->ball_anchor.set(Anchor{1000, 800, kHorizontal});
    // Not the toolbar, a capture, the bar or the orbit: false and nothing built.
    EXPECT_EQ(toolbar->show_floating_ball_hover_guide("settings").value(), false);
    capture->raise();
    EXPECT_EQ(toolbar->show_floating_ball_hover_guide("toolbar").value(), false);
    capture->lower();
    state->expanded.set(true);
    EXPECT_EQ(toolbar->show_floating_ball_hover_guide("toolbar").value(), false);
    state->expanded.set(false);
    state->bookmark_hover.set(true);
    EXPECT_EQ(toolbar->show_floating_ball_hover_guide("toolbar").value(), false);
    state->bookmark_hover.set(false);
    EXPECT_TRUE(builds.empty());

    // The stored protection setting must reach the build call, so that the window is created with
    // it.
    store()->set("protected", true);
    EXPECT_EQ(toolbar->show_floating_ball_hover_guide("toolbar").value(), true);
    ASSERT_EQ(builds.size(), 1u);
    // 272 is the width in use before the page has reported one.
    EXPECT_EQ(builds[0], (std::pair<bool, std::int32_t>{true, 272}));
    // Centred over the ball: x = 1000 - 136 = 864 and y = 800 - 38 - 74 = 688.
    EXPECT_EQ(guide->rect, (Rect{864, 688, 272, 74}));
    EXPECT_EQ(events, (Strings{R"(floating-ball-hover-guide-anchor ["bottom",136.0])"}));
    // Already open: true, and not placed again here.
    EXPECT_EQ(toolbar->show_floating_ball_hover_guide("toolbar").value(), true);
    EXPECT_EQ(builds.size(), 1u);
    // One topmost call after two show requests: the second request found the open guide and left
    // it alone.
    EXPECT_EQ(guide->calls, (Strings{"topmost"}));
}

// The build succeeds in both failing cases and the placement does not, so the fake exists and its
// only call is destroy. The anchor is missing first, then the monitor.
TEST_F(HoverGuide, AGuideThatCannotBePlacedIsDestroyedAgainAndADismissedOneIsNeverBuilt) {
    EXPECT_EQ(toolbar->show_floating_ball_hover_guide("toolbar").error(), kNoBallPosition);
    ASSERT_TRUE(guide);
    EXPECT_EQ(guide->calls, (Strings{"destroy"}));
    // Needed because destroy on the fake does not clear the fixture's pointer; the next show would
    // find it, return true and never reach the monitor lookup.
    guide.reset();
    state->ball_anchor.set(Anchor{1000, 800, kHorizontal});
    monitor.reset();
    EXPECT_EQ(toolbar->show_floating_ball_hover_guide("toolbar").error(), kNoBallMonitor);
    EXPECT_EQ(guide->calls, (Strings{"destroy"}));
    guide.reset();
    builds.clear();
    // The monitor is still missing here, so a true result also shows that the dismissed check
    // comes before any build or placement.
    store()->set("hoverGuideDismissed", true);
    EXPECT_EQ(toolbar->show_floating_ball_hover_guide("toolbar").value(), true);
    EXPECT_TRUE(builds.empty());
}

// Goes through what changes an open guide: toolbar visibility, a capture, a new width and a move
// of the toolbar.
TEST_F(HoverGuide, TheGuideFollowsTheToolbarsVisibilityAndItsMeasuredWidth) {
    state->ball_anchor.set(Anchor{1000, 800, kHorizontal});
    ASSERT_TRUE(toolbar->show_floating_ball_hover_guide("toolbar"));
    toolbar->set_toolbar_visible(false);
    window->visible = false;  // the fake's shell does not track it by itself
    EXPECT_TRUE(toolbar->sync_hover_guide());
    EXPECT_EQ(guide->calls.back(), "hide");
    // The window is made visible again before the capture starts, so the second hide can come only
    // from the capture.
    window->visible = true;
    capture->raise();
    EXPECT_TRUE(toolbar->sync_hover_guide());
    EXPECT_EQ(guide->calls.back(), "hide");
    capture->lower();

    // Only the guide's own page reports its width; the width is clamped and placed at once.
    EXPECT_TRUE(toolbar->refresh_floating_ball_hover_guide("toolbar", 100));
    // The call from the toolbar's own page succeeds but leaves the width alone.
    EXPECT_EQ(state->hover_guide_width.load(), 272);
    EXPECT_TRUE(toolbar->refresh_floating_ball_hover_guide(kHoverGuideLabel, 10));
    EXPECT_EQ(state->hover_guide_width.load(), 64);
    // The reported 10 is raised to 64, and the guide stays centred: 1000 - 32 = 968.
    EXPECT_EQ(guide->rect, (Rect{1000 - 32, 688, 64, 74}));
    EXPECT_TRUE(toolbar->refresh_floating_ball_hover_guide(kHoverGuideLabel, 437));
    EXPECT_EQ(state->hover_guide_width.load(), 437);
    // Half of an odd width drops the fraction: 437 / 2 gives 218, so x is 782.
    EXPECT_EQ(guide->rect, (Rect{1000 - 218, 688, 437, 74})) << "the whole English bubble, not 420 px of it";
    EXPECT_TRUE(toolbar->refresh_floating_ball_hover_guide(kHoverGuideLabel, 4000));
    // The state keeps the full 4000; the monitor's limit applies at placement, so the same width
    // could show in full on a wider monitor.
    EXPECT_EQ(state->hover_guide_width.load(), 4000);
    EXPECT_EQ(guide->rect, (Rect{0, 688, 1920, 74})) << "no wider than the monitor";
    EXPECT_TRUE(toolbar->refresh_floating_ball_hover_guide(kHoverGuideLabel, 420));
    // A move of the toolbar re-places it, one SetWindowPos per move.
    window->rect = {600, 400, 70, 70};
    // Counted before and after the move, so the earlier placements in this test do not matter.
    const auto placed_before = std::count(guide->calls.begin(), guide->calls.end(), "topmost");
    toolbar->on_window_event(WindowEventKind::Moved, window->id);
    EXPECT_EQ(std::count(guide->calls.begin(), guide->calls.end(), "topmost"), placed_before + 1);
    // The anchor now comes from the moved window and not from the value set at the start: its
    // centre is (600 + 35, 400 + 35), giving x = 635 - 210 = 425 and y = 435 - 38 - 74 = 323.
    EXPECT_EQ(guide->rect, (Rect{635 - 210, 435 - 38 - 74, 420, 74}));
}

// A caller other than the guide is refused with an error here, whereas a width report from the
// wrong page is silently ignored.
TEST_F(HoverGuide, DismissSavesTheChoiceOrKeepsTheGuideAndTheOldValueWhenTheSaveFails) {
    state->ball_anchor.set(Anchor{1000, 800, kHorizontal});
    ASSERT_TRUE(toolbar->show_floating_ball_hover_guide("toolbar"));
    EXPECT_EQ(toolbar->dismiss_floating_ball_hover_guide("toolbar").error(), kInvalidGuideWindow);

    // The three starting values cover a key that must be removed again, a boolean that must be
    // restored, and a value of another type that must come back unchanged.
    struct Case {
        std::optional<nlohmann::json> before;
    } cases[] = {{std::nullopt}, {false}, {"yes"}};
    for (const auto& c : cases) {
        if (c.before)
            store()->set("hoverGuideDismissed", *c.before);
        else
            store()->remove("hoverGuideDismissed");
        // A hook that returns false makes the save fail, after the new value has already been set
        // in memory.
        store()->set_save_hook([](shell::SaveStage) { return false; });
        EXPECT_FALSE(toolbar->dismiss_floating_ball_hover_guide(kHoverGuideLabel));
        // An empty optional matches a missing key, so the first case fails if the rollback leaves
        // any value behind.
        EXPECT_EQ(store()->get("hoverGuideDismissed"), c.before);
        EXPECT_EQ(std::count(guide->calls.begin(), guide->calls.end(), "destroy"), 0);
    }
    // With the hook cleared the same command goes through, and destroy is called for the first
    // time.
    store()->set_save_hook({});
    EXPECT_TRUE(toolbar->dismiss_floating_ball_hover_guide(kHoverGuideLabel));
    EXPECT_EQ(guide->calls.back(), "destroy");
    // On disk, not only in memory.
    shell::StoreCollection fresh(dir);
    // The second collection opens the same directory on its own, so it cannot see a value held
    // only by the controller's store.
    EXPECT_EQ((*fresh.open(kStoreFile, shell::StoreOptions{{}, false}))->get("hoverGuideDismissed"), nlohmann::json(true));
}

}  // namespace
