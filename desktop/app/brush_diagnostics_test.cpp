// The diagnostics' records against fake collectors: sessions, the 4 s limit, first-sample nulls,
// byte-ordered keys, the adapters set and which webview processes count as ours.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "desktop/app/brush_diagnostics.h"
#include "shell/webview/window.h"

namespace tamberlo_desktop_lib::brush_diagnostics {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// Pid the fake gives as our own; a parent chain has to reach it for a webview process to count.
constexpr std::uint32_t kSelf = 100;

// Tests set the fields directly and the code under test reads them back through the interface.
// Both all_processes and process answer from table, so an edit between two samples is seen by
// either path. The clock moves only when a test moves it, which makes intervals exact.
struct FakeCollectors : Collectors {
    std::optional<std::string> product = "Windows 10 Pro", build = "22631", webview, cpu = "Fake CPU @ 3GHz";
    std::vector<DisplayDevice> devices;
    ProcessTable table;
    std::chrono::steady_clock::time_point clock{std::chrono::seconds(1000)};
    int full_scans = 0;

    std::optional<std::string> product_name() override { return product; }
    std::optional<std::string> build_number() override { return build; }
    std::optional<std::string> webview2_version() override { return webview; }
    std::optional<std::string> cpu_brand() override { return cpu; }
    std::uint32_t logical_cpu_count() override { return 8; }
    std::uint64_t memory_bytes() override { return 17179869184ull; }
    std::vector<DisplayDevice> display_devices() override { return devices; }
    std::uint32_t self_pid() override { return kSelf; }
    ProcessTable all_processes() override {
        // Counts whole-table reads only; lookups by pid leave it alone, so a test can tell which
        // path a sample took.
        ++full_scans;
        return table;
    }
    // A pid missing from table stands for a process that has ended.
    std::optional<ProcessEntry> process(std::uint32_t pid) override {
        auto it = table.find(pid);
        if (it == table.end()) return std::nullopt;
        return it->second;
    }
    std::chrono::steady_clock::time_point now() override { return clock; }

    void add(std::uint32_t pid, std::uint32_t parent, std::string name, std::uint64_t ws = 1000, std::uint64_t cpu_time = 0) {
        table[pid] = {pid, parent, std::move(name), ws, cpu_time};
    }
};

TEST(BrushDiagnostics, SessionsAreExactly32HexDigitsOfEitherCase) {
    EXPECT_TRUE(valid_session("0123456789abcdef0123456789ABCDEF"));
    EXPECT_TRUE(valid_session(std::string(32, 'F')));
    // One digit short, one too long, the right length with a letter past f, the right length with
    // a space, and empty.
    for (const std::string bad : {std::string(31, 'a'), std::string(33, 'a'), std::string(31, 'a') + "g",
                                  std::string(31, 'a') + " ", std::string()})
        EXPECT_FALSE(valid_session(bad)) << bad;
    // This text has the right length, so the refusal comes from the digit check; the caller gets
    // an error, not an empty sample.
    EXPECT_EQ(sample_webview_resources(std::string(31, 'a') + "g"), base::fail("Invalid brush session"));
}

TEST(BrushDiagnostics, EnvironmentReportKeysAreInByteOrderAtEveryLevel) {
    FakeCollectors c;
    // The repeated GPU B collapses to one entry, Mirror with flags 0 is left out, and the names
    // come out sorted although GPU B is listed first.
    c.devices = {{"GPU B", 1}, {"GPU A", 1 | 4}, {"GPU B", 1}, {"Mirror", 0}};
    std::vector<shell::webview::MonitorInfo> monitors(2);
    monitors[0].size = {1920, 1080};
    monitors[1].size = {2560, 1440};
    monitors[1].scale_factor = 1.5;
    // Comparing the dumped text checks the key order, which comparing parsed objects would not.
    // The product says Windows 10 Pro, but build 22631 turns it into Windows 11 Pro.
    const auto text = collect_system_report(c, "2.5.5", displays_json(monitors)).dump();
    EXPECT_EQ(text,
              R"({"cpu":"Fake CPU @ 3GHz","displayAdapters":["GPU A","GPU B"],"displays":[{"height":1080,"scale":1.0,)"
              R"("width":1920},{"height":1440,"scale":1.5,"width":2560}],"logicalCpuCount":8,"memoryBytes":17179869184,)"
              R"("os":"Windows 11 Pro","osBuild":"22631","pid":100,"version":"2.5.5","webview2Version":null})");
}

TEST(BrushDiagnostics, OsNameBecomesWindows11FromBuild22000AndUnreadableValuesAreNull) {
    EXPECT_EQ(os_name("Windows 10 Home", "19045"), "Windows 10 Home");
    // 22000 is the first build that changes the name. Without a build the name stays as read, and
    // without a name the build alone gives nothing.
    EXPECT_EQ(os_name("Windows 10 Home", "22000"), "Windows 11 Home");
    EXPECT_EQ(os_name("Windows 10 Home", std::nullopt), "Windows 10 Home");
    EXPECT_EQ(os_name(std::nullopt, "22000"), std::nullopt);
    FakeCollectors c;
    c.product.reset();
    c.build.reset();
    c.cpu.reset();
    // webview is already empty by default and displays are passed as null, so all five keys must
    // be present with a null value and not be dropped.
    const auto report = collect_system_report(c, "1", nullptr);
    for (const char* key : {"os", "osBuild", "cpu", "webview2Version", "displays"})
        EXPECT_TRUE(report.at(key).is_null()) << key;
}

TEST(BrushDiagnostics, OnlyWebviewProcessesWhoseParentChainReachesUsWithin16Count) {
    FakeCollectors c;
    c.add(kSelf, 1, "tamberlo-desktop.exe");
    c.add(200, kSelf, "msedgewebview2.exe");  // direct child
    c.add(201, 200, "MSEdgeWebView2.EXE");    // grandchild, other case
    c.add(300, 1, "msedgewebview2.exe");      // another program's
    c.add(400, 999, "msedgewebview2.exe");    // its parent is gone
    c.add(401, kSelf, "notepad.exe");
    // A chain of 16 ancestors ends at us; one of 17 does not.
    std::uint32_t parent = kSelf;
    // exchange passes the previous pid as parent and keeps this one for the next round: 500 gets
    // parent 100, 501 gets 500, up to 514 with 513. Those 15 processes and kSelf make 16 ancestors
    // for 600.
    for (std::uint32_t pid = 500; pid < 515; ++pid) c.add(pid, std::exchange(parent, pid), "broker.exe");
    c.add(600, parent, "msedgewebview2.exe");  // 16th ancestor is us
    c.add(601, 600, "msedgewebview2.exe");     // 17th
    // The result is in ascending pid order. 401 is our child but has another name; the broker
    // processes are not counted either, yet they do not break the chain to 600.
    EXPECT_EQ(collect_webview_processes(c.table, kSelf), (std::vector<std::uint32_t>{200, 201, 600}));
}

TEST(BrushDiagnostics, FirstSampleHasNullRatesLaterOnesMeasureAndCallsWithin4sAreSkipped) {
    auto c = std::make_shared<FakeCollectors>();
    c->add(kSelf, 1, "tamberlo-desktop.exe", 5000, 0);
    c->add(200, kSelf, "msedgewebview2.exe", 700, 0);
    c->add(300, 1, "msedgewebview2.exe", 9999, 0);  // foreign: never counted
    Sampler sampler(c);
    const std::string session(32, 'a');

    // A rate needs two readings, so the first sample reports memory and leaves the percentages and
    // the interval null.
    auto first = sampler.sample_webview_resources(session);
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, R"({"app":{"cpuPercent":null,"memoryBytes":5000},"collectionMs":0,"intervalMs":null,)"
                      R"("session":"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa","webview2CpuPercent":null,)"
                      R"("webview2MemoryBytes":700,"webview2ProcessCount":1})");
    // The two refused calls come 1000 ms and 3999 ms after the first sample. They must not restart
    // the limit, or the call 1 ms later would be refused as well.
    c->clock += 1s;
    EXPECT_FALSE(sampler.sample_webview_resources(session));
    c->clock += 2999ms;
    EXPECT_FALSE(sampler.sample_webview_resources(session));

    c->clock += 1ms;  // 4 s after the first
    // Times are in units of 100 ns: 20,000,000 is 2 s, and 2 s of 4 s is 50 %. The figure is not
    // divided by the 8 logical processors, which would give 6.25.
    c->table[kSelf].cpu_time_100ns = 20'000'000;  // 2 s busy in 4 s
    c->table[200].cpu_time_100ns = 4'000'000;     // 0.4 s
    auto second = json::parse(*sampler.sample_webview_resources(session));
    EXPECT_EQ(second["intervalMs"], 4000);
    EXPECT_DOUBLE_EQ(second["app"]["cpuPercent"].get<double>(), 50.0);
    EXPECT_DOUBLE_EQ(second["webview2CpuPercent"].get<double>(), 10.0);
    EXPECT_EQ(second["webview2ProcessCount"], 1);
    // Still one scan: the second sample looked up its known processes by pid.
    EXPECT_EQ(c->full_scans, 1);
    EXPECT_FALSE(sampler.last_was_full_scan());
}

TEST(BrushDiagnostics, AFullScanEvery30sFindsNewProcessesAndGoneOnesStopCounting) {
    auto c = std::make_shared<FakeCollectors>();
    c->add(kSelf, 1, "tamberlo-desktop.exe");
    Sampler sampler(c);
    const std::string session(32, 'b');
    // A skipped sample fails the expectation but returns null JSON, so the rest of the test still
    // runs.
    auto sample = [&] {
        auto line = sampler.sample_webview_resources(session);
        EXPECT_TRUE(line) << "skipped";
        return line ? json::parse(*line) : json();
    };
    auto none = sample();
    // With no webview process the count is 0, while memory and CPU are null instead of 0.
    EXPECT_EQ(none["webview2ProcessCount"], 0);
    EXPECT_TRUE(none["webview2MemoryBytes"].is_null());
    EXPECT_TRUE(none["webview2CpuPercent"].is_null());

    // The new process is in the table at once, but the sample at 26 s only revisits known pids and
    // misses it; the one at 30 s scans again and finds it.
    c->add(200, kSelf, "msedgewebview2.exe");
    c->clock += 26s;
    EXPECT_EQ(sample()["webview2ProcessCount"], 0);
    c->clock += 4s;  // 30 s after the first scan
    EXPECT_EQ(sample()["webview2ProcessCount"], 1);
    EXPECT_TRUE(sampler.last_was_full_scan());
    // The name is checked again on lookups between scans, so a reused pid drops out at 34 s
    // without a third scan.
    c->table[200].name = "reused.exe";  // the id now belongs to another program
    c->clock += 4s;
    EXPECT_EQ(sample()["webview2ProcessCount"], 0);
    EXPECT_EQ(c->full_scans, 2);

    // When our own process cannot be read, app as a whole is null and the sample is still
    // delivered.
    c->table.erase(kSelf);
    c->clock += 4s;
    EXPECT_TRUE(sample()["app"].is_null());
}

}  // namespace
}  // namespace tamberlo_desktop_lib::brush_diagnostics
