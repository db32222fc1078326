/*
 * Checks addresses and fetches over HTTP with limits on size, on top of a Client that does the
 * transfer. The Client hands over the Head first and then the body in pieces, and a callback ends
 * the transfer by returning a failure; status checks, size limits and redirects all work that way.
 * get_capped_following turns each Location into a full address with resolve_redirect and puts it
 * through parse_url before the next request. may_go_on decides whether a running transfer is
 * cancelled or overdue.
 */
#include "shell/http.h"

#include <cctype>
#include <charconv>

namespace shell::http {

namespace {

bool host_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

}  // namespace

// Carriage return and line feed lie below 0x20, so a value that passes cannot start a new header
// line. An empty value passes.
bool plain_header_value(std::string_view value) {
    for (unsigned char c : value)
        if (c != '\t' && (c < 0x20 || c > 0x7e)) return false;
    return true;
}

// Splits what follows the scheme at its first slash: host and port stand before it, the path with
// any query after it. "Host:8443/a?b" gives host "host", port 8443 and path "/a?b". Without that
// slash the address is refused, as it is with a fragment or user information.
base::Result<Url> parse_url(std::string_view text, bool allow_plain) {
    const std::string shown(text.substr(0, 200));
    for (unsigned char c : text)
        if (c <= 0x20 || c == 0x7f) return base::fail("the address " + shown + " holds spaces or control characters");
    Url url;
    std::string_view rest;
    if (text.starts_with("https://")) {
        rest = text.substr(8);
    } else if (text.starts_with("http://")) {
        url.secure = false;
        url.port = 80;
        rest = text.substr(7);
    } else {
        return base::fail("the address " + shown + " is not an https address");
    }
    const auto path_at = rest.find('/');
    if (path_at == std::string_view::npos) return base::fail("the address " + shown + " has no path");
    auto authority = rest.substr(0, path_at);
    url.path = std::string(rest.substr(path_at));
    if (url.path.find('#') != std::string::npos) return base::fail("the address " + shown + " has a fragment");
    if (authority.find('@') != std::string_view::npos)
        return base::fail("the address " + shown + " carries user information");
    // The last colon starts a port only if it lies outside the brackets of an IPv6 host: in
    // "[::1]:8080" it comes after the bracket, in "[::1]" before it.
    const auto bracket = authority.rfind(']');
    if (auto colon = authority.rfind(':'); colon != std::string_view::npos &&
                                           (bracket == std::string_view::npos || colon > bracket)) {
        auto digits = authority.substr(colon + 1);
        unsigned value = 0;
        auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        // from_chars stops at the first character that is no digit, so "80x" is caught by
        // comparing end, and a number too big for unsigned by ec.
        if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size() || value == 0 || value > 65535)
            return base::fail("the address " + shown + " has an invalid port");
        url.port = static_cast<std::uint16_t>(value);
        authority = authority.substr(0, colon);
    }
    if (authority.empty()) return base::fail("the address " + shown + " has no host");
    if (authority.front() == '[') {
        // An IPv6 literal: hex digits, colons and dots inside the brackets.
        if (authority.size() < 3 || authority.back() != ']')
            return base::fail("the address " + shown + " has an invalid host");
        for (char c : authority.substr(1, authority.size() - 2))
            if (!(host_char(c) && c != '-') && c != ':') return base::fail("the address " + shown + " has an invalid host");
    } else {
        for (char c : authority)
            if (!host_char(c)) return base::fail("the address " + shown + " has an invalid host");
    }
    url.host = std::string(authority);
    for (auto& c : url.host)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    // Plain http only where nothing leaves the machine: the tests' own servers.
    if (!url.secure && url.host != "127.0.0.1" && !allow_plain)
        return base::fail("the address " + shown + " is not an https address");
    return url;
}

// A floor_rate gives large bodies extra time: with a total_timeout of 30 s, 1000000 bytes and a
// floor_rate of 50000, another 1000000 * 1000 / 50000 = 20000 ms make 50 s. An unknown length or a
// rate of 0 adds nothing; without a total_timeout there is no limit.
std::optional<std::chrono::milliseconds> total_allowed(const Request& request, std::optional<std::uint64_t> length) {
    if (!request.total_timeout) return std::nullopt;
    auto total = *request.total_timeout;
    if (length && request.floor_rate) {
        // Whole seconds per byte would overflow nothing: lengths are capped far below 2^53 ms.
        total += std::chrono::milliseconds(*length * 1000 / request.floor_rate);
    }
    return total;
}

// Cancelling is looked at first, so a request both cancelled and late reports the cancel. The
// seconds in the message are cut, not rounded: 1500 ms reads as 1 s.
base::Status may_go_on(const Request& request, std::chrono::steady_clock::duration elapsed,
                       std::optional<std::uint64_t> length) {
    if (request.cancelled && request.cancelled()) return base::fail(std::string(kCancelled) + request.url);
    if (auto total = total_allowed(request, length); total && elapsed > *total)
        return base::fail(std::string(kTimedOut) + request.url + " took longer than " +
                          std::to_string(std::chrono::duration_cast<std::chrono::seconds>(*total).count()) + " s");
    return {};
}

base::Result<std::string> get_text(Client& client, const Request& request, std::size_t max_bytes) {
    auto got = get_capped(client, request, max_bytes);
    if (!got) return base::fail(got.error());
    return std::move(got->body);
}

// The size is checked against the announced length, to refuse a large body before collecting it,
// and again for each piece, because the length may be absent. A body of exactly max_bytes is
// accepted.
base::Result<Response> get_capped(Client& client, const Request& request, std::size_t max_bytes) {
    Response response;
    std::string& body = response.body;
    auto got = client.get(
        request,
        [&](const Head& head) -> base::Status {
            response.status = head.status;
            response.content_type = head.content_type;
            if (head.status < 200 || head.status > 299)
                return base::fail(request.url + " answered HTTP " + std::to_string(head.status));
            if (head.content_length && *head.content_length > max_bytes)
                return base::fail(request.url + " is larger than " + std::to_string(max_bytes) + " bytes");
            return {};
        },
        [&](const char* data, std::size_t size) -> base::Status {
            if (body.size() + size > max_bytes)
                return base::fail(request.url + " is larger than " + std::to_string(max_bytes) + " bytes");
            body.append(data, size);
            return {};
        });
    if (!got) return base::fail(got.error());
    return response;
}

namespace {

bool is_redirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

std::string lower_ascii(std::string_view text) {
    std::string out(text);
    for (auto& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

}  // namespace

// Turns a Location value into a full address, seen from the address that sent it. If from has the
// path "/x/y?q=1", the location "z" gives "/x/z" on the same origin and "/z" gives "/z"; one that
// begins with "//" keeps only the scheme.
std::optional<std::string> resolve_redirect(std::string_view from, std::string_view location) {
    const auto scheme_end = from.find("://");
    if (scheme_end == std::string_view::npos) return std::nullopt;
    std::string target;
    // A scheme: letters first, then letters, digits, "+", "-" or "." up to the ":".
    std::size_t colon = 0;
    // The scan stops at a slash, so "a/b:c" has no scheme, while "mailto:x" has one and is refused
    // further down.
    while (colon < location.size() && (std::isalnum(static_cast<unsigned char>(location[colon])) ||
                                      location[colon] == '+' || location[colon] == '-' || location[colon] == '.'))
        ++colon;
    const bool has_scheme = colon > 0 && colon < location.size() && location[colon] == ':' &&
                            std::isalpha(static_cast<unsigned char>(location[0]));
    if (has_scheme) {
        target = std::string(location);
    } else if (location.starts_with("//")) {
        target = std::string(from.substr(0, scheme_end + 1)) + std::string(location);
    } else {
        const auto path_start = from.find('/', scheme_end + 3);
        const std::string origin(from.substr(0, path_start));
        if (location.starts_with("/")) {
            target = origin + std::string(location);
        } else {
            std::string path = path_start == std::string_view::npos ? "/" : std::string(from.substr(path_start));
            // The query goes first, as a slash inside it would otherwise be taken for the end of
            // the directory.
            path = path.substr(0, path.find_first_of("?#"));
            target = origin + path.substr(0, path.rfind('/') + 1) + std::string(location);
        }
    }
    // parse_url refuses fragments, so one in a Location has to be cut off for the redirect to be
    // followed.
    target = target.substr(0, target.find('#'));
    const auto lowered = lower_ascii(target.substr(0, target.find(':')));
    if (lowered != "http" && lowered != "https") return std::nullopt;
    // The scheme goes back in lower case because parse_url compares it exactly.
    return lowered + target.substr(target.find(':'));
}

// request is a copy whose url moves on with each hop. max_redirects counts hops, not requests:
// with 2, up to three requests go out, and with 0 the first redirect is an error.
base::Result<Response> get_capped_following(Client& client, Request request, std::size_t max_bytes,
                                            int max_redirects) {
    for (int followed = 0;; ++followed) {
        std::optional<std::string> location;
        Response response;
        auto got = client.get(
            request,
            [&](const Head& head) -> base::Status {
                response.status = head.status;
                response.content_type = head.content_type;
                // A redirect status without a Location falls through to the status check and is
                // reported as an error.
                if (is_redirect(head.status) && head.location) {
                    location = head.location;
                    return base::fail("redirected");  // ends this transfer; the loop goes on
                }
                if (head.status < 200 || head.status > 299)
                    return base::fail(request.url + " answered HTTP " + std::to_string(head.status));
                if (head.content_length && *head.content_length > max_bytes)
                    return base::fail(request.url + " is larger than " + std::to_string(max_bytes) + " bytes");
                return {};
            },
            [&](const char* data, std::size_t size) -> base::Status {
                if (response.body.size() + size > max_bytes)
                    return base::fail(request.url + " is larger than " + std::to_string(max_bytes) + " bytes");
                response.body.append(data, size);
                return {};
            });
        // location has to be looked at before got, since a redirect leaves got failed too.
        if (!location) {
            if (!got) return base::fail(got.error());
            return response;
        }
        if (followed == max_redirects)
            return base::fail(request.url + " redirected more than " + std::to_string(max_redirects) + " times");
        auto next = resolve_redirect(request.url, *location);
        if (!next) return base::fail(request.url + " redirected to an address that is not http or https");
        if (auto parsed = parse_url(*next, request.allow_plain_http); !parsed)
            return base::fail(request.url + " redirected to a refused address: " + parsed.error());
        request.url = std::move(*next);
    }
}

#ifndef _WIN32
namespace {
// Fails each request at once without calling either callback, so the fetching functions above
// return this message as their error.
class MissingClient final : public Client {
public:
    base::Status get(const Request&, const std::function<base::Status(const Head&)>&,
                     const std::function<base::Status(const char*, std::size_t)>&) override {
        return base::fail("HTTP is not available yet on this system");
    }
};
}  // namespace

std::shared_ptr<Client> system_client() { return std::make_shared<MissingClient>(); }
#endif

}  // namespace shell::http
