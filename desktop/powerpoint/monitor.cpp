/*
 * Runs the request loop on one thread: once the apartment is entered, it builds the driver and
 * repeats pump, wait and turn until the request channel closes. A turn hands at most one request
 * to the driver, polls a bound show and only then answers, so the reply carries the state as it
 * stands after the poll. The probe and the controls idle timer follow the reply, so no requester
 * waits for them. MonitorState is lent to the driver by reference on each call, while the
 * published state behind the handles is read under its own mutex.
 */
#include "desktop/powerpoint/monitor.h"

#include <algorithm>

#include "base/log.h"
#include "desktop/powerpoint/controls.h"
#include "shell/panic.h"
#include "shell/thread.h"

namespace tamberlo_desktop_lib::powerpoint {

void UnavailableDriver::idle_release(MonitorState& state) {
    // Without an app, as with the default constructor argument, nothing is released.
    if (app_) release_idle_controls(state.controls_idle, *app_);
}

Monitor::Monitor(shell::App& app, MonitorEnvironment env, MonitorHandles handles,
                 std::unique_ptr<MonitorDriver> driver)
    : app_(app), env_(std::move(env)), driver_(std::move(driver)) {
    // Read through env_, because the parameter env has already been moved from.
    const auto start = env_.now();
    state_.next_probe = start;  // the first probe is due at once
    state_.last_page_change = start;
    state_.handles = std::move(handles);
}

// Lets a turn go on with its next step when this one throws. Whatever fn changed in the state
// before the throw stays changed.
void Monitor::guarded(const char* what, const std::function<void()>& fn) {
    try {
        fn();
    } catch (...) {
        shell::report_panic(std::string("powerpoint.monitor ") + what + " panicked: " +
                            shell::current_exception_text().value_or("unknown exception"));
    }
}

base::Status Monitor::handle(const BridgeRequest& request) {
    // Success without the driver: the answer to a Sync is simply the state after this turn's poll.
    if (std::holds_alternative<requests::Sync>(request)) return {};
    try {
        return driver_->handle(state_, request);
    } catch (...) {
        shell::report_panic(
            "powerpoint.monitor " + std::string(request_name(request)) +
            " panicked: " + shell::current_exception_text().value_or("unknown exception"));
        return base::fail(kMonitorFailed);
    }
}

void Monitor::turn(std::optional<RequestItem> item) {
    std::optional<shell::Sender<BridgeReply>> reply;
    base::Status result;
    if (item) {
        // An item with no reply channel is still handled; only one whose requester stopped
        // listening is dropped.
        if (item->reply && !item->reply->receiver_alive()) {
            // The requester was told "TIMEOUT" and has moved on: acting now would surprise it.
            base::log::info(kTarget, "powerpoint.request dropped kind=" +
                                         std::string(request_name(item->request)) +
                                         " reason=requester_gone");
        } else {
            // The sender is kept aside and not used yet, since the poll below may still change
            // what the reply has to say.
            result = handle(item->request);
            reply = std::move(item->reply);
        }
        item.reset();
    }

    if (driver_->session_bound()) guarded("poll", [this] { driver_->poll(state_); });

    if (reply) {
        // Asked after the poll, which can itself drop the session. The disconnected state is
        // published first, so the snapshot below already contains it, together with the error of a
        // failed request.
        if (!driver_->session_bound()) {
            state_.placement_cache.clear();
            PowerPointState disconnected;
            if (!result) disconnected.error = result.error();
            emit_state(app_, *state_.handles.state, std::move(disconnected));
        }
        if (!result) base::log::error(kTarget, "powerpoint.operation failed: " + result.error());
        PowerPointState snapshot;
        {
            // The lock covers the copy only; the reply is sent outside it.
            std::lock_guard lock(state_.handles.state->mutex);
            snapshot = state_.handles.state->value;
        }
        // A reply nobody receives any more is discarded.
        (void)reply->try_send(result ? BridgeReply(std::move(snapshot))
                                     : BridgeReply(base::fail(result.error())));
        reply.reset();
    }

    if (!driver_->session_bound()) {
        const auto now = env_.now();
        if (now >= state_.next_probe) {
            // Set before the probe runs, so a probe that throws also waits the full interval. It
            // counts from now, not from the missed due time: with idle turns every 150 ms, a probe
            // at 0 is due again at 1000 and runs at 1050.
            state_.next_probe = now + kProbeInterval;
            guarded("probe", [this] { driver_->probe(state_); });
        }
    }

    auto& idle = state_.controls_idle;
    if (idle.deadline && env_.now() >= *idle.deadline) {
        // Cleared first, so that one deadline leads to one release even if the release throws.
        idle.deadline.reset();
        guarded("idle release", [this] { driver_->idle_release(state_); });
    }

    if (!idle.closing.empty()) {
        // A closing window counts as gone when its message arrives or its sender has vanished; an
        // empty channel keeps it in the list. The outer check makes the log line appear once, on
        // the turn that empties the list.
        std::erase_if(idle.closing, [](shell::Receiver<Unit>& closing) {
            auto got = closing.try_recv();
            return got.has_value() || got.error() == shell::TryRecvError::Disconnected;
        });
        if (idle.closing.empty())
            base::log::info(kTarget, "powerpoint.controls idle release finished");
    }
}

void Monitor::shut_down() {
    guarded("shut-down", [this] { driver_->shut_down(state_); });
    state_.last_detection_error.reset();
    state_.controls_idle = {};
    state_.placement_cache.clear();
}

void monitor_loop(shell::App& app, MonitorEnvironment env, MonitorHandles handles,
                  shell::Receiver<RequestItem> receiver) {
    base::log::info(kTarget, "powerpoint.monitor started");
    if (auto com = env.com_init(); !com) {
        base::log::error(kTarget, "powerpoint COM initialization failed: " + com.error());
        const std::string text = "COM_INIT: " + com.error();
        // Nothing is broadcast in this mode, and the apartment was never entered: no
        // CoUninitialize.
        while (auto item = receiver.recv()) {
            // Each request is answered with the start-up error until the channel closes, so
            // requesters learn the reason at once.
            if (item->reply) (void)item->reply->try_send(base::fail(text));
        }
        return;
    }
    // The functions used by the loop are copied out here because env is moved into the monitor
    // below.
    auto driver = env.make_driver(app);
    auto wait = env.wait;
    auto pump = env.pump;
    auto uninit = env.com_uninit;
    Monitor monitor(app, std::move(env), std::move(handles), std::move(driver));
    for (;;) {
        try {
            pump();
        } catch (...) {
            shell::report_panic("powerpoint.monitor message pump panicked: " +
                                shell::current_exception_text().value_or("unknown exception"));
        }
        auto got = wait(receiver, kMonitorWait);
        if (!got && got.error() == shell::RecvTimeoutError::Disconnected) break;
        // A timeout still makes a turn, with no item: polling, probing and the idle timer depend
        // on it.
        monitor.turn(got ? std::optional<RequestItem>(std::move(*got)) : std::nullopt);
    }
    // Must come before uninit: COM objects have to be released while the apartment is still
    // entered.
    monitor.shut_down();
    uninit();
}

MonitorLauncher monitor_launcher(MonitorEnvironment env) {
    MonitorLauncher launcher;
    launcher.spawn = [](std::string name, std::function<void()> body) -> base::Status {
        auto thread = shell::spawn_thread(std::move(name), 0, std::move(body));
        if (!thread) return base::fail(thread.error());
        return {};  // never joined: the thread runs until the channel closes
    };
    launcher.loop = [env = std::move(env)](shell::App& app, MonitorHandles handles,
                                           shell::Receiver<RequestItem> receiver) {
        // The captured env is copied for each run, so the launcher keeps its own.
        monitor_loop(app, env, std::move(handles), std::move(receiver));
    };
    return launcher;
}

}  // namespace tamberlo_desktop_lib::powerpoint
