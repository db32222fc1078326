// The overlay tools together under Wine: for every ordered pair (A, B), A opens, B opens and
// closes, and A still answers as it does alone (Escape closes the lenses and the zoom, the
// pointer moves the spotlight's hole and the magnifier's lens, the webview tools stay shown),
// then A closes. What one tool does to the process's input must not leave another deaf.

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "base/log.h"
#include "desktop/command/ports.h"
#include "desktop/window/canvas/canvas.h"
#include "desktop/window/canvas/canvas_win.h"
#include "desktop/window/countdown/countdown.h"
#include "desktop/window/cursor/cursor.h"
#include "desktop/window/magnifier/magnifier.h"
#include "desktop/window/magnifier/magnifier_win.h"
#include "desktop/window/quick_draw/quick_draw.h"
#include "desktop/window/screenzoom/screenzoom.h"
#include "desktop/window/screenzoom/screenzoom_mag.h"
#include "desktop/window/screenzoom/screenzoom_win.h"
#include "desktop/window/spotlight/spotlight.h"
#include "desktop/window/spotlight/spotlight_tools.h"
#include "desktop/window/spotlight/spotlight_win.h"
#include "desktop/window/whiteboard/whiteboard.h"
#include "desktop/window/whiteboard/whiteboard_side.h"
#include "shell/app.h"
#include "shell/platform.h"
#include "shell/store.h"
#include "shell/webview/win/native_window.h"
#include "shell/webview/win/quiet_view.h"
#include "shell/webview/window.h"

namespace tamberlo_desktop_lib {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The realtime zoom is not used: a stand-in keeps the system library out.
struct NoMagnification final : window::screenzoom::Magnification {
    bool initialize() override { return false; }
    bool uninitialize() override { return true; }
    bool set_fullscreen_transform(float, int, int) override { return false; }
};

void tap_escape() {
    INPUT key[2]{};
    key[0].type = key[1].type = INPUT_KEYBOARD;
    key[0].ki.wVk = key[1].ki.wVk = VK_ESCAPE;
    key[1].ki.dwFlags = KEYEVENTF_KEYUP;
    ::SendInput(2, key, sizeof(INPUT));
}

// A relative move: the raw mouse hears it (a SetCursorPos would not be raw input).
void move_pointer(int dx) {
    INPUT move{};
    move.type = INPUT_MOUSE;
    move.mi.dx = dx;
    move.mi.dwFlags = MOUSEEVENTF_MOVE;
    ::SendInput(1, &move, sizeof move);
}

struct Program {
    base::log::Capture log;
    fs::path dir = fs::temp_directory_path() / "tools_together_win_test";
    std::shared_ptr<shell::StoreCollection> stores;
    shell::App app{{"Tamberlo鼠标助手", "2.5.5", "com.dervaniapp.desktop"},
                   {},
                   shell::make_windows_main_loop()};
    window::spotlight::State* spotlight = nullptr;
    window::magnifier::State* magnifier = nullptr;
    window::screenzoom::State* zoom = nullptr;

    Program() {
        fs::remove_all(dir);
        fs::create_directories(dir);
        std::ofstream(dir / window::screenzoom::kStoreFile) << R"({"scale":2,"smooth":true})";
        stores = std::make_shared<shell::StoreCollection>(dir);
        (*stores->open("config.json"))
            ->set(
                "magnifier",
                R"({"size":150.0,"scale":2.0,"showMouseSkin":true,"wheelShortcuts":true,"shape":"circle"})");
        command::ports(app).set(stores);
        app.manage<window::cursor::CursorState>(std::make_shared<window::cursor::ActionQueue>(),
                                                false);
        window::spotlight::register_state(app, nullptr);
        spotlight = &app.state<window::spotlight::State>();
        spotlight->size.set(200);
        spotlight->opacity.set(50);
        window::magnifier::set_stores(stores);
        magnifier = &app.manage<window::magnifier::State>();
        window::screenzoom::WinEnvParts parts;
        parts.stores = stores;
        parts.magnification = std::make_shared<NoMagnification>();
        zoom =
            &window::screenzoom::register_state(app, window::screenzoom::windows_env(app, parts));
        shell::webview::install_host(
            app, std::make_shared<shell::webview::win::NativeHost>(
                     [](const shell::webview::WindowOptions&) {
                         return std::make_unique<shell::webview::win::QuietView>();
                     }));
        window::canvas::set_canvas_native(app, window::canvas::make_win_canvas_native());
        window::whiteboard::register_aspect_state(app);
        window::whiteboard::set_guard_installer(app, [](shell::App& a, std::uintptr_t hwnd) {
            window::whiteboard::install_aspect_guard(hwnd, a);
        });
        ::SetCursorPos(700, 400);
    }
    ~Program() {
        if (::testing::Test::HasFailure())
            for (const auto& line : log.lines())
                std::printf("log: %s %s\n", line.target.c_str(), line.message.c_str());
        window::magnifier::set_stores(nullptr);
    }

    // Pumps the main thread (the loop's posted work and timers are messages) until the condition
    // holds. The bound only keeps a deaf tool from hanging the run: under Wine an opening takes
    // seconds, so it is generous.
    bool until(const std::function<bool()>& done) {
        const auto end = Clock::now() + std::chrono::seconds(60);
        while (!done()) {
            if (Clock::now() >= end) return false;
            shell::webview::win::pump_messages();
            ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
        }
        return true;
    }

    HWND spotlight_window() {
        std::lock_guard lock(spotlight->window_mutex);
        return spotlight->window ? reinterpret_cast<HWND>(*spotlight->window) : nullptr;
    }
    HWND magnifier_window() {
        std::lock_guard lock(magnifier->window_mutex);
        if (!magnifier->window || *magnifier->window == window::magnifier::kOpening) return nullptr;
        return reinterpret_cast<HWND>(*magnifier->window);
    }
    HWND zoom_window() {
        std::lock_guard lock(zoom->preview_window_mutex);
        return zoom->preview_window ? reinterpret_cast<HWND>(*zoom->preview_window) : nullptr;
    }
    HWND webview(const char* label) {
        auto w = shell::webview::find_window(app, label);
        return w ? dynamic_cast<shell::webview::win::NativeWindow&>(*w).hwnd() : nullptr;
    }
    bool shown(HWND h) { return h && ::IsWindow(h) && ::IsWindowVisible(h); }
};

// One tool: how it opens and closes, whether it is open, and what it answers alone. `answer`
// returns what went wrong ("" when nothing); it may close the tool (Escape does).
struct Tool {
    const char* name;
    std::function<void(Program&)> open;
    std::function<bool(Program&)> is_open;
    std::function<void(Program&)> close;
    std::function<bool(Program&)> is_gone;
    std::function<std::string(Program&)> answer;
};

// Escape, tapped once, closes the tool's window whichever window has the keyboard.
std::string escape_closes(Program& p, const std::function<bool()>& gone) {
    tap_escape();
    return p.until(gone) ? "" : "Escape did not close it";
}

// A move of the pointer draws a new frame: the tool rests with its timer stopped, so only the
// input it hears wakes it.
std::string pointer_draws(Program& p, const std::atomic<std::uint64_t>& frames) {
    const std::uint64_t before = frames.load();
    move_pointer(40);
    const bool drawn = p.until([&] { return frames.load() > before; });
    move_pointer(-40);
    return drawn ? "" : "a pointer move drew no frame";
}

std::vector<Tool> tools() {
    using namespace window;
    const auto webview_tool = [](const char* name, const char* label,
                                 std::function<void(Program&)> open,
                                 std::function<void(Program&)> close) {
        return Tool{name,
                    open,
                    [label](Program& p) { return p.shown(p.webview(label)); },
                    close,
                    [label](Program& p) { return !p.shown(p.webview(label)); },
                    [label](Program& p) {
                        return p.shown(p.webview(label)) ? std::string()
                                                         : std::string("no longer shown");
                    }};
    };
    return {
        {"spotlight", [](Program& p) { spotlight::open_spotlight(p.app); },
         [](Program& p) { return p.spotlight_window() && p.spotlight->frames_drawn.load() > 0; },
         [](Program& p) { (void)spotlight::close_spotlight_if_open(*p.spotlight); },
         [](Program& p) { return !p.spotlight_window(); },
         [](Program& p) {
             if (auto why = pointer_draws(p, p.spotlight->frames_drawn); !why.empty()) return why;
             return escape_closes(p, [&p] { return !p.spotlight_window(); });
         }},
        {"magnifier", [](Program& p) { magnifier::open_magnifier(p.app); },
         [](Program& p) { return p.magnifier_window() && p.magnifier->frames_drawn.load() > 0; },
         [](Program& p) { (void)magnifier::close_magnifier_if_open(p.app); },
         [](Program& p) { return !p.magnifier->window.has_value(); },
         [](Program& p) {
             if (auto why = pointer_draws(p, p.magnifier->frames_drawn); !why.empty()) return why;
             return escape_closes(p, [&p] { return !p.magnifier->window.has_value(); });
         }},
        {"screen zoom", [](Program& p) { screenzoom::start_from_tutorial(*p.zoom); },
         [](Program& p) { return p.shown(p.zoom_window()) && screenzoom::frames_drawn() > 0; },
         [](Program& p) { screenzoom::close_screen_zoom(*p.zoom, false); },
         [](Program& p) { return !p.zoom->session && !p.app.window(screenzoom::kLabel); },
         [](Program& p) {
             return escape_closes(
                 p, [&p] { return !p.zoom->session && !p.app.window(screenzoom::kLabel); });
         }},
        webview_tool(
            "pen canvas", canvas::kLabel,
            [](Program& p) {
                if (!p.webview(canvas::kLabel)) (void)canvas::create_canvas_window(p.app);
                canvas::set_canvas_visibility(p.app, true, std::nullopt, false);
            },
            [](Program& p) {
                if (auto w = p.app.window(canvas::kLabel)) (void)w->close();
            }),
        webview_tool(
            "whiteboard", whiteboard::kLabel,
            [](Program& p) { whiteboard::open_whiteboard(p.app); },
            [](Program& p) { whiteboard::close_whiteboard(p.app); }),
        webview_tool(
            "countdown", countdown::kLabel, [](Program& p) { countdown::open_countdown(p.app); },
            [](Program& p) {
                if (auto w = p.app.window(countdown::kLabel)) (void)w->close();
            }),
        webview_tool(
            "quick draw", kQuickDrawLabel, [](Program& p) { (void)open_quick_draw(p.app); },
            [](Program& p) {
                if (auto w = p.app.window(kQuickDrawLabel)) (void)w->close();
            }),
    };
}

TEST(ToolsTogether, EachToolStillAnswersAfterAnotherCameAndWent) {
    Program p;
    const auto all = tools();
    std::vector<std::string> failed;
    // ctest runs the pairs as shards side by side, each in a Wine session of its own:
    // TOOLS_TOGETHER_SHARD=I/N takes every Nth pair from the Ith.
    int shard = 0, shards = 1;
    if (const char* text = std::getenv("TOOLS_TOGETHER_SHARD"))
        if (std::sscanf(text, "%d/%d", &shard, &shards) != 2 || shards < 1 || shard < 0 || shard >= shards)
            FAIL() << "TOOLS_TOGETHER_SHARD must be I/N with 0 <= I < N, not " << text;
    int index = -1;
    for (const auto& a : all) {
        for (const auto& b : all) {
            if (&a == &b) continue;
            if (++index % shards != shard) continue;
            const std::string pair = std::string(a.name) + " then " + b.name;
            // Some pairs alone, to look at them: those whose name holds TOOLS_TOGETHER_PAIR
            // ("spotlight then magnifier", "screen zoom").
            if (const char* only = std::getenv("TOOLS_TOGETHER_PAIR");
                only && pair.find(only) == std::string::npos)
                continue;
            // With a canvas window the zoom's opening waits for the canvas page's answers, which
            // no page gives here: the zoom with the pen canvas is the real program's end-to-end
            // case. The canvas goes again once its turn is over, so no other pair meets it.
            if (std::string_view(a.name) == "pen canvas" &&
                std::string_view(b.name) == "screen zoom")
                continue;
            if (std::string_view(a.name) == "screen zoom" &&
                std::string_view(b.name) == "pen canvas")
                continue;
            SCOPED_TRACE(pair);
            std::fprintf(stderr, "pair: %s\n", pair.c_str());
            const auto step = [&](const char* what, bool ok) {
                EXPECT_TRUE(ok) << pair << ": " << what;
                if (!ok) std::fprintf(stderr, "failed: %s: %s\n", pair.c_str(), what);
                if (!ok) failed.push_back(pair + ": " + what);
                return ok;
            };
            a.open(p);
            if (step("A did not open", p.until([&] { return a.is_open(p); }))) {
                b.open(p);
                if (step("B did not open", p.until([&] { return b.is_open(p); }))) {
                    b.close(p);
                    step("B did not close", p.until([&] { return b.is_gone(p); }));
                }
                const std::string why = a.answer(p);
                step(why.c_str(), why.empty());
            }
            // A closes, whatever happened, so the next pair starts from nothing.
            if (!a.is_gone(p)) a.close(p);
            step("A did not close", p.until([&] { return a.is_gone(p) && b.is_gone(p); }));
        }
    }
    for (const auto& f : failed) std::fprintf(stderr, "failed: %s\n", f.c_str());
}

}  // namespace
}  // namespace tamberlo_desktop_lib
