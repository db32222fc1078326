/*
 * Finds the icon of a website and hands it back as a data URL, from a file cache when it can and
 * otherwise over HTTP. The address is parsed, its host and port name the cache file, and a cached
 * text that passes the same image test as a download is returned at once. Otherwise candidate
 * addresses are asked in order, and the first body that looks like an image is encoded, stored and
 * returned. Finding nothing is a success without a value; errors come from the cache directory or
 * the HTTP client being unavailable.
 */
#include "desktop/window/toolbar/icons/favicon.h"

#include <chrono>
#include <fstream>
#include <random>
#include <sstream>
#include <system_error>

#include "base/utf.h"
#include "desktop/native_cursor_pack/records.h"
#include "shell/app.h"
#include "shell/http.h"
#include "shell/webview/protocol.h"

namespace tamberlo_desktop_lib::favicon {

namespace fs = std::filesystem;

namespace {

// The vertical tab is not counted here: trim adds it for itself, while looks_like_image does not
// skip it.
bool space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

std::string_view trim(std::string_view s) {
    while (!s.empty() && (space(s.front()) || s.front() == '\v')) s.remove_prefix(1);
    while (!s.empty() && (space(s.back()) || s.back() == '\v')) s.remove_suffix(1);
    return s;
}

// Only ASCII letters change, whatever the locale; other bytes pass through and the length stays
// the same.
std::string lower(std::string_view s) {
    std::string out(s);
    for (auto& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool starts_with_bytes(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

constexpr std::string_view kPng("\x89PNG\r\n\x1a\n", 8);
// The length is given because the text starts with a zero byte: without it the view would be empty
// and match every input.
constexpr std::string_view kIco("\x00\x00\x01\x00", 4);
constexpr std::string_view kJpeg("\xff\xd8\xff", 3);

// Must hold each subtype image_data_url can write; if one were missing, its cached files would be
// removed and fetched again at every lookup.
constexpr std::string_view kSubtypes[] = {"png", "jpeg", "svg+xml", "webp", "gif", "x-icon"};

// Unreserved characters stay; everything else is %XX, so an origin is one query value.
std::string percent_encode(std::string_view s) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    // Unsigned, so that a byte of 0x80 or more still gives an index from 0 to 15 after the shift.
    // A colon, 0x3A, becomes %3A.
    for (unsigned char c : s) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 15];
        }
    }
    return out;
}

bool names_a_device(std::string_view stem) {
    std::string lower(stem);
    for (auto& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (lower == "con" || lower == "prn" || lower == "aux" || lower == "nul") return true;
    // The digit must be 1 to 9 and nothing may follow it, so "com1" matches and "com10" does not.
    return lower.size() == 4 && (lower.starts_with("com") || lower.starts_with("lpt")) && lower[3] >= '1' &&
           lower[3] <= '9';
}

std::string service_scheme(std::string_view host) {
    // The test build's loopback servers speak plain http; the shell's client allows only them.
    return host == "127.0.0.1" || host.starts_with("127.0.0.1:") ? "http" : "https";
}

}  // namespace

std::optional<url::Parsed> parse_site_url(std::string_view text) {
    const auto trimmed = trim(text);
    if (trimmed.empty()) return std::nullopt;
    if (auto parsed = url::parse(trimmed)) return parsed;
    return url::parse("https://" + std::string(trimmed));
}

std::string origin_of(const url::Parsed& site) {
    std::string out = site.scheme + "://" + site.host.value_or("");
    if (site.port) out += ":" + std::to_string(*site.port);
    return out;
}

// "example.com" with port 8080 becomes "example.com_8080.txt". Only ASCII letters, digits, "-" and
// "." are kept, so the host cannot bring a path separator or a colon into the name.
std::string cache_file_name(const std::string& host, std::optional<std::uint16_t> port) {
    std::string name;
    // Per code point: a character outside ASCII is one "_", whatever its UTF-8 length.
    const auto wide = base::utf8_to_utf16(host);
    for (std::size_t i = 0; i < wide.size(); ++i) {
        const char16_t c = wide[i];
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.') {
            name += static_cast<char>(c);
        } else {
            name += '_';
            if (c >= 0xD800 && c <= 0xDBFF && i + 1 < wide.size()) ++i;
        }
    }
    // The port goes in before the device check: "con" with port 80 is checked as "con_80" and
    // needs no prefix, while "con" alone becomes "_con.txt".
    if (port) name += "_" + std::to_string(*port);
    // Windows opens a device for a name whose part before the first dot is a device's name
    // ("con.example.txt" too), so such a host gets a prefix and a file of its own.
    if (names_a_device(name.substr(0, name.find('.')))) name.insert(0, "_");
    return name + ".txt";
}

// Only names the directory; write_cached_favicon creates it when there is something to store.
base::Result<fs::path> favicon_cache_dir(shell::App& app) {
    const auto& local = app.paths().local_app_data;
    if (local.empty()) return base::fail("unknown path");
    return local / "toolbar" / "favicon";
}

// An unreadable, empty or blank file gives no value, which the lookup treats as a miss.
std::optional<std::string> read_cached_favicon(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) return std::nullopt;
    const std::string whole = text.str();
    const auto trimmed = trim(whole);
    if (trimmed.empty()) return std::nullopt;
    return std::string(trimmed);
}

// HTML is ruled out first, by its opening bytes and then by the content type, since servers often
// answer a request for a missing icon with a page. The content type can only refuse: acceptance
// rests on the bytes.
bool looks_like_image(const std::optional<std::string>& content_type, std::string_view bytes) {
    if (bytes.empty()) return false;
    std::string_view rest = bytes;
    while (!rest.empty() && space(rest.front())) rest.remove_prefix(1);
    if (rest.size() >= 5) {
        const auto head = lower(rest.substr(0, 5));
        if (head == "<html" || head == "<!doc") return false;
    }
    if (content_type) {
        const auto type = lower(*content_type);
        if (type.find("text/html") != std::string::npos || type.find("application/xhtml") != std::string::npos)
            return false;
    }
    if (bytes.size() < 4) return false;
    if (bytes.size() >= 8 && starts_with_bytes(bytes, kPng)) return true;
    if (starts_with_bytes(bytes, kJpeg)) return true;
    if (starts_with_bytes(bytes, "GIF8")) return true;
    // RIFF also holds other formats, such as WAV, so the name at offset 8 decides. Without WEBP
    // there the bytes go on to the text test and fail it.
    if (bytes.size() >= 12 && starts_with_bytes(bytes, "RIFF")) {
        if (bytes.substr(8, 4) == "WEBP") return true;
    } else if (starts_with_bytes(bytes, kIco)) {
        return true;
    }
    auto text = bytes.substr(0, 512);
    if (!base::valid_utf8(text)) return false;
    while (!text.empty() && space(text.front())) text.remove_prefix(1);
    // At least four characters, not bytes.
    std::size_t chars = 0;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) ++chars;
    if (chars < 4) return false;
    return text.starts_with("<svg") || text.starts_with("<?xml");
}

std::string image_data_url(const std::optional<std::string>& content_type, std::string_view bytes) {
    std::string subtype;
    if (content_type) {
        const auto type = lower(*content_type);
        const std::pair<const char*, const char*> by_type[] = {
            {"png", "png"}, {"jpeg", "jpeg"}, {"jpg", "jpeg"}, {"svg", "svg+xml"}, {"webp", "webp"},
            {"gif", "gif"}, {"x-icon", "x-icon"}, {"vnd.microsoft.icon", "x-icon"}, {"ico", "x-icon"}};
        // The first needle found wins, and it may stand anywhere in the type, so parameters do no
        // harm: "image/jpg; q=1" gives jpeg.
        for (const auto& [needle, name] : by_type)
            if (type.find(needle) != std::string::npos) {
                subtype = name;
                break;
            }
    }
    // Reached without a content type or with one that names no known image, such as
    // "application/octet-stream"; the opening bytes then choose the subtype.
    if (subtype.empty()) {
        if (bytes.size() >= 8 && starts_with_bytes(bytes, kPng)) subtype = "png";
        else if (starts_with_bytes(bytes, kJpeg)) subtype = "jpeg";
        else if (bytes.size() < 4) subtype = "png";
        else if (starts_with_bytes(bytes, kIco)) subtype = "x-icon";
        else if (starts_with_bytes(bytes, "RIFF")) subtype = "webp";
        else if (starts_with_bytes(bytes, "GIF8")) subtype = "gif";
        else subtype = "png";
    }
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    return "data:image/" + subtype + ";base64," + native_cursor_pack::base64({data, bytes.size()});
}

bool is_valid_cached_data_url(std::string_view text) {
    const auto marker = text.find(";base64,");
    if (marker == std::string_view::npos) return false;
    // Only what image_data_url writes counts: a known image subtype, nothing else before the data.
    const auto head = text.substr(0, marker);
    if (!head.starts_with("data:image/")) return false;
    // 11 is the length of "data:image/", and the 8 below that of ";base64,". A head with
    // parameters leaves "svg+xml;charset=utf-8" here, which is no known subtype and is refused.
    const auto subtype = head.substr(11);
    bool known = false;
    for (auto s : kSubtypes) known = known || subtype == s;
    if (!known) return false;
    const auto payload = trim(text.substr(marker + 8));
    if (payload.empty()) return false;
    auto bytes = shell::webview::base64_decode(payload);
    if (!bytes) return false;
    std::optional<std::string> type;
    if (lower(head).find("svg") != std::string::npos) type = "image/svg+xml";
    return looks_like_image(type, *bytes);
}

// The text goes to a temporary file that is then renamed, so the final name does not show a
// half-written icon; the random suffix lets two writers use different files. Failures are dropped,
// because the caller already has the icon and only loses the shortcut next time.
void write_cached_favicon(const fs::path& file, const std::string& text) {
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    std::random_device random;
    fs::path temporary = file;
    temporary += ".tmp" + std::to_string(random());
    {
        // The block closes the stream before the rename, which Windows would refuse while the file
        // is open here.
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out) return;
        out << text;
        out.flush();
        // Checked after the flush, since a full disk may show only then.
        if (!out) {
            out.close();
            fs::remove(temporary, ec);
            return;
        }
    }
    fs::rename(temporary, file, ec);
    if (ec) fs::remove(temporary, ec);
}

// For a website its own address comes first, and the lookup counts on that order: plain http is
// allowed only at index 0. A service whose host is empty is left out.
std::vector<std::string> favicon_candidates(const url::Parsed& site, const ServiceHosts& hosts) {
    std::vector<std::string> out;
    const std::string host = site.host.value_or("");
    if (site.scheme == "http" || site.scheme == "https") out.push_back(origin_of(site) + "/favicon.ico");
    if (!hosts.first.empty()) out.push_back(service_scheme(hosts.first) + "://" + hosts.first + "/ip3/" + host + ".ico");
    if (!hosts.second.empty())
        out.push_back(service_scheme(hosts.second) + "://" + hosts.second +
                      "/faviconV2?client=SOCIAL&type=FAVICON&fallback_opts=TYPE,SIZE,URL&url=" +
                      percent_encode(origin_of(site)) + "&size=64");
    return out;
}

// The directory and the client are asked for only when needed: a refused address touches neither,
// and a cache hit builds no client.
base::Result<std::optional<std::string>> get_website_favicon_cached(const LookupEnv& env, const std::string& address) {
    const std::optional<std::string> none;
    auto site = parse_site_url(address);
    if (!site || !site->host || site->host->empty()) return none;
    // Only websites are fetched: nothing is asked for mailto:, file: or a scheme of another kind.
    if (site->scheme != "http" && site->scheme != "https") return none;

    auto dir = env.cache_dir();
    if (!dir) return base::fail(dir.error());
    const fs::path file = *dir / cache_file_name(*site->host, site->port);
    if (auto cached = read_cached_favicon(file)) {
        // A cached text that fails the test is deleted, and the lookup goes on as if nothing had
        // been stored.
        if (is_valid_cached_data_url(*cached)) return cached;
        std::error_code ec;
        fs::remove(file, ec);
    }

    auto client = env.client();
    if (!client) return base::fail(client.error());
    const auto candidates = favicon_candidates(*site, env.hosts);
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        shell::http::Request request;
        request.url = candidates[i];
        // Both limits are set for each candidate, not for the lookup as a whole.
        request.timeout = std::chrono::seconds(8);
        request.total_timeout = std::chrono::seconds(8);
        request.user_agent = env.user_agent;
        // The site's own icon is asked the way the site is reached; the services always by https.
        request.allow_plain_http = i == 0 && site->scheme == "http" && candidates[i].starts_with("http://");
        auto response = shell::http::get_capped_following(**client, request, kMaxIconBytes, kMaxRedirects);
        // A failed or empty answer, or one that is no image, only moves on to the next candidate;
        // request errors do not reach the caller.
        if (!response || response->body.empty()) continue;
        if (!looks_like_image(response->content_type, response->body)) continue;
        auto data_url = image_data_url(response->content_type, response->body);
        write_cached_favicon(file, data_url);
        return data_url;
    }
    // A miss is not stored, so the next call for this site asks again.
    return none;
}

// The name stops at the first character a token cannot hold, while the version just drops such
// characters: "My App" and "1.2 b" give "My/1.2b". A name with nothing left is replaced by a fixed
// one.
std::string ascii_user_agent(std::string_view product_name, std::string_view version) {
    // The characters of an HTTP token.
    const auto token = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
    };
    std::string name;
    for (char c : product_name) {
        if (!token(c)) break;
        name += c;
    }
    if (name.empty()) name = "Tamberlo";
    std::string agent = name + "/";
    for (char c : version)
        if (token(c)) agent += c;
    return agent;
}

base::Result<std::optional<std::string>> lookup_for_app(shell::App& app, const std::string& address) {
    LookupEnv env;
    // Holding the app by reference is enough, since env lives only as long as this call.
    env.cache_dir = [&app] { return favicon_cache_dir(app); };
    env.client = []() -> base::Result<std::shared_ptr<shell::http::Client>> { return shell::http::system_client(); };
    env.hosts = configured_service_hosts();
    env.user_agent = ascii_user_agent(app.identity().product_name, app.identity().version);
    return get_website_favicon_cached(env, address);
}

}  // namespace tamberlo_desktop_lib::favicon
