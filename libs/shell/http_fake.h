#pragma once
// A stand-in for the HTTP client in tests: answers by URL from a table and records what was asked.

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "shell/http.h"

namespace shell::http::testing {

struct Served {
    Served(int status = 200, std::string body = {}, std::optional<std::string> content_type = std::nullopt)
        : status(status), body(std::move(body)), content_type(std::move(content_type)) {}
    int status = 200;
    std::string body;
    std::optional<std::string> content_type;
    // Announced length; none sends no length. Defaults to the body's size.
    std::optional<std::optional<std::uint64_t>> content_length;
    std::size_t piece = 7000;  // bytes per body callback
    std::optional<std::string> location;  // sent with a 3xx status
    // The time each piece takes, as the request's deadline sees it.
    std::chrono::milliseconds per_piece{0};
};

class FakeHttp final : public Client {
public:
    std::map<std::string, Served> served;
    std::vector<std::string> asked;
    std::vector<Request> requests;
    std::size_t body_bytes_sent = 0;  // how much of the bodies the caller took
    // Called with the address before each piece; an error ends the transfer as a broken connection would.
    std::function<base::Status(const std::string& url)> before_piece;

    base::Status get(const Request& request, const std::function<base::Status(const Head&)>& on_head,
                     const std::function<base::Status(const char*, std::size_t)>& on_body) override {
        asked.push_back(request.url);
        requests.push_back(request);
        auto it = served.find(request.url);
        if (it == served.end()) return base::fail("cannot reach " + request.url + ": connection refused");
        const auto& s = it->second;
        Head head{s.status, s.content_length ? *s.content_length : std::optional<std::uint64_t>(s.body.size()),
                  s.content_type, s.location};
        if (auto ok = on_head(head); !ok) return ok;
        std::chrono::milliseconds elapsed{0};
        for (std::size_t at = 0; at < s.body.size(); at += s.piece) {
            // Judged between pieces, as the system's client does.
            if (before_piece)
                if (auto ok = before_piece(request.url); !ok) return ok;
            elapsed += s.per_piece;
            if (auto go_on = may_go_on(request, elapsed, head.content_length); !go_on) return go_on;
            const std::size_t n = std::min(s.piece, s.body.size() - at);
            body_bytes_sent += n;
            if (auto ok = on_body(s.body.data() + at, n); !ok) return ok;
        }
        return {};
    }
};

}  // namespace shell::http::testing
