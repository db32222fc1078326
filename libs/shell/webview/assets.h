#pragma once
// Request-to-asset: what both backends answer a page's request for one of our files.

#include <functional>
#include <memory>
#include <span>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"

namespace shell::webview {

// The origin our pages have in WebView2 (a custom host answered from the asset table).
inline constexpr std::string_view kAppOrigin = "http://tamberlo.localhost";

// A file's bytes, shared with the cache that holds them and never changed.
using AssetBytes = std::shared_ptr<const std::vector<unsigned char>>;

struct AssetAnswer {
    AssetBytes body;
    std::string content_type;
    std::optional<std::string> content_security_policy;  // HTML pages only
    // The same bytes as the one zlib stream the table stores (HTTP's "deflate"), when it has one;
    // it lives as long as the program.
    std::span<const unsigned char> deflated = {};
};

// Looks a request path (no query, not yet percent-decoded) up; the application provides it.
using AssetSource = std::function<base::Result<AssetAnswer>(std::string_view path)>;

struct ResourceResponse {
    int status = 200;
    std::string reason = "OK";
    std::vector<std::pair<std::string, std::string>> headers;
    AssetBytes body;  // never null
    std::span<const unsigned char> deflated = {};
};

// Path and query ("/settings/hotkey?x=1#y") to the answer: the query and fragment never take part
// in the look-up. A failed look-up is a 500 with the error text, logged.
ResourceResponse serve_resource(const AssetSource& assets, std::string_view path_and_query);

// The path and query of `uri` when it lies inside `origin` (scheme, host and port exactly, letter
// case of scheme and host aside); none for any other origin, including look-alikes such as
// "http://tamberlo.localhost.evil.example/".
std::optional<std::string> path_in_origin(std::string_view uri, std::string_view origin);

}  // namespace shell::webview
