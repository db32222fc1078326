// The controls windows on real native windows under Wine: built hidden, frameless, top-most and
// non-activating, kept so by the frame guard, released when idle, placed at their anchors and
// clipped to their visible boxes.

#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "base/log.h"
#include "desktop/powerpoint/controls.h"
#include "desktop/powerpoint/controls_win.h"
#include "desktop/powerpoint/test_support.h"
#include "desktop/window/toolbar/toolbar_capture.h"
#include "shell/app.h"
#include "shell/platform.h"
#include "shell/webview/win/native_window.h"
#include "shell/webview/win/quiet_view.h"

namespace tamberlo_desktop_lib::powerpoint {
namespace {

using namespace std::chrono_literals;
using namespace shell::webview;

// Runs the messages waiting for this thread, so that work queued by the step before is done when a
// test reads window state.
void pump() { shell::webview::win::pump_messages(); }

// Runs an X11 tool of the machine (Wine starts Unix programs) and returns what it printed. Wine
// does not wait for a Unix child, so the output is written aside and renamed when complete.
std::string run_x(const std::string& command) {
    // The process id keeps two test programs apart and the counter keeps two calls of one program
    // apart, so no call can read the output of another.
    static int calls = 0;
    const std::string out = "/tmp/tamberlo-controls-x-" + std::to_string(::GetCurrentProcessId()) + "-" +
                            std::to_string(++calls) + ".txt";
    // The ";" before mv lets the file appear even when the command fails, so the wait below ends
    // early, and 2>&1 puts the tool's own error text into the result.
    const std::string sh = command + " > " + out + ".part 2>&1; mv " + out + ".part " + out;
    // Each char is widened on its own, so the command must be plain ASCII, and a double quote
    // inside it would end the sh argument early. CreateProcessW may write into its command line,
    // which is why the string is a mutable local.
    std::wstring line = L"/bin/sh -c \"" + std::wstring(sh.begin(), sh.end()) + L"\"";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    // The failure comes back as ordinary text: field() answers -99999 for it and pixel() hands it
    // on, so it shows up in the failed expectation.
    if (!::CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return "CreateProcessW failed";
    ::CloseHandle(pi.hThread);
    ::CloseHandle(pi.hProcess);
    // Wine maps drive Z: to the Unix root by default, so this is the same file that sh writes.
    const std::string path = "Z:" + out;
    // Waits at most 400 × 25 ms, about 10 seconds. If the file never comes, the stream below does
    // not open and the result is an empty string.
    for (int i = 0; i < 400 && ::GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES; ++i) ::Sleep(25);
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    // Closed before the deletion, because Windows refuses to delete a file that is still open
    // without delete sharing.
    in.close();
    ::DeleteFileA(path.c_str());
    return text.str();
}

// The X window Wine shows for a top-level window.
unsigned long x_window(HWND h) {
    // The property is missing when Wine has made no X window for h, and the result is then 0.
    return static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(::GetPropW(h, L"__wine_x11_whole_window")));
}

// Reads the number after "name:" in xwininfo output: "Width: 72" gives 72 for "Width". The name
// goes into the pattern as it is, so it must hold no regex characters. Without a match the answer
// is -99999, which no expected position or size here equals.
int field(const std::string& text, const char* name) {
    std::smatch m;
    if (!std::regex_search(text, m, std::regex(std::string(name) + ":\\s+(-?[0-9]+)"))) return -99999;
    return std::stoi(m[1]);
}

// "r,g,b" of one screen pixel, from a screenshot of the X root window.
std::string pixel(int x, int y) {
    // The crop keeps a single pixel and the depth of 8 gives channels from 0 to 255, so a red
    // pixel is printed with "(255,0,0" and comes back as "255,0,0".
    auto text = run_x("import -window root -crop 1x1+" + std::to_string(x) + "+" + std::to_string(y) +
                      " -depth 8 txt:-");
    std::smatch m;
    // Without a match the tool's whole output is returned in place of a colour, so that a failed
    // comparison prints it.
    if (!std::regex_search(text, m, std::regex("\\(([0-9]+),([0-9]+),([0-9]+)"))) return text;
    return std::string(m[1]) + "," + std::string(m[2]) + "," + std::string(m[3]);
}

LONG style(HWND h) { return ::GetWindowLongW(h, GWL_STYLE); }
LONG ex_style(HWND h) { return ::GetWindowLongW(h, GWL_EXSTYLE); }

// WS_CAPTION already contains WS_BORDER and WS_DLGFRAME, so a zero result under this mask also
// rules out a thin border.
constexpr LONG kCaptionBits = WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
constexpr LONG kEdges = WS_EX_DLGMODALFRAME | WS_EX_WINDOWEDGE | WS_EX_CLIENTEDGE | WS_EX_STATICEDGE;

// Gives each test its own app with real native windows but a QuietView in place of a web page. A
// test usually calls open(), set_connected(true) and controls_layout(), then place_all() to do the
// monitor's part by hand, and reads the result from the window itself through hwnd().
class ControlsWin : public ::testing::Test {
protected:
    ControlsWin() : app({"Tamberlo", "1", "id"}, shell::Paths{}, shell::make_windows_main_loop()) {
        install_host(app, std::make_shared<win::NativeHost>(
                              [](const WindowOptions&) { return std::make_unique<win::QuietView>(); }));
        init(app, testing::inert_launcher());
        // The recorder takes the place of the system's display affinity, so a test can ask which
        // value was set for a window even where the system refuses it.
        use_controls_windows(app, make_win32_controls_desk(), affinity);
    }
    ~ControlsWin() override {
        // The windows are closed and the messages this causes are run here, while app still
        // exists; the members are destroyed only after this body.
        for (const auto& w : app.windows()) (void)w->close();
        pump();
    }
    HWND hwnd(std::string_view label) {
        // Gives null both when no window has the label and when the window has no native handle.
        auto w = find_window(app, std::string(label));
        return w ? reinterpret_cast<HWND>(w->native_handle().value_or(0)) : nullptr;
    }
    void open() {
        // Each opening gets its own ControlsIdle, so two openings share no idle state through it.
        // A failed ASSERT_TRUE leaves only open(), not the test that called it.
        ControlsIdle idle;
        ASSERT_TRUE(open_controls(app, idle));
        pump();
    }
    void set_connected(bool on) {
        auto& bridge = app.state<Bridge>();
        // The state is shared by pointer, also with the Monitor built in one of the tests, so it
        // is changed only under its mutex.
        std::lock_guard lock(bridge.state->mutex);
        bridge.state->value.connected = on;
    }
    // What the monitor does on a turn with the overlay visible: every stored layout applied.
    void place_all(const std::shared_ptr<PlacementSlot> (&slots)[5]) {
        auto& bridge = app.state<Bridge>();
        // The layouts are copied under the lock and applied after it is released, so no window
        // call runs while the mutex is held.
        std::map<std::string, ControlsLayout> layouts;
        {
            std::lock_guard lock(bridge.controls_layouts->mutex);
            layouts = bridge.controls_layouts->value;
        }
        // slots[i] belongs to kControlsWindows[i], so a test must pass the same array again to
        // continue from an earlier placing. Layouts are found by the row's anchor, not by its
        // label, and a window that has reported none is applied with nullopt.
        for (std::size_t i = 0; i < kControlsWindows.size(); ++i) {
            const auto& row = kControlsWindows[i];
            auto it = layouts.find(std::string(row.anchor));
            // The desktop window always exists, so no presentation has to run for these tests.
            apply_controls_layout(app, row.label, reinterpret_cast<std::uintptr_t>(::GetDesktopWindow()),
                                  {0, 0, 1920, 1080},
                                  it == layouts.end() ? std::nullopt : std::optional(it->second), slots[i]);
        }
        pump();
    }

    // Declared before app, so it exists when the constructor body hands it on and outlives app at
    // destruction.
    std::shared_ptr<RecordingAffinity> affinity = std::make_shared<RecordingAffinity>();
    shell::App app;
};

TEST_F(ControlsWin, OpeningBuildsFiveHiddenFramelessTopMostWindowsThatNeverActivate) {
    // Starts before open(), so that a guard failure during the building of the windows is caught
    // by the last two checks.
    base::log::Capture log;
    open();
    for (const auto& row : kControlsWindows) {
        HWND h = hwnd(row.label);
        ASSERT_TRUE(h) << row.label;
        EXPECT_FALSE(::IsWindowVisible(h)) << row.label;
        EXPECT_EQ(style(h) & kCaptionBits, 0) << row.label;
        EXPECT_EQ(ex_style(h) & kEdges, 0) << row.label;
        // Comparing with both bits, rather than with non-zero, demands that top-most and
        // non-activating are set together.
        EXPECT_EQ(ex_style(h) & (WS_EX_TOPMOST | WS_EX_NOACTIVATE), WS_EX_TOPMOST | WS_EX_NOACTIVATE)
            << row.label;
        // Whoever tries to put the caption back or take WS_EX_NOACTIVATE away later is overruled.
        ::SetWindowLongW(h, GWL_STYLE, style(h) | WS_CAPTION | WS_THICKFRAME | WS_SYSMENU);
        ::SetWindowLongW(h, GWL_EXSTYLE, (ex_style(h) | WS_EX_CLIENTEDGE | WS_EX_WINDOWEDGE) & ~WS_EX_NOACTIVATE);
        // No pump() comes between the change and this check, so the guard has to act inside
        // SetWindowLongW, which sends WM_STYLECHANGING before it stores the new bits.
        EXPECT_EQ(style(h) & kCaptionBits, 0) << row.label;
        // One comparison covers both halves: every edge bit must be gone and WS_EX_NOACTIVATE must
        // still be there.
        EXPECT_EQ(ex_style(h) & (kEdges | WS_EX_NOACTIVATE), WS_EX_NOACTIVATE) << row.label;
    }
    EXPECT_FALSE(log.contains("could not install frame guard"));
    EXPECT_FALSE(log.contains("could not disable system frame"));
}

TEST_F(ControlsWin, ASecondOpeningBuildsNothingAndTheIdleReleaseDestroysEveryWindow) {
    open();
    std::vector<HWND> first;
    // The handles are kept because after the release the labels no longer lead to a window, while
    // IsWindow can still be asked about the old handles.
    for (const auto& row : kControlsWindows) first.push_back(hwnd(row.label));
    // Capture begins after the first opening, so the two lines expected below can come only from
    // the second, which logs them although it builds nothing.
    base::log::Capture log;
    open();
    for (std::size_t i = 0; i < kControlsWindows.size(); ++i) EXPECT_EQ(hwnd(kControlsWindows[i].label), first[i]);
    EXPECT_TRUE(log.contains("powerpoint.controls opening"));
    EXPECT_TRUE(log.contains("powerpoint.controls created"));

    auto& bridge = app.state<Bridge>();
    Instant now = Instant{} + 1000s;
    MonitorEnvironment env;
    // The monitor's clock is this local variable, which never moves, so the test does not depend
    // on real time.
    env.now = [&] { return now; };
    Monitor monitor(app, env, {bridge.state, bridge.page_ready, bridge.canvas_binding, bridge.controls_layouts},
                    std::make_unique<UnavailableDriver>(&app));
    // A deadline equal to the current time is already due, so the first turn starts the release.
    monitor.state().controls_idle.deadline = now;
    monitor.turn(std::nullopt);
    // Lets the closing messages run between the turns, so that the later turns find the windows
    // gone.
    pump();
    monitor.turn(std::nullopt);
    monitor.turn(std::nullopt);
    for (std::size_t i = 0; i < first.size(); ++i) {
        EXPECT_FALSE(::IsWindow(first[i])) << kControlsWindows[i].label;
        EXPECT_FALSE(find_window(app, std::string(kControlsWindows[i].label)));
    }
    int finished = 0;
    // The comparison adds 1 for each matching line. Three turns must give exactly one, so a
    // finished release is not reported again.
    for (const auto& l : log.lines()) finished += l.message == "powerpoint.controls idle release finished";
    EXPECT_EQ(finished, 1);
}

TEST_F(ControlsWin, EachLayoutPlacesItsWindowAtItsAnchorAndADisabledOneHidesIt) {
    open();
    set_connected(true);
    MONITORINFO info{};
    // GetMonitorInfoW fails unless cbSize is filled in first.
    info.cbSize = sizeof info;
    ASSERT_TRUE(::GetMonitorInfoW(::MonitorFromWindow(::GetDesktopWindow(), MONITOR_DEFAULTTONEAREST), &info));
    const ScreenRect monitor{info.rcMonitor.left, info.rcMonitor.top, info.rcMonitor.right, info.rcMonitor.bottom};
    const struct {
        const char* label;
        ControlsLayout layout;
    } reports[] = {
        {"powerpoint_controls", {"bottomRight", 300, 82, true, false, -40, std::nullopt}},
        {"powerpoint_controls_bottomLeft", {"bottomLeft", 300, 82, true, false, 40, std::nullopt}},
        {"powerpoint_controls_left", {"left", 72, 291, true, false, 20, ControlsContent{56, 260, 10, 0}}},
        {"powerpoint_controls_right", {"right", 72, 291, true, false, -20, ControlsContent{56, 260, 10, 0}}},
        {"powerpoint_end_show_button", {"topRight", 66, 78, true, false, 0, std::nullopt}},
    };
    for (const auto& r : reports) ASSERT_TRUE(controls_layout(app, r.label, r.layout)) << r.label;
    pump();
    std::shared_ptr<PlacementSlot> slots[5];
    // Each window gets an empty slot of its own, as on a first placing.
    for (auto& s : slots) s = std::make_shared<PlacementSlot>();
    place_all(slots);

    for (const auto& r : reports) {
        HWND h = hwnd(r.label);
        ASSERT_TRUE(h);
        RECT wr{}, cr{};
        ASSERT_TRUE(::GetWindowRect(h, &wr));
        ASSERT_TRUE(::GetClientRect(h, &cr));
        // The expected corner comes from position_controls itself, so this checks that the window
        // really stands there, not the arithmetic behind it.
        const auto at = position_controls(monitor, wr.right - wr.left, wr.bottom - wr.top, 12,
                                          r.layout, 1.0, cr.right);
        EXPECT_EQ(wr.left, at.x) << r.label;
        EXPECT_EQ(wr.top, at.y) << r.label;
        EXPECT_EQ(wr.right - wr.left, int(r.layout.width)) << r.label;  // inner size = outer: no frame
        EXPECT_EQ(wr.bottom - wr.top, int(r.layout.height)) << r.label;
        EXPECT_TRUE(::IsWindowVisible(h)) << r.label;
        EXPECT_TRUE(ex_style(h) & WS_EX_TOPMOST) << r.label;
    }
    // The end-show button must be kept out of captures.
    EXPECT_EQ(affinity->recorded(reinterpret_cast<std::uintptr_t>(hwnd("powerpoint_end_show_button"))),
              kAffinityExclude);
    // The bar may either have no record at all or a record of kAffinityNone; value_or accepts
    // both.
    EXPECT_EQ(affinity->recorded(reinterpret_cast<std::uintptr_t>(hwnd("powerpoint_controls"))).value_or(kAffinityNone),
              kAffinityNone);

    auto off = reports[0].layout;
    off.enabled = false;
    ASSERT_TRUE(controls_layout(app, "powerpoint_controls", off));
    // There is no pump() or place_all() before this check: the disabled report has to hide the
    // window by itself. The placing that follows must then leave it hidden and its slot empty.
    EXPECT_FALSE(::IsWindowVisible(hwnd("powerpoint_controls")));
    place_all(slots);
    EXPECT_FALSE(::IsWindowVisible(hwnd("powerpoint_controls")));
    EXPECT_FALSE(slots[0]->value);
}

TEST_F(ControlsWin, OnTheXScreenEachWindowStandsAtItsAnchorAndOnlyItsBoxShows) {
    // A red backdrop, mapped before the controls windows so that they come above it.
    WNDCLASSW wc{};
    wc.lpfnWndProc = ::DefWindowProcW;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.hbrBackground = ::CreateSolidBrush(RGB(255, 0, 0));
    wc.lpszClassName = L"TamberloControlsBackdrop";
    ::RegisterClassW(&wc);
    HWND backdrop = ::CreateWindowExW(WS_EX_NOACTIVATE, wc.lpszClassName, L"", WS_POPUP | WS_VISIBLE, 0, 0, 1920,
                                      1080, nullptr, nullptr, wc.hInstance, nullptr);
    ::SetWindowPos(backdrop, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    // Gives the backdrop the chance to paint itself red before the controls windows are built.
    pump();
    open();
    set_connected(true);
    const ControlsLayout right{"right", 72, 291, true, false, -20, ControlsContent{40, 200, 30, 4}};
    const ControlsLayout corner{"bottomRight", 300, 82, true, false, -40, std::nullopt};
    ASSERT_TRUE(controls_layout(app, "powerpoint_controls_right", right));
    ASSERT_TRUE(controls_layout(app, "powerpoint_controls", corner));
    pump();
    std::shared_ptr<PlacementSlot> slots[5];
    for (auto& s : slots) s = std::make_shared<PlacementSlot>();
    place_all(slots);

    // The X server works apart from this thread, so the short pause lets the screen catch up
    // before it is read.
    HWND bar = hwnd("powerpoint_controls_right");
    ::Sleep(300);

    for (const auto& [label, layout] : {std::pair{"powerpoint_controls_right", right}, std::pair{"powerpoint_controls", corner}}) {
        HWND h = hwnd(label);
        RECT wr{}, cr{};
        ::GetWindowRect(h, &wr);
        ::GetClientRect(h, &cr);
        // The screen is taken to be 1920 × 1080 with its origin at 0,0 here, while the test before
        // this one asks Windows for the monitor's size.
        const auto at = position_controls({0, 0, 1920, 1080}, wr.right - wr.left, wr.bottom - wr.top, 12, layout, 1.0,
                                          cr.right);
        // Without an X window the id would be 0 and the tool would have nothing to describe.
        ASSERT_TRUE(x_window(h)) << label;
        // xwininfo tells what the X server has, which GetWindowRect alone would not prove.
        const auto info = run_x("xwininfo -id " + std::to_string(x_window(h)));
        EXPECT_EQ(field(info, "Absolute upper-left X"), at.x) << label << "\n" << info;
        EXPECT_EQ(field(info, "Absolute upper-left Y"), at.y) << label << "\n" << info;
        EXPECT_EQ(field(info, "Width"), int(layout.width)) << label;
        EXPECT_EQ(field(info, "Height"), int(layout.height)) << label;
    }
    // The right bar's box: 40 × 200 at top 30, 4 px from its right side.
    const auto shape = run_x("xwininfo -shape -id " + std::to_string(x_window(bar)));
    // The box starts at 72 - 4 - 40 = 28 from the left of the window and at 30 from its top, hence
    // +28+30. The two spaces belong to the tool's output format.
    EXPECT_NE(shape.find("shape extents:  40x200+28+30"), std::string::npos) << shape;
    RECT wr{};
    ::GetWindowRect(bar, &wr);
    // The page draws nothing here (it runs elsewhere or not at all), so the window shows as its
    // own dark pixels wherever it is not clipped away.
    EXPECT_NE(pixel(wr.left + 48, wr.top + 130), "255,0,0") << "inside the box";
    // The box covers x 28 to 67 and y 30 to 229 of the window, so (48, 130) is in its middle. This
    // point and the next change one coordinate each, so each tests one edge of the clipping.
    EXPECT_EQ(pixel(wr.left + 10, wr.top + 130), "255,0,0") << "in the window, left of the box";
    EXPECT_EQ(pixel(wr.left + 48, wr.top + 10), "255,0,0") << "in the window, above the box";
    ::DestroyWindow(backdrop);
}

TEST_F(ControlsWin, AContentBoxBecomesTheWindowRegion) {
    open();
    set_connected(true);
    ASSERT_TRUE(controls_layout(app, "powerpoint_controls_right",
                                {"right", 72, 291, true, false, 0, ControlsContent{56, 260, 10, 4}}));
    ASSERT_TRUE(controls_layout(app, "powerpoint_controls_bottomLeft",
                                {"bottomLeft", 300, 82, true, false, 0, ControlsContent{200, 60, 11, 6}}));
    // No place_all() follows: the region comes from the layout report itself, before any placing.
    pump();
    RECT box{};
    // SIMPLEREGION means a single rectangle; a window without a region would give ERROR. The box
    // is measured from the window's own upper-left corner, not the screen's.
    ASSERT_EQ(::GetWindowRgnBox(hwnd("powerpoint_controls_right"), &box), SIMPLEREGION);
    // With these numbers the box runs from 12 to 68 across and from 10 to 10 + 260 = 270 down.
    EXPECT_EQ(box.left, 72 - (56 + 4));  // hugs the right side
    EXPECT_EQ(box.right, 72 - 4);
    EXPECT_EQ(box.top, 10);
    EXPECT_EQ(box.bottom, 270);
    ASSERT_EQ(::GetWindowRgnBox(hwnd("powerpoint_controls_bottomLeft"), &box), SIMPLEREGION);
    // A left anchor measures from the left side: 6 to 6 + 200 = 206 across, and 11 to 11 + 60 = 71
    // down.
    EXPECT_EQ(box.left, 6);
    EXPECT_EQ(box.right, 206);
    EXPECT_EQ(box.top, 11);
    EXPECT_EQ(box.bottom, 71);
}

TEST_F(ControlsWin, NothingMovesWhileACaptureHidesOurWindows) {
    open();
    set_connected(true);
    ASSERT_TRUE(controls_layout(app, "powerpoint_controls", {"bottomRight", 300, 82, true, false, 0, std::nullopt}));
    pump();
    RECT before{};
    ::GetWindowRect(hwnd("powerpoint_controls"), &before);
    std::shared_ptr<PlacementSlot> slots[5];
    for (auto& s : slots) s = std::make_shared<PlacementSlot>();
    // Only the first place_all() falls between begin and end, so the second one shows that placing
    // works again afterwards.
    window::toolbar::begin_capture_hide();
    place_all(slots);
    window::toolbar::end_capture_hide();
    RECT after{};
    ::GetWindowRect(hwnd("powerpoint_controls"), &after);
    EXPECT_TRUE(::EqualRect(&before, &after));
    // The window was built hidden, so a placing that was held back must leave it hidden too.
    EXPECT_FALSE(::IsWindowVisible(hwnd("powerpoint_controls")));
    // The stored layout is still there after the capture, so the next placing shows the window
    // without a new report.
    place_all(slots);
    EXPECT_TRUE(::IsWindowVisible(hwnd("powerpoint_controls")));
}

TEST_F(ControlsWin, WithTheSystemsAffinityOnlyTheEndShowButtonsLayoutFailsUnderWine) {
    // Replaces the fixture's recorder before any window is built, so this test meets the system's
    // real answer.
    controls_side(app)->affinity = make_win32_affinity();
    open();
    set_connected(true);
    base::log::Capture log;
    // Asks the system itself, by excluding a window and undoing it at once, so the test expects
    // the right outcome on systems that can exclude and on those that cannot.
    const bool system_excludes = [&] {
        HWND probe = hwnd("powerpoint_controls_left");
        return ::SetWindowDisplayAffinity(probe, WDA_EXCLUDEFROMCAPTURE) &&
               ::SetWindowDisplayAffinity(probe, WDA_NONE);
    }();
    ControlsLayout bar{"bottomRight", 300, 82, true, true, 0, std::nullopt};
    // The bar's layout must succeed in both cases; where the system refuses, the failure is only
    // logged.
    EXPECT_TRUE(controls_layout(app, "powerpoint_controls", bar));
    auto button = controls_layout(app, "powerpoint_end_show_button", {"topRight", 66, 78, true, false, 0, std::nullopt});
    if (system_excludes) {
        EXPECT_TRUE(button);  // a system that can exclude: both succeed
        return;
    }
    // For the end-show button the same refusal is returned as the error, and the log line must
    // carry that very text.
    ASSERT_FALSE(button);
    EXPECT_FALSE(button.error().empty());
    EXPECT_TRUE(log.contains("Could not change capture exclusion for powerpoint_controls: "));
    EXPECT_TRUE(log.contains("Could not change capture exclusion for powerpoint_end_show_button: " + button.error()));
}

TEST(ControlsAffinityHook, TheRecordingLayerIsChosenOnlyByTheTestHookAndSaysSo) {
    base::log::Capture log;
    EXPECT_FALSE(dynamic_cast<RecordingAffinity*>(choose_affinity(nullptr).get()));
    EXPECT_FALSE(dynamic_cast<RecordingAffinity*>(choose_affinity("0").get()));
    // Checked before the call with "1", because that call writes the line.
    EXPECT_FALSE(log.contains("display affinity is recorded"));
    EXPECT_TRUE(dynamic_cast<RecordingAffinity*>(choose_affinity("1").get()));
    EXPECT_TRUE(log.contains("powerpoint.controls display affinity is recorded, not applied"));
}

}  // namespace
}  // namespace tamberlo_desktop_lib::powerpoint
