// Threads of the shell end while another thread allocates: nothing a thread keeps for itself may
// free memory once the thread is gone. Under this toolchain's emulated TLS a thread's block is
// freed before the destructors of its thread_local values run; a value with a destructor then frees
// whatever the block's new owner wrote there.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "shell/panic.h"
#include "shell/thread.h"

namespace {

TEST(ThreadExit, EndingNamedThreadsNeverFreeABlockAnotherThreadStillHolds) {
    constexpr int kThreads = 2000;
    std::mutex mutex;
    std::condition_variable changed;
    bool spawner_done = false;
    std::string spawn_error;

    // Named threads, each ending before the next starts, with a name long enough to live on the
    // heap if it were a string.
    std::thread spawner([&] {
        for (int i = 0; i < kThreads; ++i) {
            auto thread =
                shell::spawn_thread("ending-thread-" + std::to_string(i) + "-with-a-long-name", 0,
                                    [] { (void)shell::current_thread_name(); });
            if (!thread) {
                std::lock_guard lock(mutex);
                spawn_error = thread.error();
                break;
            }
            thread->join();
        }
        std::lock_guard lock(mutex);
        spawner_done = true;
        changed.notify_all();
    });

    // Meanwhile this thread keeps small blocks of the size of a thread's block, each holding
    // pointers to its other live blocks: a stale destructor that reads one of those as its own
    // frees a block still held here, which a later allocation hands out again.
    std::array<void**, 64> live{};
    std::size_t next = 0;
    std::uint64_t allocations = 0, handed_out_twice = 0;
    auto done = [&] {
        std::lock_guard lock(mutex);
        return spawner_done;
    };
    while (!done()) {
        const std::size_t size = 40 + (allocations % 25);
        auto* block = static_cast<void**>(std::malloc(size));
        ASSERT_NE(block, nullptr);
        ++allocations;
        if (std::find(live.begin(), live.end(), block) != live.end()) ++handed_out_twice;
        for (std::size_t slot = 0; slot < size / sizeof(void*); ++slot)
            block[slot] = live[(next + 1 + slot) % live.size()];
        std::free(live[next]);
        live[next] = block;
        next = (next + 1) % live.size();
    }
    spawner.join();
    for (void** block : live) std::free(block);
    EXPECT_EQ(spawn_error, "");
    EXPECT_GT(allocations, std::uint64_t{kThreads})
        << "the allocations should overlap the threads' ends";
    EXPECT_EQ(handed_out_twice, 0u) << "of " << allocations << " allocations";
}

}  // namespace
