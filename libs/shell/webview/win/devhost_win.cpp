// The development host's sockets and its page view: a Winsock server on 127.0.0.1 whose connections
// are served on a pool of threads, and windows whose pages run in a browser tab.

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <ntsecapi.h>

#include <atomic>
#include <map>
#include <thread>

#include <nlohmann/json.hpp>

#include "base/log.h"
#include "shell/webview/backends.h"
#include "shell/webview/devhost.h"
#include "shell/webview/channels.h"
#include "shell/webview/protocol.h"
#include "shell/plugin/listeners.h"
#include "shell/tasks.h"
#include "shell/webview/win/devhost_paint_win.h"
#include "shell/webview/win/native_window.h"

namespace shell::webview {
namespace {

constexpr char kTarget[] = "shell::webview::devhost";
constexpr DWORD kSendTimeoutMs = 10'000;
constexpr DWORD kReceiveTickMs = 100;
constexpr std::size_t kCopyBodyBytes = 16 * 1024;

std::string random_token() {
    unsigned char bytes[32];
    if (!RtlGenRandom(bytes, sizeof bytes)) throw std::runtime_error("the system random number generator failed");
    static constexpr char hex[] = "0123456789abcdef";
    std::string token;
    for (unsigned char b : bytes) {
        token.push_back(hex[b >> 4]);
        token.push_back(hex[b & 15]);
    }
    return token;
}

class SocketConnection final : public devhost::Connection {
public:
    explicit SocketConnection(SOCKET s) : socket_(s) {}
    ~SocketConnection() override { ::closesocket(socket_); }
    bool send(std::string_view bytes) override {
        std::lock_guard lock(mutex_);
        if (broken_) return false;
        while (!bytes.empty()) {
            const int chunk = static_cast<int>(std::min<std::size_t>(bytes.size(), 1 << 20));
            const int sent = ::send(socket_, bytes.data(), chunk, 0);
            if (sent <= 0) {
                broken_ = true;
                return false;
            }
            bytes.remove_prefix(static_cast<std::size_t>(sent));
        }
        return true;
    }
    // Wakes the connection's thread and ends the connection; the socket closes with the last owner.
    void shut() { ::shutdown(socket_, SD_BOTH); }
    SOCKET socket() const { return socket_; }

private:
    SOCKET socket_;
    std::mutex mutex_;
    bool broken_ = false;
};

void set_timeout(SOCKET s, int option, DWORD ms) {
    ::setsockopt(s, SOL_SOCKET, option, reinterpret_cast<const char*>(&ms), sizeof ms);
}

// True when the socket has bytes (or its end) to read within `ms`.
bool readable(SOCKET s, long ms) {
    fd_set set;
    FD_ZERO(&set);
    FD_SET(s, &set);
    timeval wait{ms / 1000, (ms % 1000) * 1000};
    return ::select(0, &set, nullptr, nullptr, &wait) > 0;
}

using Clock = devhost::Clock;
using Phase = devhost::ConnectionTable::Phase;

class Server {
public:
    explicit Server(std::shared_ptr<devhost::Core> core)
        : core_(std::move(core)), pool_("devhost", 0, 2 * devhost::kMaxConnections, std::chrono::seconds(30)) {}

    base::Result<std::uint16_t> listen(std::uint16_t port) {
        WSADATA data;
        if (int rc = ::WSAStartup(MAKEWORD(2, 2), &data); rc != 0) return base::fail("WSAStartup failed: " + std::to_string(rc));
        listener_ = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        if (listener_ == INVALID_SOCKET) return base::fail("socket failed: " + std::to_string(::WSAGetLastError()));
        // No other process may take over our port while we hold it.
        BOOL exclusive = TRUE;
        ::setsockopt(listener_, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&exclusive), sizeof exclusive);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = ::htons(port);
        address.sin_addr.s_addr = ::htonl(INADDR_LOOPBACK);
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            return base::fail("bind to 127.0.0.1:" + std::to_string(port) + " failed: " + std::to_string(::WSAGetLastError()));
        if (::listen(listener_, SOMAXCONN) != 0) return base::fail("listen failed: " + std::to_string(::WSAGetLastError()));
        int length = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        return ::ntohs(address.sin_port);
    }

    void run() {
        std::thread([this] {
            for (;;) {
                SOCKET s = ::accept(listener_, nullptr, nullptr);
                if (s == INVALID_SOCKET) {
                    if (::WSAGetLastError() == WSAENOTSOCK) return;
                    continue;
                }
                accepted(std::make_shared<SocketConnection>(s));
            }
        }).detach();
    }

private:
    // A full house makes room by closing the connection that has waited longest for a request of
    // its own; only when every one is busy does the newcomer wait, and it is never reset.
    void accepted(std::shared_ptr<SocketConnection> connection) {
        const SOCKET s = connection->socket();
        set_timeout(s, SO_SNDTIMEO, kSendTimeoutMs);
        set_timeout(s, SO_RCVTIMEO, kReceiveTickMs);
        // Replies are single small writes that the page is waiting for; do not hold them back.
        BOOL no_delay = TRUE;
        ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&no_delay), sizeof no_delay);
        const auto id = ++next_id_;
        {
            std::lock_guard lock(mutex_);
            connections_[id] = std::move(connection);
        }
        auto admission = table_.admit(id, Clock::now());
        for (auto closing : admission.close) {
            std::lock_guard lock(mutex_);
            if (auto it = connections_.find(closing); it != connections_.end()) {
                it->second->shut();
                // The newcomer itself has no thread yet: it goes here.
                if (closing == id) connections_.erase(it);
            }
        }
        if (admission.start) start(id);
    }

    void start(devhost::ConnectionTable::Id id) {
        pool_.spawn([this, id] {
            std::shared_ptr<SocketConnection> connection;
            {
                std::lock_guard lock(mutex_);
                if (auto it = connections_.find(id); it != connections_.end()) connection = it->second;
            }
            if (connection) serve(id, *connection);
            {
                std::lock_guard lock(mutex_);
                connections_.erase(id);
            }
            connection.reset();
            for (auto next : table_.remove(id)) start(next);
        });
    }

    void serve(devhost::ConnectionTable::Id id, SocketConnection& connection) {
        const SOCKET s = connection.socket();
        devhost::RequestReader reader;
        char buffer[64 * 1024];
        Phase phase = Phase::Idle;
        for (;;) {
            // Each wait is short (the receive time-out), so that a deadline or an eviction ends it
            // in good time; a request that is there costs one call, as every call into Wine counts.
            const int got = ::recv(s, buffer, sizeof buffer, 0);
            if (got == SOCKET_ERROR && ::WSAGetLastError() == WSAETIMEDOUT) {
                if (!table_.expired(id, Clock::now())) continue;
                if (phase == Phase::Head)
                    connection.send(devhost::serialize(
                        {408, "Request Timeout", {{"Connection", "close"}}, "request head not complete in time", nullptr, {}}));
                return;
            }
            if (got <= 0) return;
            auto state = reader.feed(std::string_view(buffer, static_cast<std::size_t>(got)));
            while (state == devhost::RequestReader::State::Done) {
                if (!table_.set_phase(id, Phase::Busy, Clock::now())) return;
                auto request = reader.take();
                auto answer = core_->handle(request);
                if (answer.stream) {
                    table_.set_phase(id, Phase::Stream, Clock::now());
                    pump(connection, *answer.stream);
                    core_->stream_closed(answer.stream);
                    return;
                }
                const auto& response = *answer.response;
                // A small answer goes out in one write; a large body (an asset, the cache's own
                // bytes) is sent as it is after the head rather than copied behind it.
                const auto body = devhost::body_of(response);
                if (body.size() <= kCopyBodyBytes) {
                    if (!connection.send(devhost::serialize(response))) return;
                } else if (!connection.send(devhost::serialize_head(response)) || !connection.send(body)) {
                    return;
                }
                if (request.header("connection") == "close") return;
                phase = Phase::Idle;
                if (!table_.set_phase(id, phase, Clock::now())) return;
                state = reader.feed({});
            }
            if (state == devhost::RequestReader::State::Bad) {
                connection.send(devhost::serialize(
                    {reader.bad_status(), "Bad Request", {{"Connection", "close"}}, reader.bad_reason(), nullptr, {}}));
                return;
            }
            if (phase == Phase::Idle && reader.partial()) {
                // The deadline runs from the request's first byte to its end.
                phase = Phase::Head;
                if (!table_.set_phase(id, phase, Clock::now())) return;
            }
        }
    }

    // The stream's frames go out on its own connection's thread; nobody else waits for the page.
    static void pump(SocketConnection& connection, devhost::StreamQueue& stream) {
        char buffer[4096];
        for (;;) {
            auto frames = stream.take(std::chrono::milliseconds(250));
            if (stream.closed()) return;
            for (const auto& frame : frames)
                if (!connection.send(frame)) return;
            // The page sends nothing on its stream: a readable socket means it has gone.
            if (readable(connection.socket(), 0) && ::recv(connection.socket(), buffer, sizeof buffer, 0) <= 0) return;
        }
    }

    std::shared_ptr<devhost::Core> core_;
    SOCKET listener_ = INVALID_SOCKET;
    devhost::ConnectionTable table_;
    shell::TaskPool pool_;
    std::atomic<devhost::ConnectionTable::Id> next_id_{0};
    std::mutex mutex_;
    std::map<devhost::ConnectionTable::Id, std::shared_ptr<SocketConnection>> connections_;
};

class DevhostView final : public win::PageView {
public:
    explicit DevhostView(std::shared_ptr<devhost::Core> core) : core_(std::move(core)) {}
    void attach(win::NativeWindow& window, HWND) override {
        window_ = &window;
        label_ = window.label();
        core_->add_window(label_, window.options().route);
        // The page has no webview to wait for: it is ready as soon as a tab opens its URL.
        window.webview_ready();
    }
    void resize(const RECT&) override {}
    base::Status eval(const std::string& script) override {
        core_->push(label_, eval_message(script));
        return {};
    }
    base::Status navigate(const std::string& route) override {
        auto url = core_->set_route(label_, route);
        if (!url) return base::fail("the window is closed");
        core_->push(label_, eval_message("location.replace(" + nlohmann::json(*url).dump() + ")"));
        return {};
    }
    base::Status post_message(const std::string& data_json) override {
        core_->push(label_, web_message(data_json));
        return {};
    }
    base::Status call_devtools(const std::string& method, const std::string& params_json,
                               std::function<void(base::Result<std::string>)> done) override {
        core_->record_devtools(label_, method, params_json);
        if (done) window_->app().loop().post([done = std::move(done)] { done(std::string("{}")); });
        return {};
    }
    base::Status set_zoom(double factor) override {
        // The tab's own zoom is the browser's; the page's is ours.
        core_->push(label_, eval_message("document.documentElement.style.zoom=" + nlohmann::json(factor).dump()));
        return {};
    }
    base::Status with_native_controller(std::function<void(NativeController&)>) override {
        return base::fail("the development host has no WebView2 controller");
    }
    void detach() override { core_->remove_window(label_); }

private:
    std::shared_ptr<devhost::Core> core_;
    win::NativeWindow* window_ = nullptr;
    std::string label_;
};

class DevhostEvents final : public EventTransport {
public:
    DevhostEvents(App& app, std::shared_ptr<devhost::Core> core) : app_(app), core_(std::move(core)) {}
    void deliver(const std::optional<std::string>& label, const std::string& event,
                 const std::string& payload_json) override {
        const auto message = event_message(event, payload_json, label);
        if (label) {
            if (plugin::webview_listens(app_, *label, event)) core_->push(label, message);
            return;
        }
        if (!app_.try_state<plugin::Listeners>()) {
            core_->push(std::nullopt, message);
            return;
        }
        for (const auto& to : plugin::listeners(app_).labels_for(event)) core_->push(to, message);
    }

private:
    App& app_;
    std::shared_ptr<devhost::Core> core_;
};

// Paints go to the window's own thread, the main thread; the connection thread waits for it.
base::Result<devhost::PaintPlace> paint_window(App& app, const std::string& label, const devhost::PaintImage& image) {
    auto window = find_window(app, label);
    if (!window) return base::fail("no webview window " + label);
    const auto handle = window->native_handle();
    if (!handle) return base::fail("the window " + label + " has no native window");
    const auto hwnd = reinterpret_cast<HWND>(*handle);
    try {
        return app.run_on_main([hwnd, &image] { return win::paint_layered_window(hwnd, image); }).get();
    } catch (const std::exception& e) {
        return base::fail(std::string("the main thread did not paint: ") + e.what());
    }
}

}  // namespace

base::Status start_devhost(App& app, std::uint16_t port, AssetSource assets) {
    std::shared_ptr<devhost::Core> core;
    try {
        core = std::make_shared<devhost::Core>(app, std::move(assets), random_token);
    } catch (const std::exception& e) {
        return base::fail(e.what());
    }
    // The server lives as long as the process: its threads may still answer while it ends.
    auto* server = new Server(core);
    auto bound = server->listen(port);
    if (!bound) return base::fail(bound.error());
    core->set_port(*bound);
    core->set_painter([&app](const std::string& label, const devhost::PaintImage& image) { return paint_window(app, label, image); });
    // A tab's page load stands for the window's page being loaded again, as a webview's would.
    core->set_page_opened([&app](const std::string& label) {
        app.loop().post([&app, label] {
            auto found = find_window(app, label);
            if (auto* window = dynamic_cast<win::NativeWindow*>(found.get())) window->page_loading();
        });
    });
    server->run();
    install_host(app, std::make_shared<win::NativeHost>(
                          [core](const WindowOptions&) { return std::make_unique<DevhostView>(core); }));
    app.set_event_transport(std::make_shared<DevhostEvents>(app, core));
    set_channel_sender(app, [core](const std::string& label, std::uint64_t channel, const std::string& data_json) {
        core->push(label, channel_message(channel, data_json));
        return base::Status{};
    });
    base::log::info(kTarget, core->discovery_line());
    return {};
}

}  // namespace shell::webview
