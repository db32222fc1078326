/*
 * Builds the policy header from a map of directives. Sources are kept as one space-separated text
 * per directive and split into lists only to be compared or joined with script hashes. The
 * functions return new maps or text, so a caller's map can serve many pages with different hashes.
 */
#include "desktop/context/csp.h"

#include <vector>

namespace tamberlo_desktop_lib::context {
namespace {

std::vector<std::string> split_sources(std::string_view text) {
    std::vector<std::string> out;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t end = text.find(' ', pos);
        const std::size_t stop = end == std::string_view::npos ? text.size() : end;
        // Skips the empty pieces that leading or doubled spaces would give.
        if (stop > pos) out.emplace_back(text.substr(pos, stop - pos));
        pos = stop + 1;
    }
    return out;
}

void add_source(DirectiveMap& map, const std::string& directive, std::string_view source) {
    // Creates the directive with no sources when it is missing.
    std::string& sources = map[directive];
    for (const auto& s : split_sources(sources)) {
        // Whole sources are compared, not substrings, and a second call with the same source
        // changes nothing.
        if (s == source) return;
    }
    if (!sources.empty()) sources += ' ';
    sources += source;
}

}  // namespace

DirectiveMap directive_map(std::span<const Directive> directives) {
    DirectiveMap map;
    // emplace keeps the first of two directives with the same name.
    for (const auto& d : directives) map.emplace(std::string(d.name), std::string(d.sources));
    return map;
}

std::string policy_header(const DirectiveMap& directives,
                          std::span<const std::string_view> hashes) {
    std::unordered_map<std::string, std::vector<std::string>> sources;
    for (const auto& [name, text] : directives) sources[name] = split_sources(text);
    if (!hashes.empty()) {
        // Hashes follow the configured sources. A script-src created here holds the hashes alone
        // and takes nothing over from default-src.
        auto& script = sources["script-src"];
        for (auto h : hashes) script.emplace_back(h);
    }
    std::string out;
    // The map is unordered, so the directives' order in the header is unspecified.
    for (const auto& [name, list] : sources) {
        if (!out.empty()) out += "; ";
        out += name;
        for (const auto& s : list) {
            out += ' ';
            out += s;
        }
    }
    return out;
}

DirectiveMap with_devhost_allowances(DirectiveMap directives) {
    add_source(directives, "connect-src", "'self'");
    add_source(directives, "script-src", "'unsafe-eval'");
    return directives;
}

}  // namespace tamberlo_desktop_lib::context
