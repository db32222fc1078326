#pragma once
// The development host: the page protocol over HTTP/1.1 on 127.0.0.1, for running under Wine and
// for end-to-end tests in a browser. Enabled only by TAMBERLO_DEVHOST. This is the portable part:
// request reading, routing, tokens and the event streams; the sockets live in win/.
//
//   GET  /__devhost/windows   X-Devhost-Master: M  -> [{"label":..., "url":...}]
//   GET  /__devhost/devtools  X-Devhost-Master: M  -> the DevTools-protocol calls asked for
//   POST /__ipc/invoke        X-Devhost-Token: T   -> the reply message, once the command answered
//   GET  /__ipc/events        X-Devhost-Token: T   -> server-sent events: event, eval, message, channel
//   POST /__devhost/emit      X-Devhost-Master: M  {"event","payload"[,"label"]} -> App::emit(_to)
//   POST /__devhost/eval      X-Devhost-Master: M  {"label","script"} -> the window's eval
//   POST /__devhost/paint     X-Devhost-Master: M, X-Devhost-Label: L, a PNG body
//                                                  -> the native window shows the image (a test aid:
//                                                     the tab's pixels where the window is on screen)
//   GET  anything else                             -> the asset table, as the webview gets it

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "shell/app.h"
#include "shell/webview/assets.h"
#include "shell/webview/connections.h"

namespace shell::webview::devhost {

inline constexpr std::size_t kMaxHeaderBytes = 16 * 1024;
inline constexpr std::size_t kMaxBodyBytes = 32 * 1024 * 1024;
// Messages kept for a window whose page has no event stream yet (it is still loading).
inline constexpr std::size_t kMaxQueuedMessages = 256;
// A paint is a screenshot of one window's tab: a full-HD screen in PNG stays far below these.
inline constexpr std::size_t kMaxPaintBytes = 16 * 1024 * 1024;
inline constexpr int kMaxPaintSide = 8192;
inline constexpr std::uint64_t kMaxPaintPixels = 4096ull * 4096ull;

// An image for a window to show: premultiplied BGRA (0xAARRGGBB words), rows top-down, which is
// what a 32-bit DIB for UpdateLayeredWindow holds.
struct PaintImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
};
// A PNG within the limits above, or why not ("not a PNG image", "undecodable PNG image: ...",
// "paint image too large: ...").
base::Result<PaintImage> decode_paint_png(std::string_view bytes);

// Where a painted window is on screen, in physical pixels.
struct PaintPlace {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};
// Shows an image in the native window of a label; the backend's part, called on a connection thread.
using Painter = std::function<base::Result<PaintPlace>(const std::string& label, const PaintImage& image)>;

struct HttpRequest {
    std::string method;
    std::string target;  // path and query
    std::map<std::string, std::string> headers;  // names in lower case
    std::string body;
    std::string header(const std::string& lower_name) const;
};

// Reads one request from bytes as they arrive; what follows it stays for the next request.
class RequestReader {
public:
    enum class State { NeedMore, Done, Bad };
    State feed(std::string_view bytes);
    // After Done: the request; the reader is ready for the next one.
    HttpRequest take();
    // After Bad: the status to answer with and why.
    int bad_status() const { return bad_status_; }
    const std::string& bad_reason() const { return bad_reason_; }
    // Part of a request has come and is waiting for the rest.
    bool partial() const { return head_.has_value() || !buffer_.empty(); }

private:
    State parse();
    State fail(int status, std::string reason);
    std::string buffer_;
    std::optional<HttpRequest> head_;
    std::size_t body_length_ = 0;
    int bad_status_ = 400;
    std::string bad_reason_;
};

struct HttpResponse {
    int status = 200;
    std::string reason = "OK";
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    // When set, sent instead of body: an asset, shared with the table's cache, never copied.
    std::shared_ptr<const std::vector<unsigned char>> shared_body;
    std::span<const unsigned char> static_body;  // the same for bytes that live as long as the program
};
// The status line and headers, with the length of whichever body the response has.
std::string serialize_head(const HttpResponse& response);
std::string serialize(const HttpResponse& response);
// The body bytes of a response, whichever form it has.
std::string_view body_of(const HttpResponse& response);

// One client connection, written to from any thread.
class Connection {
public:
    virtual ~Connection() = default;
    // False once the peer has gone.
    virtual bool send(std::string_view bytes) = 0;
};

// True when a and b are equal; the time taken depends on the length only.
bool constant_time_equal(std::string_view a, std::string_view b);

class Core {
public:
    // random_token: a fresh secret, hex text, from the system's random number generator.
    Core(App& app, AssetSource assets, std::function<std::string()> random_token);

    void set_port(std::uint16_t port) { port_ = port; }
    std::uint16_t port() const { return port_; }
    const std::string& master_token() const { return master_; }
    // "devhost listening on http://127.0.0.1:PORT/ master=TOKEN"
    std::string discovery_line() const;

    // A window's page: registers it with a fresh token and returns its URL.
    std::string add_window(const std::string& label, const std::string& route);
    // Another route for the same window and token; the URL, or none for an unknown label.
    std::optional<std::string> set_route(const std::string& label, const std::string& route);
    void remove_window(const std::string& label);
    std::optional<std::string> url(const std::string& label) const;

    // What a request is answered with. A stream answer means the connection now carries the event
    // stream of a window: send what the queue hands out until it closes or the peer goes, then
    // call stream_closed.
    struct Answer {
        std::optional<HttpResponse> response;
        std::shared_ptr<StreamQueue> stream;
    };
    // Blocks the calling (connection) thread while an invoke waits for its command's answer.
    Answer handle(const HttpRequest& request);
    void stream_closed(const std::shared_ptr<StreamQueue>& stream);

    // Native -> page messages (protocol.h texts); label none: every window.
    void push(const std::optional<std::string>& label, const std::string& message);
    // A DevTools-protocol call a window's backend was asked to make; answered with "{}".
    void record_devtools(const std::string& label, const std::string& method, const std::string& params_json);
    // Who carries out POST /__devhost/paint; without one, paints are refused as not available.
    void set_painter(Painter painter);
    // Told, on the connection's thread, each time a page of the window opens its event stream:
    // every load of the page does, the first one and each reload.
    void set_page_opened(std::function<void(const std::string& label)> opened);

private:
    struct Page {
        std::string token;
        std::string route;
        std::vector<std::shared_ptr<StreamQueue>> streams;
        std::deque<std::string> queued;
    };
    std::string page_url(const Page& page) const;
    bool host_allowed(const HttpRequest& request) const;
    std::optional<std::string> label_of_token(std::string_view token) const;
    HttpResponse drive(const std::string& path, const std::string& body);
    HttpResponse invoke(const std::string& label, const HttpRequest& request);
    HttpResponse paint(const HttpRequest& request);
    void deliver(Page& page, const std::string& message);

    App& app_;
    AssetSource assets_;
    std::function<std::string()> random_token_;
    std::string master_;
    std::uint16_t port_ = 0;
    mutable std::mutex mutex_;
    std::map<std::string, Page> pages_;
    std::vector<std::string> devtools_calls_;  // JSON texts
    Painter painter_;
    std::function<void(const std::string& label)> page_opened_;
};

// "data: <message>\n\n"; message is single-line JSON.
std::string sse_frame(std::string_view message);

}  // namespace shell::webview::devhost
