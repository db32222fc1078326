#pragma once
// Finding the running presentation programs and their slide show over COM and Win32; the rules
// themselves are in finding.h. Monitor thread only.

#include <windows.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "desktop/powerpoint/dispatch_win.h"
#include "desktop/powerpoint/finding.h"

namespace tamberlo_desktop_lib::powerpoint {

struct RunningApp {
    DispatchPtr app;
    PresentationApp kind;
};

struct SelectedShow {
    DispatchPtr app;
    PresentationApp kind;
    std::optional<HWND> window;  // none: chosen without a running show
};

// The context of the window enumeration, on the caller's stack for one EnumWindows call.
struct ShowWindowQuery {
    std::vector<HWND> found;
    std::optional<std::string> title;
    std::optional<DWORD> process;
    bool wps = false;
};

Result<DispatchPtr> get_active_app(std::string_view progid);
std::vector<RunningApp> find_running_apps(PresentationApp kind);
void push_unique_app(std::vector<RunningApp>& list, DispatchPtr app, PresentationApp kind);
Result<std::optional<DispatchPtr>> slide_show_window(IDispatch* app, PresentationApp kind);
Result<DispatchPtr> view_presentation(IDispatch* app, IDispatch* window, PresentationApp kind);
Result<int32_t> read_view_state(IDispatch* view, PresentationApp kind);
base::Status check_custom_show(IDispatch* view, IDispatch* presentation, PresentationApp kind);
Result<HWND> locate_show_window(IDispatch* app, IDispatch* window, PresentationApp kind);
// The same, telling whether the window search found it (its HWND named no live window).
struct LocatedWindow {
    HWND window;
    bool by_search;
};
Result<LocatedWindow> locate_show_window_how(IDispatch* app, IDispatch* window, PresentationApp kind);
BOOL CALLBACK match_show_window(HWND window, LPARAM query);
std::pair<bool, HWND> find_show_window_any();
Result<SelectedShow> select_slide_show(bool support_wps);

}  // namespace tamberlo_desktop_lib::powerpoint
