#pragma once
// The frame guard of our frameless overlay windows: a window subclass that applies the window's
// own style rules to every later style change before it lands, paints no frame and keeps the
// frame from being redrawn on activation. Each kind of window passes its rules and subclass id.

#include <windows.h>
#include <commctrl.h>

#include <cstdint>

namespace tamberlo_desktop_lib::window {

using StyleRule = std::uint32_t (*)(std::uint32_t);

template <StyleRule Style, StyleRule ExStyle, UINT_PTR Id>
LRESULT CALLBACK frame_guard_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR,
                                  DWORD_PTR) {
    switch (message) {
    case WM_STYLECHANGING: {
        const LRESULT result = ::DefSubclassProc(hwnd, message, wparam, lparam);
        if (auto* change = reinterpret_cast<STYLESTRUCT*>(lparam)) {
            if (static_cast<int>(wparam) == GWL_EXSTYLE)
                change->styleNew = ExStyle(change->styleNew);
            else if (static_cast<int>(wparam) == GWL_STYLE)
                change->styleNew = Style(change->styleNew);
        }
        return result;
    }
    case WM_NCPAINT:
        return 0;
    case WM_NCACTIVATE:
        return ::DefSubclassProc(hwnd, message, wparam, -1);
    case WM_NCDESTROY:
        ::RemoveWindowSubclass(hwnd, frame_guard_proc<Style, ExStyle, Id>, Id);
        return ::DefSubclassProc(hwnd, message, wparam, lparam);
    default:
        return ::DefSubclassProc(hwnd, message, wparam, lparam);
    }
}

}  // namespace tamberlo_desktop_lib::window
