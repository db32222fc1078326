#include "shell/updater.h"

#include <gtest/gtest.h>

#include <random>

#include <nlohmann/json.hpp>

#include <unistd.h>

#include "shell/http.h"
#include "shell/updater_fakes.h"

namespace shell::updater {
namespace {

namespace fs = std::filesystem;
using namespace shell::updater::testing;

TEST(UpdateFeed, ReadsTheReleaseOfOurPlatformAndNamesWhatIsMissing) {
    const auto full = R"({"version":"2.6.0","notes":"fixes","pub_date":"2026-12-01T00:00:00Z",
        "platforms":{"darwin-aarch64":{"url":"https://x/a.dmg","signature":"s"},
                     "windows-x86_64":{"url":"https://h/T_2.6.0_x64-setup.exe","signature":"sig"}}})";
    auto release = parse_feed(full);
    ASSERT_TRUE(release) << release.error();
    EXPECT_EQ(release->version, "2.6.0");
    EXPECT_EQ(release->notes, "fixes");
    EXPECT_EQ(release->date, "2026-12-01T00:00:00Z");
    EXPECT_EQ(release->url, "https://h/T_2.6.0_x64-setup.exe");
    EXPECT_EQ(release->signature, "sig");

    auto bare = parse_feed(R"({"version":"2.6.0","platforms":{"windows-x86_64":{"url":"u","signature":"s"}}})");
    ASSERT_TRUE(bare);
    EXPECT_FALSE(bare->notes);
    EXPECT_FALSE(bare->date);

    const std::pair<const char*, const char*> refused[] = {
        {"not json", "the update feed is not a JSON object"},
        {"[1]", "the update feed is not a JSON object"},
        {R"({"platforms":{}})", "the update feed has no `version` text"},
        {R"({"version":2,"platforms":{}})", "the update feed has no `version` text"},
        {R"({"version":"2.6.0"})", "the update feed lists no platforms"},
        {R"({"version":"2.6.0","platforms":{"linux-x86_64":{}}})", "the update feed has no installer for windows-x86_64"},
        {R"({"version":"2.6.0","platforms":{"windows-x86_64":{"signature":"s"}}})",
         "the update feed has no `url` text for windows-x86_64"},
        {R"({"version":"2.6.0","platforms":{"windows-x86_64":{"url":"u","signature":""}}})",
         "the update feed has no `signature` text for windows-x86_64"},
    };
    for (const auto& [text, error] : refused) {
        auto got = parse_feed(text);
        ASSERT_FALSE(got) << text;
        EXPECT_EQ(got.error(), error) << text;
    }
}

TEST(UpdateAddresses, HttpsEverywhereAndPlainHttpOnlyOnLoopback) {
    struct Case {
        const char* url;
        bool ok;
        const char* host;
        int port;
    };
    const Case cases[] = {
        {"https://releases.example.com/v2/latest.json", true, "releases.example.com", 443},
        {"https://Releases.Example.com:8443/a?b=c", true, "releases.example.com", 8443},
        {"http://127.0.0.1:47613/v2/latest.json", true, "127.0.0.1", 47613},
        {"http://127.0.0.1/x", true, "127.0.0.1", 80},
        {"http://releases.example.com/v2/latest.json", false, "", 0},
        {"http://localhost:47613/v2/latest.json", false, "", 0},
        {"http://127.0.0.2/x", false, "", 0},
        {"ftp://h/x", false, "", 0},
        {"file:///C:/x.exe", false, "", 0},
        {"https://user@h/x", false, "", 0},
        {"https://h", false, "", 0},
        {"https://h:0/x", false, "", 0},
        {"https://h:70000/x", false, "", 0},
        {"https://h/x y", false, "", 0},
        {"https://h/x#f", false, "", 0},
        {"https://h_h/x", false, "", 0},
    };
    for (const auto& c : cases) {
        auto url = http::parse_url(c.url);
        EXPECT_EQ(url.has_value(), c.ok) << c.url;
        if (url && c.ok) {
            EXPECT_EQ(url->host, c.host) << c.url;
            EXPECT_EQ(url->port, c.port) << c.url;
        }
    }
}

TEST(UpdateNames, TheInstallerNameCarriesTheVersionAndTheCommentNamesTheFile) {
    EXPECT_EQ(installer_file_name("https://h/dl/Tamberlo_2.6.0_x64-setup.exe?x=1"), "Tamberlo_2.6.0_x64-setup.exe");
    for (const char* bad : {"https://h/dl/", "https://h/a.msi", "https://h/a%20b.exe", "https://h/..exe", "https://h/.exe"})
        EXPECT_FALSE(installer_file_name(bad)) << bad;

    const std::tuple<const char*, const char*, bool> versions[] = {
        {"Tamberlo_2.6.0_x64-setup.exe", "2.6.0", true},
        {"Tamberlo-2.6.0.exe", "2.6.0", true},
        {"Tamberlo_2.6.0-beta.1_x64.exe", "2.6.0-beta.1", true},
        {"Tamberlo_2.6.01_x64-setup.exe", "2.6.0", false},
        {"Tamberlo_12.6.0_x64-setup.exe", "2.6.0", false},
        {"Tamberlo_2.6.0.1_x64-setup.exe", "2.6.0", false},
        {"Tamberlo_2.5.5_x64-setup.exe", "2.6.0", false},
        {"Tamberlo_x64-setup.exe", "", false},
    };
    for (const auto& [name, version, carried] : versions) EXPECT_EQ(names_version(name, version), carried) << name;

    EXPECT_TRUE(comment_names_file("timestamp:1\tfile:T_2.6.0.exe\thashed", "T_2.6.0.exe"));
    EXPECT_TRUE(comment_names_file("file:T_2.6.0.exe", "T_2.6.0.exe"));
    EXPECT_FALSE(comment_names_file("timestamp:1\tfile:T_2.5.5.exe\thashed", "T_2.6.0.exe"));
    EXPECT_FALSE(comment_names_file("timestamp:1\tfile:T_2.6.0.exe.old", "T_2.6.0.exe"));
    EXPECT_FALSE(comment_names_file("note file:T_2.6.0.exe", "T_2.6.0.exe"));

    EXPECT_EQ(installer_arguments("passive"), "/P");
    EXPECT_EQ(installer_arguments("quiet"), "/S");
    EXPECT_EQ(installer_arguments("basicUi"), "");
    EXPECT_FALSE(installer_arguments("loud"));
}

// A feed on the fake network, its installer signed by minisign with a key of the test's own.
class UpdaterFlow : public ::testing::Test {
public:
    static void SetUpTestSuite() {
        dir = fs::temp_directory_path() / ("updater-test-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        key = make_key_pair(dir, "update");
        std::mt19937 random(11);
        installer.resize(123'457);
        for (auto& b : installer) b = static_cast<char>(random());
        write_file(dir / kName, installer);
        ASSERT_TRUE(sign(key, dir / kName, dir / "good.minisig"));
        write_file(dir / "Other_2.6.0.exe", installer);
        ASSERT_TRUE(sign(key, dir / "Other_2.6.0.exe", dir / "other.minisig"));
    }
    static void TearDownTestSuite() { fs::remove_all(dir); }

    void SetUp() override {
        setup.endpoints = {kFeed};
        setup.pubkey = base64(read_file(key.pub));
        setup.install_mode = "passive";
        setup.current_version = "2.5.5";
        setup.is_newer = [](const std::string& a, const std::string& b) -> base::Result<bool> {
            if (a == "bad") return base::fail("invalid version bad");
            return a > b;  // enough for these versions
        };
        serve_feed("2.6.0", kInstallerUrl, read_file(dir / "good.minisig"));
        http->served[kInstallerUrl] = Served{200, installer};
    }

    void serve_feed(const std::string& version, const std::string& url, const std::string& signature) {
        nlohmann::json feed = {{"version", version},
                               {"notes", "notes"},
                               {"platforms", {{"windows-x86_64", {{"url", url}, {"signature", signature}}}}}};
        http->served[kFeed] = Served{200, feed.dump()};
    }

    Updater make() { return Updater(setup, http, platform); }

    static constexpr char kFeed[] = "https://releases.example.test/v2/latest.json";
    static constexpr char kName[] = "Tamberlo_2.6.0_x64-setup.exe";
    static constexpr char kInstallerUrl[] = "https://dl.example.test/Tamberlo_2.6.0_x64-setup.exe";
    static inline fs::path dir;
    static inline KeyPair key;
    static inline std::string installer;
    shell::updater::Setup setup;
    std::shared_ptr<FakeHttp> http = std::make_shared<FakeHttp>();
    std::shared_ptr<FakePlatform> platform = std::make_shared<FakePlatform>();
};

TEST_F(UpdaterFlow, OnlyALaterVersionIsAnUpdate) {
    auto updater = make();
    auto update = updater.check();
    ASSERT_TRUE(update) << update.error();
    ASSERT_TRUE(*update);
    EXPECT_EQ((*update)->release.version, "2.6.0");
    EXPECT_EQ((*update)->current_version, "2.5.5");
    for (const char* same_or_older : {"2.5.5", "2.5.4"}) {
        serve_feed(same_or_older, kInstallerUrl, "s");
        auto none = updater.check();
        ASSERT_TRUE(none) << none.error();
        EXPECT_FALSE(*none) << same_or_older;
    }
    serve_feed("bad", kInstallerUrl, "s");
    auto unreadable = updater.check();
    ASSERT_FALSE(unreadable);
    EXPECT_EQ(unreadable.error(), "invalid version bad");
}

TEST_F(UpdaterFlow, CheckFailsWithTheReasonWhenTheFeedOrTheSettingsCannotServe) {
    http->served[kFeed].status = 404;
    auto missing = make().check();
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), std::string(kFeed) + " answered HTTP 404");

    http->served.clear();
    auto unreachable = make().check();
    ASSERT_FALSE(unreachable);
    EXPECT_NE(unreachable.error().find("connection refused"), std::string::npos);

    setup.endpoints = {};
    EXPECT_EQ(make().check().error(), "no update feed is configured in this build");
    setup.endpoints = {"http://releases.example.test/v2/latest.json"};
    EXPECT_NE(make().check().error().find("is not an https address"), std::string::npos);
    setup.endpoints = {kFeed};
    setup.pubkey = "";
    EXPECT_EQ(make().check().error(), "no update key is configured in this build");
    EXPECT_TRUE(http->asked.size() == 2) << "no request without a feed or a key";
}

TEST_F(UpdaterFlow, DownloadReportsLengthThenChunksVerifiesAndInstallStartsThatFile) {
    auto updater = make();
    auto update = *updater.check();
    std::optional<std::uint64_t> announced;
    std::uint64_t received = 0;
    std::vector<DownloadEvent::Kind> kinds;
    auto done = updater.download(update->rid, [&](const DownloadEvent& e) {
        kinds.push_back(e.kind);
        if (e.kind == DownloadEvent::Kind::Started) announced = e.content_length;
        received += e.chunk_length;
    });
    ASSERT_TRUE(done) << done.error().text;
    EXPECT_EQ(announced, installer.size());
    EXPECT_EQ(received, installer.size());
    EXPECT_EQ(kinds.front(), DownloadEvent::Kind::Started);
    EXPECT_EQ(kinds.back(), DownloadEvent::Kind::Finished);
    EXPECT_EQ(platform->files->written.at("C:/downloads/" + std::string(kName)), installer);

    // A second download fetches nothing again.
    const auto asked = http->asked.size();
    EXPECT_TRUE(updater.download(update->rid, [](const DownloadEvent&) {}));
    EXPECT_EQ(http->asked.size(), asked);

    auto started = updater.install(update->rid);
    ASSERT_TRUE(started) << started.error().text;
    EXPECT_EQ(started->release.version, "2.6.0");
    ASSERT_EQ(platform->launches.size(), 1u);
    EXPECT_EQ(platform->launches[0], std::make_pair("C:/downloads/" + std::string(kName), std::string("/P")));
    EXPECT_EQ(platform->files->kept, std::vector<std::string>{"C:/downloads/" + std::string(kName)});
}

TEST_F(UpdaterFlow, ADownloadWithoutALengthStillCountsEveryChunk) {
    http->served[kInstallerUrl].content_length = std::optional<std::uint64_t>();
    auto updater = make();
    auto update = *updater.check();
    std::optional<std::uint64_t> announced = 1;
    std::uint64_t received = 0;
    ASSERT_TRUE(updater.download(update->rid, [&](const DownloadEvent& e) {
        if (e.kind == DownloadEvent::Kind::Started) announced = e.content_length;
        received += e.chunk_length;
    }));
    EXPECT_EQ(announced, std::nullopt);
    EXPECT_EQ(received, installer.size());
}

TEST_F(UpdaterFlow, WhatCannotBeVerifiedIsRefusedAndNothingRuns) {
    auto tampered = installer;
    tampered[1000] ^= 1;
    const std::string other_sig = read_file(dir / "other.minisig");
    struct Case {
        const char* name;
        std::function<void(UpdaterFlow&)> arrange;
        const char* error_part;
        bool fetched;  // whether the installer was asked for at all
        Refusal reason;
    };
    const Case cases[] = {
        {"a tampered installer", [&](UpdaterFlow& f) { f.http->served[kInstallerUrl].body = tampered; },
         "the installer failed its signature check: the signature does not match the file", true, Refusal::Signature},
        {"a signature naming another file",
         [&](UpdaterFlow& f) { f.serve_feed("2.6.0", kInstallerUrl, other_sig); },
         "the signature's trusted comment does not name the installer Tamberlo_2.6.0_x64-setup.exe", false,
         Refusal::Signature},
        {"an installer without the feed's version",
         [&](UpdaterFlow& f) {
             f.serve_feed("2.6.0", "https://dl.example.test/Tamberlo_2.5.5_x64-setup.exe", read_file(dir / "good.minisig"));
         },
         "does not carry the version 2.6.0", false, Refusal::Other},
        {"an installer over plain http",
         [&](UpdaterFlow& f) {
             f.serve_feed("2.6.0", "http://dl.example.test/Tamberlo_2.6.0_x64-setup.exe", read_file(dir / "good.minisig"));
         },
         "is not an https address", false, Refusal::Other},
        {"a short download", [&](UpdaterFlow& f) { f.http->served[kInstallerUrl].content_length = installer.size() + 5; },
         "the download ended after", true, Refusal::Interrupted},
        {"an installer changed on disk after its check",
         [&](UpdaterFlow& f) { f.platform->files->swap_on_seal = tampered; },
         "the installer changed on disk after it was verified", true, Refusal::Signature},
        {"a missing installer", [&](UpdaterFlow& f) { f.http->served[kInstallerUrl].status = 404; }, "answered HTTP 404",
         true, Refusal::Interrupted},
        {"a redirect", [&](UpdaterFlow& f) { f.http->served[kInstallerUrl].status = 302; }, "answered HTTP 302", true,
         Refusal::Redirected},
        {"more than announced", [&](UpdaterFlow& f) { f.http->served[kInstallerUrl].content_length = 100; },
         "the installer is longer than announced", true, Refusal::Size},
        {"a 64 GiB length", [&](UpdaterFlow& f) { f.http->served[kInstallerUrl].content_length = 64ull << 30; },
         "the installer is larger than", true, Refusal::Size},
        {"a crawl past the deadline",
         [&](UpdaterFlow& f) {
             // 60 s plus the size at 50 kB/s is well under a minute a piece for this installer.
             f.http->served[kInstallerUrl].per_piece = std::chrono::minutes(2);
         },
         "timed out: ", true, Refusal::TooSlow},
        {"a connection that breaks",
         [&](UpdaterFlow& f) {
             f.http->before_piece = [](const std::string& url) -> base::Status {
                 if (url != kInstallerUrl) return {};
                 return base::fail("the connection with the server was reset");
             };
         },
         "was reset", true, Refusal::Interrupted},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UpdaterFlow::SetUp();
        platform = std::make_shared<FakePlatform>();
        http->asked.clear();
        c.arrange(*this);
        auto updater = make();
        auto update = updater.check();
        ASSERT_TRUE(update && *update);
        auto done = updater.download((*update)->rid, [](const DownloadEvent&) {});
        ASSERT_FALSE(done);
        EXPECT_NE(done.error().text.find(c.error_part), std::string::npos) << done.error().text;
        EXPECT_EQ(refusal_name(done.error().reason), refusal_name(c.reason)) << done.error().text;
        // The feed is asked once by the check; anything more was the installer.
        EXPECT_EQ(http->asked.size() > 1, c.fetched) << "asked " << http->asked.size();
        auto install = updater.install((*update)->rid);
        ASSERT_FALSE(install);
        EXPECT_EQ(install.error().text, "the update has not been downloaded yet");
        EXPECT_TRUE(platform->launches.empty());
        EXPECT_TRUE(platform->files->written.empty()) << "a refused download leaves no file";
    }
}

TEST_F(UpdaterFlow, CancelEndsTheCheckOrDownloadUnderWayAndNotTheNextOne) {
    auto updater = make();
    int pieces = 0;
    http->before_piece = [&](const std::string&) -> base::Status {
        if (++pieces == 1) updater.cancel();
        return {};
    };
    auto check = updater.check();
    ASSERT_FALSE(check);
    EXPECT_TRUE(check.error().starts_with(http::kCancelled)) << check.error();

    http->before_piece = {};
    auto update = *updater.check();
    ASSERT_TRUE(update);
    pieces = 0;
    http->body_bytes_sent = 0;
    http->served[kInstallerUrl].piece = 1000;
    http->before_piece = [&](const std::string&) -> base::Status {
        if (++pieces == 3) updater.cancel();
        return {};
    };
    auto cancelled = updater.download(update->rid, [](const DownloadEvent&) {});
    ASSERT_FALSE(cancelled);
    EXPECT_EQ(cancelled.error().reason, Refusal::Cancelled) << cancelled.error().text;
    EXPECT_EQ(http->body_bytes_sent, 2000u) << "nothing after the cancel was read";
    EXPECT_TRUE(platform->files->written.empty()) << "the partial file is removed";

    // A cancel before a download began leaves it alone.
    http->before_piece = {};
    updater.cancel();
    auto again = updater.download(update->rid, [](const DownloadEvent&) {});
    ASSERT_TRUE(again) << again.error().text;
}

// The whole may take the floor plus the announced size at the floor rate; a cancel ends it first.
TEST(HttpDeadline, TheTotalGrowsWithTheAnnouncedLengthAndACancelEndsAtOnce) {
    using std::chrono::milliseconds;
    http::Request request;
    request.url = "https://dl.example.test/x.exe";
    EXPECT_EQ(http::total_allowed(request, 1'000'000), std::nullopt) << "no total, no deadline";
    EXPECT_TRUE(http::may_go_on(request, std::chrono::hours(10), 1));
    request.total_timeout = milliseconds(60'000);
    request.floor_rate = 50'000;
    struct Case {
        std::optional<std::uint64_t> length;
        milliseconds elapsed;
        bool goes_on;
    };
    const Case cases[] = {
        {std::nullopt, milliseconds(60'000), true},
        {std::nullopt, milliseconds(60'001), false},
        {120'000'000, milliseconds(2'459'000), true},  // 60 s + 2400 s for 120 MB
        {120'000'000, milliseconds(2'461'000), false},
        {25'000, milliseconds(60'400), true},
        {25'000, milliseconds(60'600), false},
    };
    for (const auto& c : cases) {
        auto go_on = http::may_go_on(request, c.elapsed, c.length);
        EXPECT_EQ(static_cast<bool>(go_on), c.goes_on) << c.elapsed.count() << " ms";
        if (!go_on) EXPECT_TRUE(go_on.error().starts_with(http::kTimedOut)) << go_on.error();
    }
    bool cancelled = false;
    request.cancelled = [&] { return cancelled; };
    EXPECT_TRUE(http::may_go_on(request, milliseconds(0), std::nullopt));
    cancelled = true;
    auto ended = http::may_go_on(request, milliseconds(0), std::nullopt);
    ASSERT_FALSE(ended);
    EXPECT_EQ(ended.error(), std::string(http::kCancelled) + request.url);
}

TEST_F(UpdaterFlow, AnInstallerThatCannotStartAnswersTheSystemsCodeAndKeepsTheUpdate) {
    platform->launch_error = LaunchError{1223, "The operation was canceled by the user."};
    auto updater = make();
    auto update = *updater.check();
    ASSERT_TRUE(updater.download(update->rid, [](const DownloadEvent&) {}));
    auto install = updater.install(update->rid);
    ASSERT_FALSE(install);
    ASSERT_TRUE(install.error().launch);
    EXPECT_EQ(install.error().launch->code, 1223);
    EXPECT_TRUE(platform->files->kept.empty());
    // Installing again needs no second download.
    platform->launch_error.reset();
    EXPECT_TRUE(updater.install(update->rid));
    EXPECT_EQ(platform->launches.size(), 2u);
    EXPECT_FALSE(updater.install(999).has_value());
}

TEST_F(UpdaterFlow, HeldUpdatesAreBoundedAndReleasedOnes) {
    auto updater = make();
    std::vector<std::uint64_t> rids;
    for (std::size_t i = 0; i < Updater::kMaxHeld + 2; ++i) rids.push_back((*updater.check())->rid);
    EXPECT_FALSE(updater.download(rids.front(), [](const DownloadEvent&) {})) << "the oldest was dropped";
    updater.release(rids.back());
    auto released = updater.download(rids.back(), [](const DownloadEvent&) {});
    ASSERT_FALSE(released);
    EXPECT_EQ(released.error().text, "no update is held under the id " + std::to_string(rids.back()));
    EXPECT_TRUE(updater.download(rids[rids.size() - 2], [](const DownloadEvent&) {}));
}

}  // namespace
}  // namespace shell::updater
