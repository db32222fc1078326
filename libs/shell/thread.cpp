/*
 * Starts POSIX threads and owns their handles. The name, body and call site travel in one heap
 * block, which thread_main takes over on the new thread. A Thread then holds the handle until
 * join() or the destructor gives it up.
 */
#include "shell/thread.h"
#include "shell/thread_start.h"

#include <utility>

#include "shell/panic.h"

#ifndef _WIN32
#include <pthread.h>

#include <cstring>
#endif

namespace shell {

#ifndef _WIN32
struct Thread::Impl {
    pthread_t handle{};
    bool joined = false;
};

namespace {
void* thread_main(void* arg) {
    std::unique_ptr<detail::ThreadStart> start(static_cast<detail::ThreadStart*>(arg));
    // Linux refuses names over 15 characters, so a longer one is cut: "blocking-worker-12" becomes
    // "blocking-worker".
    pthread_setname_np(pthread_self(), start->name.substr(0, 15).c_str());
    start->run();
    return nullptr;
}
}  // namespace

base::Result<Thread> spawn_thread(std::string name, std::size_t stack_size, std::function<void()> fn,
                                  std::source_location where) {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    if (stack_size) {
        if (int rc = pthread_attr_setstacksize(&attr, stack_size); rc != 0) {
            pthread_attr_destroy(&attr);
            return base::fail(std::strerror(rc));
        }
    }
    auto start = std::make_unique<detail::ThreadStart>(detail::ThreadStart{std::move(name), std::move(fn), where});
    Thread thread;
    thread.impl_ = std::make_unique<Thread::Impl>();
    const int rc = pthread_create(&thread.impl_->handle, &attr, thread_main, start.get());
    pthread_attr_destroy(&attr);
    if (rc != 0) return base::fail(std::strerror(rc));
    // Only a created thread owns the block; on the failure return above, the unique_ptr still
    // frees it.
    start.release();
    return thread;
}

void Thread::join() {
    if (!impl_) return;
    pthread_join(impl_->handle, nullptr);
    impl_.reset();
}

Thread::~Thread() {
    if (impl_) pthread_detach(impl_->handle);
}

Thread::Thread(Thread&&) noexcept = default;
Thread& Thread::operator=(Thread&& other) noexcept {
    if (this != &other) {
        // The thread held so far moves into a local, whose destructor detaches it. Assigning impl_
        // directly would drop its handle neither joined nor detached.
        Thread dropped(std::move(*this));
        impl_ = std::move(other.impl_);
    }
    return *this;
}
#endif

}  // namespace shell
