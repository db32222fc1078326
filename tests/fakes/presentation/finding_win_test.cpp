// Finding the presenting program and its show against fake presentation programs in other
// processes: active objects by ProgID, the Running Object Table, show windows and the choice
// among several shows.

#include <gtest/gtest.h>

#include <memory>
#include <set>

#include "base/log.h"
#include "desktop/powerpoint/finding_win.h"
#include "fake_client_win.h"

namespace tamberlo_desktop_lib::powerpoint {
namespace {

using nlohmann::json;
using presentation_fake::FakeProcess;

// An application presenting one show in a full-screen window of class cls.
void present(FakeProcess& fake, const std::string& name, const std::string& progid, const std::string& cls,
             int item_accepts) {
    // The HWND member of showwindow refers to this window by the name given here, and the tests
    // later use the same name to bring it to the front.
    fake.must(json{{"op", "window"}, {"name", "show"}, {"class", cls}, {"title", "Deck.pptx"}, {"rect", "monitor"}});
    // Objects point at each other by name, so app can mention windows before that is defined. The
    // chain a client walks is app, windows, showwindow, and from there view and deck.
    fake.must(json{{"op", "define"}, {"object", "app"}, {"members", {
        {"Name", {{"text", name}}}, {"Path", {{"text", ""}}}, {"SlideShowWindows", {{"object", "windows"}}}}}});
    // Count and Item describe the same single show. The tests pass 1 as item_accepts for the
    // PowerPoint fake and 3 for the WPS ones.
    fake.must(json{{"op", "define"}, {"object", "windows"}, {"members", {
        {"Count", {{"int", 1}}}, {"Item", {{"accepts", item_accepts}, {"object", "showwindow"}}}}}});
    fake.must(json{{"op", "define"}, {"object", "showwindow"}, {"members", {
        {"HWND", {{"window", "show"}}}, {"View", {{"object", "view"}}}, {"Presentation", {{"object", "deck"}}}}}});
    fake.must(json{{"op", "define"}, {"object", "view"}, {"members", {{"State", {{"int", 1}}}}}});
    fake.must(json{{"op", "define"}, {"object", "deck"}, {"members", {{"Name", {{"text", "Deck.pptx"}}}}}});
    // Registering comes last, so the application cannot be found by its ProgID while some of its
    // objects are still undefined.
    fake.must(json{{"op", "register_active"}, {"object", "app"}, {"progid", progid}});
}

// Reduces the fake's call log to the distinct objects that were called. Repeated calls to one
// object count once, so size() tells how many objects a search touched, not how many calls it
// made.
std::set<std::string> objects_asked(FakeProcess& fake) {
    std::set<std::string> out;
    for (const json& call : fake.calls()) out.insert(call["object"].get<std::string>());
    return out;
}

// The ProgID registrations are made once for the suite and shared by its tests, while each test
// starts its own fakes. The tests rely on PowerPoint.Application and KWPP.Application being
// registered and on Wpp.Application not being so.
class Finding : public ::testing::Test {
protected:
    // The suite setup runs on the same thread as the tests, so the apartment entered here serves
    // their COM calls too. SUCCEEDED also accepts S_FALSE, for a thread already initialised, which
    // needs the same CoUninitialize at the end.
    static void SetUpTestSuite() {
        ASSERT_TRUE(SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
        // A registration left from an earlier run would make Wpp.Application known, and the first
        // test needs it to be unknown.
        ASSERT_EQ(presentation_fake::run_fake(L"powerpnt.exe", L"--unregister Wpp.Application"), 0);
        ASSERT_EQ(presentation_fake::run_fake(L"powerpnt.exe", L"--register PowerPoint.Application KWPP.Application"), 0);
    }
    static void TearDownTestSuite() { ::CoUninitialize(); }
};

// No fake runs here, so the registry alone decides: a ProgID without registration and one that is
// registered but has no active object must give different errors.
TEST_F(Finding, UnregisteredProgIdIsNoPowerPointRegisteredButIdleIsNotRunning) {
    EXPECT_EQ(get_active_app("Wpp.Application").error(), "NO_POWERPOINT");
    EXPECT_EQ(get_active_app("PowerPoint.Application").error(), "NOT_RUNNING");
    EXPECT_EQ(select_slide_show(true).error(), "NOT_RUNNING");
}

// The process is wpp.exe, yet its application calls itself Microsoft PowerPoint and is active
// under both ProgIDs. The kind expected is still Wps, so neither the Name nor the ProgID can be
// what settles it.
TEST_F(Finding, OneObjectUnderPowerPointAndWpsProgIdsIsListedOnceAsWpsOnlyWithWpsSupport) {
    FakeProcess fake(L"wpp.exe");
    ASSERT_TRUE(fake.ok()) << fake.failure();
    fake.must(json{{"op", "define"}, {"object", "app"}, {"members", {
        {"Name", {{"text", "Microsoft PowerPoint"}}}, {"Path", {{"text", ""}}}, {"SlideShowWindows", {{"object", "windows"}}}}}});
    // A count of zero makes this a running program without a show, which is why the selection
    // below succeeds with an empty window.
    fake.must(json{{"op", "define"}, {"object", "windows"}, {"members", {{"Count", {{"int", 0}}}}}});
    fake.must(json{{"op", "register_active"}, {"object", "app"}, {"progid", "PowerPoint.Application"}});
    fake.must(json{{"op", "register_active"}, {"object", "app"}, {"progid", "KWPP.Application"}});

    EXPECT_TRUE(find_running_apps(PresentationApp::PowerPoint).empty());
    auto wps = find_running_apps(PresentationApp::Wps);
    ASSERT_EQ(wps.size(), 1u);
    EXPECT_EQ(wps[0].kind, PresentationApp::Wps);
    // The same running application counts for nothing once WPS support is off, so the answer is
    // the one for no program at all.
    EXPECT_EQ(select_slide_show(false).error(), "NOT_RUNNING");
    auto selected = select_slide_show(true);
    ASSERT_TRUE(selected) << selected.error();
    EXPECT_EQ(selected->kind, PresentationApp::Wps);
    EXPECT_FALSE(selected->window) << "no show: the application alone";
}

// The first half checks which documents are asked and that they lead to one application; the
// second fills the table past the limit and counts the objects asked.
TEST_F(Finding, RunningObjectTableDocumentsBySuffixAtMost128Asked) {
    FakeProcess fake(L"wps.exe");
    ASSERT_TRUE(fake.ok()) << fake.failure();
    // This application is never registered as active, so its documents in the table are the way to
    // it.
    fake.must(json{{"op", "define"}, {"object", "wpsapp"}, {"members", {{"Name", {{"text", "WPS Presentation"}}}, {"Path", {{"text", ""}}}}}});
    fake.must(json{{"op", "define"}, {"object", "talk"}, {"members", {{"Application", {{"object", "wpsapp"}}}}}});
    fake.must(json{{"op", "define"}, {"object", "talk2"}, {"members", {{"Application", {{"object", "wpsapp"}}}}}});
    fake.must(json{{"op", "define"}, {"object", "notes"}, {"members", {{"Application", {{"object", "wpsapp"}}}}}});
    // The upper-case suffix checks that the comparison ignores case; the .dps one below is the
    // second kind of presentation file expected to be asked.
    fake.must(json{{"op", "rot_document"}, {"object", "talk"}, {"file", "C:\\decks\\Talk.PPTX"}});
    fake.must(json{{"op", "rot_document"}, {"object", "talk2"}, {"file", "C:\\decks\\Second.dps"}});
    fake.must(json{{"op", "rot_document"}, {"object", "notes"}, {"file", "C:\\decks\\notes.txt"}});

    auto apps = find_running_apps(PresentationApp::Wps);
    ASSERT_EQ(apps.size(), 1u) << "two documents of one application list it once";
    auto asked = objects_asked(fake);
    EXPECT_TRUE(asked.count("talk"));
    EXPECT_TRUE(asked.count("talk2"));
    EXPECT_FALSE(asked.count("notes")) << "a text document is never asked anything";
    EXPECT_TRUE(find_running_apps(PresentationApp::PowerPoint).empty());

    // 130 presentation documents that are nobody's: only 128 monikers are looked at.
    fake.must(json{{"op", "revoke"}});
    // These objects have a Name but no Application member, so asking one leads to no program. With
    // 130 of them and a limit of 128, two must stay unasked.
    for (int i = 0; i < 130; ++i) {
        const std::string name = "doc" + std::to_string(i);
        fake.must(json{{"op", "define"}, {"object", name}, {"members", {{"Name", {{"text", "Other"}}}}}});
        fake.must(json{{"op", "rot_document"}, {"object", name}, {"file", "C:\\many\\" + name + ".pptx"}});
    }
    // The first search asked talk and talk2 among others. Left in the log, they would be counted
    // in the size checked below.
    fake.must(json{{"op", "clear_log"}});
    EXPECT_TRUE(find_running_apps(PresentationApp::Wps).empty());
    EXPECT_EQ(objects_asked(fake).size(), 128u);
}

// Both programs present at once, so the foreground window has to break the tie. The fakes live
// until the end of the test, which keeps both shows available for the last selection.
TEST_F(Finding, TwoPresentingProgramsTheForegroundOneIsChosenAThirdInFrontIsMultipleShows) {
    FakeProcess powerpoint(L"powerpnt.exe");
    FakeProcess wps(L"wpp.exe");
    ASSERT_TRUE(powerpoint.ok() && wps.ok()) << powerpoint.failure() << wps.failure();
    present(powerpoint, "Microsoft PowerPoint", "PowerPoint.Application", "screenClass", 1);
    present(wps, "WPS Presentation", "KWPP.Application", "WPPSlideShowWindow", 3);

    // The choice depends on the foreground, so a window that failed to come forward is reported
    // here and not only as a wrong selection further down.
    EXPECT_TRUE(wps.must(json{{"op", "front"}, {"window", "show"}})["foreground"]);
    auto selected = select_slide_show(true);
    ASSERT_TRUE(selected) << selected.error();
    EXPECT_EQ(selected->kind, PresentationApp::Wps);
    ASSERT_TRUE(selected->window);
    DWORD process = 0;
    ::GetWindowThreadProcessId(*selected->window, &process);
    // Both show windows have the same title, so the owning process is what tells them apart.
    EXPECT_EQ(process, wps.pid());

    // Without WPS support only the PowerPoint show is left, whatever is in front.
    auto only = select_slide_show(false);
    ASSERT_TRUE(only) << only.error();
    EXPECT_EQ(only->kind, PresentationApp::PowerPoint);

    // This program has a plain window and no show. With it in front neither show is the foreground
    // one, and nothing is left to choose by.
    FakeProcess third(L"wps.exe");
    ASSERT_TRUE(third.ok()) << third.failure();
    third.must(json{{"op", "window"}, {"name", "other"}, {"title", "Notepad"}, {"rect", {10, 10, 300, 200}}});
    EXPECT_TRUE(third.must(json{{"op", "front"}, {"window", "other"}})["foreground"]);
    EXPECT_EQ(select_slide_show(true).error(), "MULTIPLE_SHOWS");
}

TEST_F(Finding, TwoPowerPointShowWindowsAreNoneForTheAnyWindowSearch) {
    FakeProcess fake(L"powerpnt.exe");
    ASSERT_TRUE(fake.ok()) << fake.failure();
    // The handle crosses the process boundary as a JSON number, so it is kept as an integer and
    // compared with the found window converted the same way.
    const int64_t one =
        fake.must(json{{"op", "window"}, {"name", "one"}, {"class", "screenClass"}, {"rect", "monitor"}})["hwnd"].get<int64_t>();
    // It has the right class but is not visible, so the search must still see exactly one show
    // window.
    fake.must(json{{"op", "window"}, {"name", "decoy"}, {"class", "screenClass"}, {"visible", false}});
    auto [found, window] = find_show_window_any();
    EXPECT_TRUE(found);
    EXPECT_EQ(reinterpret_cast<intptr_t>(window), one);
    // This second visible window is much smaller than the monitor and still counts. Two candidates
    // make the search report none instead of picking one.
    fake.must(json{{"op", "window"}, {"name", "two"}, {"class", "screenClass"}, {"rect", {0, 0, 400, 300}}});
    EXPECT_FALSE(find_show_window_any().first);
}

// The application has a show but its window cannot be had from the object, so it must be picked
// out among several windows of the same process.
TEST_F(Finding, ShowWindowWithoutItsHandleIsLocatedByEnumerationAndLogged) {
    FakeProcess fake(L"wpp.exe");
    ASSERT_TRUE(fake.ok()) << fake.failure();
    present(fake, "WPS Presentation", "KWPP.Application", "Qt5QWindowIcon", 3);
    fake.must(json{{"op", "window"}, {"name", "show"}, {"class", "Qt5QWindowIcon"}, {"title", "Deck.pptx - WPS Presentation"}, {"rect", "monitor"}});
    // This one also covers the monitor and has the deck's name as its title, so size and title
    // alone would not rule it out.
    fake.must(json{{"op", "window"}, {"name", "editor"}, {"class", "KEditorWindow"}, {"title", "Deck.pptx"}, {"rect", "monitor"}});
    fake.must(json{{"op", "window"}, {"name", "main"}, {"class", "wpsmain"}, {"title", "WPS"}, {"rect", {0, 0, 500, 400}}});
    // HWND now answers with a fault instead of the window, which forces the search through the
    // process's windows.
    fake.must(json{{"op", "define"}, {"object", "showwindow"}, {"members", {{"HWND", {{"fault", "unknown_name"}}}}}});
    fake.must(json{{"op", "define"}, {"object", "app"}, {"members", {{"HWND", {{"window", "main"}}}}}});
    const int64_t expected = fake.must(json{{"op", "pid"}})["pid"].get<int64_t>();

    // Capturing starts after the setup, so the line checked at the end comes from this selection.
    base::log::Capture log;
    auto selected = select_slide_show(true);
    ASSERT_TRUE(selected) << selected.error();
    ASSERT_TRUE(selected->window);
    DWORD process = 0;
    ::GetWindowThreadProcessId(*selected->window, &process);
    EXPECT_EQ(process, static_cast<DWORD>(expected));
    wchar_t cls[64] = {};
    ::GetClassNameW(*selected->window, cls, 64);
    // All the windows here belong to one process, so the process check cannot tell the show from
    // the editor or main window; the class can.
    EXPECT_STREQ(cls, L"Qt5QWindowIcon");
    EXPECT_TRUE(log.contains("powerpoint.connect slide-show window located through Win32"));
}

}  // namespace
}  // namespace tamberlo_desktop_lib::powerpoint
