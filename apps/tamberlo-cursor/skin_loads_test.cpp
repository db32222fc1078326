/*
 * Tests the choice of the next image with made-up times, and the loader with real threads but a
 * fake job. The SkinLoads tests go through step, which treats every load as finished at once. The
 * SkinLoader tests use Probe, whose gate holds a job in the middle and whose counters tell the
 * test how far the loader has come, so no test depends on sleeping for a guessed time.
 */
#include "skin_loads.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace tamberlo_cursor {
namespace {

using namespace std::chrono_literals;

// Runs the tick's part: asks, and loads what was asked for at the side asked with.
SkinImage step(SkinLoads& loads, bool changed, std::uint32_t side, Instant now) {
    const SkinImage image = loads.next(changed, side, now);
    // Also called with none, which changes nothing.
    loads.loaded(image, side);
    return image;
}

TEST(SkinLoads, ASwitchLoadsTheNormalImageFirstThenOnePressedImageATurn) {
    SkinLoads loads;
    const Instant t0{};
    EXPECT_EQ(step(loads, true, 128, t0), SkinImage::normal);
    EXPECT_EQ(loads.side(), 128u);
    EXPECT_EQ(step(loads, false, 128, t0), SkinImage::left);
    EXPECT_EQ(step(loads, false, 128, t0), SkinImage::right);
    EXPECT_EQ(step(loads, false, 128, t0), SkinImage::none);

    // A switch in the middle starts over with the new skin's normal image.
    EXPECT_EQ(step(loads, true, 128, t0), SkinImage::normal);
    // A second switch before any pressed image was loaded asks for the normal image again; the
    // left one follows only once no new switch comes.
    EXPECT_EQ(step(loads, true, 128, t0), SkinImage::normal);
    EXPECT_EQ(step(loads, false, 128, t0), SkinImage::left);
}

TEST(SkinLoads, NothingLoadsWhileNothingIsDrawnAndTheSwitchWaitsForASize) {
    SkinLoads loads;
    const Instant t0{};
    EXPECT_EQ(step(loads, true, 0, t0), SkinImage::none);
    EXPECT_EQ(step(loads, false, 0, t0), SkinImage::none);
    // A waiting switch also skips the settle time: 64 is loaded on the first turn it is seen.
    EXPECT_EQ(step(loads, false, 64, t0), SkinImage::normal) << "the switch was not forgotten";
}

TEST(SkinLoads, ANewSizeLoadsOnceItHasHeld) {
    SkinLoads loads;
    const Instant t0{};
    // Loads all three images first, so that a later none means the size is being waited for and
    // not that an image is missing.
    step(loads, true, 128, t0);
    step(loads, false, 128, t0);
    step(loads, false, 128, t0);

    // Dragged through 140 and 160: stretched meanwhile, loaded at the size it stopped at.
    EXPECT_EQ(step(loads, false, 140, t0 + 10ms), SkinImage::none);
    EXPECT_EQ(step(loads, false, 160, t0 + 100ms), SkinImage::none);
    // The wait runs from 100 ms, when 160 was first seen: 249 ms is too early and 250 ms is
    // enough.
    EXPECT_EQ(step(loads, false, 160, t0 + 100ms + SkinLoads::size_settle - 1ms), SkinImage::none);
    EXPECT_EQ(step(loads, false, 160, t0 + 100ms + SkinLoads::size_settle), SkinImage::normal);
    EXPECT_EQ(loads.side(), 160u);
    EXPECT_EQ(step(loads, false, 160, t0 + 1s), SkinImage::left);

    // Back to the loaded size before it settles: nothing to load.
    EXPECT_EQ(step(loads, false, 160, t0 + 1s), SkinImage::right);
    EXPECT_EQ(step(loads, false, 170, t0 + 2s), SkinImage::none);
    // A full second has passed since 170 was seen, but the side is the loaded one again and both
    // pressed images are there, so the settle time plays no part.
    EXPECT_EQ(step(loads, false, 160, t0 + 3s), SkinImage::none);
}

// What the loader's job saw and did, and a gate that holds the job until the test opens it.
struct Probe {
    // Guards the fields below, which the loader's thread and the test both use. A Probe must be
    // declared before its loader, so that the loader's destructor has joined the thread before the
    // Probe goes away.
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::uint64_t> started;
    int finished = 0;
    bool open = false;

    template <typename F> void wait_for(F done) {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return done(); });
    }
    void let_go() {
        std::lock_guard lock(mutex);
        open = true;
        // The test and the job wait on the same condition variable for different things, so
        // everyone is woken and checks its own condition.
        changed.notify_all();
    }
    SkinLoader::Job job() {
        return [this](const LoadRequest& request) {
            std::unique_lock lock(mutex);
            // Recorded before the gate, so a test can wait until a job is certainly under way. The
            // wait at the gate gives up the mutex, which lets the test go on meanwhile.
            started.push_back(request.serial);
            changed.notify_all();
            changed.wait(lock, [&] { return open; });
            LoadResult result;
            // Every byte is the serial, so the pixels show which request they were made for.
            result.bgra = std::vector<std::uint8_t>(std::size_t{request.side} * request.side * 4,
                                                    static_cast<std::uint8_t>(request.serial));
            return result;
        };
    }
    std::function<void()> done() {
        return [this] {
            std::lock_guard lock(mutex);
            // The loader calls this after storing the result, so once the count has risen take has
            // something to give.
            ++finished;
            changed.notify_all();
        };
    }
};

LoadRequest request(std::uint64_t serial, SkinImage image, std::uint32_t side) {
    // The path is never opened: the fake job looks only at the serial and the side.
    return {serial, image, "C:\\skins\\a.png", true, side};
}

TEST(SkinLoader, LoadsOnItsOwnThreadAndTheTickNeverWaits) {
    Probe probe;
    SkinLoader loader(probe.job(), probe.done());
    EXPECT_FALSE(loader.take()) << "nothing asked, nothing to take";
    loader.request(request(7, SkinImage::left, 2));
    probe.wait_for([&] { return probe.started.size() == 1; });
    // The gate is still closed here, so a take that waited for the job would hang the test.
    EXPECT_FALSE(loader.take()) << "a job that is still running gives nothing and does not block";

    probe.let_go();
    probe.wait_for([&] { return probe.finished == 1; });
    auto result = loader.take();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->serial, 7u);
    EXPECT_EQ(result->image, SkinImage::left);
    EXPECT_EQ(result->side, 2u);
    ASSERT_TRUE(result->bgra);
    // 2 x 2 pixels of 4 bytes are 16 bytes, each holding serial 7.
    EXPECT_EQ(*result->bgra, std::vector<std::uint8_t>(16, 7));
    EXPECT_FALSE(loader.take()) << "a result is taken once";
}

TEST(SkinLoader, ARequestNotYetStartedIsReplacedByTheNextOne) {
    // A quick run of switches while one image decodes: only the last one is decoded after it.
    Probe probe;
    SkinLoader loader(probe.job(), probe.done());
    loader.request(request(1, SkinImage::normal, 1));
    // Without this wait, request 2 could replace request 1 before it started, and the list of
    // started jobs would differ from run to run.
    probe.wait_for([&] { return probe.started.size() == 1; });
    loader.request(request(2, SkinImage::normal, 1));
    loader.request(request(3, SkinImage::normal, 1));
    probe.let_go();
    // Two jobs finish, not three: request 3 overwrote request 2 while job 1 was held at the gate.
    probe.wait_for([&] { return probe.finished == 2; });
    EXPECT_EQ(probe.started, (std::vector<std::uint64_t>{1, 3}));
    auto result = loader.take();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->serial, 3u) << "the newer result replaced the one not taken";
}

TEST(SkinLoader, ItsThreadEndsWhenIdleAndTheNextRequestStartsAnother) {
    Probe probe;
    // The gate is opened beforehand, so the jobs run straight through.
    probe.let_go();
    std::vector<std::thread::id> threads;
    const SkinLoader::Job inner = probe.job();
    const SkinLoader::Job job = [&](const LoadRequest& r) {
        // Needs no lock of its own: it comes before the Probe's mutex is taken in the job and in
        // done, and the test reads the list only after waiting under that mutex.
        threads.push_back(std::this_thread::get_id());
        return inner(r);
    };
    // With a linger of 0 the thread ends as soon as it finds no request waiting.
    SkinLoader loader(job, probe.done(), std::chrono::milliseconds(0));
    EXPECT_FALSE(loader.running()) << "no thread before the first request";
    loader.request(request(1, SkinImage::normal, 1));
    probe.wait_for([&] { return probe.finished == 1; });
    while (loader.running()) std::this_thread::yield();
    loader.request(request(2, SkinImage::left, 1));
    probe.wait_for([&] { return probe.finished == 2; });
    auto result = loader.take();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->serial, 2u) << "the second thread did the second job";
    ASSERT_EQ(threads.size(), 2u);
    // An id can be reused once its thread has been joined. The ids differ here because request
    // starts the new thread before it joins the old one.
    EXPECT_NE(threads[0], threads[1]);
}

}  // namespace
}  // namespace tamberlo_cursor
