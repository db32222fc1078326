/*
 * Exercises both directions of talk between the bridge and the canvas page, with the test playing
 * the page. In the request tests a call such as request_save blocks the test thread, while
 * answer_after, on another thread, waits for the emitted event, reads its requestId and replies
 * through annotations_saved or capture_prepared. That helper therefore has to start before the
 * request. The report tests first set the current page in the bridge state, then call
 * canvas_ready, page_ready or set_capture_hint and check which slots and log lines changed. The
 * timing test sends the same reports as commands through the harness and a BridgePort.
 */
#include "desktop/powerpoint/canvas_link.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "base/log.h"
#include "desktop/command/codec.h"
#include "desktop/command/test_harness.h"
#include "desktop/powerpoint/service.h"
#include "desktop/powerpoint/test_support.h"
#include "shell/webview/null_window.h"

namespace tamberlo_desktop_lib::powerpoint {
namespace {

using namespace std::chrono_literals;
using testing::BridgeApp;
using testing::inert_launcher;

// Exactly 32 hex digits in both cases, so getting it back unchanged also shows that its letters
// were not folded to one case.
constexpr char kDoc[] = "0123456789abcdef0123456789ABCDEF";

// Long enough for an immediate reply from the helper thread, and shorter than the 500 ms delay of
// the late-answer case; keep that gap when changing either number.
CanvasWaits short_waits() { return {300ms, 300ms, 300ms}; }
// Waits no run outlasts: a request that ends at all did not end by its wait.
constexpr CanvasWaits kEndless{24h, 24h, 24h};

// Gives the app a window under the canvas label. Without one request_save succeeds at once and
// emits no event, so a test that waits for a request needs this call first.
void add_canvas(shell::App& app) {
    app.add_window(std::make_shared<shell::webview::NullWebviewWindow>(kCanvasLabel));
}

// Sets the page that reports are compared with. The four fields change under one lock, so a reader
// holding the mutex does not see a new session beside an old epoch.
void set_state(Bridge& bridge, bool connected, const std::string& session, std::int32_t slide,
               std::uint64_t epoch) {
    std::lock_guard lock(bridge.state->mutex);
    bridge.state->value.connected = connected;
    bridge.state->value.session_id = session;
    bridge.state->value.slide_id = slide;
    bridge.state->value.page_epoch = epoch;
}

// Waits (up to 5 s) for the n-th event of that name and returns its payload.
nlohmann::json await_event(const testing::EventRecorder& events, const std::string& name,
                           std::size_t n = 1) {
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (std::chrono::steady_clock::now() < deadline) {
        // The count starts again on each pass because events() hands out the whole list, not just
        // what is new. So n counts from the first event recorded, and an event already seen can be
        // awaited again.
        std::size_t seen = 0;
        for (const auto& e : events.events())
            if (e.name == name && ++seen == n) return nlohmann::json::parse(e.payload);
        std::this_thread::sleep_for(1ms);
    }
    // Null stands for a timeout. answer_after turns it into false; a caller that reads requestId
    // as a string straight from it gets a json exception, which fails the test.
    return nullptr;
}

// The page's side: answers the first request of `event` after `delay` from `caller`.
template <class Answer>
std::future<bool> answer_after(BridgeApp& b, const std::string& event,
                               std::chrono::milliseconds delay, Answer answer,
                               std::size_t n = 1) {
    // The app is captured by reference and everything else by value. The future of std::async
    // waits for its thread when destroyed, and the tests declare it after the BridgeApp, so the
    // thread ends before the app goes away.
    return std::async(std::launch::async, [&b, event, delay, answer, n] {
        auto payload = await_event(*b.events, event, n);
        if (payload.is_null()) return false;
        // The delay runs from the moment the event was seen, not from the start of the request.
        std::this_thread::sleep_for(delay);
        return answer(payload["requestId"].get<std::string>());
    });
}

// request_ok is the outcome for the side that asked, reply_taken the return value of
// annotations_saved for the page. They differ when the canvas reports false: the reply is taken,
// yet the save fails.
struct SaveCase {
    const char* name;
    const char* caller;
    bool saved;
    std::chrono::milliseconds delay;
    bool request_ok;
    bool reply_taken;
};

// Each case gets a fresh app, so a request id or a pending slot from one case cannot affect the
// next.
TEST(CanvasRequests, SaveSucceedsOnlyWhenTheCanvasAnswersTrueInTime) {
    const std::vector<SaveCase> cases = {
        {"canvas saved in time", "canvas", true, 0ms, true, true},
        {"canvas could not save", "canvas", false, 0ms, false, true},
        {"another page confirms", "settings", true, 0ms, false, false},
        {"canvas answers after the wait", "canvas", true, 500ms, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BridgeApp b(inert_launcher());
        add_canvas(*b.app);
        const std::string caller = c.caller;
        auto reply = answer_after(b, kSaveRequestedEvent, c.delay, [&b, caller, saved = c.saved](const std::string& id) {
            return annotations_saved(*b.app, caller, id, saved);
        });
        // Blocks until the helper's reply arrives or 300 ms pass. In the late case it gives up at
        // 300 ms and the reply at about 500 ms finds nothing to answer.
        auto result = request_save(*b.app, "s1", 7, 256, short_waits());
        EXPECT_EQ(result.has_value(), c.request_ok);
        if (!result) {
            EXPECT_EQ(result.error(), kSaveFailed);
        }
        // Waiting for the helper here also means that the late reply has been made before the
        // pending slot is checked below.
        EXPECT_EQ(reply.get(), c.reply_taken);
        // However the request ended, by a reply, a refusal or its wait, it must leave no pending
        // entry behind.
        std::lock_guard lock(b.bridge().pending_saved.mutex);
        EXPECT_FALSE(b.bridge().pending_saved.value.has_value());
    }
}

// Runs in real time, about 3.5 s, because the call passes no waits and so uses the default ones.
// The reply comes half a second after the 3 s wait has ended.
TEST(CanvasRequests, SaveReplyAfterThreeAndAHalfSecondsComesTooLate) {
    BridgeApp b(inert_launcher());
    add_canvas(*b.app);
    auto reply = answer_after(b, kSaveRequestedEvent, 3500ms, [&b](const std::string& id) {
        return annotations_saved(*b.app, kCanvasLabel, id, true);
    });
    auto result = request_save(*b.app, "s1", 1, 5);  // the real 3 s wait
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), kSaveFailed);
    EXPECT_FALSE(reply.get());
}

TEST(CanvasRequests, SaveWithoutCanvasWindowSucceedsAtOnceAndEmitsNothing) {
    BridgeApp b(inert_launcher());
    // With waits of 24 h, a request that waited for an answer would hang here instead of passing
    // slowly, so returning at all shows that it did not wait.
    EXPECT_TRUE(request_save(*b.app, "s1", 1, 5, kEndless));
    for (const auto& e : b.events->events()) EXPECT_NE(e.name, kSaveRequestedEvent);
}

TEST(CanvasRequests, PayloadsGoToTheCanvasOnlyWithKeysInOrderAndScopeOnlyInReset) {
    // Compared as text because parsing into nlohmann::json sorts the keys and would hide their
    // order. The epoch is the largest 64-bit unsigned value, which would lose digits if it passed
    // through a double; the slide id is negative to show that its sign is kept.
    EXPECT_EQ(page_request_json("9", "s1", -3, 18446744073709551615ull, std::nullopt),
              R"({"requestId":"9","sessionId":"s1","slideId":-3,"pageEpoch":18446744073709551615})");
    EXPECT_EQ(page_request_json("9", "s1", 4, 2, std::string("page_non_text")),
              R"({"requestId":"9","sessionId":"s1","slideId":4,"pageEpoch":2,"scope":"page_non_text"})");
    EXPECT_EQ(capture_request_json("capture-9", "s1", 4, 2, true),
              R"({"requestId":"capture-9","sessionId":"s1","slideId":4,"pageEpoch":2,"onlyWithInk":true})");

    // Nobody answers in this part, so both requests run out after 50 ms. Their results are dropped
    // because the recorded events are what is checked.
    BridgeApp b(inert_launcher());
    add_canvas(*b.app);
    (void)request_save(*b.app, "s1", 3, 4, {50ms, 50ms, 50ms});
    (void)request_capture(*b.app, "s1", 3, 4, false, {50ms, 50ms, 50ms});
    const auto events = b.events->events();
    // Exactly two events: a copy sent to a second window would raise the count.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].label, "canvas");
    EXPECT_EQ(events[1].label, "canvas");
    const auto save = nlohmann::json::parse(events[0].payload);
    EXPECT_FALSE(save.contains("scope"));
    // A save id is made of decimal digits alone, while a capture id starts with "capture-", so an
    // id of one kind cannot equal one of the other.
    EXPECT_TRUE(save["requestId"].get<std::string>().find_first_not_of("0123456789") == std::string::npos);
    const auto capture = nlohmann::json::parse(events[1].payload);
    EXPECT_TRUE(capture["requestId"].get<std::string>().starts_with("capture-"));
    EXPECT_EQ(capture["onlyWithInk"], false);
}

// Two hints made here differ in their revision alone, which is what tells the old one from the
// newer one in the reset test.
CaptureHint hint(const std::string& revision) {
    return CaptureHint{"s1", std::string(kDoc), revision, 3, 4};
}

// One reset: what the page answers, whether a new hint arrives before that answer, and which
// revision the slot holds afterwards.
struct ResetCase {
    const char* name;
    bool cleared;
    bool newer_hint_meanwhile;
    bool request_ok;
    std::optional<std::string> hint_revision_after;  // none: the slot is empty
};

// A reset clears the slot when the page confirms and the slot still holds the hint the reset was
// given. Started with u:1, it empties a slot holding u:1, but leaves u:2 in place if that arrived
// meanwhile; a refused reset leaves u:1.
TEST(CanvasRequests, ResetDropsTheHintItStartedWithButKeepsANewerOne) {
    const std::vector<ResetCase> cases = {
        {"cleared, no new hint", true, false, true, std::nullopt},
        {"cleared, the page sent a new hint", true, true, true, "u:2"},
        {"not cleared", false, false, false, "u:1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BridgeApp b(inert_launcher());
        add_canvas(*b.app);
        auto& slot = b.bridge().capture_hint;
        // Written without the lock, as the helper thread has not been started yet.
        slot.value = hint("u:1");
        auto reply = answer_after(b, kResetRequestedEvent, 0ms, [&b, &c](const std::string& id) {
            if (c.newer_hint_meanwhile) {
                // The newer hint is stored before the reply is given, so it is already in the slot
                // when the waiting reset wakes up. The lock ends with this block, before
                // annotations_saved is called.
                std::lock_guard lock(b.bridge().capture_hint.mutex);
                b.bridge().capture_hint.value = hint("u:2");
            }
            return annotations_saved(*b.app, kCanvasLabel, id, c.cleared);
        });
        auto result = request_reset(*b.app, "s1", "page", hint("u:1"), 3, 4, short_waits());
        EXPECT_TRUE(reply.get());
        EXPECT_EQ(result.has_value(), c.request_ok);
        if (!result) {
            EXPECT_EQ(result.error(), kResetFailed);
        }
        // The event was recorded during the request, so this finds it on the first pass.
        const auto payload = await_event(*b.events, kResetRequestedEvent);
        EXPECT_EQ(payload["scope"], "page");
        std::lock_guard lock(slot.mutex);
        if (c.hint_revision_after) {
            ASSERT_TRUE(slot.value.has_value());
            EXPECT_EQ(slot.value->ink_revision, c.hint_revision_after);
        } else {
            EXPECT_FALSE(slot.value.has_value());
        }
    }
}

// sent is what the page reports as its document, delivered what the caller of request_capture
// receives.
struct DocumentCase {
    const char* name;
    std::optional<std::string> sent;
    std::optional<std::string> delivered;
};

// An id of the wrong length or with a non-hex letter does not fail the capture. The reply is still
// taken and the request still succeeds, but with no document, just as when the page sends none.
TEST(CanvasRequests, CaptureDeliversOnlyA32HexDocumentIdUnchanged) {
    const std::vector<DocumentCase> cases = {
        {"mixed case kept as given", std::string(kDoc), std::string(kDoc)},
        {"31 digits", std::string(kDoc).substr(1), std::nullopt},
        {"33 digits", std::string(kDoc) + "0", std::nullopt},
        {"a g in it", "g123456789abcdef0123456789abcdef", std::nullopt},
        {"empty", std::string(), std::nullopt},
        {"none", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BridgeApp b(inert_launcher());
        add_canvas(*b.app);
        auto reply = answer_after(b, kCaptureRequestedEvent, 0ms, [&b, &c](const std::string& id) {
            return capture_prepared(*b.app, kCanvasLabel, id, c.sent);
        });
        auto result = request_capture(*b.app, "s1", 3, 4, true, short_waits());
        EXPECT_TRUE(reply.get());
        ASSERT_TRUE(result) << result.error();
        EXPECT_EQ(*result, c.delivered);
    }
}

// The first capture has to be seen before the second starts, as the two run on separate threads
// and their order would otherwise be open. Each uses endless waits, so what ends them is a newer
// request or a reply.
TEST(CanvasRequests, AReplacedCaptureFailsAtOnceAndOnlyTheNewerOneIsAnswered) {
    BridgeApp b(inert_launcher());
    add_canvas(*b.app);
    auto first = std::async(std::launch::async, [&] { return request_capture(*b.app, "s1", 3, 4, true, kEndless); });
    const auto first_id = await_event(*b.events, kCaptureRequestedEvent)["requestId"].get<std::string>();
    auto second = std::async(std::launch::async, [&] { return request_capture(*b.app, "s1", 3, 4, true, kEndless); });
    // Asks for the second event of this name, counted from the start, since the first one is still
    // in the list.
    const auto second_id = await_event(*b.events, kCaptureRequestedEvent, 2)["requestId"].get<std::string>();
    // Its wait never ends: only the newer request can have ended it.
    auto first_result = first.get();
    ASSERT_FALSE(first_result);
    EXPECT_EQ(first_result.error(), kCapturePrepareTimeout);
    // The replaced request's id is no longer answerable, although the newer capture is still
    // pending.
    EXPECT_FALSE(capture_prepared(*b.app, kCanvasLabel, first_id, std::string(kDoc)));
    // A reply from the wrong window is refused without using up the request: the same id is
    // accepted from the canvas on the next line.
    EXPECT_FALSE(capture_prepared(*b.app, "settings", second_id, std::string(kDoc)));
    EXPECT_TRUE(capture_prepared(*b.app, kCanvasLabel, second_id, std::string(kDoc)));
    auto second_result = second.get();
    ASSERT_TRUE(second_result);
    EXPECT_EQ(*second_result, std::string(kDoc));
}

// Empties the queue and counts the Sync requests in it. Other kinds are taken out and dropped, so
// each call reports what was queued since the one before.
int sync_requests(Bridge& bridge) {
    std::lock_guard lock(bridge.request_receiver_mutex);
    int n = 0;
    while (auto item = bridge.request_receiver->try_recv())
        if (std::holds_alternative<requests::Sync>(item->request)) ++n;
    return n;
}

// The first accepted report sets the binding and queues one Sync. A repeat for the same page
// queues none but still moves canvas_ready_at forward, and a refused report touches neither.
TEST(CanvasReports, CanvasReadyBindsTheCurrentPageOnceAndRefreshesItsTimeEachReport) {
    BridgeApp b(inert_launcher());
    auto& bridge = b.bridge();
    set_state(bridge, true, "s1", 5, 3);
    base::log::Capture log;

    EXPECT_FALSE(canvas_ready(*b.app, kCanvasLabel, "s1", 5, 2, std::nullopt));  // stale epoch
    EXPECT_FALSE(canvas_ready(*b.app, "settings", "s1", 5, 3, std::nullopt));
    EXPECT_FALSE(bridge.canvas_binding->value.has_value());
    EXPECT_FALSE(bridge.canvas_ready_at.value.has_value());
    EXPECT_EQ(sync_requests(bridge), 0);

    EXPECT_TRUE(canvas_ready(*b.app, kCanvasLabel, "s1", 5, 3, std::nullopt));
    EXPECT_EQ(sync_requests(bridge), 1);
    const auto first_at = bridge.canvas_ready_at.value->at;
    // Separates the two reports, so the strict comparison of their times below does not depend on
    // both falling on different clock ticks by luck.
    std::this_thread::sleep_for(2ms);
    EXPECT_TRUE(canvas_ready(*b.app, kCanvasLabel, "s1", 5, 3, command::CanvasReadyTiming{4, 9}));
    EXPECT_EQ(sync_requests(bridge), 0);  // the binding did not change
    EXPECT_GT(bridge.canvas_ready_at.value->at, first_at);
    EXPECT_EQ(bridge.canvas_binding->value, (PageBinding{"s1", 5, 3}));

    std::vector<std::string> lines;
    for (const auto& l : log.lines())
        if (l.message.starts_with("powerpoint.canvas_ready")) lines.push_back(l.message);
    // One line for two accepted reports: the first carried no timing and so logged nothing here.
    EXPECT_EQ(lines, std::vector<std::string>{"powerpoint.canvas_ready slide_id=5 epoch=3 bind_ms=4 listener_ms=9"});
}

// A report for a stale epoch is refused but its timing is logged with accepted=false. Without a
// timing there is no ink_load line, which is why the toolbar's call is missing from the expected
// log.
TEST(CanvasReports, PageReadyIsKeptOnlyForTheCurrentPageAndLogsItsTimingEitherWay) {
    BridgeApp b(inert_launcher());
    auto& bridge = b.bridge();
    set_state(bridge, true, "s1", 5, 3);
    // Starts from an older binding rather than an empty slot, so a refused report that cleared or
    // replaced it would show.
    bridge.page_ready->value = PageBinding{"s1", 5, 1};
    base::log::Capture log;
    command::InkLoadTiming timing{command::InkLoadSource::Legacy, 1, 2, 3, 4, 5, 6, 7, 0};

    EXPECT_FALSE(page_ready(*b.app, kCanvasLabel, "s1", 5, 2, timing));
    EXPECT_EQ(bridge.page_ready->value, (PageBinding{"s1", 5, 1}));
    EXPECT_FALSE(page_ready(*b.app, "toolbar", "s1", 5, 3, std::nullopt));
    EXPECT_TRUE(page_ready(*b.app, kCanvasLabel, "s1", 5, 3, timing));
    EXPECT_EQ(bridge.page_ready->value, (PageBinding{"s1", 5, 3}));

    const std::string json =
        R"({"source":"legacy","settleMs":1,"pendingSaveMs":2,"readMs":3,"penIdleMs":4,"mergeMs":5,"restoreMs":6,"readyMs":7,"updatedRecords":0})";
    std::vector<std::string> lines;
    for (const auto& l : log.lines())
        if (l.message.starts_with("powerpoint.ink_load")) lines.push_back(l.message);
    EXPECT_EQ(lines, (std::vector<std::string>{"powerpoint.ink_load slide_id=5 epoch=2 accepted=false " + json,
                                               "powerpoint.ink_load slide_id=5 epoch=3 accepted=true " + json}));
}

// One hint as the page sends it; stored says whether it replaces the one already in the slot.
struct HintCase {
    const char* name;
    const char* caller;
    bool connected;
    std::optional<std::string> document;
    std::optional<std::string> revision;
    bool stored;
};

// The revision may have 1 to 96 bytes, all ASCII: 96 pass, 97 and 0 do not. A missing document is
// allowed, but one that is present must have 32 hex digits.
TEST(CanvasReports, CaptureHintIsStoredOnlyWhenEveryPartIsValid) {
    const std::vector<HintCase> cases = {
        {"ink with document", "canvas", true, std::string(kDoc), "u:1", true},
        {"no ink: no document", "canvas", true, std::nullopt, "u:1", true},
        {"revision of 96 bytes", "canvas", true, std::string(kDoc), std::string(96, 'r'), true},
        {"revision of 97 bytes", "canvas", true, std::string(kDoc), std::string(97, 'r'), false},
        {"empty revision", "canvas", true, std::string(kDoc), std::string(), false},
        {"revision beyond ASCII", "canvas", true, std::string(kDoc), "u:\xC3\xA9", false},
        {"document of 31 digits", "canvas", true, std::string(kDoc).substr(1), "u:1", false},
        {"while disconnected", "canvas", false, std::string(kDoc), "u:1", false},
        {"from another page", "settings", true, std::string(kDoc), "u:1", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BridgeApp b(inert_launcher());
        auto& bridge = b.bridge();
        set_state(bridge, c.connected, "s1", 5, 3);
        // The last two fields are the page epoch and then the slide id, the reverse of the
        // argument order of set_capture_hint: slide 5 with epoch 3 is written as 3, 5.
        const CaptureHint before{"s1", std::nullopt, "old", 3, 5};
        bridge.capture_hint.value = before;
        EXPECT_EQ(set_capture_hint(*b.app, c.caller, "s1", 5, 3, c.document, c.revision), c.stored);
        const CaptureHint expected = c.stored ? CaptureHint{"s1", c.document, c.revision, 3, 5} : before;
        EXPECT_EQ(bridge.capture_hint.value, expected);
    }
}

// timing is raw JSON, so a case can hold shapes that the typed record could not express.
struct TimingCase {
    const char* name;
    nlohmann::json timing;
    bool accepted;
};

// The command layer's readers of the timing records, through the real port.
TEST(CanvasReports, TimingArgumentsAreReadStrictlyBeforeTheReportRuns) {
    // Integers must be written as integers: 12.0 is refused although its value is whole. A record
    // may also come as an array in field order with the exact length, and null counts as no
    // timing, which is accepted.
    const std::vector<TimingCase> ready = {
        {"integers", {{"bindMs", 12}, {"listenerMs", 3}}, true},
        {"an extra key", {{"bindMs", 12}, {"listenerMs", 3}, {"extra", true}}, true},
        {"an array in order", nlohmann::json::array({12, 3}), true},
        {"12.0", {{"bindMs", 12.0}, {"listenerMs", 3}}, false},
        {"negative", {{"bindMs", -1}, {"listenerMs", 3}}, false},
        {"a key missing", {{"bindMs", 12}}, false},
        {"an array too long", nlohmann::json::array({12, 3, 4}), false},
        {"null", nullptr, true},
    };
    // init comes before set_state, which needs the app's Bridge. The page set here matches the
    // arguments sent below, so a refusal can come from the timing alone.
    command::testing::Harness h;
    powerpoint::init(*h.app, inert_launcher());
    command::ports(*h.app).set(std::make_shared<BridgePort>());
    set_state(h.app->state<Bridge>(), true, "s1", 5, 3);
    for (const auto& c : ready) {
        SCOPED_TRACE(c.name);
        auto f = h.send("powerpoint_canvas_ready",
                        {{"sessionId", "s1"}, {"slideId", 5}, {"pageEpoch", 3}, {"timing", c.timing}}, "canvas");
        auto r = h.wait(f);
        // A timing that cannot be read makes the whole command fail with an error, unlike a stale
        // page, for which the report itself returns false.
        EXPECT_EQ(r.has_value(), c.accepted) << (r ? r->dump() : r.error());
        if (r) {
            EXPECT_EQ(*r, true);
        }
    }
    // A key given twice can only come as text: the same record, read from the page's text.
    auto twice = json::parse_text<command::CanvasReadyTiming>(R"({"bindMs":1,"bindMs":2,"listenerMs":3})",
                                                              command::canvas_ready_timing_record());
    ASSERT_FALSE(twice);
    EXPECT_NE(twice.error().find("duplicate field `bindMs`"), std::string::npos) << twice.error();
    // The same rules for the longer record, plus a fixed set of source names: "cache" and "file"
    // are read, "disk" is not. The array of eight lacks updatedRecords, the last field, and is
    // refused rather than filled up.
    const std::vector<TimingCase> ink = {
        {"nine fields",
         {{"source", "cache"}, {"settleMs", 1}, {"pendingSaveMs", 2}, {"readMs", 3}, {"penIdleMs", 4},
          {"mergeMs", 5}, {"restoreMs", 6}, {"readyMs", 7}, {"updatedRecords", 8}},
         true},
        {"an unknown source",
         {{"source", "disk"}, {"settleMs", 1}, {"pendingSaveMs", 2}, {"readMs", 3}, {"penIdleMs", 4},
          {"mergeMs", 5}, {"restoreMs", 6}, {"readyMs", 7}, {"updatedRecords", 8}},
         false},
        {"an array of eight", nlohmann::json::array({"file", 1, 2, 3, 4, 5, 6, 7}), false},
        {"an array of nine", nlohmann::json::array({"file", 1, 2, 3, 4, 5, 6, 7, 8}), true},
    };
    for (const auto& c : ink) {
        SCOPED_TRACE(c.name);
        auto f = h.send("powerpoint_page_ready",
                        {{"sessionId", "s1"}, {"slideId", 5}, {"pageEpoch", 3}, {"timing", c.timing}}, "canvas");
        auto r = h.wait(f);
        EXPECT_EQ(r.has_value(), c.accepted) << (r ? r->dump() : r.error());
    }
}

}  // namespace
}  // namespace tamberlo_desktop_lib::powerpoint
