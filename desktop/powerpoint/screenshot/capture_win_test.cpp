// Slide capture on real windows under Wine: a window painted one colour stands in for the slide;
// our webview windows (native windows behind a quiet view) are hidden, shown and excluded around
// the grab, and the worker writes the picture into the prefix's Documents folder.

#include <windows.h>

#include <gtest/gtest.h>
#include <stb/stb_image.h>

#include <fstream>
#include <iterator>

#include "base/log.h"
#include "desktop/powerpoint/screenshot/capture.h"
#include "desktop/powerpoint/screenshot/capture_win.h"
#include "desktop/powerpoint/screenshot/files.h"
#include "desktop/powerpoint/screenshot/worker.h"
#include "desktop/window/toolbar/toolbar_capture.h"
#include "shell/app.h"
#include "shell/platform.h"
#include "shell/webview/win/native_window.h"
#include "shell/webview/win/quiet_view.h"

namespace tamberlo_desktop_lib::powerpoint_screenshot {
namespace {

using namespace shell::webview;
namespace fs = std::filesystem;

// Twenty rounds with a 10 ms sleep give windows about 200 ms in all, so messages that are posted a
// little after a call returns are handled before the test looks at the result.
void pump() {
    for (int i = 0; i < 20; ++i) {
        win::pump_messages();
        ::Sleep(10);
    }
}

// The pixel check at the end of the first test compares against these same channels, 30, 144 and
// 200, written out as numbers; change both together.
constexpr COLORREF kSlideColour = RGB(30, 144, 200);
// Left, top, right and bottom in screen pixels: 600 - 200 gives a width of 400 and 450 - 150 a
// height of 300, the picture size the first test expects.
const ContentRect kSlide{200, 150, 600, 450};

LRESULT CALLBACK slide_proc(HWND h, UINT msg, WPARAM w, LPARAM l) {
    return ::DefWindowProcW(h, msg, w, l);
}

// The slide: a top-most popup filled with one colour by its class brush.
HWND make_slide() {
    // The brush is created once and belongs to the window class after registration, so it is not
    // deleted here. A second call in the same process finds the class name taken; that failure is
    // ignored, because the window is created by name and the first registration still serves.
    static HBRUSH brush = ::CreateSolidBrush(kSlideColour);
    WNDCLASSW wc{};
    wc.lpfnWndProc = slide_proc;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.hbrBackground = brush;
    wc.lpszClassName = L"TamberloCaptureTestSlide";
    ::RegisterClassW(&wc);
    // Top-most keeps other windows from covering the colour, and the tool window style keeps the
    // popup off the taskbar. The size is derived from the rectangle's edges because
    // CreateWindowExW takes width and height.
    HWND h = ::CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, wc.lpszClassName, L"slide",
                               WS_POPUP | WS_VISIBLE, kSlide.left, kSlide.top,
                               kSlide.right - kSlide.left, kSlide.bottom - kSlide.top, nullptr,
                               nullptr, wc.hInstance, nullptr);
    ::RedrawWindow(h, nullptr, nullptr, RDW_ERASE | RDW_INVALIDATE | RDW_UPDATENOW);
    return h;
}

// The Win32 desk, with what the windows looked like when the grab ran (Win32 queries).
class WatchingDesk final : public CaptureDesk {
public:
    // Takes over the real desk and forwards to it. The handles are only looked at, never closed
    // here, and their order decides the order of the readings.
    WatchingDesk(std::unique_ptr<CaptureDesk> inner, std::vector<HWND> watched)
        : inner_(std::move(inner)), watched_(std::move(watched)) {}
    // One entry for each watched window per grab, appended and never cleared, so its size also
    // tells how many grabs have run.
    std::vector<bool> visible_at_grab;
    // Stays at -1 until a grab runs, which keeps "no grab" apart from a real count of 0.
    long long hide_count_at_grab = -1;

    Instant now() override { return inner_->now(); }
    base::Result<std::vector<CaptureWindow>> windows() override { return inner_->windows(); }
    bool is_visible(std::uintptr_t h) override { return inner_->is_visible(h); }
    base::Status show_topmost(std::uintptr_t h) override { return inner_->show_topmost(h); }
    base::Status hide(std::uintptr_t h) override { return inner_->hide(h); }
    base::Status show(std::uintptr_t h) override { return inner_->show(h); }
    base::Result<std::uint32_t> affinity(std::uintptr_t h) override { return inner_->affinity(h); }
    base::Status set_affinity(std::uintptr_t h, std::uint32_t a) override {
        return inner_->set_affinity(h, a);
    }
    base::Status flush_composition() override { return inner_->flush_composition(); }
    std::optional<ContentRect> monitor_of(const ContentRect& r) override {
        return inner_->monitor_of(r);
    }
    base::Result<std::vector<unsigned char>> grab(const ContentRect& r) override {
        // Both readings are taken before the inner grab, when the capture has finished preparing
        // the windows and has not yet put them back. They ask Win32 directly and so do not depend
        // on what the desk itself reports.
        for (HWND h : watched_) visible_at_grab.push_back(::IsWindowVisible(h) != FALSE);
        hide_count_at_grab = window::toolbar::CAPTURE_HIDE_COUNT.load();
        return inner_->grab(r);
    }
    void begin_hide() override { inner_->begin_hide(); }
    void end_hide() override { inner_->end_hide(); }

private:
    std::unique_ptr<CaptureDesk> inner_;
    std::vector<HWND> watched_;
};

// Slide 7 of a deck over the slide window, as the show reports it.
CaptureRequest slide_request(const std::string& name, const std::string& doc) {
    CaptureRequest request;
    request.rect = kSlide;
    request.presentation_name = name;
    // The two ids agree, so the number given to env_for alone decides whether the slide counts as
    // changed after the grab.
    request.slide_id = 7;
    request.expected_slide_id = 7;
    request.document_id = doc;
    return request;
}

class CaptureWin : public ::testing::Test {
protected:
    // The app gets only a Documents path. Its host makes real native windows around a quiet view,
    // so visibility can be tested without a browser engine, and the capture system works on the
    // platform's real files.
    CaptureWin()
        : app({"Tamberlo", "1", "id"}, documents_paths(), shell::make_windows_main_loop()) {
        install_host(app, std::make_shared<win::NativeHost>([](const WindowOptions&) {
                         return std::make_unique<win::QuietView>();
                     }));
        system.files = system_capture_files();
    }
    ~CaptureWin() override {
        // Our windows are closed before the slide is destroyed, and the messages are pumped last
        // so that the next test does not meet windows still being torn down.
        for (const auto& w : app.windows()) (void)w->close();
        if (slide) ::DestroyWindow(slide);
        pump();
    }
    // Copies just the Documents folder out of the resolved paths. If resolving fails the path
    // stays empty, which the first test's opening assertion reports.
    static shell::Paths documents_paths() {
        shell::Paths paths;
        auto resolved = shell::resolve_paths("id");
        if (resolved) paths.documents = resolved->documents;
        return paths;
    }
    HWND open(const std::string& label, int x, int y, bool visible) {
        WindowOptions options;
        options.label = label;
        options.position = LogicalPosition{static_cast<double>(x), static_cast<double>(y)};
        options.inner_size = LogicalSize{120, 80};
        options.decorations = false;
        options.visible = visible;
        options.focus = false;
        auto made = create_window(app, options);
        // An ASSERT macro cannot be used in a function that returns a value, so a failure is
        // recorded here and null is returned for the caller to assert on.
        EXPECT_TRUE(made) << label;
        pump();
        // A window without a native handle also becomes null through value_or(0), so callers have
        // one case to check.
        return made ? reinterpret_cast<HWND>((*made)->native_handle().value_or(0)) : nullptr;
    }

    // The capture over `desk`; the re-read after the grab reports `live_slide`.
    CaptureEnv env_for(CaptureDesk& desk, const std::int32_t& live_slide) {
        // The environment refers to the desk, the fixture's members and live_slide rather than
        // owning them. Callers keep the slide number in a named variable, since a temporary would
        // be gone by the time the callback reads it.
        return CaptureEnv{system,
                          desk,
                          on,
                          [this] { return screenshot_dir(app.paths()); },
                          [&live_slide]() -> base::Result<LiveSlide> {
                              return LiveSlide{false, live_slide, kSlide};
                          },
                          lock};
    }

    shell::App app;
    CaptureSystem system;
    // Null until a test makes the slide; the destructor destroys it only when set.
    HWND slide = nullptr;
    std::atomic<bool> on{true};
    std::mutex lock;
};

// Runs the whole path by hand: the capture call hides windows, grabs and queues a job, then the
// test takes that job and runs the worker's step on its own thread. This makes the file's
// existence certain at the point of checking, without waiting for a thread.
TEST_F(CaptureWin, WritesTheSlidesColourIntoDocumentsWithOurOtherWindowsHiddenDuringTheGrab) {
    ASSERT_FALSE(app.paths().documents.empty());
    // Our windows lie outside the slide: under Wine nothing can be excluded from the picture.
    HWND toolbar = open("toolbar", 1200, 100, true);
    // The canvas starts hidden, so its being visible at the grab and hidden afterwards shows both
    // that the capture brought it up and that it restored the earlier state.
    HWND canvas = open("canvas", 1200, 400, false);
    HWND controls = open("powerpoint_controls", 1200, 700, true);
    slide = make_slide();
    pump();
    ASSERT_TRUE(toolbar && canvas && controls && slide);

    // Upper case on purpose: the folder name checked below carries these digits in lower case. The
    // colon in the presentation name likewise comes out as an underscore.
    const std::string doc = "00112233445566778899AABBCCDDEEFF";
    const fs::path root = *screenshot_dir(app.paths());
    const fs::path target = *target_path(root, "Deck: Q3.pptx", doc, 7);
    std::error_code ignored;
    // A picture left by an earlier run would satisfy the existence check even if this run wrote
    // nothing.
    fs::remove(target, ignored);

    auto desk = std::make_unique<WatchingDesk>(make_win32_capture_desk(app),
                                               std::vector<HWND>{toolbar, canvas, controls});
    auto* watching = desk.get();
    const std::int32_t live_slide = 7;
    CaptureEnv env = env_for(*desk, live_slide);
    CaptureRequest request = slide_request("Deck: Q3.pptx", doc);
    request.ink_revision = "ink-1";
    // Log capture starts before the save so that it holds the phases line as well as the worker's
    // lines.
    base::log::Capture logs;
    ASSERT_TRUE(save_slide_capture(env, request));

    // During the grab: the toolbar hidden, the canvas shown, the controls window left on screen.
    EXPECT_EQ(watching->visible_at_grab, (std::vector<bool>{false, true, true}));
    EXPECT_EQ(watching->hide_count_at_grab, 1);
    // Afterwards as before.
    pump();
    EXPECT_TRUE(::IsWindowVisible(toolbar));
    EXPECT_FALSE(::IsWindowVisible(canvas));
    EXPECT_TRUE(::IsWindowVisible(controls));
    EXPECT_EQ(window::toolbar::CAPTURE_HIDE_COUNT.load(), 0);
    EXPECT_TRUE(logs.contains("powerpoint.capture_phases slide_id=7 prepare_ms="));

    auto* queue = *system.queue();
    ASSERT_EQ(queue->jobs.size(), 1u);
    // The job is moved out and the emptied entry is cleared, so the queue holds nothing when the
    // same ink is saved again below.
    CaptureJob job = std::move(queue->jobs.front());
    queue->jobs.clear();
    FingerprintHistory history;
    run_capture_job(system, history, std::move(job));
    // The log lines become the failure text, so a missing file is reported together with what the
    // worker logged.
    std::string seen;
    for (const auto& line : logs.lines()) seen += line.message + "\n";
    ASSERT_TRUE(fs::exists(target)) << seen;
    EXPECT_EQ(target.parent_path().filename().u8string(),
              u8"PPT-Deck_ Q3.pptx-00112233445566778899aabbccddeeff");
    EXPECT_EQ(target.parent_path().parent_path().filename().u8string(), u8"PPT标注截图");

    std::ifstream in(target, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), {}};
    int w = 0, h = 0, n = 0;
    // The last argument asks for four channels in the decoded data, while n receives the count
    // stored in the file. The check of n therefore proves that the PNG itself has an alpha
    // channel.
    unsigned char* rgba = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()),
                                                static_cast<int>(bytes.size()), &w, &h, &n, 4);
    ASSERT_TRUE(rgba);
    EXPECT_EQ(w, 400);
    EXPECT_EQ(h, 300);
    EXPECT_EQ(n, 4);
    int off = 0;
    for (int i = 0; i < w * h; ++i) {
        const unsigned char* p = rgba + i * 4;
        // Alpha must be exactly 255 and each colour channel may differ by up to 2, so a red of 28
        // to 32 passes. The bytes are promoted to int before the subtraction, which lets a darker
        // pixel give a negative difference for abs.
        if (p[3] != 255 || std::abs(p[0] - 30) > 2 || std::abs(p[1] - 144) > 2 ||
            std::abs(p[2] - 200) > 2)
            ++off;
    }
    stbi_image_free(rgba);
    EXPECT_EQ(off, 0) << "pixels not opaque in the slide's colour";
    // The ledger now holds the revision of the written picture, and the save that follows is
    // skipped although the queue is empty.
    EXPECT_EQ(system.ledger.committed.at(target).ink_revision, "ink-1");

    // The same ink again is skipped without touching a window.
    ASSERT_TRUE(save_slide_capture(env, request));
    EXPECT_TRUE(logs.contains("powerpoint.screenshot skipped_unchanged_or_pending slide_id=7"));
    // Three entries are those of the first grab; a second one would have made six.
    EXPECT_EQ(watching->visible_at_grab.size(), 3u);
}

// The request expects slide 7 while the re-read reports 8, so the capture fails after the windows
// were already changed. The checks cover that error path: the toolbar is back, the canvas is
// hidden again, the hide count is 0 and no job is left behind.
TEST_F(CaptureWin, ASlideChangeDuringTheGrabQueuesNothingAndPutsTheWindowsBack) {
    HWND toolbar = open("toolbar", 1200, 100, true);
    HWND canvas = open("canvas", 1200, 400, false);
    slide = make_slide();
    pump();
    auto desk = make_win32_capture_desk(app);
    const std::int32_t live_slide = 8;
    CaptureEnv env = env_for(*desk, live_slide);
    const CaptureRequest request = slide_request("Deck", "00112233445566778899aabbccddeeff");
    auto saved = save_slide_capture(env, request);
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error(), "PAGE_CHANGED");
    pump();
    EXPECT_TRUE(::IsWindowVisible(toolbar));
    EXPECT_FALSE(::IsWindowVisible(canvas));
    EXPECT_TRUE((*system.queue())->jobs.empty());
    EXPECT_EQ(window::toolbar::CAPTURE_HIDE_COUNT.load(), 0);
}

}  // namespace
}  // namespace tamberlo_desktop_lib::powerpoint_screenshot
