/*
 * Checks the decisions the overlay tick makes, with clock times and system answers passed in as
 * plain values, so the cases need no real window, mouse or waiting. The stateless functions
 * (sizes, geometry, skin and image choice, visibility) run through tables of independent cases.
 * TopmostUpkeep, PointerPoll, PointerChoice and CursorShowingCache keep state between calls, so
 * their tables are sequences: one object serves the whole loop, and a step's expected result
 * depends on the steps before it. Inserting, removing or reordering such a step can change what
 * later rows should expect.
 */
#include "tick_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tamberlo_cursor::tick {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// Builds a skin with no pressed images, pack or native hot spots set, so a case varies just these
// three numbers. The offsets are measured in the same units as size, not in drawn pixels: offset
// 128 in a skin of size 256 means halfway across, whatever side the image is drawn at.
cursor_protocol::SkinData skin(double offset_x, double offset_y, double size) {
    cursor_protocol::SkinData s;
    s.normal = "C:\\skins\\shou.webp";
    s.offset_x = offset_x;
    s.offset_y = offset_y;
    s.size = size;
    return s;
}

// Fractions are cut off, not rounded, so 167.9 gives 167 and 0.99 gives 0. NaN and negative sizes
// give 0, which the tick treats as nothing to draw, and sizes beyond 32 bits stop at 4294967295.
// The overlay side is the same number capped at 1024, so 1025.0 gives 1025 pixels but a side of
// 1024.
TEST(TickSizes, PixelsFromTheSizeCell) {
    struct Case {
        double size;
        std::uint32_t pixels, overlay;
    };
    const Case cases[] = {
        {167.9, 167, 167},
        {0.0, 0, 0},
        {0.99, 0, 0},
        {-3.0, 0, 0},
        {nan, 0, 0},
        {-inf, 0, 0},
        {1024.9, 1024, 1024},
        {1025.0, 1025, 1024},
        {2000.0, 2000, 1024},
        {5e9, 4294967295u, 1024},
        {inf, 4294967295u, 1024},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(size_in_pixels(c.size), c.pixels) << c.size;
        EXPECT_EQ(overlay_side_px(c.size), c.overlay) << c.size;
    }
}

TEST(TickSizes, SizeChangesAskForARedrawOnce) {
    struct Case {
        double now, before;
        bool changed;
    };
    const Case cases[] = {{64, 64, false}, {64, 96, true},  {0.0, -0.0, false},
                          {nan, 64, true}, {64, nan, true}, {nan, nan, false}};
    for (const Case& c : cases)
        EXPECT_EQ(size_changed(c.now, c.before), c.changed) << c.now << " after " << c.before;
}

// Converting an out-of-range or NaN double straight to an integer is undefined in C++, so the
// limits have to be applied before the cast. Values in range are cut towards zero: -2.7 becomes
// -2, not -3.
TEST(TickSizes, SaturatingConversion) {
    struct Case {
        double value;
        std::int32_t expected;
    };
    const Case cases[] = {{-2.7, -2},        {2.7, 2},         {nan, 0},         {3e9, INT32_MAX},
                          {-3e9, INT32_MIN}, {inf, INT32_MAX}, {-inf, INT32_MIN}};
    for (const Case& c : cases) EXPECT_EQ(saturate_i32(c.value), c.expected) << c.value;
}

// The position text names the window corner that a 0,0 hot spot puts on the pointer; right and
// bottom mirror the hot spot along their axis. For offsets 64,32 in a skin of 256 drawn at 128 px,
// the scaled hot spot is 32,16. With top-right the window's x is 500 - (128 - 32) = 404 and its y
// is 300 - 16 = 284; with bottom-right y becomes 300 - (128 - 16) = 188.
TEST(TickGeometry, WindowPlacesTheMirroredHotSpotOnThePointer) {
    const ScreenRect screen{0, 0, 1920, 1080};
    struct Case {
        const char* name;
        cursor_protocol::SkinData skin;
        std::uint32_t px;
        const char* position;
        std::pair<std::int32_t, std::int32_t> pointer, window;
    };
    const Case cases[] = {
        {"top-right, hot spot 0,0", skin(0, 0, 256), 128, "top-right", {500, 300}, {372, 300}},
        {"bottom-right", skin(0, 0, 256), 128, "bottom-right", {500, 300}, {372, 172}},
        {"bottom-left", skin(0, 0, 256), 128, "bottom-left", {500, 300}, {500, 172}},
        {"top-left, hot spot 128,64 at 100 px",
         skin(128, 64, 256),
         100,
         "top-left",
         {500, 300},
         {450, 275}},
        {"letter case differs: top-left",
         skin(128, 64, 256),
         100,
         "Top-Right",
         {500, 300},
         {450, 275}},
        {"unknown text: top-left", skin(128, 64, 256), 100, "centre", {500, 300}, {450, 275}},
        {"top-right keeps the mirrored hot spot",
         skin(64, 32, 256),
         128,
         "top-right",
         {500, 300},
         {404, 284}},
        {"bottom-right with a hot spot",
         skin(64, 32, 256),
         128,
         "bottom-right",
         {500, 300},
         {404, 188}},
    };
    for (const Case& c : cases) {
        // The offset comes back scaled to the drawn side but not yet mirrored; window_position
        // does the mirroring from the placement. The placement text is matched with its letter
        // case, and text that matches no corner falls back to top-left.
        const auto [dx, dy] = hotspot_offset(c.skin, c.px, c.px);
        EXPECT_EQ(window_position(c.pointer.first, c.pointer.second, c.px, c.px, dx, dy,
                                  placement_for(c.position), screen),
                  c.window)
            << c.name;
    }
}

// The window may leave the virtual screen by no more than its own side: x stays between left - 128
// and right, y between top - 128 and bottom. Clamping must come after arithmetic wider than 32
// bits. In the extreme top-left case INT32_MAX - INT32_MIN is 4294967295, which has to end at the
// right edge, 1920, and not wrap round to -1.
TEST(TickGeometry, PlacementStaysOnTheVirtualScreenWithoutOverflow) {
    // The four numbers are edges (left, top, right, bottom), not an origin and a size. Negative
    // left and top occur when a monitor lies to the left of or above the primary one, so a clamp
    // at 0 would be wrong here.
    const ScreenRect screen{-1920, -200, 1920, 1080};
    struct Case {
        const char* name;
        std::int32_t px, py, dx, dy;
        Placement placement;
        std::pair<std::int32_t, std::int32_t> window;
    };
    // The mirrored extremes show that the exact sum is kept and not just clamped: INT32_MAX - (128
    // - INT32_MIN) is -129, which lies inside the permitted range on both axes and so comes
    // through unchanged.
    const Case cases[] = {
        {"hot spot far outside the image",
         0,
         0,
         5000,
         5000,
         Placement::top_left,
         {-1920 - 128, -200 - 128}},
        {"negative hot spot", 0, 0, -5000, -5000, Placement::top_left, {1920, 1080}},
        {"at the screen's left edge", -1920, -200, 0, 0, Placement::top_left, {-1920, -200}},
        {"extremes that overflow 32 bits",
         INT32_MAX,
         INT32_MAX,
         INT32_MIN,
         INT32_MIN,
         Placement::top_left,
         {1920, 1080}},
        {"extremes mirrored",
         INT32_MAX,
         INT32_MAX,
         INT32_MIN,
         INT32_MIN,
         Placement::bottom_right,
         {-129, -129}},
        {"extremes the other way",
         INT32_MIN,
         INT32_MIN,
         INT32_MAX,
         INT32_MAX,
         Placement::top_left,
         {-1920 - 128, -200 - 128}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(window_position(c.px, c.py, 128, 128, c.dx, c.dy, c.placement, screen), c.window)
            << c.name;
    }
}

// overlay_skin hands back either the cell's skin unchanged or an empty SkinData, never a repaired
// one. Size must be finite and above 0 and the offsets finite, but an offset outside the image is
// accepted, since window_position bounds where the window can go.
TEST(TickSkins, OverlaySkinRefusesPacksAndUnusableNumbers) {
    // The numbers of this skin are usable, so the pack alone is the reason for its refusal.
    cursor_protocol::SkinData pack = skin(10, 10, 256);
    pack.native_pack = cursor_protocol::NativePackMap{{"Arrow", "C:\\packs\\a.png"}};
    cursor_protocol::SkinData nan_hotspot = skin(10, 10, 256);
    // One bad coordinate in a native hot spot is enough to refuse the skin, although the overlay's
    // own offsets are finite and no pack is set.
    nan_hotspot.native_hotspots["Arrow"] = cursor_protocol::CursorHotspot{nan, 0.5};
    struct Case {
        const char* name;
        cursor_protocol::SkinData cell;
        bool kept;
    };
    const Case cases[] = {
        {"ordinary", skin(10, 20, 256), true},
        {"hot spot outside the image is still a skin", skin(300, -4, 256), true},
        {"cursor pack", pack, false},
        {"size 0", skin(10, 10, 0), false},
        {"negative size", skin(10, 10, -256), false},
        {"infinite size", skin(10, 10, inf), false},
        {"NaN size", skin(10, 10, nan), false},
        {"NaN offset", skin(nan, 10, 256), false},
        {"infinite offset", skin(10, -inf, 256), false},
        {"NaN native hot spot", nan_hotspot, false},
    };
    for (const Case& c : cases) {
        const auto shown = overlay_skin(c.cell);
        if (c.kept) {
            EXPECT_EQ(shown, c.cell) << c.name;
        } else {
            EXPECT_EQ(shown, cursor_protocol::SkinData{}) << c.name;
        }
        // A refused skin compares equal to what the last tick saw, so nothing reloads.
        EXPECT_EQ(overlay_skin(c.cell), shown) << c.name;
    }
}

// A pressed button without an image of its own falls back to the normal image, never to the other
// button's. With the click effect off, the pressed images are ignored even when they are loaded.
TEST(TickImages, PressedButtonImageOnlyWithClickEffectAndImage) {
    struct Case {
        bool click_effect;
        MouseState state;
        bool has_left, has_right;
        Image expected;
    };
    const Case cases[] = {
        {true, MouseState::LeftPress, true, true, Image::left},
        {true, MouseState::RightPress, true, true, Image::right},
        {true, MouseState::Release, true, true, Image::normal},
        {true, MouseState::LeftPress, false, true, Image::normal},
        {true, MouseState::RightPress, true, false, Image::normal},
        {false, MouseState::LeftPress, true, true, Image::normal},
        {false, MouseState::RightPress, true, true, Image::normal},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(choose_image(c.click_effect, c.state, c.has_left, c.has_right), c.expected)
            << c.click_effect << ' ' << int(c.state) << ' ' << c.has_left << c.has_right;
    }
}

// decide_show takes the question whether the Windows cursor is showing as a callback, because
// asking costs a system call. It must call it once when the other conditions permit showing, and
// not at all when they already rule it out. Always visible overrides a hidden cursor, yet the
// question is still asked, so that the answer can be reported in the status.
TEST(TickVisibility, ShowsOnlyWhenEverythingAllowsIt) {
    struct Case {
        const char* name;
        ShowInputs in;
        bool cursor_showing;
        bool show;
        bool asked;
    };
    // The values go by position: pointer read, window size, normal bitmap, visible, always
    // visible. Three of the bools stand side by side, so swapping two would still compile.
    const ShowInputs ready{true, {64, 64}, true, true, false};
    // Works on a copy of ready, so a case differs from the showing state just in the fields its
    // change touches and cannot affect the other cases.
    auto with = [&](auto change) {
        ShowInputs in = ready;
        change(in);
        return in;
    };
    const Case cases[] = {
        {"all set, cursor showing", ready, true, true, true},
        {"cursor hidden or suppressed", ready, false, false, true},
        {"cursor hidden, always visible", with([](ShowInputs& i) { i.always_visible = true; }),
         false, true, true},
        {"pointer read failed", with([](ShowInputs& i) { i.pointer_read = false; }), true, false,
         false},
        {"not drawn yet", with([](ShowInputs& i) {
             // The tick sets this size to 0,0 before a redraw and fills it in after the draw
             // succeeds, so zero also stands for a failed draw.
             i.window_size_px = {0, 0};
         }),
         true, false, false},
        {"one side zero", with([](ShowInputs& i) {
             i.window_size_px = {64, 0};
         }),
         true, false, false},
        {"no bitmap", with([](ShowInputs& i) { i.normal_bitmap = false; }), true, false, false},
        {"toggled off", with([](ShowInputs& i) {
             i.visible = false;
             // Set as well to show which one wins: the overlay's own toggle beats always visible.
             i.always_visible = true;
         }),
         true, false, false},
    };
    for (const Case& c : cases) {
        int calls = 0;
        const ShowDecision d = decide_show(c.in, [&] {
            ++calls;
            return c.cursor_showing;
        });
        EXPECT_EQ(d.show, c.show) << c.name;
        EXPECT_EQ(calls, c.asked ? 1 : 0) << c.name;
        // An empty optional means the question was not asked, which must stay distinct from the
        // answer that the cursor is hidden.
        EXPECT_EQ(d.windows_cursor_showing,
                  c.asked ? std::optional(c.cursor_showing) : std::nullopt)
            << c.name;
    }
}

// The flags are compared with 1 as a whole, not tested for a bit: 3 has the showing bit set and
// still counts as not showing. The first argument tells whether the system call succeeded; when it
// failed, the flags carry no meaning.
TEST(TickVisibility, CursorShowingFlagsExactlyOne) {
    EXPECT_TRUE(cursor_flags_showing(true, 1));
    EXPECT_FALSE(cursor_flags_showing(true, 0)) << "hidden";
    EXPECT_FALSE(cursor_flags_showing(true, 2)) << "suppressed";
    EXPECT_FALSE(cursor_flags_showing(true, 3));
    EXPECT_FALSE(cursor_flags_showing(false, 1)) << "failed call";
}

// Placement is due when none has happened yet, after an order change, after a failure, or 250 ms
// after the last success. A failure stays due until placed() is called, which also clears a noted
// order change and restarts the interval. After the retry at 312 the next one is therefore due at
// 312 + 250 = 562, and 561 is still too early.
TEST(TickTopmost, OnOrderChangesFailuresAndEveryQuarterSecond) {
    enum class Event { none, order_changed, placed, failed };
    struct Step {
        const char* what;
        int at_ms;
        Event event;  // applied at at_ms, before due() is asked
        bool due;
    };
    const Step steps[] = {
        {"never placed", 0, Event::none, true},
        {"just placed", 0, Event::placed, false},
        {"still within the interval", 249, Event::none, false},
        {"the interval passed", 250, Event::none, true},
        {"placed again", 250, Event::placed, false},
        {"another window came to the foreground", 260, Event::order_changed, true},
        {"put on top again", 262, Event::placed, false},
        // Our own SetWindowPos changes our z-order too; the placement that follows clears it.
        {"our own placement's order change", 300, Event::order_changed, true},
        {"our own placement", 300, Event::placed, false},
        {"a placement failed", 310, Event::failed, true},
        {"retried on the next tick", 311, Event::none, true},
        {"the retry worked", 312, Event::placed, false},
        {"quiet again", 561, Event::none, false},
        {"a quarter second after the retry", 562, Event::none, true},
    };
    TopmostUpkeep upkeep;
    // Starting five seconds after the clock's zero keeps a default-constructed Instant from
    // equalling any step's time.
    const Instant t0 = Instant{} + std::chrono::seconds(5);
    for (const Step& step : steps) {
        const Instant now = t0 + std::chrono::milliseconds(step.at_ms);
        switch (step.event) {
            case Event::none:
                break;
            case Event::order_changed:
                upkeep.note_order_changed();
                break;
            case Event::placed:
                upkeep.placed(now);
                break;
            case Event::failed:
                upkeep.failed();
                break;
        }
        EXPECT_EQ(upkeep.due(now), step.due) << step.what;
    }
    // The later calls to due() at 561 and 562 must not move this time; only a placement does, and
    // the last one was at 312.
    EXPECT_EQ(upkeep.last_placed(), t0 + std::chrono::milliseconds(312));
}

// A hooked move asks for the pointer together with the cursor's visibility, busy or quiet.
// Otherwise a busy tick, a redraw, a first read or a retry after a failure asks for the position
// alone, and a quiet tick waits for the interval and then reads both. The interval runs from the
// last read of either kind: the read at q + 3 makes the next one due at 2q + 3.
TEST(TickPointer, ReadEveryTickUnlessQuietThenOnItsIntervalOrAfterAHookedMoveWithTheVisibility) {
    using P = std::pair<std::int32_t, std::int32_t>;
    using R = PointerPoll::Read;
    enum Reading { none, works, fails };
    struct Step {
        const char* what;
        int at_ms;
        bool quiet, redrawn, hook_moved;
        R due;
        // A failed read clears ok() but leaves the last good pointer in place, so the failing row
        // still expects 8,6.
        Reading reading;  // what the reading gives when it is due
        P read_at;
        bool ok;
        P pointer;  // what serves the tick
    };
    // The rows are laid out around the interval, so a change to the constant moves them along. It
    // has to stay above 16 ms, or the row at 16 would already be due.
    const int q = static_cast<int>(quiet_pointer_interval.count());
    const Step steps[] = {
        {"first tick, even quiet", 0, true, false, false, R::position, works, {5, 6}, true, {5, 6}},
        {"quiet, just read", 16, true, false, false, R::none, none, {}, true, {5, 6}},
        {"quiet, almost due", q - 1, true, false, false, R::none, none, {}, true, {5, 6}},
        {"quiet, due", q, true, false, false, R::with_visibility, works, {7, 6}, true, {7, 6}},
        {"busy: every tick", q + 1, false, false, false, R::position, works, {8, 6}, true, {8, 6}},
        {"busy again", q + 2, false, false, false, R::position, works, {8, 6}, true, {8, 6}},
        {"quiet but redrawn", q + 3, true, true, false, R::position, works, {8, 6}, true, {8, 6}},
        {"quiet, due, fails", 2 * q + 3, true, false, false, R::with_visibility, fails, {}, false, {8, 6}},
        {"retried at once", 2 * q + 4, true, false, false, R::position, works, {9, 9}, true, {9, 9}},
        {"quiet after the retry", 2 * q + 5, true, false, false, R::none, none, {}, true, {9, 9}},
        // The loop may have woken for something else and still count as quiet: the hook's move is
        // read all the same, at once.
        {"quiet, a hooked move", 2 * q + 6, true, false, true, R::with_visibility, works, {12, 9}, true, {12, 9}},
        {"busy, a hooked move", 2 * q + 7, false, false, true, R::with_visibility, works, {13, 9}, true, {13, 9}},
    };
    PointerPoll poll;
    EXPECT_FALSE(poll.ok());
    const Instant t0 = Instant{} + std::chrono::seconds(5);
    for (const Step& step : steps) {
        const Instant now = t0 + std::chrono::milliseconds(step.at_ms);
        EXPECT_EQ(poll.due(step.quiet, step.redrawn, step.hook_moved, now), step.due) << step.what;
        // Mirrors the tick, which reports a result only when due() asked for a read; rows without
        // one check that the earlier pointer and state persist.
        if (step.reading != none) poll.read(now, step.reading == works, step.read_at);
        EXPECT_EQ(poll.ok(), step.ok) << step.what;
        EXPECT_EQ(poll.pointer(), step.pointer) << step.what;
    }
}

// The hook's position is used only while the system's reading is the same as on the previous tick,
// since a reading that has changed is the newer of the two. If the reading has still not moved on
// the tick after a hooked position was used, the hook is distrusted for hook_distrust and the
// readings are used alone. That starts at step time 7 here, so 7 + d - 1 still ignores the hook
// and 7 + d accepts it.
TEST(TickPointer, HookPositionServesOnlyWhileTheReadingLagsAndNotAfterTheSystemRefusedIt) {
    using P = PointerChoice::Point;
    struct Step {
        const char* what;
        int at_ms;
        P reading;
        std::optional<P> hooked;
        P placed;
    };
    // The cast fixes the unit to milliseconds, whatever unit hook_distrust is declared in, because
    // it is added to at_ms.
    const int d = static_cast<int>(std::chrono::milliseconds(hook_distrust).count());
    const Step steps[] = {
        {"first reading", 0, {100, 100}, std::nullopt, {100, 100}},
        {"a move the system has not applied yet: the hook's place", 1, {100, 100}, P{110, 100}, {110, 100}},
        {"applied by the next tick", 2, {110, 100}, std::nullopt, {110, 100}},
        {"the reading already has the move", 3, {120, 100}, P{120, 100}, {120, 100}},
        {"the reading moved on its own: it is newer than the hook's", 4, {125, 100}, P{122, 100}, {125, 100}},
        {"no move seen: the reading", 5, {125, 100}, std::nullopt, {125, 100}},
        {"lagging again", 6, {125, 100}, P{130, 100}, {130, 100}},
        // The pointer is confined at x = 125: the system never takes 130.
        {"the system stays elsewhere", 7, {125, 100}, std::nullopt, {125, 100}},
        {"readings alone while distrusted", 8, {125, 100}, P{135, 100}, {125, 100}},
        {"still distrusted just before the end", 7 + d - 1, {125, 100}, P{136, 100}, {125, 100}},
        {"trusted again afterwards", 7 + d, {125, 100}, P{137, 100}, {137, 100}},
    };
    PointerChoice choice;
    const Instant t0 = Instant{} + std::chrono::seconds(5);
    for (const Step& step : steps)
        EXPECT_EQ(choice.choose(t0 + std::chrono::milliseconds(step.at_ms), step.reading, step.hooked), step.placed)
            << step.what;
}

// The answer is kept while pointer and buttons stay the same and less than 100 ms have passed
// since it was obtained. Until then a change goes unseen on purpose: at 99 the cursor is already
// hidden but the old answer still serves, and 100 is the first moment it is asked again. Any
// change of the buttons asks too, release included.
TEST(TickVisibility, CursorShowingAskedAgainOnMovesButtonsAndEveryTenthSecond) {
    using P = std::pair<std::int32_t, std::int32_t>;
    struct Step {
        const char* what;
        int at_ms;
        P pointer;
        MouseState buttons;
        bool answer;  // what GetCursorInfo would say now
        bool asked;
        bool showing;
    };
    const Step steps[] = {
        {"first tick asks", 0, {10, 10}, MouseState::Release, true, true, true},
        {"still pointer, next tick", 16, {10, 10}, MouseState::Release, true, false, true},
        {"hidden meanwhile, not asked yet", 99, {10, 10}, MouseState::Release, false, false, true},
        {"a tenth of a second later it is asked",
         100,
         {10, 10},
         MouseState::Release,
         false,
         true,
         false},
        {"the pointer moved", 101, {11, 10}, MouseState::Release, true, true, true},
        {"left button down", 102, {11, 10}, MouseState::LeftPress, false, true, false},
        {"held still", 150, {11, 10}, MouseState::LeftPress, true, false, false},
        {"released", 151, {11, 10}, MouseState::Release, true, true, true},
        {"right button down", 152, {11, 10}, MouseState::RightPress, true, true, true},
    };
    CursorShowingCache cache;
    const Instant t0 = Instant{} + std::chrono::seconds(5);
    for (const Step& step : steps) {
        // Reset for each step, so it records whether this very call went to the system or was
        // served from the cache.
        bool asked = false;
        const bool showing =
            cache.get(t0 + std::chrono::milliseconds(step.at_ms), step.pointer, step.buttons, [&] {
                asked = true;
                return step.answer;
            });
        EXPECT_EQ(asked, step.asked) << step.what;
        EXPECT_EQ(showing, step.showing) << step.what;
    }
}

// When the tick reads position and visibility in one call, it stores the answer through
// remember(), which must count like one that get() fetched itself: same pointer, same buttons,
// same age limit.
TEST(TickVisibility, AnAnswerReadWithThePointerServesWithoutAsking) {
    CursorShowingCache cache;
    const Instant t0 = Instant{} + std::chrono::seconds(5);
    // Fails the test if it is called at all; the value it returns is there just to satisfy the
    // callback's type.
    const auto never = [] {
        ADD_FAILURE() << "asked although an answer was remembered";
        return true;
    };
    cache.remember(t0, {3, 4}, MouseState::Release, false);
    EXPECT_FALSE(cache.get(t0, {3, 4}, MouseState::Release, never));
    // Remembering again restarts the age. At 150 the first answer would be too old, but this one
    // is 50 ms old and serves. At 151 it is still fresh, so the move to 4,4 is the sole reason to
    // ask, and the false that comes back can only be the new answer.
    cache.remember(t0 + std::chrono::milliseconds(100), {3, 4}, MouseState::Release, true);
    EXPECT_TRUE(cache.get(t0 + std::chrono::milliseconds(150), {3, 4}, MouseState::Release, never));
    // A remembered answer does not outlive a move.
    EXPECT_FALSE(cache.get(t0 + std::chrono::milliseconds(151), {4, 4}, MouseState::Release,
                           [] { return false; }));
}

}  // namespace
}  // namespace tamberlo_cursor::tick
