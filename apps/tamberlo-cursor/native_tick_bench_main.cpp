// The mouse hook's time while a 17-role pack is applied (the apply takes 400 ms here), for the
// native tick of this build and for the earlier one, which held the mode lock through the apply
// while the hook read the mode under that lock. Prints the figures; run by hand.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <future>
#include <thread>
#include <vector>

#include "native_tick_rig.h"

namespace {

using namespace std::chrono_literals;
using tamberlo_cursor::Clock;

std::vector<double> measure(bool earlier) {
    tamberlo_cursor::TickRig rig([] { std::this_thread::sleep_for(400ms); });
    std::future<void> tick;
    if (earlier) {
        tick = std::async(std::launch::async, [&] {
            auto mode = rig.cells.native_cursor_mode->lock();
            rig.cursors.sync(rig.cells.skin->get(), rig.cells.size->get());
        });
        while (!rig.still_building()) std::this_thread::yield();
    } else {
        tick = rig.tick_building();
    }
    std::vector<double> micros;
    while (rig.still_building() && micros.size() < 2000) {
        const auto start = Clock::now();
        if (earlier) (void)rig.cells.native_cursor_mode->get();  // the earlier hook's read
        rig.press_and_release();
        micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        std::this_thread::sleep_for(100us);
    }
    tick.get();
    std::sort(micros.begin(), micros.end());
    return micros;
}

}  // namespace

int main() {
    for (const bool earlier : {true, false}) {
        const auto micros = measure(earlier);
        if (micros.empty()) continue;
        std::printf("hook press and release during a pack apply (%s): median %.2f us, p99 %.2f us, max %.2f us (%zu presses)\n",
                    earlier ? "lock held through the apply" : "this build", micros[micros.size() / 2],
                    micros[micros.size() * 99 / 100], micros.back(), micros.size());
    }
    return 0;
}
