#pragma once
// When a tool window's frame timer runs. It runs while something moves or animates and stops once
// a tick finds nothing to do, so a tool at rest costs nothing; the input that can change what it
// shows (a move, the wheel, a key, a request from another thread) wakes it again. Main thread.

namespace tamberlo_desktop_lib::window::tool_window {

class TickPacer {
public:
    // The timer was started with the window.
    explicit TickPacer(bool running = true) : running_(running) {}

    // Something may have changed. True when the timer was stopped: the caller starts it again and
    // ticks at once, so the first frame after a rest is not a period late. False while it runs:
    // the next tick sees the change.
    bool wake() {
        if (running_) return false;
        running_ = true;
        return true;
    }
    // A tick ended; `busy` when it drew, animates or has work due. True when the caller stops the
    // timer now.
    bool after_tick(bool busy) {
        if (busy || !running_) return false;
        running_ = false;
        return true;
    }
    // The timer was stopped for another reason (the window hands over to another one).
    void stopped() { running_ = false; }
    bool running() const { return running_; }

private:
    bool running_;
};

}  // namespace tamberlo_desktop_lib::window::tool_window
