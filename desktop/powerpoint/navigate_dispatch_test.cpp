// Slide presses as the pages send them: through the command dispatcher and the bridge's port to
// a stand-in monitor, with no transport thread that runs the calls itself (as WebView2's messages
// arrive).

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>
#include <vector>

#include "desktop/command/dispatcher.h"
#include "desktop/powerpoint/request.h"
#include "desktop/powerpoint/service.h"
#include "desktop/powerpoint/test_support.h"

namespace tamberlo_desktop_lib::powerpoint {
namespace {

using nlohmann::json;
using Answer = base::Result<json>;

// A show of 200 slides behind a stand-in monitor thread: every turn asked of it moves the show
// and publishes the state. The first turn is held until `release`.
struct HeldShow {
    std::mutex mutex;
    std::vector<std::string> turns;
    std::atomic<bool> release{false};
    std::atomic<bool> first_running{false};
    std::thread thread;

    // After the app: its end closes the requests' channel, which ends the monitor's loop.
    ~HeldShow() {
        if (thread.joinable()) thread.join();
    }
    MonitorLauncher launcher() {
        MonitorLauncher l;
        l.spawn = [this](std::string, std::function<void()> body) -> base::Status {
            thread = std::thread(std::move(body));
            return {};
        };
        l.loop = [this](shell::App&, MonitorHandles handles, shell::Receiver<RequestItem> rx) {
            while (auto item = rx.recv()) {
                PowerPointState next;
                {
                    std::lock_guard lock(handles.state->mutex);
                    next = handles.state->value;
                }
                std::string turn;
                if (auto* n = std::get_if<requests::Navigate>(&item->request)) {
                    next.slide_index += n->direction;
                    turn = "Navigate " + std::to_string(n->direction);
                } else if (auto* g = std::get_if<requests::GotoSlide>(&item->request)) {
                    next.slide_index = g->slide_index;
                    turn = "GotoSlide " + std::to_string(g->slide_index);
                }
                if (!turn.empty()) {
                    {
                        std::lock_guard lock(mutex);
                        turns.push_back(turn);
                    }
                    if (!first_running.exchange(true))
                        while (!release.load()) std::this_thread::yield();
                    ++next.page_epoch;
                    std::lock_guard lock(handles.state->mutex);
                    handles.state->value = next;
                }
                if (item->reply) (void)item->reply->try_send(BridgeReply(next));
            }
        };
        return l;
    }
    std::vector<std::string> asked() {
        std::lock_guard lock(mutex);
        return turns;
    }
};

// Waits for a state the test arranged, ten seconds at most (a ceiling, not a measure).
template <class F>
bool eventually(F done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// More presses than there are command workers, all sent while the first turn runs: every one
// reaches the queue at once and the burst costs one more turn; meanwhile another asynchronous
// command is answered, so the waiting presses hold no worker.
TEST(SlidePressesThroughTheDispatcher, MorePressesThanWorkersGoAsOneJumpAndLeaveTheWorkersFree) {
    HeldShow show;
    testing::BridgeApp bridge_app(show.launcher());
    // Whatever fails below, the held turn ends before the app waits for its tasks.
    struct Release {
        HeldShow& show;
        ~Release() { show.release = true; }
    } release_on_exit{show};
    shell::App& app = *bridge_app.app;
    command::install(app, nullptr);
    command::ports(app).set(std::make_shared<BridgePort>());
    {
        PowerPointState start;
        start.connected = true;
        start.session_id = "s1";
        start.slide_id = 256;
        start.slide_index = 1;
        start.slide_count = 200;
        start.page_epoch = 3;
        std::lock_guard lock(bridge_app.bridge().state->mutex);
        bridge_app.bridge().state->value = start;
    }
    auto send = [&app](std::string cmd, json payload) {
        auto answer = std::make_shared<std::promise<Answer>>();
        auto future = answer->get_future();
        app.invoke_handler()(
            app, shell::InvokeRequest{"settings", std::move(cmd), std::move(payload), std::nullopt},
            [answer](Answer r) { answer->set_value(std::move(r)); });
        return future;
    };
    const json press = {{"direction", 1}, {"sessionId", "s1"}, {"slideId", 256}};

    // The workers of the app: one a core, two at least.
    const std::size_t presses = 4 * std::max<std::size_t>(2, std::thread::hardware_concurrency());
    std::vector<std::future<Answer>> answers;
    answers.push_back(send("powerpoint_navigate", press));
    ASSERT_TRUE(eventually([&] { return show.first_running.load(); }))
        << "the first turn never began";
    for (std::size_t i = 1; i < presses; ++i) answers.push_back(send("powerpoint_navigate", press));
    EXPECT_TRUE(eventually([&] {
        return bridge_app.bridge().slide_presses.waiting() == presses - 1;
    })) << bridge_app.bridge().slide_presses.waiting()
        << " of " << presses - 1 << " presses reached the queue while the turn ran";

    auto other = send("list_native_cursor_packs", json::object());
    EXPECT_EQ(other.wait_for(std::chrono::seconds(10)), std::future_status::ready)
        << "an asynchronous command waited behind the presses";

    show.release = true;
    for (auto& a : answers) {
        ASSERT_EQ(a.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        const auto r = a.get();
        ASSERT_TRUE(r) << r.error();
    }
    EXPECT_EQ(show.asked(),
              (std::vector<std::string>{"Navigate 1", "GotoSlide " + std::to_string(1 + presses)}));
}

}  // namespace
}  // namespace tamberlo_desktop_lib::powerpoint
