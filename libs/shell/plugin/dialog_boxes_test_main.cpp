// The system's dialogs, driven through the page route as a page would call them.
//
// A box comes to the foreground and talks to every top-level window on the desktop; a window that
// another test leaves behind, on a thread that no longer serves it, makes it wait for good. So the
// boxes have a test program of their own, which ctest runs alone.

#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <future>

#include "base/utf.h"
#include "base/win/message_pump.h"
#include "shell/app.h"
#include "shell/main_loop.h"
#include "shell/plugin/plugin.h"
#include "shell/plugin/plugins.h"

namespace shell::plugin {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

struct Rig {
    Rig() : app({"Tamberlo", "1.0.0", "com.example.win"}, {}, std::make_unique<QueueLoop>()) { install_dialog(app); }
    std::future<base::Result<json>> start(const std::string& name, json args) {
        auto answer = std::make_shared<std::promise<base::Result<json>>>();
        auto future = answer->get_future();
        route(app, InvokeRequest{"settings", name, std::move(args), std::nullopt},
              [answer](base::Result<json> r) { answer->set_value(std::move(r)); });
        return future;
    }
    base::Result<json> call(const std::string& name, json args) {
        auto future = start(name, std::move(args));
        if (future.wait_for(10s) != std::future_status::ready) return base::fail("no answer");
        return future.get();
    }
    App app;
};

// Waits while serving this thread's windows, which a box that comes to the foreground talks to.
void pump_for(std::chrono::milliseconds time) { base::win::pump_messages_for(time); }

// The top-level dialog window with this title, once it is up.
HWND wait_for_dialog(const std::wstring& title) {
    for (int i = 0; i < 200; ++i) {
        if (HWND box = ::FindWindowW(L"#32770", title.c_str())) return box;
        pump_for(50ms);
    }
    return nullptr;
}

// Clicks the button until the call answers: a click that reaches the box while it is still being
// built can be lost, and one posted to a box that has closed goes nowhere.
bool click_until_answered(HWND box, int id, std::future<base::Result<json>>& answer) {
    for (int i = 0; i < 40; ++i) {
        ::PostMessageW(box, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
        pump_for(250ms);
        if (answer.wait_for(0ms) == std::future_status::ready) return true;
    }
    return false;
}

std::wstring button_text(HWND box, int id) {
    wchar_t text[64] = {};
    ::GetDlgItemTextW(box, id, text, 64);
    return text;
}

// The button's text once it is what we expect (it is renamed as the box activates), else its last text.
std::wstring wait_for_text(HWND box, int id, const std::wstring& expected) {
    std::wstring text;
    for (int i = 0; i < 40; ++i) {
        text = button_text(box, id);
        if (text == expected) break;
        pump_for(50ms);
    }
    return text;
}

TEST(SystemMessageBox, ShowsTheLabelsAndAnswersWithTheButtonPressed) {
    struct Case {
        std::string command;
        json args;
        int press;
        json expected;
        int labelled;  // the button whose text is checked, 0 for none
        std::wstring label;
    };
    const std::vector<Case> cases = {
        {"message", {{"message", "Saved"}, {"kind", "warning"}}, IDOK, json(nullptr), 0, L""},
        {"ask", {{"message", "Keep?"}, {"okLabel", "保留"}, {"cancelLabel", "Drop"}}, IDNO, json(false), IDNO, L"Drop"},
        {"ask", {{"message", "Keep?"}, {"okLabel", "保留"}}, IDYES, json(true), IDYES, L"保留"},
        {"confirm", {{"message", "Sure?"}, {"kind", "error"}}, IDCANCEL, json(false), 0, L""},
        {"confirm", {{"message", "Sure?"}, {"okLabel", "Do it"}}, IDOK, json(true), IDOK, L"Do it"},
    };
    int n = 0;
    for (const auto& c : cases) {
        Rig rig;
        const std::string title = "Tamberlo test box " + std::to_string(++n);
        json args = c.args;
        args["title"] = title;
        auto answer = rig.start("plugin:dialog|" + c.command, args);
        HWND box = wait_for_dialog(base::widen(title));
        ASSERT_NE(box, nullptr) << "no box titled " << title;
        if (c.labelled) {
            EXPECT_EQ(wait_for_text(box, c.labelled, c.label), c.label) << title;
        }
        ASSERT_TRUE(click_until_answered(box, c.press, answer)) << title;
        auto got = answer.get();
        ASSERT_TRUE(got) << got.error();
        EXPECT_EQ(*got, c.expected) << title;
    }
}

TEST(SystemFileDialog, CancellingAnswersNull) {
    Rig rig;
    auto answer = rig.start("plugin:dialog|open", {{"title", "Tamberlo test pick"}, {"multiple", true}});
    HWND dialog = wait_for_dialog(L"Tamberlo test pick");
    ASSERT_NE(dialog, nullptr) << "the file dialog did not open";
    ASSERT_TRUE(click_until_answered(dialog, IDCANCEL, answer));
    auto got = answer.get();
    ASSERT_TRUE(got) << got.error();
    EXPECT_EQ(*got, json(nullptr));
}

}  // namespace
}  // namespace shell::plugin
