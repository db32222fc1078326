// Screenshot timings on the real screen: one save from the command's body to the file, then the
// grab, the PNG encoding (into memory) and the file write apart; working set and GDI objects
// before and after 50 saves. Run under Wine: scripts/wine-run
// build/windows/bin/tamberlo_screenshot_bench.exe

#include <objbase.h>
#include <psapi.h>
#include <wincodec.h>
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>
#include <vector>

#include "base/log.h"
#include "base/win/com_ptr.h"
#include "desktop/screenshot/screencapture_win.h"
#include "desktop/screenshot/screenshot_port.h"
#include "desktop/screenshot/screenshot_win.h"
#include "desktop/window/cursor/cursor.h"
#include "shell/app.h"
#include "shell/platform.h"
#include "shell/store.h"
#include "shell/webview/window.h"

namespace {

namespace fs = std::filesystem;
namespace sc = tamberlo_desktop_lib::screencapture;
namespace shot = tamberlo_desktop_lib::screenshot;
using base::win::ComPtr;
using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Handles what is queued and returns without waiting. main runs no message loop, so queued window
// work such as the toasts gets its turn on this thread only when this is called.
void pump() {
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
}

struct Usage {
    double working_set_mib;
    DWORD gdi_objects;
};
// Both numbers are for the whole process, so they show growth only as a difference between two
// calls.
Usage usage() {
    PROCESS_MEMORY_COUNTERS pmc{};
    pmc.cb = sizeof pmc;
    ::GetProcessMemoryInfo(::GetCurrentProcess(), &pmc, sizeof pmc);
    return {pmc.WorkingSetSize / (1024.0 * 1024.0),
            ::GetGuiResources(::GetCurrentProcess(), GR_GDIOBJECTS)};
}

// Sorts a copy, so saves.front() is still the first save when the results are printed. An even
// count gives the upper middle value: of 50, index 25. The list must not be empty.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main() {
    // Drops the log records so that writing them does not add to the timings.
    base::log::set_sink([](const base::log::Record&) {});
    shell::App app({"Tamberlo", "1.0.0", "com.dervaniapp.desktop"}, {},
                   shell::make_windows_main_loop());
    auto queue = std::make_shared<tamberlo_desktop_lib::window::cursor::ActionQueue>();
    queue->set_link(tamberlo_desktop_lib::window::cursor::Link::Connected);
    // capture_monitor refuses to work without a registered CursorState.
    app.manage<tamberlo_desktop_lib::window::cursor::CursorState>(queue, false);
    // Stands in for the consumer of cursor actions by taking and dropping them. A take that times
    // out after 200 ms just tries again; only Closed ends the thread.
    std::thread reader([queue] {
        std::optional<tamberlo_desktop_lib::window::cursor::QueuedAction> item;
        while (queue->take(item, std::chrono::milliseconds(200)) !=
               tamberlo_desktop_lib::window::cursor::ActionQueue::Taken::Closed) {
        }
    });

    const fs::path folder = fs::temp_directory_path() / "tamberlo-screenshot-bench";
    // The folder name is fixed, so leftovers of an earlier run are cleared first.
    fs::remove_all(folder);
    fs::create_directories(folder / "roaming");
    auto stores = std::make_shared<shell::StoreCollection>(folder / "roaming");
    {
        auto store = shot::open_store(*stores);
        (*store)->set(shot::kSaveDirectoryKey, (folder / "shots").string());
    }
    // Must exist before the first save: a chosen folder that is missing is not created, and the
    // save would fail.
    fs::create_directories(folder / "shots");
    // Installed before the next line asks the app for its screenshot port.
    shot::use_screenshot_port(app, stores);
    auto port = tamberlo_desktop_lib::command::ports(app).screenshots();

    auto screen = shell::webview::platform_screen();
    auto primary = screen->primary_monitor();
    if (!primary || !*primary) {
        std::fprintf(stderr, "no primary monitor\n");
        return 1;
    }
    // The pointer is then put 10 pixels inside this monitor, because a save captures the monitor
    // under the pointer.
    const auto& m = **primary;
    std::printf("monitor %dx%d at %d,%d\n", m.size.width, m.size.height, m.position.x,
                m.position.y);
    ::SetCursorPos(m.position.x + 10, m.position.y + 10);

    // The whole save, command body to file (toast handed to the main thread, drawn between saves).
    constexpr int kRounds = 50;
    // Work already queued is done before the first reading, so it does not count as growth.
    pump();
    const Usage before = usage();
    std::vector<double> saves;
    std::vector<std::pair<int, double>> growth;  // working set after so many saves
    for (int i = 0; i < kRounds; ++i) {
        // Read before save number i + 1, so exactly i saves are behind each value.
        if (i == 10 || i == 25) growth.emplace_back(i, usage().working_set_mib);
        const auto start = Clock::now();
        auto saved = port->screenshot_save(app);
        saves.push_back(ms_since(start));
        if (!saved) {
            std::fprintf(stderr, "save failed: %s\n", saved.error().c_str());
            return 1;
        }
        // Outside the timed span: handling the toast's messages is not part of the save's time.
        pump();
    }
    // Lets the last toast run out before the final reading, so that what it holds is not taken for
    // a leak.
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    pump();  // the last toast ends
    const Usage after = usage();

    // The parts apart, on this thread's own COM and factory.
    ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    std::vector<double> grabs, encodes, writes;
    std::size_t bytes = 0;
    {
        ComPtr<IWICImagingFactory> factory;
        ::CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                           IID_IWICImagingFactory, factory.put_void());
        const sc::MonitorRect rect{m.position.x, m.position.y,
                                   static_cast<std::uint32_t>(m.size.width),
                                   static_cast<std::uint32_t>(m.size.height)};
        for (int i = 0; i < 20; ++i) {
            auto start = Clock::now();
            // Times the grab with the coordinator's work around it, not the bare blit_monitor.
            auto picture = sc::capture_monitor(app, factory.get(), rect);
            grabs.push_back(ms_since(start));
            if (!picture) return 1;

            // Encoding into memory: the encoder's work without the disk.
            start = Clock::now();
            // The stream is created with TRUE and so owns its memory: the block is unlocked below
            // but not freed by hand, and is valid only while the stream lives.
            ComPtr<IStream> memory;
            ::CreateStreamOnHGlobal(nullptr, TRUE, memory.put());
            ComPtr<IWICBitmapEncoder> encoder;
            factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, encoder.put());
            encoder->Initialize(memory.get(), WICBitmapEncoderNoCache);
            ComPtr<IWICBitmapFrameEncode> frame;
            ComPtr<IPropertyBag2> bag;
            encoder->CreateNewFrame(frame.put(), bag.put());
            frame->Initialize(bag.get());
            frame->SetSize(rect.width, rect.height);
            // SetPixelFormat may write back the nearest format the encoder supports, so it needs a
            // variable and not the constant.
            WICPixelFormatGUID format = GUID_WICPixelFormat32bppPBGRA;
            frame->SetPixelFormat(&format);
            frame->WriteSource(picture->get(), nullptr);
            // The frame has to be committed before the encoder, which then finishes the file in
            // the stream.
            frame->Commit();
            encoder->Commit();
            encodes.push_back(ms_since(start));

            HGLOBAL global = nullptr;
            ::GetHGlobalFromStream(memory.get(), &global);
            STATSTG stat{};
            memory->Stat(&stat, STATFLAG_NONAME);
            // The length comes from the stream because the memory block behind it may be larger
            // than what was written.
            bytes = static_cast<std::size_t>(stat.cbSize.QuadPart);
            const void* data = ::GlobalLock(global);
            start = Clock::now();
            // The temporary stream is destroyed at the end of the statement, so flushing and
            // closing the file fall within the timed span.
            std::ofstream(folder / "write.png", std::ios::binary)
                .write(static_cast<const char*>(data), bytes);
            writes.push_back(ms_since(start));
            ::GlobalUnlock(global);
        }
    }
    ::CoUninitialize();

    std::printf(
        "save, command body to file: median %.1f ms, first %.1f ms, worst %.1f ms (%d saves)\n",
        median(saves), saves.front(), *std::max_element(saves.begin(), saves.end()), kRounds);
    std::printf("grab (capture_monitor): median %.1f ms\n", median(grabs));
    std::printf("encode (PNG into memory): median %.1f ms, %zu bytes\n", median(encodes), bytes);
    std::printf("write (bytes to file): median %.1f ms\n", median(writes));
    // The gap between the two numbers is roughly what a save spends on the rest, such as settings,
    // folder checks and reserving the name; medians do not add up exactly.
    std::printf("grab + encode + write = %.1f ms of the save's %.1f ms\n",
                median(grabs) + median(encodes) + median(writes), median(saves));
    std::printf("working set before %.1f MiB, after %d saves %.1f MiB (%+.1f MiB)\n",
                before.working_set_mib, kRounds, after.working_set_mib,
                after.working_set_mib - before.working_set_mib);
    for (const auto& [n, mib] : growth)
        std::printf("  working set after %d saves %.1f MiB\n", n, mib);
    std::printf("GDI objects before %lu, after %lu (%+ld)\n", before.gdi_objects, after.gdi_objects,
                static_cast<long>(after.gdi_objects) - static_cast<long>(before.gdi_objects));
    // Must come before join: the reader leaves its loop only once the queue reports Closed.
    queue->close_senders();
    reader.join();
    fs::remove_all(folder);
    shell::end_process(0);
}
