#pragma once
// The Win32 side of the capture service: the GDI grab and the capture with the toolbar and the
// skin cursor kept out (the order is screencapture.h's).

#include <wincodec.h>

#include "base/win/com_ptr.h"
#include "d2d/error.h"
#include "desktop/screenshot/screencapture.h"

namespace shell {
class App;
}

namespace tamberlo_desktop_lib::screencapture {

// The plain grab of the monitor's rectangle from the screen, without layered windows
// (SRCCOPY only), into a bitmap of the factory's, its alpha ignored.
d2d::WinResult<base::win::ComPtr<IWICBitmap>> blit_monitor(IWICImagingFactory* factory,
                                                           const MonitorRect& monitor);

// blit_monitor with the toolbar and the cursor overlay kept out of the picture. The result is
// the grab's; CursorState must be registered (otherwise the capture is refused).
d2d::WinResult<base::win::ComPtr<IWICBitmap>> capture_monitor(shell::App& app,
                                                              IWICImagingFactory* factory,
                                                              const MonitorRect& monitor);

}  // namespace tamberlo_desktop_lib::screencapture
