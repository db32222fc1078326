/*
 * Checks the capture rules without Windows: the first tests call the naming, ledger and queue
 * functions directly, and the SaveCapture fixture then runs whole captures through
 * save_slide_capture over a FakeDesk and a temporary folder. The fixture starts no worker, so
 * queued frames stay where the tests can inspect them, and a test plays the worker by clearing the
 * queue or calling finish_pending. The desk's log shows which windows were touched and in what
 * order. The sequence counter tells a skipped capture from a real one, because a skip returns
 * success but draws no number.
 */
#include "desktop/powerpoint/screenshot/capture.h"

#include <gtest/gtest.h>

#include <fstream>

#include "base/log.h"
#include "desktop/powerpoint/screenshot/test_support.h"
#include "shell/app.h"

namespace tamberlo_desktop_lib::powerpoint_screenshot {
namespace {

using test_support::FakeDesk;
using test_support::TempDir;
namespace fs = std::filesystem;

// Exactly 32 lower-case hexadecimal digits. The refused ids below are made from it by dropping,
// adding or swapping one character.
const std::string kDoc = "0123456789abcdef0123456789abcdef";

// In C++20 u8string() yields char8_t text, which does not compare with a plain string; copying it
// unit by unit keeps the UTF-8 bytes as they are.
std::string u8(const fs::path& p) {
    auto s = p.u8string();
    return {s.begin(), s.end()};
}

TEST(PresentationPart, SanitisesCutsAndTrimsTheName) {
    const std::string hundred(100, 'a');
    struct Case {
        std::string name, part;
    } cases[] = {
        {"a/b:c.pptx", "a_b_c.pptx"},
        {"<>:\"/\\|?*", "_________"},
        {"tab\there\x7f", "tab_here_"},
        {"\xc2\x85next", "_next"},  // U+0085 is a control character before it is white space
        {hundred, std::string(80, 'a')},
        {"Talk. ", "Talk"},
        {"Talk...  . ", "Talk"},
        {"    ", ""},
        {"\xe3\x80\x80"
         "Deck\xc2\xa0",
         "Deck"},  // ideographic space and no-break space
        {"年度报告.pptx", "年度报告.pptx"},
    };
    for (const auto& c : cases) EXPECT_EQ(presentation_part(c.name), c.part) << c.name;
    // The cut counts scalar values, not bytes, and comes before the trimming.
    std::string wide;
    // Each of these characters takes three bytes in UTF-8, so 90 of them are 270 bytes and the cut
    // to 80 leaves 240. A cut by bytes would leave 80 and could split a character.
    for (int i = 0; i < 90; ++i) wide += "字";
    EXPECT_EQ(presentation_part(wide).size(), 80u * 3);
    // 81 characters are cut to 80, which leaves the space last, and the trim then removes it.
    // Trimming first would leave that space at the end of the folder name.
    EXPECT_EQ(presentation_part(std::string(79, 'b') + " c"), std::string(79, 'b'));
}

TEST(CaptureTargetPath, ChecksTheIdsAndNamesOneFolderPerDocument) {
    const fs::path root = "/docs/PPT";
    struct Case {
        std::string doc;
        int slide;
        bool ok;
    } cases[] = {
        {kDoc, 1, true},
        {kDoc.substr(1), 1, false},        // 31
        {kDoc + "a", 1, false},            // 33
        {"g" + kDoc.substr(1), 1, false},  // not hexadecimal
        {kDoc, 0, false},
        {kDoc, -4, false},
        {"0123456789ABCDEF0123456789ABCDEF", 9, true},
    };
    // error() may be read only from a failed result, hence the guard around the second check.
    for (const auto& c : cases) {
        auto path = target_path(root, "Deck.pptx", c.doc, c.slide);
        EXPECT_EQ(path.has_value(), c.ok) << c.doc << " " << c.slide;
        if (!c.ok) {
            EXPECT_EQ(path.error(), "INVALID_CAPTURE_ID");
        }
    }
    EXPECT_EQ(*target_path(root, "Deck.pptx", kDoc, 12),
              root / ("PPT-Deck.pptx-" + kDoc) / "slide-12.png");
    // The id is lower-cased before it goes into the folder name, so both spellings lead to one
    // folder.
    EXPECT_EQ(*target_path(root, "x", "0123456789ABCDEF0123456789ABCDEF", 3),
              *target_path(root, "x", kDoc, 3));
    // A name of nothing but spaces gives an empty part; the two hyphens around it stay, and the
    // document id still keeps the folder distinct.
    EXPECT_EQ(*target_path(root, "   ", kDoc, 3), root / ("PPT--" + kDoc) / "slide-3.png");
    // A name cannot climb out of the root.
    EXPECT_EQ(target_path(root, "../../x", kDoc, 3)->parent_path().parent_path(), root);
}

TEST(ScreenshotDir, IsTheCaptureFolderInDocumentsOrThePathError) {
    shell::Paths paths;
    // Default-made paths hold no Documents folder, which must come back as an error and not as a
    // relative path.
    EXPECT_EQ(screenshot_dir(paths).error(), kDocumentsMissing);
    paths.documents = "/home/u/Documents";
    EXPECT_EQ(u8(*screenshot_dir(paths)), "/home/u/Documents/PPT标注截图");
}

TEST(CaptureLedger, FinishPendingCommitsOnlyANewerSequence) {
    CaptureLedger ledger;
    const fs::path a = "/r/a.png";
    // Three captures of one slide are under way at once, and they finish out of order below: 5,
    // then 3, then 7.
    ledger.pending[5] = {a, "r5"};
    ledger.pending[3] = {a, "r3"};
    ledger.pending[7] = {a, "r7"};
    finish_pending(ledger, 5, true);
    finish_pending(ledger, 3, true);  // older than the committed 5: stays 5
    EXPECT_EQ(ledger.committed[a].sequence, 5u);
    EXPECT_EQ(ledger.committed[a].ink_revision, "r5");
    finish_pending(ledger, 7, false);  // dropped, not committed
    EXPECT_EQ(ledger.committed[a].sequence, 5u);
    EXPECT_TRUE(ledger.pending.empty());
    finish_pending(ledger, 99, true);  // unknown: nothing
    // Still one entry: the lookups with [] above used a path that was already committed, so they
    // added none.
    EXPECT_EQ(ledger.committed.size(), 1u);
}

// Pixels and size stay empty because the queue rules turn only on the path and the sequence.
CaptureJob job_for(const fs::path& path, std::uint64_t sequence) {
    CaptureJob job;
    job.path = path;
    job.sequence = sequence;
    return job;
}

// The queue is local to one thread, so enqueue's demand that the caller hold the mutex can be left
// aside here.
TEST(CaptureQueueTest, HoldsTwoAndASamePathJobTakesTheBackPlace) {
    CaptureQueue queue;
    ASSERT_TRUE(enqueue(queue, job_for("/s3", 1)));
    ASSERT_TRUE(enqueue(queue, job_for("/s4", 2)));
    EXPECT_FALSE(queue_admits(queue, "/s5"));
    EXPECT_TRUE(queue_admits(queue, "/s4"));
    EXPECT_EQ(enqueue(queue, job_for("/s5", 3)).error(), kQueueFull);
    // The queue goes from s3 (1), s4 (2) to s4 (2), s3 (4): the old job leaves its place and the
    // new one joins at the back, so a full queue still accepts it. The returned 1 tells the caller
    // which pending entry to drop from the ledger.
    auto replaced = enqueue(queue, job_for("/s3", 4));
    ASSERT_TRUE(replaced);
    EXPECT_EQ(*replaced, std::optional<std::uint64_t>(1));
    ASSERT_EQ(queue.jobs.size(), 2u);
    EXPECT_EQ(queue.jobs[0].path, "/s4");
    EXPECT_EQ(queue.jobs[1].sequence, 4u);
}

// One capture set-up per test. GoogleTest builds the fixture anew each time, so sequences start
// again at 1 and no ledger entry carries over.
class SaveCapture : public ::testing::Test {
protected:
    SaveCapture() {
        // The real file functions are needed because the skip rule looks for the target on disk.
        system.files = system_capture_files();
        desk.windows_ = test_support::usual_windows();
    }

    // Also sets the live slide and rectangle to match, so the check after the grab passes unless a
    // test changes live later. A test that edits the returned rectangle and expects success must
    // copy it to live itself. The default rectangle is 160 by 90.
    CaptureRequest request(int slide = 7, std::optional<std::string> ink = "rev-1") {
        CaptureRequest r;
        r.rect = {100, 50, 260, 140};
        r.presentation_name = "Deck.pptx";
        r.slide_id = slide;
        r.expected_slide_id = slide;
        r.document_id = kDoc;
        r.ink_revision = std::move(ink);
        live.slide_id = slide;
        live.rect = r.rect;
        return r;
    }
    // The root and reread callbacks refer to the fixture, so a change made to live during the grab
    // is what the reread returns.
    base::Status save(const CaptureRequest& r) {
        CaptureEnv env{system,
                       desk,
                       auto_screenshot,
                       [&]() -> base::Result<fs::path> { return tmp.path(); },
                       [&]() -> base::Result<LiveSlide> { return live; },
                       lock};
        return save_slide_capture(env, r);
    }
    // The first dereference opens the result, the second the pointer. The queue is made here if no
    // capture has made it yet.
    CaptureQueue& queue() { return **system.queue(); }
    fs::path target(int slide) { return *target_path(tmp.path(), "Deck.pptx", kDoc, slide); }
    // The state before a capture: toolbar and settings shown, canvas hidden, no affinity set. It
    // holds after failures as well as successes.
    void expect_windows_as_before() {
        EXPECT_TRUE(desk.by_label("toolbar").visible);
        EXPECT_TRUE(desk.by_label("settings").visible);
        EXPECT_FALSE(desk.by_label("canvas").visible);
        for (const auto& w : desk.windows_) EXPECT_EQ(w.affinity, 0u) << w.label;
        EXPECT_EQ(desk.hide_count, 0);
        // Taking the lock shows that the capture let go of it; it is released at once because a
        // later save in the same test needs it.
        EXPECT_TRUE(lock.try_lock());
        lock.unlock();
    }

    TempDir tmp;
    CaptureSystem system;
    FakeDesk desk;
    std::atomic<bool> auto_screenshot{true};
    std::mutex lock;
    LiveSlide live;
};

TEST_F(SaveCapture, GrabsWithTheCanvasShownAndOurOtherWindowsHiddenThenPutsThemBack) {
    ASSERT_TRUE(save(request()));
    // The grab saw the canvas and the controls windows; the controls are excluded, not hidden.
    const std::vector<std::string> expected = {"affinity toolbar 17",
                                               "hide toolbar",
                                               "topmost canvas",
                                               "affinity settings 17",
                                               "hide settings",
                                               "affinity powerpoint_controls 17",
                                               "affinity powerpoint_end_show_button 17",
                                               "affinity magnifier 17",
                                               "grab canvas",
                                               "affinity toolbar 0",
                                               "affinity settings 0",
                                               "affinity powerpoint_controls 0",
                                               "affinity powerpoint_end_show_button 0",
                                               "affinity magnifier 0",
                                               "hide canvas",
                                               "show toolbar",
                                               "show settings"};
    // The whole log is compared, so order counts. 17 is kAffinityExcludeFromCapture (0x11).
    // Affinities go back before the canvas is hidden and the other windows return.
    EXPECT_EQ(desk.log, expected);
    expect_windows_as_before();
    ASSERT_EQ(queue().jobs.size(), 1u);
    const auto& job = queue().jobs.front();
    EXPECT_EQ(job.path, target(7));
    // 260 - 100 = 160 wide and 140 - 50 = 90 high, at four bytes a pixel 57600 bytes.
    EXPECT_EQ(job.width, 160u);
    EXPECT_EQ(job.height, 90u);
    EXPECT_EQ(job.pixels.size(), 160u * 90 * 4);
    EXPECT_EQ(job.sequence, 1u);
    // The entry stays pending until a worker finishes the job. at() fails the test if it is
    // missing, where [] would quietly create it.
    EXPECT_EQ(system.ledger.pending.at(1).ink_revision, "rev-1");
}

TEST_F(SaveCapture, AVisibleCanvasStaysAndAFailedExclusionIsLoggedAndTheCaptureGoesOn) {
    // The capture hides the canvas afterwards only if it had to show it, so one that was already
    // visible must survive.
    desk.by_label("canvas").visible = true;
    desk.by_label("powerpoint_controls").affinity_fails = true;
    base::log::Capture logs;
    ASSERT_TRUE(save(request()));
    EXPECT_TRUE(desk.by_label("canvas").visible);
    EXPECT_TRUE(desk.by_label("powerpoint_controls").visible);
    EXPECT_TRUE(
        logs.contains("powerpoint.screenshot exclusion unavailable for powerpoint_controls: "
                      "The parameter is incorrect. (0x80070057)"));
    // Only the start of the line is matched, because the timings differ from run to run.
    EXPECT_TRUE(logs.contains("powerpoint.capture_phases slide_id=7 prepare_ms="));
    for (const auto& line : desk.log) EXPECT_NE(line, "hide canvas");
}

TEST_F(SaveCapture, WithCapturesOffNothingIsTouched) {
    auto_screenshot = false;
    ASSERT_TRUE(save(request()));
    EXPECT_TRUE(desk.log.empty());
    // Success with the counter still at 0: the switch is read before a sequence is drawn.
    EXPECT_EQ(system.sequence.load(), 0u);
}

TEST_F(SaveCapture, RefusalsComeBeforeAnyWindowChanges) {
    struct Case {
        const char* what;
        std::function<void(CaptureRequest&)> change;
        std::string error;
    } cases[] = {
        {"bad document", [](CaptureRequest& r) { r.document_id = "g"; }, "INVALID_CAPTURE_ID"},
        {"slide 0", [](CaptureRequest& r) { r.slide_id = 0; }, "INVALID_CAPTURE_ID"},
        {"zero wide", [](CaptureRequest& r) { r.rect.right = r.rect.left; },
         "INVALID_CAPTURE_BOUNDS"},
        {"upside down", [](CaptureRequest& r) { r.rect.bottom = r.rect.top - 5; },
         "INVALID_CAPTURE_BOUNDS"},
        {"past its monitor", [](CaptureRequest& r) { r.rect.right = 1921; },
         "INVALID_CAPTURE_BOUNDS"},
        {"over the limit",
         [](CaptureRequest& r) {
             // 16385 is one more than kMaxCaptureSide.
             r.rect.left = 0;
             r.rect.right = 16385;
         },
         "INVALID_CAPTURE_BOUNDS"},
    };
    // Wide enough that the 16385 case fails on the side limit and not on the monitor's edge.
    desk.monitor = {0, 0, 20000, 20000};
    for (const auto& c : cases) {
        auto r = request();
        // Here the rectangle ends at 1921 on a monitor 1920 wide: one pixel outside, though its
        // width of 1821 is well under the side limit.
        if (std::string(c.what) == "past its monitor") desk.monitor = {0, 0, 1920, 1080};
        c.change(r);
        auto saved = save(r);
        ASSERT_FALSE(saved) << c.what;
        EXPECT_EQ(saved.error(), c.error) << c.what;
        EXPECT_TRUE(desk.log.empty()) << c.what;
        desk.monitor = {0, 0, 20000, 20000};
    }
    expect_windows_as_before();
}

TEST_F(SaveCapture, TheLargestSideIsAccepted) {
    desk.monitor = {0, 0, 16384, 2};
    auto r = request();
    // One row high, so the widest allowed frame needs only 65536 bytes.
    r.rect = {0, 0, 16384, 1};
    // request() gave live the default rectangle; without this copy the reread would differ and the
    // capture would end in PAGE_CHANGED.
    live.rect = r.rect;
    ASSERT_TRUE(save(r));
    EXPECT_EQ(queue().jobs.front().width, 16384u);
}

TEST_F(SaveCapture, AFullQueueRefusesAnotherSlideBeforeAnyWindowChangesButTakesTheSameSlide) {
    ASSERT_TRUE(save(request(3, "a")));
    ASSERT_TRUE(save(request(4, "b")));
    // Cleared so that the empty log below speaks for the refused capture alone.
    desk.log.clear();
    auto refused = save(request(5, "c"));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), kQueueFull);
    EXPECT_TRUE(desk.log.empty());
    // The ink differs from the queued "b"; with the same ink the skip rule would return before the
    // queue was tried.
    ASSERT_TRUE(save(request(4, "d")));
    ASSERT_EQ(queue().jobs.size(), 2u);
    EXPECT_EQ(queue().jobs[0].path, target(3));
    EXPECT_EQ(queue().jobs[1].path, target(4));
    // 3 and not 4: the refused capture of slide 5 drew no sequence.
    EXPECT_EQ(queue().jobs[1].sequence, 3u);
    // The replaced job's revision no longer holds a capture back.
    EXPECT_EQ(system.ledger.pending.count(2), 0u);
    EXPECT_EQ(system.ledger.pending.at(3).ink_revision, "d");
}

TEST_F(SaveCapture, TheSameInkIsSkippedWhileQueuedAndWhileItsFileExists) {
    base::log::Capture logs;
    ASSERT_TRUE(save(request(7, "r1")));
    ASSERT_TRUE(save(request(7, "r1")));
    EXPECT_TRUE(logs.contains("powerpoint.screenshot skipped_unchanged_or_pending slide_id=7"));
    EXPECT_EQ(system.sequence.load(), 1u);
    // Written: the worker commits it.
    queue().jobs.clear();
    fs::create_directories(target(7).parent_path());
    std::ofstream(target(7)) << "png";
    // Moves sequence 1 from pending to committed, so the next skip rests on the file being there
    // and no longer on the queued job.
    finish_pending(system.ledger, 1, true);
    ASSERT_TRUE(save(request(7, "r1")));
    EXPECT_EQ(system.sequence.load(), 1u);
    // Deleted by the user: captured again.
    fs::remove(target(7));
    ASSERT_TRUE(save(request(7, "r1")));
    EXPECT_EQ(system.sequence.load(), 2u);
    // Other ink, and no revision at all, are never skipped.
    queue().jobs.clear();
    ASSERT_TRUE(save(request(7, "r2")));
    queue().jobs.clear();
    ASSERT_TRUE(save(request(7, std::nullopt)));
    queue().jobs.clear();
    ASSERT_TRUE(save(request(7, std::nullopt)));
    // The sequence was 2 after the recapture; "r2" and the two captures without a revision add
    // three. Two missing revisions do not count as equal ink.
    EXPECT_EQ(system.sequence.load(), 5u);
}

TEST_F(SaveCapture, ASlideChangeDuringTheGrabQueuesNothingAndRestoresTheWindows) {
    struct Case {
        const char* what;
        std::function<void()> change;
        std::string error;
    } cases[] = {
        {"another slide", [&] { live.slide_id = 8; }, "PAGE_CHANGED"},
        {"end screen", [&] { live.end_screen = true; }, "PAGE_CHANGED"},
        {"slide moved", [&] { live.rect.left += 1; }, "PAGE_CHANGED"},
    };
    for (const auto& c : cases) {
        auto r = request();
        // The change happens inside the grab, after the checks on the request have passed, so only
        // the reread can notice it.
        desk.during_grab = c.change;
        auto saved = save(r);
        ASSERT_FALSE(saved) << c.what;
        EXPECT_EQ(saved.error(), c.error) << c.what;
        expect_windows_as_before();
        EXPECT_TRUE(queue().jobs.empty()) << c.what;
        // A leftover entry would make the skip rule treat this ink as on its way and hold back the
        // retry.
        EXPECT_TRUE(system.ledger.pending.empty()) << c.what;
    }
}

TEST_F(SaveCapture, AFailedGrabRestoresTheWindowsAndPassesItsTextOn) {
    desk.grab_error = "CAPTURE_PIXELS_FAILED";
    auto saved = save(request());
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error(), "CAPTURE_PIXELS_FAILED");
    expect_windows_as_before();
    EXPECT_TRUE(queue().jobs.empty());
}

TEST_F(SaveCapture, AWorkerThatCannotStartMakesNoQueueAndALaterCaptureTriesAgain) {
    int starts = 0;
    system.start_worker = [&](CaptureSystem&, CaptureQueue&) {
        // Only the first start throws; the second returns normally and the queue is kept.
        if (++starts == 1) throw std::runtime_error("no threads");
    };
    auto first = save(request());
    ASSERT_FALSE(first);
    EXPECT_EQ(first.error(), "CAPTURE_WORKER_FAILED: no threads");
    // The queue is made before any window is touched, so a failed start needs nothing restored.
    EXPECT_TRUE(desk.log.empty());
    ASSERT_TRUE(save(request()));
    EXPECT_EQ(starts, 2);
}

}  // namespace
}  // namespace tamberlo_desktop_lib::powerpoint_screenshot
