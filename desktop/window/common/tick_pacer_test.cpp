// The tool windows' frame timer: it stops at rest and input starts it again with one tick.

#include "desktop/window/common/tick_pacer.h"

#include <gtest/gtest.h>

namespace tamberlo_desktop_lib::window::tool_window {
namespace {

TEST(TickPacer, StopsOnTheFirstIdleTickAndOneWakeRestartsIt) {
    struct Step {
        enum { tick, wake, stop } kind;
        bool busy;         // for a tick
        bool want;         // a tick: stop the timer now; a wake: start it and tick now
        bool running;      // afterwards
        const char* what;
    };
    const Step steps[] = {
        {Step::tick, true, false, true, "opening: busy ticks keep it"},
        {Step::wake, false, false, true, "input while it runs: the next tick sees it"},
        {Step::tick, false, true, false, "at rest: stop"},
        {Step::tick, false, false, false, "a tick already queued when it stopped changes nothing"},
        {Step::wake, false, true, true, "a move: start again"},
        {Step::wake, false, false, true, "more moves before the tick: started once"},
        {Step::tick, true, false, true, "drew"},
        {Step::tick, false, true, false, "rest again"},
        {Step::stop, false, false, false, "handed over"},
        {Step::wake, false, true, true, "woken after a stop from outside"},
    };
    TickPacer pacer;
    for (const auto& s : steps) {
        bool got = false;
        if (s.kind == Step::tick) got = pacer.after_tick(s.busy);
        if (s.kind == Step::wake) got = pacer.wake();
        if (s.kind == Step::stop) pacer.stopped();
        EXPECT_EQ(got, s.want) << s.what;
        EXPECT_EQ(pacer.running(), s.running) << s.what;
    }
}

}  // namespace
}  // namespace tamberlo_desktop_lib::window::tool_window
