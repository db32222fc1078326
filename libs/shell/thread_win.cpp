/*
 * Starts Windows threads and owns their kernel handles. The name, body and call site travel in one
 * heap block, which thread_main takes over on the new thread. The handle goes into a Thread, where
 * join() waits on it and dropping it lets the thread run on.
 */
#include <windows.h>
#include <process.h>

#include "base/utf.h"
#include "base/win/error_text.h"
#include "base/win/unique_handle.h"
#include "shell/panic.h"
#include "shell/thread.h"
#include "shell/thread_start.h"

namespace shell {

struct Thread::Impl {
    base::win::UniqueKernelHandle handle;
};

namespace {
unsigned __stdcall thread_main(void* arg) {
    std::unique_ptr<detail::ThreadStart> start(static_cast<detail::ThreadStart*>(arg));
    // Debuggers show the name; SetThreadDescription is missing on older systems, so look it up.
    using SetDescription = HRESULT(WINAPI*)(HANDLE, PCWSTR);
    if (auto set = reinterpret_cast<SetDescription>(reinterpret_cast<void*>(
            ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "SetThreadDescription"))))
        set(::GetCurrentThread(), base::widen(start->name).c_str());
    start->run();
    return 0;
}
}  // namespace

base::Result<Thread> spawn_thread(std::string name, std::size_t stack_size, std::function<void()> fn,
                                  std::source_location where) {
    auto start = std::make_unique<detail::ThreadStart>(detail::ThreadStart{std::move(name), std::move(fn), where});
    // STACK_SIZE_PARAM_IS_A_RESERVATION: the size is the reserve, as a linker setting would be.
    const uintptr_t handle = ::_beginthreadex(nullptr, static_cast<unsigned>(stack_size), thread_main, start.get(),
                                              stack_size ? STACK_SIZE_PARAM_IS_A_RESERVATION : 0, nullptr);
    // _beginthreadex reports failure as 0, and then no thread took the block, so start frees it on
    // this return.
    if (handle == 0) return base::fail(base::win::last_error_text());
    start.release();
    Thread thread;
    thread.impl_ = std::make_unique<Thread::Impl>();
    thread.impl_->handle.reset(reinterpret_cast<HANDLE>(handle));
    return thread;
}

void Thread::join() {
    if (!impl_) return;
    ::WaitForSingleObject(impl_->handle.get(), INFINITE);
    // Closes the handle and makes joinable() false, so a second join() returns at once instead of
    // waiting on a closed handle.
    impl_.reset();
}

Thread::~Thread() = default;  // closing the handle detaches

Thread::Thread(Thread&&) noexcept = default;
Thread& Thread::operator=(Thread&& other) noexcept {
    // Replacing impl_ closes the handle held so far, which detaches that thread, so no separate
    // step is needed.
    if (this != &other) impl_ = std::move(other.impl_);
    return *this;
}

}  // namespace shell
