// The store on the Win32 side: sharing modes, the rename retries and the clean-up thread.

#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "base/win/unique_handle.h"
#include "desktop/powerpoint_storage/store.h"
#include "desktop/powerpoint_storage/test_support.h"

namespace tamberlo_desktop_lib::powerpoint_storage {
namespace {

using testing::kDocument;
using testing::kSlide;
using ::testing::ElementsAre;

// The Win32 side, counting renames and the refusals among them.
class CountedRenames final : public ForwardingFiles {
public:
    // system_files() becomes inner_, so the renames counted here are carried out on real files.
    CountedRenames() : ForwardingFiles(system_files()) {}
    std::atomic<int> attempts{0}, refused{0};
    OsResult<void> replace(const std::filesystem::path& from, const std::filesystem::path& to) override {
        ++attempts;
        auto renamed = inner_->replace(from, to);
        // Counts just the failures marked transient; a rename that fails for another reason raises
        // attempts alone.
        if (!renamed && renamed.error().transient) ++refused;
        return renamed;
    }
};

// Holds a file open with the given sharing, from another thread, for a while.
class Holder {
public:
    Holder(const std::filesystem::path& path, DWORD share, std::chrono::milliseconds hold) {
        // Opened here and not on the thread, so the sharing is already in force when the
        // constructor returns. OPEN_EXISTING means the test must have written the file first.
        file_.reset(::CreateFileW(path.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                  nullptr));
        thread_ = std::thread([this, hold] {
            std::this_thread::sleep_for(hold);
            file_.reset();
        });
    }
    // Waits out the rest of the hold, so the thread is done with file_ before the members are
    // destroyed. A test with a long hold lasts at least that long.
    ~Holder() { thread_.join(); }
    bool open() const { return static_cast<bool>(file_); }

private:
    base::win::UniqueFileHandle file_;
    std::thread thread_;
};

class AnnotationStoreWin : public testing::StoreFolder {
protected:
    // Where slide 1 lives until the first full clear moves the document on to another generation.
    std::filesystem::path target() const { return document_ / "generation-0" / "1.json"; }
};

TEST_F(AnnotationStoreWin, ATargetHeldOpenWithoutDeleteSharingForTenMillisecondsIsStillReplaced) {
    put(target(), "old");
    CountedRenames files;
    // Without FILE_SHARE_DELETE, Windows refuses to rename another file over this one until the
    // handle is closed.
    Holder holder(target(), FILE_SHARE_READ | FILE_SHARE_WRITE, std::chrono::milliseconds(10));
    ASSERT_TRUE(holder.open());
    auto written = write_atomic(files, target(), "new");
    ASSERT_TRUE(written) << written.error();
    EXPECT_EQ(get(target()), "new");
    // A temporary left behind by the write would show up in this listing as a second name.
    EXPECT_THAT(names(target().parent_path()), ElementsAre("1.json"));
    // Wine refuses the rename while the file is open without delete sharing, as Windows does: the
    // first attempt at least met the holder.
    EXPECT_GE(files.refused.load(), 1);
    // The first success ends the retries: two refusals, for example, make three attempts.
    EXPECT_EQ(files.attempts.load(), files.refused.load() + 1);
}

TEST_F(AnnotationStoreWin, ATargetHeldOpenForASecondFailsAfterFiveAttemptsAndTheTemporaryGoes) {
    put(target(), "old");
    CountedRenames files;
    Holder holder(target(), FILE_SHARE_READ | FILE_SHARE_WRITE, std::chrono::milliseconds(1000));
    ASSERT_TRUE(holder.open());
    const auto start = std::chrono::steady_clock::now();
    auto written = write_atomic(files, target(), "new");
    const auto waited = std::chrono::steady_clock::now() - start;
    ASSERT_FALSE(written);
    // Code 5 is access denied and 32 a sharing violation; a rename onto an open file may report
    // either.
    EXPECT_THAT(written.error(), ::testing::AnyOf(::testing::EndsWith(" (os error 5)"),
                                                  ::testing::EndsWith(" (os error 32)")));
    EXPECT_EQ(files.attempts.load(), 5);
    EXPECT_EQ(files.refused.load(), 5);
    // The limit lies below the 1000 ms hold, so the write failed by running out of attempts and
    // not because of anything the holder did on closing.
    EXPECT_LT(waited, std::chrono::milliseconds(900)) << "gave up well before the holder let go";
    EXPECT_EQ(get(target()), "old");
    EXPECT_THAT(names(target().parent_path()), ElementsAre("1.json"));
}

TEST_F(AnnotationStoreWin, AReaderOfTheStoreNeverMakesAWritersRenameFail) {
    // Written through files_, so the counter below sees the second write's rename alone. It also
    // creates the file that the holder opens.
    ASSERT_TRUE(write_slide(*files_, root_, kDocument, 1, kSlide));
    // Open as the store's reader opens: read, write and delete shared.
    Holder reader(target(), FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, std::chrono::milliseconds(500));
    ASSERT_TRUE(reader.open());
    CountedRenames files;
    const std::string next = R"({"version":1,"snapshot":{"schema":{},"store":{"b":2}}})";
    ASSERT_TRUE(write_slide(files, root_, kDocument, 1, next));
    // A single attempt shows that delete sharing let the rename through at once, with no retry
    // hiding a refusal.
    EXPECT_EQ(files.attempts.load(), 1);
    EXPECT_EQ(read_slide(*files_, root_, kDocument, 1), (ReadReply{next, false}));
}

TEST_F(AnnotationStoreWin, SlidesRoundTripListAndClearOnWin32Files) {
    // In a store with nothing written the reply's flag is true; once the document has been written
    // or cleared, the replies below carry false.
    EXPECT_EQ(read_slide(*files_, root_, kDocument, 1), (ReadReply{std::nullopt, true}));
    EXPECT_TRUE(list_slides(*files_, root_, kDocument).value().empty());
    const auto folder = document_ / "generation-0";
    // Names that parse to a positive number count as slides, so "01" is 1 and "+2" is 2. "x", "0",
    // "-5" and the .tmp file are left out of the listing.
    for (const char* name : {"3.json", "10.json", "01.json", "+2.json", "x.json", "0.json", "-5.json", "4.tmp"}) {
        put(folder / name, kSlide);
    }
    // A folder with a valid slide name: the listing skips 7, while reading slide 7 fails.
    std::filesystem::create_directories(folder / "7.json");
    ASSERT_TRUE(write_slide(*files_, root_, kDocument, 1, kSlide));
    // 1 appears twice, for 1.json and 01.json, and the order is numeric: 10 comes after 3, where
    // sorting by name would put it first.
    EXPECT_THAT(list_slides(*files_, root_, kDocument).value(), ElementsAre(1, 1, 2, 3, 10));
    EXPECT_EQ(read_slide(*files_, root_, kDocument, 1), (ReadReply{kSlide, false}));
    // Clearing one slide overwrites its file with kClearedSlide instead of deleting it.
    ASSERT_TRUE(clear(files_, root_, kDocument, 3));
    EXPECT_EQ(get(folder / "3.json"), kClearedSlide);
    // A slide file that is a folder is an error with the system's text and code.
    auto folder_read = read_slide(*files_, root_, kDocument, 7);
    ASSERT_FALSE(folder_read);
    EXPECT_THAT(folder_read.error(), ::testing::MatchesRegex(".+ \\(os error [0-9]+\\)"));
}

TEST_F(AnnotationStoreWin, TheCleanUpThreadRemovesTheSupersededGeneration) {
    for (std::int32_t slide : {1, 2, 3}) ASSERT_TRUE(write_slide(*files_, root_, kDocument, slide, kSlide));
    // A nested folder with a file in it makes sure the removal goes below the top level.
    std::filesystem::create_directories(document_ / "generation-0" / "inner");
    put(document_ / "generation-0" / "inner" / "x.json", "x");
    ASSERT_TRUE(clear(files_, root_, kDocument, std::nullopt));
    EXPECT_EQ(get(document_ / "generation.json"), "1");
    // Must hold straight after the clear, whether or not the old folder is already gone.
    EXPECT_EQ(read_slide(*files_, root_, kDocument, 1), (ReadReply{std::nullopt, false}));
    // The removal happens in the background after clear has returned, so the test polls for it.
    EXPECT_TRUE(eventually([&] { return !std::filesystem::exists(document_ / "generation-0"); }));
}

}  // namespace
}  // namespace tamberlo_desktop_lib::powerpoint_storage
