/*
 * Checks the native call sequence for a webview's scale, then the hooks that lead to it.
 * FakeController and its nested interface write each native call into one shared list, so a test
 * can compare order, rollback and release in a single assertion. The later tests drive the same
 * code through a FakeWindow, once by the registered hooks and once by calling the ready handler
 * directly.
 */
#include "desktop/window/settings/scale.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "base/log.h"
#include "desktop/window/settings/settings_test_fakes.h"

namespace {

namespace scale = tamberlo_desktop_lib::webview_scale;
using tamberlo_desktop_lib::window::testing::FakeWindow;

// These pass through int32_t so that they are negative for any width of long, as the code under
// test recognises failure by the sign.
constexpr long kENoInterface = static_cast<long>(static_cast<std::int32_t>(0x80004002u));
constexpr long kEInvalidArg = static_cast<long>(static_cast<std::int32_t>(0x80070057u));
constexpr long kEPointer = static_cast<long>(static_cast<std::int32_t>(0x80004003u));
constexpr long kEFail = static_cast<long>(static_cast<std::int32_t>(0x80004005u));

// Stands in for the native controller. The result fields choose which step fails, and calls
// records the steps in the order they happen.
struct FakeController : shell::webview::NativeController {
    long query_result = 0;
    // Makes the query report success without supplying an interface.
    bool give_null = false;
    long detect_result = 0;
    long scale_result = 0;
    std::vector<std::string> calls;

    // Writes into its owner's list, so the FakeController must outlive each C3 it hands out.
    struct C3 : shell::webview::Controller3 {
        FakeController& owner;
        explicit C3(FakeController& o) : owner(o) {}
        // Recording the destruction shows when the code under test lets go of the interface,
        // relative to the other calls.
        ~C3() override { owner.calls.push_back("release"); }
        long put_should_detect_monitor_scale_changes(bool detect) override {
            owner.calls.push_back(detect ? "detect on" : "detect off");
            // detect_result applies only to turning detection off; turning it back on succeeds, so
            // the rollback cannot hide the error that caused it.
            return detect ? 0 : owner.detect_result;
        }
        long put_rasterization_scale(double s) override {
            owner.calls.push_back("scale " + scale::scale_text(s));
            return owner.scale_result;
        }
    };
    long query_controller3(std::unique_ptr<shell::webview::Controller3>& out) override {
        // Logged before the result is decided, so a failed query still leaves its entry.
        calls.push_back("query");
        if (query_result < 0) return query_result;
        if (!give_null) out = std::make_unique<C3>(*this);
        return 0;
    }
    std::string error_text(long hr) override { return "error " + std::to_string(hr); }
};

TEST(ScaleText, ShortestDecimalForm) {
    EXPECT_EQ(scale::scale_text(1.0), "1");
    EXPECT_EQ(scale::scale_text(1.25), "1.25");
    EXPECT_EQ(scale::scale_text(1.5), "1.5");
    EXPECT_EQ(scale::scale_text(2.0), "2");
}

TEST(SetRasterizationScale, TurnsOffMonitorTrackingThenSetsTheScale) {
    base::log::Capture log;
    FakeController c;
    EXPECT_EQ(scale::set_rasterization_scale("toolbar", 1.5, c), 0);
    EXPECT_EQ(c.calls, (std::vector<std::string>{"query", "detect off", "scale 1.5", "release"}));
    EXPECT_TRUE(log.contains("WebView toolbar uses display scale 1.5"));
    EXPECT_EQ(log.lines().back().level, base::log::Level::Debug);
    EXPECT_EQ(log.lines().back().target, "tamberlo_desktop_lib::webview_scale");
}

// Each row fails one step further along. The expected value is that step's own code, and only a
// refused scale, which comes after detection went off, adds "detect on" before the release.
TEST(SetRasterizationScale, FailuresAreWarnedAndAFailedScaleGivesTrackingBack) {
    struct Case {
        const char* name;
        long query = 0;
        bool null_interface = false;
        long detect = 0;
        long scale = 0;
        long expected;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {"no Controller3", kENoInterface, false, 0, 0, kENoInterface, {"query"}},
        {"null interface", 0, true, 0, 0, kEPointer, {"query"}},
        {"detect refused", 0, false, kEFail, 0, kEFail, {"query", "detect off", "release"}},
        {"scale refused", 0, false, 0, kEInvalidArg, kEInvalidArg, {"query", "detect off", "scale 2", "detect on", "release"}},
    };
    for (const auto& k : cases) {
        // A fresh capture for each row lets the line count below start from nothing.
        base::log::Capture log;
        FakeController c;
        c.query_result = k.query;
        c.give_null = k.null_interface;
        c.detect_result = k.detect;
        c.scale_result = k.scale;
        EXPECT_EQ(scale::set_rasterization_scale("settings", 2.0, c), k.expected) << k.name;
        EXPECT_EQ(c.calls, k.calls) << k.name;
        const auto lines = log.lines();
        // Exactly one line means that a failure does not also log the success message.
        ASSERT_EQ(lines.size(), 1u) << k.name;
        EXPECT_EQ(lines[0].level, base::log::Level::Warn) << k.name;
        EXPECT_EQ(lines[0].message, "Could not set display DPI for settings: error " + std::to_string(k.expected)) << k.name;
    }
}

shell::webview::WindowOptions labelled(const char* label) {
    shell::webview::WindowOptions o;
    o.label = label;
    return o;
}

class ScaleHooks : public ::testing::Test {
protected:
    ScaleHooks() : app({"P", "1", "id"}, shell::Paths{}, std::make_unique<shell::QueueLoop>()) {}
    shell::App app;
};

TEST_F(ScaleHooks, ANewWebviewGetsItsWindowsScaleAndAScaleChangeAppliesTheNewOne) {
    scale::init(app);
    FakeController c;
    FakeWindow w(app, labelled("toolbar"));
    // The window holds a plain pointer, so c is declared before w and outlives it.
    w.controller = &c;
    w.scale = 1.5;
    shell::webview::run_ready_hooks(app, w);
    // A move carries no new scale and must add nothing to c.calls.
    shell::webview::run_event_hooks(app, w, {shell::webview::WindowEvent::Kind::Moved});
    shell::webview::WindowEvent changed{shell::webview::WindowEvent::Kind::ScaleFactorChanged};
    changed.scale_factor = 2.0;
    shell::webview::run_event_hooks(app, w, changed);
    // Two complete rounds appear because the interface is queried and released again for each
    // change, not kept.
    EXPECT_EQ(c.calls, (std::vector<std::string>{"query", "detect off", "scale 1.5", "release", "query", "detect off",
                                                 "scale 2", "release"}));
}

TEST_F(ScaleHooks, UnreadableScaleAndMissingControllerAreLoggedAndIgnored) {
    base::log::Capture log;
    FakeWindow w(app, labelled("update"));
    // With the scale unreadable the handler stops before it asks for a controller.
    w.scale = base::Result<double>(base::fail("no monitor"));
    scale::on_webview_ready(w);
    EXPECT_TRUE(log.contains("Could not read display DPI for update: no monitor"));
    w.scale = 1.0;
    scale::on_webview_ready(w);  // w has no controller, as under the development host
    EXPECT_TRUE(log.contains("Could not access WebView update: no controller"));
    // A missing controller is logged at Debug, unlike the failures of the native calls, which are
    // warnings.
    EXPECT_EQ(log.lines().back().level, base::log::Level::Debug);
}

}  // namespace
