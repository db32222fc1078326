/*
 * Drives emit_state, the JSON form of the state record, set_auto_detection and ensure_monitor
 * through a BridgeApp fixture, and checks what reaches the recorded events, the captured log and
 * the bridge itself. The table-driven tests build a new fixture and log capture for each case, so
 * revisions and log lines never carry over. State tests push records straight into emit_state
 * without a running monitor. Monitor tests pass in a launcher of their own, which lets them count
 * starts or force a start to fail.
 */
#include "desktop/powerpoint/bridge.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

#include "base/log.h"
#include "desktop/command/codec.h"
#include "desktop/powerpoint/request.h"
#include "desktop/powerpoint/test_support.h"
#include "shell/webview/protocol.h"

namespace tamberlo_desktop_lib::powerpoint {
namespace {

using testing::BridgeApp;

// Level, target and prefix must all match, so lines from other code do not disturb a count.
// Matching a prefix lets a caller leave out the variable tail, such as the error text.
int count_lines(const base::log::Capture& log, base::log::Level level, std::string_view prefix) {
    int n = 0;
    for (const auto& line : log.lines())
        if (line.level == level && line.target == kTarget && line.message.starts_with(prefix)) ++n;
    return n;
}

// Passing nullopt yields a record equal to the default one, which is how the cases below clear an
// error.
PowerPointState with_error(std::optional<std::string> error) {
    PowerPointState s;
    s.error = std::move(error);
    return s;
}

// The session id is fixed, so two calls with the same numbers give equal records and only the
// index and count make them differ.
PowerPointState connected(int index, int count) {
    PowerPointState s;
    s.connected = true;
    s.slide_index = index;
    s.slide_count = count;
    s.session_id = "s1";
    return s;
}

// The steps go to one bridge in order. A step equal to the stored state adds no entry to
// `revisions`, so the length of that list is also the expected number of broadcasts.
struct EmitCase {
    const char* name;
    std::vector<PowerPointState> steps;
    std::vector<std::uint64_t> revisions;  // of the events, in order
    std::uint64_t stored_revision;
    int warn_lines;
    std::vector<std::string> info_lines;
};

TEST(EmitState, StoresAndBroadcastsOnlyChangesWithIncreasingRevisionsAndItsLogLines) {
    // Differs from the default record in its revision alone. The incoming revision must be left
    // out of the comparison, or this step would count as a change.
    PowerPointState changed_only_in_revision;
    changed_only_in_revision.revision = 41;
    PowerPointState nan_width;
    // NaN is unequal to itself, so sending this same record twice counts as two changes and gives
    // revisions 1 and 2.
    nan_width.slide_width = std::numeric_limits<double>::quiet_NaN();
    PowerPointState viewport;
    viewport.canvas_viewport = command::CanvasViewport{0, 0, 1, 1};
    // Copied after the viewport is set, so the two records differ only in x, 0 against 0.25.
    PowerPointState viewport_moved = viewport;
    viewport_moved.canvas_viewport->x = 0.25;
    PowerPointState wps;
    wps.application = std::string(app_json_name(PresentationApp::Wps));

    // Example, the error case: the first step is a change and warns (revision 1), the repeat
    // equals the stored state and does nothing, and the clearing is a change without a warning
    // (revision 2). That makes two events and one warning. In the case of two different states,
    // the second step is broadcast but logs no connected line, because the bridge was connected
    // already.
    const std::vector<EmitCase> cases = {
        {"equal to the stored state but for the revision",
         {changed_only_in_revision},
         {},
         0,
         0,
         {}},
        {"two different states in a row",
         {connected(1, 5), connected(2, 5)},
         {1, 2},
         2,
         0,
         {"powerpoint.connected slide=1/5"}},
        {"error set, repeated, cleared",
         {with_error("NO_ACTIVE_SLIDE"), with_error("NO_ACTIVE_SLIDE"), with_error(std::nullopt)},
         {1, 2},
         2,
         1,
         {}},
        {"a different error text warns again",
         {with_error("A"), with_error("B")},
         {1, 2},
         2,
         2,
         {}},
        {"connected on slide 3 of 12",
         {connected(3, 12), connected(3, 12)},
         {1},
         1,
         0,
         {"powerpoint.connected slide=3/12"}},
        {"a NaN never equals the stored value", {nan_width, nan_width}, {1, 2}, 2, 0, {}},
        {"the viewport compares its four numbers",
         {viewport, viewport, viewport_moved},
         {1, 2},
         2,
         0,
         {}},
        {"the application is compared", {wps}, {1}, 1, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BridgeApp fixture;
        base::log::Capture log;
        for (const auto& step : c.steps) emit_state(*fixture.app, *fixture.bridge().state, step);
        // Compared as a whole list, so a missing, extra or reordered event fails the case as well
        // as a wrong number.
        std::vector<std::uint64_t> revisions;
        for (const auto& state : fixture.events->states())
            revisions.push_back(state["revision"].get<std::uint64_t>());
        EXPECT_EQ(revisions, c.revisions);
        for (const auto& e : fixture.events->events()) EXPECT_EQ(e.label, "*");  // to every window
        EXPECT_EQ(status_snapshot(*fixture.app).revision, c.stored_revision);
        EXPECT_EQ(count_lines(log, base::log::Level::Warn, "powerpoint.state sync failed: "),
                  c.warn_lines);
        // The full text is compared rather than a count, so the slide numbers in the line are
        // checked too.
        std::vector<std::string> infos;
        for (const auto& line : log.lines())
            if (line.level == base::log::Level::Info &&
                line.message.starts_with("powerpoint.connected"))
                infos.push_back(line.message);
        EXPECT_EQ(infos, c.info_lines);
    }
}

// Follows one error to the three places it must reach: the log, the broadcast event and the stored
// record.
TEST(EmitState, WarnLineCarriesTheErrorTextAndTheEventTheStoredRecord) {
    BridgeApp fixture;
    base::log::Capture log;
    emit_state(*fixture.app, *fixture.bridge().state, with_error("NO_ACTIVE_SLIDE"));
    EXPECT_TRUE(log.contains("powerpoint.state sync failed: NO_ACTIVE_SLIDE"));
    auto states = fixture.events->states();
    // Fatal on purpose, because the next line indexes the first element.
    ASSERT_EQ(states.size(), 1u);
    EXPECT_EQ(states[0]["error"], "NO_ACTIVE_SLIDE");
    EXPECT_EQ(status_snapshot(*fixture.app).error, "NO_ACTIVE_SLIDE");
}

// Each thread has its own slide count (1000 to 1003) and a new index on each turn, so all 200
// records differ and none is dropped as equal to the stored one.
TEST(EmitState, ConcurrentEmittersDeliverRevisionsInIncreasingOrder) {
    BridgeApp fixture;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 1; i <= 50; ++i)
                emit_state(*fixture.app, *fixture.bridge().state, connected(i, 1000 + t));
        });
    }
    for (auto& t : threads) t.join();
    auto states = fixture.events->states();
    ASSERT_FALSE(states.empty());
    // The event at position i must carry revision i + 1. A gap, a duplicate, or two emitters that
    // number their events in one order and deliver them in another would break this.
    for (std::size_t i = 0; i < states.size(); ++i) EXPECT_EQ(states[i]["revision"], i + 1);
}

// The record's keys, in the order pages and tests read them.
const std::vector<std::string> kStateKeys = {
    "application", "revision",    "connected",      "annotateOnEntry",
    "sessionId",   "documentKey", "persistent",     "presentationName",
    "slideId",     "pageEpoch",   "slideIndex",     "slideCount",
    "slideWidth",  "slideHeight", "canvasViewport", "endScreen",
    "visible",     "error"};

// ordered_json keeps the keys as they stand in the text, while plain nlohmann::json would sort
// them and hide a wrong order. An empty `member` means the whole document.
std::vector<std::string> keys_in_text_order(const std::string& text, std::string_view member = {}) {
    auto doc = nlohmann::ordered_json::parse(text);
    // If the member is absent, operator[] inserts a null, which iterates as empty, so the caller's
    // comparison fails on an empty key list.
    const auto& object = member.empty() ? doc : doc[std::string(member)];
    std::vector<std::string> keys;
    for (auto it = object.begin(); it != object.end(); ++it) keys.push_back(it.key());
    return keys;
}

TEST(StateRecord, DefaultRecordAndItsKeyOrderInTheEventAndTheReply) {
    BridgeApp fixture;
    const auto snapshot = status_snapshot(*fixture.app);
    EXPECT_EQ(snapshot, PowerPointState{});
    EXPECT_EQ(snapshot.revision, 0u);
    // Both sides are parsed into plain json, which ignores key order, so this checks names and
    // values only; the order is checked separately below.
    EXPECT_EQ(nlohmann::json::parse(state_json(snapshot)),
              nlohmann::json::parse(R"({"application":"powerPoint","revision":0,"connected":false,
                "annotateOnEntry":false,"sessionId":"","documentKey":"","persistent":false,"presentationName":"",
                "slideId":0,"pageEpoch":0,"slideIndex":0,"slideCount":0,"slideWidth":0.0,"slideHeight":0.0,
                "canvasViewport":null,"endScreen":false,"visible":false,"error":null})"));
    EXPECT_EQ(keys_in_text_order(state_json(snapshot)), kStateKeys);

    // The page transports keep that order: in the reply of a command and in the event message.
    auto encoded = command::ReplyType<PowerPointState>::encode(snapshot);
    ASSERT_TRUE(encoded);
    // The reply holds the record under "value" and the event holds it under "payload". Both are
    // read back from the final message text, so reordering by the wrapping step would show.
    EXPECT_EQ(keys_in_text_order(shell::webview::reply_message(1, *encoded), "value"), kStateKeys);
    EXPECT_EQ(keys_in_text_order(
                  shell::webview::event_message(kStateEvent, state_json(snapshot), std::nullopt),
                  "payload"),
              kStateKeys);
    // The viewport is null by default, so its own key order can be seen only once it is set.
    PowerPointState with_viewport;
    with_viewport.canvas_viewport = command::CanvasViewport{0.1, 0.2, 0.3, 0.4};
    auto viewport_keys = keys_in_text_order(state_json(with_viewport), "canvasViewport");
    EXPECT_EQ(viewport_keys, (std::vector<std::string>{"x", "y", "width", "height"}));
}

// `before` and `after` hold the full set of flags, while the optionals are the arguments of the
// call, where nullopt means keep the current value. The orders differ: Flags goes enabled, wps,
// annotate, screenshot, but the optionals go annotate, screenshot, wps.
struct OptionsCase {
    const char* name;
    struct Flags {
        bool enabled, wps, annotate, screenshot;
        bool operator==(const Flags&) const = default;
    } before;
    bool enabled;
    std::optional<bool> annotate, screenshot, wps;
    Flags after;
    // nullopt means that no options line may be logged, as when the call changes nothing.
    std::optional<std::string> line;
};

TEST(AutoDetection, StoresGivenOptionsKeepsMissingOnesAndLogsOnlyChanges) {
    // Example, "every option given": the flags start as {false, true, false, false}, the call
    // passes enabled, annotate and screenshot as true and wps as false, and the result in Flags
    // order is {true, false, true, true}.
    const std::vector<OptionsCase> cases = {
        {"only enabled false while on",
         {true, false, true, true},
         false,
         {},
         {},
         {},
         {false, false, true, true},
         "powerpoint.monitor options enabled=false support_wps=false auto_annotate=true "
         "auto_screenshot=true"},
        {"only enabled false while off",
         {false, true, true, false},
         false,
         {},
         {},
         {},
         {false, true, true, false},
         std::nullopt},
        {"every option given",
         {false, true, false, false},
         true,
         true,
         true,
         false,
         {true, false, true, true},
         "powerpoint.monitor options enabled=true support_wps=false auto_annotate=true "
         "auto_screenshot=true"},
        {"same values again",
         {true, true, false, false},
         true,
         false,
         false,
         true,
         {true, true, false, false},
         std::nullopt},
        {"one option changes while enabled stays",
         {true, true, false, false},
         true,
         std::nullopt,
         true,
         std::nullopt,
         {true, true, false, true},
         "powerpoint.monitor options enabled=true support_wps=true auto_annotate=false "
         "auto_screenshot=true"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BridgeApp fixture(testing::inert_launcher());
        auto& b = fixture.bridge();
        // Written directly to the bridge, so the starting values are in place without a call that
        // would log an options line itself.
        b.detection_enabled = c.before.enabled;
        b.support_wps = c.before.wps;
        b.auto_annotate = c.before.annotate;
        b.auto_screenshot = c.before.screenshot;
        base::log::Capture log;
        ASSERT_TRUE(set_auto_detection(*fixture.app, c.enabled, c.annotate, c.screenshot, c.wps));
        EXPECT_EQ((OptionsCase::Flags{b.detection_enabled, b.support_wps, b.auto_annotate,
                                      b.auto_screenshot}),
                  c.after);
        std::vector<std::string> lines;
        for (const auto& line : log.lines())
            if (line.message.starts_with("powerpoint.monitor options"))
                lines.push_back(line.message);
        if (c.line) {
            // Equality with a one-element list demands exactly one line as well as the right text.
            EXPECT_EQ(lines, std::vector<std::string>{*c.line});
        } else {
            EXPECT_TRUE(lines.empty());
        }
    }
}

TEST(AutoDetection, EnablingStartsTheMonitorOnceAndTheSameCallTwiceLogsOnce) {
    // Shared with the launcher, so the test can read how many starts it has counted.
    auto starts = std::make_shared<int>(0);
    BridgeApp fixture(testing::inert_launcher(starts));
    base::log::Capture log;
    EXPECT_EQ(*starts, 0);  // init starts no thread
    ASSERT_TRUE(set_auto_detection(*fixture.app, true, std::nullopt, std::nullopt, std::nullopt));
    // The second call finds the same values and a monitor already started, so it must add neither
    // a start nor a log line.
    ASSERT_TRUE(set_auto_detection(*fixture.app, true, std::nullopt, std::nullopt, std::nullopt));
    EXPECT_EQ(*starts, 1);
    EXPECT_EQ(count_lines(log, base::log::Level::Info, "powerpoint.monitor options"), 1);
}

TEST(MonitorStart, AFailedStartIsKeptForEveryCallerAndNeverRetried) {
    // Atomic because whichever of the four callers gets to start the monitor runs the spawn
    // function on its own thread. It is declared before the fixture and so outlives the launcher
    // that refers to it.
    std::atomic<int> spawns = 0;
    MonitorLauncher launcher;
    launcher.spawn = [&](std::string name, std::function<void()>) -> base::Status {
        EXPECT_EQ(name, "powerpoint-monitor");
        ++spawns;
        std::this_thread::sleep_for(
            std::chrono::milliseconds(20));  // let the other callers pile up
        return base::fail("no more threads");
    };
    // Never runs here, since the spawn above fails without calling the function it is given.
    launcher.loop = [](shell::App&, MonitorHandles, shell::Receiver<RequestItem>) {};
    BridgeApp fixture(launcher);
    base::log::Capture log;

    // Slots 0 to 3 belong to the concurrent callers, 4 to set_auto_detection and 5 to request.
    // Each thread writes only its own slot, so no lock is needed.
    std::vector<std::string> outcomes(6);
    std::vector<std::thread> callers;
    for (int i = 0; i < 4; ++i) {
        callers.emplace_back([&, i] {
            auto r = ensure_monitor(*fixture.app);
            outcomes[i] = r ? "ok" : r.error();
        });
    }
    for (auto& t : callers) t.join();
    // By now the start has failed and the threads are joined, so this call and the request below
    // must report the kept error instead of spawning again.
    auto detection = set_auto_detection(*fixture.app, true, true, std::nullopt, std::nullopt);
    outcomes[4] = detection ? "ok" : detection.error();
    auto requested = request(*fixture.app, requests::Sync{});
    outcomes[5] = requested ? "ok" : requested.error();

    for (const auto& o : outcomes) EXPECT_EQ(o, "PPT_WORKER_START: no more threads");
    EXPECT_EQ(spawns, 1);
    // A failed start must leave detection off and, as checked below, log no options line, so
    // neither claims a monitor that is not running.
    EXPECT_FALSE(fixture.bridge().detection_enabled);
    EXPECT_EQ(count_lines(log, base::log::Level::Error,
                          "powerpoint.monitor start failed: no more threads"),
              1);
    EXPECT_EQ(count_lines(log, base::log::Level::Info, "powerpoint.monitor options"), 0);
}

TEST(MonitorStart, AReceiverAlreadyTakenFailsTheStart) {
    auto starts = std::make_shared<int>(0);
    BridgeApp fixture(testing::inert_launcher(starts));
    // Emptied before the first start. The start count of zero below shows that the receiver is
    // checked before the launcher is used.
    fixture.bridge().request_receiver.reset();
    auto r = ensure_monitor(*fixture.app);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "PPT_WORKER_RECEIVER_MISSING");
    EXPECT_EQ(*starts, 0);
}

}  // namespace
}  // namespace tamberlo_desktop_lib::powerpoint
