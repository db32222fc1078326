/*
 * Checks which path forms count as local and absolute, that a skin is refused for one bad file
 * wherever it sits, and that pipe names differ between sessions. The path lists vary by platform,
 * since a drive letter is required on Windows and a leading slash elsewhere.
 */
#include "cursor_protocol/local_path.h"

#include <gtest/gtest.h>

#include <string>

#include "cursor_protocol/pipe_name.h"

namespace cursor_protocol {
namespace {

// The length 17 keeps the embedded NUL and the ".cur" after it; a plain literal would end at
// "/skins/a.png", which is an accepted path outside Windows.
TEST(LocalPath, RefusesNetworkDeviceRelativeAndEmptyPaths) {
    const std::string refused[] = {
        "",
        R"(\\server\share\skin.png)",
        "//server/share/skin.png",
        R"(\/server\share\skin.png)",
        R"(/\server\share\skin.png)",
        R"(\\?\C:\skins\a.png)",
        R"(\\?\UNC\server\share\a.png)",
        R"(\\.\C:\skins\a.png)",
        R"(\\.\pipe\tamberlo_cursor_1)",
        R"(\??\C:\skins\a.png)",
        "skins/a.png",
        "a.png",
        std::string("/skins/a.png\0.cur", 17),
#ifdef _WIN32
        "/skins/a.png",
        R"(C:skins\a.png)",
        "1:/skins/a.png",
#endif
    };
    for (const auto& path : refused) EXPECT_FALSE(local_absolute_path(path)) << path;
}

TEST(LocalPath, AcceptsAbsoluteLocalPaths) {
#ifdef _WIN32
    const std::string accepted[] = {R"(C:\Users\me\AppData\Roaming\skins\a.png)", "d:/packs/x/Arrow.cur"};
#else
    const std::string accepted[] = {"/home/me/.local/share/skins/a.png", "/tmp/packs/x/Arrow.cur"};
#endif
    for (const auto& path : accepted) EXPECT_TRUE(local_absolute_path(path)) << path;
}

TEST(LocalPath, SkinIsRefusedForAnyNonLocalFile) {
#ifdef _WIN32
    const std::string good = R"(C:\skins\a.png)";
#else
    const std::string good = "/skins/a.png";
#endif
    // Two leading separators are refused on every platform, so this one serves both builds.
    const std::string bad = R"(\\server\share\a.cur)";
    SkinData plain;
    plain.normal = good;
    EXPECT_TRUE(check_local_skin_paths(plain));
    // Puts the bad path in one image field at a time, the others staying acceptable.
    for (std::string SkinData::*field : {&SkinData::normal, &SkinData::left, &SkinData::right}) {
        SkinData skin = plain;
        skin.*field = bad;
        EXPECT_EQ(check_local_skin_paths(skin), base::fail(std::string(kPathNotAllowed) + bad));
    }
    SkinData pack;
    // "Arrow" sorts first and passes, so the failure shows that the loop goes on to later entries.
    pack.native_pack = NativePackMap{{"Arrow", good}, {"Help", bad}};
    EXPECT_EQ(check_local_skin_paths(pack), base::fail(std::string(kPathNotAllowed) + bad));
    pack.native_pack = NativePackMap{{"Arrow", good}};
    EXPECT_TRUE(check_local_skin_paths(pack));
}

TEST(CursorPipeName, DiffersPerSessionAndStaysLocal) {
    EXPECT_EQ(cursor_pipe_name(1), R"(\\.\pipe\tamberlo_cursor_1)");
    EXPECT_NE(cursor_pipe_name(1), cursor_pipe_name(2));
    EXPECT_NE(cursor_pipe_name(0), cursor_pipe_name(10));
}

}  // namespace
}  // namespace cursor_protocol
