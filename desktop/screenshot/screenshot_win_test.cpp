// Screenshots against the real screen under Wine: a window of four coloured quadrants is
// captured, written as PNG and read back; the toast's layered window comes and goes.

#include <objbase.h>
#include <wincodec.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

#include "base/log.h"
#include "base/win/com_ptr.h"
#include "desktop/screenshot/screencapture_win.h"
#include "desktop/screenshot/screenshot_win.h"
#include "desktop/window/cursor/cursor.h"
#include "desktop/window/screenshot_toast/screenshot_toast_win.h"
#include "shell/app.h"
#include "shell/platform.h"
#include "shell/webview/window.h"

namespace tamberlo_desktop_lib {
namespace {

namespace fs = std::filesystem;
using base::win::ComPtr;

// Pixels per side, so each quadrant is 80 by 80.
constexpr int kSide = 160;  // the quadrant window, at (40, 40)
// In order top left, top right, bottom left, bottom right. Red and blue are both there, so swapped
// colour channels would be noticed.
constexpr COLORREF kColours[4] = {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255), RGB(255, 255, 0)};

// Windows and timers of this thread only make progress while its messages are handled, so the
// tests wait with this and not with a plain sleep. The short sleep inside keeps the loop from
// using a whole processor.
void pump(std::chrono::milliseconds for_how_long) {
    const auto end = std::chrono::steady_clock::now() + for_how_long;
    while (std::chrono::steady_clock::now() < end) {
        MSG msg;
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

LRESULT CALLBACK quadrant_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_PAINT) {
        PAINTSTRUCT ps;
        HDC dc = ::BeginPaint(hwnd, &ps);
        for (int i = 0; i < 4; ++i) {
            // For i = 3 this gives left and top 1 * 160 / 2 = 80 and right and bottom 2 * 160 / 2
            // = 160, the bottom right quarter.
            RECT r{(i % 2) * kSide / 2, (i / 2) * kSide / 2, (i % 2 + 1) * kSide / 2,
                   (i / 2 + 1) * kSide / 2};
            HBRUSH brush = ::CreateSolidBrush(kColours[i]);
            ::FillRect(dc, &r, brush);
            ::DeleteObject(brush);
        }
        ::EndPaint(hwnd, &ps);
        return 0;
    }
    return ::DefWindowProcW(hwnd, message, wparam, lparam);
}

// Puts known pixels on the real screen. It is top-most so that ordinary windows do not cover it,
// and a popup without a frame, so its painted area is the whole 160 by 160 rectangle.
struct QuadrantWindow {
    HWND hwnd = nullptr;
    QuadrantWindow() {
        WNDCLASSW wc{};
        wc.lpfnWndProc = quadrant_proc;
        wc.hInstance = ::GetModuleHandleW(nullptr);
        wc.lpszClassName = L"TamberloQuadrants";
        ::RegisterClassW(&wc);
        // The class stays registered after the first window, so a later registration fails and
        // this call simply uses the existing class.
        hwnd = ::CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, L"TamberloQuadrants",
                                 L"quadrants", WS_POPUP, 40, 40, kSide, kSide, nullptr, nullptr,
                                 wc.hInstance, nullptr);
        ::ShowWindow(hwnd, SW_SHOWNOACTIVATE);
        ::UpdateWindow(hwnd);
        // Gives the painted window time to reach the screen before a test grabs it.
        pump(std::chrono::milliseconds(300));
    }
    ~QuadrantWindow() { ::DestroyWindow(hwnd); }
};

// Declared first in a test, so it is destroyed last, after the COM pointers declared below it have
// been released.
struct Com {
    Com() { ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
    ~Com() { ::CoUninitialize(); }
};

// A failed creation leaves the pointer null.
ComPtr<IWICImagingFactory> factory() {
    ComPtr<IWICImagingFactory> f;
    ::CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                       IID_IWICImagingFactory, f.put_void());
    return f;
}

// The file's pixels as BGRA, with its size.
struct Decoded {
    UINT width = 0, height = 0;
    GUID container{};
    std::vector<std::uint32_t> pixels;
    // Drops the top byte, the alpha, so that only the colour is compared.
    std::uint32_t at(UINT x, UINT y) const { return pixels[y * width + x] & 0xFFFFFF; }
};
Decoded decode(IWICImagingFactory* f, const fs::path& path) {
    Decoded out;
    ComPtr<IWICBitmapDecoder> decoder;
    // A file that cannot be opened comes back with size 0 by 0, which the size checks of the
    // caller then catch.
    if (FAILED(f->CreateDecoderFromFilename(path.c_str(), nullptr, GENERIC_READ,
                                            WICDecodeMetadataCacheOnLoad, decoder.put())))
        return out;
    decoder->GetContainerFormat(&out.container);
    ComPtr<IWICBitmapFrameDecode> frame;
    decoder->GetFrame(0, frame.put());
    // Whatever pixel format the file holds, the pixels are compared in one layout of four bytes
    // each, blue first.
    ComPtr<IWICFormatConverter> converter;
    f->CreateFormatConverter(converter.put());
    converter->Initialize(frame.get(), GUID_WICPixelFormat32bppBGRA, WICBitmapDitherTypeNone,
                          nullptr, 0, WICBitmapPaletteTypeCustom);
    converter->GetSize(&out.width, &out.height);
    out.pixels.resize(std::size_t(out.width) * out.height);
    converter->CopyPixels(nullptr, out.width * 4, UINT(out.pixels.size() * 4),
                          reinterpret_cast<BYTE*>(out.pixels.data()));
    return out;
}

// A COLORREF has red in its lowest byte, the decoded pixel has it in the third. RGB(255, 0, 0) is
// 0x0000FF and becomes 0xFF0000.
std::uint32_t bgr(COLORREF c) {
    return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
}

fs::path temp_file(const char* name) {
    // The process id keeps test programs running at the same time from writing to the same file.
    return fs::temp_directory_path() / (std::to_string(::GetCurrentProcessId()) + "-" + name);
}

// The grab takes exactly the rectangle asked for, from the screen at its origin, and the PNG
// holds those pixels.
TEST(ScreenshotWin, GrabAndEncodeKeepTheScreensPixels) {
    Com com;
    QuadrantWindow quadrants;
    auto f = factory();
    ASSERT_TRUE(f);
    // Exactly the place and size of the quadrant window, so a grab shifted by half the window or
    // more shows the wrong colour at the sample points.
    const screencapture::MonitorRect rect{40, 40, kSide, kSide};
    auto picture = screencapture::blit_monitor(f.get(), rect);
    ASSERT_TRUE(picture) << picture.error().text();
    UINT w = 0, h = 0;
    (*picture)->GetSize(&w, &h);
    EXPECT_EQ(w, UINT(kSide));
    EXPECT_EQ(h, UINT(kSide));

    const fs::path file = temp_file("grab.png");
    auto encoded = screenshot::encode_png(f.get(), picture->get(), file);
    ASSERT_TRUE(encoded) << encoded.error().text();
    const Decoded png = decode(f.get(), file);
    EXPECT_EQ(png.container, GUID_ContainerFormatPng);
    ASSERT_EQ(png.width, UINT(kSide));
    ASSERT_EQ(png.height, UINT(kSide));
    for (int i = 0; i < 4; ++i) {
        // Samples the middle of each quadrant, 40 pixels from its edges: (40, 40) for the first
        // and (120, 120) for the last.
        const UINT x = (i % 2) * kSide / 2 + kSide / 4, y = (i / 2) * kSide / 2 + kSide / 4;
        EXPECT_EQ(png.at(x, y), bgr(kColours[i])) << "quadrant " << i;
    }
    fs::remove(file);
}

// The capture on the main thread with a connected overlay program queues protection off after
// the grab (the on-before-off order is proven against the fake platform).
TEST(ScreenshotWin, CaptureQueuesCursorProtectionOnBeforeAndOffAfterTheGrab) {
    Com com;
    QuadrantWindow quadrants;
    shell::App app({"Tamberlo", "1.0.0", "test.tamberlo"}, {}, shell::make_windows_main_loop());
    auto queue = std::make_shared<window::cursor::ActionQueue>();
    // The link is marked as connected before the capture, since this test is about what a
    // connected overlay program is sent.
    queue->set_link(window::cursor::Link::Connected);
    app.manage<window::cursor::CursorState>(queue, false);
    // Read as the pipe-server thread reads: each message as soon as it is queued.
    std::vector<cursor_protocol::Action> sent;
    // Only this thread touches the list until the join. It stops at the "unprotected" message, or
    // after ten seconds, so a message that never comes fails the comparison instead of hanging the
    // test.
    std::thread reader([&] {
        std::optional<window::cursor::QueuedAction> item;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < end &&
               (sent.empty() ||
                sent.back() !=
                    cursor_protocol::Action(cursor_protocol::Action::SetContentProtected{false}))) {
            if (queue->take(item, std::chrono::milliseconds(100)) ==
                window::cursor::ActionQueue::Taken::Item)
                sent.push_back(item->action);
        }
    });
    auto f = factory();
    base::log::Capture quiet;
    auto picture = screencapture::capture_monitor(app, f.get(), {40, 40, kSide, kSide});
    // Must come before the assertion: a failed ASSERT leaves the function, and destroying a thread
    // that was not joined ends the whole program.
    reader.join();
    ASSERT_TRUE(picture) << picture.error().text();
    // The overlay program gets the pair whole: "protected" before the grab, "unprotected" after.
    using Protected = cursor_protocol::Action::SetContentProtected;
    // Compares the whole list, so a repeated or additional message fails as well.
    EXPECT_EQ(sent, (std::vector<cursor_protocol::Action>{cursor_protocol::Action(Protected{true}),
                                                          cursor_protocol::Action(Protected{false})}));
}

TEST(ScreenshotWin, CaptureWithoutTheCursorSideIsRefused) {
    Com com;
    shell::App app({"Tamberlo", "1.0.0", "test.tamberlo"}, {}, shell::make_windows_main_loop());
    auto f = factory();
    // No CursorState was given to the app, so the capture must return an error naming it instead
    // of grabbing the screen without the protection step.
    auto picture = screencapture::capture_monitor(app, f.get(), {0, 0, 10, 10});
    ASSERT_FALSE(picture);
    EXPECT_NE(picture.error().text().find("CursorState"), std::string::npos);
}

// Shown without focus, click-through and top-most; a second replaces the first; the timer ends it.
TEST(ScreenshotToastWin, ShowsReplacesAndEndsAfterASecond) {
    using namespace window::screenshot_toast;
    const shell::webview::MonitorInfo monitor{std::nullopt, {0, 0},      {1024, 768},
                                              {0, 0},       {1024, 728}, 1.5};
    // Remembered so that it can be shown below that the toast did not take the focus.
    HWND foreground = ::GetForegroundWindow();
    ASSERT_TRUE(show_screenshot_toast(toast_request(monitor, "Screenshot saved")));
    HWND first = current_toast();
    ASSERT_TRUE(::IsWindow(first));
    wchar_t cls[16] = {};
    ::GetClassNameW(first, cls, 16);
    EXPECT_STREQ(cls, L"Static");
    const LONG_PTR ex = ::GetWindowLongPtrW(first, GWL_EXSTYLE);
    const LONG_PTR wanted =
        WS_EX_TOPMOST | WS_EX_TRANSPARENT | WS_EX_TOOLWINDOW | WS_EX_LAYERED | WS_EX_NOACTIVATE;
    // Checks that the wanted styles are present and ignores others the system may have added.
    EXPECT_EQ(ex & wanted, wanted);
    EXPECT_TRUE(::IsWindowVisible(first));
    RECT r{};
    ::GetWindowRect(first, &r);
    // Centred on the full monitor: 383 + 258 / 2 = 512 and 351 + 66 / 2 = 384, half of 1024 and
    // 768. The work area's height of 728 would have given 364. At scale 1.5 the size stands for
    // 172 by 44 unscaled.
    EXPECT_EQ((std::vector<LONG>{r.left, r.top, r.right - r.left, r.bottom - r.top}),
              (std::vector<LONG>{383, 351, 258, 66}));
    EXPECT_EQ(::GetForegroundWindow(), foreground);

    // Lets part of the first toast's second go by, so that the two toasts' end times differ.
    pump(std::chrono::milliseconds(300));
    ASSERT_TRUE(show_screenshot_toast(toast_request(monitor, "Screenshot saved")));
    HWND second = current_toast();
    EXPECT_NE(second, first);
    EXPECT_FALSE(::IsWindow(first));
    // Now 1100 ms have passed since the first toast but only 800 since the second, so a timer left
    // over from the first would already have closed it.
    pump(std::chrono::milliseconds(800));
    EXPECT_TRUE(::IsWindow(second)) << "the second toast must stay its full second";
    // Brings the second toast to about 1400 ms, well past its second.
    pump(std::chrono::milliseconds(600));
    EXPECT_FALSE(::IsWindow(second));
    EXPECT_EQ(current_toast(), nullptr);
}

}  // namespace
}  // namespace tamberlo_desktop_lib
