// The built Arrow of three built-in packs (a cursor file of ours, a plain one, and a PNG with the
// catalog's hot spot), made the current cursor over a window of ours, is what GetCursorInfo reports.
// Wine's SetSystemCursor accepts a cursor without showing it, so the Arrow is made current directly,
// which is what the system does with a replaced Arrow.

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "system_cursor/cursor_set.h"
#include "system_cursor/native_bitmap.h"
#include "system_cursor/test_window_win.h"

namespace system_cursor {
namespace {

std::string resources() {
    const char* v = std::getenv("ARTWORK_RESOURCES");
    return v ? v : "";
}

TEST(BuiltinPacksWin, TheBuiltArrowIsTheCursorGetCursorInfoReports) {
    HWND window = testing::foreground_window_under_pointer(L"TamberloBuiltinArrowTest");
    ASSERT_NE(window, nullptr) << ::GetLastError();

    const struct {
        const char* pack;
        const char* file;
        std::optional<CursorHotspot> hotspot;  // the catalog's, for an image without one
        double want_x, want_y;                 // where that hot spot must land, as fractions
    } cases[] = {
        {"jian", "default.cur", std::nullopt, 0.0, 0.0},
        {"wyfeng", "default.cur", std::nullopt, 0.0, 0.0},
        {"shou", "preview.png", CursorHotspot{0.140625, 0.125}, 0.140625, 0.125},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pack);
        const auto path = std::filesystem::path(resources()) / "native-cursors" / c.pack / c.file;
        ASSERT_TRUE(std::filesystem::exists(path)) << path.string();
        cursor_protocol::SkinData skin;
        auto u8 = path.u8string();
        skin.normal = std::string(u8.begin(), u8.end());
        skin.size = 256;
        skin.native_pack = cursor_protocol::NativePackMap{{"Arrow", skin.normal}};
        if (c.hotspot) skin.native_hotspots["Arrow"] = *c.hotspot;
        auto set = prepare_cursor_set(skin, 32);
        ASSERT_TRUE(set) << set.error();
        ASSERT_FALSE(set->empty());
        HCURSOR arrow = reinterpret_cast<HCURSOR>(set->at(0).cursor.get());
        HCURSOR previous = ::SetCursor(arrow);
        ::ShowCursor(TRUE);
        CURSORINFO info{};
        info.cbSize = sizeof info;
        ASSERT_TRUE(::GetCursorInfo(&info));
        EXPECT_EQ(info.hCursor, arrow);
        auto b = native_bitmap::read_cursor_bitmap(info.hCursor);
        ASSERT_TRUE(b) << b.error();
        ASSERT_GT(b->width, 0u);
        // The cursor is drawn at the size asked for (its canvas may be larger, so the system
        // does not scale it): the hot spot in pixels of that size. Our cursor files put the tip
        // near the top left; the PNG's hot spot is the catalog's.
        const double fx = b->hotspot_x / 32.0, fy = b->hotspot_y / 32.0;
        if (c.hotspot) {
            EXPECT_NEAR(fx, c.want_x, 1.0 / 32);
            EXPECT_NEAR(fy, c.want_y, 1.0 / 32);
        } else {
            EXPECT_LT(fx, 0.25);
            EXPECT_LT(fy, 0.25);
        }
        // Something of the picture is drawn at the hot spot (32 bpp, B G R A rows from the top).
        ASSERT_EQ(b->bits_per_pixel, 32);
        bool drawn = false;
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx) {
                const int x = int(b->hotspot_x) + dx, y = int(b->hotspot_y) + dy;
                if (x < 0 || y < 0 || x >= int(b->width) || y >= int(b->height)) continue;
                drawn = drawn || b->colour[(size_t(y) * b->width + x) * 4 + 3] >= 128;
            }
        EXPECT_TRUE(drawn) << "nothing drawn at the hot spot";
        ::SetCursor(previous);
    }
    ::DestroyWindow(window);
}

}  // namespace
}  // namespace system_cursor
