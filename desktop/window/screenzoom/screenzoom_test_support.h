#pragma once
// The zoom's world for its native tests: a fake environment whose clock answers every wait at
// once, and a State over it.

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "desktop/window/screenzoom/screenzoom.h"

namespace tamberlo_desktop_lib::window::screenzoom::test_support {

using shell::RecvTimeoutError;
using std::chrono::milliseconds;

// The world around the zoom. What the page answers is set per test: `answer_open` runs inside the
// emission of "screenzoom-open-requested" (as a page that answers at once), `wait_outcome` is
// what the clock gives a wait that got nothing.
struct FakeEnv final : Env {
    std::vector<std::string> journal;
    std::vector<std::pair<std::string, nlohmann::json>> emitted;
    std::vector<milliseconds> waits;
    std::vector<std::uint64_t> scheduled;
    bool canvas_visible = false;
    bool trial_canvas = false;
    bool current_page = true;
    bool schedule_fails = false;
    bool emit_fails = false;
    bool magnifier_open = false;
    command::PowerPointState snapshot;
    std::optional<command::PowerPointState>
        second_snapshot;  // what the show looks like after the wait
    int snapshots = 0;
    std::function<void(const nlohmann::json&)> answer_open;
    std::function<void()> during_wait;
    State* state = nullptr;

    base::Status schedule_setup(std::uint64_t session_id) override {
        if (schedule_fails) return base::fail("the main loop has ended");
        scheduled.push_back(session_id);
        return {};
    }
    base::Status emit_to_canvas(const std::string& event, const std::string& payload) override {
        if (emit_fails) return base::fail("no canvas webview");
        auto json = nlohmann::json::parse(payload);
        emitted.emplace_back(event, json);
        if (event == kOpenRequestedEvent && answer_open) answer_open(json);
        return {};
    }
    void hide_window(Handle w) override { journal.push_back("hide " + std::to_string(w)); }
    base::Status destroy_window(Handle w) override {
        journal.push_back("destroy " + std::to_string(w));
        return {};
    }
    bool post_to_preview(Handle w, std::uint32_t message, std::uint64_t wparam,
                         std::int64_t lparam) override {
        journal.push_back("post " + std::to_string(w) + " " + std::to_string(message) + " " +
                          std::to_string(wparam) + " " + std::to_string(lparam));
        return true;
    }
    void request_canvas_clear(bool exit_brush) override {
        journal.push_back(std::string("canvas clear exitBrush=") + (exit_brush ? "true" : "false"));
    }
    bool is_canvas_visible() override { return canvas_visible; }
    bool trial_uses_canvas_tool() override { return trial_canvas; }
    command::PowerPointState status_snapshot() override {
        ++snapshots;
        if (snapshots > 1 && second_snapshot) return *second_snapshot;
        return snapshot;
    }
    bool is_current_page(const command::PowerPointState&) override { return current_page; }
    void spawn_blocking(std::function<void()> fn) override { fn(); }
    std::expected<bool, RecvTimeoutError> receive(shell::Receiver<bool>& from,
                                                  milliseconds timeout) override {
        waits.push_back(timeout);
        if (during_wait) during_wait();
        // Whatever arrived before the wait, or what the channel says now; never a real wait.
        auto got = from.try_recv();
        if (got) return *got;
        if (got.error() == shell::TryRecvError::Disconnected)
            return std::unexpected(RecvTimeoutError::Disconnected);
        return std::unexpected(RecvTimeoutError::Timeout);
    }
    base::Result<bool> close_magnifier_if_open() override {
        journal.push_back("close magnifier");
        const bool was = magnifier_open;
        magnifier_open = false;
        return was;
    }
};

struct Zoom {
    std::shared_ptr<FakeEnv> env = std::make_shared<FakeEnv>();
    State state{env};
    Zoom() { env->state = &state; }
    void link(std::uint64_t session, std::uint64_t revision, bool with_view) {
        command::ScreenZoomCanvasState s;
        s.session_id = session;
        s.revision = revision;
        if (with_view) s.view = command::ScreenZoomView{2, 480, 270, 0, 0, 0, 0, 1};
        state.canvas_link = s;
    }
};

}  // namespace tamberlo_desktop_lib::window::screenzoom::test_support
