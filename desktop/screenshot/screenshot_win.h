#pragma once
// The Windows steps of a screenshot: one monitor captured and written as PNG.

#include <wincodec.h>

#include <filesystem>

#include "d2d/error.h"

namespace shell {
class App;
}
namespace shell::webview {
struct MonitorInfo;
}

namespace tamberlo_desktop_lib::screenshot {

// One PNG frame of the bitmap's size, 32-bit premultiplied BGRA asked for; the file is replaced.
d2d::WinResult<void> encode_png(IWICImagingFactory* factory, IWICBitmapSource* bitmap,
                                const std::filesystem::path& path);
// COM and a factory of its own on the calling thread, the capture, the encoding.
d2d::WinResult<void> capture_png(shell::App& app, const shell::webview::MonitorInfo& monitor,
                                 const std::filesystem::path& path);

}  // namespace tamberlo_desktop_lib::screenshot
