/*
 * Runs the leave, connect, page-turn and ink-reset operations against a fake environment that
 * keeps a journal, so that a case can compare the exact sequence of waits and requests. A case
 * arranges the bridge state, the fake's answers and its callbacks, runs one operation, then checks
 * the result and the journal, and often the shared flags and locks on the bridge too. The
 * concurrency cases block inside a callback, or hold the navigation lock, to keep one operation
 * halfway while others arrive. Answers and callbacks are not locked, so they may be changed only
 * while no operation is running.
 */
#include "desktop/powerpoint/leave.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

#include "base/log.h"
#include "desktop/powerpoint/request.h"
#include "desktop/powerpoint/test_support.h"
#include "desktop/window/screenzoom/screenzoom_link.h"

namespace tamberlo_desktop_lib::powerpoint {
namespace {

using namespace std::chrono_literals;
using testing::BridgeApp;
using testing::inert_launcher;

// The fake canvas answers a capture question with this document id, which must then turn up
// unchanged in the monitor's Capture step.
constexpr char kDoc[] = "0123456789abcdef0123456789abcdef";

// The defaults are the page the journals spell out: session s1, slide 256, epoch 3 give "save s1
// 256 3". A case that needs a stale or different page overrides just the part that differs.
PowerPointState bound(const std::string& session = "s1", std::int32_t slide = 256,
                      std::uint64_t epoch = 3) {
    PowerPointState s;
    s.connected = true;
    s.session_id = session;
    s.slide_id = slide;
    s.page_epoch = epoch;
    s.visible = true;
    return s;
}

// The monitor, the canvas and the zoom as the operations see them: each step is journalled and
// answers what the case arranged.
struct FakeEnv final : LeaveEnv {
    // The operations work on the real Bridge of this app, so its flags, its locks and its queue of
    // presses are under test; only the waits are faked.
    BridgeApp app{inert_launcher()};
    // Guards the journal alone. The bridge state has its own mutex, which set() takes.
    std::mutex mutex;
    std::vector<std::string> journal;
    // A default Status is a success, so a case arranges only the step it wants to fail.
    base::Status zoom;
    bool whiteboard = false;
    base::Status save;
    // By default the page has ink. An empty optional is the answer for a page without ink, an
    // error is a question that failed, and the two lead to different logging.
    base::Result<std::optional<std::string>> capture = std::optional<std::string>(kDoc);
    base::Status reset;
    // Answers success with a default state but does not store it in the bridge. After a successful
    // leave the bridge therefore still holds the bound session unless the case changes it, which
    // lets a test leave the same session again.
    std::function<BridgeReply(const BridgeRequest&)> monitor = [](const BridgeRequest&) -> BridgeReply {
        PowerPointState after;
        return after;
    };
    // Both callbacks run after their step is in the journal and with no mutex held, so they may
    // block or call set() while another thread reads steps().
    std::function<void()> during_save = [] {};
    std::function<void()> during_request = [] {};

    void note(std::string step) {
        std::lock_guard lock(mutex);
        journal.push_back(std::move(step));
    }
    // Returns a copy made under the lock, so a test can poll the journal while operations still
    // run on other threads.
    std::vector<std::string> steps() {
        std::lock_guard lock(mutex);
        return journal;
    }
    // Replaces the whole state value. The flags beside it on the bridge, such as annotation_active
    // and leaving, keep their values.
    void set(const PowerPointState& s) {
        std::lock_guard lock(bridge().state->mutex);
        bridge().state->value = s;
    }

    Bridge& bridge() override { return app.bridge(); }
    base::Status close_zoom() override {
        note("zoom");
        return zoom;
    }
    // Not journalled, so a refusal because of the whiteboard is expected to leave the journal
    // empty.
    bool whiteboard_open() override { return whiteboard; }
    BridgeReply request(BridgeRequest request) override {
        std::string name(request_name(request));
        // A request holds one alternative, so at most one of these branches adds its fields to the
        // name: a jump to slide 11 becomes "GotoSlide s1 11". Disconnect matches none of them and
        // stays a bare name.
        if (auto* n = std::get_if<requests::Navigate>(&request))
            name += " " + n->session_id + " " + std::to_string(n->direction);
        if (auto* g = std::get_if<requests::GotoSlide>(&request))
            name += " " + g->session_id + " " + std::to_string(g->slide_index);
        if (auto* c = std::get_if<requests::Connect>(&request))
            name += std::string(c->auto_entry ? " auto " : " manual ") + std::to_string(c->window_id);
        if (auto* e = std::get_if<requests::EndShow>(&request)) name += " " + e->session_id;
        if (auto* c = std::get_if<requests::Capture>(&request))
            name += " " + c->document_id + " " + std::to_string(c->slide_id);
        note(name);
        // Called between the note and the reply: once a test sees the step in the journal, the
        // request has begun, and the callback decides how long it stays open.
        during_request();
        return monitor(request);
    }
    base::Status request_save(const PageBinding& page) override {
        // Spells out the whole page binding, so saving the wrong session, slide or epoch fails the
        // comparison.
        note("save " + page.session_id + " " + std::to_string(page.slide_id) + " " +
             std::to_string(page.page_epoch));
        during_save();
        return save;
    }
    base::Result<std::optional<std::string>> request_capture(const PageBinding& page,
                                                             bool only_with_ink) override {
        // The question mark keeps the question to the canvas apart from the monitor's Capture
        // request, which may follow it.
        note("capture? " + std::to_string(page.slide_id) + (only_with_ink ? " only-with-ink" : ""));
        return capture;
    }
    base::Status request_reset(const PageBinding& page, const std::string& scope,
                               const std::optional<CaptureHint>& hint) override {
        // A hint without an ink revision is written as "-", which differs from "no-hint", where no
        // hint was passed at all.
        note("reset " + scope + " " + std::to_string(page.page_epoch) +
             (hint ? " hint " + hint->ink_revision.value_or("-") : " no-hint"));
        return reset;
    }
};

// The steps are compared as a whole, so an extra, missing or reordered step fails the case. The
// default of zero error lines is checked as well: a case that says nothing about logging asserts
// that no such line appears.
struct LeaveCase {
    const char* name;
    std::function<void(FakeEnv&)> arrange;
    std::optional<std::string> session;  // none: Disconnect
    std::optional<std::string> error;    // none: success
    std::vector<std::string> steps;
    int before_edit_error_lines = 0;
};

TEST(LeaveSession, StepsAndOutcomesOfEveryPath) {
    // With annotation active, auto_screenshot decides whether the canvas is asked for a capture;
    // the disconnect case below sets only the first flag and expects no question.
    auto connected_with_capture = [](FakeEnv& e) {
        e.set(bound());
        e.bridge().annotation_active = true;
        e.bridge().auto_screenshot = true;
    };
    // The paths with a capture question show "zoom" twice, because the capture closes the zoom for
    // itself after the leave has done so; without the question it appears once. Empty steps mean
    // that the operation answered before it touched even the zoom. A zoom that cannot be restored
    // stops the leave, while a failed capture question or a failed save does not.
    const std::vector<LeaveCase> cases = {
        {"end show while disconnected: the disconnected state, nothing touched",
         [](FakeEnv&) {}, "s1", std::nullopt, {}},
        {"stale session id", [](FakeEnv& e) { e.set(bound("s2")); }, "s1", kNotConnected, {}},
        {"end show with capture: zoom, capture, save, then EndShow", connected_with_capture, "s1",
         std::nullopt,
         {"zoom", "zoom", "capture? 256 only-with-ink", "Capture " + std::string(kDoc) + " 256",
          "save s1 256 3", "EndShow s1"}},
        {"disconnect without autoScreenshot: no capture question",
         [](FakeEnv& e) {
             e.set(bound());
             e.bridge().annotation_active = true;
         },
         std::nullopt, std::nullopt, {"zoom", "save s1 256 3", "Disconnect"}},
        {"a page without ink: no Capture, nothing logged",
         [&](FakeEnv& e) {
             connected_with_capture(e);
             e.capture = std::optional<std::string>();
         },
         "s1", std::nullopt, {"zoom", "zoom", "capture? 256 only-with-ink", "save s1 256 3", "EndShow s1"}},
        {"the capture question fails: logged, the leave goes on",
         [&](FakeEnv& e) {
             connected_with_capture(e);
             e.capture = base::fail("CAPTURE_PREPARE_TIMEOUT");
         },
         "s1", std::nullopt, {"zoom", "zoom", "capture? 256 only-with-ink", "save s1 256 3", "EndShow s1"},
         1},
        {"on the end screen: no capture",
         [&](FakeEnv& e) {
             connected_with_capture(e);
             auto s = bound();
             s.end_screen = true;
             // Replaces the state set by the helper but leaves both capture flags on, so the end
             // screen alone is what suppresses the capture.
             e.set(s);
         },
         "s1", std::nullopt, {"zoom", "save s1 256 3", "EndShow s1"}},
        {"the zoom cannot be restored: its error, nothing else",
         [](FakeEnv& e) {
             e.set(bound());
             e.zoom = base::fail("SCREENZOOM_RESTORE_TIMEOUT");
         },
         "s1", "SCREENZOOM_RESTORE_TIMEOUT", {"zoom"}},
        {"the canvas cannot save: the show still ends",
         [](FakeEnv& e) {
             e.set(bound());
             e.save = base::fail("SAVE_FAILED");
         },
         "s1", std::nullopt, {"zoom", "save s1 256 3", "EndShow s1"}},
        {"the canvas cannot save: annotation is still left",
         [](FakeEnv& e) {
             e.set(bound());
             e.save = base::fail("SAVE_FAILED");
         },
         std::nullopt, std::nullopt, {"zoom", "save s1 256 3", "Disconnect"}},
        {"the wait times out but the show did end: the ended state",
         [](FakeEnv& e) {
             e.set(bound());
             e.monitor = [&e](const BridgeRequest&) -> BridgeReply {
                 // The show ends before the timeout is reported. The leave has to look at the
                 // state again after the failure and answer with it; in the next case the state
                 // stays connected, so the timeout itself is returned.
                 e.set(PowerPointState{});
                 return base::fail(kTimeout);
             };
         },
         "s1", std::nullopt, {"zoom", "save s1 256 3", "EndShow s1"}},
        {"the wait times out and the show runs on: TIMEOUT",
         [](FakeEnv& e) {
             e.set(bound());
             e.monitor = [](const BridgeRequest&) -> BridgeReply { return base::fail(kTimeout); };
         },
         "s1", kTimeout, {"zoom", "save s1 256 3", "EndShow s1"}},
        {"the show ends while saving: the new state, no request",
         [](FakeEnv& e) {
             e.set(bound());
             // The session vanishes between the snapshot and the request. The leave must look at
             // the state again after the save, or an EndShow for a finished show would appear in
             // the journal.
             e.during_save = [&e] { e.set(PowerPointState{}); };
         },
         "s1", std::nullopt, {"zoom", "save s1 256 3"}},
        {"the monitor is busy: BUSY passed on",
         [](FakeEnv& e) {
             e.set(bound());
             e.monitor = [](const BridgeRequest&) -> BridgeReply { return base::fail("BUSY"); };
         },
         std::nullopt, "BUSY", {"zoom", "save s1 256 3", "Disconnect"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeEnv env;
        c.arrange(env);
        // Created after the case is arranged, so that the lines counted below come from the
        // operation.
        base::log::Capture log;
        auto result = leave_session(env, c.session);
        if (c.error) {
            // An ASSERT ends the whole test, not just this case. It is used here because the next
            // line reads the error, which a successful result does not have.
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error(), *c.error);
        } else {
            EXPECT_TRUE(result) << result.error();
        }
        EXPECT_EQ(env.steps(), c.steps);
        EXPECT_FALSE(env.bridge().leaving.load());  // cleared on every path
        // No case starts with a capture running, so this must be false again even when the page
        // had no ink or the question failed.
        EXPECT_FALSE(env.bridge().capturing.load());
        int lines = 0;
        for (const auto& l : log.lines())
            if (l.level == base::log::Level::Error && l.message.starts_with("powerpoint.screenshot before edit failed: "))
                ++lines;
        EXPECT_EQ(lines, c.before_edit_error_lines);
    }
}

TEST(LeaveSession, ASecondLeaveWhileTheFirstWaitsIsBusyAndARetryAfterAFailureRuns) {
    FakeEnv env;
    env.set(bound());
    std::promise<void> in_save;
    std::promise<void> release;
    auto released = release.get_future().share();
    env.during_save = [&] {
        // A promise can be set only once, and a second call would throw. The second leave must
        // therefore be refused before it reaches the save, and the callback is replaced before any
        // later leave.
        in_save.set_value();
        released.wait();
    };
    auto first = std::async(std::launch::async, [&] { return leave_session(env, std::string("s1")); });
    in_save.get_future().wait();
    // Runs on the test's own thread. If it waited for the first leave instead of answering BUSY,
    // the release below would never be reached.
    auto second = leave_session(env, std::string("s1"));
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error(), "BUSY");
    EXPECT_TRUE(env.bridge().leaving.load());  // still the first one's
    release.set_value();
    EXPECT_TRUE(first.get());

    // The first leave has been joined, so the callbacks can be replaced without a lock. The state
    // is still bound to s1 because the default monitor never stored its answer.
    env.during_save = [] {};
    env.monitor = [](const BridgeRequest&) -> BridgeReply { return base::fail("BUSY"); };
    EXPECT_FALSE(leave_session(env, std::string("s1")));
    env.monitor = [](const BridgeRequest&) -> BridgeReply { return PowerPointState{}; };
    EXPECT_TRUE(leave_session(env, std::string("s1")));  // possible at once
}

TEST(CaptureBeforeEdit, TwoAtOnceTakeOneCaptureAndTheOtherLogsItsSkip) {
    FakeEnv env;
    env.set(bound());
    env.bridge().annotation_active = true;
    env.bridge().auto_screenshot = true;
    env.bridge().capturing = true;  // another capture is running
    base::log::Capture log;
    capture_before_edit(env, bound());
    // Not even the zoom is closed: the running capture is noticed before the first step.
    EXPECT_TRUE(env.steps().empty());
    EXPECT_TRUE(env.bridge().capturing.load());  // not ours to clear
    int skipped = 0;
    for (const auto& l : log.lines())
        if (l.message == "powerpoint.screenshot skipped during another capture/navigation") ++skipped;
    EXPECT_EQ(skipped, 1);
}

TEST(ManualConnect, RefusedWhileLeavingOrWithTheWhiteboardOpenWithoutAnyRequest) {
    FakeEnv env;
    env.whiteboard = true;
    auto r = manual_connect(env);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), kWhiteboardOpen);
    env.whiteboard = false;
    env.bridge().leaving = true;
    r = manual_connect(env);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "BUSY");
    // Covers both refusals above, since neither may leave a step behind.
    EXPECT_TRUE(env.steps().empty());
    env.bridge().leaving = false;
    EXPECT_TRUE(manual_connect(env));
    // A manual connect names no window and sends the id 0, and no zoom step comes before it.
    EXPECT_EQ(env.steps(), std::vector<std::string>{"Connect manual 0"});
}

TEST(AutoConnect, WindowIdIsParsedStrictlyAndAnythingElseIsSkippedBeforeARequest) {
    struct Case {
        const char* text;
        std::optional<std::int64_t> id;
    };
    // Both ends of the 64-bit range are accepted and one past the maximum is refused, not wrapped.
    // The smallest value needs care in a parser: its magnitude, 9223372036854775808, does not fit
    // a positive 64-bit number.
    const std::vector<Case> cases = {
        {"42", 42},
        {"+42", 42},
        {"-7", -7},
        {"9223372036854775807", INT64_MAX},
        {"-9223372036854775808", INT64_MIN},
        {"9223372036854775808", std::nullopt},
        {"42 ", std::nullopt},
        {" 42", std::nullopt},
        {"", std::nullopt},
        {"-", std::nullopt},
        {"+", std::nullopt},
        {"+-4", std::nullopt},
        {"0x10", std::nullopt},
        {"4e2", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parse_window_id(c.text), c.id);
        FakeEnv env;
        // Detection is off by default. Switching it on leaves the text as the only possible reason
        // for a skip.
        env.bridge().detection_enabled = true;
        auto r = auto_connect(env, c.text);
        if (c.id) {
            EXPECT_TRUE(r);
            EXPECT_EQ(env.steps(), std::vector<std::string>{"Connect auto " + std::to_string(*c.id)});
        } else {
            ASSERT_FALSE(r);
            EXPECT_EQ(r.error(), kAutoEntrySkipped);
            EXPECT_TRUE(env.steps().empty());
        }
    }
    // The id "42" was accepted above, so in these two checks the refusal comes from the
    // switched-off detection and from the open whiteboard.
    FakeEnv off;
    EXPECT_EQ(auto_connect(off, "42").error(), kAutoEntrySkipped);  // detection off
    FakeEnv board;
    board.bridge().detection_enabled = true;
    board.whiteboard = true;
    // An automatic connect answers every refusal tested here with the same skip code, while a
    // manual one reports the open whiteboard by its own code.
    EXPECT_EQ(auto_connect(board, "42").error(), kAutoEntrySkipped);
    EXPECT_TRUE(off.steps().empty());
    EXPECT_TRUE(board.steps().empty());
}

TEST(Navigate, RulesBeforeAndAroundTheTurn) {
    struct Case {
        const char* name;
        std::function<void(FakeEnv&)> arrange;
        std::int32_t direction;
        std::string session;
        std::optional<std::string> error;
        std::vector<std::string> steps;
    };
    // The journals show the order of the checks: direction and session are refused with no step at
    // all, whereas a running leave is noticed only after the zoom was closed. The slide id passed
    // in is not held against the current page: the state says 999, the call says 256, and the turn
    // still goes out.
    const std::vector<Case> cases = {
        {"next", [](FakeEnv& e) { e.set(bound()); }, 1, "s1", std::nullopt, {"zoom", "Navigate s1 1"}},
        {"a stale slideId still turns", [](FakeEnv& e) { e.set(bound("s1", 999)); }, -1, "s1", std::nullopt,
         {"zoom", "Navigate s1 -1"}},
        {"direction 0", [](FakeEnv& e) { e.set(bound()); }, 0, "s1", kInvalidDirection, {}},
        {"direction 2", [](FakeEnv& e) { e.set(bound()); }, 2, "s1", kInvalidDirection, {}},
        {"another session", [](FakeEnv& e) { e.set(bound("s2")); }, 1, "s1", kPageChanged, {}},
        {"disconnected", [](FakeEnv&) {}, 1, "s1", kPageChanged, {}},
        {"the zoom cannot be restored", [](FakeEnv& e) {
             e.set(bound());
             e.zoom = base::fail("SCREENZOOM_RESTORE_TIMEOUT");
         },
         1, "s1", "SCREENZOOM_RESTORE_TIMEOUT", {"zoom"}},
        {"while a leave holds the flag: BUSY, not turned", [](FakeEnv& e) {
             e.set(bound());
             e.bridge().leaving = true;
         },
         1, "s1", "BUSY", {"zoom"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeEnv env;
        c.arrange(env);
        // A bad direction has to be refused before the navigation lock is taken. The lock is held
        // here by the same thread, so a call that tried to take it would hang.
        if (c.direction != 1 && c.direction != -1) env.bridge().navigate_lock.lock();  // held elsewhere
        auto r = navigate(env, c.direction, c.session, 256);
        if (c.direction != 1 && c.direction != -1) env.bridge().navigate_lock.unlock();
        if (c.error) {
            ASSERT_FALSE(r);
            EXPECT_EQ(r.error(), *c.error);
        } else {
            EXPECT_TRUE(r) << r.error();
        }
        EXPECT_EQ(env.steps(), c.steps);
        // Succeeds only if the lock is free, and then takes it, hence the unlock that follows.
        EXPECT_TRUE(env.bridge().navigate_lock.try_lock());  // released on every path
        env.bridge().navigate_lock.unlock();
    }
}

TEST(Navigate, TwoTurnsAtOnceAreSerialisedAndBothTurn) {
    FakeEnv env;
    env.set(bound());
    std::atomic<int> inside{0};
    std::atomic<int> most{0};
    env.during_request = [&] {
        const int now = ++inside;
        most = std::max(most.load(), now);
        // Keeps the request open long enough for the other turn to overlap if nothing serialised
        // them; the highest count would then be 2.
        std::this_thread::sleep_for(50ms);
        --inside;
    };
    auto a = std::async(std::launch::async, [&] { return navigate(env, 1, "s1", 256); });
    auto b = std::async(std::launch::async, [&] { return navigate(env, 1, "s1", 256); });
    EXPECT_TRUE(a.get());
    EXPECT_TRUE(b.get());
    EXPECT_EQ(most.load(), 1);
    // The lock covers closing the zoom as well as the request, so the steps come in pairs and
    // "zoom" never appears twice in a row.
    EXPECT_EQ(env.steps(), (std::vector<std::string>{"zoom", "Navigate s1 1", "zoom", "Navigate s1 1"}));
}

// A show of `count` slides behind the fake monitor: every request costs one turn on the fake
// clock, moves the show and publishes the state, as the monitor's poll after a request does.
struct FakeShow {
    // The constructor gives the environment a callback that captures this object, so the two have
    // to stay in place and alive together for as long as requests are made.
    FakeEnv& env;
    std::int32_t index;
    std::int32_t count;
    // Counts simulated time, 500 ms for each request, so the cost in turns can be checked exactly
    // without waiting. It has no lock of its own: requests arrive one at a time under the
    // navigation lock, and tests read it after joining the presses.
    std::chrono::milliseconds clock{0};
    static constexpr std::chrono::milliseconds kTurn{500};

    FakeShow(FakeEnv& e, std::int32_t start, std::int32_t slides)
        : env(e), index(start), count(slides) {
        publish();
        env.monitor = [this](const BridgeRequest& request) -> BridgeReply {
            clock += kTurn;
            // A single step stops at the first and last slide, but a jump is taken as given. A
            // target outside the show would therefore be visible in index instead of being
            // corrected here.
            if (auto* n = std::get_if<requests::Navigate>(&request))
                index = std::clamp(index + n->direction, 1, count);
            if (auto* g = std::get_if<requests::GotoSlide>(&request)) index = g->slide_index;
            return publish();
        };
    }
    PowerPointState publish() {
        // The slide id moves with the index: slide 1 is 256 and slide 11 is 266. Presses keep
        // passing 256, so most of them name a page that is no longer shown.
        auto s = bound("s1", 255 + index);
        s.slide_index = index;
        s.slide_count = count;
        env.set(s);
        return s;
    }
};

// A press, then `burst` pressed while its turn runs (the turn waits until they all queue);
// the answers in the order pressed.
std::vector<base::Result<PowerPointState>> press_during_a_turn(
    FakeEnv& env, std::int32_t first, const std::vector<std::int32_t>& burst) {
    auto& presses = env.bridge().slide_presses;
    // Makes only the first request wait. exchange() returns true once; the jump that follows must
    // pass, because by then the queue has been emptied and would never reach the burst's size
    // again.
    std::atomic<bool> running{true};
    env.during_request = [&] {
        if (running.exchange(false))
            while (presses.waiting() != burst.size()) std::this_thread::yield();
    };
    std::vector<std::future<base::Result<PowerPointState>>> replies;
    replies.push_back(
        std::async(std::launch::async, [&] { return navigate(env, first, "s1", 256); }));
    while (env.steps().size() < 2) std::this_thread::yield();  // the first turn asked the monitor
    // Two journal entries mean that the first turn is inside its request and holds the lock, so
    // none of these presses can join it. They may queue in any order, and the bursts used here
    // reach the same slide in every order.
    for (auto direction : burst)
        replies.push_back(std::async(
            std::launch::async, [&env, direction] { return navigate(env, direction, "s1", 256); }));
    std::vector<base::Result<PowerPointState>> out;
    for (auto& reply : replies) out.push_back(reply.get());
    // The old callback refers to locals of this function and must not outlive it.
    env.during_request = [] {};
    return out;
}

TEST(Navigate, TenQuickPressesWhileATurnRunsGoAsOneJumpAndCostTwoTurns) {
    FakeEnv env;
    FakeShow show(env, 1, 12);
    std::vector<std::int32_t> landed;
    // Parentheses matter: this is nine presses of +1, whereas braces would make a list of the two
    // numbers 9 and 1.
    for (const auto& r : press_during_a_turn(env, 1, std::vector<std::int32_t>(9, 1))) {
        ASSERT_TRUE(r) << r.error();
        landed.push_back(r->slide_index);
    }
    EXPECT_EQ(show.index, 11);
    // The first press goes from slide 1 to 2 and answers with its own turn. The nine waiting ones
    // add up to 2 + 9 = 11, within the 12 slides, and all of them get the result of the single
    // jump.
    EXPECT_EQ(landed, (std::vector<std::int32_t>{2, 11, 11, 11, 11, 11, 11, 11, 11, 11}));
    EXPECT_EQ(env.steps(),
              (std::vector<std::string>{"zoom", "Navigate s1 1", "zoom", "GotoSlide s1 11"}));
    EXPECT_EQ(show.clock, 2 * FakeShow::kTurn) << "one turn plus one, not ten";
}

TEST(Navigate, ThirtyMixedPressesBehindAHeldLockTurnOnceThenJumpToTheirNetTarget) {
    FakeEnv env;
    FakeShow show(env, 20, 40);
    auto& turns = env.bridge().navigate_lock;
    turns.lock();  // the zoom's slide keys are turning: every press below waits
    std::vector<std::int32_t> sent;
    std::vector<std::thread> threads;
    for (int i = 0; i < 30; ++i) {
        // True when i is divisible by 3, so 10 of the 30 presses go back and 20 go forward, the
        // first one back.
        const std::int32_t direction = (i * 7 % 3 == 0) ? -1 : 1;
        sent.push_back(direction);
        threads.emplace_back(
            [&env, direction] { EXPECT_TRUE(navigate(env, direction, "s1", 256)); });
        // The next press comes once this one waits, as presses do one after another.
        if (i == 0) {
            while (turns.waiting() != 1) std::this_thread::yield();
        } else {
            // The first press waits on the navigation lock itself and the later ones in
            // slide_presses, so after press i that queue holds i entries. Waiting for the count
            // fixes the order of the presses and which of them share the jump.
            while (env.bridge().slide_presses.waiting() != static_cast<std::size_t>(i))
                std::this_thread::yield();
        }
    }
    // Released only when all thirty are waiting, which makes the grouping the same on every run.
    turns.unlock();
    for (auto& t : threads) t.join();
    std::int32_t rest = 0;
    for (std::size_t i = 1; i < sent.size(); ++i) rest += sent[i];
    // The first press turns from 20 to 19. The rest are 20 forward and 9 back, a net +11, so the
    // jump goes to slide 30.
    const std::int32_t after_first = 20 + sent[0];
    EXPECT_EQ(env.steps(),
              (std::vector<std::string>{"zoom", "Navigate s1 " + std::to_string(sent[0]), "zoom",
                                        "GotoSlide s1 " + std::to_string(after_first + rest)}));
    EXPECT_EQ(show.index, after_first + rest);
    EXPECT_TRUE(turns.try_lock());
    turns.unlock();
}

TEST(Navigate, PressesThatCancelOutOrPushPastTheEndAnswerTheStateWithoutAskingTheShow) {
    struct Case {
        const char* name;
        std::int32_t start;
        std::vector<std::int32_t> burst;  // the presses made while the first turn runs
        std::int32_t end;
    };
    // From slide 5 the first turn reaches 6 and the burst sums to 0, so the target is the current
    // slide. From 11 it reaches 12, and three more presses are held at the last slide, again the
    // current one.
    const std::vector<Case> cases = {
        {"back and forth", 5, {1, -1, -1, 1}, 6},
        {"forwards on the last slide", 11, {1, 1, 1}, 12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeEnv env;
        FakeShow show(env, c.start, 12);
        for (const auto& r : press_during_a_turn(env, 1, c.burst)) {
            ASSERT_TRUE(r) << r.error();
            EXPECT_EQ(r->slide_index, c.end);
        }
        EXPECT_EQ(show.index, c.end);
        // The second "zoom" shows that the waiting group still closes the zoom before it finds
        // that there is nothing to turn.
        EXPECT_EQ(env.steps(), (std::vector<std::string>{"zoom", "Navigate s1 1", "zoom"}));
    }
}

TEST(Navigate, ATurnWaitsWhileTheZoomsSlideKeysHoldTheNavigationLock) {
    FakeEnv env;
    env.set(bound());
    // The lock the zoom's slide keys take for their own turns.
    auto keys = window::screenzoom::app_slide_bridge(*env.app.app);
    ASSERT_TRUE(keys);
    std::unique_lock held(keys->navigation_lock());
    auto turn = std::async(std::launch::async, [&] { return navigate(env, 1, "s1", 256); });
    // An EXPECT, because leaving the test here would destroy the future first. Its destructor
    // waits for the turn, which in turn waits for the lock still held above.
    EXPECT_EQ(turn.wait_for(300ms), std::future_status::timeout);
    EXPECT_TRUE(env.steps().empty());  // neither the zoom closed nor the show asked
    held.unlock();
    ASSERT_EQ(turn.wait_for(10s), std::future_status::ready);
    EXPECT_TRUE(turn.get());
    EXPECT_EQ(env.steps(), (std::vector<std::string>{"zoom", "Navigate s1 1"}));
}

TEST(ResetAnnotations, ScopeLeavingAndExactPageRules) {
    struct Case {
        const char* name;
        std::function<void(FakeEnv&)> arrange;
        std::string scope;
        std::uint64_t epoch;
        std::optional<std::string> error;
        std::vector<std::string> steps;
    };
    // A reset closes no zoom, so its journal holds the reset step alone or nothing. The scope is
    // compared exactly, including case, and the page must match the current one in its epoch: a
    // call for epoch 3 is refused once the state says 4.
    const std::vector<Case> cases = {
        {"page scope with the hint copy", [](FakeEnv& e) {
             e.set(bound());
             // Names the same session, epoch and slide as bound(). Its revision "u:4" has to reach
             // the canvas with the reset.
             e.bridge().capture_hint.value = CaptureHint{"s1", std::string(kDoc), "u:4", 3, 256};
         },
         "page", 3, std::nullopt, {"reset page 3 hint u:4"}},
        {"document scope without a hint", [](FakeEnv& e) { e.set(bound()); }, "document", 3, std::nullopt,
         {"reset document 3 no-hint"}},
        {"scope in the wrong case", [](FakeEnv& e) { e.set(bound()); }, "Page", 3, kInvalidScope, {}},
        {"scope all", [](FakeEnv& e) { e.set(bound()); }, "all", 3, kInvalidScope, {}},
        {"the epoch advanced", [](FakeEnv& e) { e.set(bound("s1", 256, 4)); }, "page", 3, kNotConnected, {}},
        {"on the end screen", [](FakeEnv& e) {
             auto s = bound();
             s.end_screen = true;
             e.set(s);
         },
         "page", 3, kNotConnected, {}},
        {"a leave is running", [](FakeEnv& e) {
             e.set(bound());
             e.bridge().leaving = true;
         },
         "page", 3, "BUSY", {}},
        {"the canvas could not clear", [](FakeEnv& e) {
             e.set(bound());
             e.reset = base::fail("RESET_FAILED");
         },
         "page_non_image", 3, "RESET_FAILED", {"reset page_non_image 3 no-hint"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeEnv env;
        c.arrange(env);
        // True only in the case that pretends a leave is running. Comparing with it later checks
        // both that such a hold survives and that a reset leaves none of its own behind.
        const bool held_before = env.bridge().leaving.load();
        auto r = reset_annotations(env, "s1", 256, c.epoch, c.scope);
        if (c.error) {
            ASSERT_FALSE(r);
            EXPECT_EQ(r.error(), *c.error);
        } else {
            EXPECT_TRUE(r) << r.error();
        }
        EXPECT_EQ(env.steps(), c.steps);
        EXPECT_EQ(env.bridge().leaving.load(), held_before);  // a reset clears only its own hold
    }
}

}  // namespace
}  // namespace tamberlo_desktop_lib::powerpoint
