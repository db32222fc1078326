#pragma once
// A small HTTP client for the program's own downloads (the update feed and installer, website
// icons): GET only, the body streamed to the caller. Only https is spoken, but for a loopback
// address, which test builds name as their release and icon hosts, and for a request that allows
// plain http (a website's own icon, where the site itself is http).

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"

namespace shell::http {

struct Url {
    bool secure = true;
    std::string host;
    std::uint16_t port = 443;
    std::string path;  // from the first "/", query included
};

// https://host[:port]/path, or http://127.0.0.1[:port]/path (any http host with allow_plain);
// anything else is refused with the reason. The host is a name, a dotted IPv4 address or an IPv6
// address in brackets. No user information, no fragment, no spaces or control characters.
base::Result<Url> parse_url(std::string_view text, bool allow_plain = false);

struct Head {
    int status = 0;
    std::optional<std::uint64_t> content_length;
    // The first Content-Type header, when it holds only tabs and visible ASCII.
    std::optional<std::string> content_type;
    // A 3xx answer's Location header, as sent, when it holds only tabs and visible ASCII.
    std::optional<std::string> location;
};

struct Request {
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    std::chrono::milliseconds timeout{30'000};  // for connecting and for each read
    // The whole request, connecting to the last byte; none: only the per-step timeout.
    std::optional<std::chrono::milliseconds> total_timeout;
    // With a total: the announced body may take this long per byte more, at this rate (bytes per
    // second, 0: not at all), so that a large download is not cut while one that crawls is.
    std::uint64_t floor_rate = 0;
    // Asked between reads; true ends the transfer with a kCancelled error.
    std::function<bool()> cancelled;
    std::string user_agent = "Tamberlo";
    bool allow_plain_http = false;
};

// How the errors of a transfer begin that ran out of time (no byte within `timeout`, or past its
// total) or that its caller cancelled: callers that tell the user why read them.
inline constexpr std::string_view kTimedOut = "timed out: ";
inline constexpr std::string_view kCancelled = "cancelled: ";

// The time a request may take in all once its body's announced length is known (none before the
// head, or when it announces none); none when it has no total.
std::optional<std::chrono::milliseconds> total_allowed(const Request& request, std::optional<std::uint64_t> length);
// Between two reads: whether the transfer may go on after `elapsed`, or the kTimedOut or
// kCancelled error that ends it.
base::Status may_go_on(const Request& request, std::chrono::steady_clock::duration elapsed,
                       std::optional<std::uint64_t> length);

// Whether a header value may be taken as it is: tabs and visible ASCII only.
bool plain_header_value(std::string_view value);

struct Response {
    int status = 0;
    std::optional<std::string> content_type;
    std::string body;
};

class Client {
public:
    virtual ~Client() = default;
    // on_head sees the status and length before any body; on_body each piece as it arrives. An
    // error from either ends the transfer with that error. A redirect is not followed.
    virtual base::Status get(const Request& request, const std::function<base::Status(const Head&)>& on_head,
                             const std::function<base::Status(const char* data, std::size_t size)>& on_body) = 0;
};

// A whole body of at most max_bytes; a status outside 200-299 fails with
// "<url> answered HTTP <status>".
base::Result<std::string> get_text(Client& client, const Request& request, std::size_t max_bytes);
// The same with the status and content type; a body above max_bytes (announced or read) fails
// before more of it is read.
base::Result<Response> get_capped(Client& client, const Request& request, std::size_t max_bytes);

// Where a redirect from `from` (an absolute address) to `location` leads: absolute, scheme-
// relative ("//host/..."), path-absolute ("/...") and relative locations are resolved against it.
// None for anything but an http or https address (fragments are dropped).
std::optional<std::string> resolve_redirect(std::string_view from, std::string_view location);

// get_capped that follows 301, 302, 303, 307 and 308 answers with a Location, at most
// max_redirects times, each to an http or https address that the request's own rules accept
// (https only unless it allows plain http). Fails with the reason otherwise.
base::Result<Response> get_capped_following(Client& client, Request request, std::size_t max_bytes,
                                            int max_redirects = 5);

// The system's client (WinHTTP); on other systems one that answers "HTTP is not available yet".
std::shared_ptr<Client> system_client();

}  // namespace shell::http
