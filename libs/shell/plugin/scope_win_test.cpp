#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "shell/plugin/scope.h"

namespace shell::plugin {
namespace {

namespace fs = std::filesystem;

bool is_link(const fs::path& path) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// A directory link. Wine answers CreateSymbolicLinkW with success and makes nothing, but it
// shows a link of the Unix side as one; there the test makes it with ln.
bool make_directory_link(const fs::path& link, const fs::path& target) {
    if (::CreateSymbolicLinkW(link.c_str(), target.c_str(),
                              SYMBOLIC_LINK_FLAG_DIRECTORY | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) &&
        is_link(link))
        return true;
    if (!::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "wine_get_version")) return false;
    // The link is relative to the folder it lies in, so the command runs there.
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    const fs::path from = link.parent_path();
    std::wstring command = L"Z:\\bin\\ln -s ../" + target.filename().wstring() + L" " + link.filename().wstring();
    if (!::CreateProcessW(L"Z:\\bin\\ln", command.data(), nullptr, nullptr, FALSE, 0, nullptr, from.c_str(),
                          &startup, &process))
        return false;
    ::WaitForSingleObject(process.hProcess, 5000);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    for (int i = 0; i < 50 && !is_link(link); ++i) ::Sleep(100);
    return is_link(link);
}

TEST(ScopeOnWindows, ComparesAsTheFileSystemDoes) {
    FsScope scope;
    scope.allow_folder(LR"(C:\app\data)");
    scope.allow_folder(L"C:/app/d\u00e4t\u00e4/");
    scope.allow_file(LR"(C:\picked\one.txt)");
    const std::vector<std::pair<std::wstring, bool>> cases = {
        {LR"(C:\app\data)", true},
        {LR"(C:\app\data\x.json)", true},
        {LR"(c:\APP\Data\X.JSON)", true},
        {L"C:/app/data/sub/../x.json", true},
        {LR"(C:\app\data\\sub\.\x)", true},
        {L"C:\\APP\\D\u00c4T\u00c4\\x", true},
        {LR"(C:\PICKED\ONE.TXT)", true},
        {LR"(C:\picked\two.txt)", false},
        {LR"(C:\app\data-evil)", false},
        {LR"(C:\app\data-evil\x)", false},
        {LR"(C:\app\data\..\data-evil\x)", false},
        {LR"(C:\app\data\..\..\Windows\win.ini)", false},
        {LR"(C:\app)", false},
        {LR"(D:\app\data\x)", false},
        // Not absolute: relative to the drive's current folder, or to the current drive.
        {LR"(C:app\data\x)", false},
        {LR"(\app\data\x)", false},
        {LR"(app\data\x)", false},
        // Forms the system would rewrite or that skip its normalisation.
        {LR"(\\?\C:\app\data\x)", false},
        {LR"(\\.\C:\app\data\x)", false},
        {LR"(C:\app\data.\x)", false},
        {LR"(C:\app\data \x)", false},
        {LR"(C:\app\data\x.txt:secret)", false},
        {LR"(C:\app\data\x..)", false},
        {LR"(C:\app\data\a*b)", false},
    };
    for (const auto& [path, expected] : cases)
        EXPECT_EQ(scope.permits(path), expected) << fs::path(path).string();
}

TEST(ScopeOnWindows, RefusesWhatALinkLeadsOutTo) {
    const fs::path root = fs::temp_directory_path() / "tamberlo-scope-links";
    std::error_code ec;
    fs::remove_all(root, ec);
    fs::create_directories(root / "data");
    fs::create_directories(root / "outside");
    std::ofstream(root / "outside" / "secret.txt") << "s";
    FsScope scope;
    scope.allow_folder(root / "data");
    ASSERT_TRUE(scope.permits(root / "data" / "x.txt"));
    // data\out leads to the sibling folder outside.
    if (!make_directory_link(root / "data" / "out", root / "outside")) {
        fs::remove_all(root, ec);
        GTEST_SKIP() << "this system cannot make directory links";
    }
    EXPECT_FALSE(scope.permits(root / "data" / "out"));
    EXPECT_FALSE(scope.permits(root / "data" / "out" / "secret.txt"));
    EXPECT_FALSE(scope.permits(root / "data" / "out" / "new.txt"));
    fs::remove_all(root, ec);
}

}  // namespace
}  // namespace shell::plugin
