// The real tamberlo-desktop.exe: its log, single instance, tray, quit and panic report.

#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>

#include "base/utf.h"
#include "base/win/error_text.h"
#include "base/win/unique_handle.h"

namespace {

namespace fs = std::filesystem;
using base::win::UniqueKernelHandle;

// Starts the real program as a child process and judges it from outside, by its log file, windows,
// exit code and output. Each test first takes ProgramLock and then waits until no instance window
// is left, because a launch beside a running instance would only hand over to it and quit. The log
// outlives single runs, so a test notes its size before the launch and looks only at what was
// added since. The process id returned by start() ties log lines, the tray window and Wine's
// output to the child that was launched.
constexpr wchar_t kTrayClass[] = L"TamberloTrayWindow";
// A window of this class means that an instance is running; the tests search for it among the
// message-only windows.
constexpr wchar_t kInstanceClass[] = L"com.dervaniapp.desktop-single-instance";
constexpr UINT kQuitCommand = 7;  // the seventh item of the tray menu

// The folder comes from TAMBERLO_BIN_DIR, or is the current one when the variable is not set.
std::wstring program() {
    const char* dir = std::getenv("TAMBERLO_BIN_DIR");
    return base::widen(std::string(dir ? dir : ".") + "/tamberlo-desktop.exe");
}

fs::path log_file() {
    PWSTR raw = nullptr;
    ::SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &raw);
    // Copies the folder's text, so the buffer the shell allocated can be freed right afterwards.
    fs::path path = fs::path(raw) / L"com.dervaniapp.desktop" / L"logs" / L"Tamberlo鼠标助手.log";
    ::CoTaskMemFree(raw);
    return path;
}

// Binary mode keeps the bytes as they are on disk. The callers cut the result at offsets taken
// from file_size, and translated line ends would shift them. A file that cannot be opened reads as
// empty.
std::string read_all(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

struct Started {
    UniqueKernelHandle process;
    DWORD pid = 0;
};

// env_assignment: the name of a variable set to 1 for the child.
Started start(const wchar_t* env_assignment, HANDLE out) {
    std::wstring command = L"\"" + program() + L"\"";
    // The single argument is what the running instance later logs as args=1 for the second launch.
    command += L" C:\\some\\file.txt";
    // The child inherits our environment, with the one variable set for it alone.
    if (env_assignment) ::SetEnvironmentVariableW(env_assignment, L"1");
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    // With STARTF_USESTDHANDLES all three handles are taken from the structure, so the input is
    // filled in as well. The child can use out only if that handle was created inheritable and
    // CreateProcessW is told to inherit, which is why its flag depends on out.
    if (out) {
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdOutput = out;
        startup.hStdError = out;
        startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
    }
    PROCESS_INFORMATION info{};
    // A failure here does not end the function: the handle in info stays null, and a caller that
    // needs the process asserts on it.
    EXPECT_TRUE(::CreateProcessW(nullptr, command.data(), nullptr, nullptr, out ? TRUE : FALSE,
                                 0, nullptr, nullptr, &startup, &info))
        << base::win::last_error_text();
    // The child received its copy of the environment when it was created. Removing the variable
    // now keeps it from later launches, so the second instance does not panic as well.
    if (env_assignment) ::SetEnvironmentVariableW(env_assignment, nullptr);
    ::CloseHandle(info.hThread);
    return {UniqueKernelHandle(info.hProcess), info.dwProcessId};
}

template <class Pred>
bool wait_for(Pred pred, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (pred()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // One last look after the deadline, for a condition that came true during the final sleep;
    // with a limit of zero it is the only look.
    return pred();
}

DWORD exit_code(HANDLE process) {
    // Stays 99 if the code cannot be read, so that such a failure is not taken for a successful
    // exit. Callers wait for the process to end first.
    DWORD code = 99;
    ::GetExitCodeProcess(process, &code);
    return code;
}

// Tests that start the real program take this lock, so that the instance they talk to is theirs.
// An instance left running by someone else gets a while to end; then the test fails, never skips.
struct ProgramLock {
    UniqueKernelHandle mutex;
    bool held = false;
    // Created without owning it; ownership comes from the wait, which lasts at most 300,000 ms.
    ProgramLock() : mutex(::CreateMutexW(nullptr, FALSE, L"Local\\tamberlo-desktop-program-tests")) {
        if (!mutex) return;
        const DWORD waited = ::WaitForSingleObject(mutex.get(), 5 * 60 * 1000);
        // An abandoned mutex also belongs to the waiter: its last holder ended without releasing
        // it, and a crashed test run must not block the next ones.
        held = waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED;
    }
    ~ProgramLock() {
        if (held) ::ReleaseMutex(mutex.get());
    }
    // A copy would release the mutex a second time.
    ProgramLock(const ProgramLock&) = delete;
    ProgramLock& operator=(const ProgramLock&) = delete;
};

TEST(Desktop, StartsLogsForwardsShowsTrayReportsPanicsAndQuits) {
    const ProgramLock lock;
    ASSERT_TRUE(lock.held) << "could not take the program-tests lock: " << base::win::last_error_text();
    // Done under the lock, so no other test of this kind can start an instance between this check
    // and the launch. HWND_MESSAGE is needed because a plain FindWindowW does not search
    // message-only windows.
    ASSERT_TRUE(wait_for([] { return !::FindWindowExW(HWND_MESSAGE, nullptr, kInstanceClass, nullptr); },
                         std::chrono::seconds(60)))
        << "another tamberlo-desktop still runs in this Wine prefix after 60 s; this test needs its own instance";

    const fs::path log = log_file();
    const std::size_t log_start = fs::exists(log) ? fs::file_size(log) : 0;
    // Returns only what was added since log_start: with 1000 bytes before and 1250 now, the last
    // 250. A log that has not grown gives an empty string.
    auto fresh_log = [&] {
        const std::string all = read_all(log);
        return all.size() > log_start ? all.substr(log_start) : std::string();
    };

    // The last member makes the handle inheritable, without which the child could not write to the
    // file.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    const fs::path out_path = fs::temp_directory_path() / L"tamberlo-desktop-stdout.txt";
    base::win::UniqueFileHandle out(::CreateFileW(out_path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                                  &inherit, CREATE_ALWAYS, 0, nullptr));
    ASSERT_TRUE(out) << base::win::last_error_text();

    Started first = start(L"TAMBERLO_DEBUG_PANIC_WORKER", out.get());
    ASSERT_TRUE(first.process);
    // The version is part of the awaited text, here and in the heap test, so both change with the
    // program's version. The pid makes the line unique to this launch.
    const std::string started_line = "[INFO][tamberlo_desktop_lib] 启动成功 version=2.5.5 pid=" + std::to_string(first.pid);
    ASSERT_TRUE(wait_for([&] { return fresh_log().find(started_line) != std::string::npos; }, std::chrono::seconds(60)))
        << "log " << log.string() << ":\n" << fresh_log();

    // The tray's window belongs to the program and Windows knows its icon.
    HWND tray = ::FindWindowW(kTrayClass, nullptr);
    ASSERT_NE(tray, nullptr);
    DWORD owner = 0;
    ::GetWindowThreadProcessId(tray, &owner);
    EXPECT_EQ(owner, first.pid);
    // No flags are set, so NIM_MODIFY changes nothing; it succeeds only if an icon with this
    // window and id 1 is registered.
    NOTIFYICONDATAW probe{};
    probe.cbSize = sizeof probe;
    probe.hWnd = tray;
    probe.uID = 1;
    EXPECT_TRUE(::Shell_NotifyIconW(NIM_MODIFY, &probe)) << "no notification icon for the tray window";

    // The worker's exception is reported and the program goes on.
    const std::string panic_line = "[ERROR][tamberlo_desktop_lib] panic pid=" + std::to_string(first.pid) + " thread=worker";
    ASSERT_TRUE(wait_for([&] { return fresh_log().find(panic_line) != std::string::npos; }, std::chrono::seconds(10)))
        << fresh_log();
    // Each report is one line: its line breaks are escaped like those of any record. The
    // backtrace is a record of its own, written after the report.
    EXPECT_NE(fresh_log().find(":\\ndebug panic requested\n"), std::string::npos);
    // The doubled backslash stands for the two characters that the log writes in place of a line
    // break, not for a line break itself.
    const std::string backtrace_line = "[ERROR][tamberlo_desktop_lib] panic backtrace:\\n  0: ";
    EXPECT_TRUE(wait_for([&] { return fresh_log().find(backtrace_line) != std::string::npos; }, std::chrono::seconds(10)))
        << fresh_log();
    // A wait of zero only asks for the state: WAIT_TIMEOUT means the process is still running
    // after the worker's exception.
    EXPECT_EQ(::WaitForSingleObject(first.process.get(), 0), static_cast<DWORD>(WAIT_TIMEOUT));

    // A second launch hands over and ends quickly; the running one logs it.
    const auto before = std::chrono::steady_clock::now();
    Started second = start(nullptr, nullptr);
    ASSERT_EQ(::WaitForSingleObject(second.process.get(), 15000), WAIT_OBJECT_0);
    // Covers the whole life of the second process, start-up included. It is only printed; the
    // limit that counts is the 15 s above.
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - before);
    EXPECT_EQ(exit_code(second.process.get()), 0u);
    std::printf("second launch handed over in %lld ms\n", static_cast<long long>(took.count()));
    const std::string forwarded = "single_instance.second_launch pid=" + std::to_string(second.pid) + " args=1";
    EXPECT_TRUE(wait_for([&] { return fresh_log().find(forwarded) != std::string::npos; }, std::chrono::seconds(10)))
        << fresh_log();
    // A start-up line ends right after the pid, while the hand-over line goes on with " args=1".
    // The line break in the search text therefore tells the two apart.
    EXPECT_EQ(fresh_log().find("pid=" + std::to_string(second.pid) + "\n"), std::string::npos)
        << "the second launch wrote a start-up line of its own";

    // The tray's quit.
    ASSERT_TRUE(::PostMessageW(tray, WM_COMMAND, MAKEWPARAM(kQuitCommand, 0), 0));
    ASSERT_EQ(::WaitForSingleObject(first.process.get(), 15000), WAIT_OBJECT_0);
    EXPECT_EQ(exit_code(first.process.get()), 0u);
    // Read after the process has ended, so the lines written while quitting are in it.
    const std::string tail = fresh_log();
    EXPECT_NE(tail.find("[INFO][tamberlo_desktop_lib::tray] tray.menu_item_clicked id=quit\n"), std::string::npos);
    EXPECT_NE(tail.find("============== Quit App ==============\n"), std::string::npos);

    // Standard output carried the same lines.
    out.reset();
    const std::string printed = read_all(out_path);
    EXPECT_NE(printed.find(started_line), std::string::npos) << printed;
    EXPECT_NE(printed.find("============== Quit App =============="), std::string::npos);
}

// Wine's heap checks report to the Unix standard error of the process, which a child inherits from
// us: under scripts/wine-run that is a file, which it names in TAMBERLO_WINE_OUTPUT.
TEST(Desktop, StartsAndQuitsWithoutAHeapWarningOfItsOwn) {
    const ProgramLock lock;
    ASSERT_TRUE(lock.held) << "could not take the program-tests lock: "
                           << base::win::last_error_text();
    ASSERT_TRUE(
        wait_for([] { return !::FindWindowExW(HWND_MESSAGE, nullptr, kInstanceClass, nullptr); },
                 std::chrono::seconds(60)))
        << "another tamberlo-desktop still runs in this Wine prefix after 60 s; this test needs "
           "its own instance";
    const char* output = std::getenv("TAMBERLO_WINE_OUTPUT");
    ASSERT_NE(output, nullptr)
        << "run this program through scripts/wine-run (ctest does): it names Wine's output";
    // Wine maps the Unix root to drive Z:, so /tmp/out becomes Z:/tmp/out.
    const fs::path err = base::widen(std::string("Z:") + output);
    std::error_code error;
    ASSERT_TRUE(fs::is_regular_file(err, error)) << "Wine's output is not a file: " << output;
    // The file already holds output from before the launch; the scan below starts at this offset.
    const auto err_start = fs::file_size(err);

    const fs::path log = log_file();
    const std::size_t log_start = fs::exists(log) ? fs::file_size(log) : 0;
    auto fresh_log = [&] {
        const std::string all = read_all(log);
        return all.size() > log_start ? all.substr(log_start) : std::string();
    };
    // Each line of Wine's debug output starts with the process and thread ids.
    ::SetEnvironmentVariableW(L"WINEDEBUG", L"warn+heap,+pid");
    // WINEDEBUG is set only around this call, so the child inherits it and later processes do not.
    Started program = start(nullptr, nullptr);
    ::SetEnvironmentVariableW(L"WINEDEBUG", nullptr);
    ASSERT_TRUE(program.process);
    const std::string started_line = "启动成功 version=2.5.5 pid=" + std::to_string(program.pid);
    ASSERT_TRUE(wait_for([&] { return fresh_log().find(started_line) != std::string::npos; },
                         std::chrono::seconds(60)))
        << fresh_log();
    HWND tray = ::FindWindowW(kTrayClass, nullptr);
    ASSERT_NE(tray, nullptr);
    ASSERT_TRUE(::PostMessageW(tray, WM_COMMAND, MAKEWPARAM(kQuitCommand, 0), 0));
    ASSERT_EQ(::WaitForSingleObject(program.process.get(), 30000), WAIT_OBJECT_0)
        << "no quit within 30 s";
    EXPECT_EQ(exit_code(program.process.get()), 0u);

    const std::string all = read_all(err);
    char prefix[16];
    // The pid in lower-case hex, padded to four digits: 300 gives "012c:".
    std::snprintf(prefix, sizeof prefix, "%04lx:", static_cast<unsigned long>(program.pid));
    std::size_t own_lines = 0;
    std::string warnings;
    // Goes through the new output line by line. The minimum keeps the start inside the text, and a
    // last line without a line break ends at the text's end, after which at lies beyond it and the
    // loop stops.
    for (std::size_t at = std::min<std::size_t>(err_start, all.size()); at < all.size();) {
        std::size_t end = all.find('\n', at);
        if (end == std::string::npos) end = all.size();
        const std::string_view line(all.data() + at, end - at);
        at = end + 1;
        // Other processes write to the same file; only lines that carry this child's pid count.
        if (!line.starts_with(prefix)) continue;
        ++own_lines;
        for (const char* fault : {"invalid ptr", "invalid block", "double free"})
            if (line.find(fault) != std::string_view::npos) {
                warnings.append(line).append("\n");
                // One match is enough, so a line with several of the phrases is listed once.
                break;
            }
    }
    std::printf("%zu lines of Wine's output from the program\n", own_lines);
    EXPECT_EQ(warnings, "") << "heap warnings of tamberlo-desktop (pid " << program.pid << ")";
}

}  // namespace
