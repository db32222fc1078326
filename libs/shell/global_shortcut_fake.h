#pragma once
// A stand-in for the operating system behind GlobalShortcuts, for tests: combinations that
// "another program" holds are refused, keys are pressed and released by hand, and every call is
// counted so that a test can check on which thread and under which lock the facility was used.

#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "shell/global_shortcut.h"

namespace shell::fake {

struct SystemState {
    std::mutex mutex;
    std::set<std::uint32_t> registered;      // ids registered with the "system"
    std::set<std::uint32_t> taken_by_others;  // ids another program holds
    std::set<std::uint32_t> refuse_release;   // ids whose release fails
    std::set<std::uint32_t> keys_down;
    bool polling = false;
    int register_calls = 0;
    int unregister_calls = 0;
    // Called at the start of every register and unregister; tests check threads and locks here.
    std::function<void()> on_call;
};

class FakeShortcutSystem final : public ShortcutSystem {
public:
    explicit FakeShortcutSystem(std::shared_ptr<SystemState> state) : state_(std::move(state)) {}

    base::Status register_hotkey(std::uint32_t id, std::uint32_t, std::uint32_t) override {
        notify();
        std::lock_guard lock(state_->mutex);
        ++state_->register_calls;
        if (state_->taken_by_others.contains(id) || state_->registered.contains(id))
            return base::fail("Hot key is already registered.");
        state_->registered.insert(id);
        return {};
    }
    base::Status unregister_hotkey(std::uint32_t id) override {
        notify();
        std::lock_guard lock(state_->mutex);
        ++state_->unregister_calls;
        if (state_->refuse_release.contains(id)) return base::fail("Hot key is not registered.");
        if (!state_->registered.erase(id)) return base::fail("Hot key is not registered.");
        return {};
    }
    bool key_down(std::uint32_t key) override {
        std::lock_guard lock(state_->mutex);
        return state_->keys_down.contains(key);
    }
    void set_polling(bool on) override {
        std::lock_guard lock(state_->mutex);
        state_->polling = on;
    }

private:
    void notify() {
        std::function<void()> hook;
        {
            std::lock_guard lock(state_->mutex);
            hook = state_->on_call;
        }
        if (hook) hook();
    }
    std::shared_ptr<SystemState> state_;
};

// A facility over the fake system, with helpers that play a key press and release.
struct FakeShortcuts {
    std::shared_ptr<SystemState> state = std::make_shared<SystemState>();
    std::shared_ptr<GlobalShortcuts> facility =
        std::make_shared<GlobalShortcuts>(std::make_unique<FakeShortcutSystem>(state));

    // The system reports the combination while its key goes down.
    void press(const Shortcut& shortcut) {
        {
            std::lock_guard lock(state->mutex);
            state->keys_down.insert(shortcut.key);
        }
        facility->on_hotkey(shortcut.id);
    }
    // A poll with the key still down, as when it is held.
    void hold_tick() { facility->on_poll(); }
    void release(const Shortcut& shortcut) {
        {
            std::lock_guard lock(state->mutex);
            state->keys_down.erase(shortcut.key);
        }
        facility->on_poll();
    }
    void tap(const Shortcut& shortcut) {
        press(shortcut);
        release(shortcut);
    }
    bool system_holds(const Shortcut& shortcut) {
        std::lock_guard lock(state->mutex);
        return state->registered.contains(shortcut.id);
    }
};

}  // namespace shell::fake
