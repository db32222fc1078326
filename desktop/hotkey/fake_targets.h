/*
 * Writes each recorded call as one line of text, the method name followed by its arguments, so a
 * test can compare order and arguments with a plain list of strings. The public fields hold the
 * answers the handlers get back. The list is guarded by a mutex because handlers also call from
 * worker threads; wait_for sleeps on the condition variable that add signals.
 */
#pragma once
// Recording stand-in for the hotkey handlers' targets, for tests.

#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "desktop/hotkey/targets.h"

namespace tamberlo_desktop_lib::hotkey::fakes {

class FakeTargets final : public Targets {
public:
    bool auto_expand = true;
    bool tutorial_takes_zoom = false;
    // An empty value plays the case where no session can begin.
    std::optional<std::uint64_t> next_session = 7;
    base::Status toggle_result;

    std::vector<std::string> calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    void clear() {
        std::lock_guard lock(mutex_);
        calls_.clear();
    }
    // Waits until `count` calls were made (from any thread), at most `timeout`.
    bool wait_for(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(5)) const {
        std::unique_lock lock(mutex_);
        // The predicate is also checked before sleeping, so calls made earlier count. The count
        // runs from the last clear, not from this wait.
        return changed_.wait_for(lock, timeout, [&] { return calls_.size() >= count; });
    }

    void switch_tool(shell::App&, const std::string& name, const std::optional<std::string>& source) override {
        add("switch_tool " + name + (source ? " " + *source : ""));
    }
    // Not recorded: a test sees the setting only through whether set_toolbar_expanded follows.
    bool read_auto_expand(shell::App&) override { return auto_expand; }
    void set_toolbar_expanded(shell::App&, bool expanded) override {
        add(std::string("set_toolbar_expanded ") + (expanded ? "true" : "false"));
    }
    void toggle_toolbar_visible(shell::App&) override { add("toggle_toolbar_visible"); }
    void trace_brush_cursor(shell::App&, const std::string& trace_id, const std::string& label) override {
        add("trace_brush_cursor " + trace_id + " " + label);
    }
    void begin_cursor_trace(shell::App&, const std::string& trace_id) override { add("begin_cursor_trace " + trace_id); }
    bool intercept_screen_zoom(shell::App&) override {
        add("intercept_screen_zoom");
        return tutorial_takes_zoom;
    }
    std::optional<std::uint64_t> begin_screenzoom_session(shell::App&) override {
        add("begin_screenzoom_session");
        return next_session;
    }
    void open_prepared_screenzoom_session(shell::App&, std::uint64_t id) override {
        add("open_prepared_screenzoom_session " + std::to_string(id));
    }
    void save_screenshot(shell::App&) override { add("save_screenshot"); }
    base::Status toggle_cursor_visible(shell::App&) override {
        add("toggle_cursor_visible");
        return toggle_result;
    }

private:
    void add(std::string call) {
        {
            std::lock_guard lock(mutex_);
            calls_.push_back(std::move(call));
        }
        // Signalled after the lock is released, so a woken waiter can take the mutex at once.
        changed_.notify_all();
    }
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<std::string> calls_;
};

}  // namespace tamberlo_desktop_lib::hotkey::fakes
