#include "desktop/window/toolbar/icons/file_icon.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "shell/webview/protocol.h"
#include "system_cursor/image.h"

namespace tamberlo_desktop_lib::file_icon {
namespace {

// Two pixels BGRA: blue, then red.
std::vector<std::uint8_t> two_pixels(std::uint8_t alpha0, std::uint8_t alpha1) {
    return {255, 0, 0, alpha0, 0, 0, 255, alpha1};
}

TEST(IconPixels, AnOldStyleIconTakesItsAlphaFromTheMask) {
    // No alpha anywhere: black mask opaque, white mask transparent.
    const std::vector<std::uint8_t> mask = {0, 0, 0, 0, 255, 255, 255, 0};
    EXPECT_EQ(icon_pixels_to_rgba(two_pixels(0, 0), mask),
              (std::vector<std::uint8_t>{0, 0, 255, 255, 255, 0, 0, 0}));
    // Without a mask (or an unreadable one) everything is opaque.
    EXPECT_EQ(icon_pixels_to_rgba(two_pixels(0, 0), std::nullopt),
              (std::vector<std::uint8_t>{0, 0, 255, 255, 255, 0, 0, 255}));
}

TEST(IconPixels, AModernIconKeepsItsOwnAlphaWhereTheMaskDisagrees) {
    const std::vector<std::uint8_t> mask = {255, 255, 255, 0, 0, 0, 0, 0};
    EXPECT_EQ(icon_pixels_to_rgba(two_pixels(200, 0), mask),
              (std::vector<std::uint8_t>{0, 0, 255, 200, 255, 0, 0, 0}));
}

TEST(IconPixels, AMaskOnlyIconIsReadAtHalfItsHeight) {
    // 1 x 4 mask: AND rows 0-1 on top (opaque, transparent), XOR rows 2-3 below (white, black).
    const std::vector<std::uint8_t> mask = {0, 0, 0, 0, 255, 255, 255, 0, 255, 255, 255, 0, 0, 0, 0, 0};
    EXPECT_EQ(mask_only_icon_to_rgba(mask, 1, 4), (std::vector<std::uint8_t>{255, 255, 255, 255, 0, 0, 0, 0}));
}

TEST(IconPixels, ThePngDataUrlHoldsTheSamePixels) {
    const std::vector<std::uint8_t> rgba = {1, 2, 3, 4, 5, 6, 7, 8};
    auto url = png_data_url(2, 1, rgba);
    ASSERT_TRUE(url);
    ASSERT_TRUE(url->starts_with("data:image/png;base64,"));
    auto bytes = shell::webview::base64_decode(url->substr(22));
    ASSERT_TRUE(bytes);
    auto image = system_cursor::decode_png({reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()});
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 2u);
    EXPECT_EQ(image->pixels, rgba);
}

TEST(IconPath, OnlyLocalAbsolutePathsAreLookedUp) {
    // Refused on every system; the NT and drive forms are tested where they mean something, under Wine.
    for (const char* path : {"\\\\server\\share\\a.txt", "//server/share/a.txt", "\\/x", "\\\\?\\UNC\\h\\s\\a.txt",
                             "\\??\\UNC\\h\\s\\a.txt", "\\\\.\\pipe\\x", "a.txt", ""})
        EXPECT_FALSE(is_local_path(path)) << path;
    const auto here = std::filesystem::temp_directory_path() / "a.txt";
    EXPECT_TRUE(is_local_path(here.string())) << here;
    EXPECT_FALSE(is_local_path((std::filesystem::temp_directory_path() / "NUL").string()));
}

}  // namespace
}  // namespace tamberlo_desktop_lib::file_icon
