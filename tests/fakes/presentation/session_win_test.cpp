// Binding to a live slide show of the fake presentation program in another process: connecting
// and starting, the per-turn read, page turns and ending the show.

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <set>
#include <string>

#include "base/log.h"
#include "desktop/powerpoint/com_error.h"
#include "desktop/powerpoint/session_win.h"
#include "fake_client_win.h"
#include "fake_model_win.h"

namespace tamberlo_desktop_lib::powerpoint {
namespace {

using nlohmann::json;
using presentation_fake::FakeProcess;

// The error text, or a marker when the call succeeded (reading error() of a success is undefined).
template <class T>
std::string error_of(const base::Result<T>& result) {
    return result ? std::string("(succeeded)") : result.error();
}

// Three slides whose identifiers are not their indexes, each its own colour.
json three_slides() {
    return json::array({json{{"id", 256}, {"colour", {200, 30, 30}}},
                        json{{"id", 257}, {"colour", {30, 180, 40}}},
                        json{{"id", 260}, {"colour", {40, 60, 210}}}});
}

json deck(const std::string& key, json extra = json::object()) {
    json out{{"op", "deck"}, {"key", key}, {"slides", three_slides()}};
    out.update(extra);
    return out;
}

void serve(FakeProcess& fake) {
    fake.must(json{{"op", "presenter"}});
    fake.must(
        json{{"op", "register_active"}, {"object", "app"}, {"progid", "PowerPoint.Application"}});
}

// The invoke entries of the fake's log, as "object.member/flags".
std::vector<std::string> invokes(FakeProcess& fake) {
    std::vector<std::string> out;
    for (const json& call : fake.calls()) {
        if (call["op"] != "invoke") continue;
        out.push_back(call["object"].get<std::string>() + "." + call["member"].get<std::string>() +
                      "/" + std::to_string(call["flags"].get<int>()));
    }
    return out;
}

bool invoked(FakeProcess& fake, const std::string& member) {
    for (const std::string& call : invokes(fake)) {
        if (call.find("." + member + "/") != std::string::npos) return true;
    }
    return false;
}

using presentation_fake::wait_until;

bool wait_foreground(HWND window) {
    return wait_until([&] { return ::GetForegroundWindow() == window; });
}

class Session : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
        ASSERT_EQ(presentation_fake::run_fake(L"powerpnt.exe", L"--unregister Wpp.Application"), 0);
        ASSERT_EQ(presentation_fake::run_fake(
                      L"powerpnt.exe", L"--register PowerPoint.Application KWPP.Application"),
                  0);
    }
    static void TearDownTestSuite() { ::CoUninitialize(); }

    void SetUp() override { ASSERT_TRUE(fake.ok()) << fake.failure(); }

    // Connects to the running show (or starts it) and reads it once.
    ShowSession attach(bool start_allowed = false) {
        auto session = attach_slide_show(start_allowed, false, std::nullopt);
        if (!session) ADD_FAILURE() << "attach: " << session.error();
        return session ? std::move(*session) : ShowSession{};
    }

    FakeProcess fake{L"powerpnt.exe"};
};

TEST_F(Session, SavedDeckWithoutShowStartsFullScreenOnlyWhenStartingIsAllowed) {
    serve(fake);
    fake.must(deck("q3", {{"name", "Q3 Review.pptx"}, {"path", "C:\\Decks"}}));

    EXPECT_EQ(error_of(attach_slide_show(false, false, std::nullopt)), "AUTO_ENTRY_SKIPPED");
    EXPECT_FALSE(invoked(fake, "Run"));
    EXPECT_FALSE(invoked(fake, "ShowType"));
    EXPECT_FALSE(fake.must(json{{"op", "show_info"}}).contains("hwnd")) << "nothing started";

    fake.must(json{{"op", "clear_log"}});
    base::log::Capture log;
    auto session = attach_slide_show(true, false, std::nullopt);
    ASSERT_TRUE(session) << session.error();
    EXPECT_TRUE(log.contains("powerpoint.connect starting full-screen show"));

    const auto calls = invokes(fake);
    const auto put = std::find(calls.begin(), calls.end(), "deck:q3:settings.ShowType/4");
    const auto run = std::find(calls.begin(), calls.end(), "deck:q3:settings.Run/1");
    ASSERT_NE(put, calls.end());
    ASSERT_NE(run, calls.end());
    EXPECT_LT(put, run) << "ShowType is put before Run";
    for (const json& call : fake.calls()) {
        if (call["member"] == "ShowType" && call["op"] == "invoke") {
            EXPECT_EQ(call["args"], json::parse(R"([{"type":"i4","value":1}])"));
        }
    }

    const json show = fake.must(json{{"op", "show_info"}});
    EXPECT_EQ(reinterpret_cast<intptr_t>(session->show_window), show["hwnd"].get<int64_t>());
    EXPECT_FALSE(session->located_by_search);
    EXPECT_EQ(session->facts.document_key, "c:\\decks\\q3 review.pptx");
    EXPECT_TRUE(session->facts.persistent);
    EXPECT_EQ(session->facts.presentation_name, "Q3 Review.pptx");
    EXPECT_EQ(session->facts.slide_width, 720);
    EXPECT_EQ(session->facts.slide_height, 540);
    EXPECT_FALSE(session->last_slide);
}

TEST_F(Session, NothingToShowIsReportedBeforeAnythingStarts) {
    serve(fake);
    // Each step adds to what the application has, so each case fails one step later.
    struct Case {
        json setup;
        const char* error;
    };
    const Case cases[] = {
        {json(), "NO_PRESENTATION"},
        {json{{"op", "deck"}, {"key", "empty"}, {"slides", json::array()}}, "EMPTY_PRESENTATION"},
        {deck("custom", {{"range_type", 3}}), "CUSTOM_SHOW"},
    };
    for (const Case& c : cases) {
        if (!c.setup.is_null()) fake.must(c.setup);
        EXPECT_EQ(error_of(attach_slide_show(true, false, std::nullopt)), c.error);
        EXPECT_FALSE(invoked(fake, "Run")) << c.error;
        EXPECT_FALSE(invoked(fake, "ShowType")) << c.error;
    }
}

TEST_F(Session, InvalidSlideSizeFailsAndTheStartedShowKeepsRunning) {
    serve(fake);
    const std::pair<double, double> sizes[] = {{0, 540}, {720, -1}};
    for (const auto& [width, height] : sizes) {
        fake.must(deck("odd", {{"width", width}, {"height", height}}));
        EXPECT_EQ(error_of(attach_slide_show(true, false, std::nullopt)), "INVALID_SLIDE_SIZE")
            << width << "x" << height;
        const json show = fake.must(json{{"op", "show_info"}});
        EXPECT_EQ(show.value("state", 0), 1) << "the show still runs";
        EXPECT_TRUE(::IsWindow(reinterpret_cast<HWND>(show.value("hwnd", int64_t{0}))));
        fake.must(json{{"op", "close_show"}});
    }
}

TEST_F(Session, TwoConnectsOfOneSavedDeckShareTheKeyButNotTheSessionId) {
    serve(fake);
    fake.must(deck("big", {{"full_name", "C:\\Übersicht\\ÄRGER Σ.PPTX"}}));
    fake.must(json{{"op", "show"}, {"deck", "big"}});
    base::log::Capture log;
    ShowSession first = attach();
    ShowSession second = attach();
    EXPECT_TRUE(log.contains("powerpoint.connect attaching to PowerPoint show"));
    EXPECT_FALSE(log.contains("starting full-screen show"));
    EXPECT_NE(first.facts.session_id, second.facts.session_id);
    EXPECT_EQ(first.facts.document_key, "c:\\übersicht\\ärger σ.pptx");
    EXPECT_EQ(second.facts.document_key, first.facts.document_key);
}

TEST_F(Session, UnsavedDeckGetsAKeyOfItsOwnSession) {
    serve(fake);
    fake.must(deck("new", {{"name", "Presentation1"}, {"path", ""}}));
    fake.must(json{{"op", "show"}, {"deck", "new"}});
    ShowSession session = attach();
    EXPECT_FALSE(session.facts.persistent);
    const std::string& id = session.facts.session_id;
    ASSERT_FALSE(id.empty());
    EXPECT_EQ(id.find_first_not_of("0123456789"), std::string::npos) << id;
    EXPECT_NE(id[0], '0');
    EXPECT_EQ(session.facts.document_key, "unsaved:" + id);
}

TEST_F(Session, ReadFollowsSlidesByIdentifierAndTheEndScreenKeepsTheLastOne) {
    serve(fake);
    fake.must(deck("talk"));
    fake.must(json{{"op", "show"}, {"deck", "talk"}});
    ShowSession session = attach();
    ASSERT_TRUE(wait_foreground(session.show_window));

    struct Step {
        json script;
        int32_t slide_id, slide_index;
        bool end_screen, visible;
    };
    const Step steps[] = {
        {json{{"op", "goto"}, {"index", 1}}, 256, 1, false, true},
        {json{{"op", "goto"}, {"index", 3}}, 260, 3, false, true},
        {json{{"op", "show_state"}, {"state", 5}}, 260, 3, true, true},  // past the last slide
        {json{{"op", "show_state"}, {"state", 2}}, 260, 3, false, true},
        {json{{"op", "show_state"}, {"state", 3}}, 260, 3, false, false},  // black screen
        {json{{"op", "show_state"}, {"state", 4}}, 260, 3, false, false},  // white screen
    };
    for (const Step& step : steps) {
        fake.must(step.script);
        auto read = read_show_state(session);
        ASSERT_TRUE(read) << step.script.dump() << ": " << read.error();
        EXPECT_EQ(read->state.slide_id, step.slide_id) << step.script.dump();
        EXPECT_EQ(read->state.slide_index, step.slide_index) << step.script.dump();
        EXPECT_EQ(read->state.slide_count, 3);
        EXPECT_EQ(read->state.end_screen, step.end_screen) << step.script.dump();
        EXPECT_EQ(read->state.visible, step.visible) << step.script.dump();
        EXPECT_TRUE(read->state.connected);
        EXPECT_EQ(read->state.session_id, session.facts.session_id);
    }
    EXPECT_EQ(session.last_slide, (SlideRef{260, 3}));

    // A show that is at its end screen when bound has no slide to stand in.
    ShowSession late = attach();
    fake.must(json{{"op", "show_state"}, {"state", 5}});
    EXPECT_EQ(error_of(read_show_state(late)), "NO_ACTIVE_SLIDE");
}

TEST_F(Session, FourThreeDeckOnSixteenNineIsPillarBoxedAsTheShowPaintsIt) {
    serve(fake);
    fake.must(deck("wide"));
    const json rects[] = {json("monitor"), json{100, 50, 900, 300}, json{0, 0, 640, 900}};
    for (const json& rect : rects) {
        const json show = fake.must(json{{"op", "show"}, {"deck", "wide"}, {"rect", rect}});
        ShowSession session = attach();
        auto read = read_show_state(session);
        ASSERT_TRUE(read) << read.error();
        const json& painted = show["slide_rect"];
        EXPECT_EQ(read->content.left, painted[0].get<int32_t>()) << rect.dump();
        EXPECT_EQ(read->content.top, painted[1].get<int32_t>()) << rect.dump();
        EXPECT_EQ(read->content.right, painted[2].get<int32_t>()) << rect.dump();
        EXPECT_EQ(read->content.bottom, painted[3].get<int32_t>()) << rect.dump();
        ASSERT_TRUE(read->state.canvas_viewport);
        if (rect.is_string()) {
            const Rect monitor = monitor_rect(session.show_window, Rect{});
            const int32_t left = read->content.left - monitor.left;
            const int32_t right = monitor.right - read->content.right;
            EXPECT_GT(left, 0);
            EXPECT_LE(std::abs(left - right), 1);
            EXPECT_GT(read->state.canvas_viewport->x, 0);
            EXPECT_DOUBLE_EQ(read->state.canvas_viewport->height, 1.0);
        }
    }
}

TEST_F(Session, ClosedReplacedOrOtherDocumentIsShowEnded) {
    serve(fake);
    struct Case {
        const char* what;
        json first;   // the deck bound
        json second;  // another deck, if the change needs one
        json change;
    };
    const Case cases[] = {
        {"the show window closed", deck("a"), json(), json{{"op", "close_show"}}},
        {"the program lists no show while the window stays", deck("a"), json(),
         json{{"op", "close_show"}, {"keep_window", true}}},
        {"the window replaced by another", deck("a"), json(), json{{"op", "replace_window"}}},
        {"another saved deck in the same window", deck("a"), deck("b"),
         json{{"op", "show"}, {"deck", "b"}, {"reuse_window", true}}},
        // Unsaved decks are told apart by object, even under one name.
        {"another unsaved deck in the same window",
         deck("a", {{"name", "Presentation1"}, {"path", ""}}),
         deck("b", {{"name", "Presentation1"}, {"path", ""}}),
         json{{"op", "show"}, {"deck", "b"}, {"reuse_window", true}}},
    };
    for (const Case& c : cases) {
        fake.must(c.first);
        fake.must(json{{"op", "show"}, {"deck", "a"}});
        if (!c.second.is_null()) fake.must(c.second);
        ShowSession session = attach();
        ASSERT_TRUE(read_show_state(session)) << c.what;
        fake.must(c.change);
        EXPECT_EQ(error_of(read_show_state(session)), "SHOW_ENDED") << c.what;
    }
}

TEST_F(Session, ShowWindowFoundByWindowSearchStaysBound) {
    serve(fake);
    fake.must(deck("talk"));
    fake.must(json{{"op", "show"}, {"deck", "talk"}, {"stale_handle", true}});
    base::log::Capture log;
    ShowSession session = attach();
    EXPECT_TRUE(log.contains("powerpoint.connect slide-show window located through Win32"));
    EXPECT_TRUE(session.located_by_search);
    const json show = fake.must(json{{"op", "show_info"}});
    EXPECT_EQ(reinterpret_cast<intptr_t>(session.show_window), show["hwnd"].get<int64_t>());
    for (int turn = 0; turn < 3; ++turn) {
        auto read = read_show_state(session);
        ASSERT_TRUE(read) << "turn " << turn << ": " << read.error();
        EXPECT_EQ(read->state.slide_id, 256);
    }
    fake.must(json{{"op", "close_show"}});
    EXPECT_EQ(error_of(read_show_state(session)), "SHOW_ENDED");
}

TEST_F(Session, ThisProgramInFrontKeepsTheShowVisibleAThirdProgramDoesNot) {
    serve(fake);
    fake.must(deck("talk"));
    fake.must(json{{"op", "show"}, {"deck", "talk"}});
    ShowSession session = attach();
    ASSERT_TRUE(wait_foreground(session.show_window));
    ASSERT_TRUE(read_show_state(session)->state.visible);

    // A window of this program (its toolbar, say) in front.
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = ::DefWindowProcW;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.lpszClassName = L"SessionTestOwn";
    ::RegisterClassExW(&wc);
    HWND own = ::CreateWindowExW(WS_EX_TOPMOST, wc.lpszClassName, L"own", WS_POPUP | WS_VISIBLE, 10,
                                 10, 200, 100, nullptr, nullptr, wc.hInstance, nullptr);
    ASSERT_TRUE(own);
    ::SetForegroundWindow(own);
    if (wait_foreground(own)) {
        auto read = read_show_state(session);
        ASSERT_TRUE(read) << read.error();
        EXPECT_TRUE(read->state.visible);
    } else {
        ADD_FAILURE() << "this program's window never came to the front";
    }
    ::DestroyWindow(own);

    FakeProcess third(L"powerpnt.exe");
    ASSERT_TRUE(third.ok()) << third.failure();
    third.must(json{
        {"op", "window"}, {"name", "notes"}, {"title", "Notes"}, {"rect", {10, 10, 300, 200}}});
    third.must(json{{"op", "front"}, {"window", "notes"}});
    ASSERT_TRUE(wait_until([&] {
        DWORD process = 0;
        ::GetWindowThreadProcessId(::GetForegroundWindow(), &process);
        return process == third.pid();
    }));
    auto read = read_show_state(session);
    ASSERT_TRUE(read) << read.error();
    EXPECT_FALSE(read->state.visible);
}

TEST_F(Session, NavigateTurnsWithinTheDeckAndDoesNothingPastItsEnds) {
    serve(fake);
    fake.must(deck("talk"));
    fake.must(json{{"op", "show"}, {"deck", "talk"}});
    ShowSession session = attach();
    const std::string id = session.facts.session_id;

    struct Step {
        const char* what;
        json before;  // scripted position
        int32_t direction;
        const char* member;  // called on the view, or nullptr
        const char* log;     // the Info line, or nullptr
        int32_t index_after, state_after;
    };
    const Step steps[] = {
        {"next in the middle", json{{"op", "goto"}, {"index", 1}}, 1, "Next",
         "powerpoint.navigate Next succeeded from slide 1", 2, 1},
        {"previous in the middle", json(), -1, "Previous",
         "powerpoint.navigate Previous succeeded from slide 2", 1, 1},
        {"previous on slide 1", json(), -1, nullptr, nullptr, 1, 1},
        {"next on the last slide", json{{"op", "goto"}, {"index", 3}}, 1, nullptr, nullptr, 3, 1},
        {"next on the end screen", json{{"op", "show_state"}, {"state", 5}}, 1, nullptr, nullptr, 3,
         5},
        {"previous on the end screen", json(), -1, "Previous",
         "powerpoint.navigate Previous succeeded from slide 3", 3, 1},
    };
    for (const Step& step : steps) {
        if (!step.before.is_null()) fake.must(step.before);
        fake.must(json{{"op", "clear_log"}});
        base::log::Capture log;
        auto turned = navigate(session, step.direction, id);
        ASSERT_TRUE(turned) << step.what << ": " << turned.error();
        EXPECT_EQ(invoked(fake, "Next"), step.member && std::string(step.member) == "Next")
            << step.what;
        EXPECT_EQ(invoked(fake, "Previous"), step.member && std::string(step.member) == "Previous")
            << step.what;
        if (step.log) {
            EXPECT_TRUE(log.contains(step.log)) << step.what;
        } else {
            EXPECT_FALSE(log.contains("powerpoint.navigate")) << step.what;
        }
        const json show = fake.must(json{{"op", "show_info"}});
        EXPECT_EQ(show["index"], step.index_after) << step.what;
        EXPECT_EQ(show["state"], step.state_after) << step.what;
    }

    fake.must(json{{"op", "clear_log"}});
    EXPECT_EQ(error_of(navigate(session, 1, "another session")), "PAGE_CHANGED");
    EXPECT_FALSE(invoked(fake, "Next"));
    fake.must(json{{"op", "close_show"}});
    EXPECT_EQ(error_of(navigate(session, 1, id)), "SHOW_ENDED");
}

TEST_F(Session, EndShowExitsOnceAndAnEndedShowNeedsNoExit) {
    serve(fake);
    fake.must(deck("talk"));
    fake.must(json{{"op", "show"}, {"deck", "talk"}});
    ShowSession session = attach();
    const std::string id = session.facts.session_id;

    EXPECT_EQ(error_of(end_show(session, "another session")), "NOT_CONNECTED");
    EXPECT_FALSE(invoked(fake, "Exit"));

    base::log::Capture log;
    ASSERT_TRUE(end_show(session, id));
    EXPECT_TRUE(invoked(fake, "Exit"));
    EXPECT_TRUE(log.contains("powerpoint.end_show succeeded"));
    // The program closes its show window after Exit has returned.
    EXPECT_TRUE(wait_until([&] { return !::IsWindow(session.show_window); }))
        << "Exit closes the show window";

    fake.must(json{{"op", "clear_log"}});
    auto again = end_show(session, id);
    EXPECT_TRUE(again) << again.error();
    EXPECT_FALSE(invoked(fake, "Exit"));
}

TEST_F(Session, WpsShowStaysBoundAtItsEndScreenWhenItListsNoShowAndIsSkippedWithoutWpsSupport) {
    FakeProcess wps(L"wpp.exe");
    ASSERT_TRUE(wps.ok()) << wps.failure();
    wps.must(json{{"op", "presenter"}});
    wps.must(
        json{{"op", "define"},
             {"object", "app"},
             {"members", {{"Name", {{"text", "WPS Presentation"}}}, {"Path", {{"text", ""}}}}}});
    wps.must(deck("talk"));
    wps.must(json{{"op", "show"}, {"deck", "talk"}, {"index", 3}});
    wps.must(json{{"op", "register_active"}, {"object", "app"}, {"progid", "KWPP.Application"}});

    auto app = get_active_app("KWPP.Application");
    ASSERT_TRUE(app) << app.error();
    EXPECT_EQ(error_of(attach_slide_show(true, false, RunningApp{*app, PresentationApp::Wps})),
              "AUTO_ENTRY_SKIPPED");

    auto session = attach_slide_show(false, true, std::nullopt);
    ASSERT_TRUE(session) << session.error();
    ASSERT_EQ(session->facts.application, PresentationApp::Wps);
    auto read = read_show_state(*session);
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(read->state.application, "wps");
    EXPECT_EQ(read->state.slide_id, 260);

    // WPS empties SlideShowWindows while its end screen shows.
    wps.must(json{{"op", "show_state"}, {"state", 5}});
    wps.must(
        json{{"op", "define"}, {"object", "showwindows"}, {"members", {{"Count", {{"int", 0}}}}}});
    read = read_show_state(*session);
    ASSERT_TRUE(read) << read.error();
    EXPECT_TRUE(read->state.end_screen);
    EXPECT_EQ(read->state.slide_id, 260);
    EXPECT_EQ(read->state.slide_index, 3);

    // Not at the end screen with nothing listed: the show is gone.
    wps.must(json{{"op", "show_state"}, {"state", 1}});
    EXPECT_EQ(error_of(read_show_state(*session)), "SHOW_ENDED");
}

TEST_F(Session, AReadAsksTheProgramOnlyWhatCanHaveChangedAndStillFollowsEveryTurn) {
    serve(fake);
    fake.must(deck("talk"));
    fake.must(json{{"op", "show"}, {"deck", "talk"}});
    ShowSession session = attach();
    ASSERT_TRUE(read_show_state(session));
    const auto invoked_members = [&] {
        std::multiset<std::string> out;
        for (const json& call : fake.calls())
            if (call["op"] == "invoke") out.insert(call["member"].get<std::string>());
        return out;
    };
    const auto looked_up = [&] {
        std::vector<std::string> out;
        for (const json& call : fake.calls())
            if (call["op"] == "names") out.push_back(call["member"].get<std::string>());
        return out;
    };
    // What stays the same for the session is not asked again.
    const char* const fixed[] = {"SlideShowWindows", "View",        "Slides",
                                 "FullName",         "IsNamedShow", "SlideID",
                                 "PageSetup",        "Name",        "Path"};

    struct Step {
        json script;
        int32_t slide_id;
        bool new_slide;  // its SlideID is read once
    };
    const Step steps[] = {
        {json{{"op", "show_info"}}, 256, false},
        {json{{"op", "goto"}, {"index", 3}}, 260, true},
        {json{{"op", "goto"}, {"index", 1}}, 256, false},
        {json{{"op", "goto"}, {"index", 3}}, 260, false},
    };
    for (const Step& step : steps) {
        fake.must(step.script);
        fake.must(json{{"op", "clear_log"}});
        auto read = read_show_state(session);
        ASSERT_TRUE(read) << step.script.dump() << ": " << read.error();
        EXPECT_EQ(read->state.slide_id, step.slide_id) << step.script.dump();
        const auto members = invoked_members();
        for (const char* member : fixed) {
            if (std::string(member) == "SlideID" && step.new_slide) {
                EXPECT_EQ(members.count(member), 1u) << step.script.dump();
                continue;
            }
            EXPECT_EQ(members.count(member), 0u)
                << member << " asked again, " << step.script.dump();
        }
        for (const char* member : {"Item", "HWND", "State", "Presentation", "Slide", "SlideIndex"})
            EXPECT_EQ(members.count(member), 1u) << member << ", " << step.script.dump();
        EXPECT_EQ(members.count("Count"), 2u) << "the windows listed and the slides";
        const auto names = looked_up();
        std::string listed;
        for (const std::string& name : names) listed += " " + name;
        EXPECT_EQ(names.size(), step.new_slide ? 2u : 0u) << step.script.dump() << ":" << listed;
        for (const json& call : fake.calls()) {
            if (call["member"] == "Item" && call["op"] == "invoke") {
                EXPECT_EQ(call["args"], json::parse(R"([{"type":"i4","value":1}])"));
            }
        }
    }
}

TEST_F(Session, CallsRefusedByABusyProgramAreSentAgainWithinTheLimitAndCarriedOutOnce) {
    serve(fake);
    fake.must(deck("talk"));
    fake.must(json{{"op", "show"}, {"deck", "talk"}});
    ShowSession session = attach();
    const std::string id = session.facts.session_id;
    const auto rejected = [&] {
        int n = 0;
        for (const json& call : fake.log())
            if (call["op"] == "rejected") ++n;
        return n;
    };
    for (const char* code : {"0x80010001", "0x8001010A"}) {
        SCOPED_TRACE(code);
        fake.must(json{{"op", "goto"}, {"index", 1}});
        fake.must(json{{"op", "clear_log"}});
        fake.must(json{{"op", "busy"}, {"hresult", code}, {"calls", 3}});
        {
            BusyRetry retry(std::chrono::seconds(5));
            auto read = read_show_state(session);
            ASSERT_TRUE(read) << read.error();
            EXPECT_EQ(read->state.slide_id, 256);
        }
        EXPECT_EQ(rejected(), 3);

        // A refused turn is not carried out, so sending it again turns exactly once.
        fake.must(json{{"op", "clear_log"}});
        fake.must(json{{"op", "busy"}, {"hresult", code}, {"calls", 12}});
        {
            BusyRetry retry(std::chrono::seconds(5));
            auto turned = navigate(session, 1, id);
            ASSERT_TRUE(turned) << turned.error();
        }
        EXPECT_EQ(rejected(), 12);
        EXPECT_EQ(fake.must(json{{"op", "show_info"}})["index"], 2);
        int nexts = 0;
        for (const json& call : fake.calls())
            if (call["op"] == "invoke" && call["member"] == "Next") ++nexts;
        EXPECT_EQ(nexts, 1);

        // Busy for longer than the limit: the refusal is the answer, not a wrong state.
        fake.must(json{{"op", "busy"}, {"hresult", code}, {"ms", 60000}});
        {
            BusyRetry retry(std::chrono::milliseconds(200));
            auto read = read_show_state(session);
            ASSERT_FALSE(read);
            EXPECT_TRUE(is_busy_error(read.error())) << read.error();
        }
        // Outside any limit nothing is sent again.
        fake.must(json{{"op", "clear_log"}});
        auto once = read_show_state(session);
        ASSERT_FALSE(once);
        EXPECT_TRUE(is_busy_error(once.error())) << once.error();
        EXPECT_EQ(rejected(), 1);
        fake.must(json{{"op", "busy"}, {"off", true}});
        ASSERT_TRUE(read_show_state(session));
    }
}

TEST_F(Session, WhatTheReadsKeptIsReleasedWithTheSession) {
    serve(fake);
    fake.must(deck("talk"));
    fake.must(json{{"op", "show"}, {"deck", "talk"}});
    // Not the application: finding it through the running-object table leaves references that
    // Wine's exporter keeps (the in-process test below counts it exactly).
    const char* const objects[] = {"showwindows",      "showwindow",       "view",
                                   "deck:talk",        "deck:talk:slides", "deck:talk:slide:1",
                                   "deck:talk:slide:2"};
    const auto refs = [&](const char* object) {
        return fake.must(json{{"op", "refs"}, {"object", object}})["refs"].get<long>();
    };
    std::map<std::string, long> before;
    for (const char* object : objects) before[object] = refs(object);
    {
        ShowSession session = attach();
        for (int turn = 0; turn < 10; ++turn) {
            fake.must(json{{"op", "goto"}, {"index", turn % 2 + 1}});
            auto read = read_show_state(session);
            ASSERT_TRUE(read) << read.error();
        }
        fake.must(json{{"op", "clear_log"}});
    }
    // Every reference this program took is given back once the session is gone.
    for (const char* object : objects) {
        EXPECT_TRUE(wait_until([&] { return refs(object) == before[object]; }))
            << object << ": " << refs(object) - before[object] << " references left";
    }
    int releases = 0;
    for (const json& call : fake.log())
        if (call["op"] == "release") ++releases;
    EXPECT_GT(releases, 0) << "the releases are in the call log";
}

// In process, where reference counts are exact (across processes Wine's exporter keeps
// references of its own).
TEST_F(Session, DroppingTheSessionReleasesItsThreeObjects) {
    presentation_fake::Model model;
    model.handle(deck("talk"));
    ASSERT_TRUE(model.handle(json{{"op", "show"}, {"deck", "talk"}}).value("ok", false));
    const char* const objects[] = {"app", "deck:talk", "showwindow"};
    std::map<std::string, long> before;
    for (const char* object : objects) before[object] = model.refs(object);
    {
        auto session = attach_slide_show(
            false, false,
            RunningApp{DispatchPtr::copy_of(model.dispatch("app")), PresentationApp::PowerPoint});
        ASSERT_TRUE(session) << session.error();
        ASSERT_TRUE(read_show_state(*session));
        for (const char* object : objects)
            EXPECT_EQ(model.refs(object), before[object] + 1) << object << " held once";
    }
    for (const char* object : objects) EXPECT_EQ(model.refs(object), before[object]) << object;
    // And what the reads keep for the session goes with it.
    for (const char* object : {"showwindows", "view", "deck:talk:slides", "deck:talk:slide:1"})
        EXPECT_EQ(model.refs(object), 1) << object;
}

}  // namespace
}  // namespace tamberlo_desktop_lib::powerpoint
