#pragma once
// Threads of the shell: named, with a chosen stack size (std::thread cannot set one), and every
// exception that escapes their body goes to the panic report instead of std::terminate.

#include <cstddef>
#include <functional>
#include <memory>
#include <source_location>
#include <string>

#include "base/result.h"

namespace shell {

class Thread {
public:
    Thread() = default;
    Thread(Thread&&) noexcept;
    Thread& operator=(Thread&&) noexcept;
    ~Thread();  // detaches when not joined: threads of the shell end with the process

    void join();
    bool joinable() const { return impl_ != nullptr; }

    struct Impl;

private:
    friend base::Result<Thread> spawn_thread(std::string, std::size_t, std::function<void()>,
                                             std::source_location);
    std::unique_ptr<Impl> impl_;
};

// Starts fn on a new thread named `name`, with `stack_size` bytes of stack (0: the default).
// The error is the system's text when the thread could not be created.
base::Result<Thread> spawn_thread(std::string name, std::size_t stack_size, std::function<void()> fn,
                                  std::source_location where = std::source_location::current());

}  // namespace shell
