#pragma once
// Website icons of bookmarks: the site's own /favicon.ico, then two icon services, each body
// checked to be an image, the answer a data URL cached on disk per host (and non-default port).

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "desktop/window/toolbar/icons/favicon_url.h"

namespace shell {
class App;
}
namespace shell::http {
class Client;
}

namespace tamberlo_desktop_lib::favicon {

inline constexpr std::size_t kMaxIconBytes = 524'288;
// Redirects followed for one candidate, each to http or https only.
inline constexpr int kMaxRedirects = 5;

// Trimmed, parsed as an absolute address, else with "https://" in front; none when both fail.
std::optional<url::Parsed> parse_site_url(std::string_view text);
// scheme "://" host, with ":" port when it is not the scheme's default.
std::string origin_of(const url::Parsed& site);
// The host (and "_" + a non-default port) with everything but ASCII letters, digits, "-" and "."
// as "_" per character, then ".txt"; "_" in front when Windows would take the name for a device.
std::string cache_file_name(const std::string& host, std::optional<std::uint16_t> port);

// The local application data folder's "toolbar/favicon"; "unknown path" without one.
base::Result<std::filesystem::path> favicon_cache_dir(shell::App& app);
// The file's text, trimmed; none when unreadable or blank.
std::optional<std::string> read_cached_favicon(const std::filesystem::path& file);
// "data:image/<known subtype>;base64," and Base64 of bytes that pass the image check.
bool is_valid_cached_data_url(std::string_view text);
// Creates the folders and replaces the file through a temporary one, so no reader sees half a
// file; errors are dropped.
void write_cached_favicon(const std::filesystem::path& file, const std::string& text);

struct ServiceHosts {
    std::string first;   // "/ip3/<host>.ico"
    std::string second;  // "/faviconV2?...&url=<origin>"
};
// The hosts this build was configured with (empty: that service is not asked).
ServiceHosts configured_service_hosts();
// The site's own icon (http and https sites only), then the services with a host; services on
// 127.0.0.1 are asked over http, others over https.
std::vector<std::string> favicon_candidates(const url::Parsed& site, const ServiceHosts& hosts);

bool looks_like_image(const std::optional<std::string>& content_type, std::string_view bytes);
std::string image_data_url(const std::optional<std::string>& content_type, std::string_view bytes);

// The User-Agent of icon requests: header values are ASCII, so the product name's leading ASCII
// word ("Tamberlo" of "Tamberlo鼠标助手"), or "Tamberlo" when it has none, then "/" and the version.
std::string ascii_user_agent(std::string_view product_name, std::string_view version);

struct LookupEnv {
    std::function<base::Result<std::filesystem::path>()> cache_dir;
    std::function<base::Result<std::shared_ptr<shell::http::Client>>()> client;
    ServiceHosts hosts;
    std::string user_agent = "Tamberlo";
};
// The whole road of one lookup: null without a usable address, the cached icon without any
// request, else the first candidate that answers an image (cached), else null.
base::Result<std::optional<std::string>> get_website_favicon_cached(const LookupEnv& env, const std::string& address);

// The lookup with the application's folders, the system's client and the configured hosts.
base::Result<std::optional<std::string>> lookup_for_app(shell::App& app, const std::string& address);

}  // namespace tamberlo_desktop_lib::favicon
