/*
 * Moves a built context from one loopback host to another port, in its configuration and in one
 * stored file. apply_test_host reads the port from the environment and hands it to move_test_host,
 * which rewrites each place through moved. The asset table itself is not edited: a changed copy
 * takes its place in the context.
 */
#include "desktop/context/test_host.h"

#include <cctype>
#include <charconv>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "desktop/context/app_context.h"

namespace tamberlo_desktop_lib::context {
namespace {

constexpr std::string_view kBuildHosts = "/build-hosts.json";

// Every "://from" in text, where the host ends there (not "://from0"), becomes "://to".
std::string moved(std::string text, std::string_view from, std::string_view to) {
    const std::string needle = "://" + std::string(from);
    for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at)) {
        const std::size_t end = at + needle.size();
        if (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) {
            at = end;
            continue;
        }
        text.replace(at + 3, from.size(), to);
        // Resumes after the new text; if from and to were equal, searching from the same place
        // would never end.
        at += 3 + to.size();
    }
    return text;
}

}  // namespace

std::optional<std::uint16_t> test_host_port(const char* value) {
    if (value == nullptr || *value == '\0') return std::nullopt;
    const std::string_view text(value);
    unsigned port = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), port);
    // Checking end refuses "47621x", where parsing stops early without an error.
    if (ec != std::errc() || end != text.data() + text.size() || port == 0 || port > 65535)
        throw std::invalid_argument("TAMBERLO_TEST_HOST_PORT is not a port: " + std::string(text));
    return static_cast<std::uint16_t>(port);
}

void move_test_host(AppContext& ctx, std::string_view from, std::uint16_t port,
                    std::optional<AssetTable>& table) {
    const std::string to = "127.0.0.1:" + std::to_string(port);
    for (auto& endpoint : ctx.config.updater.endpoints) endpoint = moved(endpoint, from, to);
    auto& plugins = ctx.config.plugins;
    if (plugins.contains("updater") && plugins.at("updater").contains("endpoints")) {
        for (auto& endpoint : plugins.at("updater").at("endpoints"))
            endpoint = moved(endpoint.get<std::string>(), from, to);
    }
    for (auto& [name, sources] : ctx.config.csp) sources = moved(sources, from, to);
    // Without a table or a hosts file the configuration is still moved, and table is left as it
    // was.
    if (!ctx.assets) return;
    const auto hosts = ctx.assets->get(kBuildHosts);
    if (!hosts) return;
    const std::string text = moved(std::string(hosts->begin(), hosts->end()), from, to);
    table =
        ctx.assets->with_file(kBuildHosts, std::vector<unsigned char>(text.begin(), text.end()));
    // The context now points into the caller's optional, which must stay alive and in place as
    // long as the context is used.
    ctx.assets = &*table;
}

void apply_test_host(AppContext& ctx) {
#ifdef TAMBERLO_TEST_HOST
    // An unset or empty variable leaves the context as built.
    if (const auto port = test_host_port(std::getenv("TAMBERLO_TEST_HOST_PORT"))) {
        // The program builds its context once; the moved table lives as long as the program.
        static std::optional<AssetTable> table;
        move_test_host(ctx, TAMBERLO_TEST_HOST, *port, table);
    }
#else
    (void)ctx;
#endif
}

}  // namespace tamberlo_desktop_lib::context
