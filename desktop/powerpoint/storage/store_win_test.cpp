// The store on the Win32 side: sharing modes, the rename retries and the clean-up thread.

#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <thread>

#include "base/win/unique_handle.h"
#include "desktop/powerpoint/storage/store.h"
#include "desktop/powerpoint/storage/test_support.h"

namespace tamberlo_desktop_lib::powerpoint_storage {
namespace {

using ::testing::ElementsAre;
using testing::kDocument;
using testing::kSlide;

// A handle on a file opened with the given sharing, as another program or a reader holds it.
base::win::UniqueFileHandle hold(const std::filesystem::path& path, DWORD share) {
    return base::win::UniqueFileHandle(::CreateFileW(
        path.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
}

// The Win32 side, counting renames and the refusals among them. A refusal met once the holder has
// had the file for `hold_for` lets it go, as a holder that finishes would; the store's own waits
// between attempts make that time pass.
class CountedRenames final : public ForwardingFiles {
public:
    CountedRenames() : ForwardingFiles(system_files()) {}
    int attempts = 0, refused = 0;
    std::string last_error;
    base::win::UniqueFileHandle* holder = nullptr;
    std::chrono::steady_clock::time_point held_since;
    std::chrono::milliseconds hold_for{0};

    OsResult<void> replace(const std::filesystem::path& from,
                           const std::filesystem::path& to) override {
        ++attempts;
        auto renamed = inner_->replace(from, to);
        if (!renamed) {
            last_error = renamed.error().text;
            if (renamed.error().transient) ++refused;
            if (holder && std::chrono::steady_clock::now() - held_since >= hold_for)
                holder->reset();
        }
        return renamed;
    }
};

class AnnotationStoreWin : public testing::StoreFolder {
protected:
    std::filesystem::path target() const { return document_ / "generation-0" / "1.json"; }
};

TEST_F(AnnotationStoreWin, ATargetHeldOpenWithoutDeleteSharingForTenMillisecondsIsStillReplaced) {
    put(target(), "old");
    auto held = hold(target(), FILE_SHARE_READ | FILE_SHARE_WRITE);
    ASSERT_TRUE(held);
    CountedRenames files;
    files.holder = &held;
    files.held_since = std::chrono::steady_clock::now();
    files.hold_for = std::chrono::milliseconds(10);
    auto written = write_atomic(files, target(), "new");
    ASSERT_TRUE(written) << written.error();
    EXPECT_EQ(get(target()), "new");
    EXPECT_THAT(names(target().parent_path()), ElementsAre("1.json"));
    // Wine, like Windows, refuses the rename while the target is open without delete sharing
    // ("Access denied", 5): the retries, not luck, replaced it.
    EXPECT_GE(files.refused, 1) << "the rename was never refused";
    EXPECT_EQ(files.attempts, files.refused + 1);
    std::printf("held 10 ms: %d attempts, refused with \"%s\"\n", files.attempts,
                files.last_error.c_str());
}

TEST_F(AnnotationStoreWin, ATargetHeldOpenForASecondFailsAfterFiveAttemptsAndTheTemporaryGoes) {
    put(target(), "old");
    auto held = hold(target(), FILE_SHARE_READ | FILE_SHARE_WRITE);
    ASSERT_TRUE(held);
    CountedRenames files;  // the holder keeps the file for longer than the five attempts take
    auto written = write_atomic(files, target(), "new");
    ASSERT_FALSE(written);
    EXPECT_THAT(written.error(), ::testing::AnyOf(::testing::EndsWith(" (os error 5)"),
                                                  ::testing::EndsWith(" (os error 32)")));
    EXPECT_EQ(files.attempts, 5);
    EXPECT_EQ(files.refused, 5);
    held.reset();
    EXPECT_EQ(get(target()), "old");
    EXPECT_THAT(names(target().parent_path()), ElementsAre("1.json"));
}

TEST_F(AnnotationStoreWin, AStoreReaderThatHoldsTheTargetBrieflyDoesNotFailAWrite) {
    ASSERT_TRUE(write_slide(*files_, root_, kDocument, 1, kSlide));
    // Opened as the store's reader opens: read, write and delete shared.
    auto reader = hold(target(), FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
    ASSERT_TRUE(reader);
    // The store's own read goes on beside it.
    EXPECT_EQ(read_slide(*files_, root_, kDocument, 1), (ReadReply{kSlide, false}));
    CountedRenames files;
    files.holder = &reader;
    files.held_since = std::chrono::steady_clock::now();
    files.hold_for = std::chrono::milliseconds(5);
    const std::string next = R"({"version":1,"snapshot":{"schema":{},"store":{"b":2}}})";
    ASSERT_TRUE(write_slide(files, root_, kDocument, 1, next)) << files.last_error;
    EXPECT_EQ(read_slide(*files_, root_, kDocument, 1), (ReadReply{next, false}));
    std::printf("reader sharing delete: %d attempts%s%s\n", files.attempts,
                files.refused ? ", refused with " : "", files.last_error.c_str());
}

TEST_F(AnnotationStoreWin, SlidesRoundTripListAndClearOnWin32Files) {
    EXPECT_EQ(read_slide(*files_, root_, kDocument, 1), (ReadReply{std::nullopt, true}));
    EXPECT_TRUE(list_slides(*files_, root_, kDocument).value().empty());
    const auto folder = document_ / "generation-0";
    for (const char* name :
         {"3.json", "10.json", "01.json", "+2.json", "x.json", "0.json", "-5.json", "4.tmp"}) {
        put(folder / name, kSlide);
    }
    std::filesystem::create_directories(folder / "7.json");
    ASSERT_TRUE(write_slide(*files_, root_, kDocument, 1, kSlide));
    EXPECT_THAT(list_slides(*files_, root_, kDocument).value(), ElementsAre(1, 1, 2, 3, 10));
    EXPECT_EQ(read_slide(*files_, root_, kDocument, 1), (ReadReply{kSlide, false}));
    ASSERT_TRUE(clear(files_, root_, kDocument, 3));
    EXPECT_EQ(get(folder / "3.json"), kClearedSlide);
    // A slide file that is a folder is an error with the system's text and code.
    auto folder_read = read_slide(*files_, root_, kDocument, 7);
    ASSERT_FALSE(folder_read);
    EXPECT_THAT(folder_read.error(), ::testing::MatchesRegex(".+ \\(os error \\d+\\)"));
}

TEST_F(AnnotationStoreWin, TheCleanUpThreadRemovesTheSupersededGeneration) {
    for (std::int32_t slide : {1, 2, 3})
        ASSERT_TRUE(write_slide(*files_, root_, kDocument, slide, kSlide));
    std::filesystem::create_directories(document_ / "generation-0" / "inner");
    put(document_ / "generation-0" / "inner" / "x.json", "x");
    ASSERT_TRUE(clear(files_, root_, kDocument, std::nullopt));
    EXPECT_EQ(get(document_ / "generation.json"), "1");
    EXPECT_EQ(read_slide(*files_, root_, kDocument, 1), (ReadReply{std::nullopt, false}));
    EXPECT_TRUE(eventually([&] { return !std::filesystem::exists(document_ / "generation-0"); }));
}

}  // namespace
}  // namespace tamberlo_desktop_lib::powerpoint_storage
