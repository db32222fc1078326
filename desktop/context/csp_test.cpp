/*
 * Checks the policy at two levels: the header serve_asset attaches to a page, and the functions
 * that build it from hand-made maps. Headers with several directives are parsed back into lists
 * first, since their order is unspecified, while the order of sources within a directive is fixed
 * and compared exactly.
 */
#include "desktop/context/csp.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "desktop/context/serve.h"
#include "desktop/context/test_support.h"

namespace tamberlo_desktop_lib::context {
namespace {

using Parsed = std::map<std::string, std::vector<std::string>>;

// Reads a header back as directive -> sources, so that the directives' order does not matter.
Parsed parse(const std::string& header) {
    // "default-src 'self'; script-src 'self'" becomes two entries; reading words with >> drops the
    // space after each semicolon.
    Parsed out;
    std::istringstream in(header);
    std::string part;
    while (std::getline(in, part, ';')) {
        std::istringstream words(part);
        std::string name, source;
        words >> name;
        // Checked before the list is fetched, as operator[] would add the name and a repeated
        // directive would merge unseen.
        EXPECT_FALSE(out.contains(name)) << "directive twice: " << name;
        auto& list = out[name];
        while (words >> source) list.push_back(source);
    }
    return out;
}

bool has(const std::vector<std::string>& list, std::string_view s) {
    return std::find(list.begin(), list.end(), s) != list.end();
}

TEST(Policy, IndexHeaderHoldsTheFourDirectivesAndEveryScriptHash) {
    const DirectiveMap policy = directive_map(fixture::build_data().directives);
    const auto r = serve_asset(fixture::asset_table(), policy, "/index.html");
    ASSERT_TRUE(r.has_value());
    const Parsed p = parse(*r->content_security_policy);
    EXPECT_EQ(p.size(), 4u);
    for (const char* d : {"connect-src", "default-src", "img-src", "script-src"})
        EXPECT_TRUE(p.contains(d)) << d;
    EXPECT_FALSE(p.contains("style-src"));

    const auto& script = p.at("script-src");
    const auto global = fixture::asset_table().global_hashes();
    // 'self' from the configuration, the hashes of all script files, then one for the page's
    // single script element.
    ASSERT_EQ(script.size(), 1 + global.size() + 1);
    EXPECT_EQ(script[0], "'self'");
    // Only membership is checked for the global hashes; the first and last places are pinned
    // separately.
    for (auto h : global) EXPECT_TRUE(has(script, h)) << h;
    EXPECT_EQ(script.back(), "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='");

    EXPECT_EQ(p.at("default-src"),
              (std::vector<std::string>{"'self'", "'unsafe-inline'", "asset:"}));
    // Only the hosts the fixture build set appear; the rest are left out, not written empty.
    EXPECT_EQ(p.at("connect-src"),
              (std::vector<std::string>{
                  "'self'", "ipc:", std::string(ipc_http_origin), std::string(asset_http_origin),
                  "https://releases.example.test", "https://dl.example.test"}));
    EXPECT_EQ(p.at("img-src"),
              (std::vector<std::string>{
                  "'self'", "blob:", "data:", "asset:", std::string(asset_http_origin),
                  "https://dl.example.test", "https://releases.example.test"}));
}

TEST(Policy, ProgramPolicyNamesNoRemoteScriptOrigin) {
    // Uses the program's own build data, not the fixture's, whose policy does name https hosts.
    const DirectiveMap policy = directive_map(embedded::build_data().directives);
    ASSERT_EQ(policy.size(), 4u);
    EXPECT_EQ(policy.at("script-src"), "'self'");
    for (const auto& [name, sources] : policy) {
        EXPECT_EQ(sources.find("https://"), std::string::npos)
            << name << ": hosts default to unset";
        // A semicolon within a source would end the directive early and start another one in the
        // header.
        EXPECT_EQ(sources.find(";"), std::string::npos) << name;
    }
}

TEST(Policy, OtherFilesGetNoHeader) {
    const DirectiveMap policy = directive_map(fixture::build_data().directives);
    // A script, a style sheet and a picture: found and served, but without a policy, which goes
    // with HTML pages.
    for (const char* path :
         {"/assets/index-Fx1.js", "/assets/index-Fx1.css", "/assets/picture-Ab1.png"}) {
        const auto r = serve_asset(fixture::asset_table(), policy, path);
        ASSERT_TRUE(r.has_value()) << path;
        EXPECT_FALSE(r->content_security_policy.has_value()) << path;
    }
}

TEST(PolicyHeader, CreatesScriptSrcOnlyWhenThereAreHashes) {
    const DirectiveMap only_default{{"default-src", "'self'"}};
    // With a single directive the order can't vary, so the raw text is compared. No hashes means
    // no empty script-src either.
    EXPECT_EQ(policy_header(only_default, {}), "default-src 'self'");
    const std::string_view hashes[] = {"'sha256-a'", "'sha256-b'"};
    const Parsed p = parse(policy_header(only_default, hashes));
    // Exactly the two hashes, in the order given; 'self' stays in default-src and isn't copied.
    EXPECT_EQ(p.at("script-src"), (std::vector<std::string>{"'sha256-a'", "'sha256-b'"}));
    EXPECT_EQ(p.at("default-src"), (std::vector<std::string>{"'self'"}));
}

TEST(PolicyHeader, DevhostAddsEvaluationOnce) {
    DirectiveMap map = directive_map(fixture::build_data().directives);
    // Applied twice on purpose: the second pass must find both sources present and add neither
    // again.
    map = with_devhost_allowances(with_devhost_allowances(map));
    EXPECT_EQ(map.at("script-src"), "'self' 'unsafe-eval'");
    // The fixture's connect-src already lists 'self', so even the first pass leaves it unchanged.
    EXPECT_EQ(map.at("connect-src"),
              directive_map(fixture::build_data().directives).at("connect-src"));
}

}  // namespace
}  // namespace tamberlo_desktop_lib::context
