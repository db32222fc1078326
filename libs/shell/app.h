#pragma once
// The application handle passed to every operation: identity, paths, managed states, the main
// loop, the task pools, windows by label, events, the tray and the way out of the process.

#include <any>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <type_traits>
#include <vector>

#include "base/result.h"
#include "shell/responder.h"
#include "shell/main_loop.h"
#include "shell/tasks.h"

namespace shell {

class TrayHost;

struct Identity {
    std::string product_name;
    std::string version;
    std::string identifier;
};

struct Paths {
    std::filesystem::path app_data;        // roaming application data / identifier
    std::filesystem::path local_app_data;  // local application data / identifier
    std::filesystem::path resources;       // beside the executable
    std::filesystem::path documents;
};

// "ns::Type" for a type, as the compiler spells it.
std::string demangle(const char* mangled);
template <class T>
std::string type_name() {
    return demangle(typeid(T).name());
}

// A window the shell knows by its label; webview windows and native ones alike.
class Window {
public:
    virtual ~Window() = default;
    virtual std::string label() const = 0;
    virtual bool is_webview() const = 0;
    virtual base::Status close() = 0;
    virtual base::Status show() = 0;
    virtual base::Status hide() = 0;
    virtual base::Status unminimize() = 0;
    virtual base::Status set_focus() = 0;
    virtual bool is_visible() const = 0;
};

// Where events go: the page transport of the webview backend, or a recorder in tests.
class EventTransport {
public:
    virtual ~EventTransport() = default;
    // label: none for every window. payload: JSON text.
    virtual void deliver(const std::optional<std::string>& label, const std::string& event,
                         const std::string& payload_json) = 0;
};

class App {
public:
    App(Identity identity, Paths paths, std::unique_ptr<MainLoop> loop);
    ~App();
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    const Identity& identity() const { return identity_; }
    const Paths& paths() const { return paths_; }

    // Managed states, one per type for the whole run.
    template <class T, class... Args>
    T& manage(Args&&... args) {
        std::lock_guard lock(states_mutex_);
        auto [it, inserted] = states_.try_emplace(std::type_index(typeid(T)));
        if (!inserted) throw std::logic_error("state already managed for " + type_name<T>());
        auto value = std::make_shared<T>(std::forward<Args>(args)...);
        T& ref = *value;
        it->second = std::move(value);
        state_order_.push_back(type_name<T>());
        return ref;
    }
    template <class T>
    T& state() const {
        if (T* found = try_state<T>()) return *found;
        throw std::logic_error("state() called before manage() for " + type_name<T>());
    }
    template <class T>
    T* try_state() const {
        std::lock_guard lock(states_mutex_);
        auto it = states_.find(std::type_index(typeid(T)));
        return it == states_.end() ? nullptr : static_cast<T*>(it->second.get());
    }
    // The managed types in the order they were registered.
    std::vector<std::string> managed_types() const;

    // Main thread.
    MainLoop& loop() { return *loop_; }
    bool on_main_thread() const { return loop_->on_loop_thread(); }
    template <class F>
    auto run_on_main(F&& fn) -> MainFuture<std::invoke_result_t<F>> {
        using R = std::invoke_result_t<F>;
        auto task = std::make_shared<std::packaged_task<R()>>(std::forward<F>(fn));
        auto future = task->get_future();
        if (!loop_->post([task] { (*task)(); })) {
            std::promise<R> failed;
            failed.set_exception(std::make_exception_ptr(std::runtime_error("the main loop has ended")));
            return MainFuture<R>(failed.get_future(), loop_.get());
        }
        return MainFuture<R>(std::move(future), loop_.get());
    }

    // Timers whose callbacks run on the main thread; callable from any thread.
    TimerId start_timer(std::chrono::milliseconds interval, std::function<void()> fn) {
        return loop_->start_timer(interval, true, std::move(fn));
    }
    TimerId start_once(std::chrono::milliseconds delay, std::function<void()> fn) {
        return loop_->start_timer(delay, false, std::move(fn));
    }
    bool cancel_timer(TimerId id) { return loop_->cancel_timer(id); }

    // A notification shown on the tray icon. Without a tray icon it is logged and refused.
    base::Status notify(const std::string& title, const std::string& body);

    // Task runtime.
    TaskPool& workers() { return *workers_; }
    TaskPool& blocking() { return *blocking_; }

    // Windows by label.
    void add_window(std::shared_ptr<Window> window);
    void remove_window(const std::string& label);
    std::shared_ptr<Window> window(const std::string& label) const;
    std::vector<std::shared_ptr<Window>> windows() const;

    // Events with a JSON payload, to every window or to one label. emit_to fails when no window
    // has that label (the event reached none) or no transport carries events yet.
    void set_event_transport(std::shared_ptr<EventTransport> transport);
    void emit(const std::string& event, const std::string& payload_json);
    base::Status emit_to(const std::string& label, const std::string& event, const std::string& payload_json);

    // Where page calls go: the command layer installs its dispatcher here, the transports call it.
    void set_invoke_handler(InvokeHandler handler);
    // The installed handler, or one that answers every call "the command layer is not ready".
    InvokeHandler invoke_handler() const;

    // The tray facility; none until the platform provides one.
    void set_tray(std::unique_ptr<TrayHost> tray);
    TrayHost* tray() const { return tray_.get(); }

    // Work that must happen before the process ends (saving stores), run by exit in order.
    void on_exit(std::function<void()> hook);
    // Runs the exit hooks once, then ends the main loop with the code. The loop's caller ends
    // the process (end_process) without running destructors of threads still at work.
    void exit(int exit_code);
    bool exiting() const;

private:
    Identity identity_;
    Paths paths_;
    std::unique_ptr<MainLoop> loop_;
    std::unique_ptr<TaskPool> workers_;
    std::unique_ptr<TaskPool> blocking_;
    mutable std::mutex states_mutex_;
    // Hashed, not ordered: type_info::before is not a consistent order on every tool chain (types in
    // anonymous namespaces under mingw).
    std::unordered_map<std::type_index, std::shared_ptr<void>> states_;
    std::vector<std::string> state_order_;
    mutable std::mutex windows_mutex_;
    std::map<std::string, std::shared_ptr<Window>> windows_;
    std::mutex events_mutex_;
    std::shared_ptr<EventTransport> events_;
    mutable std::mutex invoke_mutex_;
    InvokeHandler invoke_handler_;
    std::unique_ptr<TrayHost> tray_;
    mutable std::mutex exit_mutex_;
    std::vector<std::function<void()>> exit_hooks_;
    bool exiting_ = false;
};

// Flushes standard output and error and ends the process with the code, leaving threads be.
[[noreturn]] void end_process(int exit_code);

}  // namespace shell
