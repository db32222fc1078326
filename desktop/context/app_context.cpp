/*
 * Turns the build step's generated data into the application's context and keeps it in the
 * application's managed state. Strings are copied, while the asset table and the icon's pixels are
 * only pointed at, so the generated data must outlive the context. A malformed version, icon or
 * updater text ends in an exception, because it means a broken build rather than a run-time
 * condition. manage() has to run before of() can return a context.
 */
#include "desktop/context/app_context.h"

#include <cctype>
#include <charconv>
#include <stdexcept>

#include "desktop/context/test_host.h"
#include "shell/app.h"

namespace tamberlo_desktop_lib::context {
namespace {

// from_chars takes no sign or blank for an unsigned value and stops at the first character it
// can't use, so the end check refuses "5.5", the rest left by 2.5.5.5. A number beyond 64 bits is
// refused as well. A lone 0 passes.
base::Result<std::uint64_t> numeric_part(std::string_view text, std::string_view what) {
    if (text.empty()) return std::unexpected(std::string(what) + " version number is empty");
    if (text.size() > 1 && text[0] == '0')
        return std::unexpected(std::string(what) + " version number has a leading zero");
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) {
        return std::unexpected(std::string(what) +
                               " version number is not a number: " + std::string(text));
    }
    return value;
}

bool valid_identifiers(std::string_view text) {
    if (text.empty()) return false;
    std::size_t pos = 0;
    // The <= lets a trailing dot be seen: after "beta." pos equals the size, the part is empty and
    // the text is refused. Without a trailing dot pos ends one past the size.
    while (pos <= text.size()) {
        std::size_t end = text.find('.', pos);
        if (end == std::string_view::npos) end = text.size();
        const auto part = text.substr(pos, end - pos);
        if (part.empty()) return false;
        for (char c : part) {
            // isalnum is undefined for negative char values, hence the cast.
            if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-')) return false;
        }
        pos = end + 1;
    }
    return true;
}

std::vector<std::string> strings(std::span<const std::string_view> list) {
    return {list.begin(), list.end()};
}

}  // namespace

base::Result<Version> parse_version(std::string_view text) {
    Version v;
    // Build metadata is cut off first because it may contain a dash: in 1.0.0+a-b the dash doesn't
    // start a pre-release.
    if (const auto plus = text.find('+'); plus != std::string_view::npos) {
        v.build = std::string(text.substr(plus + 1));
        if (!valid_identifiers(v.build))
            return std::unexpected("invalid build metadata in version " + std::string(text));
        text = text.substr(0, plus);
    }
    if (const auto dash = text.find('-'); dash != std::string_view::npos) {
        v.pre = std::string(text.substr(dash + 1));
        if (!valid_identifiers(v.pre))
            return std::unexpected("invalid pre-release in version " + std::string(text));
        text = text.substr(0, dash);
    }
    const auto dot1 = text.find('.');
    // A missing first dot is passed on as a missing second one, so one check covers both.
    const auto dot2 = dot1 == std::string_view::npos ? dot1 : text.find('.', dot1 + 1);
    if (dot2 == std::string_view::npos)
        return std::unexpected("version is not MAJOR.MINOR.PATCH: " + std::string(text));
    auto major = numeric_part(text.substr(0, dot1), "major");
    auto minor = numeric_part(text.substr(dot1 + 1, dot2 - dot1 - 1), "minor");
    auto patch = numeric_part(text.substr(dot2 + 1), "patch");
    if (!major) return std::unexpected(major.error());
    if (!minor) return std::unexpected(minor.error());
    if (!patch) return std::unexpected(patch.error());
    v.major = *major;
    v.minor = *minor;
    v.patch = *patch;
    return v;
}

AppContext build_app_context(const AssetTable& assets, const BuildData& data) {
    AppContext ctx;
    Config& c = ctx.config;
    c.product_name = std::string(data.product_name);
    c.version = std::string(data.version);
    c.identifier = std::string(data.identifier);
    c.csp = directive_map(data.directives);
    c.asset_protocol_scope = strings(data.asset_protocol_scope);
    c.dev_url = std::string(data.dev_url);
    c.frontend_dist = std::string(data.frontend_dist);
    c.bundle_icons = strings(data.bundle_icons);
    c.external_bin = strings(data.external_bin);
    // Written by the build step from validated settings, so it always parses.
    nlohmann::json updater = nlohmann::json::parse(data.updater_json);
    for (const auto& e : updater.at("endpoints"))
        c.updater.endpoints.push_back(e.get<std::string>());
    c.updater.pubkey = updater.at("pubkey").get<std::string>();
    c.updater.install_mode = updater.at("windows").at("installMode").get<std::string>();
    // Moves the parsed object away, so the typed fields must have been read from it by now.
    c.plugins = nlohmann::json::object({{"updater", std::move(updater)}});

    ctx.assets = &assets;
    ctx.default_window_icon = Icon{32, 32, data.icon_rgba};
    if (data.icon_rgba.size() != 32u * 32u * 4u)
        throw std::logic_error("default window icon is not 32x32 RGBA");

    auto version = parse_version(data.version);
    if (!version) throw std::logic_error("package version: " + version.error());
    ctx.package_info = PackageInfo{c.product_name, *version, std::string(data.authors),
                                   std::string(data.description), std::string(data.program_name)};
    return ctx;
}

AppContext build_app_context() {
    AppContext ctx = build_app_context(embedded::asset_table(), embedded::build_data());
    // Runs on the finished context; the overload taking explicit data leaves this step out.
    apply_test_host(ctx);
    return ctx;
}

namespace {
// A type of its own, as managed state is looked up by type.
struct Held {
    std::shared_ptr<const AppContext> context;
};
}  // namespace

void manage(shell::App& app, std::shared_ptr<const AppContext> context) { app.manage<Held>(Held{std::move(context)}); }

std::shared_ptr<const AppContext> of(const shell::App& app) {
    const Held* held = app.try_state<Held>();
    return held ? held->context : nullptr;
}

}  // namespace tamberlo_desktop_lib::context
