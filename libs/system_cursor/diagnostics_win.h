#pragma once
// The diagnostics' window facts read from a real window.

#include <windows.h>

#include "system_cursor/diagnostics.h"

namespace system_cursor::diagnostics {

class HwndProbe final : public WindowProbe {
public:
    explicit HwndProbe(HWND hwnd) : hwnd_(hwnd) {}
    bool is_visible() const override;
    std::optional<WindowRect> rect() const override;
    std::uint32_t dpi() const override;

private:
    HWND hwnd_;
};

// An HRESULT as the signed number the records show; a Win32 code n becomes 0x8007nnnn.
std::int32_t hresult_code(DWORD win32_error);

}  // namespace system_cursor::diagnostics
