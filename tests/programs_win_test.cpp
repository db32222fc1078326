// The shipped programs: their embedded manifests and that each starts and ends cleanly.

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "base/utf.h"
#include "base/win/error_text.h"
#include "base/win/unique_handle.h"

namespace {

// Checks the built programs from outside: one test reads the manifest text out of each executable,
// the other launches it and expects exit code 0 within thirty seconds. Both loop over the same
// table and turn its names into paths through TAMBERLO_BIN_DIR, so with "out" there
// "tamberlo-cursor" becomes "out/tamberlo-cursor.exe". When the variable is unset, the path helper
// records a failure and goes on with the current directory, because a fatal assertion cannot be
// used in a function that returns a value.
std::wstring program_path(const char* name) {
    const char* dir = std::getenv("TAMBERLO_BIN_DIR");
    EXPECT_NE(dir, nullptr) << "TAMBERLO_BIN_DIR is not set";
    return base::widen(std::string(dir ? dir : ".") + "/" + name + ".exe");
}

// The manifest a program carries as resource 1 of type RT_MANIFEST, or an empty text.
std::string embedded_manifest(const std::wstring& path) {
    // Mapped as data, so none of the program's code runs and the handle serves only for resource
    // lookups.
    base::win::UniqueModule module(
        ::LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE));
    if (!module) return {};
    HRSRC info = ::FindResourceW(module.get(), MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
    if (!info) return {};
    HGLOBAL data = ::LoadResource(module.get(), info);
    if (!data) return {};
    // Resource bytes carry no terminating null, so the length comes from SizeofResource. The text
    // is copied before the module handle is released on return.
    return std::string(static_cast<const char*>(::LockResource(data)), ::SizeofResource(module.get(), info));
}

struct Program {
    const char* name;
    bool ui_access;
};

constexpr Program kPrograms[] = {
    {"tamberlo-desktop", false},
    {"tamberlo-cursor", false},
    {"tamberlo-topcursor", true},
};

TEST(Programs, EachCarriesItsManifest) {
    for (const auto& program : kPrograms) {
        SCOPED_TRACE(program.name);
        const std::string manifest = embedded_manifest(program_path(program.name));
        ASSERT_FALSE(manifest.empty()) << "no manifest resource";
        EXPECT_NE(manifest.find("<dpiAwareness xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">"
                                "PerMonitorV2</dpiAwareness>"),
                  std::string::npos);
        EXPECT_NE(manifest.find("name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\""),
                  std::string::npos);
        EXPECT_NE(manifest.find("<supportedOS Id=\"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\"/>"),
                  std::string::npos);
        const std::string ui_access =
            std::string("uiAccess=\"") + (program.ui_access ? "true" : "false") + "\"";
        EXPECT_NE(manifest.find(ui_access), std::string::npos) << "expected " << ui_access;
    }
}

TEST(Programs, EachStartsAndExitsCleanly) {
    for (const auto& program : kPrograms) {
        SCOPED_TRACE(program.name);
        // The quotes keep a path with spaces in one piece. CreateProcessW may write into this
        // buffer, so it must be a mutable string.
        std::wstring command = L"\"" + program_path(program.name) + L"\"";
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION info{};
        ASSERT_TRUE(::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                     nullptr, &startup, &info))
            << base::win::last_error_text();
        // Owned before the assertions below, which return early on failure.
        base::win::UniqueKernelHandle process(info.hProcess);
        base::win::UniqueKernelHandle thread(info.hThread);
        ASSERT_EQ(::WaitForSingleObject(process.get(), 30000), WAIT_OBJECT_0);
        DWORD exit_code = 99;
        ASSERT_TRUE(::GetExitCodeProcess(process.get(), &exit_code));
        EXPECT_EQ(exit_code, 0u);
    }
}

}  // namespace
