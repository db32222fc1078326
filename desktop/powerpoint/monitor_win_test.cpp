/*
 * Runs the real Windows environment on a real monitor thread and observes it from the test's
 * thread. The probe driver, built on the monitor thread, hands its findings back through the
 * promises in `Seen`, and its window counts the message that arrives through the pump. Dropping
 * the bridge's sender ends the thread, after which the test waits for `com_uninit` to be counted.
 * The second test makes COM start-up fail and looks at the replies and the absence of broadcasts.
 */
#include "desktop/powerpoint/monitor_win.h"

#include <objbase.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "desktop/powerpoint/request.h"
#include "desktop/powerpoint/test_support.h"
#include "shell/panic.h"

namespace tamberlo_desktop_lib::powerpoint {
namespace {

using namespace std::chrono_literals;
using testing::BridgeApp;

// Filled on the monitor thread and read on the test's, hence promises and atomics. A promise takes
// one value, so one `Seen` serves one driver.
struct Seen {
    std::promise<std::string> thread_name;
    std::promise<APTTYPE> apartment;
    std::promise<HWND> window;
    std::atomic<int> posted{0};
    std::atomic<int> uninits{0};
};
Seen* g_seen = nullptr;

LRESULT CALLBACK probe_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_APP + 7 && g_seen) ++g_seen->posted;
    return ::DefWindowProcW(hwnd, msg, wp, lp);
}

// Made on the monitor thread: notes where it runs and owns a message-only window there.
struct ProbeDriver final : MonitorDriver {
    HWND hwnd = nullptr;
    explicit ProbeDriver(Seen& seen) {
        seen.thread_name.set_value(shell::current_thread_name());
        APTTYPE type{};
        APTTYPEQUALIFIER qualifier{};
        // A failed query is passed on as APTTYPE_CURRENT, which the test does not accept as
        // single-threaded.
        seen.apartment.set_value(
            SUCCEEDED(::CoGetApartmentType(&type, &qualifier)) ? type : APTTYPE_CURRENT);
        WNDCLASSW wc{};
        wc.lpfnWndProc = probe_proc;
        wc.hInstance = ::GetModuleHandleW(nullptr);
        wc.lpszClassName = L"TamberloMonitorProbe";
        ::RegisterClassW(&wc);
        // A posted message goes to the queue of the thread that created the window, so the count
        // rises only if the monitor thread pumps.
        hwnd = ::CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                 wc.hInstance, nullptr);
        seen.window.set_value(hwnd);
    }
    bool session_bound() const override { return false; }
    base::Status handle(MonitorState&, const BridgeRequest&) override {
        return base::fail("unused");
    }
    void poll(MonitorState&) override {}
    void probe(MonitorState&) override {}
    void idle_release(MonitorState&) override {}
    void shut_down(MonitorState&) override {
        // Windows lets only the creating thread destroy a window, so this belongs in the driver's
        // shutdown and not in the test body.
        if (hwnd) ::DestroyWindow(hwnd);
        hwnd = nullptr;
    }
};

template <class F>
bool eventually(F done, std::chrono::milliseconds limit = 5s) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

TEST(MonitorThreadWin,
     RunsNamedInASingleThreadedApartmentPumpsMessagesAndUninitialisesOnceAtTheEnd) {
    Seen seen;
    g_seen = &seen;
    auto env = windows_monitor_environment();
    auto real_uninit = env.com_uninit;
    // Counts, then still calls the real function, so the apartment the thread entered is left
    // again.
    env.com_uninit = [&seen, real_uninit] {
        ++seen.uninits;
        real_uninit();
    };
    env.make_driver = [&seen](shell::App&) {
        return std::unique_ptr<MonitorDriver>(new ProbeDriver(seen));
    };
    BridgeApp fixture(monitor_launcher(env));
    ASSERT_TRUE(ensure_monitor(*fixture.app));

    auto name = seen.thread_name.get_future();
    auto apartment = seen.apartment.get_future();
    auto window = seen.window.get_future();
    // The window is the last promise the driver's constructor sets; once it is ready, the name and
    // apartment are too.
    ASSERT_EQ(window.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(name.get(), "powerpoint-monitor");
    // Single-threaded; the first such apartment of a process counts as its main one.
    const APTTYPE type = apartment.get();
    EXPECT_TRUE(type == APTTYPE_STA || type == APTTYPE_MAINSTA) << type;
    HWND hwnd = window.get();
    ASSERT_NE(hwnd, nullptr);
    ASSERT_TRUE(::PostMessageW(hwnd, WM_APP + 7, 0, 0));
    EXPECT_TRUE(eventually([&] { return seen.posted.load() == 1; }));

    // The only sender left is the bridge's: dropping it ends the thread.
    fixture.bridge().requests = {};
    EXPECT_TRUE(eventually([&] { return seen.uninits.load() == 1; }));
    // Leaves time for a second uninit to show up before the count is read again.
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(seen.uninits.load(), 1);
    g_seen = nullptr;
}

TEST(MonitorThreadWin, WhenTheThreadsApartmentIsTakenEveryRequestAnswersCOMInit) {
    auto env = windows_monitor_environment({.enter_multithreaded_first = true});
    BridgeApp fixture(monitor_launcher(env));
    // The second request shows that the loop goes on answering after the failed start-up instead
    // of ending with the first reply.
    for (BridgeRequest r :
         {BridgeRequest(requests::Connect{}), BridgeRequest(requests::Disconnect{})}) {
        auto reply = request(*fixture.app, r);
        ASSERT_FALSE(reply);
        EXPECT_TRUE(reply.error().starts_with("COM_INIT: ")) << reply.error();
        EXPECT_TRUE(reply.error().ends_with("0x80010106")) << reply.error();  // RPC_E_CHANGED_MODE
    }
    EXPECT_TRUE(fixture.events->events().empty());
}

}  // namespace
}  // namespace tamberlo_desktop_lib::powerpoint
