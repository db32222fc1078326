/*
 * Answers HTTP requests from app pages and from tools that drive the app, without touching sockets
 * itself. RequestReader turns received bytes into requests; Core::handle checks the host, then the
 * token the path calls for, and returns either a whole response or a StreamQueue whose frames the
 * connection sends. Messages for pages enter through push() and land in the page's open streams,
 * or wait in its queue until one opens. mutex_ guards the pages, hooks and recorded calls; hooks
 * and page calls run with it released, since they may come back into Core.
 */
#include "shell/webview/devhost.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <charconv>
#include <condition_variable>
#include <memory>
#include <mutex>

#include <nlohmann/json.hpp>

#include "base/log.h"
#include "shell/caller_runs.h"
#include "shell/webview/protocol.h"
#include "shell/webview/window.h"

namespace shell::webview::devhost {
namespace {

constexpr char kTarget[] = "shell::webview::devhost";

std::string lower(std::string_view text) {
    std::string out(text);
    for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

HttpResponse text_response(int status, std::string reason, std::string body) {
    HttpResponse r;
    r.status = status;
    r.reason = std::move(reason);
    r.headers = {{"Content-Type", "text/plain; charset=utf-8"}, {"Cache-Control", "no-store"}};
    r.body = std::move(body);
    return r;
}

HttpResponse json_response(std::string body) {
    HttpResponse r;
    r.headers = {{"Content-Type", "application/json"}, {"Cache-Control", "no-store"}};
    r.body = std::move(body);
    return r;
}

// Whether an Accept-Encoding value takes "deflate" (listed, and not with a weight of 0).
bool accepts_deflate(std::string_view value) {
    // For "gzip, deflate;q=0.5" the first item is passed over; the second has the weight "q=0.5",
    // and the search from index 2 for anything but zeros and dots finds the 5, so deflate is
    // taken. With "q=0.000" it finds nothing and deflate is refused. The first deflate item
    // decides, and a "*" item does not count as one.
    while (!value.empty()) {
        const auto comma = value.find(',');
        const auto item = trim(value.substr(0, comma));
        value = comma == std::string_view::npos ? std::string_view() : value.substr(comma + 1);
        const auto semi = item.find(';');
        if (lower(trim(item.substr(0, semi))) != "deflate") continue;
        if (semi == std::string_view::npos) return true;
        auto weight = lower(item.substr(semi + 1));
        std::erase(weight, ' ');
        if (!weight.starts_with("q=")) return true;
        // A weight is at most three decimals: "0", "0.", "0.0", "0.00", "0.000" all refuse.
        return weight.find_first_not_of("0.", 2) != std::string::npos;
    }
    return false;
}

// Cuts the query and fragment, so /__ipc/invoke?x=1 compares equal to /__ipc/invoke. Percent
// escapes are left as they are.
std::string path_of(std::string_view target) { return std::string(target.substr(0, target.find_first_of("?#"))); }

}  // namespace

std::string HttpRequest::header(const std::string& lower_name) const {
    // The parser stores names in lower case, so lower_name must be lower case too. A missing
    // header and an empty one both give an empty string.
    auto it = headers.find(lower_name);
    return it == headers.end() ? std::string() : it->second;
}

RequestReader::State RequestReader::fail(int status, std::string reason) {
    bad_status_ = status;
    bad_reason_ = std::move(reason);
    return State::Bad;
}

RequestReader::State RequestReader::feed(std::string_view bytes) {
    // Bytes may come in pieces of any size. On Done the request must be fetched with take() before
    // the next feed, and bytes past its end stay in buffer_ as the start of the following request;
    // an empty feed then parses what is already there.
    buffer_.append(bytes);
    return parse();
}

RequestReader::State RequestReader::parse() {
    if (!head_) {
        // A line ended by LF alone: other parsers may read the head differently, and waiting for
        // a CRLF that never comes would hold the connection; refuse it as soon as it shows.
        const auto end = buffer_.find("\r\n\r\n");
        // Only line ends before the blank line are checked; what follows belongs to the body,
        // where a lone LF is allowed. An npos from find is not below head_end and ends the loop.
        const auto head_end = end == std::string::npos ? buffer_.size() : end;
        for (std::size_t at = buffer_.find('\n'); at < head_end; at = buffer_.find('\n', at + 1))
            if (at == 0 || buffer_[at - 1] != '\r') return fail(400, "request line or header not ended by CRLF");
        if (end == std::string::npos) {
            // Checked while the head is still incomplete, so a blank line that never comes cannot
            // let the buffer grow without limit. The later check on end covers a head that is
            // complete but too long.
            if (buffer_.size() > kMaxHeaderBytes) return fail(431, "request header too large");
            return State::NeedMore;
        }
        if (end > kMaxHeaderBytes) return fail(431, "request header too large");
        std::string_view head(buffer_.data(), end);
        HttpRequest request;
        auto line_end = head.find("\r\n");
        std::string_view line = head.substr(0, line_end);
        // For "GET /a HTTP/1.1" the spaces are at 3 and 6: the method is GET, the target /a, the
        // version the rest. A further space would end up in version and fail the comparison below.
        const auto sp1 = line.find(' ');
        const auto sp2 = sp1 == std::string_view::npos ? sp1 : line.find(' ', sp1 + 1);
        if (sp2 == std::string_view::npos) return fail(400, "malformed request line");
        request.method = std::string(line.substr(0, sp1));
        request.target = std::string(line.substr(sp1 + 1, sp2 - sp1 - 1));
        const auto version = line.substr(sp2 + 1);
        if (version != "HTTP/1.1" && version != "HTTP/1.0") return fail(505, "HTTP version not supported");
        if (request.target.empty() || request.target.front() != '/') return fail(400, "malformed request target");
        std::string_view rest = line_end == std::string_view::npos ? std::string_view() : head.substr(line_end + 2);
        while (!rest.empty()) {
            const auto next = rest.find("\r\n");
            std::string_view header = rest.substr(0, next);
            rest = next == std::string_view::npos ? std::string_view() : rest.substr(next + 2);
            const auto colon = header.find(':');
            if (colon == std::string_view::npos || colon == 0) return fail(400, "malformed header");
            auto name = lower(header.substr(0, colon));
            // A blank in the name, as in "Host : x" or a folded line that starts with a space, is
            // refused rather than trimmed, since parsers differ on what it means.
            if (name.find_first_of(" \t") != std::string::npos) return fail(400, "malformed header");
            auto value = std::string(trim(header.substr(colon + 1)));
            // A repeated framing header could make two parsers disagree on where the body ends.
            if (request.headers.contains(name) && (name == "content-length" || name == "host"))
                return fail(400, "repeated " + name + " header");
            request.headers[name] = std::move(value);
        }
        // Nothing here decodes chunks, so the body's end is known only from Content-Length;
        // accepting such a request would read its chunks as the next request.
        if (request.headers.contains("transfer-encoding")) return fail(501, "transfer encodings are not supported");
        body_length_ = 0;
        if (auto it = request.headers.find("content-length"); it != request.headers.end()) {
            const auto& text = it->second;
            std::uint64_t length = 0;
            auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), length);
            // from_chars takes no plus sign, nor a minus for an unsigned type, and the ptr check
            // refuses trailing text: +12 and 12a are malformed, as is a number too large for 64
            // bits.
            if (text.empty() || ec != std::errc() || ptr != text.data() + text.size())
                return fail(400, "malformed content length");
            if (length > kMaxBodyBytes) return fail(413, "request body too large");
            body_length_ = static_cast<std::size_t>(length);
        }
        buffer_.erase(0, end + 4);
        head_ = std::move(request);
    }
    // With a length of 5 and buffer_ holding helloGET, the body becomes hello and GET stays for
    // the next request. A length of 0 is done at once.
    if (buffer_.size() < body_length_) return State::NeedMore;
    head_->body = buffer_.substr(0, body_length_);
    buffer_.erase(0, body_length_);
    return State::Done;
}

HttpRequest RequestReader::take() {
    HttpRequest request = std::move(*head_);
    head_.reset();
    return request;
}

std::string_view body_of(const HttpResponse& response) {
    // The first body set wins: shared, then static, then text. The view is valid only as long as
    // the response and the data it refers to.
    if (response.shared_body)
        return {reinterpret_cast<const char*>(response.shared_body->data()), response.shared_body->size()};
    if (!response.static_body.empty())
        return {reinterpret_cast<const char*>(response.static_body.data()), response.static_body.size()};
    return response.body;
}

std::string serialize_head(const HttpResponse& response) {
    std::string out = "HTTP/1.1 " + std::to_string(response.status) + " " + response.reason + "\r\n";
    for (const auto& [name, value] : response.headers) out.append(name).append(": ").append(value).append("\r\n");
    // Content-Length is added here from the actual body, so the headers must not carry one of
    // their own.
    out.append("Content-Length: ").append(std::to_string(body_of(response).size())).append("\r\n\r\n");
    return out;
}

std::string serialize(const HttpResponse& response) {
    auto out = serialize_head(response);
    out += body_of(response);
    return out;
}

bool constant_time_equal(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    // Differences are collected over the whole length instead of stopping at the first, so the
    // time taken does not tell how many leading bytes were right. One differing bit leaves diff
    // nonzero: a against c gives 0x61 ^ 0x63 = 2.
    unsigned char diff = 0;
    for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

// A blank line ends an event, so message must hold no line breaks of its own; JSON text written on
// one line meets this.
std::string sse_frame(std::string_view message) { return "data: " + std::string(message) + "\n\n"; }

// Members are initialised in the order the class declares them, whatever the order here:
// random_token_ must be declared before master_, which calls it.
Core::Core(App& app, AssetSource assets, std::function<std::string()> random_token)
    : app_(app), assets_(std::move(assets)), random_token_(std::move(random_token)), master_(random_token_()) {}

std::string Core::discovery_line() const {
    return "devhost listening on http://127.0.0.1:" + std::to_string(port_) + "/ master=" + master_;
}

// The route follows the port directly, so it must begin with a slash. /a?x=1 already has a query
// and takes the token after an ampersand, while /a takes it after a question mark.
std::string Core::page_url(const Page& page) const {
    const char joiner = page.route.find('?') == std::string::npos ? '?' : '&';
    return "http://127.0.0.1:" + std::to_string(port_) + page.route + joiner + "devhost_token=" + page.token;
}

std::string Core::add_window(const std::string& label, const std::string& route) {
    std::lock_guard lock(mutex_);
    auto& page = pages_[label];
    // A label added again starts over: the new token replaces the old one, which stops being
    // accepted, and the earlier page's streams and queued messages are forgotten.
    page = Page{};
    page.token = random_token_();
    page.route = route;
    return page_url(page);
}

std::optional<std::string> Core::set_route(const std::string& label, const std::string& route) {
    std::lock_guard lock(mutex_);
    auto it = pages_.find(label);
    if (it == pages_.end()) return std::nullopt;
    it->second.route = route;
    return page_url(it->second);
}

void Core::remove_window(const std::string& label) {
    std::lock_guard lock(mutex_);
    pages_.erase(label);
}

std::optional<std::string> Core::url(const std::string& label) const {
    std::lock_guard lock(mutex_);
    auto it = pages_.find(label);
    if (it == pages_.end()) return std::nullopt;
    return page_url(it->second);
}

bool Core::host_allowed(const HttpRequest& request) const {
    // A page of another site that resolves its own name to 127.0.0.1 must not reach us.
    const auto host = lower(request.header("host"));
    const auto port = ":" + std::to_string(port_);
    return host == "127.0.0.1" + port || host == "localhost" + port;
}

// The caller holds mutex_. An empty token matches nothing, so a request without the header gets no
// label.
std::optional<std::string> Core::label_of_token(std::string_view token) const {
    std::optional<std::string> found;
    // Every token is compared, so the time taken does not tell which window came close.
    for (const auto& [label, page] : pages_)
        if (constant_time_equal(page.token, token) && !token.empty()) found = label;
    return found;
}

namespace {

// The answer to one page call, on the stack of the connection thread that waits for it. An answer
// given on this thread (a task it runs in a pool's stead) is simply taken, with nothing to wake;
// only an answer given on another thread finds the thread waiting and wakes it. The wake-up is
// shared by the two: the giver holds its own reference to it, so the waiter may return (and this
// object go) the moment it is woken, while the giver is still unlocking.
class PendingAnswer {
public:
    // Once, on any thread.
    void give(std::string text) {
        // text_ is written before the exchange publishes it; take() reads it only after seeing
        // kGiven or being woken. If the old state was kPending, the taker is not waiting and may
        // return and destroy this object at once, so nothing in it may be touched afterwards.
        text_ = std::move(text);
        if (state_.exchange(kGiven, std::memory_order_acq_rel) != kWaiting) return;
        // The waiter is still here: it leaves only once woken.
        const std::shared_ptr<Waiter> waiter = waiter_;
        // Declared after the reference, the lock is released first, while the Waiter still exists.
        std::lock_guard lock(waiter->mutex);
        waiter->woken = true;
        waiter->ready.notify_one();
    }

    // Once, on the thread that owns it, after the call was handed on.
    std::string take() {
        if (state_.load(std::memory_order_acquire) != kGiven) {
            // The Waiter must be in place before the state says kWaiting, since the giver reads
            // waiter_ as soon as it sees that. If the exchange fails, the answer came in between
            // and text_ is ready without a wait.
            waiter_ = std::make_shared<Waiter>();
            int expected = kPending;
            if (state_.compare_exchange_strong(expected, kWaiting, std::memory_order_acq_rel)) {
                std::unique_lock lock(waiter_->mutex);
                waiter_->ready.wait(lock, [&] { return waiter_->woken; });
            }
        }
        return std::move(text_);
    }

private:
    struct Waiter {
        std::mutex mutex;
        std::condition_variable ready;
        bool woken = false;
    };
    static constexpr int kPending = 0, kWaiting = 1, kGiven = 2;

    std::string text_;
    std::shared_ptr<Waiter> waiter_;
    std::atomic<int> state_{kPending};
};

}  // namespace

HttpResponse Core::invoke(const std::string& label, const HttpRequest& request) {
    PendingAnswer answer;
    std::optional<std::string> dropped;
    {
        // This thread waits for the answer anyway: a command that may run off the main thread runs
        // here, once the dispatcher has returned, and its answer is there before it is asked for;
        // only a call answered on another thread (the main thread's commands, setters kept in
        // order) is waited for.
        shell::CallerRuns caller;
        dropped = dispatch_page_message(app_, label, request.body, [&answer](std::string text) { answer.give(std::move(text)); });
        // Tasks left for this thread must run before take(), or it would wait for work that only
        // it can do.
        caller.run();
    }
    // take() blocks until give() has been called, so a dropped message is answered with its reason
    // and never gets that far.
    if (dropped) return text_response(400, "Bad Request", *dropped);
    return json_response(answer.take());
}

Core::Answer Core::handle(const HttpRequest& request) {
    // One half of an Answer is filled: a response, or for an accepted /__ipc/events request a
    // stream. The host check comes before any routing, so it holds for files as much as for calls.
    if (!host_allowed(request)) return {text_response(403, "Forbidden", "unexpected host"), nullptr};
    const auto path = path_of(request.target);

    if (path == "/__devhost/windows" || path == "/__devhost/devtools") {
        if (request.method != "GET") return {text_response(405, "Method Not Allowed", "GET only"), nullptr};
        if (!constant_time_equal(request.header("x-devhost-master"), master_))
            return {text_response(403, "Forbidden", "missing or invalid master token"), nullptr};
        std::lock_guard lock(mutex_);
        auto list = nlohmann::json::array();
        if (path == "/__devhost/windows") {
            for (const auto& [label, page] : pages_) list.push_back({{"label", label}, {"url", page_url(page)}});
        } else {
            for (const auto& call : devtools_calls_) list.push_back(nlohmann::json::parse(call));
        }
        return {json_response(list.dump()), nullptr};
    }

    if (path == "/__devhost/emit" || path == "/__devhost/eval") {
        if (request.method != "POST") return {text_response(405, "Method Not Allowed", "POST only"), nullptr};
        if (!constant_time_equal(request.header("x-devhost-master"), master_))
            return {text_response(403, "Forbidden", "missing or invalid master token"), nullptr};
        return {drive(path, request.body), nullptr};
    }

    if (path == "/__devhost/paint") {
        if (request.method != "POST") return {text_response(405, "Method Not Allowed", "POST only"), nullptr};
        if (!constant_time_equal(request.header("x-devhost-master"), master_))
            return {text_response(403, "Forbidden", "missing or invalid master token"), nullptr};
        return {paint(request), nullptr};
    }

    if (path.starts_with("/__ipc/")) {
        std::optional<std::string> label;
        {
            // The lock covers only the lookup: invoke() runs commands, which may push messages and
            // so need mutex_ themselves.
            std::lock_guard lock(mutex_);
            label = label_of_token(request.header("x-devhost-token"));
        }
        if (!label) {
            base::log::warn(kTarget, "devhost refused " + request.method + " " + path + ": missing or invalid token");
            return {text_response(403, "Forbidden", "missing or invalid devhost token"), nullptr};
        }
        if (path == "/__ipc/invoke") {
            if (request.method != "POST") return {text_response(405, "Method Not Allowed", "POST only"), nullptr};
            return {invoke(*label, request), nullptr};
        }
        if (path == "/__ipc/events") {
            if (request.method != "GET") return {text_response(405, "Method Not Allowed", "GET only"), nullptr};
            std::function<void(const std::string&)> opened;
            auto stream = std::make_shared<StreamQueue>();
            {
                std::lock_guard lock(mutex_);
                // mutex_ was released after the token lookup, so the window may have been removed
                // since.
                auto it = pages_.find(*label);
                if (it == pages_.end()) return {text_response(403, "Forbidden", "the window has closed"), nullptr};
                // The header is queued under the lock, so no message can overtake it; the
                // connection's own thread sends, so a page that does not read holds up no one else.
                stream->push(
                    "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nCache-Control: no-store\r\n"
                    "Connection: keep-alive\r\n\r\n: connected\n\n");
                auto& page = it->second;
                // Messages kept while no stream was open go out first, in order. Queueing them and
                // adding the stream under one lock means a concurrent push() can neither slip in
                // ahead nor fall between the two.
                while (!page.queued.empty()) {
                    stream->push(sse_frame(page.queued.front()));
                    page.queued.pop_front();
                }
                page.streams.push_back(stream);
                opened = page_opened_;
            }
            // Called without the lock, as the hook may come back into Core.
            if (opened) opened(*label);
            return {std::nullopt, stream};
        }
        return {text_response(404, "Not Found", "unknown endpoint"), nullptr};
    }

    if (request.method != "GET" && request.method != "HEAD")
        return {text_response(405, "Method Not Allowed", "GET only"), nullptr};
    auto resource = serve_resource(assets_, request.target);
    HttpResponse response;
    response.status = resource.status;
    response.reason = resource.reason;
    response.headers = std::move(resource.headers);
    if (request.method != "GET") return {std::move(response), nullptr};
    // The table keeps each file as a zlib stream, which is what HTTP calls deflate: a client that
    // takes it gets the stored bytes as they are.
    if (!resource.deflated.empty() && accepts_deflate(request.header("accept-encoding"))) {
        response.headers.emplace_back("Content-Encoding", "deflate");
        response.headers.emplace_back("Vary", "Accept-Encoding");
        response.static_body = resource.deflated;
    } else {
        response.shared_body = std::move(resource.body);
    }
    return {std::move(response), nullptr};
}

HttpResponse Core::drive(const std::string& path, const std::string& body) {
    // Tools and tests act as the native side would: through the application, never into a page.
    auto args = nlohmann::json::parse(body, nullptr, false);
    if (!args.is_object()) return text_response(400, "Bad Request", "expected a JSON object");
    auto text = [&](const char* key) -> std::optional<std::string> {
        auto it = args.find(key);
        if (it == args.end() || !it->is_string()) return std::nullopt;
        return it->get<std::string>();
    };
    const auto label = text("label");
    if (path == "/__devhost/emit") {
        const auto event = text("event");
        if (!event) return text_response(400, "Bad Request", "missing event");
        // A body of {"event":"tick","payload":{"n":1}} calls emit with tick and {"n":1}. Without a
        // payload the text is null, so what is emitted is valid JSON either way. A label narrows
        // the event to one window.
        const auto payload = args.contains("payload") ? args["payload"].dump() : std::string("null");
        if (label)
            app_.emit_to(*label, *event, payload);
        else
            app_.emit(*event, payload);
        return json_response("null");
    }
    const auto script = text("script");
    if (!label || !script) return text_response(400, "Bad Request", "missing label or script");
    auto window = find_window(app_, *label);
    if (!window) return text_response(404, "Not Found", "no webview window " + *label);
    if (auto ran = window->eval(*script); !ran) return text_response(500, "Internal Server Error", ran.error());
    return json_response("null");
}

void Core::set_page_opened(std::function<void(const std::string& label)> opened) {
    // handle() copies the hook under the lock and calls the copy, so a request already under way
    // may still use the previous function after this returns.
    std::lock_guard lock(mutex_);
    page_opened_ = std::move(opened);
}

void Core::set_painter(Painter painter) {
    std::lock_guard lock(mutex_);
    painter_ = std::move(painter);
}

HttpResponse Core::paint(const HttpRequest& request) {
    const auto label = request.header("x-devhost-label");
    if (label.empty()) return text_response(400, "Bad Request", "missing X-Devhost-Label header");
    Painter painter;
    {
        std::lock_guard lock(mutex_);
        if (!pages_.contains(label)) return text_response(404, "Not Found", "no webview window " + label);
        painter = painter_;
    }
    if (request.body.size() > kMaxPaintBytes)
        return text_response(413, "Payload Too Large",
                             "paint image too large: " + std::to_string(request.body.size()) + " bytes (at most " +
                                 std::to_string(kMaxPaintBytes) + ")");
    if (!painter) return text_response(501, "Not Implemented", "this host cannot paint windows");
    auto image = decode_paint_png(request.body);
    if (!image) {
        // The status hangs on the wording of decode_paint_png's error: a changed prefix there
        // would turn 413 into 400.
        const bool too_large = image.error().starts_with("paint image too large");
        return text_response(too_large ? 413 : 400, too_large ? "Payload Too Large" : "Bad Request", image.error());
    }
    // Outside the lock: the painter waits for the main thread, which may be pushing to pages.
    auto place = painter(label, *image);
    if (!place) {
        base::log::warn(kTarget, "devhost could not paint " + label + ": " + place.error());
        return text_response(500, "Internal Server Error", place.error());
    }
    return json_response(nlohmann::json{{"label", label},
                                        {"window", {{"x", place->x}, {"y", place->y}, {"width", place->width}, {"height", place->height}}},
                                        {"image", {{"width", image->width}, {"height", image->height}}}}
                             .dump());
}

void Core::stream_closed(const std::shared_ptr<StreamQueue>& stream) {
    // Closing comes first, so that a waiting take() wakes and further pushes are refused even
    // before the stream is unlisted. The label is not known here, hence the search through every
    // page.
    stream->close();
    std::lock_guard lock(mutex_);
    for (auto& [label, page] : pages_) std::erase(page.streams, stream);
}

void Core::deliver(Page& page, const std::string& message) {
    // The caller holds mutex_. The frame is built once for all streams, whereas queued keeps the
    // bare message, which handle() wraps when a stream opens.
    const auto frame = sse_frame(message);
    // A stream that has fallen behind closes itself here; its page reconnects.
    std::erase_if(page.streams, [&](const std::shared_ptr<StreamQueue>& s) { return !s->push(frame); });
    // No page to take it (still loading, or reloading): keep it for the next stream.
    if (page.streams.empty()) {
        // At the limit the oldest message makes way, so a page that opens late gets the most
        // recent ones.
        if (page.queued.size() == kMaxQueuedMessages) page.queued.pop_front();
        page.queued.push_back(message);
    }
}

void Core::push(const std::optional<std::string>& label, const std::string& message) {
    // Held across all pages, the lock gives concurrent messages the same order on every stream.
    // StreamQueue::push never waits for a reader, so a slow page does not keep it held. A message
    // for an unknown label is dropped.
    std::lock_guard lock(mutex_);
    if (label) {
        if (auto it = pages_.find(*label); it != pages_.end()) deliver(it->second, message);
        return;
    }
    for (auto& [name, page] : pages_) deliver(page, message);
}

void Core::record_devtools(const std::string& label, const std::string& method, const std::string& params_json) {
    nlohmann::json params = nlohmann::json::parse(params_json, nullptr, false);
    // Text that is not JSON is kept as a JSON string: {"a":1} stays an object, while oops becomes
    // "oops".
    if (params.is_discarded()) params = params_json;
    std::lock_guard lock(mutex_);
    // Replacing invalid UTF-8 keeps dump() from throwing on stray bytes in a label, method or
    // params, and leaves text that handle() can parse again.
    devtools_calls_.push_back(nlohmann::json{{"label", label}, {"method", method}, {"params", params}}.dump(
        -1, ' ', false, nlohmann::json::error_handler_t::replace));
}

}  // namespace shell::webview::devhost
