// The updater's files and launcher on Windows (under Wine here).

#include <windows.h>
#include <aclapi.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "base/utf.h"
#include "shell/updater.h"

namespace shell::updater {
namespace {

namespace fs = std::filesystem;

struct Downloads {
    fs::path path = fs::temp_directory_path() / ("updater-win-test-" + std::to_string(::GetCurrentProcessId()));
    Downloads() { fs::remove_all(path); }
    ~Downloads() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

HANDLE open_for(const std::string& path, DWORD access, DWORD share) {
    return ::CreateFileW(base::widen(path).c_str(), access, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

TEST(UpdaterFiles, NobodyWritesTheInstallerWhileItIsHeldAndItIsReadBackAsWritten) {
    Downloads downloads;
    auto platform = system_platform(downloads.path);
    auto file = platform->create_file("Tamberlo_2.6.0_x64-setup.exe");
    ASSERT_TRUE(file) << file.error();
    const std::string path = (*file)->path();
    EXPECT_EQ(fs::path(base::widen(path)).filename(), "Tamberlo_2.6.0_x64-setup.exe");
    ASSERT_TRUE((*file)->write("MZ-first-", 9));

    // While written: no one else opens it at all.
    HANDLE during = open_for(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
    EXPECT_EQ(during, INVALID_HANDLE_VALUE);
    if (during != INVALID_HANDLE_VALUE) ::CloseHandle(during);

    ASSERT_TRUE((*file)->write("second", 6));
    ASSERT_TRUE((*file)->seal());
    // Held: readers may open it, writers may not.
    HANDLE writer = open_for(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
    EXPECT_EQ(writer, INVALID_HANDLE_VALUE) << "a writer got in";
    if (writer != INVALID_HANDLE_VALUE) ::CloseHandle(writer);
    HANDLE reader = open_for(path, GENERIC_READ, FILE_SHARE_READ);
    EXPECT_NE(reader, INVALID_HANDLE_VALUE) << "the installer could not be read to be started";
    if (reader != INVALID_HANDLE_VALUE) ::CloseHandle(reader);

    char buffer[64] = {};
    std::string back;
    for (;;) {
        auto n = (*file)->read(buffer, 4);
        ASSERT_TRUE(n) << n.error();
        if (*n == 0) break;
        back.append(buffer, *n);
    }
    EXPECT_EQ(back, "MZ-first-second");
    EXPECT_FALSE((*file)->write("more", 4)) << "a sealed file takes no more bytes";

    file->reset();
    EXPECT_FALSE(fs::exists(base::widen(path))) << "a download that was not started is removed";
}

TEST(UpdaterFiles, EachDownloadFolderIsTheCurrentUsersAlone) {
    Downloads downloads;
    auto platform = system_platform(downloads.path);
    auto file = platform->create_file("T_2.6.0.exe");
    ASSERT_TRUE(file) << file.error();
    const auto folder = fs::path(base::widen((*file)->path())).parent_path();
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_EQ(::GetNamedSecurityInfoW(folder.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                      &dacl, nullptr, &descriptor),
              ERROR_SUCCESS);
    ASSERT_NE(dacl, nullptr);
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    ASSERT_TRUE(::GetSecurityDescriptorControl(descriptor, &control, &revision));
    EXPECT_TRUE(control & SE_DACL_PROTECTED) << "nothing inherited from the parent folder";
    ASSERT_EQ(dacl->AceCount, 1);
    void* ace = nullptr;
    ASSERT_TRUE(::GetAce(dacl, 0, &ace));
    auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
    EXPECT_EQ(allowed->Header.AceType, ACCESS_ALLOWED_ACE_TYPE);

    HANDLE token = nullptr;
    ASSERT_TRUE(::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token));
    char user[256];
    DWORD size = sizeof user;
    ASSERT_TRUE(::GetTokenInformation(token, TokenUser, user, size, &size));
    ::CloseHandle(token);
    EXPECT_TRUE(::EqualSid(&allowed->SidStart, reinterpret_cast<TOKEN_USER*>(user)->User.Sid)) << "the one entry is ours";
    ::LocalFree(descriptor);
}

TEST(UpdaterLaunch, AProgramStartsAndAFileThatIsNoProgramGivesTheSystemsCode) {
    Downloads downloads;
    auto platform = system_platform(downloads.path);
    wchar_t system[MAX_PATH] = {};
    ::GetSystemDirectoryW(system, MAX_PATH);
    const auto cmd = base::narrow((fs::path(system) / L"cmd.exe").wstring());
    auto started = platform->launch(cmd, "/c exit 0");
    EXPECT_TRUE(started) << (started ? "" : started.error().message);

    auto file = platform->create_file("T_2.6.0.exe");
    ASSERT_TRUE(file);
    const std::string text(4000, 'x');
    ASSERT_TRUE((*file)->write(text.data(), text.size()));
    ASSERT_TRUE((*file)->seal());
    auto refused = platform->launch((*file)->path(), "/P");
    ASSERT_FALSE(refused);
    ASSERT_TRUE(refused.error().code);
    EXPECT_NE(*refused.error().code, 0);
    EXPECT_FALSE(refused.error().message.empty());
}

}  // namespace
}  // namespace shell::updater
