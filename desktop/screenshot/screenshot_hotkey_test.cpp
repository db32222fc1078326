// The drawing-time screenshot hotkey reaches the screenshot port once it is registered.

#include <gtest/gtest.h>

#include "base/log.h"
#include "desktop/command/test_harness.h"
#include "desktop/hotkey/targets.h"
#include "desktop/app/services/services.h"

namespace tamberlo_desktop_lib {
namespace {

// The targets are built from missing_services in both halves, so what differs is only the
// harness's app: the first has a port that journals the call, the second, built with false, has
// none and the call ends in a log line.
TEST(ScreenshotHotkey, SavesThroughTheScreenshotPortAndSaysWhenThereIsNone) {
    const services::Services services = services::missing_services();
    auto targets = hotkey::service_targets(services);
    {
        command::testing::Harness h;
        targets->save_screenshot(*h.app);
        EXPECT_EQ(h.journal.entries(), std::vector<std::string>{"screenshot_save"});
    }
    {
        command::testing::Harness h(false);
        // Has to exist before the call, or the message would not be captured.
        base::log::Capture log;
        targets->save_screenshot(*h.app);
        EXPECT_TRUE(log.contains("not available yet: screenshot::save_screenshot"));
    }
}

}  // namespace
}  // namespace tamberlo_desktop_lib
