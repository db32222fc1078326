// The monitor thread with the real driver, bound to the fake's live show through `request`:
// connecting, a page turn, a jump, quick presses, and giving the focus back to the show when the
// user leaves from one of this program's windows.

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <vector>

#include "base/log.h"
#include "desktop/powerpoint/leave.h"
#include "desktop/powerpoint/request.h"
#include "desktop/powerpoint/test_support.h"
#include "fake_client_win.h"
#include "monitor_rig_win.h"

namespace tamberlo_desktop_lib::powerpoint {
namespace {

using nlohmann::json;
using presentation_fake::FakeProcess;

using presentation_fake::wait_until;

// Makes a visible topmost popup owned by the calling thread. The caller destroys it, and must do
// so on that same thread, because DestroyWindow refuses windows of other threads.
HWND own_window() {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = ::DefWindowProcW;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.lpszClassName = L"MonitorSessionTestOwn";
    ::RegisterClassExW(&wc);
    return ::CreateWindowExW(WS_EX_TOPMOST, wc.lpszClassName, L"own", WS_POPUP | WS_VISIBLE, 10, 10,
                             200, 100, nullptr, nullptr, wc.hInstance, nullptr);
}

// Counts log messages containing text; a message that holds it twice still counts once.
std::size_t lines_with(const base::log::Capture& log, std::string_view text) {
    std::size_t n = 0;
    for (const auto& l : log.lines())
        if (l.message.find(text) != std::string::npos) ++n;
    return n;
}

// Each test gets a new fake process and a new bridge. The members are built before SetUp runs, so
// a fake that failed to start is only noticed there, by the ok() check.
class MonitorSession : public ::testing::Test {
protected:
    // Runs before the first fixture object exists, so the registrations are in place when the
    // first fake starts. With both WPS ProgIDs removed, only the PowerPoint one leads to an active
    // object.
    static void SetUpTestSuite() {
        ASSERT_EQ(presentation_fake::run_fake(L"powerpnt.exe", L"--unregister Wpp.Application KWPP.Application"), 0);
        ASSERT_EQ(presentation_fake::run_fake(L"powerpnt.exe", L"--register PowerPoint.Application"), 0);
    }
    void SetUp() override {
        ASSERT_TRUE(fake.ok()) << fake.failure();
        // The order of these requests matters: the deck has to be defined before the show that
        // names it.
        for (const auto& line : testing::twelve_slide_show()) fake.must(line);
    }
    // Asks the fake anew on each call. The handle arrives as a 64-bit number and goes through
    // intptr_t to become a pointer-sized value.
    HWND show_window() {
        return reinterpret_cast<HWND>(static_cast<intptr_t>(fake.must(json{{"op", "show_info"}})["hwnd"].get<int64_t>()));
    }
    // Declared before fixture, so it is destroyed after it: the bridge and its monitor go while
    // the presenting program is still there.
    FakeProcess fake{L"powerpnt.exe"};
    testing::BridgeApp fixture{monitor_launcher(testing::monitor_without_controls())};
};

TEST_F(MonitorSession, ConnectsOnSlideOneOfTwelveAndANextTurnGivesSlideTwoInANewEpoch) {
    auto connected = request(*fixture.app, requests::Connect{});
    ASSERT_TRUE(connected) << connected.error();
    EXPECT_TRUE(connected->connected);
    EXPECT_EQ(connected->slide_index, 1);
    EXPECT_EQ(connected->slide_count, 12);
    // The key is the deck's full name in lower case: C:\Decks\Talk.pptx becomes
    // c:\decks\talk.pptx.
    EXPECT_EQ(connected->document_key, "c:\\decks\\talk.pptx");
    const auto epoch = connected->page_epoch;
    EXPECT_GE(epoch, 1u);

    auto turned = request(*fixture.app, requests::Navigate{connected->session_id, 1});
    ASSERT_TRUE(turned) << turned.error();
    EXPECT_EQ(turned->slide_index, 2);
    // The deck numbers its slides from 256, so slide n has the id 255 + n and slide 2 has 257.
    EXPECT_EQ(turned->slide_id, 257);
    // Exactly one more: a turn seen both by the request and by a later poll must not count as two
    // pages.
    EXPECT_EQ(turned->page_epoch, epoch + 1);
    // The pages saw the states in rising revisions.
    std::uint64_t last = 0;
    // Starting from 0, the strict comparison also requires the first revision to be at least 1 and
    // lets no revision be sent twice.
    for (const auto& state : fixture.events->states()) {
        EXPECT_GT(state["revision"].get<std::uint64_t>(), last);
        last = state["revision"].get<std::uint64_t>();
    }
    ASSERT_TRUE(request(*fixture.app, requests::Disconnect{}));
}

TEST_F(MonitorSession, AJumpGoesToTheSlideAskedKeptInsideTheDeckInANewEpoch) {
    auto connected = request(*fixture.app, requests::Connect{});
    ASSERT_TRUE(connected) << connected.error();
    auto jumped = request(*fixture.app, requests::GotoSlide{connected->session_id, 7});
    ASSERT_TRUE(jumped) << jumped.error();
    EXPECT_EQ(jumped->slide_index, 7);
    // Slide 7 has the id 255 + 7 = 262.
    EXPECT_EQ(jumped->slide_id, 262);
    EXPECT_EQ(jumped->page_epoch, connected->page_epoch + 1);

    // Drops the jump to slide 7 from the log, so that only the one past the end is counted below.
    fake.must(json{{"op", "clear_log"}});
    auto past = request(*fixture.app, requests::GotoSlide{connected->session_id, 40});
    ASSERT_TRUE(past) << past.error();
    EXPECT_EQ(past->slide_index, 12);
    std::vector<json> jumps;
    for (const json& call : fake.calls())
        if (call["op"] == "invoke" && call["member"] == "GotoSlide") jumps.push_back(call["args"]);
    ASSERT_EQ(jumps.size(), 1u);
    // The argument is already 12 and not 40, so the limit was applied before the call and does not
    // come from the fake correcting it.
    EXPECT_EQ(jumps[0], json::parse(R"([{"type":"i4","value":12}])"));
    ASSERT_TRUE(request(*fixture.app, requests::Disconnect{}));
}

// Holds the lock that turns need, queues ten presses behind it in a known order, then lets go and
// checks both the slide reached and the calls it took.
TEST_F(MonitorSession, TenQuickPressesWhileATurnRunsTurnOnceThenJumpToSlideEleven) {
    auto connected = request(*fixture.app, requests::Connect{});
    ASSERT_TRUE(connected) << connected.error();
    fake.must(json{{"op", "clear_log"}});
    auto& bridge = fixture.bridge();
    std::vector<std::future<base::Result<PowerPointState>>> presses;
    // The zoom's slide keys are turning: the first press waits for them, the nine after it
    // for the first. (Declared after the presses: a failed check lets them go before it waits.)
    std::unique_lock keys(bridge.navigate_lock);
    // The lambdas hold references to fixture and connected, which outlive the futures. All ten
    // presses carry the id of slide 1, even though the deck has moved on by the time the later
    // ones are served.
    for (int i = 0; i < 10; ++i) {
        presses.push_back(std::async(std::launch::async, [&] {
            return navigate(*leave_env(*fixture.app), 1, connected->session_id,
                            connected->slide_id);
        }));
        // Waiting for each press to be queued before starting the next fixes the order and makes
        // sure all are there before the first turn. The first shows up at navigate_lock; press i
        // after it makes i waiting in slide_presses, up to 9.
        const bool queued =
            i == 0 ? wait_until([&] { return bridge.navigate_lock.waiting() == 1; })
                   : wait_until([&] {
                         return bridge.slide_presses.waiting() == static_cast<std::size_t>(i);
                     });
        ASSERT_TRUE(queued) << "press " << i;
    }
    keys.unlock();
    // Every press gets its own successful answer, although far fewer calls reach the program.
    for (auto& press : presses) {
        auto reply = press.get();
        ASSERT_TRUE(reply) << reply.error();
    }
    EXPECT_EQ(fake.must(json{{"op", "show_info"}})["index"], 11);
    std::vector<std::string> turns;
    for (const json& call : fake.calls()) {
        const auto member = call.value("member", "");
        if (call["op"] == "invoke" &&
            (member == "Next" || member == "Previous" || member == "GotoSlide"))
            turns.push_back(member + call["args"].dump());
    }
    // The first press turns from slide 1 to 2 with Next. The nine waiting ones are added up into
    // one jump, 2 + 9 = 11, so the program plays two transitions and not ten.
    EXPECT_EQ(turns,
              (std::vector<std::string>{"Next[]", R"(GotoSlide[{"type":"i4","value":11}])"}));
    ASSERT_TRUE(request(*fixture.app, requests::Disconnect{}));
}

TEST_F(MonitorSession,
       ADialogOfTheProgramKeepsTheSessionAndItsStateAndTurnsAnswerBusyUntilItCloses) {
    // Busy for a moment as the connect comes: its calls are sent again.
    fake.must(json{{"op", "busy"}, {"ms", 400}});
    auto connected = request(*fixture.app, requests::Connect{});
    ASSERT_TRUE(connected) << connected.error();
    ASSERT_EQ(connected->slide_index, 1);
    // Counts over the whole log, which this test does not clear. The number only grows, so later
    // checks compare it with a value taken earlier.
    const auto rejected = [&] {
        int n = 0;
        for (const json& call : fake.log())
            if (call["op"] == "rejected") ++n;
        return n;
    };
    EXPECT_GT(rejected(), 0) << "the program did refuse the connect's first calls";
    // States from this index on were published after the connect; the loop below looks at those
    // alone.
    const std::size_t states_before = fixture.events->states().size();

    fake.must(json{{"op", "modal"}, {"title", "Microsoft PowerPoint"}});
    const int before_dialog = rejected();
    // Ten further refusals show that the dialog was met repeatedly, so the checks below cover a
    // session that lasted through it and not one that had yet to notice.
    ASSERT_TRUE(
        wait_until([&] { return rejected() >= before_dialog + 10; }, std::chrono::seconds(20)))
        << "the polls never met the dialog";
    auto refused = request(*fixture.app, requests::Navigate{connected->session_id, 1});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "BUSY");
    // Control requests are still answered while the dialog is open, so the fake itself can confirm
    // the slide.
    EXPECT_EQ(fake.must(json{{"op", "show_info"}})["index"], 1) << "nothing turned";
    const auto states = fixture.events->states();
    // Publishing nothing during the dialog is fine too; the loop then has nothing to check. What
    // may not appear is a state with an error, a lost connection or another session.
    for (std::size_t i = states_before; i < states.size(); ++i) {
        EXPECT_TRUE(states[i]["error"].is_null()) << states[i].dump();
        EXPECT_TRUE(states[i]["connected"].get<bool>()) << states[i].dump();
        EXPECT_EQ(states[i]["sessionId"], connected->session_id) << states[i].dump();
    }

    // was_open confirms that the dialog had stayed up until now and had not gone away by itself
    // before the refused turn.
    ASSERT_TRUE(fake.must(json{{"op", "close_modal"}})["was_open"].get<bool>());
    // The old session id is used on purpose: it must still be valid without connecting again.
    auto turned = request(*fixture.app, requests::Navigate{connected->session_id, 1});
    ASSERT_TRUE(turned) << turned.error();
    EXPECT_EQ(turned->slide_index, 2);
    EXPECT_TRUE(turned->connected);
    ASSERT_TRUE(request(*fixture.app, requests::Disconnect{}));
}

// Leaves twice, first with a window of this process in front and then with the show in front, and
// tells the two apart by the log line about returning the focus.
TEST_F(MonitorSession, LeavingFromOneOfOurWindowsHandsTheFocusBackToTheShowAndFromTheShowDoesNot) {
    HWND show = show_window();
    // Foreground changes take effect asynchronously and across processes, so each one is waited
    // for before going on.
    ASSERT_TRUE(wait_until([&] { return ::GetForegroundWindow() == show; }, std::chrono::seconds(5)));
    auto connected = request(*fixture.app, requests::Connect{});
    ASSERT_TRUE(connected) << connected.error();

    HWND own = own_window();
    ASSERT_TRUE(own);
    ::SetForegroundWindow(own);
    ASSERT_TRUE(wait_until([&] { return ::GetForegroundWindow() == own; }, std::chrono::seconds(5)))
        << "this program's window never came to the front";
    {
        // The capture covers this disconnect alone and ends with the block, so its lines cannot be
        // mixed with those of the second leave.
        base::log::Capture log;
        ASSERT_TRUE(request(*fixture.app, requests::Disconnect{}));
        // Only the attempt is required, once. Whether the system accepted it and whether the show
        // came forward are recorded and printed without failing the test, since Windows may refuse
        // a foreground change.
        EXPECT_EQ(lines_with(log, "powerpoint.annotation returned_show_focus accepted="), 1u);
        const bool accepted = log.contains("returned_show_focus accepted=true");
        const bool moved = wait_until([&] { return ::GetForegroundWindow() == show; }, std::chrono::seconds(1));
        // What Wine does with a foreground request from a background thread, for the report.
        RecordProperty("accepted", accepted ? "true" : "false");
        RecordProperty("foreground_moved_within_1s", moved ? "true" : "false");
        std::printf("returned_show_focus accepted=%s foreground moved within 1 s=%s\n",
                    accepted ? "true" : "false", moved ? "true" : "false");
    }
    ::DestroyWindow(own);

    // The show's own window in front: nothing to give back.
    fake.must(json{{"op", "front_show"}});
    ASSERT_TRUE(wait_until([&] { return ::GetForegroundWindow() == show; }, std::chrono::seconds(5)));
    // The first session has ended, so the second leave needs a connection of its own.
    ASSERT_TRUE(request(*fixture.app, requests::Connect{}));
    base::log::Capture log;
    ASSERT_TRUE(request(*fixture.app, requests::Disconnect{}));
    EXPECT_EQ(lines_with(log, "returned_show_focus"), 0u);
    // Shows that the leave did run, so the zero above means the focus was left alone and not that
    // nothing happened.
    EXPECT_TRUE(log.contains("powerpoint.annotation exited"));
}

}  // namespace
}  // namespace tamberlo_desktop_lib::powerpoint
