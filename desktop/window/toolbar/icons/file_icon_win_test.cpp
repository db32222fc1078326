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

// The view is built from the length GetModuleFileNameW returns, not from a terminator, and that
// length does not count the closing zero.
std::string module_path() {
    wchar_t exe[MAX_PATH];
    const DWORD length = ::GetModuleFileNameW(nullptr, exe, MAX_PATH);
    return base::narrow(std::wstring_view(exe, length));
}

TEST(FileIcons, AFolderAProgramAndATextFileGivePngsWithAlpha) {
    // The process id in the name keeps test runs going at the same time from removing each other's
    // file.
    const fs::path text = fs::temp_directory_path() / ("file-icon-" + std::to_string(::GetCurrentProcessId()) + ".txt");
    // The unnamed stream is destroyed at the end of this statement, so the file is written and
    // closed before the shell is asked about it.
    std::ofstream(text) << "hello";
    const std::string folder = base::narrow(fs::temp_directory_path().wstring());
    // Where TAMBERLO_ICON_DUMP names a folder, the PNGs are written there for a look with identify.
    const char* dump = std::getenv("TAMBERLO_ICON_DUMP");
    int n = 0;
    for (const std::string& path : {folder, module_path(), base::narrow(text.wstring())}) {
        auto url = get_local_file_icon(path);
        // The result has two layers: the outer one fails on an error, the inner one is empty when
        // the shell has no icon. Both must hold a value here.
        ASSERT_TRUE(url) << path << ": " << url.error();
        ASSERT_TRUE(*url) << path;
        ASSERT_TRUE((*url)->starts_with("data:image/png;base64,")) << path;
        // The prefix checked above is 22 characters long, so the Base64 text starts at index 22.
        auto bytes = shell::webview::base64_decode((*url)->substr(22));
        ASSERT_TRUE(bytes) << path;
        auto image = system_cursor::decode_png({reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()});
        ASSERT_TRUE(image) << path;
        EXPECT_GE(image->width, 16u) << path;
        EXPECT_EQ(image->width, image->height) << path;
        // Some pixels are transparent and some are not: the alpha came through.
        std::size_t clear = 0, solid = 0;
        // Starting at 3 in steps of 4 reads just the alpha byte of each RGBA pixel. A
        // half-transparent pixel counts as solid.
        for (std::size_t i = 3; i < image->pixels.size(); i += 4) (image->pixels[i] == 0 ? clear : solid)++;
        EXPECT_GT(clear, 0u) << path;
        EXPECT_GT(solid, 0u) << path;
        std::printf("icon of %s: %ux%u by %s\n", path.c_str(), image->width, image->height, last_icon_road().c_str());
        if (dump) std::ofstream(fs::path(dump) / ("icon" + std::to_string(n++) + ".png"), std::ios::binary) << *bytes;
    }
    fs::remove(text);
}

TEST(FileIcons, AMissingPathAndEveryRemoteOrDeviceFormAnswerNull) {
    const std::string local = base::narrow(fs::temp_directory_path().wstring());
    // Several cases below extend this path, so it has to pass by itself: their refusal then comes
    // from the prefix or the device name.
    ASSERT_TRUE(is_local_path(local)) << local;
    struct Case {
        const char* what;
        std::string path;
    };
    const Case cases[] = {
        {"missing file", "C:\\no\\such\\folder\\file-" + std::to_string(::GetCurrentProcessId()) + ".qqq"},
        {"UNC", "\\\\127.0.0.1\\share\\a.txt"},
        {"UNC, forward slashes", "//127.0.0.1/share/a.txt"},
        {"long UNC", "\\\\?\\UNC\\127.0.0.1\\share\\a.txt"},
        {"NT UNC", "\\??\\UNC\\127.0.0.1\\share\\a.txt"},
        {"NT drive", "\\??\\" + local},
        {"long drive", "\\\\?\\" + local},
        {"device namespace", "\\\\.\\C:"},
        {"device name", local + "\\NUL"},
        {"relative", "a.txt"},
    };
    for (const auto& [what, path] : cases) {
        // A missing local file is local; it just has no icon.
        if (std::string_view(what) != "missing file") EXPECT_FALSE(is_local_path(path)) << what << ": " << path;
        // The refused forms return before a thread is started. The missing file goes through the
        // shell lookup and must end in an empty value, not an error.
        auto icon = get_local_file_icon(path);
        ASSERT_TRUE(icon) << what << ": " << icon.error();
        EXPECT_FALSE(*icon) << what << ": " << path;
    }
}

}  // namespace
}  // namespace tamberlo_desktop_lib::file_icon
