// File icons from the Windows shell (under Wine here).

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "base/utf.h"
#include "desktop/window/toolbar/icons/file_icon.h"
#include "shell/webview/protocol.h"
#include "system_cursor/image.h"

namespace tamberlo_desktop_lib::file_icon {
namespace {

namespace fs = std::filesystem;

std::string module_path() {
    wchar_t exe[MAX_PATH];
    const DWORD length = ::GetModuleFileNameW(nullptr, exe, MAX_PATH);
    return base::narrow(std::wstring_view(exe, length));
}

TEST(FileIcons, AFolderAProgramAndATextFileGivePngsWithAlpha) {
    const fs::path text = fs::temp_directory_path() / ("file-icon-" + std::to_string(::GetCurrentProcessId()) + ".txt");
    std::ofstream(text) << "hello";
    const std::string folder = base::narrow(fs::temp_directory_path().wstring());
    // Where TAMBERLO_ICON_DUMP names a folder, the PNGs are written there for a look with identify.
    const char* dump = std::getenv("TAMBERLO_ICON_DUMP");
    int n = 0;
    for (const std::string& path : {folder, module_path(), base::narrow(text.wstring())}) {
        auto url = get_local_file_icon(path);
        ASSERT_TRUE(url) << path << ": " << url.error();
        ASSERT_TRUE(*url) << path;
        ASSERT_TRUE((*url)->starts_with("data:image/png;base64,")) << path;
        auto bytes = shell::webview::base64_decode((*url)->substr(22));
        ASSERT_TRUE(bytes) << path;
        auto image = system_cursor::decode_png({reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()});
        ASSERT_TRUE(image) << path;
        EXPECT_GE(image->width, 16u) << path;
        EXPECT_EQ(image->width, image->height) << path;
        // Some pixels are transparent and some are not: the alpha came through.
        std::size_t clear = 0, solid = 0;
        for (std::size_t i = 3; i < image->pixels.size(); i += 4) (image->pixels[i] == 0 ? clear : solid)++;
        EXPECT_GT(clear, 0u) << path;
        EXPECT_GT(solid, 0u) << path;
        std::printf("icon of %s: %ux%u by %s\n", path.c_str(), image->width, image->height, last_icon_road().c_str());
        if (dump) std::ofstream(fs::path(dump) / ("icon" + std::to_string(n++) + ".png"), std::ios::binary) << *bytes;
    }
    fs::remove(text);
}

TEST(FileIcons, AMissingPathAnswersNullAndNetworkPathsAreRefused) {
    auto missing = get_local_file_icon("C:\\no\\such\\folder\\file-" + std::to_string(::GetCurrentProcessId()) + ".qqq");
    ASSERT_TRUE(missing) << missing.error();
    EXPECT_FALSE(*missing);
    for (const char* path : {"\\\\127.0.0.1\\share\\a.txt", "\\\\?\\C:\\windows", "\\\\.\\C:"})
        EXPECT_EQ(get_local_file_icon(path).error(), kRemotePathRefused) << path;
}

}  // namespace
}  // namespace tamberlo_desktop_lib::file_icon
