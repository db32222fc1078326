// A tool window's own procedure under Wine: it sees the window's messages with its data, what it
// passes on reaches the window's procedure, what it ends does not, and the window's destruction
// takes it out, so that the next window starts clean.

#include "desktop/window/common/tool_window_win.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tamberlo_desktop_lib::window::tool_window {
namespace {

constexpr UINT kPassed = WM_APP + 1;  // the tool looks and passes on
constexpr UINT kEnded = WM_APP + 2;   // the tool answers itself
constexpr LRESULT kEndedAnswer = 42;

// What the window's own procedure received, of the messages above and its destruction.
std::vector<std::string> g_window_saw;

LRESULT CALLBACK window_procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == kPassed) g_window_saw.push_back("passed " + std::to_string(wparam));
    if (message == kEnded) g_window_saw.push_back("ended");
    if (message == WM_NCDESTROY) g_window_saw.push_back("nc destroy");
    return ::DefWindowProcW(hwnd, message, wparam, lparam);
}

struct ToolData {
    std::vector<std::string> saw;
};

LRESULT tool_procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, void* data) {
    auto& tool = *static_cast<ToolData*>(data);
    if (message == kPassed) tool.saw.push_back("passed " + std::to_string(wparam));
    if (message == kEnded) {
        tool.saw.push_back("ended");
        return kEndedAnswer;
    }
    if (message == WM_NCDESTROY) tool.saw.push_back("nc destroy");
    return call_next(hwnd, message, wparam, lparam);
}

HWND make_window() {
    static const ATOM atom = [] {
        WNDCLASSW wc{};
        wc.lpfnWndProc = &window_procedure;
        wc.hInstance = ::GetModuleHandleW(nullptr);
        wc.lpszClassName = L"TamberloToolWindowProcedureTest";
        return ::RegisterClassW(&wc);
    }();
    if (!atom) return nullptr;
    return ::CreateWindowExW(WS_EX_TOOLWINDOW, L"TamberloToolWindowProcedureTest", L"tool",
                             WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, ::GetModuleHandleW(nullptr),
                             nullptr);
}

TEST(ToolWindowProcedureWine,
     SeesTheMessagesWithItsDataPassesOnWhatItDoesNotEndAndGoesWithTheWindow) {
    g_window_saw.clear();
    ToolData first;
    HWND hwnd = make_window();
    ASSERT_NE(hwnd, nullptr);
    ASSERT_TRUE(install_procedure(hwnd, &tool_procedure, &first));
    // One procedure per window: a second would find the first one's data.
    ToolData other;
    EXPECT_FALSE(install_procedure(hwnd, &tool_procedure, &other));

    EXPECT_EQ(::SendMessageW(hwnd, kPassed, 7, 0), 0);
    EXPECT_EQ(::SendMessageW(hwnd, kEnded, 0, 0), kEndedAnswer);
    ASSERT_TRUE(::DestroyWindow(hwnd));
    EXPECT_EQ(first.saw, (std::vector<std::string>{"passed 7", "ended", "nc destroy"}));
    EXPECT_TRUE(other.saw.empty());
    EXPECT_EQ(g_window_saw, (std::vector<std::string>{"passed 7", "nc destroy"}));

    // The destroyed window left nothing behind: a new one takes a procedure of its own, and its
    // messages reach only its own data.
    g_window_saw.clear();
    ToolData second;
    HWND next = make_window();
    ASSERT_NE(next, nullptr);
    ASSERT_TRUE(install_procedure(next, &tool_procedure, &second));
    EXPECT_EQ(::SendMessageW(next, kPassed, 9, 0), 0);
    ASSERT_TRUE(::DestroyWindow(next));
    EXPECT_EQ(second.saw, (std::vector<std::string>{"passed 9", "nc destroy"}));
    EXPECT_EQ(first.saw.size(), 3u);
    EXPECT_EQ(g_window_saw, (std::vector<std::string>{"passed 9", "nc destroy"}));
}

}  // namespace
}  // namespace tamberlo_desktop_lib::window::tool_window
