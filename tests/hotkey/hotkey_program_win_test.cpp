// The main program registers its hotkeys at start-up: its log names each always-on hotkey.

#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "base/utf.h"
#include "base/win/error_text.h"
#include "base/win/unique_handle.h"

namespace {

// Runs the real executable to its end with its output captured in a temp file, then judges it by
// that text alone. TAMBERLO_BIN_DIR must name the folder of the executable, which has to exit
// without help within 30 seconds.
TEST(DesktopProgram, RegistersItsHotkeysAtStartUp) {
    const char* dir = std::getenv("TAMBERLO_BIN_DIR");
    ASSERT_NE(dir, nullptr);
    const auto log_path = std::filesystem::temp_directory_path() / "tamberlo_hotkey_program_stdout.txt";
    std::string log;
    {
        // The TRUE makes the file handle inheritable. It works only together with the TRUE for
        // inherited handles in CreateProcessW; lacking either, the child could not write its
        // output here.
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        base::win::UniqueKernelHandle out(::CreateFileW(log_path.wstring().c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                                                        &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_NE(out.get(), INVALID_HANDLE_VALUE) << base::win::last_error_text();
        // No separate application name is passed, so the quotes are what keep a folder with spaces
        // from splitting the path.
        std::wstring command = L"\"" + base::widen(std::string(dir) + "/tamberlo-desktop.exe") + L"\"";
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdOutput = out.get();
        startup.hStdError = out.get();
        PROCESS_INFORMATION info{};
        ASSERT_TRUE(::CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                                     &info))
            << base::win::last_error_text();
        base::win::UniqueKernelHandle process(info.hProcess);
        base::win::UniqueKernelHandle thread(info.hThread);
        ASSERT_EQ(::WaitForSingleObject(process.get(), 30000), WAIT_OBJECT_0);
    }
    // The block above has closed this process's handles by now, and the program has exited, so its
    // log is complete.
    std::ifstream in(log_path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    log = text.str();
    in.close();
    std::error_code ignored;  // a child of the program (the cursor overlay) may still hold the file
    std::filesystem::remove(log_path, ignored);

    ASSERT_NE(log.find("启动成功 version="), std::string::npos) << log;
    EXPECT_EQ(log.find("hotkeys not registered"), std::string::npos) << log;
    // Each always-on hotkey with a default value was tried: granted, or refused by the system.
    for (const char* name : {"hotkey_screenshot ", "hotkey_skin_visible_toggle ", "hotkey_tool_darw ",
                             "hotkey_toolbar_toggle "}) {
        // The space ending each name stops a longer hotkey name with the same beginning from
        // matching. Either outcome counts, because another program may already hold the
        // combination.
        const bool tried = log.find(std::string("快捷键注册成功 ") + name) != std::string::npos ||
                           log.find(std::string("快捷键注册失败 ") + name) != std::string::npos;
        EXPECT_TRUE(tried) << name << "\n" << log;
    }
}

}  // namespace
