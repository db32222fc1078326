#pragma once
// What a new thread runs first, on either platform: take its name, then run the body under the
// panic report.

#include <functional>
#include <source_location>
#include <string>

#include "shell/panic.h"
#include "shell/thread.h"

namespace shell {

namespace detail {
struct ThreadStart {
    std::string name;
    std::function<void()> fn;
    std::source_location where;
    void run() {
        set_current_thread_name(name);
        run_catching(fn, where);
    }
};
}  // namespace detail

}  // namespace shell
