/*
 * Checks that a capture takes records from a worker and the main thread, and that the sink it
 * displaced gets only what is logged afterwards.
 */
#include "base/log.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

TEST(Log, CaptureSeesRecordsFromEveryThreadAndRestoresThePreviousSink) {
    std::vector<std::string> outer;
    auto previous = base::log::set_sink([&](const base::log::Record& r) { outer.emplace_back(r.message); });
    {
        base::log::Capture capture;
        std::thread worker([] { base::log::warn("t::worker", "from worker"); });
        // Joining first fixes the order: the worker's record is lines[0].
        worker.join();
        base::log::info("t::main", "from main");
        auto lines = capture.lines();
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0].level, base::log::Level::Warn);
        EXPECT_EQ(lines[0].target, "t::worker");
        EXPECT_TRUE(capture.contains("from main"));
        EXPECT_FALSE(capture.contains("absent"));
    }
    base::log::info("t::main", "after");
    // The sink refers to outer, so it must go before outer does.
    base::log::set_sink(std::move(previous));
    EXPECT_EQ(outer, std::vector<std::string>{"after"});
}

}  // namespace
