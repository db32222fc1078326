// The brush-cursor trace slot, its log lines and the canvas's popup style masks.

#include <gtest/gtest.h>

#include "base/log.h"
#include "desktop/window/canvas/canvas_styles.h"
#include "desktop/window/canvas/canvas_trace.h"

namespace tamberlo_desktop_lib::window::canvas {
namespace {

using namespace std::chrono_literals;

// A clock that moves only when a test adds to now. The function from fn() holds a pointer to this
// object, so the clock has to outlive the slot; the tests declare it first.
struct FakeClock {
    std::chrono::steady_clock::time_point now{std::chrono::seconds(100)};
    CursorTraceSlot::Clock fn() {
        return [this] { return now; };
    }
};

TEST(CursorTraceSlot, BothStagesInEitherOrderWithinTwoSecondsRefreshOnce) {
    // Both orders run through the same steps with a fresh slot, since neither stage may depend on
    // the other having come first.
    for (auto [first, second] : {std::pair{TraceStage::Visibility, TraceStage::CursorReady},
                                 std::pair{TraceStage::CursorReady, TraceStage::Visibility}}) {
        FakeClock clock;
        CursorTraceSlot slot(clock.fn());
        ASSERT_TRUE(slot.begin("1-2-3"));
        // The last millisecond in which a stage still counts; the age is compared with 2000 ms.
        clock.now += 1999ms;
        EXPECT_FALSE(slot.finish("1-2-3", first));
        EXPECT_FALSE(slot.finish("1-2-3", first));  // the same stage twice is still one
        EXPECT_TRUE(slot.finish("1-2-3", second));
        EXPECT_FALSE(slot.pending_id());
        EXPECT_FALSE(slot.finish("1-2-3", second));  // emptied: exactly one refresh
    }
}

TEST(CursorTraceSlot, AStageTwoSecondsLateDropsTheTrace) {
    FakeClock clock;
    CursorTraceSlot slot(clock.fn());
    slot.begin("a");
    EXPECT_FALSE(slot.finish("a", TraceStage::Visibility));
    // Exactly 2000 ms is already too late. The visibility stage marked in time does not help, and
    // the late call drops the whole trace.
    clock.now += 2000ms;
    EXPECT_FALSE(slot.finish("a", TraceStage::CursorReady));
    EXPECT_FALSE(slot.pending_id());
}

TEST(CursorTraceSlot, AYoungerTraceIsKeptAndTheNewIdsReportsIgnored) {
    FakeClock clock;
    CursorTraceSlot slot(clock.fn());
    ASSERT_TRUE(slot.begin("first"));
    // At 1500 ms "first" is still good, so "second" is refused, and its two reports below neither
    // complete nor disturb "first".
    clock.now += 1500ms;
    EXPECT_FALSE(slot.begin("second"));
    EXPECT_EQ(slot.pending_id(), "first");
    EXPECT_FALSE(slot.finish("second", TraceStage::Visibility));
    EXPECT_FALSE(slot.finish("second", TraceStage::CursorReady));
    EXPECT_EQ(slot.pending_id(), "first");
    clock.now += 500ms;  // two seconds old: may be replaced
    EXPECT_TRUE(slot.begin("third"));
    EXPECT_EQ(slot.pending_id(), "third");
}

TEST(CursorTraceSlot, ClearEmptiesOnlyTheMatchingOrAnyForNone) {
    // The real clock is fine here: no step depends on age, because "z" begins in a slot that has
    // just been emptied.
    CursorTraceSlot slot;
    slot.begin("x");
    slot.clear(std::string("y"));
    EXPECT_EQ(slot.pending_id(), "x");
    slot.clear(std::string("x"));
    EXPECT_FALSE(slot.pending_id());
    slot.begin("z");
    slot.clear(std::nullopt);
    EXPECT_FALSE(slot.pending_id());
}

TEST(CursorTrace, CssPointsDivideByZoomAndScale) {
    struct Case {
        int x, y;
        double zoom, scale;
        double css_x, css_y;
    };
    // The divisor is zoom times scale: 300 / (1.0 * 1.5) = 200 and 300 / (2.0 * 1.5) = 100. In the
    // last case zoom 0 makes the product 0, so the divisor becomes 1 and the scale of 1.5 drops
    // out too.
    for (const auto& c : std::vector<Case>{{300, 150, 1.0, 1.5, 200, 100},
                                           {300, 150, 1.0, 1.0, 300, 150},
                                           {300, 150, 2.0, 1.5, 100, 50},
                                           {300, 150, 0.0, 1.5, 300, 150}}) {
        const auto p = css_point(c.x, c.y, c.zoom, c.scale);
        EXPECT_DOUBLE_EQ(p.x, c.css_x) << c.zoom << " " << c.scale;
        EXPECT_DOUBLE_EQ(p.y, c.css_y) << c.zoom << " " << c.scale;
    }
    // Whole numbers keep their ".0", and the keys keep their order, because the text is compared
    // as it stands.
    EXPECT_EQ(mouse_move_params(css_point(300, 150, 1.0, 1.5)), R"({"type":"mouseMoved","x":200.0,"y":100.0})");
}

TEST(CursorTrace, IdsFromPagesCannotBreakALogLine) {
    EXPECT_EQ(loggable_trace_id("12-1700000000000-3"), "12-1700000000000-3");
    // The line feed, carriage return and escape byte become visible text, so an id stays on its
    // line.
    EXPECT_EQ(loggable_trace_id("a\nb\r\x1b"), "a\\nb\\r\\x1b");
    // 300 one-byte characters: the cut falls at exactly 128, with no character to step back over.
    const std::string long_id(300, 'q');
    EXPECT_EQ(loggable_trace_id(long_id), std::string(128, 'q') + "...");
    base::log::Capture capture;
    // The id tries to start a second log line of its own; it must come out as one message with the
    // break written as "\n".
    trace_brush_cursor("x\n[ERROR] forged", "native-show-request");
    const auto lines = capture.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].message.find('\n'), std::string::npos);
    // rfind with position 0 matches only at the start, which leaves out the time at the end that
    // changes on each run.
    EXPECT_EQ(lines[0].message.rfind("[brush-cursor] native-show-request id=x\\n[ERROR] forged timeMs=", 0), 0u);
}

TEST(CursorTrace, PointerSnapshotListsItsFieldsInOrderWithNoneForFailedReads) {
    PointerSnapshot s;
    s.visible = true;
    s.pointer_over_canvas = true;
    s.cursor_showing = false;
    EXPECT_EQ(pointer_snapshot_line("id1", 5, 4, s),
              "[brush-cursor] native-pointer-snapshot id=id1 timeMs=5 visibilityAppliedMs=4 visible=true "
              "foreground=false pointerOverCanvas=true cursorShowing=false matchesSystemArrow=none");
    // A default snapshot has plain false for the two bools but "none" for the three optional
    // reads, so a failed read is not mistaken for a no.
    EXPECT_EQ(pointer_snapshot_line("id1", 5, std::nullopt, {}),
              "[brush-cursor] native-pointer-snapshot id=id1 timeMs=5 visibilityAppliedMs=none visible=false "
              "foreground=false pointerOverCanvas=none cursorShowing=none matchesSystemArrow=none");
}

TEST(CanvasStyles, PopupMasksDropTheFrameAndAddPopupLayeredToolWindow) {
    struct Case {
        std::uint32_t old_value, style, ex_style;
    };
    // WS_OVERLAPPEDWINDOW | WS_VISIBLE; WS_EX_WINDOWEDGE | WS_EX_CLIENTEDGE | WS_EX_APPWINDOW.
    for (const auto& c : std::vector<Case>{{0x10CF0000, 0x90000000, 0x80080},
                                           {0x00C00000, 0x80000000, 0x80080},  // WS_CAPTION
                                           {0x80000000, 0x80000000, 0x80080},
                                           {0x000F0300, 0x80000300, 0x80080}}) {  // boxes, menu, sizing; low bits kept
        EXPECT_EQ(popup_style(c.old_value), c.style) << std::hex << c.old_value;
    }
    // 0x40300 loses 0x300 and keeps 0x40000; with 0x80080 added that is 0xC0080.
    EXPECT_EQ(popup_ex_style(0x40300), 0xC0080u);  // edges gone, app window kept
    EXPECT_EQ(popup_ex_style(0x20001 | 0x200 | 0x100), 0x80080u);
    EXPECT_EQ(popup_ex_style(0x8 | 0x20), 0x800A8u);  // top-most and transparent stay
    // Applying the rule twice changes nothing more. The frame guard and each show both apply it,
    // and a window already in the popup look can be left alone.
    EXPECT_EQ(popup_style(popup_style(0x16CF0000)), popup_style(0x16CF0000));
    EXPECT_EQ(kFrameGuardId, std::uintptr_t('C') << 24 | 'A' << 16 | 'N' << 8 | 'V');
}

}  // namespace
}  // namespace tamberlo_desktop_lib::window::canvas
