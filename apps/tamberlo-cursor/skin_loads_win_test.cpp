// The skin loaders' stop under this toolchain's threads: the overlay program ends by destroying
// its loaders, so a lost wake-up there would leave it running after the main program is gone.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>

#include "skin_loads.h"

namespace tamberlo_cursor {
namespace {

TEST(SkinLoaderStop, TwoThousandLoadersEndWhetherIdleBusyOrWithARequestPending) {
    // Every third loader is destroyed idle (its thread waiting for a request), every third right
    // after a request (the job may not have started), and every third with a request taken and a
    // second one pending. A destruction that missed its wake-up would never return: the test
    // program's time limit then names this case.
    std::atomic<int> jobs{0};
    const SkinLoader::Job job = [&](const LoadRequest& request) {
        jobs.fetch_add(1);
        LoadResult result;
        result.bgra = std::vector<std::uint8_t>(std::size_t{request.side} * request.side * 4, 1);
        return result;
    };
    for (int i = 0; i < 2000; ++i) {
        SkinLoader loader(job, {});
        LoadRequest request;
        request.serial = static_cast<std::uint64_t>(i);
        request.image = SkinImage::normal;
        request.side = 2;
        if (i % 3 == 1) loader.request(request);
        if (i % 3 == 2) {
            // Busy for sure: the first request is taken (its job has begun) before the second is
            // made, whatever the machine's load does to the loader thread's start.
            const int before = jobs.load();
            loader.request(request);
            while (jobs.load() == before) std::this_thread::yield();
            loader.request(request);
        }
    }
    EXPECT_GE(jobs.load(), 666) << "each busy loader ran at least its first job";
}

}  // namespace
}  // namespace tamberlo_cursor
