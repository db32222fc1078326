// The updater's files and launcher on Windows (under Wine here).

#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "base/utf.h"
#include "shell/updater.h"

namespace shell::updater {
namespace {

namespace fs = std::filesystem;

// A downloads folder per test process, removed before and after each test. Declare it before the
// platform and the file: locals are destroyed in reverse order, so the installer's handle is
// closed before the folder is removed.
struct Downloads {
    fs::path path = fs::temp_directory_path() / ("updater-win-test-" + std::to_string(::GetCurrentProcessId()));
    Downloads() { fs::remove_all(path); }
    ~Downloads() {
        // The overload with an error code doesn't throw, which a destructor must not do.
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

// Opens an existing file as another program would and never creates one. The caller closes the
// handle it gets.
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
    // The attempt offers every kind of sharing, so the refusal comes from the share mode of the
    // handle that is writing.
    EXPECT_EQ(during, INVALID_HANDLE_VALUE);
    // A handle left open here could disturb the seal and the deletion checked further down.
    if (during != INVALID_HANDLE_VALUE) ::CloseHandle(during);

    ASSERT_TRUE((*file)->write("second", 6));
    ASSERT_TRUE((*file)->seal());
    // Held: readers may open it, writers may not.
    HANDLE writer = open_for(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
    EXPECT_EQ(writer, INVALID_HANDLE_VALUE) << "a writer got in";
    if (writer != INVALID_HANDLE_VALUE) ::CloseHandle(writer);
    // This open has to share reading itself, because the sealed file already holds a read handle.
    HANDLE reader = open_for(path, GENERIC_READ, FILE_SHARE_READ);
    EXPECT_NE(reader, INVALID_HANDLE_VALUE) << "the installer could not be read to be started";
    if (reader != INVALID_HANDLE_VALUE) ::CloseHandle(reader);

    char buffer[64] = {};
    std::string back;
    for (;;) {
        // Four bytes at a time over 15 written bytes gives 4, 4, 4, 3 and then 0, which shows that
        // each read continues from the last and that 0 marks the end.
        auto n = (*file)->read(buffer, 4);
        ASSERT_TRUE(n) << n.error();
        if (*n == 0) break;
        back.append(buffer, *n);
    }
    EXPECT_EQ(back, "MZ-first-second");
    EXPECT_FALSE((*file)->write("more", 4)) << "a sealed file takes no more bytes";

    // Destroys the installer file inside the result. keep was not called, so its destructor
    // deletes the file and the folder.
    file->reset();
    EXPECT_FALSE(fs::exists(base::widen(path))) << "a download that was not started is removed";
}

// The folder's access list as SDDL text for messages, or "?" when it can't be read or converted.
std::string dacl_text(const fs::path& path) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (::GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, nullptr,
                                nullptr, &descriptor) != ERROR_SUCCESS)
        return "?";
    wchar_t* sddl = nullptr;
    ::ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor, SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &sddl,
                                                           nullptr);
    std::string out = sddl ? base::narrow(sddl) : "?";
    if (sddl) ::LocalFree(sddl);
    ::LocalFree(descriptor);
    return out;
}

// Windows keeps the protected list we give (the user alone); Wine reports its own list, built
// from the Unix owner. Either way no group, no other user and no inherited entry may appear.
TEST(UpdaterFiles, EachDownloadFolderGrantsNobodyButTheCurrentUser) {
    Downloads downloads;
    auto platform = system_platform(downloads.path);
    auto file = platform->create_file("T_2.6.0.exe");
    ASSERT_TRUE(file) << file.error();
    // The interface gives only the file's path, so the download's own folder is found as its
    // parent.
    const auto folder = fs::path(base::widen((*file)->path())).parent_path();
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_EQ(::GetNamedSecurityInfoW(folder.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                      &dacl, nullptr, &descriptor),
              ERROR_SUCCESS);
    ASSERT_NE(dacl, nullptr) << "a folder without an access list is open to everyone";
    SCOPED_TRACE(dacl_text(folder));
    HANDLE token = nullptr;
    ASSERT_TRUE(::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token));
    // Holds the TOKEN_USER record and the SID behind it, which is at most 68 bytes. The record
    // points into this same array, so the array must outlast the loop below.
    char user[256];
    DWORD size = sizeof user;
    ASSERT_TRUE(::GetTokenInformation(token, TokenUser, user, size, &size));
    ::CloseHandle(token);
    char system_sid[SECURITY_MAX_SID_SIZE];
    DWORD system_size = sizeof system_sid;
    // The local system account is the one other holder the loop accepts.
    ASSERT_TRUE(::CreateWellKnownSid(WinLocalSystemSid, nullptr, system_sid, &system_size));
    bool user_allowed = false;
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        void* ace = nullptr;
        ASSERT_TRUE(::GetAce(dacl, i, &ace));
        auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
        // The type is asserted before SidStart is used, because other entry types can have a
        // different layout.
        ASSERT_EQ(allowed->Header.AceType, ACCESS_ALLOWED_ACE_TYPE);
        EXPECT_FALSE(allowed->Header.AceFlags & INHERITED_ACE) << "entry " << i << " comes from the parent";
        // SidStart is the first part of a SID stored inside the entry, so its address serves as
        // the SID pointer.
        const bool is_user = ::EqualSid(&allowed->SidStart, reinterpret_cast<TOKEN_USER*>(user)->User.Sid);
        user_allowed = user_allowed || is_user;
        EXPECT_TRUE(is_user || ::EqualSid(&allowed->SidStart, system_sid)) << "entry " << i << " grants someone else";
    }
    // Needed besides the loop: an empty list would pass every check there and yet let the user in
    // nowhere.
    EXPECT_TRUE(user_allowed);
    ::LocalFree(descriptor);
    // For the record in the output: what a folder made without our list looks like here.
    const auto plain = downloads.path / "plain";
    fs::create_directories(plain);
    std::printf("download folder %s, a plain folder %s\n", dacl_text(folder).c_str(), dacl_text(plain).c_str());
}

TEST(UpdaterLaunch, AProgramStartsAndAFileThatIsNoProgramGivesTheSystemsCode) {
    Downloads downloads;
    auto platform = system_platform(downloads.path);
    // cmd.exe is taken from the system folder by full path, so the launch doesn't depend on the
    // search path.
    wchar_t system[MAX_PATH] = {};
    ::GetSystemDirectoryW(system, MAX_PATH);
    const auto cmd = base::narrow((fs::path(system) / L"cmd.exe").wstring());
    auto started = platform->launch(cmd, "/c exit 0");
    EXPECT_TRUE(started) << (started ? "" : started.error().message);

    auto file = platform->create_file("T_2.6.0.exe");
    ASSERT_TRUE(file);
    // 4000 letters x have no program header, so despite the .exe name Windows can't start the
    // file.
    const std::string text(4000, 'x');
    ASSERT_TRUE((*file)->write(text.data(), text.size()));
    // Sealing lets others read the file; without it the launch could fail on sharing and not on
    // the content.
    ASSERT_TRUE((*file)->seal());
    auto refused = platform->launch((*file)->path(), "/P");
    ASSERT_FALSE(refused);
    // The code is optional, so its presence is asserted before the next line reads it.
    ASSERT_TRUE(refused.error().code);
    EXPECT_NE(*refused.error().code, 0);
    EXPECT_FALSE(refused.error().message.empty());
}

}  // namespace
}  // namespace shell::updater
