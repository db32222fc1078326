// The overlay programs end to end: started by the main program's stand-in from its folder, they
// connect, log what arrives, answer a native-skin request, and end by themselves when the main
// program is killed. (Idle CPU is measured from outside Wine by idle_cpu_bench.sh: under Wine,
// GetProcessTimes does not see the process's real time.)

#include <windows.h>
#include <shlobj.h>
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "base/utf.h"
#include "base/win/error_text.h"
#include "base/win/unique_handle.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Without the variable the tests look in the current directory, one subfolder per scenario.
fs::path e2e_dir() {
    const char* dir = std::getenv("TAMBERLO_OVERLAY_E2E_DIR");
    return dir ? fs::path(base::widen(dir)) : fs::path(L".");
}

fs::path log_path(const wchar_t* program) {
    PWSTR local = nullptr;
    EXPECT_TRUE(SUCCEEDED(::SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &local)));
    // The path takes its own copy of the shell's string, so that string can be freed right after.
    fs::path path = fs::path(local) / L"com.dervaniapp.desktop" / L"logs" / (std::wstring(program) + L".log");
    ::CoTaskMemFree(local);
    return path;
}

// Reads the log from a byte offset to its end. Binary mode keeps offsets and line ends exactly as
// on disk. A file that cannot be opened gives an empty string, so callers may poll before the log
// exists.
std::string read_from(const fs::path& path, std::uintmax_t offset) {
    std::ifstream in(path, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(offset));
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A missing file counts as 0 bytes, so a log first created during the run is later read from its
// start.
std::uintmax_t size_of(const fs::path& path) {
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    return ec ? 0 : size;
}

// Polls every 50 ms until the file has content. An empty file counts as not there yet, because the
// writer creates it before filling it.
std::optional<std::string> wait_for_file(const fs::path& path, std::chrono::seconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        if (in && (text << in.rdbuf()) && !text.str().empty()) return text.str();
        std::this_thread::sleep_for(50ms);
    }
    return std::nullopt;
}

struct OverlayRun {
    fs::path folder;
    base::win::UniqueKernelHandle desktop;
    base::win::UniqueKernelHandle overlay;
    std::string launched;

    explicit OverlayRun(const char* kind) : folder(e2e_dir() / kind) {
        // Leftovers of an earlier run would satisfy wait_for_file at once, with an old process id
        // or reply. Removing a file that does not exist is no error.
        for (const wchar_t* name : {L"overlay.pid", L"reply.txt", L"launch.txt"}) fs::remove(folder / name);
    }
    ~OverlayRun() {
        if (desktop) ::TerminateProcess(desktop.get(), 1);
        if (overlay && ::WaitForSingleObject(overlay.get(), 0) == WAIT_TIMEOUT) ::TerminateProcess(overlay.get(), 1);
    }
    // A failed ASSERT leaves only this function, so callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE to stop the test too.
    void start() {
        // Quoted because the folder may contain spaces, and kept in a mutable string because
        // CreateProcessW may write to its command line.
        std::wstring command = L"\"" + (folder / L"tamberlo-desktop.exe").wstring() + L"\"";
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION info{};
        ASSERT_TRUE(::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                     folder.wstring().c_str(), &startup, &info))
            << base::win::last_error_text();
        desktop.reset(info.hProcess);
        ::CloseHandle(info.hThread);
        const auto pid = wait_for_file(folder / L"overlay.pid", 150s);
        ASSERT_TRUE(pid) << "the overlay program was not started";
        // SYNCHRONIZE is for the wait, the query right for the exit code. The open handle keeps
        // the exit code readable after the process has ended.
        overlay.reset(::OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, std::stoul(*pid)));
        ASSERT_TRUE(overlay) << base::win::last_error_text();
        launched = wait_for_file(folder / L"launch.txt", 5s).value_or("");
    }
    // Kills the main program; the overlay must notice the broken pipe and end on its own.
    DWORD kill_desktop_and_wait_for_overlay() {
        ::TerminateProcess(desktop.get(), 9);
        ::WaitForSingleObject(desktop.get(), 10000);
        // This value means the overlay was still running after 20 s; callers expect 0.
        if (::WaitForSingleObject(overlay.get(), 20000) != WAIT_OBJECT_0) return 0xFFFFFFFF;
        // Stays 99 if the exit code cannot be read, so that failure is not taken for a normal end.
        DWORD code = 99;
        ::GetExitCodeProcess(overlay.get(), &code);
        return code;
    }
};

TEST(OverlayEndToEnd, TopmostProgramFollowsTheConversationAndEndsWithTheMainProgram) {
    const fs::path log = log_path(L"tamberlo-topcursor");
    // The log is appended to across runs, so its size is taken before the start and only what
    // follows is checked.
    const auto offset = size_of(log);
    OverlayRun run("top");
    ASSERT_NO_FATAL_FAILURE(run.start());
    EXPECT_EQ(run.launched, "tamberlo-topcursor.exe");
    EXPECT_EQ(wait_for_file(run.folder / L"reply.txt", 30s).value_or("none"),
              "id 0: The Windows cursor replacement mode is inactive");

    // The disconnect line is written only after the kill, so the log is read after this.
    EXPECT_EQ(run.kill_desktop_and_wait_for_overlay(), 0u);
    const std::string text = read_from(log, offset);
    // Each line must appear somewhere; their order is not checked. Init carries no skin, hence
    // skin=false and None. ChangeSkin prints its path in escaped form, with doubled backslashes,
    // unlike the error message below. The two toggles go from visible to hidden and back, hence
    // false, then true.
    for (const char* expected : {
             " INFO tamberlo_topcursor: Connected to the server!\n",
             " INFO tamberlo_topcursor: Received 42 bytes from pipe\n",
             " INFO tamberlo_topcursor: Init: skin=false, size=64, opacity=0.9\n",
             " INFO tamberlo_topcursor: SkinData: None\n",
             " INFO tamberlo_topcursor: ChangeSkin: Some(SkinData { encrypted: false, normal: "
             "\"C:\\\\skins\\\\missing.png\", left: \"\", right: \"\", offset_x: 0.0, offset_y: 0.0, size: 256.0, "
             "native_pack: None, native_hotspots: {} })\n",
             " INFO tamberlo_topcursor: ChangeSize: 96\n",
             " INFO tamberlo_topcursor: SetOpacity: 0.8\n",
             " INFO tamberlo_topcursor: SetPosition: bottom-right\n",
             " INFO tamberlo_topcursor: ToggleVisible: false\n",
             " INFO tamberlo_topcursor: ToggleVisible: true\n",
             " INFO tamberlo_topcursor: Server has disconnected.\n",
         }) {
        EXPECT_NE(text.find(expected), std::string::npos) << "missing: " << expected << "\nlog:\n" << text;
    }
    // The only error: the tick cannot load the missing skin image.
    const std::string missing = " ERROR tamberlo_topcursor: Could not load overlay bitmap C:\\skins\\missing.png: ";
    std::string others = text;
    // The error may be logged more than once, so each occurrence of its prefix is cut out; an
    // ERROR still left belongs to some other failure.
    for (auto at = others.find(missing); at != std::string::npos; at = others.find(missing)) others.erase(at, missing.size());
    EXPECT_EQ(others.find("ERROR"), std::string::npos) << text;
}

TEST(OverlayEndToEnd, FallsBackToTheOrdinaryProgram) {
    const fs::path log = log_path(L"tamberlo-cursor");
    const auto offset = size_of(log);
    OverlayRun run("fallback");
    ASSERT_NO_FATAL_FAILURE(run.start());
    EXPECT_EQ(run.launched, "tamberlo-cursor.exe");
    EXPECT_TRUE(wait_for_file(run.folder / L"reply.txt", 30s));
    EXPECT_EQ(run.kill_desktop_and_wait_for_overlay(), 0u);
    const std::string text = read_from(log, offset);
    EXPECT_NE(text.find(" INFO tamberlo_cursor: Connected to the server!\n"), std::string::npos) << text;
    EXPECT_NE(text.find(" INFO tamberlo_cursor: ChangeSize: 96\n"), std::string::npos) << text;
    EXPECT_NE(text.find(" INFO tamberlo_cursor: Server has disconnected.\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("Received "), std::string::npos) << "only the top-most program logs what it receives";
}

// The real main program: it starts tamberlo-topcursor.exe from its folder after its pipe is ready,
// the overlay passes its check and gets Init; killing the main program ends the overlay.
DWORD child_process(DWORD parent, const wchar_t* name) {
    // This call reports failure as INVALID_HANDLE_VALUE, not null, hence the file-handle wrapper.
    base::win::UniqueFileHandle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot) return 0;
    PROCESSENTRY32W entry{};
    // Process32FirstW fails unless the size is set first.
    entry.dwSize = sizeof entry;
    for (BOOL more = ::Process32FirstW(snapshot.get(), &entry); more; more = ::Process32NextW(snapshot.get(), &entry))
        if (entry.th32ParentProcessID == parent && ::lstrcmpiW(entry.szExeFile, name) == 0) return entry.th32ProcessID;
    // 0 means no such child; it is the id of the system idle process, so it cannot be mistaken for
    // one.
    return 0;
}

TEST(OverlayEndToEnd, RealMainProgramStartsTheTopmostOverlayWhichEndsWithIt) {
    const char* bin = std::getenv("TAMBERLO_BIN_DIR");
    ASSERT_NE(bin, nullptr);
    const fs::path log = log_path(L"tamberlo-topcursor");
    const auto offset = size_of(log);
    std::wstring command = L"\"" + (fs::path(base::widen(bin)) / L"tamberlo-desktop.exe").wstring() + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    ASSERT_TRUE(::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info))
        << base::win::last_error_text();
    base::win::UniqueKernelHandle desktop(info.hProcess);
    ::CloseHandle(info.hThread);

    base::win::UniqueKernelHandle overlay;
    const auto until = std::chrono::steady_clock::now() + 120s;
    while (!overlay && std::chrono::steady_clock::now() < until) {
        // No overlay.pid is written here, so the overlay is found by its parent's id. The open
        // desktop handle keeps that id from being reused meanwhile.
        if (const DWORD pid = child_process(info.dwProcessId, L"tamberlo-topcursor.exe"))
            overlay.reset(::OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
        else
            std::this_thread::sleep_for(100ms);
    }
    ASSERT_TRUE(overlay) << "tamberlo-desktop.exe did not start tamberlo-topcursor.exe";
    const auto connected_by = std::chrono::steady_clock::now() + 60s;
    // With the colon this matches the line logged for Init, not a ChangeSkin line, which has
    // "SkinData {". On timeout the test goes on, and the checks at the end report what is missing.
    while (read_from(log, offset).find("SkinData: ") == std::string::npos && std::chrono::steady_clock::now() < connected_by)
        std::this_thread::sleep_for(100ms);

    ::TerminateProcess(desktop.get(), 9);
    ::WaitForSingleObject(desktop.get(), 10000);
    // Fatal, because the exit code below means nothing while the process still runs.
    ASSERT_EQ(::WaitForSingleObject(overlay.get(), 20000), WAIT_OBJECT_0) << "the overlay outlived the main program";
    DWORD code = 99;
    ::GetExitCodeProcess(overlay.get(), &code);
    EXPECT_EQ(code, 0u);
    const std::string text = read_from(log, offset);
    // The real program chooses the skin and size, so only the fixed beginnings of these lines are
    // compared.
    for (const char* expected : {" INFO tamberlo_topcursor: Connected to the server!\n",
                                 " INFO tamberlo_topcursor: Init: skin=", " INFO tamberlo_topcursor: SkinData: ",
                                 " INFO tamberlo_topcursor: Server has disconnected.\n"})
        EXPECT_NE(text.find(expected), std::string::npos) << "missing: " << expected << "\nlog:\n" << text;
    EXPECT_EQ(text.find("Refusing the cursor pipe"), std::string::npos) << text;
}

}  // namespace
