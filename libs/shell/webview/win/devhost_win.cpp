// The development host's sockets and its page view: a Winsock server on 127.0.0.1, one thread per
// connection, and windows whose pages run in a browser tab.

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <ntsecapi.h>

#include <atomic>
#include <thread>

#include "base/log.h"
#include "shell/webview/backends.h"
#include "shell/webview/devhost.h"
#include "shell/webview/protocol.h"
#include "shell/plugin/listeners.h"
#include "shell/webview/win/native_window.h"

namespace shell::webview {
namespace {

constexpr char kTarget[] = "shell::webview::devhost";
constexpr int kMaxConnections = 64;
constexpr DWORD kIdleTimeoutMs = 60'000;
constexpr DWORD kSendTimeoutMs = 10'000;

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
    SOCKET socket() const { return socket_; }

private:
    SOCKET socket_;
    std::mutex mutex_;
    bool broken_ = false;
};

void set_timeout(SOCKET s, int option, DWORD ms) {
    ::setsockopt(s, SOL_SOCKET, option, reinterpret_cast<const char*>(&ms), sizeof ms);
}

class Server {
public:
    explicit Server(std::shared_ptr<devhost::Core> core) : core_(std::move(core)) {}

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
                if (active_.fetch_add(1) >= kMaxConnections) {
                    active_.fetch_sub(1);
                    ::closesocket(s);
                    continue;
                }
                std::thread([this, s] {
                    serve(std::make_shared<SocketConnection>(s));
                    active_.fetch_sub(1);
                }).detach();
            }
        }).detach();
    }

private:
    void serve(const std::shared_ptr<SocketConnection>& connection) {
        const SOCKET s = connection->socket();
        set_timeout(s, SO_RCVTIMEO, kIdleTimeoutMs);
        set_timeout(s, SO_SNDTIMEO, kSendTimeoutMs);
        // Replies are single small writes that the page is waiting for; do not hold them back.
        BOOL no_delay = TRUE;
        ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&no_delay), sizeof no_delay);
        devhost::RequestReader reader;
        char buffer[64 * 1024];
        std::string_view pending;
        for (;;) {
            const int got = ::recv(s, buffer, sizeof buffer, 0);
            if (got <= 0) return;
            auto state = reader.feed(std::string_view(buffer, static_cast<std::size_t>(got)));
            while (state == devhost::RequestReader::State::Done) {
                auto request = reader.take();
                auto answer = core_->handle(request, connection);
                if (answer.stream) {
                    // The stream is written by whoever pushes; here we only learn when it ends.
                    set_timeout(s, SO_RCVTIMEO, 0);
                    while (::recv(s, buffer, sizeof buffer, 0) > 0) {
                    }
                    core_->stream_closed(connection);
                    return;
                }
                if (!connection->send(devhost::serialize(*answer.response))) return;
                if (request.header("connection") == "close") return;
                state = reader.feed({});
            }
            if (state == devhost::RequestReader::State::Bad) {
                connection->send(devhost::serialize(
                    {reader.bad_status(), "Bad Request", {{"Connection", "close"}}, reader.bad_reason()}));
                return;
            }
        }
    }

    std::shared_ptr<devhost::Core> core_;
    SOCKET listener_ = INVALID_SOCKET;
    std::atomic<int> active_{0};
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
    server->run();
    install_host(app, std::make_shared<win::NativeHost>(
                          [core](const WindowOptions&) { return std::make_unique<DevhostView>(core); }));
    app.set_event_transport(std::make_shared<DevhostEvents>(app, core));
    base::log::info(kTarget, core->discovery_line());
    return {};
}

}  // namespace shell::webview
