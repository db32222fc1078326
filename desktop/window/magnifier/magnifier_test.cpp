// The magnifier's portable half: the zoom curve, the wheel, the double click, the source
// rectangle, the record at opening and after Alt+wheel, the window slot, and the end of a window.

#include "desktop/window/magnifier/magnifier.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "shell/store.h"

namespace tamberlo_desktop_lib::window::magnifier {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

// Only the zoom is set, so a lens built from this has the default size of 150 and the default
// shape and flags.
MagnifierConfig with_scale(double scale) {
    MagnifierConfig c;
    c.scale = scale;
    return c;
}

// From 1.0 to 2.0 in ten ticks is a step of (2.0 - 1.0) / 10 = 0.1, and the first step is taken by
// the first tick, not by the constructor.
TEST(MagnifierLens, ZoomsInToTheStoredScaleInTenTicksAndStaysThere) {
    Lens lens(with_scale(2.0), {960, 540});
    EXPECT_EQ(lens.zoom(), 1.0);
    EXPECT_TRUE(lens.tick(false).draw);
    EXPECT_DOUBLE_EQ(lens.zoom(), 1.1);
    // Starts at 2 because the tick above was the first of the ten.
    for (int i = 2; i <= 10; ++i) {
        const Tick t = lens.tick(false);
        EXPECT_TRUE(t.draw) << "tick " << i;
        EXPECT_FALSE(t.finish);
    }
    // The last step is clamped to the target exactly.
    EXPECT_EQ(lens.zoom(), 2.0);
    // Nothing changed, nothing moved: no frame until it is drawn once and then none at all.
    lens.drawn();
    // drawn() has cleared the dirty flag and the zoom is at its target, so nothing makes a frame
    // due until the pointer moves.
    for (int i = 0; i < 5; ++i) EXPECT_FALSE(lens.tick(false).draw);
    EXPECT_EQ(lens.zoom(), 2.0);
    lens.mouse_move({10, 20});
    EXPECT_TRUE(lens.tick(false).draw);
}

// The window's draw() skips drawn() when binding, drawing or presenting fails. The frame then has
// to stay due, or a lost frame would leave an old picture on the screen until the next input.
TEST(MagnifierLens, ADrawThatFailedIsTriedAgainOnTheNextTick) {
    Lens lens(with_scale(2.0), {0, 0});
    for (int i = 0; i < 10; ++i) lens.tick(false);
    EXPECT_TRUE(lens.tick(false).draw);  // never marked drawn
    lens.drawn();
    EXPECT_FALSE(lens.tick(false).draw);
}

// Closing from 3.0 covers 2.0 in about ten ticks, or 0.2 a tick. Both ways of closing run the same
// animation and differ only in the escape mark, which later decides whether the desktop ink is
// cleared.
TEST(MagnifierLens, ClosingZoomsBackToOneThenFinishesOnce) {
    struct Case {
        const char* name;
        void (*start)(Lens&);
        bool by_escape;
    };
    const Case cases[] = {
        {"right click", [](Lens& l) { l.close(); }, false},
        {"escape key message", [](Lens& l) { l.close_by_escape(); }, true},
    };
    for (const auto& c : cases) {
        Lens lens(with_scale(3.0), {0, 0});
        for (int i = 0; i < 10; ++i) lens.tick(false);
        // The count of closing ticks below means something only when the zoom-out starts from
        // exactly 3.0.
        ASSERT_EQ(lens.zoom(), 3.0) << c.name;
        c.start(lens);
        int ticks = 0;
        while (!lens.tick(false).finish && ticks < 100) ++ticks;
        // ticks leaves out the finishing tick itself. Either 10 or 11 is accepted, as rounding in
        // the repeated steps may leave the zoom a hair above 1 and cost one tick more.
        EXPECT_GE(ticks, 10) << c.name;
        EXPECT_LE(ticks, 11) << c.name;
        EXPECT_EQ(lens.zoom(), 1.0) << c.name;
        EXPECT_EQ(lens.closed_by_escape(), c.by_escape) << c.name;
        EXPECT_TRUE(lens.finished());
        // The window hides itself and asks for its destroy on finish, so a second finish would ask
        // for the destroy again.
        EXPECT_FALSE(lens.tick(false).finish) << c.name;
    }
}

// The timer runs while a tick has work and stops at rest: the tick says which.
TEST(MagnifierLens, BusyWhileAFrameIsDueOrTheZoomRunsAndIdleAtRest) {
    Lens lens(with_scale(2.0), {100, 100});
    // drawn() follows each tick as it does in the window, so the tenth tick is still busy with the
    // frame of the last step and only the eleventh finds nothing to do.
    for (int i = 1; i <= 10; ++i) {
        EXPECT_TRUE(lens.tick(false).busy) << "zooming in, tick " << i;
        lens.drawn();
    }
    EXPECT_FALSE(lens.tick(false).busy);
    // Undrawn, the frame stays due and the timer with it.
    lens.mouse_move({120, 100});
    EXPECT_TRUE(lens.tick(false).busy);
    // The same call twice on purpose: a tick alone does not use up the due frame, only drawn()
    // does.
    EXPECT_TRUE(lens.tick(false).busy);
    lens.drawn();
    EXPECT_FALSE(lens.tick(false).busy);
    struct Wake {
        const char* what;
        void (*input)(Lens&);
    };
    const Wake wakes[] = {
        {"move", [](Lens& l) { l.mouse_move({300, 200}); }},
        {"wheel", [](Lens& l) { (void)l.wheel(120, false, true); }},
        {"Alt+wheel", [](Lens& l) { (void)l.wheel(120, true, true); }},
    };
    // Each input meets a lens at rest, since every round ends with the frame drawn and an idle
    // tick. A wake-up therefore cannot be left over from the input before it.
    for (const auto& w : wakes) {
        w.input(lens);
        const Tick t = lens.tick(false);
        EXPECT_TRUE(t.draw && t.busy) << w.what;
        lens.drawn();
        EXPECT_FALSE(lens.tick(false).busy) << w.what;
    }
    // A close keeps it busy until the zoom-out finishes.
    lens.close();
    int ticks = 0;
    for (Tick t = lens.tick(false); !t.finish; t = lens.tick(false), ++ticks) {
        // The window hands busy to its pacer, which may stop the timer on false. An idle tick
        // before finish could leave a half-closed magnifier on the screen with nothing to move it
        // on.
        ASSERT_TRUE(t.busy) << "closing, tick " << ticks;
        ASSERT_LT(ticks, 100);
    }
}

// The window passes false here and takes Escape from the key message or raw input. This covers the
// tick's own argument, which must close and mark the escape just as those do.
TEST(MagnifierLens, EscapeHeldAtATickClosesAndMarksTheEscape) {
    Lens lens(with_scale(2.0), {0, 0});
    lens.tick(false);
    lens.tick(true);
    EXPECT_TRUE(lens.closing());
    EXPECT_TRUE(lens.closed_by_escape());
}

// A notch of 120 is a tenth of zoom: 2.0 by -240 is two notches down, to 1.8. Past the ends the
// result is clamped, so 4.95 + 0.1 stops at 5.0 and 1.05 - 0.1 at 1.0.
TEST(MagnifierLens, WheelChangesTheZoomAtOnceWithinOneToFive) {
    struct Case {
        double from;
        std::int16_t delta;
        double to;
    };
    const Case cases[] = {{2.0, 120, 2.1}, {4.95, 120, 5.0}, {1.05, -120, 1.0},
                          {5.0, 240, 5.0}, {2.0, -240, 1.8}, {1.0, -120, 1.0}};
    for (const auto& c : cases) {
        // The lens takes the scale it is given, even 1.0. Replacing a zoom of 1 or less is the
        // work of config_for_opening, which is not called here.
        Lens lens(with_scale(c.from), {0, 0});
        // A small zoom's tenths may leave it a hair short after ten ticks: one more tick clamps it.
        for (int i = 0; i < 11; ++i) lens.tick(false);
        ASSERT_DOUBLE_EQ(lens.zoom(), c.from);
        lens.drawn();
        EXPECT_EQ(lens.wheel(c.delta, false, true), Wheel::zoomed);
        EXPECT_NEAR(lens.zoom(), c.to, 1e-12) << c.from << " by " << c.delta;
        EXPECT_TRUE(lens.dirty());
        // No animation follows: the next tick keeps the zoom.
        lens.tick(false);
        EXPECT_NEAR(lens.zoom(), c.to, 1e-12);
        // The wheel moves only the live zoom; the lens's copy of the record keeps the zoom it
        // opened with.
        EXPECT_EQ(lens.config().scale, c.from);
    }
}

// With the shortcuts off, neither kind of wheel message may mark the lens dirty. The window
// procedure wakes the timer for every result but ignored, so the result and the flag have to
// agree.
TEST(MagnifierLens, WheelWithShortcutsOffChangesNothing) {
    Lens lens(with_scale(2.0), {0, 0});
    for (int i = 0; i < 10; ++i) lens.tick(false);
    lens.drawn();
    EXPECT_EQ(lens.wheel(120, false, false), Wheel::ignored);
    EXPECT_EQ(lens.wheel(120, true, false), Wheel::ignored);
    EXPECT_EQ(lens.zoom(), 2.0);
    EXPECT_EQ(lens.config().size, 150.0);
    EXPECT_FALSE(lens.dirty());
}

// Parts of a notch count in proportion: 60 is half of 120, so the size grows by 12, from 150 to
// 162. At the ends, 110 - 24 = 86 becomes 100 and 790 + 48 = 838 becomes 800.
TEST(MagnifierLens, AltWheelResizesTheLensBy24PerNotchWithin100To800) {
    struct Case {
        double from;
        std::int16_t delta;
        double to;
    };
    const Case cases[] = {
        {150, 120, 174}, {150, -120, 126}, {110, -120, 100}, {790, 240, 800}, {150, 60, 162}};
    for (const auto& c : cases) {
        MagnifierConfig config;
        config.size = c.from;
        Lens lens(config, {0, 0});
        EXPECT_EQ(lens.wheel(c.delta, true, true), Wheel::resized);
        EXPECT_DOUBLE_EQ(lens.config().size, c.to) << c.from << " by " << c.delta;
        // No tick has run, so the zoom is still at its start; Alt+wheel must leave it there.
        EXPECT_EQ(lens.zoom(), 1.0);
    }
}

// The second release must lie within half the rectangle on each axis, so a width of 4 allows 2
// pixels either way and refuses 3. The time limit is inclusive: 500 ms still pairs, 501 ms does
// not.
TEST(MagnifierLens, DoubleClickNeedsBothTheTimeAndTheRectangle) {
    // A fixed moment instead of now() makes the elapsed times exact.
    const auto t0 = Clock::time_point{} + std::chrono::hours(1);
    const DoubleClick metrics{500, 4, 4};
    struct Case {
        const char* name;
        milliseconds after;
        std::int32_t dx, dy;
        DoubleClick metrics;
        bool closes;
    };
    const Case cases[] = {
        {"same place at once", milliseconds(100), 0, 0, metrics, true},
        {"at the time limit", milliseconds(500), 2, -2, metrics, true},
        {"too late", milliseconds(501), 0, 0, metrics, false},
        {"too far right", milliseconds(100), 3, 0, metrics, false},
        {"too far down", milliseconds(100), 0, 3, metrics, false},
        // Dimensions under 3 count as 2: a half of 1.
        {"tiny rectangle within one", milliseconds(100), 1, 1, DoubleClick{500, 1, 0}, true},
        {"tiny rectangle two off", milliseconds(100), 2, 0, DoubleClick{500, 1, 0}, false},
    };
    for (const auto& c : cases) {
        Lens lens(MagnifierConfig{}, {0, 0});
        EXPECT_FALSE(lens.left_up(t0, 100, 100, c.metrics)) << c.name;
        EXPECT_EQ(lens.left_up(t0 + c.after, 100 + c.dx, 100 + c.dy, c.metrics), c.closes)
            << c.name;
        // left_up starts the close itself; the window procedure only wakes the timer when it
        // returns true.
        EXPECT_EQ(lens.closing(), c.closes) << c.name;
        EXPECT_FALSE(lens.closed_by_escape());
    }
    // A missed second click becomes the first of the next pair; a completed pair starts afresh.
    Lens lens(MagnifierConfig{}, {0, 0});
    lens.left_up(t0, 0, 0, metrics);
    // 900 ms is past the limit of 500, so this release takes the place of the one at t0. The next
    // one comes 100 ms after it and completes the pair.
    lens.left_up(t0 + milliseconds(900), 0, 0, metrics);
    EXPECT_TRUE(lens.left_up(t0 + milliseconds(1000), 0, 0, metrics));
}

// The left edge is x - x / zoom: 960 - 320 = 640, and the width is 1920 / 3 = 640, so the right
// edge is 1280. The pointer at 960 is halfway across both the window and the rectangle, which is
// why that point does not move.
TEST(MagnifierLens, SourceRectangleKeepsThePointUnderThePointerInPlace) {
    const SourceRect r = source_rect(3.0, {960, 540}, 1920, 1080);
    EXPECT_FLOAT_EQ(r.left, 640);
    EXPECT_FLOAT_EQ(r.top, 360);
    EXPECT_FLOAT_EQ(r.right, 1280);
    EXPECT_FLOAT_EQ(r.bottom, 720);
    const SourceRect whole = source_rect(1.0, {300, 200}, 1920, 1080);
    // At zoom 1 the pointer drops out: 300 - 300 / 1 = 0.
    EXPECT_FLOAT_EQ(whole.left, 0);
    EXPECT_FLOAT_EQ(whole.right, 1920);
    // At the corner the rectangle starts at the corner.
    const SourceRect corner = source_rect(2.0, {0, 0}, 1920, 1080);
    EXPECT_FLOAT_EQ(corner.left, 0);
    EXPECT_FLOAT_EQ(corner.right, 960);
    EXPECT_FLOAT_EQ(corner.bottom, 540);
}

// Runs against a real store in a directory named after the running test, so tests in this fixture
// do not share a record.
class MagnifierRecord : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() /
              (std::string("magnifier_test_") +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an interrupted earlier run may have left, which would otherwise be read as
        // the stored record.
        fs::remove_all(dir);
        fs::create_directories(dir);
        stores = std::make_unique<shell::StoreCollection>(dir);
    }
    void TearDown() override {
        // The collection goes before its directory, so nothing of it still uses the files when
        // they are deleted.
        stores.reset();
        fs::remove_all(dir);
    }
    // The record is kept as a string holding JSON text, not as a nested object, so tests can put
    // in text that does not parse.
    void put(const std::string& text) { (*stores->open("config.json"))->set("magnifier", text); }
    // A missing value or one that is not a string reads as empty, so the comparison fails with a
    // message instead of throwing.
    std::string stored() {
        auto v = (*stores->open("config.json"))->get("magnifier");
        return v && v->is_string() ? v->get<std::string>() : "";
    }
    fs::path dir;
    std::unique_ptr<shell::StoreCollection> stores;
};

// The whole text is compared, not just the zoom, to show that the rewrite keeps the other fields
// and that a zoom of 3.5 passes through unchanged.
TEST_F(MagnifierRecord, AStoredZoomOfOneOrLessOpensAtTwoAndIsRewritten) {
    struct Case {
        const char* stored;
        double opens_at;
        const char* after;
    };
    const Case cases[] = {
        {R"({"size":300.0,"scale":1.0,"showMouseSkin":true,"wheelShortcuts":true,"shape":"square"})",
         2.0,
         R"({"size":300.0,"scale":2.0,"showMouseSkin":true,"wheelShortcuts":true,"shape":"square"})"},
        {R"({"size":300.0,"scale":0.5,"showMouseSkin":false,"wheelShortcuts":false,"shape":"circle"})",
         2.0,
         R"({"size":300.0,"scale":2.0,"showMouseSkin":false,"wheelShortcuts":false,"shape":"circle"})"},
        {R"({"size":300.0,"scale":3.5,"showMouseSkin":false,"wheelShortcuts":true,"shape":"circle"})",
         3.5,
         R"({"size":300.0,"scale":3.5,"showMouseSkin":false,"wheelShortcuts":true,"shape":"circle"})"},
    };
    for (const auto& c : cases) {
        put(c.stored);
        const MagnifierConfig opened = config_for_opening(*stores);
        EXPECT_EQ(opened.scale, c.opens_at) << c.stored;
        EXPECT_EQ(opened.size, 300.0);
        EXPECT_EQ(stored(), c.after);
    }
    // JSON has no NaN, so this case goes to fix_scale directly. NaN compares false with every
    // number, so a plain test for 1 or less would let it through.
    MagnifierConfig not_a_number;
    not_a_number.scale = std::nan("");
    EXPECT_TRUE(fix_scale(not_a_number));
    EXPECT_EQ(not_a_number.scale, 2.0);
}

TEST_F(MagnifierRecord, AltWheelWritesOnlyTheSizeOverWhatPagesSetMeanwhile) {
    put(R"({"size":150.0,"scale":2.0,"showMouseSkin":false,"wheelShortcuts":true,"shape":"square"})");
    // The lens keeps its own copy of the record from here on: size 150, zoom 2 and a square.
    Lens lens(config_for_opening(*stores), {0, 0});
    // The settings page changes the shape and the zoom while the lens is open.
    put(R"({"size":150.0,"scale":3.0,"showMouseSkin":false,"wheelShortcuts":true,"shape":"rectangle"})");
    EXPECT_EQ(handle_wheel(lens, *stores, 120, true), Wheel::resized);
    // One notch adds 24 to the lens's 150. In the stored text below, the zoom of 3 and the
    // rectangle come from the page, not from the lens's older copy.
    EXPECT_EQ(lens.config().size, 174.0);
    EXPECT_EQ(
        stored(),
        R"({"size":174.0,"scale":3.0,"showMouseSkin":false,"wheelShortcuts":true,"shape":"rectangle"})");
    // A plain wheel zooms and stores nothing.
    EXPECT_EQ(handle_wheel(lens, *stores, 120, false), Wheel::zoomed);
    // The lens has zoomed, yet the record still holds the page's 3.0.
    EXPECT_NE(stored().find(R"("scale":3.0)"), std::string::npos);
    // The shortcuts switched off on the page reach the open lens at its next wheel message.
    put(R"({"size":174.0,"scale":3.0,"showMouseSkin":false,"wheelShortcuts":false,"shape":"rectangle"})");
    // The lens was opened with the shortcuts on, so the refusal can only come from the record read
    // at this message.
    EXPECT_EQ(handle_wheel(lens, *stores, 120, true), Wheel::ignored);
    EXPECT_EQ(lens.config().size, 174.0);
}

// An update reads the record, changes one field and writes the whole back. With nothing readable
// to start from it begins with the defaults, so the result is a complete record and not a lone
// field.
TEST_F(MagnifierRecord, ASettingOnAMissingOrUnreadableRecordWritesTheDefaultsWithTheOneField) {
    struct Case {
        const char* key;
        std::optional<std::string> stored;
        std::function<void(shell::StoreCollection&)> set;
        const char* after;
    };
    const Case cases[] = {
        {"spotlight", std::nullopt,
         [](shell::StoreCollection& s) {
             config::update_spotlight_config(
                 s, [](config::SpotlightConfig& c) { c.wheel_shortcuts = false; });
         },
         R"({"size":200.0,"opacity":50.0,"middleButtonInvoke":true,"wheelShortcuts":false,"shape":"circle"})"},
        {"magnifier", std::string("{not json"),
         [](shell::StoreCollection& s) {
             config::update_magnifier_config(
                 s, [](MagnifierConfig& c) { c.shape = LensShape::Rectangle; });
         },
         R"({"size":150.0,"scale":2.0,"showMouseSkin":false,"wheelShortcuts":true,"shape":"rectangle"})"},
    };
    // An empty stored value means the key is removed first, which tests a missing record;
    // otherwise the text is written as it stands.
    for (const auto& c : cases) {
        auto store = *stores->open("config.json");
        if (c.stored)
            store->set(c.key, *c.stored);
        else
            (void)store->remove(c.key);
        c.set(*stores);
        auto v = store->get(c.key);
        ASSERT_TRUE(v && v->is_string()) << c.key;
        EXPECT_EQ(v->get<std::string>(), c.after) << c.key;
    }
}

// Walks the slot through two openings: one cancelled during the grab, and one that gets its window
// and is then torn down.
TEST(MagnifierSlot, OneOpeningAtATimeAndATeardownFreesOnlyItsOwnHandle) {
    State state;
    const Toggle first = claim_or_close(state);
    EXPECT_TRUE(first.open);
    // A second toggle while the grab runs cancels it; nothing to destroy yet.
    const Toggle during = claim_or_close(state);
    EXPECT_FALSE(during.open);
    EXPECT_FALSE(during.destroy);
    EXPECT_FALSE(claim_alive(state));
    // A cancelled claim refuses the handle and stays in the slot, so the opening must still call
    // release_claim, as open_window does.
    EXPECT_FALSE(store_opened(state, 10));
    release_claim(state);
    EXPECT_FALSE(state.window);

    ASSERT_TRUE(claim_or_close(state).open);
    // The earlier cancel must not carry over, or every opening after a cancelled one would give up
    // too.
    EXPECT_TRUE(claim_alive(state));
    ASSERT_TRUE(store_opened(state, 10));
    const Toggle again = claim_or_close(state);
    EXPECT_FALSE(again.open);
    EXPECT_EQ(again.destroy, Handle{10});
    // An old window's teardown leaves a newer window's handle in place.
    EXPECT_FALSE(clear_if_holds(state, 9));
    // The toggle that handed back handle 10 did not empty the slot either; only the teardown of
    // that window does.
    EXPECT_EQ(state.window, Handle{10});
    release_claim(state);  // not a claim: stays
    EXPECT_EQ(state.window, Handle{10});
    EXPECT_TRUE(clear_if_holds(state, 10));
    EXPECT_FALSE(state.window);
}

// Writes down the calls in order as text, so a test can compare the whole sequence, including what
// must not be called.
struct FakeEffects final : Effects {
    std::uint64_t running = 0;  // the try-out that runs, 0 for none
    bool elsewhere = false;
    std::optional<std::string> destroy_error;
    std::vector<std::string> calls;
    bool end_trial(std::uint64_t trial) override {
        // With no try-out running, an id of 0 would match here and be recorded. The cases with
        // trial 0 therefore also show that the teardown does not ask to end try-out 0.
        if (trial != running) return false;
        calls.push_back("end trial");
        return true;
    }
    bool ink_belongs_elsewhere() override { return elsewhere; }
    void request_canvas_clear() override { calls.push_back("clear canvas"); }
    void emit_state(bool open) override { calls.push_back(open ? "state true" : "state false"); }
    base::Status destroy(Handle w) override {
        // Recorded before the error is returned, so a refused destroy still shows in the list.
        calls.push_back("destroy " + std::to_string(w));
        if (destroy_error) return base::fail(*destroy_error);
        return {};
    }
};

// Ending the try-out takes the place of the ink clear, even after Escape. When the try-out is no
// longer running, the Escape rule applies again. With the mouse skin shown no state is sent,
// matching open_window, which sends none at opening either.
TEST(MagnifierTeardown, EndsTheTryOutOrClearsOnlyDesktopInkAfterEscapeAndTellsPages) {
    using V = std::vector<std::string>;
    // The three values of ending are the try-out id, whether Escape closed the window and whether
    // the mouse skin was shown.
    struct Case {
        const char* name;
        Ending ending;
        std::uint64_t running;
        bool elsewhere;
        V calls;
    };
    const Case cases[] = {
        {"escape on the desktop", {0, true, false}, 0, false, V{"clear canvas", "state false"}},
        {"escape during a slide show or on the whiteboard",
         {0, true, false},
         0,
         true,
         V{"state false"}},
        {"right click", {0, false, false}, 0, false, V{"state false"}},
        {"try-out still running", {4, true, false}, 4, false, V{"end trial", "state false"}},
        {"try-out ended meanwhile, escape",
         {4, true, false},
         0,
         false,
         V{"clear canvas", "state false"}},
        {"a new try-out began as the window went", {4, false, false}, 5, false, V{"state false"}},
        {"mouse skin shown", {0, false, true}, 0, false, V{}},
    };
    for (const auto& c : cases) {
        State state;
        state.window = 5;
        FakeEffects fx;
        fx.running = c.running;
        fx.elsewhere = c.elsewhere;
        on_magnifier_destroyed(state, 5, c.ending, fx);
        EXPECT_EQ(fx.calls, c.calls) << c.name;
        // The slot is freed in every case, including the one that calls no effect.
        EXPECT_FALSE(state.window) << c.name;
    }
}

// Closing from outside only asks for the destroy and leaves the slot alone, so the same window 42
// is found again by each later call here.
TEST(MagnifierTeardown, CloseIfOpenDestroysAtOnceAndAnswersWhatItFound) {
    State state;
    FakeEffects fx;
    EXPECT_EQ(close_magnifier_if_open(state, fx), base::Result<bool>(false));
    EXPECT_TRUE(fx.calls.empty());

    state.window = 42;
    EXPECT_EQ(close_magnifier_if_open(state, fx), base::Result<bool>(true));
    // The order matters: the ink is cleared only once the destroy was accepted, so the failing
    // case below has no clear.
    EXPECT_EQ(fx.calls, (std::vector<std::string>{"destroy 42", "clear canvas"}));

    fx.calls.clear();
    fx.elsewhere = true;  // a slide show or the whiteboard keeps its ink
    EXPECT_EQ(close_magnifier_if_open(state, fx), base::Result<bool>(true));
    EXPECT_EQ(fx.calls, (std::vector<std::string>{"destroy 42"}));

    fx.calls.clear();
    fx.elsewhere = false;
    fx.destroy_error = "no such window";
    EXPECT_EQ(close_magnifier_if_open(state, fx), base::Result<bool>(base::fail("no such window")));
    EXPECT_EQ(fx.calls, (std::vector<std::string>{"destroy 42"}));

    // An opening still grabbing is cancelled.
    State opening;
    ASSERT_TRUE(claim_or_close(opening).open);
    FakeEffects quiet;
    EXPECT_EQ(close_magnifier_if_open(opening, quiet), base::Result<bool>(true));
    EXPECT_FALSE(claim_alive(opening));
    // The slot holds kOpening, which is no window handle, so it must not reach destroy. The ink
    // stays too, as no magnifier was shown.
    EXPECT_TRUE(quiet.calls.empty());
}

// The monitor is given as width, height, left, top. This one lies to the left of the primary, so
// the window's x must stay negative.
TEST(MagnifierWindow, AttributesCoverTheMonitorAndTakeTheInput) {
    const auto a = window_attributes({1920, 1080, -1920, 0});
    EXPECT_EQ(a.label, "magnifier");
    EXPECT_EQ(a.title, "Tamberlo鼠标助手");
    EXPECT_EQ(a.width, 1920u);
    EXPECT_EQ(a.height, 1080u);
    EXPECT_EQ(a.x, -1920);
    EXPECT_TRUE(a.visible);
    EXPECT_TRUE(a.transparent);
    EXPECT_TRUE(a.always_on_top);
    EXPECT_TRUE(a.skip_taskbar);
    EXPECT_TRUE(a.focus);
    EXPECT_FALSE(a.decorations);
}

}  // namespace
}  // namespace tamberlo_desktop_lib::window::magnifier
