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
#include "shell/native_window.h"
#include "shell/platform.h"
#include "shell/plugin/plugin.h"
#include "shell/plugin/plugins.h"
#include "shell/webview/win/native_window.h"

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

// ---- a dialog among the program's windows

// A page view that draws nothing: the window itself is what these tests look at.
struct BlankView final : webview::win::PageView {
    void attach(webview::win::NativeWindow& window, HWND) override { window.webview_ready(); }
    void resize(const RECT&) override {}
    base::Status eval(const std::string&) override { return {}; }
    base::Status navigate(const std::string&) override { return {}; }
    base::Status post_message(const std::string&) override { return {}; }
    base::Status call_devtools(const std::string&, const std::string&,
                               std::function<void(base::Result<std::string>)>) override {
        return {};
    }
    base::Status set_zoom(double) override { return {}; }
    base::Status with_native_controller(std::function<void(webview::NativeController&)>) override {
        return base::fail("no controller");
    }
    void detach() override {}
};

// The program's way of running: this thread is the main thread, with real windows on it.
struct WindowsRig {
    WindowsRig() : app({"Tamberlo", "1.0.0", "com.example.win"}, {}, make_windows_main_loop()) {
        webview::install_host(
            app, std::make_shared<webview::win::NativeHost>(
                     [](const webview::WindowOptions&) { return std::make_unique<BlankView>(); }));
        install_dialog(app);
    }
    HWND page_window(const std::string& label, bool top_most) {
        webview::WindowOptions o;
        o.label = label;
        o.title = label;
        o.inner_size = webview::LogicalSize{640, 420};
        o.decorations = false;
        o.always_on_top = top_most;
        auto created = webview::create_window(app, o);
        if (!created) return nullptr;
        windows.push_back(*created);
        return dynamic_cast<webview::win::NativeWindow&>(**created).hwnd();
    }
    // A tool as the overlay tools open: a top-most layered window over the screen, created with the
    // focus, then hidden and shown again without activation.
    HWND tool_window(const std::string& label) {
        auto created = create_native_window(app, [&] {
            NativeWindowAttributes a;
            a.label = label;
            a.title = label;
            a.width = 1200;
            a.height = 800;
            a.transparent = true;
            a.decorations = false;
            a.always_on_top = true;
            a.skip_taskbar = true;
            a.resizable = false;
            return a;
        });
        if (!created) return nullptr;
        tools.push_back(*created);
        const HWND hwnd = reinterpret_cast<HWND>((*created)->handle());
        constexpr UINT kKeep = SWP_NOACTIVATE | SWP_NOZORDER | SWP_NOMOVE | SWP_NOSIZE;
        ::SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, kKeep | SWP_HIDEWINDOW);
        ::SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, kKeep | SWP_SHOWWINDOW);
        return hwnd;
    }
    std::future<base::Result<json>> start(const std::string& label, const std::string& name,
                                          json args) {
        auto answer = std::make_shared<std::promise<base::Result<json>>>();
        auto future = answer->get_future();
        route(app, InvokeRequest{label, name, std::move(args), std::nullopt},
              [answer](base::Result<json> r) { answer->set_value(std::move(r)); });
        return future;
    }
    ~WindowsRig() {
        for (auto& t : tools) (void)t->close();
        for (auto& w : windows) (void)w->close();
        pump_for(100ms);
    }
    App app;
    std::vector<std::shared_ptr<webview::WebviewWindow>> windows;
    std::vector<std::shared_ptr<NativeWindow>> tools;
};

// Whether the top-level window `upper` lies above `lower` in the z-order.
bool above(HWND upper, HWND lower) {
    for (HWND w = ::GetWindow(upper, GW_HWNDNEXT); w; w = ::GetWindow(w, GW_HWNDNEXT))
        if (w == lower) return true;
    return false;
}

// Serves this thread's windows until the condition holds, or gives up after a while.
template <class F>
bool pump_until(F&& holds) {
    for (int i = 0; i < 200; ++i) {
        if (holds()) return true;
        pump_for(50ms);
    }
    return holds();
}

TEST(SystemDialogPlace, OwnedByTheCallerAndKeptAboveTopMostWindowsOpenedAfterIt) {
    struct Case {
        std::string what;
        std::string owner_label;
        bool owner_top_most;
        std::string command;
        json args;
        int cancel;
    };
    const std::vector<Case> cases = {
        // The board's Save: a folder picker from a pinned (top-most) window.
        {"folder picker", "whiteboard", true, "open", {{"directory", true}}, IDCANCEL},
        {"file picker", "settings", false, "save", json::object(), IDCANCEL},
        {"message box", "settings", false, "confirm", {{"message", "Replace it?"}}, IDCANCEL},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WindowsRig rig;
        const HWND owner = rig.page_window(c.owner_label, c.owner_top_most);
        ASSERT_NE(owner, nullptr);
        const std::wstring title = L"Tamberlo placed dialog " + std::to_wstring(++n);
        json args = c.args;
        args["title"] = base::narrow(title);
        auto answer = rig.start(c.owner_label, "plugin:dialog|" + c.command, args);
        const HWND dialog = wait_for_dialog(title);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(::GetWindow(dialog, GW_OWNER), owner);

        // A countdown, then a tool, both top-most, open while the dialog is up.
        const HWND countdown = rig.page_window("countdown", true);
        ASSERT_NE(countdown, nullptr);
        const HWND tool = rig.tool_window("spotlight");
        ASSERT_NE(tool, nullptr);
        // The main thread did not wait for the dialog: the tool is up and the dialog still open.
        EXPECT_TRUE(::IsWindowVisible(tool));
        EXPECT_NE(answer.wait_for(0ms), std::future_status::ready);

        const auto dialog_on_top = [&] { return above(dialog, tool) && above(dialog, countdown); };
        EXPECT_TRUE(pump_until(dialog_on_top)) << "the dialog is under a window opened after it";
        // Brought forward again, as a tool does when it shows once more: the dialog follows.
        for (HWND w : {countdown, tool})
            ::SetWindowPos(w, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        EXPECT_TRUE(pump_until(dialog_on_top))
            << "the dialog stayed under a window raised after it";
        EXPECT_TRUE(above(dialog, owner));
        EXPECT_TRUE(::IsWindowVisible(dialog));

        ASSERT_TRUE(click_until_answered(dialog, c.cancel, answer));
        auto got = answer.get();
        ASSERT_TRUE(got) << got.error();
    }
}

}  // namespace
}  // namespace shell::plugin
