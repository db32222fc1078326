/*
 * Implements the application handle that ties together the main loop, two task pools, windows,
 * events, page calls and shutdown. Each of the locked groups of state has its own mutex, held just
 * long enough to copy or change it. Transports and exit hooks are called after the lock is
 * released, so they can call back into App. Shutdown goes through exit(), which runs the hooks and
 * then asks the loop to quit.
 */
#include "shell/app.h"

#include <cstdio>
#include <cstdlib>
#include <thread>

#include <cxxabi.h>
#include <nlohmann/json.hpp>

#include "base/log.h"
#include "shell/invoke.h"
#include "shell/panic.h"
#include "shell/tray.h"

namespace shell {

// __cxa_demangle allocates its result with malloc, so it is released with free, which also accepts
// the null returned on failure. A name that cannot be demangled is returned as it came.
std::string demangle(const char* mangled) {
    int status = 0;
    char* text = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::string result = status == 0 && text ? text : mangled;
    std::free(text);
    return result;
}

App::App(Identity identity, Paths paths, std::unique_ptr<MainLoop> loop)
    : identity_(std::move(identity)), paths_(std::move(paths)), loop_(std::move(loop)) {
    // hardware_concurrency() may return 0 when the count is unknown, so at least two is assumed.
    const auto cores = std::max(2u, std::thread::hardware_concurrency());
    workers_ = std::make_unique<TaskPool>("worker", 0, cores);
    // Bounded, so page calls cannot start threads without end; a wait's own children never queue.
    blocking_ = std::make_unique<TaskPool>("blocking", 0, kBlockingPoolThreads);
}

// Defined here because the header only forward-declares TrayHost, and destroying the unique_ptr to
// it needs the complete type.
App::~App() = default;

std::vector<std::string> App::managed_types() const {
    std::lock_guard lock(states_mutex_);
    return state_order_;
}

void App::add_window(std::shared_ptr<Window> window) {
    std::lock_guard lock(windows_mutex_);
    // The label is read before the pointer is moved from. A window with the same label is
    // replaced.
    const auto label = window->label();
    windows_[label] = std::move(window);
}

void App::remove_window(const std::string& label) {
    std::lock_guard lock(windows_mutex_);
    windows_.erase(label);
}

// The returned shared_ptr keeps the window alive even if remove_window() runs meanwhile.
std::shared_ptr<Window> App::window(const std::string& label) const {
    std::lock_guard lock(windows_mutex_);
    auto it = windows_.find(label);
    return it == windows_.end() ? nullptr : it->second;
}

std::vector<std::shared_ptr<Window>> App::windows() const {
    std::lock_guard lock(windows_mutex_);
    std::vector<std::shared_ptr<Window>> all;
    for (const auto& [label, window] : windows_) all.push_back(window);
    return all;
}

void App::set_event_transport(std::shared_ptr<EventTransport> transport) {
    std::lock_guard lock(events_mutex_);
    events_ = std::move(transport);
}

void App::set_invoke_handler(InvokeHandler handler) {
    std::lock_guard lock(invoke_mutex_);
    invoke_handler_ = std::move(handler);
}

// Returns a copy to be called without the lock. The fallback still responds, so an early call gets
// an error and is not left waiting.
InvokeHandler App::invoke_handler() const {
    std::lock_guard lock(invoke_mutex_);
    if (invoke_handler_) return invoke_handler_;
    return [](App&, InvokeRequest, Responder respond) { respond(base::fail("the command layer is not ready")); };
}

void App::emit(const std::string& event, const std::string& payload_json) {
    std::shared_ptr<EventTransport> transport;
    {
        std::lock_guard lock(events_mutex_);
        transport = events_;
    }
    if (transport) transport->deliver(std::nullopt, event, payload_json);
}

base::Status App::emit_to(const std::string& label, const std::string& event, const std::string& payload_json) {
    std::shared_ptr<EventTransport> transport;
    {
        std::lock_guard lock(events_mutex_);
        transport = events_;
    }
    if (!transport) return base::fail("no event transport");
    // Still handed on: a transport may keep it for a page whose window is being made.
    const bool known = window(label) != nullptr;
    transport->deliver(label, event, payload_json);
    if (!known) return base::fail("no window with label " + label);
    return {};
}

void App::set_tray(std::unique_ptr<TrayHost> tray) { tray_ = std::move(tray); }

base::Status App::notify(const std::string& title, const std::string& body) {
    base::Status shown = tray_ ? tray_->notify(title, body) : base::fail("no tray to show a notification on");
    if (!shown) base::log::warn("shell::notification", "notification not shown: " + shown.error());
    return shown;
}

// Hooks have to be registered before exit() takes the list; one added later is stored but not run.
void App::on_exit(std::function<void()> hook) {
    std::lock_guard lock(exit_mutex_);
    exit_hooks_.push_back(std::move(hook));
}

bool App::exiting() const {
    std::lock_guard lock(exit_mutex_);
    return exiting_;
}

void App::exit(int exit_code) {
    std::vector<std::function<void()>> hooks;
    {
        std::lock_guard lock(exit_mutex_);
        // Only the first call takes the hooks. A repeated call, even from inside a hook, finds
        // none and goes straight to quit with its own code.
        if (!exiting_) hooks.swap(exit_hooks_);
        exiting_ = true;
    }
    // One failing hook must not keep the others (or the exit) from running.
    for (auto& hook : hooks) run_catching(hook, std::source_location::current());
    loop_->quit(exit_code);
}

void end_process(int exit_code) {
    // _Exit runs no destructors or atexit handlers and need not flush stdio, so buffered output is
    // written out first.
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(exit_code);
}

}  // namespace shell
