/*
 * Runs the monitor with a ShowDriver over in-memory fakes and checks replies, state, log lines and
 * the order of outside calls. A Rig holds the fakes' data (the live show, the desk of windows, a
 * clock moved by hand), which FakeOps and FakePlatform read at the moment of each call. Both fakes
 * write to one shared journal, so its order shows how show calls and window calls interleave. A
 * request goes through ask(), which runs one monitor turn on the calling thread; idle_turn() and
 * second() move the clock and run a turn without a request.
 */
#include "desktop/powerpoint/monitor_driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <map>
#include <set>

#include "base/log.h"
#include "desktop/powerpoint/annotation.h"
#include "desktop/powerpoint/controls.h"
#include "desktop/powerpoint/test_support.h"

namespace tamberlo_desktop_lib::powerpoint {
namespace {

using namespace std::chrono_literals;
using testing::BridgeApp;

// Handles and process ids are arbitrary but distinct, so a number in the journal or the log points
// to one window. The show turns up there as 1234.
constexpr WindowId kShow = 1234;
constexpr WindowId kCanvas = 501;
constexpr WindowId kToolbar = 502;
// A window of our process that has no label in Desk::windows. It separates "belongs to our
// process" from "is the canvas, the toolbar or a controls window", two questions with different
// answers for it: it counts as ours when the focus is given back, yet the overlay hides behind it.
constexpr WindowId kSettings = 503;
constexpr std::uint32_t kOurProcess = 100;
constexpr std::uint32_t kShowProcess = 200;

// Time moves only when a test adds to `now`, so intervals such as 200 ms or 120 s are exact and
// nothing sleeps.
struct Clock {
    Instant now = Instant{} + 1000s;
};

// The live show as the fake presents it, and what each call answered.
struct FakeShow {
    // attach hands out this window whatever `selection` or `any_window` name, so a test can have a
    // different show attached from the one it asked for.
    WindowId window = kShow;
    // The id identifies the page and the index is its position; unequal numbers (256 and 3) make a
    // mix-up visible in log lines and captures. The fake's navigate and goto_slide leave both
    // alone, so a test moves the show by writing these fields.
    std::int32_t slide_id = 256, slide_index = 3, slide_count = 12;
    bool visible = true, end_screen = false;
    std::optional<std::string> read_error;  // every read fails with it while set
    std::deque<std::optional<std::string>> scripted_reads;  // taken first: none reads, a text fails
    std::optional<std::string> attach_error;
    // Both start as success. navigate_result answers page turns and jumps alike.
    base::Status end_result, navigate_result;
    base::Result<ShowSelection> selection = base::fail(std::string("NOT_RUNNING"));
    // Independent of `selection`: a failed selection together with a window here gives a show that
    // only the window search finds.
    std::optional<WindowId> any_window;
    // Set by a successful selection, even one that names no show window, and cleared by
    // release_cached_app.
    bool cached = false;
    int sessions = 0;
};

// A journaled call is written down before its outcome is decided, so failed calls are counted as
// well as successful ones.
class FakeOps final : public ShowOps {
public:
    FakeOps(FakeShow& show, std::vector<std::string>& journal) : show_(show), journal_(journal) {}
    base::Result<ShowSelection> select_slide_show(bool) override {
        journal_.push_back("select");
        if (show_.selection) show_.cached = true;
        return show_.selection;
    }
    std::optional<WindowId> find_show_window_any() override {
        journal_.push_back("window search");
        return show_.any_window;
    }
    // Leaves no journal entry, so a test can demand an empty journal and still check the release
    // through FakeShow::cached.
    void release_cached_app() override { show_.cached = false; }
    // The entry says cached=true only if the driver allows the cached application and one is held.
    // cached=false therefore covers both a driver that did not ask for it and one that asked when
    // none was there.
    base::Result<std::unique_ptr<BoundShow>> attach(bool start_allowed, bool, bool use_cached) override {
        journal_.push_back(std::string("attach start=") + (start_allowed ? "true" : "false") +
                           " cached=" + (use_cached && show_.cached ? "true" : "false"));
        if (show_.attach_error) return base::fail(*show_.attach_error);
        auto bound = std::make_unique<BoundShow>();
        // The number rises only when an attach succeeds. The first show bound is "session-1", and
        // a test that still reads "session-1" later knows that the show was not attached anew.
        bound->facts.session_id = "session-" + std::to_string(++show_.sessions);
        bound->facts.document_key = "c:\\decks\\talk.pptx";
        bound->facts.slide_width = 960;
        bound->facts.slide_height = 540;
        bound->window = show_.window;
        return bound;
    }
    base::Result<ShowReadOut> read(BoundShow& bound) override {
        journal_.push_back("read");
        std::optional<std::string> error = show_.read_error;
        // A scripted entry replaces read_error for this one read: an empty optional lets it
        // succeed even while read_error is set, a text makes it fail. With the queue empty,
        // read_error decides again.
        if (!show_.scripted_reads.empty()) {
            error = show_.scripted_reads.front();
            show_.scripted_reads.pop_front();
        }
        if (error) return base::fail(*error);
        ShowReadOut out;
        auto& s = out.state;
        s.connected = true;
        // Session, document and size come from the bound show, slide and visibility from the live
        // one, so a session keeps its identity while its page changes.
        s.session_id = bound.facts.session_id;
        s.document_key = bound.facts.document_key;
        s.slide_width = bound.facts.slide_width;
        s.slide_height = bound.facts.slide_height;
        s.slide_id = show_.slide_id;
        s.slide_index = show_.slide_index;
        s.slide_count = show_.slide_count;
        // The show's own visibility. The published `visible` depends on more than this, such as
        // the foreground window and the canvas, so tests see false there while this is still true.
        s.visible = show_.visible;
        s.end_screen = show_.end_screen;
        s.canvas_viewport = command::CanvasViewport{0, 0.125, 1, 0.75};
        out.content = ContentRect{0, 135, 1920, 945};
        return out;
    }
    base::Status navigate(BoundShow&, std::int32_t direction, std::string_view) override {
        journal_.push_back("navigate " + std::to_string(direction));
        return show_.navigate_result;
    }
    base::Status goto_slide(BoundShow&, std::int32_t slide_index, std::string_view) override {
        journal_.push_back("goto " + std::to_string(slide_index));
        return show_.navigate_result;
    }
    base::Status end_show(BoundShow&, std::string_view) override {
        journal_.push_back("end show");
        return show_.end_result;
    }

private:
    FakeShow& show_;
    std::vector<std::string>& journal_;
};

// Our windows, the foreground and what the neighbours were asked, in order.
struct Desk {
    std::map<std::string, WindowId> windows{{"canvas", kCanvas}, {"toolbar", kToolbar}};
    // Label, visibility, validity of the handle and process are separate facts, so a test can take
    // away one alone: erasing kShow here hides the show but leaves its handle valid.
    std::set<WindowId> visible{kShow, kCanvas, kToolbar};
    std::set<WindowId> alive{kShow, kCanvas, kToolbar, kSettings};
    std::map<WindowId, std::uint32_t> process{
        {kShow, kShowProcess}, {kCanvas, kOurProcess}, {kToolbar, kOurProcess}, {kSettings, kOurProcess}};
    WindowId foreground = kShow;
    bool foreground_accepted = true;
    base::Status controls_result;
    // A failure unless a test says otherwise, so the page turns below also show that a failed
    // capture does not hold up the show.
    base::Status capture_result = base::fail(std::string("no capture here"));
    std::vector<std::pair<std::string, std::string>> emitted;  // label, payload
    // Empty until the canvas is first placed. An empty optional is not equal to false, so a check
    // for false also proves that a call was made.
    std::optional<bool> last_take_over;
};

// Shares the clock with the monitor's environment and the journal with FakeOps; answers about
// windows come from the Desk as it is at that moment.
class FakePlatform final : public MonitorPlatform {
public:
    FakePlatform(Desk& desk, Clock& clock, std::vector<std::string>& journal)
        : desk_(desk), clock_(clock), journal_(journal) {}
    Instant now() override { return clock_.now; }
    WindowId foreground_window() override { return desk_.foreground; }
    std::uint32_t window_process(WindowId w) override {
        auto it = desk_.process.find(w);
        // A handle without an entry, such as 777 or a controls window opened later, reports
        // process 0 and so does not match current_process().
        return it == desk_.process.end() ? 0 : it->second;
    }
    std::uint32_t current_process() override { return kOurProcess; }
    bool is_window(WindowId w) override { return desk_.alive.contains(w); }
    // Both sets must hold the handle: a window erased from `alive` is no longer visible either,
    // without a second edit.
    bool is_window_visible(WindowId w) override { return desk_.alive.contains(w) && desk_.visible.contains(w); }
    bool set_foreground(WindowId w) override {
        // The attempt is journaled even when it is refused. Only an accepted one moves the
        // foreground.
        journal_.push_back("foreground " + std::to_string(w));
        if (desk_.foreground_accepted) desk_.foreground = w;
        return desk_.foreground_accepted;
    }
    bool window_exists(std::string_view label) override { return desk_.windows.contains(std::string(label)); }
    std::optional<WindowId> window_handle(std::string_view label) override {
        auto it = desk_.windows.find(std::string(label));
        if (it == desk_.windows.end()) return std::nullopt;
        return it->second;
    }
    void hide(std::string_view label) override { journal_.push_back("hide " + std::string(label)); }
    base::Status emit_to(std::string_view label, std::string_view event, const std::string& payload) override {
        journal_.push_back("emit " + std::string(event));
        // Label and payload are kept for the mode announcement alone; another event leaves just
        // its name in the journal. Since this list is separate, clearing the journal does not
        // reset it, and it counts announcements over the whole test.
        if (event == kModeEnteredEvent) desk_.emitted.emplace_back(std::string(label), payload);
        return {};
    }
    void prepare_canvas_input(bool ignore) override {
        journal_.push_back(std::string("canvas ignores pointer ") + (ignore ? "true" : "false"));
    }
    void set_canvas_hotkeys(bool enabled) override {
        journal_.push_back(std::string("hotkeys ") + (enabled ? "on" : "off"));
    }
    void switch_tool(const std::string& name) override { journal_.push_back("tool " + name); }
    void hide_canvas() override { journal_.push_back("hide canvas"); }
    // Not journaled, so checks on order do not see it. Only the last take_over survives.
    void enter_canvas_fullscreen(WindowId, const ContentRect&, bool take_over) override {
        desk_.last_take_over = take_over;
    }
    base::Status post_restore_canvas() override {
        journal_.push_back("restore canvas");
        return {};
    }
    base::Status open_controls(ControlsIdle&) override {
        journal_.push_back("open controls");
        // Handles follow the size of the map before each insertion: with just the canvas and the
        // toolbar there, the first controls window gets 602 and the next 603. emplace leaves a
        // label that exists alone, so opening twice keeps the handles. On a failure no window is
        // added.
        if (desk_.controls_result)
            for (const auto& row : kControlsWindows) desk_.windows.emplace(row.label, 600 + desk_.windows.size());
        return desk_.controls_result;
    }
    void cancel_controls_idle_timer(ControlsIdle& idle) override { idle.deadline.reset(); }
    void release_idle_controls(ControlsIdle&) override { journal_.push_back("release controls"); }
    void apply_controls_layout(std::string_view label, WindowId, const ContentRect&,
                               const std::optional<ControlsLayout>&,
                               const std::shared_ptr<PlacementSlot>& slot) override {
        // A null slot changes the text, so a test that counts the plain "place <label>" entry also
        // proves that a slot was passed.
        journal_.push_back("place " + std::string(label) + (slot ? "" : " without slot"));
    }
    base::Status turn_capture(BoundShow&, const std::string& session, std::int32_t slide,
                              std::uint64_t epoch, const std::string& document) override {
        // The arguments of interest go into one text, so a single comparison checks session, page
        // and document together. It is written even if the capture then fails.
        journal_.push_back("capture " + session + " slide=" + std::to_string(slide) +
                           " epoch=" + std::to_string(epoch) + " document=" + document);
        return desk_.capture_result;
    }

private:
    Desk& desk_;
    Clock& clock_;
    std::vector<std::string>& journal_;
};

// The order of members matters: `monitor` comes last, so it and the driver it owns are destroyed
// before the data they refer to. The clock lambda and both fakes hold addresses of members, so a
// Rig has to stay where it was built.
struct Rig {
    BridgeApp fixture;
    Clock clock;
    FakeShow show;
    Desk desk;
    std::vector<std::string> journal;
    ShowDriver* driver = nullptr;
    std::unique_ptr<Monitor> monitor;

    Rig() {
        MonitorEnvironment env;
        // The monitor and the platform must read the same clock; otherwise a deadline set from one
        // would be judged by the time of the other.
        env.now = [this] { return clock.now; };
        auto d = std::make_unique<ShowDriver>(*fixture.app, std::make_unique<FakeOps>(show, journal),
                                              std::make_unique<FakePlatform>(desk, clock, journal));
        // Taken before the move below empties `d`. The monitor owns the driver, so this pointer is
        // valid only as long as the monitor is.
        driver = d.get();
        auto& b = fixture.bridge();
        // The monitor works on the bridge's own slots, which is why a page that a test writes
        // through bridge() takes effect in the next turn.
        monitor = std::make_unique<Monitor>(
            *fixture.app, env, MonitorHandles{b.state, b.page_ready, b.canvas_binding, b.controls_layouts},
            std::move(d));
    }
    Bridge& bridge() { return fixture.bridge(); }
    MonitorState& state() { return monitor->state(); }

    // The turn runs on this thread, so the answer has to be in the channel when it returns:
    // try_recv does not wait, and a request left unanswered comes back as "no reply". The clock
    // stands still meanwhile. With a show bound, the same turn polls it after the request, so the
    // journal can hold a read that the request did not make.
    base::Result<PowerPointState> ask(BridgeRequest request) {
        auto [tx, rx] = shell::unbounded_channel<BridgeReply>();
        monitor->turn(RequestItem{std::move(tx), std::move(request)});
        auto got = rx.try_recv();
        if (!got) return base::fail(std::string("no reply"));
        return std::move(*got);
    }
    // One turn without a request, 150 ms later.
    void idle_turn() {
        clock.now += kMonitorWait;
        monitor->turn(std::nullopt);
    }
    // A manual connect, then the canvas reports the page ready so that the overlay shows.
    void connected(bool page_ready = true) {
        auto reply = ask(requests::Connect{});
        // A failed ASSERT returns from this helper alone: the failure is recorded, but the calling
        // test carries on.
        ASSERT_TRUE(reply) << reply.error();
        if (page_ready) report_ready();
    }
    void report_ready() {
        // Copies the page as last published, so the report fits until the session, the slide or
        // the epoch changes. Call it again after a page change; an earlier report does not match
        // the new epoch.
        const auto s = current();
        std::lock_guard lock(bridge().page_ready->mutex);
        bridge().page_ready->value = PageBinding{s.session_id, s.slide_id, s.page_epoch};
    }
    PowerPointState current() { return status_snapshot(*fixture.app); }
    std::string session_id() { return current().session_id; }
    // Compares whole entries: "hide powerpoint_controls" does not count "hide
    // powerpoint_controls_left". Entries whose text varies need a search of their own, as in
    // CaptureRig::captures.
    std::size_t count(std::string_view entry) const {
        return static_cast<std::size_t>(std::count(journal.begin(), journal.end(), entry));
    }
    std::vector<nlohmann::json> states() const { return fixture.events->states(); }
    // What reached the toolbar as "powerpoint-mode-entered": label and payload.
    std::vector<std::pair<std::string, std::string>> mode_entered() const { return desk.emitted; }
};

// Unlike Rig::count this matches part of a message, and a line counts once however often it holds
// the text.
std::size_t lines_with(const base::log::Capture& log, std::string_view text) {
    std::size_t n = 0;
    for (const auto& l : log.lines())
        if (l.message.find(text) != std::string::npos) ++n;
    return n;
}

// ---- Connect

TEST(MonitorConnect, ManualConnectEntersInPenModeAnnouncesOnceAndAManualConnectWhileReadableDoesNotReopenControls) {
    // The reply, the first poll and the announcement all belong to the one turn that connected()
    // runs, which is why epoch 1 and the announcement can be checked without an idle turn.
    Rig rig;
    rig.connected();
    EXPECT_EQ(rig.count("open controls"), 1u);
    auto s = rig.current();
    EXPECT_TRUE(s.connected);
    EXPECT_EQ(s.page_epoch, 1u);
    EXPECT_TRUE(rig.bridge().annotation_active.load());
    EXPECT_TRUE(rig.bridge().presentation_mode->load());
    auto entered = rig.mode_entered();
    ASSERT_EQ(entered.size(), 1u);
    EXPECT_EQ(entered[0].first, "toolbar");
    EXPECT_EQ(entered[0].second, R"({"sessionId":"session-1","annotate":true})");

    rig.journal.clear();
    // The show is bound and can be read, so this connect keeps it. Nothing has filled the cache in
    // this rig, so a new attach would be journaled as exactly the text counted below, and it would
    // also turn the session into "session-2".
    auto again = rig.ask(requests::Connect{});
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(rig.count("open controls"), 0u);
    EXPECT_EQ(rig.count("attach start=true cached=false"), 0u);
    EXPECT_EQ(rig.current().session_id, "session-1");
    // Still the announcement of the first connect, since the journal's clearing does not touch
    // this list.
    EXPECT_EQ(rig.mode_entered().size(), 1u);
}

TEST(MonitorConnect, AnAutomaticConnectForTheDismissedWindowIsSkippedLoggedTwiceAndKeepsTheDismissal) {
    Rig rig;
    rig.bridge().detection_enabled = true;
    rig.state().dismissed = true;
    // The dismissal names the same window as the request below, and that match is what refuses the
    // entry before any attach.
    rig.state().dismissed_window = kShow;
    base::log::Capture log;
    auto reply = rig.ask(requests::Connect{true, kShow});
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error(), "AUTO_ENTRY_SKIPPED");
    EXPECT_EQ(rig.count("attach start=false cached=false"), 0u);
    EXPECT_TRUE(rig.state().dismissed);
    EXPECT_EQ(rig.state().dismissed_window, kShow);
    std::vector<std::string> errors;
    for (const auto& l : log.lines())
        if (l.level == base::log::Level::Error) errors.push_back(l.message);
    // One refusal gives two Error lines, the connect's and then the operation's. Comparing the
    // whole list fixes their order and rules out a third.
    EXPECT_EQ(errors, (std::vector<std::string>{"powerpoint.connect failed: AUTO_ENTRY_SKIPPED",
                                                "powerpoint.operation failed: AUTO_ENTRY_SKIPPED"}));
}

// CONTROLS_CLOSING leaves the window open to another automatic attempt, while the other two
// failures dismiss it until its window is gone.
TEST(MonitorConnect, AFailedAutomaticConnectDismissesItsWindowUnlessTheControlsAreStillClosing) {
    struct Case {
        const char* name;
        std::optional<std::string> attach_error;
        bool controls_closing;
        WindowId attached_window;
        std::string expected;
        bool dismissed;
    } cases[] = {
        {"controls closing", std::nullopt, true, kShow, "CONTROLS_CLOSING", false},
        {"attach fails", std::string("NOT_RUNNING"), false, kShow, "NOT_RUNNING", true},
        {"another window attached", std::nullopt, false, 999, "AUTO_ENTRY_SKIPPED", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.bridge().detection_enabled = true;
        rig.show.attach_error = c.attach_error;
        // In the last case attach yields window 999 although the request names 1234. The window
        // dismissed is then the one requested, not the one attached.
        rig.show.window = c.attached_window;
        if (c.controls_closing) rig.desk.controls_result = base::fail(std::string(kControlsClosing));
        auto reply = rig.ask(requests::Connect{true, kShow});
        ASSERT_FALSE(reply);
        EXPECT_EQ(reply.error(), c.expected);
        EXPECT_EQ(rig.state().dismissed, c.dismissed);
        if (c.dismissed) {
            EXPECT_EQ(rig.state().dismissed_window, kShow);
        }
        // attach succeeded in the first and the last case, so being unbound here means that the
        // driver let go of a show it had already been given.
        EXPECT_FALSE(rig.driver->session_bound());
        EXPECT_FALSE(rig.bridge().presentation_mode->load());
    }
}

// ---- Navigate, the turn-capture gate and Capture

TEST(TurnCaptureGate, LetsOneCapturePerSessionThroughIn300MsAndAClosedGateChangesNothing) {
    const Instant t0 = Instant{} + 50s;
    TurnSample record;
    // A closed gate leaves no record, so it does not start the 300 ms: the open call at the same
    // instant is let through.
    EXPECT_FALSE(turn_capture_gate(record, "s1", false, t0));
    EXPECT_FALSE(record.has_value());
    EXPECT_TRUE(turn_capture_gate(record, "s1", true, t0));
    EXPECT_FALSE(turn_capture_gate(record, "s1", true, t0 + 200ms));
    EXPECT_FALSE(turn_capture_gate(record, "s1", true, t0 + 299ms));
    EXPECT_EQ(record->second, t0);  // refused turns do not refresh the instant
    // 300 ms after t0 is enough, 299 ms was not. Had the refused call at 299 ms moved the record,
    // this one would come 1 ms after it and be refused too.
    EXPECT_TRUE(turn_capture_gate(record, "s1", true, t0 + 300ms));
    // Only 1 ms after the capture for "s1", but the key differs. The record holds one key at a
    // time and now names "s2".
    EXPECT_TRUE(turn_capture_gate(record, "s2", true, t0 + 301ms));  // another session
    EXPECT_EQ(record->first, "s2");
}

// Connects first because the hint copies session, epoch and slide from the published state, which
// has them only once a show is bound.
struct CaptureRig : Rig {
    CaptureRig() {
        connected();
        bridge().auto_screenshot = true;
        hint();
    }
    void hint() {
        const auto s = current();
        std::lock_guard lock(bridge().capture_hint.mutex);
        // "doc-1" differs from the document key that the fake show reports, so "document=doc-1" in
        // a capture entry proves that the document came from the hint.
        bridge().capture_hint.value = CaptureHint{s.session_id, std::string("doc-1"), std::nullopt, s.page_epoch, s.slide_id};
    }
    // Counts by prefix, because the rest of a capture entry varies with session, page and
    // document.
    std::size_t captures() const {
        return static_cast<std::size_t>(std::count_if(journal.begin(), journal.end(),
                                                      [](const std::string& e) { return e.starts_with("capture "); }));
    }
};

TEST(MonitorNavigate, TurnsOfOneSession200MsApartCaptureOnceAnd350MsAfterTheFirstCaptureAgain) {
    CaptureRig rig;
    const std::string id = rig.session_id();
    base::log::Capture log;
    // The capture fails here by the Desk's default, and the turn at 200 ms still gets none: a
    // failed capture uses up the 300 ms like a successful one.
    ASSERT_TRUE(rig.ask(requests::Navigate{id, 1}));
    EXPECT_EQ(rig.captures(), 1u);
    EXPECT_NE(std::find(rig.journal.begin(), rig.journal.end(), "capture " + id + " slide=256 epoch=1 document=doc-1"),
              rig.journal.end());
    // A failing capture is only a Debug line; the show still moved.
    EXPECT_TRUE(log.contains("powerpoint.screenshot turn skipped: no capture here"));
    EXPECT_TRUE(log.contains("powerpoint.turn_capture sample_ms="));
    EXPECT_EQ(rig.count("navigate 1"), 1u);

    // 200 ms after the first capture. Page and hint are reported again so that nothing but the
    // gate can be the cause of the capture that does not happen.
    rig.clock.now += 200ms;
    rig.report_ready();
    rig.hint();
    ASSERT_TRUE(rig.ask(requests::Navigate{id, 1}));
    EXPECT_EQ(rig.captures(), 1u);
    EXPECT_EQ(rig.count("navigate 1"), 2u);

    // 200 + 150 = 350 ms after the first capture. The fake's navigate does not change the slide,
    // so the page is still 256 at epoch 1, and the last report and hint still fit.
    rig.clock.now += 150ms;
    ASSERT_TRUE(rig.ask(requests::Navigate{id, 1}));
    EXPECT_EQ(rig.captures(), 2u);
}

TEST(MonitorNavigate, AJumpCapturesThePageItLeavesAndGoesToTheIndexAsked) {
    CaptureRig rig;
    const std::string id = rig.session_id();
    // 9 is a slide index, the target; the 256 in the capture entry is the id of the slide being
    // left. The two numberings must not be mixed.
    ASSERT_TRUE(rig.ask(requests::GotoSlide{id, 9}));
    EXPECT_EQ(rig.captures(), 1u);
    EXPECT_NE(std::find(rig.journal.begin(), rig.journal.end(),
                        "capture " + id + " slide=256 epoch=1 document=doc-1"),
              rig.journal.end());
    EXPECT_EQ(rig.count("goto 9"), 1u);
    EXPECT_EQ(rig.count("navigate 1") + rig.count("navigate -1"), 0u);
}

TEST(MonitorNavigate, WithoutTheCanvasOnThePageTurnsWithoutCaptureAndLeavesTheGateUntouched) {
    CaptureRig rig;
    {
        // The lock ends with this block, before ask() runs the turn on this same thread, where the
        // slot is consulted. The published epoch is 1, so epoch 0 fits the session and the slide
        // but not the visit.
        std::lock_guard lock(rig.bridge().page_ready->mutex);
        rig.bridge().page_ready->value->page_epoch = 0;  // stale: an earlier visit
    }
    ASSERT_TRUE(rig.ask(requests::Navigate{rig.session_id(), -1}));
    EXPECT_EQ(rig.captures(), 0u);
    EXPECT_EQ(rig.count("navigate -1"), 1u);
    std::lock_guard lock(rig.bridge().turn_sample.mutex);
    // An empty record means that the next turn with a ready canvas can capture at once. The check
    // of the page has to come before the gate records anything, or this turn would cost the next
    // one its capture.
    EXPECT_FALSE(rig.bridge().turn_sample.value.has_value());
}

// A request that needs a bound show tells two failures apart: no session at all, and a session
// other than the one named. In either case it must stop before it moves the show or touches the
// canvas.
TEST(MonitorRequests, NavigatePauseAndCaptureNeedTheBoundSession) {
    struct Case {
        const char* name;
        bool bound;
        // A function, because the session id exists only after the rig of that case has connected.
        // Appending "0" makes "session-10" out of "session-1", which a comparison by prefix would
        // wrongly accept.
        std::function<BridgeRequest(const std::string&)> make;
        std::string expected;
    } cases[] = {
        {"navigate unbound", false, [](const std::string&) { return BridgeRequest(requests::Navigate{"x", 1}); }, "NOT_CONNECTED"},
        {"navigate other session", true, [](const std::string& id) { return BridgeRequest(requests::Navigate{id + "0", 1}); }, "PAGE_CHANGED"},
        {"jump unbound", false, [](const std::string&) { return BridgeRequest(requests::GotoSlide{"x", 5}); }, "NOT_CONNECTED"},
        {"jump other session", true, [](const std::string& id) { return BridgeRequest(requests::GotoSlide{id + "0", 5}); }, "PAGE_CHANGED"},
        {"pause unbound", false, [](const std::string&) { return BridgeRequest(requests::Pause{"x"}); }, "NOT_CONNECTED"},
        {"pause other session", true, [](const std::string& id) { return BridgeRequest(requests::Pause{id + "0"}); }, "PAGE_CHANGED"},
        {"capture unbound", false, [](const std::string&) { return BridgeRequest(requests::Capture{"x", "d", 1, 2}); }, "NOT_CONNECTED"},
        {"end show unbound", false, [](const std::string&) { return BridgeRequest(requests::EndShow{"x"}); }, "NOT_CONNECTED"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        if (c.bound) rig.connected();
        rig.journal.clear();
        auto reply = rig.ask(c.make(rig.session_id()));
        ASSERT_FALSE(reply);
        EXPECT_EQ(reply.error(), c.expected);
        EXPECT_EQ(rig.count("navigate 1"), 0u);
        EXPECT_EQ(rig.count("goto 5"), 0u);
        EXPECT_EQ(rig.count("hide canvas"), 0u);
        if (c.bound) {
            // Matters above all for the refused pause: pen mode must survive a request meant for
            // another session.
            EXPECT_TRUE(rig.bridge().annotation_active.load());
        }
    }
}

TEST(MonitorCapture, CaptureRunsTheTurnCaptureWithTheRequestsPageAndPassesItsResultOn) {
    Rig rig;
    rig.connected();
    rig.desk.capture_result = base::fail(std::string("NO_CAPTURE_INK"));
    // The request gives the epoch before the slide, so 7 is the epoch and 300 the slide. Neither
    // is the current page (epoch 1, slide 256), which shows that the request's own values are
    // passed on.
    auto reply = rig.ask(requests::Capture{rig.session_id(), "doc-9", 7, 300});
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error(), "NO_CAPTURE_INK");
    EXPECT_EQ(rig.count("capture " + rig.session_id() + " slide=300 epoch=7 document=doc-9"), 1u);
    rig.desk.capture_result = {};
    EXPECT_TRUE(rig.ask(requests::Capture{rig.session_id(), "doc-9", 7, 300}));
}

// ---- Disconnect, Pause, EndShow

TEST(MonitorDisconnect, GivesTheFocusBackToTheVisibleShowOnlyWhenOneOfOurWindowsHasIt) {
    struct Case {
        const char* name;
        WindowId foreground;
        bool show_visible;
        bool accepted;
        // No value means that no attempt is made, so neither a journal entry nor a log line may
        // appear.
        std::optional<std::string> line;
    } cases[] = {
        {"toolbar in front", kToolbar, true, true, "powerpoint.annotation returned_show_focus accepted=true"},
        {"refused", kSettings, true, false, "powerpoint.annotation returned_show_focus accepted=false"},
        {"show in front", kShow, true, true, std::nullopt},
        {"show hidden", kToolbar, false, true, std::nullopt},
        {"another program in front", 777, true, true, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.connected();
        rig.desk.foreground = c.foreground;
        // A refusal only changes the line to accepted=false. The disconnect still succeeds and
        // still dismisses the show.
        rig.desk.foreground_accepted = c.accepted;
        if (!c.show_visible) rig.desk.visible.erase(kShow);
        rig.journal.clear();
        base::log::Capture log;
        auto reply = rig.ask(requests::Disconnect{});
        ASSERT_TRUE(reply) << reply.error();
        EXPECT_FALSE(reply->connected);
        EXPECT_EQ(rig.count("foreground 1234"), c.line ? 1u : 0u);
        EXPECT_EQ(lines_with(log, "returned_show_focus"), c.line ? 1u : 0u);
        if (c.line) {
            EXPECT_TRUE(log.contains(*c.line));
        }
        EXPECT_TRUE(rig.state().dismissed);
        EXPECT_EQ(rig.state().dismissed_window, kShow);
        EXPECT_FALSE(rig.driver->session_bound());
    }
}

// Leaving is harmless without a session: tool, hotkeys and the idle timer are handled as usual.
// With no show window to name, nothing is dismissed.
TEST(MonitorDisconnect, WithNoShowBoundSucceedsAndStillLeavesAnnotation) {
    Rig rig;
    base::log::Capture log;
    auto reply = rig.ask(requests::Disconnect{});
    ASSERT_TRUE(reply) << reply.error();
    EXPECT_FALSE(rig.state().dismissed);
    EXPECT_TRUE(log.contains("powerpoint.annotation exited"));
    EXPECT_EQ(rig.count("tool powerpoint_exit"), 1u);
    EXPECT_EQ(rig.count("hotkeys off"), 1u);
    EXPECT_TRUE(rig.state().controls_idle.deadline.has_value());
}

TEST(MonitorPause, TakesTheCanvasAwayKeepsTheSessionAndTheNextPollStillReadsTheShow) {
    Rig rig;
    rig.connected();
    // With the toolbar in front the focus is ours to give back, hence "foreground 1234" among the
    // entries expected below.
    rig.desk.foreground = kToolbar;
    rig.journal.clear();
    base::log::Capture log;
    auto reply = rig.ask(requests::Pause{rig.session_id()});
    ASSERT_TRUE(reply) << reply.error();
    EXPECT_FALSE(rig.bridge().annotation_active.load());
    EXPECT_TRUE(rig.bridge().presentation_mode->load());
    EXPECT_TRUE(rig.driver->session_bound());
    // The pointer, the hotkeys and the canvas are dealt with before the show gets the focus. The
    // last entry, "read", is the poll at the end of the same turn and proves that the session is
    // still in use.
    const std::vector<std::string> expected{"canvas ignores pointer true", "hotkeys off", "hide canvas",
                                            "tool powerpoint_pause", "foreground 1234", "read"};
    ASSERT_GE(rig.journal.size(), expected.size());
    // Compares only the first six entries, since the poll that follows may add more.
    EXPECT_EQ(std::vector<std::string>(rig.journal.begin(), rig.journal.begin() + 6), expected);
    EXPECT_TRUE(log.contains("powerpoint.canvas paused session_kept=true"));
    // The focus does go back here, but this line belongs to leaving annotation for good and is not
    // written for a pause.
    EXPECT_FALSE(log.contains("returned_show_focus"));
    EXPECT_FALSE(rig.state().drawing_hotkeys_on);
    EXPECT_TRUE(reply->connected);
}

TEST(MonitorEndShow, AFailedEndKeepsTheSessionAndASuccessfulOneDismissesTheShow) {
    Rig rig;
    rig.connected();
    // This text is passed on unchanged, unlike the busy errors further down, which are answered as
    // "BUSY".
    rig.show.end_result = base::fail(std::string("RPC failed (0x800706BA)"));
    auto failed = rig.ask(requests::EndShow{rig.session_id()});
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "RPC failed (0x800706BA)");
    EXPECT_TRUE(rig.driver->session_bound());
    EXPECT_FALSE(rig.state().dismissed);
    // The failed end must leave everything as it was, so that the same session id works for the
    // second attempt.
    EXPECT_TRUE(rig.current().connected);

    rig.show.end_result = {};
    auto ended = rig.ask(requests::EndShow{rig.session_id()});
    ASSERT_TRUE(ended) << ended.error();
    EXPECT_FALSE(ended->connected);
    EXPECT_FALSE(rig.driver->session_bound());
    EXPECT_TRUE(rig.state().dismissed);
    // Ending the show counts as the user leaving it: its window is dismissed, so the probe will
    // not enter it again while that window lasts.
    EXPECT_EQ(rig.state().dismissed_window, kShow);
    EXPECT_EQ(rig.state().pending_announcement, Announcement::None);
}

// ---- the detection probe

struct ProbeRig : Rig {
    ProbeRig() {
        bridge().detection_enabled = true;
        // Detection on and a running show: enough for the next probe to enter without a request.
        show.selection = ShowSelection{PresentationApp::PowerPoint, kShow};
    }
    // One second per turn, long enough for the probe to be due each time, whereas idle_turn()
    // moves just 150 ms.
    void second() {
        clock.now += 1s;
        monitor->turn(std::nullopt);
    }
};

TEST(MonitorProbe, WithDetectionOffMakesNoCallAndReleasesTheCachedApplication) {
    ProbeRig rig;
    // Set by hand, since with detection off no selection runs that could fill it. The release is
    // not journaled, so the journal can be required to stay empty.
    rig.show.cached = true;
    rig.bridge().detection_enabled = false;
    base::log::Capture log;
    rig.second();
    EXPECT_TRUE(rig.journal.empty());
    EXPECT_FALSE(rig.show.cached);
    EXPECT_TRUE(log.lines().empty());
}

TEST(MonitorProbe, EntersAShowAutomaticallyWithTheCachedApplicationInPointerModeAndAnnouncesIt) {
    ProbeRig rig;
    base::log::Capture log;
    rig.second();
    // The selection in the same probe filled the cache, so the attach uses it. start=false: an
    // automatic entry does not start a show.
    EXPECT_EQ(rig.count("attach start=false cached=true"), 1u);
    EXPECT_TRUE(rig.driver->session_bound());
    EXPECT_TRUE(log.contains("powerpoint.monitor entered slideshow automatically"));
    EXPECT_TRUE(log.contains("powerpoint.monitor detection application=Some(PowerPoint) show=Some(1234) "
                             "whiteboard=false dismissed=None"));
    EXPECT_FALSE(rig.bridge().annotation_active.load());
    EXPECT_EQ(rig.count("canvas ignores pointer true"), 1u);
    // The entry comes too late in this turn for a poll, unlike a manual connect, so the
    // announcement is still pending and goes out with the next turn.
    EXPECT_EQ(rig.state().pending_announcement, Announcement::AnnotateFalse);
    rig.idle_turn();  // the first poll: a page change and the announcement
    EXPECT_EQ(rig.current().page_epoch, 1u);
    auto entered = rig.mode_entered();
    ASSERT_EQ(entered.size(), 1u);
    EXPECT_EQ(entered[0].second, R"({"sessionId":"session-1","annotate":false})");
}

TEST(MonitorProbe, WhileTheWhiteboardIsOpenSaysSoAndEntersOnceItCloses) {
    ProbeRig rig;
    // The label alone is what counts here; handle 900 is in neither `alive` nor `visible`.
    rig.desk.windows.emplace("whiteboard", 900);
    base::log::Capture log;
    rig.second();
    EXPECT_FALSE(rig.driver->session_bound());
    EXPECT_TRUE(log.contains("whiteboard=true"));
    EXPECT_EQ(rig.count("attach start=false cached=true"), 0u);
    rig.desk.windows.erase("whiteboard");
    rig.second();
    EXPECT_TRUE(rig.driver->session_bound());
    // One line for whiteboard=true and one for its change to false. The show was the same both
    // times.
    EXPECT_EQ(lines_with(log, "powerpoint.monitor detection "), 2u);
}

TEST(MonitorProbe, AShowTheUserLeftIsNotEnteredAgainUntilItsWindowIsGone) {
    ProbeRig rig;
    rig.second();
    ASSERT_TRUE(rig.driver->session_bound());
    ASSERT_TRUE(rig.ask(requests::Disconnect{}));
    rig.journal.clear();
    // Three probes find the same show still running, and its dismissed window keeps each of them
    // from attaching.
    for (int i = 0; i < 3; ++i) rig.second();
    EXPECT_FALSE(rig.driver->session_bound());
    EXPECT_EQ(rig.count("attach start=false cached=true"), 0u);

    // The show ends and its window goes: the dismissal lapses, and a new show in the same window
    // handle is entered.
    rig.show.selection = ShowSelection{PresentationApp::PowerPoint, std::nullopt};
    // The handle has to become invalid for the dismissal to lapse. A probe must run while it is
    // gone, because the same handle number can later belong to a new show.
    rig.desk.alive.erase(kShow);
    rig.second();
    EXPECT_FALSE(rig.state().dismissed);
    rig.desk.alive.insert(kShow);
    rig.show.selection = ShowSelection{PresentationApp::PowerPoint, kShow};
    rig.second();
    EXPECT_TRUE(rig.driver->session_bound());
}

TEST(MonitorProbe, WritesTheDetectionLineAndTheCOMErrorOnlyWhenTheyChange) {
    ProbeRig rig;
    rig.show.selection = base::fail(std::string("NOT_RUNNING"));
    base::log::Capture log;
    // Four probes with the same outcome: the window search runs each time, but each line is
    // written once.
    for (int i = 0; i < 4; ++i) rig.second();
    EXPECT_EQ(lines_with(log, "powerpoint.monitor waiting for COM: NOT_RUNNING"), 1u);
    EXPECT_EQ(lines_with(log, "powerpoint.monitor detection application=None show=None whiteboard=false dismissed=None"), 1u);
    EXPECT_EQ(rig.count("window search"), 4u);
    rig.show.selection = base::fail(std::string("MULTIPLE_SHOWS"));
    // A different error gives a new waiting line. The detection line has no field for the error,
    // so it is unchanged and not written again.
    rig.second();
    EXPECT_EQ(lines_with(log, "powerpoint.monitor waiting for COM: "), 2u);
    EXPECT_EQ(lines_with(log, "powerpoint.monitor detection "), 1u);
    // The window search alone finds the show: a new line, and an entry attempt.
    rig.show.any_window = kShow;
    rig.second();
    EXPECT_EQ(lines_with(log, "powerpoint.monitor detection application=None show=Some(1234)"), 1u);
    // cached=false because no selection has succeeded in this rig, so there is no cached
    // application to attach to.
    EXPECT_EQ(rig.count("attach start=false cached=false"), 1u);
}

TEST(MonitorProbe, AFailedEntryDismissesTheShowButControlsStillClosingIsRetriedSilently) {
    ProbeRig rig;
    // The attach works and only the controls windows fail, so the entry has to be undone and left
    // open for the next probe.
    rig.desk.controls_result = base::fail(std::string(kControlsClosing));
    base::log::Capture log;
    rig.second();
    EXPECT_FALSE(rig.driver->session_bound());
    EXPECT_FALSE(rig.state().dismissed);
    EXPECT_FALSE(log.contains("could not enter slideshow"));
    rig.desk.controls_result = {};
    rig.second();
    EXPECT_TRUE(rig.driver->session_bound());

    ProbeRig broken;
    // A failure that is neither busy nor controls closing dismisses the show.
    broken.show.read_error = "INVALID_SLIDE_ID";
    base::log::Capture log2;
    broken.second();
    EXPECT_FALSE(broken.driver->session_bound());
    EXPECT_TRUE(broken.state().dismissed);
    EXPECT_EQ(broken.state().dismissed_window, kShow);
    EXPECT_TRUE(log2.contains("powerpoint.monitor could not enter slideshow: INVALID_SLIDE_ID"));
    // The show can be read again, but the dismissal stands, so the probe does not even attach.
    broken.show.read_error.reset();
    broken.journal.clear();
    broken.second();
    EXPECT_EQ(broken.count("attach start=false cached=true"), 0u);
}

// ---- the poll

TEST(MonitorPoll, ATurnWithTheCanvasShowingKeepsTheOverlayRaisesTheEpochAndEmptiesTheSlots) {
    Rig rig;
    rig.connected();
    rig.idle_turn();
    ASSERT_TRUE(rig.current().visible);
    {
        std::lock_guard lock(rig.bridge().canvas_binding->mutex);
        rig.bridge().canvas_binding->value = PageBinding{rig.session_id(), 256, 1};
    }
    // Read just before the change, so that the difference of one below stands for a single
    // publication.
    const auto revision = rig.current().revision;
    base::log::Capture log;
    rig.show.slide_id = 257;
    rig.show.slide_index = 4;
    rig.idle_turn();
    auto s = rig.current();
    EXPECT_EQ(s.page_epoch, 2u);
    EXPECT_EQ(s.slide_id, 257);
    EXPECT_TRUE(s.visible);
    EXPECT_EQ(s.revision, revision + 1);
    // Both slots named epoch 1. Emptied, they cannot pass for a report about the new page.
    EXPECT_FALSE(rig.bridge().page_ready->value.has_value());
    EXPECT_FALSE(rig.bridge().canvas_binding->value.has_value());
    // slide= carries the index 4, not the id 257.
    EXPECT_TRUE(log.contains("powerpoint.page_binding slide=4 epoch=2 retained_canvas=true"));
    EXPECT_EQ(lines_with(log, "powerpoint.page_visible"), 0u);
    rig.report_ready();
    // Two turns after the report, but the page becomes visible once, so the line appears once.
    rig.idle_turn();
    rig.idle_turn();
    EXPECT_EQ(lines_with(log, "powerpoint.page_visible slide=4 epoch=2 "), 1u);
    EXPECT_TRUE(log.contains("after_ack_ms=None"));

    // Back to the slide seen before: yet another epoch.
    rig.show.slide_id = 256;
    rig.idle_turn();
    // Neither 1 nor 2: a second visit is a new page, so a late report from the first visit to
    // slide 256 cannot match it. The index was left at 4, so the id alone caused the change.
    EXPECT_EQ(rig.current().page_epoch, 3u);
}

TEST(MonitorPoll, WithTheCanvasHiddenTheNewPageIsVisibleOnlyOnceTheCanvasReportsItReady) {
    Rig rig;
    rig.connected();
    rig.idle_turn();
    // The canvas keeps its handle and is only out of sight. The fake does not show it again by
    // itself, so from here on only the ready report can make the page visible.
    rig.desk.visible.erase(kCanvas);
    base::log::Capture log;
    rig.show.slide_id = 257;
    rig.idle_turn();
    EXPECT_FALSE(rig.current().visible);
    EXPECT_TRUE(log.contains("retained_canvas=false"));
    // The canvas is placed for the new page but must not take over before its content is ready.
    EXPECT_EQ(rig.desk.last_take_over, false);
    rig.idle_turn();
    EXPECT_FALSE(rig.current().visible);
    rig.report_ready();
    rig.idle_turn();
    EXPECT_TRUE(rig.current().visible);
    EXPECT_EQ(rig.desk.last_take_over, true);
}

// The settings window and the toolbar have the same process id, so the process alone cannot decide
// whether the overlay stays.
TEST(MonitorPoll, OurSettingsWindowInFrontHidesTheOverlayAndTheFiveControlsUntilTheShowIsBack) {
    Rig rig;
    rig.connected();
    rig.idle_turn();
    ASSERT_TRUE(rig.current().visible);
    rig.desk.foreground = kSettings;
    rig.journal.clear();
    rig.idle_turn();
    EXPECT_FALSE(rig.current().visible);
    for (const auto& row : kControlsWindows) EXPECT_EQ(rig.count("hide " + std::string(row.label)), 1u) << row.label;
    EXPECT_EQ(rig.count("hotkeys off"), 1u);
    // One of our own windows in front (the toolbar) hides nothing.
    rig.desk.foreground = kToolbar;
    rig.journal.clear();
    rig.idle_turn();
    EXPECT_TRUE(rig.current().visible);
    // The exact text also rules out a placement without a slot.
    for (const auto& row : kControlsWindows) EXPECT_EQ(rig.count("place " + std::string(row.label)), 1u) << row.label;
    EXPECT_EQ(rig.count("hotkeys on"), 1u);
}

TEST(MonitorPoll, TheEndScreenIsLoggedOnceShowsWithoutTheCanvasAndSwitchesTheHotkeysOff) {
    Rig rig;
    // The canvas has not reported the page, so the overlay starts out hidden.
    rig.connected(false);
    rig.idle_turn();
    EXPECT_FALSE(rig.current().visible);  // not ready yet
    base::log::Capture log;
    rig.show.end_screen = true;
    // The first of two changes to the end screen. The line is written on a change, so the later
    // pair of turns on the end screen adds one more, which makes two in all.
    rig.idle_turn();
    rig.report_ready();
    rig.show.end_screen = false;
    rig.idle_turn();
    EXPECT_TRUE(rig.current().visible);
    EXPECT_TRUE(rig.state().drawing_hotkeys_on);
    rig.journal.clear();
    rig.show.end_screen = true;
    rig.idle_turn();
    rig.idle_turn();
    EXPECT_EQ(lines_with(log, "powerpoint.end_screen active=true"), 2u);
    EXPECT_EQ(lines_with(log, "powerpoint.end_screen active=false"), 1u);
    // Visible here comes with take_over false: the end screen counts as shown, but the canvas does
    // not take over.
    EXPECT_TRUE(rig.current().visible);
    EXPECT_TRUE(rig.current().end_screen);
    EXPECT_EQ(rig.desk.last_take_over, false);
    EXPECT_EQ(rig.count("hotkeys off"), 1u);
}

TEST(MonitorPoll, AReadErrorHidesTheCanvasAndIsBroadcastUntilTheNextGoodRead) {
    Rig rig;
    rig.connected();
    rig.idle_turn();
    ASSERT_TRUE(rig.state().drawing_hotkeys_on);
    rig.journal.clear();
    rig.show.read_error = "Slide: Unspecified error (0x80004005)";
    rig.idle_turn();
    rig.idle_turn();
    auto s = rig.current();
    EXPECT_EQ(s.error, "Slide: Unspecified error (0x80004005)");
    EXPECT_FALSE(s.visible);
    EXPECT_TRUE(s.connected);
    // Hiding is repeated on each failed poll, while the hotkeys go off once because their last
    // state is remembered.
    EXPECT_EQ(rig.count("hide canvas"), 2u);
    EXPECT_EQ(rig.count("hotkeys off"), 1u);
    EXPECT_TRUE(rig.driver->session_bound());
    rig.show.read_error.reset();
    rig.idle_turn();
    EXPECT_EQ(rig.current().error, std::nullopt);
    // No new ready report is needed: the page is the same as before the error, so the earlier
    // report still fits.
    EXPECT_TRUE(rig.current().visible);
}

// ---- a program too busy to answer (its own dialog open, say)

constexpr char kRejected[] = "Count: Call was rejected by callee. (0x80010001)";
// The code of RPC_E_SERVERCALL_RETRYLATER, beside RPC_E_CALL_REJECTED above. The two texts differ
// in prefix and wording, so a busy program has to be recognised by either code.
constexpr char kRetryLater[] = "Next: 0x8001010A";

TEST(MonitorBusy, ABusyProgramKeepsStateCanvasAndSessionAndItsRequestsAnswerBusy) {
    Rig rig;
    rig.connected();
    rig.idle_turn();
    // Holds the revision too, so the equality below fails if the state was published again, even
    // with the same content.
    const PowerPointState before = rig.current();
    ASSERT_TRUE(before.visible);
    const std::size_t states_before = rig.states().size();
    rig.journal.clear();
    base::log::Capture log;

    rig.show.read_error = kRejected;
    rig.idle_turn();
    rig.idle_turn();
    EXPECT_EQ(rig.current(), before) << "nothing is known to have changed";
    EXPECT_EQ(rig.states().size(), states_before) << "nothing broadcast";
    EXPECT_EQ(rig.count("hide canvas"), 0u);
    EXPECT_EQ(rig.count("hotkeys off"), 0u);
    EXPECT_TRUE(rig.driver->session_bound());

    struct Case {
        const char* what;
        BridgeRequest request;
    };
    rig.show.navigate_result = base::fail(std::string(kRetryLater));
    rig.show.end_result = base::fail(std::string(kRetryLater));
    // The first three fail in their own call with the retry-later code. The connect fails in its
    // read of the bound show, and it must not take that for a dead session and attach anew.
    const Case cases[] = {
        {"a turn", requests::Navigate{before.session_id, 1}},
        {"a jump", requests::GotoSlide{before.session_id, 4}},
        {"the end of the show", requests::EndShow{before.session_id}},
        {"a connect while bound", requests::Connect{}},
    };
    for (const Case& c : cases) {
        rig.journal.clear();
        auto reply = rig.ask(c.request);
        ASSERT_FALSE(reply) << c.what;
        EXPECT_EQ(reply.error(), "BUSY") << c.what;
        EXPECT_TRUE(rig.driver->session_bound()) << c.what;
        EXPECT_FALSE(rig.state().dismissed) << c.what;
        EXPECT_EQ(rig.count("attach start=true cached=false"), 0u)
            << c.what << ": the show is kept";
    }
    EXPECT_EQ(rig.current(), before);
    // Two polls and four requests, all within one stretch, share this line.
    EXPECT_EQ(lines_with(log, "powerpoint.monitor presentation program busy: "), 1u)
        << "once per busy stretch";

    // A good read ends the stretch, so the next refusal is logged again.
    rig.show.read_error.reset();
    rig.idle_turn();
    EXPECT_TRUE(rig.current().visible);
    rig.show.read_error = kRejected;
    rig.idle_turn();
    EXPECT_EQ(lines_with(log, "powerpoint.monitor presentation program busy: "), 2u);
}

TEST(MonitorBusy, ABusyAutomaticEntryIsTriedAgainLaterNotDismissed) {
    Rig rig;
    rig.bridge().detection_enabled = true;
    rig.show.attach_error = std::string(kRejected);
    auto reply = rig.ask(requests::Connect{true, kShow});
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error(), "BUSY");
    EXPECT_FALSE(rig.state().dismissed);

    // Here the attach succeeds and the read after it is refused. This too must leave the show
    // undismissed, so the probe one second later enters it.
    ProbeRig probe;
    probe.show.read_error = kRejected;
    base::log::Capture log;
    probe.second();
    EXPECT_FALSE(probe.driver->session_bound());
    EXPECT_FALSE(probe.state().dismissed);
    EXPECT_FALSE(log.contains("could not enter slideshow"));
    probe.show.read_error.reset();
    probe.second();
    EXPECT_TRUE(probe.driver->session_bound());
}

TEST(MonitorPoll, TheAnnouncementWaitsForTheFirstGoodPollAndIsSentOnce) {
    Rig rig;
    // The connect's own read works, the poll in the same turn fails.
    rig.show.scripted_reads = {std::nullopt, std::string("RPC busy")};
    ASSERT_TRUE(rig.ask(requests::Connect{}));
    EXPECT_TRUE(rig.mode_entered().empty());
    EXPECT_EQ(rig.state().pending_announcement, Announcement::AnnotateTrue);
    rig.idle_turn();
    // A second good poll, to show that the announcement is not repeated.
    rig.idle_turn();
    auto entered = rig.mode_entered();
    ASSERT_EQ(entered.size(), 1u);
    EXPECT_EQ(entered[0].first, "toolbar");
    EXPECT_EQ(entered[0].second, R"({"sessionId":"session-1","annotate":true})");
}

TEST(MonitorPoll, AnEndedShowDropsTheSessionWithoutDismissingItAndBroadcastsTheDefaultRecord) {
    Rig rig;
    rig.connected();
    rig.idle_turn();
    base::log::Capture log;
    rig.show.read_error = "SHOW_ENDED";
    rig.idle_turn();
    EXPECT_FALSE(rig.driver->session_bound());
    // The show ended on its own; the user did not leave it. A new show in the same window may
    // therefore be entered automatically.
    EXPECT_FALSE(rig.state().dismissed);
    auto s = rig.current();
    PowerPointState expected;
    // The revision keeps counting across the reset, so it is copied before the rest is compared
    // with a default record.
    expected.revision = s.revision;
    EXPECT_EQ(s, expected);
    EXPECT_TRUE(log.contains("powerpoint.controls idle timer started seconds=120"));
    EXPECT_EQ(rig.count("restore canvas"), 1u);
}

// ---- annotation mode

TEST(AnnotationMode, TheEntryChoosesThePenFromTheRequestOrTheAutomaticSwitch) {
    struct Case {
        bool auto_annotate, request, pen;
    } cases[] = {{false, false, false}, {false, true, true}, {true, false, true}, {true, true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("auto_annotate=") + (c.auto_annotate ? "1" : "0") + " request=" + (c.request ? "1" : "0"));
        Rig rig;
        // A desk and a journal apart from the rig's, so that the journal holds just what
        // begin_annotation does. The rig lends its bridge and clock.
        Desk desk;
        std::vector<std::string> journal;
        FakePlatform platform(desk, rig.clock, journal);
        rig.bridge().auto_annotate = c.auto_annotate;
        // Left over from an earlier session; both slots must be emptied so that an old page cannot
        // pass for the new show's.
        rig.bridge().page_ready->value = PageBinding{"old", 1, 1};
        rig.bridge().canvas_binding->value = PageBinding{"old", 1, 1};
        EXPECT_EQ(begin_annotation(rig.bridge(), platform, c.request), c.pen);
        EXPECT_EQ(rig.bridge().annotating.load(), c.pen);
        EXPECT_EQ(rig.bridge().annotation_active.load(), c.pen);
        EXPECT_TRUE(rig.bridge().presentation_mode->load());
        EXPECT_FALSE(rig.bridge().page_ready->value.has_value());
        EXPECT_FALSE(rig.bridge().canvas_binding->value.has_value());
        // Pen mode needs the pointer on the canvas, pointer mode lets it through to the show.
        // Comparing the whole journal also shows that nothing else is called.
        EXPECT_EQ(journal, std::vector<std::string>{std::string("canvas ignores pointer ") + (c.pen ? "false" : "true")});
    }
}

// The first row meets all the conditions, and each other row breaks one of them, so a condition
// dropped from the check makes its row fail.
TEST(AnnotationMode, AnnotationIsActiveOnlyInPenModeVisibleOffTheEndScreenAndWithoutALeave) {
    struct Case {
        const char* name;
        bool active, leaving, visible, end_screen, expected;
    } cases[] = {
        {"pen and visible", true, false, true, false, true},
        {"leaving", true, true, true, false, false},
        {"end screen", true, false, true, true, false},
        {"not visible", true, false, false, false, false},
        {"pointer mode", false, false, true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BridgeApp fixture;
        auto& b = fixture.bridge();
        b.annotation_active = c.active;
        b.leaving = c.leaving;
        b.state->value.visible = c.visible;
        b.state->value.end_screen = c.end_screen;
        EXPECT_EQ(annotation_active(*fixture.app), c.expected);
    }
}

TEST(AnnotationMode, TheCurrentPageNeedsAConnectedSnapshotNamingThePageTheCanvasReportedReady) {
    BridgeApp fixture;
    PowerPointState snap;
    snap.connected = true;
    snap.session_id = "s";
    snap.slide_id = 257;
    snap.page_epoch = 4;
    EXPECT_FALSE(is_current_page(*fixture.app, snap));  // nothing reported yet
    fixture.bridge().page_ready->value = PageBinding{"s", 257, 4};
    EXPECT_TRUE(is_current_page(*fixture.app, snap));
    // One epoch later on the same slide and session is already another page.
    auto other = snap;
    other.page_epoch = 5;
    EXPECT_FALSE(is_current_page(*fixture.app, other));
    auto disconnected = snap;
    disconnected.connected = false;
    EXPECT_FALSE(is_current_page(*fixture.app, disconnected));
}

TEST(AnnotationMode, ASecondExitWithin120SecondsEmitsNothingAndKeepsTheFirstDeadline) {
    Rig rig;
    rig.connected();
    base::log::Capture log;
    ASSERT_TRUE(rig.ask(requests::Disconnect{}));
    // Kept as the reference for the second exit, which must not push the release back.
    const auto deadline = rig.state().controls_idle.deadline;
    ASSERT_TRUE(deadline.has_value());
    EXPECT_EQ(*deadline, rig.clock.now + 120s);
    const auto events = rig.fixture.events->events().size();
    rig.clock.now += 30s;
    ASSERT_TRUE(rig.ask(requests::Disconnect{}));
    EXPECT_EQ(rig.fixture.events->events().size(), events);
    EXPECT_EQ(rig.state().controls_idle.deadline, deadline);
    EXPECT_EQ(lines_with(log, "powerpoint.annotation exited"), 2u);
    EXPECT_EQ(lines_with(log, "powerpoint.controls idle timer started"), 1u);
    // The idle release runs once the deadline has passed.
    rig.clock.now += 91s;
    rig.monitor->turn(std::nullopt);
    EXPECT_EQ(rig.count("release controls"), 1u);
}

TEST(AnnotationMode, LeavingHidesOnlyTheControlsWindowsThatExistAndPutsEverythingBack) {
    Rig rig;
    rig.connected();
    // Takes one label away after the connect opened the controls windows, so leaving has to check
    // that each exists before hiding it.
    rig.desk.windows.erase("powerpoint_controls_left");
    rig.bridge().controls_layouts->value["left"] = ControlsLayout{};
    rig.journal.clear();
    ASSERT_TRUE(rig.ask(requests::Disconnect{}));
    EXPECT_EQ(rig.count("hide powerpoint_controls_left"), 0u);
    EXPECT_EQ(rig.count("hide powerpoint_controls"), 1u);
    EXPECT_EQ(rig.count("hide powerpoint_end_show_button"), 1u);
    EXPECT_TRUE(rig.bridge().controls_layouts->value.empty());
    EXPECT_FALSE(rig.bridge().presentation_mode->load());
    EXPECT_FALSE(rig.bridge().annotation_active.load());
    const std::vector<std::string> order{"restore canvas", "hide powerpoint_controls"};
    // The canvas is restored before the first controls window is hidden.
    EXPECT_EQ(std::vector<std::string>(rig.journal.begin(), rig.journal.begin() + 2), order);
}

TEST(AnnotationMode, MarkingAnnotationActiveAsksTheMonitorForATurnWithoutWaiting) {
    BridgeApp fixture(testing::inert_launcher());
    auto& b = fixture.bridge();
    mark_annotation_active(*fixture.app);
    EXPECT_TRUE(b.annotation_active.load());
    auto item = b.request_receiver->try_recv();
    ASSERT_TRUE(item);
    // A turn asked for in this way has nobody to answer, so it carries no reply channel.
    EXPECT_FALSE(item->reply.has_value());
    EXPECT_TRUE(std::holds_alternative<requests::Sync>(item->request));
    // A full channel drops the turn silently.
    for (std::size_t i = 0; i < kRequestCapacity + 2; ++i) mark_annotation_active(b);
    EXPECT_TRUE(b.annotation_active.load());
}

}  // namespace
}  // namespace tamberlo_desktop_lib::powerpoint
