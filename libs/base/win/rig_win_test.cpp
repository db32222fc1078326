// Proves that Windows code runs for real: two processes talk over a named pipe, and a layered
// top-most window is created, painted and destroyed.

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/utf.h"
#include "base/win/error_text.h"
#include "base/win/unique_handle.h"

using base::win::UniqueFileHandle;
using base::win::UniqueKernelHandle;

namespace {

// Marks the child run: the test starts its own executable again with this flag, and main() then
// takes the client path.
constexpr const char* kClientFlag = "--pipe-echo-client";

// The process id keeps test programs running at the same time on separate pipes. The child has a
// different id, so it receives the name as an argument instead of calling this.
std::wstring pipe_name() {
    return L"\\\\.\\pipe\\tamberlo_rig_" + std::to_wstring(::GetCurrentProcessId());
}

// Child side: reads one message and answers it with "echo:" in front.
int run_echo_client(const std::wstring& name) {
    // Waits up to ten seconds for a free instance, but fails at once if the pipe does not exist,
    // so the server end must be created before the child starts. Each failing step has its own
    // exit code, 10 to 14, which the parent's check displays.
    if (!::WaitNamedPipeW(name.c_str(), 10000)) return 10;
    UniqueFileHandle pipe(::CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                        OPEN_EXISTING, 0, nullptr));
    if (!pipe) return 11;
    // A client end opens in byte-read mode even on a message pipe; this makes one ReadFile return
    // one whole message.
    DWORD mode = PIPE_READMODE_MESSAGE;
    if (!::SetNamedPipeHandleState(pipe.get(), &mode, nullptr, nullptr)) return 12;
    char buffer[4096];
    DWORD read = 0;
    if (!::ReadFile(pipe.get(), buffer, sizeof buffer, &read, nullptr)) return 13;
    std::string reply = "echo:" + std::string(buffer, read);
    DWORD written = 0;
    if (!::WriteFile(pipe.get(), reply.data(), static_cast<DWORD>(reply.size()), &written, nullptr))
        return 14;
    return 0;
}

TEST(Rig, NamedPipeMessageRoundTripBetweenProcesses) {
    const std::wstring name = pipe_name();
    // The child can then find the name as soon as it runs. The pipe allows a single instance.
    UniqueFileHandle server(::CreateNamedPipeW(
        name.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT, 1,
        65536, 65536, 0, nullptr));
    ASSERT_TRUE(server) << base::win::last_error_text();

    wchar_t self[MAX_PATH];
    ASSERT_NE(::GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
    // The quotes keep a path with spaces as one argument. The string is not const because
    // CreateProcessW may write into the command line it is given.
    std::wstring command = L"\"" + std::wstring(self) + L"\" " + base::widen(kClientFlag) + L" " + name;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    ASSERT_TRUE(::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                 nullptr, &startup, &info))
        << base::win::last_error_text();
    // Both returned handles belong to the caller. Owning them here closes them even when a later
    // assertion leaves the test.
    UniqueKernelHandle process(info.hProcess);
    UniqueKernelHandle thread(info.hThread);

    BOOL connected = ::ConnectNamedPipe(server.get(), nullptr);
    // The child may connect between the pipe's creation and ConnectNamedPipe. The call then
    // returns FALSE with ERROR_PIPE_CONNECTED, which still means a working connection.
    ASSERT_TRUE(connected || ::GetLastError() == ERROR_PIPE_CONNECTED) << base::win::last_error_text();

    // One message, with bytes that a text-mode pipe would mangle.
    const std::string message("hello\0\r\n\xFF", 9);
    DWORD written = 0;
    ASSERT_TRUE(::WriteFile(server.get(), message.data(), static_cast<DWORD>(message.size()), &written,
                            nullptr));
    char buffer[4096];
    DWORD read = 0;
    ASSERT_TRUE(::ReadFile(server.get(), buffer, sizeof buffer, &read, nullptr))
        << base::win::last_error_text();
    EXPECT_EQ(std::string(buffer, read), "echo:" + message);

    ASSERT_EQ(::WaitForSingleObject(process.get(), 20000), WAIT_OBJECT_0);
    // Not one of the client's codes, so a value that was never filled in cannot pass for a result.
    DWORD exit_code = 99;
    ASSERT_TRUE(::GetExitCodeProcess(process.get(), &exit_code));
    EXPECT_EQ(exit_code, 0u);

    // The client is gone: the next read reports the broken pipe instead of blocking.
    EXPECT_FALSE(::ReadFile(server.get(), buffer, sizeof buffer, &read, nullptr));
    EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_BROKEN_PIPE));
}

LRESULT CALLBACK plain_window_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    return ::DefWindowProcW(hwnd, msg, wparam, lparam);
}

TEST(Rig, LayeredTopmostWindowIsCreatedPaintedAndDestroyed) {
    HINSTANCE instance = ::GetModuleHandleW(nullptr);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = plain_window_proc;
    wc.hInstance = instance;
    wc.lpszClassName = L"TamberloRigLayered";
    ASSERT_NE(::RegisterClassExW(&wc), 0) << base::win::last_error_text();

    constexpr int kSize = 64;
    HWND hwnd = ::CreateWindowExW(WS_EX_LAYERED | WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_TRANSPARENT,
                                  wc.lpszClassName, L"rig", WS_POPUP, 100, 100, kSize, kSize, nullptr,
                                  nullptr, instance, nullptr);
    ASSERT_NE(hwnd, nullptr) << base::win::last_error_text();
    // Takes ownership straight away, so a failed assertion below still destroys the window.
    base::win::UniqueWindow window(hwnd);
    EXPECT_TRUE(::GetWindowLongPtrW(hwnd, GWL_EXSTYLE) & WS_EX_TOPMOST);
    EXPECT_TRUE(::GetWindowLongPtrW(hwnd, GWL_EXSTYLE) & WS_EX_LAYERED);

    // A premultiplied 32-bit top-down bitmap, half-transparent red.
    BITMAPINFO bmi{};
    bmi.bmiHeader.biSize = sizeof bmi.bmiHeader;
    bmi.bmiHeader.biWidth = kSize;
    // A negative height puts the first row at the top; a positive one would store the rows
    // bottom-up.
    bmi.bmiHeader.biHeight = -kSize;
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 32;
    bmi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HDC screen = ::GetDC(nullptr);
    base::win::UniqueMemoryDc memory(::CreateCompatibleDC(screen));
    base::win::UniqueGdiObject bitmap(::CreateDIBSection(screen, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0));
    ::ReleaseDC(nullptr, screen);
    ASSERT_TRUE(memory);
    ASSERT_TRUE(bitmap);
    auto* pixels = static_cast<uint32_t*>(bits);
    // Premultiplied means that each colour is already scaled by alpha: full red 0xFF at alpha 0x80
    // is stored as 0x80.
    for (int i = 0; i < kSize * kSize; ++i) pixels[i] = 0x80800000;  // A=0x80, R=0x80 premultiplied
    HGDIOBJ old = ::SelectObject(memory.get(), bitmap.get());

    POINT position{100, 100};
    SIZE size{kSize, kSize};
    POINT source{0, 0};
    // The constant alpha of 255 changes nothing, so the transparency comes from the pixels' own
    // alpha.
    BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    EXPECT_TRUE(::UpdateLayeredWindow(hwnd, nullptr, &position, &size, memory.get(), &source, 0, &blend,
                                      ULW_ALPHA))
        << base::win::last_error_text();
    ::ShowWindow(hwnd, SW_SHOWNOACTIVATE);
    EXPECT_TRUE(::IsWindowVisible(hwnd));
    RECT rect{};
    ASSERT_TRUE(::GetWindowRect(hwnd, &rect));
    EXPECT_EQ(rect.right - rect.left, kSize);
    ::SelectObject(memory.get(), old);

    // The window has to go first: UnregisterClassW fails while a window of the class still exists.
    window.reset();
    EXPECT_FALSE(::IsWindow(hwnd));
    EXPECT_TRUE(::UnregisterClassW(wc.lpszClassName, instance));
}

TEST(Rig, ErrorTextNamesTheSystemMessage) {
    const std::string text = base::win::error_text(ERROR_FILE_NOT_FOUND);
    ASSERT_FALSE(text.empty());
    EXPECT_NE(text.back(), '\n');
    // Different codes must give different text, which a single fixed message would not.
    EXPECT_NE(text, base::win::error_text(ERROR_ACCESS_DENIED));
}

}  // namespace

int main(int argc, char** argv) {
    // Checked before GoogleTest sees the arguments, so the child answers the pipe and exits
    // without running any tests.
    if (argc == 3 && std::string(argv[1]) == kClientFlag) return run_echo_client(base::widen(argv[2]));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
