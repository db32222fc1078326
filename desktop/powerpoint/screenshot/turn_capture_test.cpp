/*
 * Checks the capture decision and the folder command without a running show. The capture tests
 * start from a fixture in which the live read, published state, ready page and hint agree, change
 * at most one record, and look at both the returned code and the list of saved requests. The
 * folder test works on real files in a temporary directory and records what the opener was given.
 */
#include "desktop/powerpoint/screenshot/turn_capture.h"

#include <gtest/gtest.h>

#include <fstream>

#include "desktop/powerpoint/bridge.h"
#include "desktop/powerpoint/screenshot/files.h"
#include "desktop/powerpoint/screenshot/test_support.h"
#include "shell/app.h"

namespace tamberlo_desktop_lib::powerpoint_screenshot {
namespace {

namespace fs = std::filesystem;
const std::string kDoc = "0123456789abcdef0123456789abcdef";

// A page that every record agrees on; each case breaks one of them.
struct AgreedPage {
    // Fills every record with session s1, slide 7 and epoch 3, the same values that capture()
    // passes as arguments. A test must make its change after construction and before capture().
    AgreedPage() {
        live.session_id = "s1";
        live.slide_id = 7;
        live.visible = true;
        live.presentation_name = "Deck.pptx";
        live.rect = {10, 20, 330, 200};
        bridge.annotation_active = true;
        {
            auto& state = bridge.state->value;
            state.connected = true;
            state.session_id = "s1";
            state.slide_id = 7;
            state.page_epoch = 3;
        }
        bridge.page_ready->value = powerpoint::PageBinding{"s1", 7, 3};
        powerpoint::CaptureHint hint;
        hint.session_id = "s1";
        hint.slide_id = 7;
        hint.page_epoch = 3;
        hint.document_id = kDoc;
        hint.ink_revision = "ink-9";
        bridge.capture_hint.value = hint;
    }
    base::Status capture() {
        // The callbacks hold references to the fixture, so they see changes made to live and
        // window_visible after construction. The save callback only records the request and
        // reports success.
        TurnCaptureEnv env{bridge, [&]() -> base::Result<TurnRead> { return live; },
                           [&] { return window_visible; },
                           [&](const CaptureRequest& request) -> base::Status {
                               saved.push_back(request);
                               return {};
                           }};
        return turn_capture(env, "s1", 7, 3, kDoc);
    }

    powerpoint::Bridge bridge{powerpoint::MonitorLauncher{}};
    TurnRead live;
    bool window_visible = true;
    std::vector<CaptureRequest> saved;
};

TEST(TurnCapture, CapturesWithTheHintsRevisionWhenEverythingNamesThePage) {
    AgreedPage t;
    auto& saved = t.saved;
    ASSERT_TRUE(t.capture());
    // Stops the test here if nothing was saved, since the lines below index the first request.
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].ink_revision, std::optional<std::string>("ink-9"));
    EXPECT_EQ(saved[0].document_id, kDoc);
    EXPECT_EQ(saved[0].presentation_name, "Deck.pptx");
    EXPECT_EQ(saved[0].expected_slide_id, 7);
    EXPECT_EQ(saved[0].rect.right, 330);
}

TEST(TurnCapture, AnyDisagreementCapturesNothing) {
    struct Case {
        const char* what;
        std::function<void(AgreedPage&)> change;
        std::string error;
    } cases[] = {
        {"other live slide", [](AgreedPage& t) { t.live.slide_id = 8; }, "PAGE_CHANGED"},
        {"other session", [](AgreedPage& t) { t.live.session_id = "s2"; }, "PAGE_CHANGED"},
        {"end screen", [](AgreedPage& t) { t.live.end_screen = true; }, "PAGE_CHANGED"},
        {"show not visible", [](AgreedPage& t) { t.live.visible = false; }, "PAGE_CHANGED"},
        {"annotation off", [](AgreedPage& t) { t.bridge.annotation_active = false; },
         "PAGE_CHANGED"},
        {"published epoch", [](AgreedPage& t) { t.bridge.state->value.page_epoch = 4; },
         "PAGE_CHANGED"},
        {"disconnected", [](AgreedPage& t) { t.bridge.state->value.connected = false; },
         "PAGE_CHANGED"},
        {"canvas not ready", [](AgreedPage& t) { t.bridge.page_ready->value.reset(); },
         "PAGE_CHANGED"},
        {"window hidden", [](AgreedPage& t) { t.window_visible = false; }, "PAGE_CHANGED"},
        {"no hint", [](AgreedPage& t) { t.bridge.capture_hint.value.reset(); }, "NO_CAPTURE_INK"},
        {"hint of another document",
         [](AgreedPage& t) { t.bridge.capture_hint.value->document_id = "x"; }, "NO_CAPTURE_INK"},
        {"hint of another epoch",
         [](AgreedPage& t) { t.bridge.capture_hint.value->page_epoch = 2; }, "NO_CAPTURE_INK"},
    };
    // Each case gets a new fixture, so one broken record cannot carry over into the next case and
    // hide which check refused.
    for (const auto& c : cases) {
        AgreedPage fresh;
        c.change(fresh);
        auto result = fresh.capture();
        // Must stop on an unexpected success, because error() is read next.
        ASSERT_FALSE(result) << c.what;
        EXPECT_EQ(result.error(), c.error) << c.what;
        // The error code alone is not enough: this shows that the refusal came before save was
        // called.
        EXPECT_TRUE(fresh.saved.empty()) << c.what;
    }
}

TEST(OpenScreenshotFolder, MakesTheCaptureRootAndOpensItEveryTime) {
    test_support::TempDir tmp;
    shell::Paths paths;
    paths.documents = tmp.path() / "Documents";
    auto& files = *system_capture_files();
    std::vector<fs::path> opened;
    auto open = [&](const fs::path& folder) -> base::Status {
        opened.push_back(folder);
        return {};
    };
    // The first call has to create the root, since nothing under the temporary directory has been
    // made for it yet.
    ASSERT_TRUE(open_screenshot_folder(paths, files, open));
    const fs::path root = *screenshot_dir(paths);
    EXPECT_TRUE(fs::is_directory(root));
    // A marker file, to show that a second call on an existing root keeps its contents.
    std::ofstream(root / "keep.png") << "x";
    ASSERT_TRUE(open_screenshot_folder(paths, files, open));
    EXPECT_EQ(opened, (std::vector<fs::path>{root, root}));
    EXPECT_TRUE(fs::exists(root / "keep.png"));

    auto refused = open_screenshot_folder(
        paths, files, [](const fs::path&) -> base::Status { return base::fail("no"); });
    // The opener failed with "no", yet the caller gets the fixed code. The folder made before the
    // opener ran stays in place.
    EXPECT_EQ(refused.error(), kOpenFolderFailed);
    EXPECT_TRUE(fs::is_directory(root));

    // Documents as a link to a folder elsewhere (so it is in a Wine prefix): the root goes inside.
    fs::create_directories(tmp.path() / "real-docs");
    // The documents path is itself a link here, so creating the root has to pass through it and
    // end up in the folder it points to.
    fs::create_directory_symlink(tmp.path() / "real-docs", tmp.path() / "linked-docs");
    shell::Paths linked;
    linked.documents = tmp.path() / "linked-docs";
    ASSERT_TRUE(open_screenshot_folder(linked, files, open));
    EXPECT_TRUE(fs::is_directory(tmp.path() / "real-docs" / fs::path(u8"PPT标注截图")));

    // With no documents path set, the error comes from working out the root, before any folder is
    // made.
    shell::Paths unknown;
    EXPECT_EQ(open_screenshot_folder(unknown, files, open).error(), kDocumentsMissing);
    // A file where the folder should be: the file error text, and nothing is opened.
    paths.documents = tmp.path() / "blocked";
    // A plain file at the documents path makes it impossible to create a folder beneath it.
    std::ofstream(paths.documents) << "x";
    // The list still holds three entries from the successful calls above, so it is emptied before
    // checking that this call opens nothing.
    opened.clear();
    auto blocked = open_screenshot_folder(paths, files, open);
    ASSERT_FALSE(blocked);
    EXPECT_NE(blocked.error().find("(os error "), std::string::npos) << blocked.error();
    EXPECT_TRUE(opened.empty());
}

}  // namespace
}  // namespace tamberlo_desktop_lib::powerpoint_screenshot
