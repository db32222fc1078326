#pragma once
// The development host's painter: shows a tab's pixels in a native window, so that screenshots of
// the display show what the page draws where its window is.

#include <windows.h>

#include "base/result.h"
#include "shell/webview/devhost.h"

namespace shell::webview::win {

// Shows the image in the window with per-pixel alpha (UpdateLayeredWindow), from the window's top
// left corner and cut to its size; what the image does not cover is clear. The window keeps its
// place and size. Call on the window's thread.
base::Result<devhost::PaintPlace> paint_layered_window(HWND hwnd, const devhost::PaintImage& image);

}  // namespace shell::webview::win
