/*
 * Answers page requests from an asset source and decides whether a URI belongs to a given origin.
 * path_in_origin returns a path with its query and fragment, the form serve_resource takes; that
 * function cuts both off, asks the source and builds a response with headers, or a 500 if the
 * look-up fails. The functions share no state.
 */
#include "shell/webview/assets.h"

#include <algorithm>
#include <cctype>

#include "base/log.h"

namespace shell::webview {
namespace {

constexpr char kTarget[] = "shell::webview";

// Sizes are compared first because std::equal reads as many characters from b as a has. The casts
// matter since tolower is undefined for negative char values.
bool iequals(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace

ResourceResponse serve_resource(const AssetSource& assets, std::string_view path_and_query) {
    // With neither mark present, find_first_of gives npos and substr keeps the whole text;
    // "/a?b#c" becomes "/a".
    std::string_view path = path_and_query.substr(0, path_and_query.find_first_of("?#"));
    ResourceResponse response;
    // Calling an empty std::function would throw, so a missing source is turned into an ordinary
    // failed look-up.
    auto answer = assets ? assets(path) : base::Result<AssetAnswer>(base::fail("no asset source"));
    if (!answer) {
        base::log::error(kTarget, "asset request for " + std::string(path) + " failed: " + answer.error());
        response.status = 500;
        response.reason = "Internal Server Error";
        response.headers = {{"Content-Type", "text/plain; charset=utf-8"}};
        response.body = std::make_shared<const std::vector<unsigned char>>(answer.error().begin(), answer.error().end());
        return response;
    }
    response.headers.emplace_back("Content-Type", answer->content_type);
    if (answer->content_security_policy)
        response.headers.emplace_back("Content-Security-Policy", *answer->content_security_policy);
    // Every answer is program data; a stale copy after an update would mix two builds.
    response.headers.emplace_back("Cache-Control", "no-store");
    response.headers.emplace_back("X-Content-Type-Options", "nosniff");
    // An answer without bytes gets an empty vector, which keeps the promise that body is never
    // null.
    response.body = answer->body ? std::move(answer->body) : std::make_shared<const std::vector<unsigned char>>();
    response.deflated = answer->deflated;
    return response;
}

std::optional<std::string> path_in_origin(std::string_view uri, std::string_view origin) {
    if (uri.size() < origin.size() || !iequals(uri.substr(0, origin.size()), origin)) return std::nullopt;
    std::string_view rest = uri.substr(origin.size());
    if (rest.empty()) return std::string("/");
    // The origin must end here: a port, user info or longer host name would go on.
    if (rest.front() == '/') return std::string(rest);
    // The path is empty here, so the root is put in front: "?x=1" becomes "/?x=1".
    if (rest.front() == '?' || rest.front() == '#') return "/" + std::string(rest);
    return std::nullopt;
}

}  // namespace shell::webview
