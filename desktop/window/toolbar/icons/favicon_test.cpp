/*
 * Checks the icon lookup for bookmarks, from parsing the address to the file left in the cache.
 * Tables of cases cover the steps that need neither disk nor network: addresses, Punycode, cache
 * names, candidate lists, the User-Agent, image checks and data URLs. The Lookup fixture then runs
 * the whole lookup against a fake HTTP client and a temporary folder. Tests put answers into the
 * fake's served map under the full address, and read its asked list to prove which requests were
 * made and in what order. Answers must therefore be in place before the lookup is called.
 */
#include "desktop/window/toolbar/icons/favicon.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <tuple>

#include "desktop/window/toolbar/icons/favicon_idna.h"
#include "desktop/window/toolbar/icons/favicon_url.h"
#include "shell/http_fake.h"

namespace tamberlo_desktop_lib::favicon {
namespace {

namespace fs = std::filesystem;

// The answer of a lookup, or its error as a text that no answer equals.
std::optional<std::string> answer(const base::Result<std::optional<std::string>>& r) {
    // Turning a failure into text lets a comparison fail with the error shown, instead of reading
    // a value that is not there.
    return r ? *r : std::optional<std::string>("<error: " + r.error() + ">");
}

using shell::http::testing::FakeHttp;
using shell::http::testing::Served;

// The length is given because the bytes contain zeros, which would end a plain literal early.
// These 16 bytes are just the start of a PNG file, which is enough for the image check.
const std::string kPng("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
const std::string kIco("\0\0\1\0\1\0\x10\x10\0\0", 10);

// Addresses and the scheme, host and port that Chromium's `new URL()` gives for them (the port 0
// when it shows none). Where Chromium accepts what the URL Standard refuses (a blank in a host,
// an empty or undecodable "xn--" label), the Standard's answer is kept: it is the one we follow.
TEST(SiteAddress, HostsAndPortsAreTheOnesOfABrowsersUrlParser) {
    // An empty host in the table stands both for no host and for an empty one. When parses is
    // false, the remaining fields are not looked at.
    struct Case {
        const char* input;
        bool parses;
        const char* scheme;
        const char* host;
        unsigned port;
    };
    const Case cases[] = {
        {"https://Example.COM/path?q#f", true, "https", "example.com", 0},
        {"http://example.com:8080/a/b", true, "http", "example.com", 8080},
        {"https://example.com:443/", true, "https", "example.com", 0},
        {"http://example.com:80", true, "http", "example.com", 0},
        {"ftp://files.example.com:21/x", true, "ftp", "files.example.com", 0},
        {"ftp://files.example.com:2121/x", true, "ftp", "files.example.com", 2121},
        {"HTTPS://BÜCHER.example/", true, "https", "xn--bcher-kva.example", 0},
        {"https://例子.测试/", true, "https", "xn--fsqu00a.xn--0zwm56d", 0},
        {"https://xn--bcher-kva.example", true, "https", "xn--bcher-kva.example", 0},
        {"https://faß.de", true, "https", "xn--fa-hia.de", 0},
        {"https://ＥＸＡＭＰＬＥ．ｃｏｍ", true, "https", "example.com", 0},
        {"https://a­b.com", true, "https", "ab.com", 0},
        {"https://[::1]/", true, "https", "[::1]", 0},
        {"http://[2001:DB8:0:0:0:0:0:1]:8080/", true, "http", "[2001:db8::1]", 8080},
        {"https://[::ffff:192.168.0.1]/", true, "https", "[::ffff:c0a8:1]", 0},
        {"https://[1:0:0:2:0:0:0:3]/", true, "https", "[1:0:0:2::3]", 0},
        {"https://[0:0:0:0:0:0:0:0]", true, "https", "[::]", 0},
        {"https://[::1", false, "", "", 0},
        {"https://[g::1]/", false, "", "", 0},
        {"https://192.168.0.1/", true, "https", "192.168.0.1", 0},
        {"https://0x7f.1/", true, "https", "127.0.0.1", 0},
        {"https://0300.0250.0.1/", true, "https", "192.168.0.1", 0},
        {"https://3232235521/", true, "https", "192.168.0.1", 0},
        {"https://1.2.3.4.5/", false, "", "", 0},
        {"https://256.1.1.1/", false, "", "", 0},
        {"https://1.2.3.09/", false, "", "", 0},
        {"https://example.1/", false, "", "", 0},
        {"https://user:pw@host.example:99/x", true, "https", "host.example", 99},
        {"https://@host.example", true, "https", "host.example", 0},
        {"https://host.example@", false, "", "", 0},
        {"https://exa mple.com", false, "", "", 0},  // Chromium is laxer here
        {"https://exa%20mple.com", false, "", "", 0},  // Chromium is laxer here
        {"https://exa%41mple.com", true, "https", "exaample.com", 0},
        {"https://ex<ample.com", false, "", "", 0},
        {"https://ex|ample.com", false, "", "", 0},
        {"https://ex%ample.com", false, "", "", 0},
        {"https://ex^ample.com", false, "", "", 0},
        {"http:\\\\\\\\back.example\\\\x", true, "http", "back.example", 0},
        {"https:////many.example/", true, "https", "many.example", 0},
        {"localhost:3000", true, "localhost", "", 0},
        {"mailto:someone@example.com", true, "mailto", "", 0},
        {"foo://Opaque.Host:12/x", true, "foo", "Opaque.Host", 12},
        {"foo://a b", false, "", "", 0},
        {"foo://h%C3%A9/", true, "foo", "h%C3%A9", 0},
        {"foo://héllo/", true, "foo", "h%C3%A9llo", 0},
        {"file:///C:/x.txt", true, "file", "", 0},
        {"file://server/share", true, "file", "server", 0},
        {"https://example.com:99999/", false, "", "", 0},
        {"https://example.com:12a/", false, "", "", 0},
        {"https://example.com:/", true, "https", "example.com", 0},
        {"https://.", true, "https", ".", 0},
        {"https://..", true, "https", "..", 0},
        {"https://a..b/", true, "https", "a..b", 0},
        {"https://xn--/", false, "", "", 0},  // Chromium is laxer here
        {"https://xn--a.example", false, "", "", 0},  // Chromium is laxer here
        {"https://‍.example", false, "", "", 0},
        {"https://�.example", false, "", "", 0},
        {"  https://trim.example  ", true, "https", "trim.example", 0},
        {"https://tab\x09"".exa\x0a""mple", true, "https", "tab.example", 0},
        {"http://%E4%BE%8B%E5%AD%90.test/", true, "http", "xn--fsqu00a.test", 0},
        {"https://ⓔⓧⓐⓜⓟⓛⓔ.com", true, "https", "example.com", 0},
        {"https://münchen.de:8443/x", true, "https", "xn--mnchen-3ya.de", 8443},
        {"https://EXAMPLE.com./", true, "https", "example.com.", 0},
        {"ws://sock.example:80/", true, "ws", "sock.example", 0},
        {"wss://sock.example:443/", true, "wss", "sock.example", 0},
        {"javascript:alert(1)", true, "javascript", "", 0},
        {"https://é.example", true, "https", "xn--9ca.example", 0},
        {"https://a.b.c.d.e.f.g.h", true, "https", "a.b.c.d.e.f.g.h", 0},
        {"https://0/", true, "https", "0.0.0.0", 0},
        {"https://0x/", true, "https", "0.0.0.0", 0},
        {"https://999999999999/", false, "", "", 0},
        {"https://4294967295/", true, "https", "255.255.255.255", 0},
        {"https://4294967296/", false, "", "", 0},
        {"https://1.2.3/", true, "https", "1.2.0.3", 0},
        {"https://1.65536/", true, "https", "1.1.0.0", 0},
        {"https://💩.la", true, "https", "xn--ls8h.la", 0},
        {"https://xn--ls8h.la", true, "https", "xn--ls8h.la", 0},
        {"https://ab--c.example", true, "https", "ab--c.example", 0},
        {"https://-lead.example", true, "https", "-lead.example", 0},
        {"https://tr-.example", true, "https", "tr-.example", 0},
        {"data:text/plain,x", true, "data", "", 0},
        {"https://ex%2Fample.com", false, "", "", 0},
        {"https://ex%00ample.com", false, "", "", 0},
    };
    for (const auto& c : cases) {
        auto parsed = url::parse(c.input);
        // Stops the test at the first disagreement, because the checks below read the parsed
        // value.
        ASSERT_EQ(parsed.has_value(), c.parses) << c.input;
        if (!parsed) continue;
        EXPECT_EQ(parsed->scheme, c.scheme) << c.input;
        EXPECT_EQ(parsed->host.value_or(""), c.host) << c.input;
        EXPECT_EQ(parsed->port.value_or(0), c.port) << c.input;
    }
}

TEST(SiteAddress, BareHostsGetHttpsAndNamePortFormsHaveNoHost) {
    struct Case {
        const char* input;
        std::optional<std::string> origin;  // none: no usable host
    };
    const Case cases[] = {
        {"  example.com  ", "https://example.com"},
        {"\texample.com/path\n", "https://example.com"},
        {"例子.测试", "https://xn--fsqu00a.xn--0zwm56d"},
        {"localhost:3000", std::nullopt},  // scheme "localhost", no host
        {"mailto:a@b.example", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"http://example.com:8080/a", "http://example.com:8080"},
        {"https://example.com:443/a", "https://example.com"},
    };
    for (const auto& c : cases) {
        auto site = parse_site_url(c.input);
        const bool usable = site && site->host && !site->host->empty();
        ASSERT_EQ(usable, c.origin.has_value()) << c.input;
        if (usable) {
            EXPECT_EQ(origin_of(*site), *c.origin) << c.input;
        }
    }
}

TEST(SiteAddress, PunycodeRoundTripsTheRfcSamples) {
    // Each pair is checked in both directions, so an error made alike by the encoder and the
    // decoder still shows against the fixed text.
    const std::pair<std::u32string, std::string> samples[] = {
        {U"bücher", "bcher-kva"},
        {U"例子", "fsqu00a"},
        {U"\u4ed6\u4eec\u4e3a\u4ec0\u4e48\u4e0d\u8bf4\u4e2d\u6587", "ihqwcrb4cv8a8dqg056pqjye"},
        {U"\u0644\u064a\u0647\u0645\u0627\u0628\u062a\u0643\u0644\u0645\u0648\u0634\u0639\u0631\u0628\u064a\u061f",
         "egbpdaj6bu4bxfgehfvwxn"},
        {U"💩", "ls8h"},
    };
    for (const auto& [text, code] : samples) {
        EXPECT_EQ(idna::punycode_encode(text), code);
        EXPECT_EQ(idna::punycode_decode(code), text);
    }
    // Each "9" is the digit 35, above any threshold, so the number never ends. By the eighth digit
    // the weight is 122500000, and the overflow check refuses it.
    EXPECT_FALSE(idna::punycode_decode("99999999999999999999"));
    // The "!" is not a Punycode digit, so the whole label fails although the letters before it
    // decode.
    EXPECT_FALSE(idna::punycode_decode("ab!c"));
}

TEST(CacheName, HostCharactersOutsideTheSafeSetBecomeOneUnderscoreEach) {
    EXPECT_EQ(cache_file_name("example.com", std::nullopt), "example.com.txt");
    // The bracket, the two colons and the closing bracket become one underscore each, which gives
    // "___1_".
    EXPECT_EQ(cache_file_name("[::1]", std::nullopt), "___1_.txt");
    EXPECT_EQ(cache_file_name("xn--bcher-kva.example", std::nullopt), "xn--bcher-kva.example.txt");
    // Replacement goes by character and not by byte: the two bytes of "é" and the four bytes of
    // the emoji give one underscore each, and so does the percent sign.
    EXPECT_EQ(cache_file_name("h\xc3\xa9%41\xf0\x9f\x92\xa9", std::nullopt), "h__41_.txt");
    // Another port is another server: it keeps a file of its own.
    EXPECT_EQ(cache_file_name("example.com", 8080), "example.com_8080.txt");
    // Names Windows would open as devices get a prefix; look-alikes stay as they are.
    EXPECT_EQ(cache_file_name("con", std::nullopt), "_con.txt");
    // The part before the first dot decides, so a longer host name beginning with a device name
    // needs the prefix too.
    EXPECT_EQ(cache_file_name("nul.example.com", std::nullopt), "_nul.example.com.txt");
    EXPECT_EQ(cache_file_name("lpt9", std::nullopt), "_lpt9.txt");
    // With the port appended the name is "com1_8080", which is no device any more, so no prefix is
    // added.
    EXPECT_EQ(cache_file_name("com1", 8080), "com1_8080.txt");
    EXPECT_EQ(cache_file_name("com0", std::nullopt), "com0.txt");
    EXPECT_EQ(cache_file_name("console.example", std::nullopt), "console.example.txt");
}

TEST(Candidates, OwnIconKeepsItsPortTheServicesGetTheHostAndTheEncodedOrigin) {
    const ServiceHosts hosts{"icons.one.test", "icons.two.test"};
    auto site = parse_site_url("http://example.com:8080/a/b?c");
    ASSERT_TRUE(site);
    // The path and query of the bookmark are dropped. The first service gets the host without its
    // port, while the second gets the whole origin percent-encoded, so that "://" and ":8080" stay
    // inside the one query value. The order of the list is the order of asking.
    EXPECT_EQ(favicon_candidates(*site, hosts),
              (std::vector<std::string>{
                  "http://example.com:8080/favicon.ico",
                  "https://icons.one.test/ip3/example.com.ico",
                  "https://icons.two.test/faviconV2?client=SOCIAL&type=FAVICON&fallback_opts=TYPE,SIZE,URL&url="
                  "http%3A%2F%2Fexample.com%3A8080&size=64"}));
    // An empty host leaves its service out; a loopback service is asked over http.
    EXPECT_EQ(favicon_candidates(*site, ServiceHosts{"", "127.0.0.1:5000"}),
              (std::vector<std::string>{
                  "http://example.com:8080/favicon.ico",
                  "http://127.0.0.1:5000/faviconV2?client=SOCIAL&type=FAVICON&fallback_opts=TYPE,SIZE,URL&url="
                  "http%3A%2F%2Fexample.com%3A8080&size=64"}));
}

TEST(UserAgent, OnlyAsciiTokenCharactersReachTheHeader) {
    // Product name, version and expected result. The name is cut at the first character that is
    // not ASCII or at a blank. In the last row the line break, colon and blank are removed from
    // the version, so the text after them cannot begin a header of its own.
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"Tamberlo鼠标助手", "2.5.5", "Tamberlo/2.5.5"},
        {"鼠标助手", "2.5.5", "Tamberlo/2.5.5"},
        {"Tamberlo Helper", "2.6.0-beta.1", "Tamberlo/2.6.0-beta.1"},
        {"Tamberlo", "2.5.5\r\nX: y", "Tamberlo/2.5.5Xy"},
    };
    for (const auto& [name, version, agent] : cases) {
        const auto got = ascii_user_agent(name, version);
        EXPECT_EQ(got, agent) << name;
        // Also holds the result against the HTTP layer's own test for header values, besides the
        // expected text.
        EXPECT_TRUE(shell::http::plain_header_value(got)) << got;
    }
}

TEST(ImageCheck, ImagesPassAndPagesOrTextDoNot) {
    struct Case {
        std::optional<std::string> type;
        std::string bytes;
        bool image;
    };
    // The content type can refuse a body but not rescue one: an HTML type rejects good PNG bytes,
    // and "image/png" does not make an HTML page pass. A missing type leaves the decision to the
    // bytes. RIFF is a container for several formats, so the "WEBP" at byte 8 is needed as well,
    // and the "WAVE" row fails.
    const Case cases[] = {
        {std::nullopt, kPng, true},
        {std::nullopt, "\xff\xd8\xff\xe0", true},
        {std::nullopt, "GIF89a", true},
        {std::nullopt, std::string("RIFF\0\0\0\0WEBPVP8 ", 16), true},
        {std::nullopt, std::string("RIFF\0\0\0\0WAVEfmt ", 16), false},
        {std::nullopt, kIco, true},
        {"image/svg+xml", "  <svg xmlns='http://www.w3.org/2000/svg'/>", true},
        {std::nullopt, "<?xml version='1.0'?><svg/>", true},
        {std::nullopt, "<SVG/>", false},  // the SVG test is case-sensitive
        {std::nullopt, "\n\t <!DOCTYPE html><html>", false},
        {"image/png", "  <HtMl><body>", false},  // an HTML body whatever the type claims
        {"Text/HTML; charset=utf-8", kPng, false},  // an HTML type whatever the body
        {"application/xhtml+xml", kPng, false},
        {std::nullopt, "", false},
        {std::nullopt, "GIF", false},
        {std::nullopt, "hello", false},
        {std::nullopt, "\xc3\x28<svg", false},  // not UTF-8
    };
    for (const auto& c : cases) EXPECT_EQ(looks_like_image(c.type, c.bytes), c.image) << c.bytes;
}

TEST(DataUrl, SubtypeFromTheContentTypeFirstThenFromTheBytes) {
    struct Case {
        std::optional<std::string> type;
        std::string bytes;
        const char* subtype;
    };
    const std::string svg = "<svg/>";
    // A known image type wins even over bytes that say otherwise, as in the row with an icon type
    // and PNG bytes. Without a usable type the bytes decide, and "png" is the fallback. That is
    // why an SVG without a type is labelled "png" here.
    const Case cases[] = {
        {"image/svg+xml", svg, "svg+xml"},
        {std::nullopt, svg, "png"},
        {"IMAGE/JPG", kPng, "jpeg"},
        {"image/vnd.microsoft.icon", kPng, "x-icon"},
        {"image/x-icon", kPng, "x-icon"},
        {"image/webp", kPng, "webp"},
        {"application/octet-stream", kIco, "x-icon"},
        {std::nullopt, kPng, "png"},
        {std::nullopt, "\xff\xd8\xff", "jpeg"},
        {std::nullopt, std::string("RIFF\0\0\0\0WEBP", 12), "webp"},
        {std::nullopt, "GIF89a", "gif"},
        {std::nullopt, "ab", "png"},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(image_data_url(c.type, c.bytes).starts_with(std::string("data:image/") + c.subtype + ";base64,"))
            << c.subtype;
    // The loop above compares the prefix alone; this one checks the encoded bytes too. Six bytes
    // give eight Base64 characters without padding.
    EXPECT_EQ(image_data_url(std::nullopt, "GIF89a"), "data:image/gif;base64,R0lGODlh");
}

TEST(CachedDataUrl, OnlyAKnownImageSubtypeWithImageBytesCounts) {
    const auto png = image_data_url("image/png", kPng);
    struct Case {
        std::string text;
        bool valid;
    };
    // "data:image/png;base64," is 22 characters long, so substr(22) is the valid Base64 part
    // alone. Rows built from it differ from the good one just in their prefix, which must then be
    // the reason they are refused.
    const Case cases[] = {
        {png, true},
        {"data:image/png;base64,aGVsbG8=", false},  // "hello"
        {"data:image/svg+xml;base64,PHN2Zy8+", true},  // "<svg/>"
        {"data:image/svg+xml;base64,PHg+PC94Pg==", false},
        {"data:text/html;base64," + png.substr(22), false},
        {"data:image/bmp;base64," + png.substr(22), false},
        {"x;base64," + png.substr(22), false},
        {"data:image/png;base64,", false},
        {"data:image/png;base64,@@@@", false},
        {"data:image/png," + png.substr(22), false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_valid_cached_data_url(c.text), c.valid) << c.text;
}

// Gives each test its own folder, fake client and environment, since gtest builds a new fixture
// object per test.
struct Lookup : ::testing::Test {
    // The clock's tick count in the name keeps a test from finding icons cached by an earlier one.
    // The folder is not created here: either write() or the lookup does that.
    fs::path dir = fs::temp_directory_path() /
                   ("tamberlo-favicon-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    // Shared with the lookup through env.client, so a test can change the answers and read the log
    // between two lookups.
    std::shared_ptr<FakeHttp> http = std::make_shared<FakeHttp>();
    // Counts calls of env.client, which shows whether a lookup answered from the cache asked for a
    // client at all.
    int clients_built = 0;
    LookupEnv env;
    void SetUp() override {
        // The callables capture this and read the members when they are called, so they must not
        // outlive the fixture.
        env.cache_dir = [this]() -> base::Result<fs::path> { return dir; };
        env.client = [this]() -> base::Result<std::shared_ptr<shell::http::Client>> {
            ++clients_built;
            return std::shared_ptr<shell::http::Client>(http);
        };
        env.hosts = {"one.test", "two.test"};
    }
    void TearDown() override {
        // With an error code, a failed clean-up does not throw out of the tear-down.
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    // This and the next two helpers spell out the addresses the lookup is expected to build. They
    // serve as keys for the served answers and as the expected order of requests.
    std::string own(const char* host = "example.com") { return std::string("https://") + host + "/favicon.ico"; }
    std::string first(const char* host = "example.com") { return std::string("https://one.test/ip3/") + host + ".ico"; }
    std::string second() {
        return "https://two.test/faviconV2?client=SOCIAL&type=FAVICON&fallback_opts=TYPE,SIZE,URL&url="
               "https%3A%2F%2Fexample.com&size=64";
    }
    void write(const std::string& name, const std::string& text) {
        fs::create_directories(dir);
        // Binary mode keeps "\r\n" and "\n" exactly as the test wrote them. The temporary stream
        // closes at the end of the statement, so the file is complete before the lookup reads it.
        std::ofstream(dir / name, std::ios::binary) << text;
    }
};

TEST_F(Lookup, AFoundIconIsCachedAndTheNextLookupAsksNothing) {
    http->served[own()] = Served(200, kIco, "image/x-icon");
    // The blanks around the address are part of the test: the file checked below is still named
    // for the plain host.
    auto found = get_website_favicon_cached(env, " example.com ");
    ASSERT_TRUE(found && *found);
    EXPECT_EQ(**found, image_data_url("image/x-icon", kIco));
    EXPECT_EQ(read_cached_favicon(dir / "example.com.txt"), **found);
    // Another path on the same host leads to the same cache file.
    auto again = get_website_favicon_cached(env, "https://example.com/other");
    EXPECT_EQ(answer(again), answer(found));
    // One request for both lookups together, so the second was answered from disk.
    EXPECT_EQ(http->asked.size(), 1u);
    EXPECT_EQ(clients_built, 1);
    EXPECT_EQ(http->requests[0].timeout, std::chrono::seconds(8));
}

TEST_F(Lookup, FailuresMoveOnInOrderAndNothingIsCachedWhenAllFail) {
    // Each candidate fails for a different reason: the status, an HTML body sent as "image/png",
    // and an empty body.
    http->served[own()] = Served(404, "no");
    http->served[first()] = Served(200, "<!doctype html><p>not here", "image/png");
    http->served[second()] = Served(200, "", "image/png");
    EXPECT_EQ(answer(get_website_favicon_cached(env, "https://example.com")), std::optional<std::string>{});
    EXPECT_EQ(http->asked, (std::vector<std::string>{own(), first(), second()}));
    EXPECT_FALSE(fs::exists(dir / "example.com.txt"));

    // The failed round left nothing behind, so the same address is asked again and can now
    // succeed.
    http->served[second()] = Served(200, kPng, "image/png");
    EXPECT_EQ(answer(get_website_favicon_cached(env, "https://example.com")), image_data_url("image/png", kPng));
}

TEST_F(Lookup, BodiesAboveTheCapAreRefusedWithoutBeingReadWhole) {
    // Exactly the cap: 16 bytes of PNG header and 524272 of filler make 524288. The site's own
    // answer is one byte longer and the last candidate has just this size, which shows that the
    // limit itself is still allowed.
    const std::string exact = kPng + std::string(kMaxIconBytes - kPng.size(), 'x');
    http->served[own()] = Served(200, exact + "x", "image/png");
    http->served[own()].content_length = std::optional<std::uint64_t>{};  // no length: stopped while reading
    http->served[first()] = Served(200, exact + std::string(10'000'000, 'x'), "image/png");  // refused by its length
    http->served[second()] = Served(200, exact, "image/png");
    auto found = get_website_favicon_cached(env, "example.com");
    EXPECT_EQ(answer(found), image_data_url("image/png", exact));
    EXPECT_EQ(http->asked.size(), 3u);
    // The 10 MB body was never read, the unannounced one only to just past the cap.
    EXPECT_LT(http->body_bytes_sent, 3 * kMaxIconBytes);
}

TEST_F(Lookup, InvalidCacheFilesAreDeletedBlankLinesTrimmedAndOtherPortsKeptApart) {
    // The prefix is right but the bytes behind it are no image, so the file has to be rejected by
    // its content.
    write("example.com.txt", "data:image/png;base64,aGVsbG8=");
    http->served[own()] = Served(404);
    EXPECT_EQ(answer(get_website_favicon_cached(env, "example.com")), std::optional<std::string>{});
    // The file goes even though this lookup found no replacement for it.
    EXPECT_FALSE(fs::exists(dir / "example.com.txt"));

    const auto png = image_data_url(std::nullopt, kPng);
    write("example.com.txt", "\n\n  " + png + "\r\n\n");
    // Drops the requests of the first lookup, so that the empty list below speaks for the second
    // one alone.
    http->asked.clear();
    EXPECT_EQ(answer(get_website_favicon_cached(env, "https://example.com")), png);
    EXPECT_TRUE(http->asked.empty());

    // The same host on another port is another server: its own file, its own request.
    http->served["https://example.com:8443/favicon.ico"] = Served(200, kIco);
    EXPECT_EQ(answer(get_website_favicon_cached(env, "https://example.com:8443/")), image_data_url(std::nullopt, kIco));
    EXPECT_EQ(http->asked, (std::vector<std::string>{"https://example.com:8443/favicon.ico"}));
    EXPECT_TRUE(fs::exists(dir / "example.com_8443.txt"));
}

TEST_F(Lookup, ARedirectedIconIsFollowedAndCachedUnderTheSitesHost) {
    // The answer is a redirect whose target is on another host, and that target has to be served
    // under its own full address.
    http->served[own()] = Served(301);
    http->served[own()].location = "https://static.example.net/icons/site.ico";
    http->served["https://static.example.net/icons/site.ico"] = Served(200, kIco, "image/vnd.microsoft.icon");
    EXPECT_EQ(answer(get_website_favicon_cached(env, "example.com")), image_data_url("image/x-icon", kIco));
    // The name comes from the bookmarked host, not from the one the redirect led to, since the
    // next lookup knows just the bookmark's address.
    EXPECT_TRUE(fs::exists(dir / "example.com.txt"));
    // One request for the original address and one for the target.
    EXPECT_EQ(http->asked.size(), 2u);
}

TEST_F(Lookup, ShortCachedImagesAreFetchedAgainAndEmptyFilesAreLeftInPlace) {
    // "AAAB" decodes to three bytes: too short for any image.
    write("example.com.txt", "data:image/x-icon;base64,AAAB");
    http->served[own()] = Served(200, kIco, "image/x-icon");
    EXPECT_EQ(answer(get_website_favicon_cached(env, "example.com")), image_data_url("image/x-icon", kIco));
    EXPECT_EQ(http->asked.size(), 1u);

    // An empty file reads as no cached text, so it never gets to the validity check that deletes
    // bad entries. With a failed lookup there is nothing to replace it either, and it stays at
    // size 0.
    write("empty.example.txt", "");
    http->served[own("empty.example")] = Served(404);
    EXPECT_EQ(answer(get_website_favicon_cached(env, "empty.example")), std::optional<std::string>{});
    EXPECT_TRUE(fs::exists(dir / "empty.example.txt"));
    EXPECT_EQ(fs::file_size(dir / "empty.example.txt"), 0u);
}

TEST_F(Lookup, HtmlIsSkippedByItsBytesOrItsTypeAndIpv6HostsGetTheirOwnFile) {
    // The first answer claims an image type but has HTML bytes, and the second has PNG bytes under
    // an HTML type. Both must be passed over for the third, which has no type and is judged by its
    // bytes.
    http->served["https://[2001:db8::1]/favicon.ico"] = Served(200, "  <!DOCTYPE html><html>", "image/png");
    http->served[first("[2001:db8::1]")] = Served(200, kPng, "text/html; charset=utf-8");
    http->served["https://two.test/faviconV2?client=SOCIAL&type=FAVICON&fallback_opts=TYPE,SIZE,URL&url="
                 "https%3A%2F%2F%5B2001%3Adb8%3A%3A1%5D&size=64"] = Served(200, kPng);
    // The address is given with "DB8" in capitals, while the requests and the file name use the
    // lower-case form.
    EXPECT_EQ(answer(get_website_favicon_cached(env, "https://[2001:DB8::1]/")), image_data_url(std::nullopt, kPng));
    EXPECT_EQ(http->asked.size(), 3u);
    EXPECT_TRUE(fs::exists(dir / "_2001_db8__1_.txt"));
}

TEST_F(Lookup, UnusableAddressesAnswerNullWithoutDiskOrNetwork) {
    bool dir_asked = false;
    // Replaces the fixture's callable with one that notes the call, so the test can tell that the
    // lookup stopped before asking for the cache folder.
    env.cache_dir = [&]() -> base::Result<fs::path> {
        dir_asked = true;
        return dir;
    };
    // Three kinds of address end early: blank ones, those without a host, and "ftp", which has a
    // host but is not a web scheme.
    for (const char* address : {"", "  ", "localhost:3000", "mailto:a@b.example", "file:///C:/x", "ftp://files.example.com/"})
        EXPECT_EQ(answer(get_website_favicon_cached(env, address)), std::optional<std::string>{}) << address;
    EXPECT_FALSE(dir_asked);
    EXPECT_TRUE(http->asked.empty());
}

TEST_F(Lookup, AMissingCacheFolderOrClientRejectsWithItsText) {
    env.cache_dir = []() -> base::Result<fs::path> { return base::fail("unknown path"); };
    EXPECT_EQ(get_website_favicon_cached(env, "example.com").error(), "unknown path");
    // Puts the working cache folder back, so that the client is the one thing that fails in the
    // second half.
    SetUp();
    env.client = []() -> base::Result<std::shared_ptr<shell::http::Client>> { return base::fail("no client"); };
    // The failure arrives as an error with its text and not as null, which stands for a lookup
    // that found no icon.
    EXPECT_EQ(get_website_favicon_cached(env, "example.com").error(), "no client");
}

}  // namespace
}  // namespace tamberlo_desktop_lib::favicon
