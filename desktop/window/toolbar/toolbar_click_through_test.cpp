/*
 * Tests the click-through decision at two levels: the shape functions with plain numbers, and the
 * Controller through a fixture with a fake window, desktop and clock. Controller tests set state
 * and cursor, ask for a decision and, where the controller posts its work, call run_posted()
 * before they look at the outcome. The Esc tests at the end work the same way, with window handles
 * and hooks deciding instead of the cursor.
 */
#include "desktop/window/toolbar/toolbar_click_through.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "base/log.h"
#include "desktop/window/toolbar/toolbar_test_fixture.h"

namespace {

using namespace tamberlo_desktop_lib::window::toolbar;
using tamberlo_desktop_lib::command::ToolbarHitRegion;
using namespace std::chrono_literals;
using Strings = std::vector<std::string>;

// A point of a logical frame as client fractions.
Fraction at(double x, double y, double w, double h) { return {x / w, y / h}; }

TEST(ToolbarBuiltInShapes, TheBarTakesInputOverItsBallAndToolsOnly) {
    // bar_takes_input multiplies each fraction by the frame it computes from these default
    // metrics, so the width and height given to at() must be that same frame or the point lands
    // elsewhere. For example (0.947, 0.48) becomes about (859.9, 96), a tenth of a pixel from the
    // ball's centre.
    const Metrics m;
    struct Case {
        const char* direction;
        const char* layout;
        bool settings;
        Fraction p;
        bool takes_input;
    } cases[] = {
        // Horizontal single-line bar, 908 × 200.
        {kHorizontal, kSingleLine, false, {0.5, 0.5}, true},    // (454, 100): the tool band
        {kHorizontal, kSingleLine, false, {0.5, 0.2}, false},   // (454, 40): above it
        {kHorizontal, kSingleLine, false, {0.947, 0.48}, true}, // about the ball centre
        // 44 logical pixels above the ball centre (860, 96) is on the circle, 44.01 is not.
        {kHorizontal, kSingleLine, false, at(860, 52, 908, 200), true},
        {kHorizontal, kSingleLine, false, at(860, 51.99, 908, 200), false},
        // Horizontal double-line: band 76..156 under x ≤ W − 48.
        {kHorizontal, kDoubleLine, false, at(200, 100, 504, 200), true},
        {kHorizontal, kDoubleLine, false, at(200, 60, 504, 200), false},
        // Vertical single-line column, 140 × 836: 27..69 by 198..828.
        {kVertical, kSingleLine, false, at(100, 500, 140, 836), false},
        {kVertical, kSingleLine, false, at(48, 500, 140, 836), true},
        {kVertical, kSingleLine, false, at(48, 190, 140, 836), false},
        // Vertical double-line of height 560: the settings strip 107..139 by 236..512.
        {kVertical, kDoubleLine, true, at(120, 300, 140, 560), true},
        {kVertical, kDoubleLine, false, at(120, 300, 140, 560), false},
        {kVertical, kDoubleLine, true, at(120, 520, 140, 560), false},
        // A NaN compares false everywhere.
        {kHorizontal, kSingleLine, false, {std::nan(""), 0.5}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(bar_takes_input(c.direction, c.layout, m, c.settings, c.p), c.takes_input)
            << c.direction << " " << c.layout << " (" << c.p.x << ", " << c.p.y << ")";
}

TEST(ToolbarBuiltInShapes, TheOrbitRingLeavesTheBandUnderTheBallOpenAndTheBallIsItsCircle) {
    // The two misses have different causes. (180, 320) is inside the circle but in the open band,
    // while (40, 320) is outside the circle: 140² + 140² = 39200, more than 178² = 31684.
    struct Case {
        double x, y;
        bool takes_input;
    } orbit[] = {{180, 180, true}, {180, 320, false}, {40, 320, false}, {180, 10, true}, {10, 180, true}, {180, 294, true}};
    for (const auto& c : orbit) EXPECT_EQ(orbit_takes_input(at(c.x, c.y, 360, 360)), c.takes_input) << c.x << "," << c.y;
    EXPECT_TRUE(ball_takes_input({0.5, 0.5}));
    EXPECT_TRUE(ball_takes_input({0.5, 0.0}));  // on the circle
    // 0.05 × 80 - 40 = -36 on both axes, and 2 × 1296 = 2592 exceeds 1600, so the corners of the
    // square frame are not the ball.
    EXPECT_FALSE(ball_takes_input({0.05, 0.05}));
}

TEST(ToolbarHitRegions, RectanglesAndInscribedEllipsesMatchInListOrder) {
    const std::vector<ToolbarHitRegion> ellipse{{0, 0, 1, 1, true}};
    EXPECT_TRUE(hit_regions_contain(ellipse, {0.5, 0.0}));   // 0.25 ≤ 0.25
    EXPECT_FALSE(hit_regions_contain(ellipse, {0.9, 0.9}));  // 0.32
    const std::vector<ToolbarHitRegion> box{{0, 0, 1, 1, false}};
    EXPECT_TRUE(hit_regions_contain(box, {0.9, 0.9}));
    EXPECT_TRUE(hit_regions_contain(box, {1.0, 1.0}));  // bounds included
    // A flat ellipse gives no number and never matches; the rectangle after it still does.
    const std::vector<ToolbarHitRegion> flat_then_box{{0.2, 0.5, 0.8, 0.5, true}, {0.4, 0.4, 0.6, 0.6, false}};
    // The point passes the inclusive bounds check, as 0.5 lies within 0.5..0.5; it is the ellipse
    // formula, with 0 / 0 for the height, that refuses it.
    EXPECT_FALSE(hit_regions_contain({flat_then_box[0]}, {0.5, 0.5}));
    EXPECT_TRUE(hit_regions_contain(flat_then_box, {0.5, 0.5}));
    // An empty list holds no point, which is why the controller has to test for emptiness before
    // it relies on the regions.
    EXPECT_FALSE(hit_regions_contain({}, {0.5, 0.5}));
}

TEST(ToolbarHitRegions, OnlyBoundedListsOfFiniteValuesAreTaken) {
    // Exactly kMaxHitRegions entries still pass; one more does not.
    EXPECT_TRUE(hit_regions_acceptable(std::vector<ToolbarHitRegion>(kMaxHitRegions, {0, 0, 1, 1, false})));
    EXPECT_FALSE(hit_regions_acceptable(std::vector<ToolbarHitRegion>(kMaxHitRegions + 1, {0, 0, 1, 1, false})));
    const double inf = std::numeric_limits<double>::infinity();
    // Each of the four edges is spoiled once, with a good region ahead of it, so the check has to
    // look past the first entry and at every edge.
    for (const ToolbarHitRegion& bad : {ToolbarHitRegion{std::nan(""), 0, 1, 1, false}, ToolbarHitRegion{0, 0, inf, 1, true},
                                        ToolbarHitRegion{0, -inf, 1, 1, false}, ToolbarHitRegion{0, 0, 1, std::nan(""), false}})
        EXPECT_FALSE(hit_regions_acceptable({{0, 0, 1, 1, false}, bad}));
}

TEST(ToolbarClientFraction, OnlyPointsInsideANonEmptyClientAreaCount) {
    EXPECT_EQ(client_fraction(454, 100, 908, 200), (Fraction{0.5, 0.5}));
    EXPECT_EQ(client_fraction(0, 0, 908, 200), (Fraction{0, 0}));
    // A width of 908 has the pixels 0..907, so 908 is the first one outside.
    EXPECT_FALSE(client_fraction(908, 10, 908, 200));
    EXPECT_FALSE(client_fraction(-1, 10, 908, 200));
    EXPECT_FALSE(client_fraction(0, 0, 0, 200));
}

// Fixture for the Controller tests. The hooks read the members below at each call, so a test
// changes what the controller sees just by assigning settings_visible, canvas or one of the flags.
class ClickThrough : public fakes::ToolbarController {
protected:
    void configure(Env& env) override {
        env.settings_visible = [this] { return settings_visible; };
        env.escape.tutorial_running = [this] { return tutorial; };
        env.escape.annotating = [this] { return annotating; };
        env.escape.zoom_active = [this] { return zoom; };
        env.escape.canvas = [this] { return canvas; };
        env.escape.ask_canvas_to_close = [this] { ++canvas_asked; };
    }

    // The horizontal single-line bar at k = 1, so client fractions are logical pixels / 908 × 200.
    void expand_single_line_bar() {
        store()->set("layout", "single-line");
        store()->set("ball_size", 100);
        // The size has to be the one of this layout at k = 1: if the window is not classified as
        // an expanded bar, the controller answers "input" for any cursor and the shape tests are
        // never reached. The offset of 100 keeps screen and client coordinates apart.
        window->rect = {100, 100, 908, 200};
        state->expanded.set(true);
    }
    // Takes client coordinates and adds the window's origin, because the desktop reports the
    // cursor in screen coordinates. Set window->rect first; a later move of the window does not
    // carry the cursor along.
    void cursor_at(int x, int y) { desktop->cursor = {true, 0, {window->rect.x + x, window->rect.y + y}}; }

    bool settings_visible = false;
    bool tutorial = false;
    bool annotating = false;
    bool zoom = false;
    std::optional<CanvasView> canvas;
    int canvas_asked = 0;
};

TEST_F(ClickThrough, TheDecisionFollowsTheShapeTheRegionsAndTheFlags) {
    // The collapsed ball takes input over its whole square, wherever the cursor is.
    cursor_at(1, 1);
    EXPECT_FALSE(toolbar->wants_click_through(*window));
    desktop->cursor = {false, 5, {0, 0}};
    EXPECT_FALSE(toolbar->wants_click_through(*window));

    expand_single_line_bar();
    cursor_at(454, 100);
    EXPECT_FALSE(toolbar->wants_click_through(*window));
    cursor_at(454, 40);
    EXPECT_TRUE(toolbar->wants_click_through(*window));
    cursor_at(860, 96);  // the ball
    EXPECT_FALSE(toolbar->wants_click_through(*window));

    // A region list replaces the built-in shapes: missing the cursor means click-through, ball or not.
    toolbar->set_toolbar_hit_regions({{0, 0, 0.1, 0.1, false}});
    EXPECT_TRUE(toolbar->wants_click_through(*window));
    // As a fraction this is about (0.011, 0.05): inside the region, yet outside the built-in ball
    // and band, so the answer can come only from the list.
    cursor_at(10, 10);
    EXPECT_FALSE(toolbar->wants_click_through(*window));
    // Clearing the list puts the built-in shapes back in charge for the checks below.
    toolbar->set_toolbar_hit_regions({});
    cursor_at(454, 40);

    // Outside the client area or unreadable: click-through; no native handle or a drag: input.
    window->client_fails = true;
    EXPECT_TRUE(toolbar->wants_click_through(*window));
    window->client_fails = false;
    desktop->cursor = {false, 5, {0, 0}};
    EXPECT_TRUE(toolbar->wants_click_through(*window));
    // Back over a spot that lets clicks through, so each "input" answer that follows is due to the
    // missing handle, the drag or the missing size and not to the cursor.
    cursor_at(454, 40);
    window->handle = false;
    EXPECT_FALSE(toolbar->wants_click_through(*window));
    window->handle = true;
    state->dragging.set(true);
    EXPECT_FALSE(toolbar->wants_click_through(*window));
    state->dragging.set(false);
    window->size_fails = true;  // no size, no shape: input
    EXPECT_FALSE(toolbar->wants_click_through(*window));
}

TEST_F(ClickThrough, TheOpenOrbitLetsTheMouseThroughOutsideItsRing) {
    // At 360 × 360 client pixels equal the orbit's logical pixels. expanded stays false, so
    // bookmark_hover alone selects the ring.
    window->rect = {0, 0, 360, 360};
    state->bookmark_hover.set(true);
    struct Case {
        int x, y;
        bool through;
    } cases[] = {{180, 180, false}, {180, 320, true}, {40, 320, true}, {180, 10, false}};
    for (const auto& c : cases) {
        cursor_at(c.x, c.y);
        EXPECT_EQ(toolbar->wants_click_through(*window), c.through) << c.x << "," << c.y;
    }
}

TEST_F(ClickThrough, ATouchKeepsTheWholeWindowSolidFor1200Milliseconds) {
    expand_single_line_bar();
    // Above the tool band, where only the touch can keep the window solid.
    cursor_at(454, 40);
    state->note_touch_interaction();
    // The three steps land at 1199, 1200 and 1201 ms after the touch: before the deadline, on it
    // and past it.
    now += 1199ms;
    EXPECT_FALSE(toolbar->wants_click_through(*window));
    now += 1ms;
    EXPECT_FALSE(toolbar->wants_click_through(*window));  // the instant itself still counts
    now += 1ms;
    EXPECT_TRUE(toolbar->wants_click_through(*window));
    EXPECT_FALSE(state->touch_suppress_until.get());  // cleared once passed
}

TEST_F(ClickThrough, TheFlagChangesOnlyOnceTheShellAppliedAndARefusalIsAskedAgain) {
    expand_single_line_bar();
    cursor_at(454, 40);
    window->ignore_fails = true;
    toolbar->update_click_through(*window);
    // The fixture queues posted work instead of running it, so the first request is still in
    // flight here and this call posts nothing.
    toolbar->update_click_through(*window);  // one request on its way at a time
    ASSERT_EQ(posted.size(), 1u);
    run_posted();
    // The window refused, so the flag still tells the truth and the next tick finds a difference
    // to act on.
    EXPECT_FALSE(state->click_through.load());
    window->ignore_fails = false;
    toolbar->update_click_through(*window);  // the next tick asks again
    run_posted();
    EXPECT_TRUE(state->click_through.load());
    // One entry for the refused request and one for the accepted one; the repeated tick never
    // reached the window.
    EXPECT_EQ(window->calls, (Strings{"ignore cursor on", "ignore cursor on"}));
    toolbar->update_click_through(*window);  // nothing changed: nothing asked
    EXPECT_TRUE(posted.empty());
    // Over the tool band the wanted state flips, which exercises the way back to taking input.
    cursor_at(454, 100);
    toolbar->update_click_through(*window);
    run_posted();
    EXPECT_FALSE(state->click_through.load());
    EXPECT_EQ(window->calls.back(), "ignore cursor off");
}

TEST_F(ClickThrough, AnOversizedOrBrokenRegionListIsDroppedAndLogged) {
    // A good list is stored first, so finding none afterwards shows that a refused list also drops
    // the one before it.
    toolbar->set_toolbar_hit_regions({{0, 0, 1, 1, false}});
    base::log::Capture log;
    toolbar->set_toolbar_hit_regions(std::vector<ToolbarHitRegion>(kMaxHitRegions + 1, {0, 0, 1, 1, false}));
    EXPECT_TRUE(state->hit_regions.get().empty());
    EXPECT_TRUE(log.contains("dropped a toolbar hit-region list of 257 regions"));
    // The first region is fine, but one NaN is enough to lose the whole list.
    toolbar->set_toolbar_hit_regions({{0, 0, 1, 1, false}, {0, 0, std::nan(""), 1, false}});
    EXPECT_TRUE(state->hit_regions.get().empty());
}

TEST_F(ClickThrough, EscCollapsesTheBarOrClosesTheCanvasOnlyWhenNothingElseOwnsTheKey) {
    // Arbitrary distinct handles; 0x1234 in the table is the toolbar window's own.
    constexpr std::uintptr_t kOther = 0x77, kSettings = 0x88, kCanvas = 0x99;
    struct Case {
        const char* name;
        std::uintptr_t fg;
        std::uintptr_t previous;
        // No value means there is no canvas; a CanvasView without a visibility is one that could
        // not be read, and it is treated as shown.
        std::optional<CanvasView> canvas;
        // The rows fill these by position, so changing their order changes what each row tests
        // without any compile error.
        bool modifier, tutorial, zoom, annotating, dragging;
        const char* want;  // "collapse", "canvas" or "nothing"
    } cases[] = {
        {"another program, no canvas", kOther, 0, std::nullopt, false, false, false, false, false, "collapse"},
        {"another program, canvas hidden", kOther, 0, CanvasView{kCanvas, false}, false, false, false, false, false, "collapse"},
        {"another program, canvas shown", kOther, 0, CanvasView{kCanvas, true}, false, false, false, false, false, "canvas"},
        {"canvas visibility unreadable", kOther, 0, CanvasView{kCanvas, std::nullopt}, false, false, false, false, false, "canvas"},
        {"the toolbar itself in front", 0x1234, 0, std::nullopt, false, false, false, false, false, "collapse"},
        {"no foreground window", 0, 0, std::nullopt, false, false, false, false, false, "collapse"},
        {"the settings window in front", kSettings, 0, std::nullopt, false, false, false, false, false, "nothing"},
        {"the canvas in front", kCanvas, 0, CanvasView{kCanvas, true}, false, false, false, false, false, "nothing"},
        {"the canvas was in front", kOther, kCanvas, CanvasView{kCanvas, true}, false, false, false, false, false, "nothing"},
        {"Shift held", kOther, 0, std::nullopt, true, false, false, false, false, "nothing"},
        {"a tutorial runs", kOther, 0, std::nullopt, false, true, false, false, false, "nothing"},
        {"a screen zoom runs", kOther, 0, std::nullopt, false, false, true, false, false, "nothing"},
        {"a slide show is annotated", kOther, 0, std::nullopt, false, false, false, true, false, "nothing"},
        {"a drag runs", kOther, 0, std::nullopt, false, false, false, false, true, "nothing"},
    };
    // kOther is left out on purpose of the table: a handle not listed here stands for another
    // program's window.
    desktop->own_windows = {0x1234, kSettings, kCanvas};
    for (const auto& c : cases) {
        // Set again for each row, because an earlier row may have collapsed the bar.
        state->expanded.set(true);
        canvas = c.canvas;
        desktop->modifier = c.modifier;
        tutorial = c.tutorial;
        zoom = c.zoom;
        annotating = c.annotating;
        state->dragging.set(c.dragging);
        canvas_asked = 0;
        window->scripts.clear();
        toolbar->handle_escape_key(*window, c.fg, c.previous);
        // Read before run_posted() empties the queue. Collapsing is posted, while asking the
        // canvas to close happens directly, so the two outcomes are observed differently.
        const bool collapse_posted = !posted.empty();
        run_posted();
        const bool collapsed = collapse_posted && !state->expanded.get();
        // Exactly one request counts as "canvas"; asking twice would show up as "nothing" and fail
        // the row.
        const std::string got = collapsed ? "collapse" : canvas_asked == 1 ? "canvas" : "nothing";
        EXPECT_EQ(got, c.want) << c.name;
    }
}

TEST_F(ClickThrough, HoldingEscActsOnceOnItsKeyDownEdge) {
    state->expanded.set(true);
    // With a shown canvas each accepted Esc raises canvas_asked at once, so the presses can be
    // counted without running posted work.
    canvas = CanvasView{0x99, true};
    desktop->foreground = 0x77;
    // The same memory goes into all four ticks; a key-down edge can be told only against what the
    // tick before saw.
    PollMemory memory;
    desktop->escape = true;
    toolbar->poll_tick(memory);
    toolbar->poll_tick(memory);
    EXPECT_EQ(canvas_asked, 1);
    // The release arms the key again: the tick after it adds nothing, and the next press brings
    // the count to 2.
    desktop->escape = false;
    toolbar->poll_tick(memory);
    desktop->escape = true;
    toolbar->poll_tick(memory);
    EXPECT_EQ(canvas_asked, 2);
}

}  // namespace
