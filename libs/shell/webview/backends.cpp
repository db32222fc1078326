/*
 * Reads a port from text strictly: the whole string must be decimal digits up to 65535, so 0
 * passes while 80x, -1 and 65536 give none.
 */
#include "shell/webview/backends.h"

#include <charconv>
#include <cstring>

namespace shell::webview {

std::optional<std::uint16_t> devhost_port(const char* value) {
    if (!value || !*value) return std::nullopt;
    unsigned port = 0;
    const char* end = value + std::strlen(value);
    auto [ptr, ec] = std::from_chars(value, end, port);
    if (ec != std::errc() || ptr != end || port > 65535) return std::nullopt;
    return static_cast<std::uint16_t>(port);
}

}  // namespace shell::webview
