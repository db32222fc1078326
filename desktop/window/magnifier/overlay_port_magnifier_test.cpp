// The magnifier's members of the overlay port: the opener ends a try-out before it toggles, and
// the close reaches the native magnifier and answers null whatever it found.

#include "desktop/window/overlay/overlay_port.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "desktop/window/magnifier/magnifier.h"
#include "desktop/window/spotlight/spotlight.h"
#include "shell/app.h"
#include "shell/webview/null_window.h"

namespace tamberlo_desktop_lib::window {
namespace {

// Every fake writes into one shared list, so the tests can check the order of calls across the
// try-out hook and the two magnifier parts. The lambdas hold this, so a fixture is declared before
// the adapter that carries its parts and outlives it.
struct Fixture {
    shell::App app{{"Tamberlo鼠标助手", "2.5.5", "com.dervaniapp.desktop"},
                   {},
                   std::make_unique<shell::QueueLoop>()};
    std::vector<std::string> calls;
    // The fake close returns a copy of this when it runs, so a test can change it between calls to
    // one adapter.
    command::Result<bool> close_answer = true;
    OverlayParts parts() {
        OverlayParts p;
        p.toggle_magnifier = [this](shell::App&) { calls.push_back("toggle"); };
        p.close_magnifier_if_open = [this](shell::App&) {
            calls.push_back("close");
            return close_answer;
        };
        return p;
    }
    Fixture() {
        // Only the first of the three hooks is bound; its label shows which collapse value
        // arrived.
        spotlight::set_trial_hooks({[this](shell::App&, bool collapse) {
                                        calls.push_back(collapse ? "end trial, collapse"
                                                                 : "end trial");
                                    },
                                    {},
                                    {}});
    }
    // The hooks are set outside the fixture and the first one holds this; they are emptied here so
    // that none is left pointing at a destroyed fixture.
    ~Fixture() { spotlight::set_trial_hooks({}); }
};

TEST(OverlayPortMagnifier, OpenerEndsTheTryOutThenToggles) {
    Fixture f;
    OverlayPortAdapter port{f.app, f.parts()};
    ASSERT_TRUE(port.open_magnifier_window(f.app));
    // A second open is handled like the first: the adapter does not remember the earlier call, so
    // the try-out is ended again before the second toggle.
    ASSERT_TRUE(port.open_magnifier_window(f.app));
    EXPECT_EQ(f.calls, (std::vector<std::string>{"end trial, collapse", "toggle",
                                                 "end trial, collapse", "toggle"}));
}

TEST(OverlayPortMagnifier, CloseReachesTheMagnifierAndAnswersNullEvenWhenItFails) {
    Fixture f;
    OverlayPortAdapter port{f.app, f.parts()};
    // True and false are both successful answers; the third carries an error text, which the
    // adapter logs and drops.
    for (command::Result<bool> answer : {command::Result<bool>(true), command::Result<bool>(false),
                                         command::Result<bool>(base::fail("no such window"))}) {
        f.calls.clear();
        f.close_answer = answer;
        EXPECT_TRUE(port.close_magnifier_window(f.app));
        EXPECT_EQ(f.calls, std::vector<std::string>{"close"});
    }
}

// A canvas webview that records the scripts it is asked to run.
class ScriptedCanvas final : public shell::webview::NullWebviewWindow {
public:
    ScriptedCanvas() : NullWebviewWindow("canvas") {}
    base::Status eval(const std::string& script) override {
        scripts.push_back(script);
        return {};
    }
    std::vector<std::string> scripts;
};

TEST(OverlayPortMagnifier, CloseHasAnOpenCanvasPageLeaveDrawingWithoutWaiting) {
    Fixture f;
    OverlayPortAdapter port{f.app, f.parts()};
    auto canvas = std::make_shared<ScriptedCanvas>();
    f.app.add_window(canvas);
    ASSERT_TRUE(port.close_magnifier_window(f.app));
    EXPECT_EQ(canvas->scripts, std::vector<std::string>{"window.clearCanvas()"});
    EXPECT_EQ(f.calls, std::vector<std::string>{"close"});
}

TEST(OverlayPortMagnifier, WithoutTheWindowBothSayItIsNotAvailable) {
    Fixture f;
    OverlayPortAdapter bare{f.app, OverlayParts{}};
    // The opener calls spotlight::set_trial before it looks for the part, so that call is made
    // even on this failing path.
    auto opened = bare.open_magnifier_window(f.app);
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error(), "the magnifier is not available yet");
    auto closed = bare.close_magnifier_window(f.app);
    ASSERT_FALSE(closed);
    EXPECT_EQ(closed.error(), "the magnifier is not available yet");
}

}  // namespace
}  // namespace tamberlo_desktop_lib::window
