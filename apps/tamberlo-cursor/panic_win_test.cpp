// The crash report of a thread body: two error lines, and the thread's own way out.

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

#include "base/log.h"
#include "panic_win.h"
#include "thread_names.h"

namespace tamberlo_cursor {
namespace {

TEST(PanicReport, ThreadBodyThatThrowsIsReportedAndEndsItsWay) {
    struct Case {
        const char* name;
        const char* thread_name;  // nullptr: an unnamed thread
        std::string reported_as;
    };
    // The second column is what the thread is given, the third what the report must show: a thread
    // without a name appears as "unnamed".
    const Case cases[] = {{"unnamed thread", nullptr, "unnamed"}, {"named thread", "cursor-diagnostics", "cursor-diagnostics"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        base::log::Capture capture;
        bool ended = false;
        // Each case gets a new thread, so a name set in one cannot show up in the next. The join
        // makes `ended` and the captured lines ready to read.
        std::thread([&] {
            if (c.thread_name) set_thread_name(c.thread_name);
            run_thread_body([] { throw std::runtime_error("pipe buffer vanished"); }, [&] { ended = true; });
        }).join();
        EXPECT_TRUE(ended);
        const auto lines = capture.lines();
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0].level, base::log::Level::Error);
        EXPECT_TRUE(lines[0].message.starts_with("panic pid=")) << lines[0].message;
        EXPECT_NE(lines[0].message.find(" thread=" + c.reported_as + " thread_id=ThreadId("), std::string::npos)
            << lines[0].message;
        EXPECT_TRUE(lines[0].message.ends_with("): pipe buffer vanished")) << lines[0].message;
        EXPECT_EQ(lines[1].level, base::log::Level::Error);
        // Frame 0 directly after the heading shows that at least one frame was captured.
        EXPECT_TRUE(lines[1].message.starts_with("panic backtrace:\n  0: ")) << lines[1].message;
    }
}

// The way out belongs to failures: a body that returns normally neither runs on_panic nor logs.
TEST(PanicReport, BodyThatReturnsIsNotReported) {
    base::log::Capture capture;
    bool ended = false;
    run_thread_body([] {}, [&] { ended = true; });
    EXPECT_FALSE(ended);
    EXPECT_TRUE(capture.lines().empty());
}

}  // namespace
}  // namespace tamberlo_cursor
