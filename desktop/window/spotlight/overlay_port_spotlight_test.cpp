// The spotlight's members of the overlay port: what the opener does before the toggle, the close
// request's answers and the live cells.

#include "desktop/window/overlay/overlay_port.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "desktop/window/spotlight/spotlight_middle_click.h"
#include "desktop/window/spotlight/spotlight.h"
#include "shell/app.h"

namespace tamberlo_desktop_lib::window {
namespace {

// Member order matters: state and port both refer to app, and the lambdas write to calls, so app
// and calls are built before them and destroyed after them.
struct Fixture {
    shell::App app{{"Tamberlo鼠标助手", "2.5.5", "com.dervaniapp.desktop"},
                   {},
                   std::make_unique<shell::QueueLoop>()};
    std::vector<std::string> calls;
    spotlight::State& state = app.manage<spotlight::State>();
    OverlayPortAdapter port{app, OverlayParts{[this](shell::App&) { calls.push_back("toggle"); }}};
    Fixture() {
        // Only the first hook is filled. With the other two empty, trial_of answers 0 and
        // end_trial answers false.
        spotlight::set_trial_hooks({[this](shell::App&, bool collapse) {
                                        calls.push_back(collapse ? "end trial, collapse"
                                                                 : "end trial");
                                    },
                                    {},
                                    {}});
    }
    // The hooks are global and capture this fixture, so they must be emptied before it goes or a
    // later test would call into a dead object.
    ~Fixture() { spotlight::set_trial_hooks({}); }
};

TEST(OverlayPortSpotlight, OpenerEndsTheTryOutSetsTheFocusFlagOnlyWhenAskedThenToggles) {
    Fixture f;
    ASSERT_TRUE(f.port.open_spotlight_window(f.app, true));
    EXPECT_EQ(f.calls, (std::vector<std::string>{"end trial, collapse", "toggle"}));
    EXPECT_TRUE(f.state.return_focus_to_settings.load());
    // false or absent leaves an earlier request in place.
    ASSERT_TRUE(f.port.open_spotlight_window(f.app, false));
    ASSERT_TRUE(f.port.open_spotlight_window(f.app, std::nullopt));
    EXPECT_TRUE(f.state.return_focus_to_settings.load());
    // Three opens log two entries each, the ended try-out and the toggle: 3 x 2 = 6.
    EXPECT_EQ(f.calls.size(), 6u);
    // Starts again from a cleared flag to show that false does not set it either; the checks above
    // only show that it does not clear it.
    f.state.return_focus_to_settings = false;
    ASSERT_TRUE(f.port.open_spotlight_window(f.app, false));
    EXPECT_FALSE(f.state.return_focus_to_settings.load());
}

TEST(OverlayPortSpotlight, CloseIfOpenAnswersTrueThenFalseAsTheSlotEmpties) {
    Fixture f;
    EXPECT_EQ(f.port.close_spotlight_if_open(f.app), base::Result<bool>(false));
    // Fills the slot directly, without the claim that a real opening makes first.
    f.state.window = spotlight::Handle{77};
    EXPECT_EQ(f.port.close_spotlight_if_open(f.app), base::Result<bool>(true));
    EXPECT_TRUE(f.state.close_requested->load());
    // A close request leaves the handle in the slot. Clearing it here plays the part of the
    // window's end, after which the answer is false again.
    ASSERT_TRUE(spotlight::clear_if_holds(f.state, 77));
    EXPECT_EQ(f.port.close_spotlight_if_open(f.app), base::Result<bool>(false));
}

TEST(OverlayPortSpotlight, SettersStoreTheLiveValuesAsReceived) {
    Fixture f;
    f.port.set_spotlight_size(950);  // the wheel's bounds do not apply here
    // Opacity is stored as a percentage and divided by 100 on reading: 12.5 becomes 0.125.
    f.port.set_spotlight_opacity(12.5f);
    f.port.set_spotlight_shape(command::LensShape::Rectangle);
    const auto p = spotlight::read_params(f.state);
    EXPECT_FLOAT_EQ(p.size, 950.0f);
    EXPECT_FLOAT_EQ(p.alpha, 0.125f);
    EXPECT_EQ(p.shape, command::LensShape::Rectangle);
    // Each change reaches an open spotlight, whose timer may be stopped at rest.
    static std::vector<spotlight::Handle> woken;
    // The list is static because the waker is a plain function pointer, so its lambda cannot
    // capture a local. It outlives the test, hence the clearing before use.
    woken.clear();
    f.state.waker.store([](spotlight::Handle h) { woken.push_back(h); });
    // The waker is called only for a real handle in the slot, so without this line the three
    // setters below would wake nothing.
    f.state.window = spotlight::Handle{9};
    f.port.set_spotlight_size(300);
    f.port.set_spotlight_opacity(40);
    f.port.set_spotlight_shape(command::LensShape::Circle);
    EXPECT_EQ(woken, (std::vector<spotlight::Handle>{9, 9, 9}));
    f.port.set_spotlight_middle_button_enabled(true);
    EXPECT_TRUE(spotlight_middle_click::ENABLED.load());
    // The flag is global, so the test ends with it off rather than leaving it on for later tests.
    f.port.set_spotlight_middle_button_enabled(false);
    EXPECT_FALSE(spotlight_middle_click::ENABLED.load());
}

TEST(OverlayPortSpotlight, ToolsNotBuiltStillAnswerNotAvailable) {
    Fixture f;
    auto quick_draw = f.port.open_quick_draw_window(f.app);
    ASSERT_FALSE(quick_draw);
    EXPECT_EQ(quick_draw.error(), command::kOverlayMissing);
    ASSERT_FALSE(f.port.open_whiteboard_window(f.app));
    // Without a toggle part the opener still ends a running try-out before it reports the error.
    OverlayPortAdapter bare{f.app, OverlayParts{}};
    auto none = bare.open_spotlight_window(f.app, std::nullopt);
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error(), "the spotlight is not available yet");
}

}  // namespace
}  // namespace tamberlo_desktop_lib::window
