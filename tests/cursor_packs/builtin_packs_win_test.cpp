// Under Wine: every cursor file the build writes for the built-in packs is one Windows itself
// loads as a cursor, so a pack whose file the system refuses fails here and not on a user's
// machine.

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kBuiltinPacks = 26;

fs::path packs_folder() {
    const char* v = std::getenv("ARTWORK_RESOURCES");
    return fs::path(v ? v : "") / "native-cursors";
}

// What LoadImageW made of one file: empty when it is a cursor, else why not.
std::string load_as_cursor(const fs::path& file) {
    HANDLE image = ::LoadImageW(nullptr, file.wstring().c_str(), IMAGE_CURSOR, 0, 0,
                                LR_LOADFROMFILE | LR_DEFAULTSIZE);
    if (!image) return "LoadImageW failed, error " + std::to_string(::GetLastError());
    ICONINFO info{};
    std::string why;
    if (!::GetIconInfo(static_cast<HICON>(image), &info))
        why = "GetIconInfo failed, error " + std::to_string(::GetLastError());
    else if (info.fIcon)
        why = "loaded as an icon, not a cursor";
    if (info.hbmMask) ::DeleteObject(info.hbmMask);
    if (info.hbmColor) ::DeleteObject(info.hbmColor);
    ::DestroyCursor(static_cast<HCURSOR>(image));
    return why;
}

TEST(BuiltinPacksWin, EveryCursorFileOfEveryPackLoadsAsACursor) {
    const fs::path root = packs_folder();
    ASSERT_TRUE(fs::is_directory(root)) << root.string();
    std::set<std::string> packs;
    std::size_t stills = 0, animations = 0;
    std::vector<std::string> refused;
    for (const auto& pack : fs::directory_iterator(root)) {
        if (!pack.is_directory()) continue;
        packs.insert(pack.path().filename().string());
        for (const auto& entry : fs::directory_iterator(pack.path())) {
            const auto ext = entry.path().extension().string();
            if (ext != ".cur" && ext != ".ani") continue;
            (ext == ".ani" ? animations : stills) += 1;
            if (auto why = load_as_cursor(entry.path()); !why.empty())
                refused.push_back(pack.path().filename().string() + "/" +
                                  entry.path().filename().string() + ": " + why);
        }
    }
    EXPECT_EQ(packs.size(), kBuiltinPacks);
    // Every pack has its still roles and its busy animations.
    EXPECT_GE(stills, kBuiltinPacks * 10);
    EXPECT_GE(animations, kBuiltinPacks * 2);
    for (const auto& r : refused) ADD_FAILURE() << r;
    std::printf("built-in packs: %zu, cursor files loaded: %zu still, %zu animated\n",
                packs.size(), stills, animations);
}

}  // namespace
