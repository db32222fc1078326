// The whiteboard's sizing guard: a window subclass that rewrites the WM_SIZING rectangle to 16:9
// while the page holds the aspect lock, and the wiring of the whiteboard into the program.

#include <windows.h>
// After windows.h, which it needs.
#include <commctrl.h>

#include "base/log.h"
#include "desktop/window/whiteboard/whiteboard.h"
#include "desktop/window/whiteboard/whiteboard_side.h"
#include "shell/app.h"

namespace tamberlo_desktop_lib::window::whiteboard {
namespace {

// The subclass's reference data: the app the window belongs to, released with the window.
struct GuardData {
    shell::App* app;
};

LRESULT CALLBACK aspect_subclass_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam,
                                      UINT_PTR id, DWORD_PTR ref) {
    auto* data = reinterpret_cast<GuardData*>(ref);
    switch (message) {
        case WM_SIZING: {
            if (!data || !lparam || !guard_applies(*data->app)) break;
            auto* rect = reinterpret_cast<RECT*>(lparam);
            const auto fitted =
                aspect_sizing_rect({rect->left, rect->top, rect->right, rect->bottom}, int(wparam));
            *rect = RECT{fitted.left, fitted.top, fitted.right, fitted.bottom};
            return TRUE;
        }
        case WM_DESTROY:
            ::RemoveWindowSubclass(hwnd, &aspect_subclass_proc, id);
            delete data;
            break;
        default:
            break;
    }
    return ::DefSubclassProc(hwnd, message, wparam, lparam);
}

}  // namespace

void install_aspect_guard(std::uintptr_t native_handle, shell::App& app) {
    HWND hwnd = reinterpret_cast<HWND>(native_handle);
    if (!::IsWindow(hwnd)) return;  // closed before the guard came
    auto* data = new GuardData{&app};
    if (!::SetWindowSubclass(hwnd, &aspect_subclass_proc, kGuardSubclassId,
                             reinterpret_cast<DWORD_PTR>(data))) {
        delete data;
        base::log::warn(kTarget, "the whiteboard sizing guard could not be installed");
    }
}

void use_whiteboard_side(shell::App& app, services::Services& services) {
    use_whiteboard_tools(services);
    command::ports(app).set(whiteboard_overlay_port(command::ports(app).overlay()));
    set_guard_installer(app,
                        [](shell::App& a, std::uintptr_t hwnd) { install_aspect_guard(hwnd, a); });
}

}  // namespace tamberlo_desktop_lib::window::whiteboard
