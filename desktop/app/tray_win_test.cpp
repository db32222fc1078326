#include <windows.h>

#include <gtest/gtest.h>

#include "base/log.h"
#include "desktop/context/app_context.h"
#include "desktop/app/services/fakes.h"
#include "desktop/app/tray.h"
#include "shell/platform.h"

namespace {

namespace context = tamberlo_desktop_lib::context;
namespace fakes = tamberlo_desktop_lib::services::fakes;

// The icon in the notification area is the context's default window icon, pixel for pixel, as
// the icon handle given to the shell reads back.
TEST(WindowsTray, TheIconsPixelsAreTheContextsDefaultWindowIcon) {
    fakes::FakeSet set;
    shell::App app({"Tamberlo鼠标助手", "2.5.5", "com.dervaniapp.desktop"}, {}, shell::make_windows_main_loop());
    const auto ctx = std::make_shared<const context::AppContext>(context::build_app_context());
    context::manage(app, ctx);
    app.set_tray(shell::make_windows_tray(app.loop()));
    base::log::Capture quiet;
    ASSERT_TRUE(tamberlo_desktop_lib::tray::create_tray(app, set.services()));

    const auto pixels = shell::tray_icon_pixels(*app.tray());
    ASSERT_TRUE(pixels);
    EXPECT_EQ(pixels->width, 32u);
    EXPECT_EQ(pixels->height, 32u);
    const auto& expected = ctx->default_window_icon.rgba;
    ASSERT_EQ(pixels->rgba.size(), expected.size());
    std::size_t differing = 0;
    for (std::size_t i = 0; i < expected.size(); ++i) differing += pixels->rgba[i] != expected[i];
    EXPECT_EQ(differing, 0u);
    // Not the system's stock icon: some pixel is transparent or coloured as the context's is.
    bool varied = false;
    for (std::size_t i = 4; i < expected.size(); ++i) varied = varied || expected[i] != expected[i % 4];
    EXPECT_TRUE(varied) << "the context's icon should not be one flat colour";
    app.tray()->remove(tamberlo_desktop_lib::tray::kTrayId);
    EXPECT_FALSE(shell::tray_icon_pixels(*app.tray()));
}

// An image that is not width x height RGBA is refused, never replaced by a stock icon.
TEST(WindowsTray, RefusesAnIconWithoutAUsableImage) {
    auto loop = shell::make_windows_main_loop();
    auto tray = shell::make_windows_tray(*loop);
    for (const shell::RgbaImage& image : {shell::RgbaImage{}, shell::RgbaImage{2, 2, std::vector<std::uint8_t>(15, 0)}}) {
        auto refused = tray->create({"tray", "tip", {}, false, {}, {}, image});
        ASSERT_FALSE(refused);
        EXPECT_NE(refused.error().find("tray icon"), std::string::npos) << refused.error();
        EXPECT_FALSE(tray->exists("tray"));
    }
}

}  // namespace
