#pragma once
// An app with a hand-driven main loop and a recorder of its events, for the bridge's tests.

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "desktop/powerpoint/bridge.h"
#include "shell/app.h"
#include "shell/main_loop.h"

namespace tamberlo_desktop_lib::powerpoint::testing {

struct EventRecorder final : shell::EventTransport {
    struct Event {
        std::string label;  // "*" for every window
        std::string name;
        std::string payload;
    };
    std::function<void()> on_deliver;  // runs inside deliver, before the event is kept
    void deliver(const std::optional<std::string>& label, const std::string& event,
                 const std::string& payload) override {
        if (on_deliver) on_deliver();
        std::lock_guard lock(mutex);
        seen.push_back({label.value_or("*"), event, payload});
    }
    std::vector<Event> events() const {
        std::lock_guard lock(mutex);
        return seen;
    }
    std::vector<nlohmann::json> states() const {
        std::vector<nlohmann::json> out;
        for (const auto& e : events())
            if (e.name == kStateEvent) out.push_back(nlohmann::json::parse(e.payload));
        return out;
    }
    mutable std::mutex mutex;
    std::vector<Event> seen;
};

struct BridgeApp {
    std::unique_ptr<shell::App> app;
    std::shared_ptr<EventRecorder> events = std::make_shared<EventRecorder>();

    explicit BridgeApp(MonitorLauncher launcher = {}) {
        const auto folder = std::filesystem::temp_directory_path() / "tamberlo-bridge-test";
        app = std::make_unique<shell::App>(
            shell::Identity{"Tamberlo", "1.0.0", "test.tamberlo"},
            shell::Paths{folder / "roaming", folder / "local", folder / "res", folder},
            std::make_unique<shell::QueueLoop>());
        static_cast<shell::QueueLoop&>(app->loop()).drain();  // this thread is the main thread
        app->set_event_transport(events);
        init(*app, std::move(launcher));
    }
    Bridge& bridge() { return app->state<Bridge>(); }
};

// A launcher that reports a start and never runs the body.
inline MonitorLauncher inert_launcher(std::shared_ptr<int> starts = std::make_shared<int>(0)) {
    MonitorLauncher l;
    l.spawn = [starts](std::string, std::function<void()>) -> base::Status {
        ++*starts;
        return {};
    };
    l.loop = [](shell::App&, MonitorHandles, shell::Receiver<RequestItem>) {};
    return l;
}

}  // namespace tamberlo_desktop_lib::powerpoint::testing
