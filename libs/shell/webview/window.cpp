/*
 * Keeps the installed backend and the application-wide hooks in one registry per App, and creates
 * and finds webview windows. A host must be installed before create_window() can succeed. The
 * registry's mutex is held only while the registry is read or changed: the host and the hooks are
 * called from copies after it is released, so they may call back into these functions without a
 * deadlock.
 */
#include "shell/webview/window.h"

namespace shell::webview {
namespace {

struct Registry {
    std::mutex mutex;
    std::shared_ptr<Host> host;
    std::vector<ReadyHook> ready;
    std::vector<EventHook> events;
};

Registry& registry(App& app) {
    // Managing is not atomic with the look-up; one process-wide lock makes it so.
    static std::mutex creating;
    std::lock_guard lock(creating);
    if (auto* found = app.try_state<Registry>()) return *found;
    return app.manage<Registry>();
}

}  // namespace

void install_host(App& app, std::shared_ptr<Host> host) {
    auto& r = registry(app);
    std::lock_guard lock(r.mutex);
    r.host = std::move(host);
}

bool has_host(App& app) {
    auto& r = registry(app);
    std::lock_guard lock(r.mutex);
    return r.host != nullptr;
}

base::Result<std::shared_ptr<WebviewWindow>> create_window(App& app, const WindowOptions& options) {
    std::shared_ptr<Host> host;
    {
        auto& r = registry(app);
        std::lock_guard lock(r.mutex);
        host = r.host;
    }
    if (!host) return base::fail("no webview backend is installed");
    // An early answer only. Two threads can both get past it with the same label, so the host has
    // to refuse a taken label itself.
    if (app.window(options.label)) return base::fail("a window with label `" + options.label + "` already exists");
    return host->create(app, options);
}

std::shared_ptr<WebviewWindow> find_window(const App& app, const std::string& label) {
    auto window = app.window(label);
    if (!window || !window->is_webview()) return nullptr;
    return std::dynamic_pointer_cast<WebviewWindow>(window);
}

void add_ready_hook(App& app, ReadyHook hook) {
    auto& r = registry(app);
    std::lock_guard lock(r.mutex);
    r.ready.push_back(std::move(hook));
}

void add_event_hook(App& app, EventHook hook) {
    auto& r = registry(app);
    std::lock_guard lock(r.mutex);
    r.events.push_back(std::move(hook));
}

void run_ready_hooks(App& app, WebviewWindow& window) {
    std::vector<ReadyHook> hooks;
    {
        auto& r = registry(app);
        std::lock_guard lock(r.mutex);
        // A hook added while these run is not in the copy and is first called in the next round.
        hooks = r.ready;
    }
    for (const auto& hook : hooks) hook(window);
}

void run_event_hooks(App& app, WebviewWindow& window, const WindowEvent& event) {
    std::vector<EventHook> hooks;
    {
        auto& r = registry(app);
        std::lock_guard lock(r.mutex);
        hooks = r.events;
    }
    for (const auto& hook : hooks) hook(window, event);
}

}  // namespace shell::webview
